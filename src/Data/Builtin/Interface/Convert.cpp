/*
 * Lifts each group of the standard builtin into an expression by wrapping it in `Builtin` and
 * placing that at the given provenance. The generic conversion reaches these functions through the
 * traits, and its instance from the standard vocabulary to itself is emitted at the end.
 */
#include "Data/Builtin/Interface/ConvertImpl.hpp"

namespace quorlan {

namespace s = syntax;

Expr<Builtin> ConvertableBuiltinTraits<s::BuiltinType, Builtin>::convertBuiltin(const Provenance& p,
                                                                                const s::BuiltinType& x) {
  return Expr<Builtin>::Builtin(p, Builtin{x});
}
Expr<Builtin> ConvertableBuiltinTraits<s::TypeClassOp, Builtin>::convertBuiltin(const Provenance& p,
                                                                                const s::TypeClassOp& x) {
  return Expr<Builtin>::Builtin(p, Builtin{x});
}
Expr<Builtin> ConvertableBuiltinTraits<s::BuiltinConstructor, Builtin>::convertBuiltin(
    const Provenance& p, const s::BuiltinConstructor& x) {
  return Expr<Builtin>::Builtin(p, Builtin{x});
}
Expr<Builtin> ConvertableBuiltinTraits<s::BuiltinFunction, Builtin>::convertBuiltin(const Provenance& p,
                                                                                    const s::BuiltinFunction& x) {
  return Expr<Builtin>::Builtin(p, Builtin{x});
}
Expr<Builtin> ConvertableBuiltinTraits<s::DerivedFunction, Builtin>::convertBuiltin(const Provenance& p,
                                                                                    const s::DerivedFunction& x) {
  return Expr<Builtin>::Builtin(p, Builtin{x});
}
Expr<Builtin> ConvertableBuiltinTraits<s::ComparisonOp, Builtin>::convertBuiltin(const Provenance& p,
                                                                                 s::ComparisonOp x) {
  // Three layers are needed: the operator goes into `CompareTC`, that into `TypeClassOp`, and that
  // into `Builtin`.
  return Expr<Builtin>::Builtin(p, Builtin{s::TypeClassOp{s::CompareTC{x}}});
}

// Convert.hpp declares this instance `extern`, so files including it rely on this definition at
// link time; removing it would leave the symbol undefined.
template Expr<Builtin> convertExprBuiltins<Builtin, Builtin>(const Expr<Builtin>&);

}  // namespace quorlan
