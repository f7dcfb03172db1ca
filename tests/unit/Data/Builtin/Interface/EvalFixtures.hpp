#pragma once
// Values of the standard vocabulary for the evaluation tests, the messages of thrown errors, a
// recording stand-in for the normaliser's application function, and comparison of values by their
// debug display (values have no equality of their own; the display shows every field but
// provenance, visibility flags and tensor forms included).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gmpxx.h>

#include "Data/Builtin/Interface/EvalArithmetic.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/Value.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan::evaltest {

namespace s = syntax;
using V = Value<Builtin>;
using VArg = Arg<V>;

#define EXPECT_VALUE_EQ(actual, expected) EXPECT_EQ(showValue(actual), showValue(expected))

// The message of the developer error, or of the arithmetic error, that `f` throws.
template <class F>
std::string developerErrorText(F&& f) {
  try {
    f();
  } catch (const platform::DeveloperError& e) {
    return e.what();
  }
  return "no developer error";
}

template <class F>
std::string arithmeticErrorText(F&& f) {
  try {
    f();
  } catch (const ArithmeticError& e) {
    return e.what();
  }
  return "no arithmetic error";
}

inline V var(const std::string& name) { return V::VFreeVar(s::userIdentifier(name)); }
inline V nat(std::int64_t n) { return INatLiteral<V>(n); }
inline V idx(std::int64_t i) { return IIndexLiteral<V>(i); }
inline V boolean(bool b) { return IBoolLiteral<V>(b); }
inline V rat(const mpq_class& q) { return IRatLiteral<V>(q); }
inline V rats(s::TensorShape shape, std::vector<mpq_class> xs) { return IRatTensor<V>(s::fromVector(std::move(shape), std::move(xs))); }
inline V bools(s::TensorShape shape, std::vector<bool> xs) {
  return IBoolTensorLiteral<V>(s::fromVector(std::move(shape), std::move(xs)));
}
inline V natType() { return INatType<V>(); }
inline V ratType() { return V::VBuiltin(Builtin{s::BuiltinType{s::RatType{}}}); }
inline V boolType() { return V::VBuiltin(Builtin{s::BuiltinType{s::BoolType{}}}); }

inline VArg ex(V v) { return s::explicitArg(std::move(v)); }
inline VArg im(V v) { return s::implicit1(std::move(v)); }
// The dimension argument the rules build inside a tensor: implicit, irrelevant, no provenance.
inline VArg inner(V v) { return VArg{s::noProvenance, s::implicitArgVisibility, s::Irrelevant, std::move(v)}; }
inline V dimsValue(const std::vector<std::int64_t>& ds) { return mkDims<V>(ds); }
inline VArg dims(const std::vector<std::int64_t>& ds) { return inner(dimsValue(ds)); }

inline V app(const Builtin& b, std::vector<VArg> spine) { return V::VBuiltin(b, std::move(spine)); }

inline V stackOf(const V& type, std::int64_t n, const std::vector<std::int64_t>& remaining, std::vector<V> elements) {
  return accessStackTensor<V>().mkExpr(StackTensorArgs<V>{im(type), nat(n), im(dimsValue(remaining)), std::move(elements)});
}
inline V constTensorOf(VArg type, V value, V dimsList) {
  return accessConstTensor<V>().mkExpr(ConstTensorArgs<V>{std::move(type), std::move(value), std::move(dimsList)});
}
inline V list(const V& elemType, const std::vector<V>& xs) { return mkListExpr<V>(elemType, xs); }

// Stands in for the normaliser's application: applying a free variable appends the arguments to its
// spine (the neutral application); the free variable "ratOfIndex" turns an index literal k into the
// rational literal k. Every call is recorded as "function(arguments)".
struct RecordingEvalApp {
  std::vector<std::string> calls;

  EvalApp<Builtin> fn() {
    return [this](Logger&, const V& f, const Spine<Builtin>& args) -> V {
      std::string call = showValue(f) + "(";
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) call += ',';
        call += showValue(args[i].expr);
      }
      calls.push_back(call + ")");
      const auto* head = f.asVFreeVar();
      if (!head) ADD_FAILURE() << "the fake applies only free variables";
      if (head->identifier.name == "ratOfIndex") {
        if (auto k = accessIndexLiteral<V>().getExpr(args.at(0).expr)) return rat(*k);
      }
      Spine<Builtin> spine = head->spine;
      spine.insert(spine.end(), args.begin(), args.end());
      return V::VFreeVar(head->identifier, std::move(spine));
    };
  }
};

// The display of a neutral application of the free variable to explicit arguments.
inline V applied(const std::string& f, std::vector<V> args) {
  Spine<Builtin> spine;
  for (auto& a : args) spine.push_back(ex(std::move(a)));
  return V::VFreeVar(s::userIdentifier(f), std::move(spine));
}

}  // namespace quorlan::evaltest
