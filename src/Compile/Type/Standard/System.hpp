#pragma once
// The standard vocabulary as a type system: declarations of parameters, datasets, networks and
// properties get a validity goal that the standard instance table solves or rejects;
// natural-in-domain goals are auxiliary constraints, solved by the index solver; a stuck checker
// may default the sizes of stuck index constraints.

#include <utility>

#include "Compile/Type/System.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"
#include "Data/Builtin/Standard/Typable.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan::typecheck {

// Adds one regular, irrelevant instance constraint `V type`, V the validity class of the sort, at
// the declaration's provenance and with an origin naming the declaration; returns the type
// unchanged. An unsuitable type is reported when that constraint fails.
Expr<Builtin> restrictStandardDeclType(TypeChecker<Builtin>& tc, const RestrictedDecl& sort,
                                       const std::pair<Identifier, Provenance>& decl, const Expr<Builtin>& type);

// The last resort of a stuck checker: the stored auxiliary constraints that the defaulting filter
// keeps go to the index defaulting; true when one was defaulted.
bool addNewStandardAuxiliaryConstraintUsingDefaults(TypeChecker<Builtin>& tc);

// A stored instance constraint for the defaulting filter's log: its solution meta "<=" its goal,
// descoped naively, cleaned, in the internal syntax.
Doc prettyStandardInstanceConstraint(const WithCtx<Builtin, Resolve<Builtin>>& c);

// True for `NatInDomainConstraint` applied to arguments.
bool isStandardAuxiliaryConstraint(const Expr<Builtin>& goalType);

template <>
struct TypeSystem<Builtin> {
  // The standard vocabulary is the source vocabulary: nothing to convert.
  static Expr<Builtin> convertFromStandardBuiltins(TypeChecker<Builtin>&, const Expr<Builtin>& e) { return e; }
  static Expr<Builtin> restrictDeclType(TypeChecker<Builtin>& tc, const RestrictedDecl& sort,
                                        const std::pair<Identifier, Provenance>& decl, const Expr<Builtin>& type) {
    return restrictStandardDeclType(tc, sort, decl, type);
  }
  // No constraints along network inputs and outputs.
  static syntax::GenericDecl<Expr<Builtin>> addAuxiliaryInputOutputConstraints(
      TypeChecker<Builtin>&, const syntax::GenericDecl<Expr<Builtin>>& d) {
    return d;
  }
  static bool generateDefaultAuxiliaryConstraint(TypeChecker<Builtin>& tc) {
    return addNewStandardAuxiliaryConstraintUsingDefaults(tc);
  }
  static bool isAuxiliaryConstraint(const Expr<Builtin>& goalType) { return isStandardAuxiliaryConstraint(goalType); }
  static void solveAuxiliaryInstanceConstraint(TypeChecker<Builtin>& tc, const WithCtx<Builtin, Resolve<Builtin>>& c);
};

}  // namespace quorlan::typecheck
