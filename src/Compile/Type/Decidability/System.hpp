#pragma once
// The decidability vocabulary as a type system. Each standard-typed declaration is converted into
// the vocabulary before it is checked: every boolean tensor or vector type and every operation
// whose meaning differs between decidable booleans and propositions goes through a class, so that
// instance resolution chooses the implementation occurrence by occurrence. A property must be a
// single proposition and a network keeps its rational-tensor signature. The system has no
// auxiliary constraints.

#include <utility>

#include "Compile/Type/System.hpp"
#include "Data/Builtin/Decidability/Normalisable.hpp"
#include "Data/Builtin/Decidability/Typable.hpp"

namespace quorlan::typecheck {

// The standard-typed expression over the decidability vocabulary. Builtins first: the standard
// tensor and vector types become the representation operations, the boolean operations their
// class operations (with a hole for the representation), the two literals their literal fields;
// every other standard type, constructor and function is kept; a cast, a standard class or class
// operation, or the natural-in-domain constraint is a monomorphisation error. Then every use of a
// declaration gets a hole for each leading implicit binder of its checked type that the checker
// inserted. A declaration missing from the context is the context lookup's developer error.
Expr<DecidabilityBuiltin> convertToDecidabilityBuiltins(TypeChecker<DecidabilityBuiltin>& tc, const Expr<Builtin>& e);

// A property adds one `ValidPropertyType` constraint on its type, a network one `ValidNetworkType`
// constraint (regular, irrelevant, at the declaration's provenance, with an origin naming the
// declaration); parameters and datasets add nothing. The type is returned unchanged.
Expr<DecidabilityBuiltin> restrictDecidabilityDeclType(TypeChecker<DecidabilityBuiltin>& tc, const RestrictedDecl& sort,
                                                       const std::pair<Identifier, Provenance>& decl,
                                                       const Expr<DecidabilityBuiltin>& type);

template <>
struct TypeSystem<DecidabilityBuiltin> {
  using D = DecidabilityBuiltin;
  static Expr<D> convertFromStandardBuiltins(TypeChecker<D>& tc, const Expr<Builtin>& e) {
    return convertToDecidabilityBuiltins(tc, e);
  }
  static Expr<D> restrictDeclType(TypeChecker<D>& tc, const RestrictedDecl& sort,
                                  const std::pair<Identifier, Provenance>& decl, const Expr<D>& type) {
    return restrictDecidabilityDeclType(tc, sort, decl, type);
  }
  static syntax::GenericDecl<Expr<D>> addAuxiliaryInputOutputConstraints(TypeChecker<D>&,
                                                                         const syntax::GenericDecl<Expr<D>>& d) {
    return d;
  }
  static bool generateDefaultAuxiliaryConstraint(TypeChecker<D>&) { return false; }
  static bool isAuxiliaryConstraint(const Expr<D>&) { return false; }
  static void solveAuxiliaryInstanceConstraint(TypeChecker<D>&, const WithCtx<D, Resolve<D>>&) {}
};

static_assert(HasTypeSystem<DecidabilityBuiltin>);

}  // namespace quorlan::typecheck
