#pragma once
// The linearity vocabulary as a type system: a prepared standard program is converted with the
// shared auxiliary conversion (unit is `Constant`, every other base type a fresh meta); parameters
// and datasets must be `Constant`; a network's output is tied to its input and to `Linear` by a
// `MaxLinearity` relation; function inputs and outputs pass through `FunctionLinearity`; every
// instance constraint is a linearity relation, solved by `solveLinearityConstraint`; nothing is
// ever defaulted; the metas a record's field types keep become `Constant`.
#include <optional>
#include <utility>

#include "Compile/Type/System.hpp"
#include "Data/Builtin/Linearity/Core.hpp"

namespace quorlan::typecheck {

// The decision on one relation constraint (its goal's solved metas already substituted): `Stuck` on
// exactly one meta, or `Progress` with the one or two unifications that settle it, in creation
// order. A malformed constraint is a developer error.
AuxiliaryConstraintProgress<LinearityBuiltin> decideLinearityConstraint(
    TypeChecker<LinearityBuiltin>& tc, const WithCtx<LinearityBuiltin, Resolve<LinearityBuiltin>>& constraint);

// The linearity relation step: the decision applied. A stuck constraint goes back blocked on its
// meta; a settled one receives the unit value and its unifications are handed to the unification
// solver at once.
void solveLinearityConstraint(TypeChecker<LinearityBuiltin>& tc,
                              const WithCtx<LinearityBuiltin, Resolve<LinearityBuiltin>>& constraint);

Expr<LinearityBuiltin> convertToLinearityBuiltins(TypeChecker<LinearityBuiltin>& tc, const Expr<Builtin>& e);

Expr<LinearityBuiltin> restrictLinearityDeclType(TypeChecker<LinearityBuiltin>& tc, const RestrictedDecl& sort,
                                                 const std::pair<Identifier, Provenance>& decl,
                                                 const Expr<LinearityBuiltin>& type);

// The metas left in a record's field types become `Constant`: a field is read as a parameter is.
void settleLinearityRecordFieldTypes(TypeChecker<LinearityBuiltin>& tc,
                                     const syntax::DefRecord<Expr<LinearityBuiltin>>& record);

syntax::GenericDecl<Expr<LinearityBuiltin>> addLinearityInputOutputConstraints(
    TypeChecker<LinearityBuiltin>& tc, const syntax::GenericDecl<Expr<LinearityBuiltin>>& d);

template <>
struct TypeSystem<LinearityBuiltin> {
  using L = LinearityBuiltin;
  static Expr<L> convertFromStandardBuiltins(TypeChecker<L>& tc, const Expr<Builtin>& e) {
    return convertToLinearityBuiltins(tc, e);
  }
  static Expr<L> restrictDeclType(TypeChecker<L>& tc, const RestrictedDecl& sort,
                                  const std::pair<Identifier, Provenance>& decl, const Expr<L>& type) {
    return restrictLinearityDeclType(tc, sort, decl, type);
  }
  static syntax::GenericDecl<Expr<L>> addAuxiliaryInputOutputConstraints(TypeChecker<L>& tc,
                                                                        const syntax::GenericDecl<Expr<L>>& d) {
    return addLinearityInputOutputConstraints(tc, d);
  }
  static void settleRecordFieldTypes(TypeChecker<L>& tc, const syntax::DefRecord<Expr<L>>& record) {
    settleLinearityRecordFieldTypes(tc, record);
  }
  static bool generateDefaultAuxiliaryConstraint(TypeChecker<L>&) { return false; }
  static bool isAuxiliaryConstraint(const Expr<L>&) { return true; }
  static void solveAuxiliaryInstanceConstraint(TypeChecker<L>& tc, const WithCtx<L, Resolve<L>>& c) {
    solveLinearityConstraint(tc, c);
  }
};

}  // namespace quorlan::typecheck

namespace quorlan::linearity {

// `Builtin (p, Linearity l)`, built or matched: the linearity of a bare linearity builtin, nothing
// for any other expression.
Expr<LinearityBuiltin> LinearityExpr(const Provenance& p, const Linearity& l);
std::optional<std::pair<Provenance, Linearity>> matchLinearityExpr(const Expr<LinearityBuiltin>& e);

}  // namespace quorlan::linearity
