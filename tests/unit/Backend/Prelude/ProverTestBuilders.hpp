#pragma once
// Builders of hand-made decidability expressions, shared by the tests of the prover back ends.

#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Data/Builtin/Decidability/Core.hpp"
#include "Data/Code/Expr.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan::prover_test {

using DExpr = Expr<DecidabilityBuiltin>;
using DArg = ExprArg<DecidabilityBuiltin>;
using DBinder = ExprBinder<DecidabilityBuiltin>;

inline DExpr fv(const std::string& name) { return DExpr::FreeVar(noProvenance, syntax::userIdentifier(name)); }
inline DExpr bv(std::int64_t i) { return DExpr::BoundVar(noProvenance, Ix(i)); }
inline DExpr bi(DecidabilityBuiltin b) { return DExpr::Builtin(noProvenance, std::move(b)); }
inline DExpr fn(syntax::BuiltinFunction f) { return bi(DecidabilityBuiltin(f)); }
inline DExpr dfn(decidability::DecidabilityBuiltinFunction f) { return bi(DecidabilityBuiltin(f)); }
inline DExpr con(syntax::BuiltinConstructor c) { return bi(DecidabilityBuiltin(std::move(c))); }

inline DExpr nat() { return bi(DecidabilityBuiltin(syntax::BuiltinType(syntax::NatType{}))); }
inline DExpr rat() { return bi(DecidabilityBuiltin(syntax::BuiltinType(syntax::RatType{}))); }
inline DExpr prop() { return dfn(decidability::PropType{}); }
inline DExpr top() { return dfn(decidability::PropTrue{}); }
inline DExpr type0() { return DExpr::Universe(noProvenance, UniverseLevel(0)); }
inline DExpr natLit(std::int64_t n) { return con(syntax::NatLiteral{n}); }
inline DExpr ratTensor(syntax::TensorShape shape, std::vector<mpq_class> values) {
  return con(syntax::RatTensorLiteral(syntax::fromVector(std::move(shape), std::move(values))));
}

inline DArg ex(DExpr e) { return syntax::explicitArg(std::move(e)); }
inline DArg im(DExpr e, bool inserted) {
  return DArg{noProvenance, syntax::Implicit(inserted), syntax::Relevant, std::move(e)};
}
inline DExpr app(DExpr f, std::vector<DArg> args) { return normApp(f, std::move(args)); }
inline DExpr app2(DExpr f, DExpr a, DExpr b) { return app(std::move(f), {ex(std::move(a)), ex(std::move(b))}); }
inline DExpr addNat(DExpr a, DExpr b) { return app2(fn(syntax::Add{syntax::AddDomain::AddNat}), std::move(a), std::move(b)); }
inline DExpr quantify(syntax::Quantifier q, DExpr body) {
  return app(fn(syntax::QuantifyRatTensor{q}), {ex(std::move(body))});
}

// A binder shown by its name (and its type when `typed`), and one shown by its type alone.
inline DBinder named(const std::string& name, DExpr type, bool typed = false,
                     syntax::Visibility v = syntax::Explicit) {
  syntax::BinderNamingForm form = typed ? syntax::BinderNamingForm(syntax::NameAndType{name})
                                        : syntax::BinderNamingForm(syntax::OnlyName{name});
  return DBinder{noProvenance, syntax::BinderDisplayForm{form, true}, v, syntax::Relevant, std::move(type)};
}
inline DBinder unnamed(DExpr type, syntax::Visibility v = syntax::Explicit) {
  return DBinder{noProvenance, syntax::BinderDisplayForm{syntax::OnlyType{}, false}, v, syntax::Relevant,
                 std::move(type)};
}

}  // namespace quorlan::prover_test
