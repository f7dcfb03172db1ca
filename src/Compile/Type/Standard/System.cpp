// GCC 12 takes the move of a constraint origin's variant (an instance origin held in a few
// pointers) for a read of uninitialised memory once it has inlined it: a false positive of its
// analysis.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "Compile/Type/Standard/System.hpp"

#include <variant>

#include "Compile/Descope.hpp"
#include "Compile/Print/Composite.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Simplify.hpp"
#include "Compile/Type/Constraint/InstanceDefaultSolver.hpp"
#include "Compile/Type/Monad.hpp"
#include "Compile/Type/Standard/Instances.hpp"
#include "Compile/Type/Standard/IndexSolver.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan::typecheck {

namespace {

namespace s = syntax;
using B = Builtin;

// The visitor has no catch-all case, so a sort added to RestrictedDecl fails to compile until it
// is given a validity class. Only the parameter class carries data, the parameter's own sort.
s::TypeClass validityClassOf(const RestrictedDecl& sort) {
  return std::visit(platform::Overloaded{
                        [](const RestrictedParameter& p) -> s::TypeClass { return s::ValidParameterType{p.sort}; },
                        [](const RestrictedProperty&) -> s::TypeClass { return s::ValidPropertyType{}; },
                        [](const RestrictedNetwork&) -> s::TypeClass { return s::ValidNetworkType{}; },
                        [](const RestrictedDataset&) -> s::TypeClass { return s::ValidDatasetType{}; },
                    },
                    sort);
}

}  // namespace

// Checks the hooks of TypeSystem<Builtin> against the concept here, so a missing hook or a wrong
// return type is reported at this line instead of deep inside a checker template.
static_assert(HasTypeSystem<Builtin>);

Expr<B> restrictStandardDeclType(TypeChecker<B>& tc, const RestrictedDecl& sort,
                                 const std::pair<Identifier, Provenance>& decl, const Expr<B>& type) {
  FreeEnv<B> env = tc.getFreeEnv();
  const Provenance& declProvenance = decl.second;
  // The goal is the validity class applied to the declared type as one explicit, relevant
  // argument. For a property of type T it is `ValidPropertyType T`, with the declaration's
  // provenance on the head.
  Expr<B> goal = Expr<B>::UnsafeApp(Expr<B>::Builtin(declProvenance, B{validityClassOf(sort)}),
                                    {ExprArg<B>{noProvenance, s::Explicit, s::Relevant, type}});
  // The origin points at the type expression, so that an unsuitable type is shown where it was written.
  InstanceConstraintOrigin<B> origin = InstanceTypeRestrictionOrigin<B>{
      TypeRestrictionOrigin<B>{std::move(env), {decl.first, provenanceOf(type)}, RestrictedDeclSort(sort), type}};
  // The false files the goal with the regular instance constraints, not the auxiliary ones, and
  // the bound context is empty, so the goal stands under no binders. Nothing is decided here: a
  // bad type shows up only once the constraint is solved.
  createFreshInstanceConstraint<B>(tc, false, BoundCtx<Expr<B>>(), declProvenance, origin, s::Irrelevant, goal);
  return type;
}

Doc prettyStandardInstanceConstraint(const WithCtx<B, Resolve<B>>& c) {
  const Resolve<B>& r = c.objectIn;
  Doc goal = printAs(QuorlanLang::Internal, clean(descopeValueNaively(goalExpr(r.instanceGoal))));
  return prettyConstraint(c.contextOf, instanceGoalLayout(quorlan::pretty(r.instanceSolution), goal));
}

// Works in two steps: the shared filter picks the constraints that may be defaulted, using the
// printer only for its log, and the index solver then tries to default among those. The result
// tells the checker whether it has something new to work on.
bool addNewStandardAuxiliaryConstraintUsingDefaults(TypeChecker<B>& tc) {
  std::vector<WithCtx<B, Resolve<B>>> kept = getDefaultableConstraints<B>(
      tc, getActiveAuxiliaryInstanceConstraints(tc),
      [](const WithCtx<B, Resolve<B>>& c) { return prettyStandardInstanceConstraint(c); });
  return solveDefaultIndexConstraints(tc, kept);
}

// Looks only at the head of the goal and not at its arguments. A bare `NatInDomainConstraint`, or
// an application whose head is not a builtin, gives false.
bool isStandardAuxiliaryConstraint(const Expr<B>& goalType) {
  const auto* app = goalType.asApp();
  if (!app) return false;
  const auto* head = app->fun.asBuiltin();
  return head && std::holds_alternative<s::NatInDomainConstraint>(head->builtin);
}

// Defined here and not in the class body, so that System.hpp does not have to include the index
// solver. runAuxiliarySolver hands its constraints over through this hook.
void TypeSystem<B>::solveAuxiliaryInstanceConstraint(TypeChecker<B>& tc, const WithCtx<B, Resolve<B>>& c) {
  solveIndexConstraint(tc, c);
}

}  // namespace quorlan::typecheck
