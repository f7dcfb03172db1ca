#pragma once
// The polarity vocabulary as a type system: a prepared standard program is converted with the
// shared auxiliary conversion (unit, index and natural types are `Unquantified`, booleans and
// rationals fresh metas); parameters and datasets must be `Unquantified`; a network is a function
// from an unquantified input to an unquantified output; function inputs and outputs pass through
// `FunctionPolarity`; every instance constraint is a polarity relation, solved by
// `solvePolarityConstraint`; nothing is ever defaulted.
#include <optional>
#include <utility>

#include "Compile/Type/Polarity/Solver.hpp"
#include "Compile/Type/System.hpp"
#include "Data/Builtin/Polarity/Typable.hpp"

namespace quorlan::typecheck {

Expr<PolarityBuiltin> convertToPolarityBuiltins(TypeChecker<PolarityBuiltin>& tc, const Expr<Builtin>& e);

Expr<PolarityBuiltin> restrictDeclPolarityType(TypeChecker<PolarityBuiltin>& tc, const RestrictedDecl& sort,
                                               const std::pair<Identifier, Provenance>& decl,
                                               const Expr<PolarityBuiltin>& type);

syntax::GenericDecl<Expr<PolarityBuiltin>> addPolarityInputOutputConstraints(
    TypeChecker<PolarityBuiltin>& tc, const syntax::GenericDecl<Expr<PolarityBuiltin>>& d);

void settlePolarityRecordFieldTypes(TypeChecker<PolarityBuiltin>& tc,
                                    const syntax::DefRecord<Expr<PolarityBuiltin>>& record);

template <>
struct TypeSystem<PolarityBuiltin> {
  using P = PolarityBuiltin;
  static Expr<P> convertFromStandardBuiltins(TypeChecker<P>& tc, const Expr<Builtin>& e) {
    return convertToPolarityBuiltins(tc, e);
  }
  static Expr<P> restrictDeclType(TypeChecker<P>& tc, const RestrictedDecl& sort,
                                  const std::pair<Identifier, Provenance>& decl, const Expr<P>& type) {
    return restrictDeclPolarityType(tc, sort, decl, type);
  }
  static syntax::GenericDecl<Expr<P>> addAuxiliaryInputOutputConstraints(TypeChecker<P>& tc,
                                                                        const syntax::GenericDecl<Expr<P>>& d) {
    return addPolarityInputOutputConstraints(tc, d);
  }
  static void settleRecordFieldTypes(TypeChecker<P>& tc, const syntax::DefRecord<Expr<P>>& record) {
    settlePolarityRecordFieldTypes(tc, record);
  }
  static bool generateDefaultAuxiliaryConstraint(TypeChecker<P>&) { return false; }
  static bool isAuxiliaryConstraint(const Expr<P>&) { return true; }
  static void solveAuxiliaryInstanceConstraint(TypeChecker<P>& tc, const WithCtx<P, Resolve<P>>& c) {
    solvePolarityConstraint(tc, c);
  }
};

}  // namespace quorlan::typecheck

namespace quorlan::polarity {

// `Builtin (p, Polarity q)`, built or matched: the polarity of a bare polarity builtin, nothing for
// any other expression.
Expr<PolarityBuiltin> PolarityExpr(const Provenance& p, const Polarity& q);
std::optional<std::pair<Provenance, Polarity>> matchPolarityExpr(const Expr<PolarityBuiltin>& e);

}  // namespace quorlan::polarity
