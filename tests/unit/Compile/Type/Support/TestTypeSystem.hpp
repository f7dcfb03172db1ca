/*
 * Plugs the test vocabulary into the generic checker through one `TypeSystem` specialisation that
 * serves both tags. Terms of the standard vocabulary come in through the conversion, and a
 * restricted parameter raises a `HasNatLits` goal for the instance table to answer. The answer for
 * `Nat` asks for an `InDomain` instance in turn, and goals of that class go to the auxiliary
 * solver, which blocks while metas are unsolved. If the type in such a goal stays a meta, the
 * default step equates it with `Nat` so that the goal can be decided. State is kept in the
 * `TypeChecker` passed to the hooks, not here.
 */
#pragma once
// The test vocabulary as a type system: its conversion from the standard builtins, its
// restriction of parameters, its default for stuck auxiliary constraints, its auxiliary solver for
// `InDomain x A`, and its instance table.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Compile/Type/Constraint/Core.hpp"
#include "Compile/Type/Constraint/InstanceDefaultSolver.hpp"
#include "Compile/Type/Constraint/UnificationSolver.hpp"
#include "Compile/Type/Support/TestVocabulary.hpp"
#include "Compile/Type/System.hpp"
#include "Data/Builtin/Interface/Convert.hpp"

namespace quorlan {

// The standard builtins of the test vocabulary's table back; any other is a `DevError`.
template <bool D>
struct ConvertableBuiltinTraits<Builtin, test::TestBuiltin<D>> {
  // Searches the forward table `toStandard` backwards, so the mapping is written down only once. A
  // new operation has to be added to the list below or its standard builtin is rejected. `TNatLit`
  // is left out of the list because its number varies: comparing against value 0 would find only
  // the literal 0, so literals are matched separately and carry their value over.
  static Expr<test::TestBuiltin<D>> convertBuiltin(const Provenance& p, const Builtin& b) {
    using test::TOp;
    for (TOp op : {TOp::TNat, TOp::TIndex, TOp::TList, TOp::TNil, TOp::TCons, TOp::TAdd, TOp::THasAdd,
                   TOp::THasNatLits, TOp::TInDomain, TOp::TAddTC, TOp::TFromNatTC, TOp::TNatToIndex})
      if (test::toStandard(op, 0) == b) return Expr<test::TestBuiltin<D>>::Builtin(p, test::TestBuiltin<D>{op, 0});
    if (const auto* c = std::get_if<syntax::BuiltinConstructor>(&b))
      if (const auto* lit = std::get_if<syntax::NatLiteral>(c))
        return Expr<test::TestBuiltin<D>>::Builtin(p, test::TestBuiltin<D>{test::TOp::TNatLit, lit->value});
    compilerDeveloperError(platform::text("No test builtin for ") + platform::text(BuiltinTraits<Builtin>::show(b, 0)));
  }
};

// Keeps files that include this header from instantiating the conversion themselves; the instance
// for `TB` is in TestTypeSystem.cpp.
extern template Expr<test::TB> convertExprBuiltins<Builtin, test::TB>(const Expr<Builtin>&);
extern template Expr<test::FlatTB> convertExprBuiltins<Builtin, test::FlatTB>(const Expr<Builtin>&);

}  // namespace quorlan

namespace quorlan::test {

template <bool D>
using TExpr = Expr<TestBuiltin<D>>;
template <bool D>
using TValue = Value<TestBuiltin<D>>;

// The literal a value stands for.
template <bool D>
std::optional<std::int64_t> natLiteralOf(const TValue<D>& v) {
  // A literal counts only with an empty spine, and any other value, a stuck sum included, gives
  // nothing.
  if (const auto* b = v.asVBuiltin())
    if (b->builtin.op == TOp::TNatLit && b->spine.empty()) return b->builtin.value;
  return std::nullopt;
}

// The value an `InDomain` instance receives once decided.
template <bool D>
TValue<D> inDomainSolution() {
  // The literal 0 carries no information. The binders that take an `InDomain` instance, in the
  // typing table and in the instance table alike, are irrelevant, so only the fact that the goal
  // was solved matters.
  return TValue<D>::VBuiltin(TestBuiltin<D>{TOp::TNatLit, 0});
}

// `InDomain x A` for a literal x and A either `Nat` or `Index k` with a literal k.
template <bool D>
void solveInDomain(typecheck::TypeChecker<TestBuiltin<D>>& tc, const typecheck::WithCtx<TestBuiltin<D>, typecheck::Resolve<TestBuiltin<D>>>& c) {
  using namespace typecheck;
  using Bv = TestBuiltin<D>;
  const InstanceGoal<Bv>& goal = c.objectIn.instanceGoal;
  // The goal must be the class applied to exactly the number and the type; the indexing of the
  // spine below depends on it.
  if (goal.goalHead.op != TOp::TInDomain || goal.goalSpine.size() != 2) malformedConstraintError(c);
  const auto& ctx = c.contextOf.boundContext;
  auto [x, xMetas] = forceHead(tc, ctx, goal.goalSpine[0].expr);
  auto [a, aMetas] = forceHead(tc, ctx, goal.goalSpine[1].expr);
  // Both arguments are forced before any case is chosen, and the goal waits on the metas of
  // either. Past this test, a number that is not a literal is an error and no longer a reason to
  // wait.
  MetaSet waiting = xMetas | aMetas;
  std::optional<AuxiliaryConstraintProgress<Bv>> result;
  if (!waiting.null()) {
    result = blockOn(tc, waiting.toList());
  } else {
    std::optional<std::int64_t> n = natLiteralOf<D>(x);
    const auto* ab = a.asVBuiltin();
    if (!n || !ab) malformedConstraintError(c);
    if (ab->builtin.op == TOp::TNat && ab->spine.empty()) {
      // Each natural number lies in `Nat`, so the goal is solved without raising new constraints.
      result = Progress<Bv>{};
    } else if (ab->builtin.op == TOp::TIndex && ab->spine.size() == 1) {
      // Forcing the type settled only its head, so the size is forced on its own and may still
      // block the goal.
      auto [k, kMetas] = forceHead(tc, ctx, ab->spine[0].expr);
      if (!kMetas.null()) {
        result = blockOn(tc, kMetas.toList());
      } else {
        std::optional<std::int64_t> size = natLiteralOf<D>(k);
        if (!size) malformedConstraintError(c);
        // `Index k` holds the numbers from 0 to k - 1. With size 3 the literal 2 passes, while 3
        // >= 3 raises the error.
        if (*n >= *size) throwTypingError<Bv>(FailedIndexConstraintTooBig<Bv>{c.contextOf, *n, *size});
        result = Progress<Bv>{};
      }
    } else {
      malformedConstraintError(c);
    }
  }
  // Blocking and success both leave through this call. The dereference relies on
  // `malformedConstraintError` not returning, since the branches that call it leave `result`
  // empty.
  handleAuxiliaryConstraintProgress(tc, inDomainSolution<D>(), c, *result);
}

// Asks that the type of a parameter have natural literals.
template <bool D>
TExpr<D> restrictTestDeclType(typecheck::TypeChecker<TestBuiltin<D>>& tc, const RestrictedDecl& sort,
                              const std::pair<Identifier, Provenance>& decl, const TExpr<D>& type) {
  using namespace typecheck;
  using Bv = TestBuiltin<D>;
  // Other sorts of restricted declaration put no demand on their type.
  if (!std::holds_alternative<RestrictedParameter>(sort)) return type;
  InstanceConstraintOrigin<Bv> origin =
      typecheck::InstanceTypeRestrictionOrigin<Bv>{
          typecheck::TypeRestrictionOrigin<Bv>{tc.getFreeEnv(), decl, RestrictedDeclSort(sort), type}};
  TExpr<D> goal = TExpr<D>::UnsafeApp(TExpr<D>::Builtin(decl.second, Bv{TOp::THasNatLits, 0}),
                                      {ExprArg<Bv>{decl.second, syntax::Explicit, syntax::Relevant, type}});
  // The instance itself is not used, so the result of the call is dropped; the stored constraint
  // is the point. The goal is posed in an empty bound context, which means `type` has to be
  // closed. The declared type is returned unchanged.
  createFreshInstanceConstraint<Bv>(tc, false, BoundCtx<TExpr<D>>(), decl.second, origin, syntax::Irrelevant, goal);
  return type;
}

// The first defaultable auxiliary constraint whose type argument is an unsolved meta: that type
// becomes `Nat`.
template <bool D>
bool defaultTestAuxiliaryConstraint(typecheck::TypeChecker<TestBuiltin<D>>& tc) {
  using namespace typecheck;
  using Bv = TestBuiltin<D>;
  auto candidates = getDefaultableConstraints<Bv>(tc, getActiveAuxiliaryInstanceConstraints(tc),
                                                  [](const WithCtx<Bv, Resolve<Bv>>& c) { return prettyStoredConstraint<Bv>(c); });
  for (const auto& c : candidates) {
    const auto& spine = c.objectIn.instanceGoal.goalSpine;
    if (spine.size() != 2) continue;
    // The type is forced first because it may have been solved since the constraint was stored.
    // Only a type that is still a meta is defaulted: `InDomain 3 ?a` qualifies, `InDomain 3 (Index
    // ?k)` does not.
    auto [type, metas] = forceHead(tc, c.contextOf.boundContext, spine[1].expr);
    const auto* m = type.asVMeta();
    if (!m) continue;
    InstanceConstraintInfo<Bv> info{c.contextOf, c.objectIn.instanceOrigin};
    addUnificationConstraints<Bv>(tc, {createInstanceUnification(tc, info, type, TValue<D>::VBuiltin(Bv{TOp::TNat, 0}))});
    // One default per call. The new unification still has to be solved, and its solution may
    // settle other candidates that mention the same meta. Returning false tells the caller that
    // nothing could be defaulted.
    return true;
  }
  return false;
}

// The instance table, in its order.
template <bool D>
std::vector<typecheck::InstanceCandidate<TestBuiltin<D>>> testInstanceCandidates() {
  using Bv = TestBuiltin<D>;
  using X = TExpr<D>;
  const Provenance p = noProvenance;
  auto op = [&](TOp o) { return X::Builtin(p, Bv{o, 0}); };
  auto app1 = [&](X f, X a) { return X::UnsafeApp(std::move(f), {ExprArg<Bv>{p, syntax::Explicit, syntax::Relevant, std::move(a)}}); };
  auto binder = [&](std::optional<std::string> name, Visibility v, Relevance r, X type) {
    return ExprBinder<Bv>{p, syntax::mkDefaultBinderDisplayForm(name), v, r, std::move(type)};
  };
  X nat = op(TOp::TNat);
  auto implicitN = [&] { return binder("n", syntax::Implicit(false), syntax::Relevant, nat); };
  // Ignores the level at which the term is placed. That is right only for closed terms, whose
  // indices need no shifting, so each head and solution in the table must be closed.
  auto fixed = [](X e) { return dsl::DSLExpr<Bv>([e](const Provenance&, Lv) { return e; }); };
  auto row = [&](X head, X solution, bool isDefault) {
    return typecheck::mkCandidate<Bv>(fixed(std::move(head)), fixed(std::move(solution)), isDefault);
  };
  // Variables are de Bruijn indices, with 0 the innermost binder. `first` is an open term that
  // expects n just outside it: n is index 0 in the type of x and index 1 in the type of y, while
  // index 1 in the body is x.
  auto var = [&](std::int64_t i) { return X::BoundVar(p, Ix(i)); };
  // x ↦ y ↦ x, over Index n.
  X first = X::Lam(p, binder("x", syntax::Explicit, syntax::Relevant, app1(op(TOp::TIndex), var(0))),
                   X::Lam(p, binder("y", syntax::Explicit, syntax::Relevant, app1(op(TOp::TIndex), var(1))), var(1)));
  // x ↦ .{{p}} ↦ x, over Nat.
  X natural = X::Lam(p, binder("x", syntax::Explicit, syntax::Relevant, nat),
                     X::Lam(p, binder("p", syntax::Instance(false), syntax::Irrelevant,
                                      X::UnsafeApp(op(TOp::TInDomain),
                                                   {ExprArg<Bv>{p, syntax::Explicit, syntax::Relevant, var(0)},
                                                    ExprArg<Bv>{p, syntax::Explicit, syntax::Relevant, nat}})),
                            var(1)));
  // Also open in n, which is index 0. Only the size is supplied, so the term still takes the
  // number and its `InDomain` instance, as a `HasNatLits` solution must.
  X natToIndex = X::UnsafeApp(op(TOp::TNatToIndex), {ExprArg<Bv>{p, syntax::Implicit(false), syntax::Relevant, var(0)}});
  // Each row pairs a goal with its solution and a default flag, set for the two `Nat` rows. In the
  // `Index` rows the goal's Pi and the solution's lambda bind the same implicit n, so the size
  // found by matching the goal can be passed to the solution.
  return {
      row(app1(op(TOp::THasAdd), nat), op(TOp::TAdd), true),
      row(X::Pi(p, implicitN(), app1(op(TOp::THasAdd), app1(op(TOp::TIndex), var(0)))), X::Lam(p, implicitN(), first),
          false),
      row(app1(op(TOp::THasNatLits), nat), natural, true),
      row(X::Pi(p, implicitN(), app1(op(TOp::THasNatLits), app1(op(TOp::TIndex), var(0)))),
          X::Lam(p, implicitN(), natToIndex), false),
  };
}

template <bool D>
typecheck::InstanceDatabase<TestBuiltin<D>> testInstanceDatabase() {
  return typecheck::makeInstanceDatabase<TestBuiltin<D>>(testInstanceCandidates<D>(), {});
}

}  // namespace quorlan::test

namespace quorlan::typecheck {

// The hooks through which the generic checker and solvers reach this vocabulary. They hold no
// state, and those with real work to do forward to the functions above.
template <bool D>
struct TypeSystem<test::TestBuiltin<D>> {
  using Bv = test::TestBuiltin<D>;
  static Expr<Bv> convertFromStandardBuiltins(TypeChecker<Bv>&, const Expr<Builtin>& e) {
    return convertExprBuiltins<Builtin, Bv>(e);
  }
  static Expr<Bv> restrictDeclType(TypeChecker<Bv>& tc, const RestrictedDecl& sort,
                                   const std::pair<Identifier, Provenance>& decl, const Expr<Bv>& type) {
    return test::restrictTestDeclType<D>(tc, sort, decl, type);
  }
  // This vocabulary adds no input or output constraints, so declarations pass through untouched.
  static syntax::GenericDecl<Expr<Bv>> addAuxiliaryInputOutputConstraints(TypeChecker<Bv>&,
                                                                          const syntax::GenericDecl<Expr<Bv>>& d) {
    return d;
  }
  static bool generateDefaultAuxiliaryConstraint(TypeChecker<Bv>& tc) { return test::defaultTestAuxiliaryConstraint<D>(tc); }
  // Decides by the head alone, whether or not the class is applied: `InDomain x Nat` is auxiliary,
  // `HasAdd Nat` is not and is left to the instance table.
  static bool isAuxiliaryConstraint(const Expr<Bv>& goal) {
    const Expr<Bv>* head = &goal;
    if (const auto* app = goal.asApp()) head = &app->fun;
    const auto* b = head->asBuiltin();
    return b && b->builtin.op == test::TOp::TInDomain;
  }
  static void solveAuxiliaryInstanceConstraint(TypeChecker<Bv>& tc, const WithCtx<Bv, Resolve<Bv>>& c) {
    test::solveInDomain<D>(tc, c);
  }
};

// Reports a missing or misdeclared hook here, at compile time, and not deep inside a solver's
// instantiation.
static_assert(HasTypeSystem<test::TB>);
static_assert(HasTypeSystem<test::FlatTB>);

}  // namespace quorlan::typecheck
