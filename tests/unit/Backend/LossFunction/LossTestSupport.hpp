#pragma once
// Builders shared by the loss-function tests: loss expressions in the notation of the compiled
// fields, scalar literals, and reading a compiled field back.

#include <cstdint>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "Backend/LossFunction/LogicCompilation.hpp"
#include "Data/Builtin/Loss/Instances.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan::test::loss_support {

namespace s = syntax;
using LE = Expr<LossBuiltin>;
using LV = Value<LossBuiltin>;
using SV = Value<Builtin>;
using TF = TensorDifferentiableLogicField;
using BF = BooleanDifferentiableLogicField;

inline LE var(std::int64_t i) { return LE::BoundVar(noProvenance, Ix(i)); }
inline LE lossB(LossBuiltin b) { return LE::Builtin(noProvenance, std::move(b)); }
inline LE ratE(long c) {
  return lossB(LossBuiltinConstructor{loss::RatTensorLiteral{s::ConstantTensor(s::TensorShape{}, mpq_class(c))}});
}
// f{dims} a1 ... an: the dimensions implicit and irrelevant, the operands explicit.
inline LE op(LossBuiltinFunction f, const LE& dims, const std::vector<LE>& operands) {
  std::vector<ExprArg<LossBuiltin>> args{{noProvenance, s::Implicit(true), s::Irrelevant, dims}};
  for (const LE& x : operands) args.push_back(s::explicitArg(x));
  return LE::UnsafeApp(lossB(LossBuiltin(std::move(f))), args);
}
// ConstTensor {RatType} c dims.
inline LE K(long c, const LE& dims) {
  return LE::UnsafeApp(lossB(LossBuiltin(LossBuiltinFunction{loss::ConstTensor{}})),
                       {{noProvenance, s::Implicit(true), s::Relevant, lossB(LossBuiltinType{loss::RatType{}})},
                        s::explicitArg(ratE(c)), s::explicitArg(dims)});
}

inline LossBuiltinFunction lAdd() { return loss::Add{s::AddDomain::AddRatTensor}; }
inline LossBuiltinFunction lMul() { return loss::Mul{s::MulDomain::MulRatTensor}; }

// The value read back at level 0.
inline LE readBack(const LV& v) { return quote<LossBuiltin, LossBuiltin>(noProvenance, Lv(0), v); }

// The body under `n` lambdas, with the lambdas' names.
inline std::pair<LE, std::vector<std::string>> underLambdas(LE e, int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    const auto* lam = e.asLam();
    if (!lam) return {e, names};
    names.push_back(s::nameOf(lam->binder).value_or("?"));
    LE body = lam->body;
    e = body;
  }
  return {e, names};
}

inline std::optional<mpq_class> ratOf(const LV& v) { return matchIRatLiteral(v); }

template <class F>
std::string developerErrorOf(F&& f) {
  try {
    f();
  } catch (const platform::DeveloperError& e) {
    return platform::layoutAsText(e.doc());
  }
  return "<no developer error>";
}

}  // namespace quorlan::test::loss_support
