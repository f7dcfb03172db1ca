#pragma once
// Bidirectional elaboration: checking an expression against a type and inferring the type of an
// expression, turning holes into metas, inserting omitted implicit and instance arguments and the
// lambdas that implicit and instance function types demand. Type agreements become unification
// constraints, each examined the moment it is made; applications whose function type is not known
// yet become application constraints.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Context/Bound.hpp"
#include "Compile/Context/Free.hpp"
#include "Compile/Type/Constraint/UnificationSolver.hpp"
#include "Compile/Type/PendingLets.hpp"
#include "Compile/Type/System.hpp"
#include "Compile/Type/TelescopeArgs.hpp"
#include "Data/Code/ExprSubst.hpp"
#include "Syntax/Record.hpp"

namespace quorlan::typecheck {

// The declared types of the checker's declaration context, for the typing of builtins.
template <Vocabulary B>
class CheckerDeclTypes final : public DeclTypeLookup<B> {
 public:
  explicit CheckerDeclTypes(const FreeCtx<B>& ctx) : ctx_(ctx) {}
  Expr<B> declType(const Identifier& identifier) const override { return getDeclType(ctx_, identifier, {}); }

 private:
  const FreeCtx<B>& ctx_;
};

namespace bidir_detail {

template <Vocabulary B>
Doc named(const BoundCtx<Expr<B>>& ctx, const Expr<B>& e) {
  return prettyFriendly(WithContext(e, printingNames<B>(ctx)));
}

template <Vocabulary B>
Expr<B> type0(const Provenance& p) {
  return Expr<B>::Universe(p, UniverseLevel(0));
}

// The elaboration recurses once per nesting level of the expression, so whatever its functions
// keep in their frames is paid for at every level. The message of a log line, the errors and the
// rarely taken cases are therefore built in frames of their own (`[[gnu::noinline]]`), which exist
// only while they run.

template <class MakeMessage>
[[gnu::noinline]] void logBuilt(Logger& logger, MakeMessage& makeMessage) {
  logIndented(logger, makeMessage());
}

// The message at `MaxDetail`, built only when it will be written.
template <class MakeMessage>
void logDetail(Logger& logger, MakeMessage&& makeMessage) {
  if (shouldLog(logger, LoggingLevel::MaxDetail)) logBuilt(logger, makeMessage);
}

template <Vocabulary B>
Doc flatArgs(const BoundCtx<Expr<B>>& ctx, std::span<const ExprArg<B>> args) {
  std::vector<Doc> docs;
  for (const auto& a : args) docs.push_back(named(ctx, a.expr));
  return prettyFlatList(docs);
}

// The operation's type kept in the origin of each instance constraint its application makes. The
// origin never shows it, so for a builtin of a vocabulary whose types are shared
// (`sharesUnlocatedTypes`) it is the one type without provenance that every occurrence shares,
// rather than this occurrence's own copy, which every pending constraint would keep alive.
template <Vocabulary B>
Expr<B> originOpType(TypeChecker<B>& tc, const ArgInsertionProblem<B>& problem) {
  if constexpr (requires { TypableBuiltinTraits<B>::sharesUnlocatedTypes; }) {
    if (const auto* b = problem.originalFun.asBuiltin(); b && TypableBuiltinTraits<B>::sharesUnlocatedTypes) {
      CheckerDeclTypes<B> decls(tc.getFreeCtx());
      return typeBuiltin<B>(decls, noProvenance, b->builtin);
    }
  }
  return problem.originalType;
}

}  // namespace bidir_detail

// Evaluates both types in the bound context and hands the new constraint to the unification
// solver at once: it is solved, stored blocked, or reported as failed. Two types without metas that
// are equal as expressions (such as `Nat` and `Nat`) evaluate to the same value, which unifies with
// itself at once and solves nothing: such a constraint is only numbered, as every one made is,
// unless the detailed log is to show its steps.
namespace bidir_detail {
// Whether a unification constraint between the two types is only numbered (see below).
template <Vocabulary B>
bool onlyNumbered(TypeChecker<B>& tc, const Expr<B>& expected, const Expr<B>& actual) {
  return !expected.hasMeta() && !actual.hasMeta() && expected.hash() == actual.hash() &&
         !shouldLog(tc.logger(), LoggingLevel::MaxDetail) && expected == actual;
}
}  // namespace bidir_detail

template <Vocabulary B>
void createFreshUnificationConstraint(TypeChecker<B>& tc, const Provenance& p, const BoundCtx<Expr<B>>& ctx,
                                      const UnificationConstraintOrigin<B>& origin, const Expr<B>& expected,
                                      const Expr<B>& actual) {
  if (bidir_detail::onlyNumbered(tc, expected, actual)) {
    generateFreshConstraintID(tc);
    return;
  }
  BoundEnv<B> env = boundContextToEnv<B>(ctx);
  Value<B> expectedValue = normaliseInEnv<B>(tc.logger(), tc.getFreeEnv(), env, expected);
  Value<B> actualValue = normaliseInEnv<B>(tc.logger(), tc.getFreeEnv(), env, actual);
  solveUnificationConstraint(tc, WithCtx<B, Unify<B>>{Unify<B>{origin, std::move(expectedValue), std::move(actualValue)},
                                                      createFreshConstraintCtx<B>(tc, p, ctx)});
}

// ---- Argument insertion -------------------------------------------------------------------------

template <Vocabulary B>
struct InsertionFinished {
  Expr<B> expr;
  Expr<B> type;
};
template <Vocabulary B>
struct InsertionBlocked {
  ArgInsertionProblem<B> problem;
  MetaSet metas;
};
template <Vocabulary B>
using ArgInsertionResult = std::variant<InsertionFinished<B>, InsertionBlocked<B>>;

template <HasTypeSystem B>
Expr<B> checkExprType(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance, const Expr<B>& expected,
                      const Expr<B>& expr);

[[noreturn]] void instantiatingArgForExplicitBinder();

template <Vocabulary B>
[[noreturn, gnu::noinline]] void throwMissingExplicitArg(const BoundCtx<Expr<B>>& ctx, const ExprBinder<B>& b,
                                                         const Expr<B>& binderType, const ExprArg<B>& next) {
  ExprBinder<B> binder{b.provenance, b.displayForm, b.visibility, b.relevance, binderType};
  throwTypingError<B>(MissingExplicitArg<B>{MissingExplicitArgError<B>{printingNames<B>(ctx), binder, next}});
}

// Whether the next argument (if any) goes to the binder (whose type, with the arguments before it,
// is `binderType`): it does when its visibility matches the binder's; an explicit binder facing
// another visibility is `MissingExplicitArg`; an implicit or instance binder facing another
// visibility takes nothing.
template <Vocabulary B>
bool nextArgMatches(const BoundCtx<Expr<B>>& ctx, const ExprBinder<B>& binder, const Expr<B>& binderType,
                    const ExprArg<B>* next) {
  if (!next) return false;
  if (syntax::sameVisibilityKind(next->visibility, binder.visibility)) return true;
  if (syntax::isExplicit(binder.visibility)) throwMissingExplicitArg(ctx, binder, binderType, *next);
  return false;
}

namespace bidir_detail {

// `type`, which is not a function type as it stands, with its head normalised (into `rest`); the
// metas the head waits for. `FunctionTypeMismatch` when it is no function type and waits for none.
template <HasTypeSystem B>
[[gnu::noinline]] MetaSet normaliseFunctionType(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                const ArgInsertionProblem<B>& problem, const Expr<B>& type,
                                                std::span<const ExprArg<B>> remaining, Expr<B>& rest) {
  Lv depth(static_cast<std::int64_t>(ctx.size()));
  Value<B> v = eval<B>(tc.logger(), tc.getFreeEnv(), boundContextToEnv<B>(ctx), type);
  auto [forced, metas] = forceHead(tc, ctx, v);
  Expr<B> normalised = quote<B>(provenanceOf(type), depth, forced);
  logDebugM(tc.logger(), LoggingLevel::MaxDetail,
            [&] { return platform::text("normalising type to ") + named(ctx, normalised); });
  if (!normalised.asPi()) {
    if (metas.null())
      throwTypingError<B>(FunctionTypeMismatch<B>{FunctionTypeMismatchError<B>{
          printingNames<B>(ctx), problem.originalFun, type,
          std::vector<ExprArg<B>>(remaining.begin(), remaining.end())}});
  }
  rest = std::move(normalised);
  return metas;
}

// The argument inserted for an implicit or instance binder the user left out (of type `binderType`
// with the arguments before it): a fresh meta or the solution of a fresh instance constraint.
template <HasTypeSystem B>
[[gnu::noinline]] ExprArg<B> insertedArg(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                         const ArgInsertionProblem<B>& problem, const ExprBinder<B>& binder,
                                         const Expr<B>& binderType, const Provenance& p) {
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [] { return platform::text("no-matching-arg-found"); });
  Expr<B> e = [&]() -> Expr<B> {
    if (syntax::isImplicit(binder.visibility)) return freshMetaExpr<B>(tc, p, binderType, ctx);
    if (!syntax::isInstance(binder.visibility)) instantiatingArgForExplicitBinder();
    return createFreshInstanceConstraint<B>(
        tc, TypeSystem<B>::isAuxiliaryConstraint(binderType), ctx, p,
        ArgOrigin<B>{problem.originalFun, problem.originalArgs, bidir_detail::originOpType(tc, problem), binderType},
        binder.relevance, binderType);
  }();
  return ExprArg<B>{p, syntax::markInserted(binder.visibility), binder.relevance, e};
}

// The log line of the argument insertion entering or leaving (`event`) a binder.
template <HasTypeSystem B>
[[gnu::noinline]] void logCheckingArgs(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const char* event,
                                       const ArgInsertionProblem<B>& problem, std::span<const ExprArg<B>> remaining) {
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text(event) + named(ctx, solutionSoFar(problem)) + platform::text(" @ ") +
           bidir_detail::flatArgs(ctx, remaining);
  });
}

// How an argument insertion ends: finished, or blocked on the metas the function type waits for
// (the problem then holds what is left to do).
template <Vocabulary B>
using InsertionOutcome = std::variant<InsertionFinished<B>, MetaSet>;

// How many arguments an insertion into `type` with the arguments `args` checks and inserts, as far
// as the function types leading `type` show: one per binder it fills, then one per argument left for
// a type yet to be normalised. The checked arguments are reserved to that size, so that the
// application is built from them without copying them.
template <Vocabulary B>
std::size_t argumentsToFill(const Expr<B>& type, std::span<const ExprArg<B>> args) {
  std::size_t filled = 0;
  std::size_t next = 0;
  for (const node::Pi<B>* pi = type.asPi(); pi; pi = pi->result.asPi(), ++filled) {
    const bool explicitBinder = syntax::isExplicit(pi->binder.visibility);
    if (next == args.size()) {
      if (explicitBinder) break;
    } else if (syntax::sameVisibilityKind(args[next].visibility, pi->binder.visibility)) {
      ++next;
    } else if (explicitBinder) {
      break;
    }
  }
  return filled + (args.size() - next);
}

// The application the insertion built: the function applied to the checked arguments, which are
// taken out of the problem.
template <Vocabulary B>
Expr<B> takeFinishedApp(ArgInsertionProblem<B>& problem) {
  return normAppList(problem.originalFun, std::move(problem.checkedArgs));
}

// Walks the function type binder by binder, pairing each with the next argument of the same
// visibility and filling the implicit and instance binders the user left out. Stops unfinished when
// the function type waits for a meta. The unchecked arguments (`unchecked`, the caller's list or the
// problem's own) are read in place and the checked ones appended, and every instance constraint made
// shares the application's argument list, so an application of n arguments costs O(n) besides the
// checking of its arguments. The problem is worked on in place: a finished insertion takes its
// checked arguments, a blocked one keeps the arguments left unchecked. The walk is inlined into its
// two callers: with a nested application it is one level of a deep recursion, which then takes one
// frame.
template <HasTypeSystem B>
[[gnu::always_inline]] inline InsertionOutcome<B> insertArgs(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                             ArgInsertionProblem<B>& problem,
                                                             std::span<const ExprArg<B>> unchecked) {
  Provenance p = provenanceOf(problem.originalFun);
  std::size_t next = 0;  // the first argument of `unchecked` not yet taken
  auto remaining = [&] { return unchecked.subspan(next); };
  // The problem with the arguments not taken as its unchecked ones.
  auto leftOver = [&]() -> ArgInsertionProblem<B>& {
    std::vector<ExprArg<B>> left(unchecked.begin() + static_cast<std::ptrdiff_t>(next), unchecked.end());
    problem.uncheckedArgs = std::move(left);
    return problem;
  };
  auto reserveFor = [&](const Expr<B>& type) {
    problem.checkedArgs.reserve(problem.checkedArgs.size() + argumentsToFill(type, remaining()));
  };
  // The expected type is `rest` standing under the binders already given `given`: each binder's
  // type, and the type wherever it is read whole, receive those arguments in one substitution.
  Expr<B> rest = problem.currentExpectedType;
  reserveFor(rest);
  TelescopeArgs<B> given;
  auto currentType = [&]() { return given.instantiate(rest); };
  for (;;) {
    const bool noArgsLeft = next == unchecked.size();
    const node::Pi<B>* pi = rest.asPi();
    // The type before its head was normalised into a function type, for the log.
    std::optional<Expr<B>> shownType;
    if (!pi) {
      const Expr<B> type = currentType();
      given.clear();
      rest = type;
      shownType = type;
      if (noArgsLeft) return InsertionFinished<B>{takeFinishedApp(problem), type};
      MetaSet metas = normaliseFunctionType(tc, ctx, problem, type, remaining(), rest);
      if (!rest.asPi()) {
        ArgInsertionProblem<B>& blocked = leftOver();
        blocked.currentExpectedType = rest;
        return metas;
      }
      reserveFor(rest);
      pi = rest.asPi();
    }
    if (syntax::isExplicit(pi->binder.visibility) && noArgsLeft)
      return InsertionFinished<B>{takeFinishedApp(problem), currentType()};
    const ExprBinder<B>& binder = pi->binder;
    // The binder's type, with the arguments before it in it.
    std::optional<Expr<B>> instantiatedType;
    if (!given.empty() && binder.type.looseBound() != 0) instantiatedType = given.instantiate(binder.type);
    const Expr<B>& binderType = instantiatedType ? *instantiatedType : binder.type;
    if (shouldLog(tc.logger(), LoggingLevel::MaxDetail))
      logCheckingArgs(tc, ctx, "checking-args-enter ", problem, remaining());
    tc.logger().incrCallDepth();
    bidir_detail::logDetail(tc.logger(), [&] {
      return platform::text("expected-type: ") + named(ctx, shownType ? *shownType : currentType());
    });
    const ExprArg<B>* candidate = noArgsLeft ? nullptr : &unchecked[next];
    const ExprArg<B>* maybeArg = nextArgMatches(ctx, binder, binderType, candidate) ? candidate : nullptr;
    Relevance relevance =
        problem.contextRelevance == syntax::Irrelevant ? syntax::Irrelevant : binder.relevance;
    if (maybeArg) {
      bidir_detail::logDetail(tc.logger(),
                              [&] { return platform::text("matching-arg-found ") + prettyVerbose(maybeArg->expr); });
      Expr<B> e = checkExprType(tc, ctx, relevance, binderType, maybeArg->expr);
      problem.checkedArgs.emplace_back(p, maybeArg->visibility, binder.relevance, std::move(e));
    } else {
      problem.checkedArgs.push_back(insertedArg(tc, ctx, problem, binder, binderType, p));
    }
    if (maybeArg) ++next;
    given.push(problem.checkedArgs.back().expr);
    Expr<B> result = pi->result;
    rest = std::move(result);
    bidir_detail::logDetail(tc.logger(),
                            [&] { return platform::text("new-expected-type: ") + named(ctx, currentType()); });
    tc.logger().decrCallDepth();
    if (shouldLog(tc.logger(), LoggingLevel::MaxDetail))
      logCheckingArgs(tc, ctx, "checking-args-exit ", problem, remaining());
  }
}

}  // namespace bidir_detail

template <HasTypeSystem B>
ArgInsertionResult<B> solveArgInsertionProblem(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                               ArgInsertionProblem<B> problem) {
  // The unchecked arguments move out of the problem while it is worked on, and back when it blocks.
  const std::vector<ExprArg<B>> unchecked = std::move(problem.uncheckedArgs);
  bidir_detail::InsertionOutcome<B> outcome = bidir_detail::insertArgs(tc, ctx, problem, std::span(unchecked));
  if (auto* done = std::get_if<InsertionFinished<B>>(&outcome)) return std::move(*done);
  return InsertionBlocked<B>{std::move(problem), std::get<MetaSet>(std::move(outcome))};
}

// The application of `fun` (of type `funType`) to `args`: elaborated at once, or stood for by
// fresh metas while an application constraint waits for the function type.
template <HasTypeSystem B>
std::pair<Expr<B>, Expr<B>> elaborateApplication(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                                 const Expr<B>& fun, const Expr<B>& funType,
                                                 const SharedArgs<B>& sharedArgs) {
  const std::vector<ExprArg<B>>& args = sharedArgs.get();
  // With no arguments and no implicit or instance binder in front, the function is the application.
  if (args.empty()) {
    const node::Pi<B>* pi = funType.asPi();
    if (!pi || syntax::isExplicit(pi->binder.visibility)) return {fun, funType};
  }
  // The arguments are read from `args` while they are checked; the problem holds the ones left
  // unchecked only when it blocks.
  ArgInsertionProblem<B> problem{fun, sharedArgs, funType, {}, funType, {},
                                 relevance};
  bidir_detail::InsertionOutcome<B> outcome = bidir_detail::insertArgs(tc, ctx, problem, std::span(args));
  if (auto* done = std::get_if<InsertionFinished<B>>(&outcome)) return {std::move(done->expr), std::move(done->type)};
  return createFreshApplicationConstraint<B>(tc, ctx, problem, std::get<MetaSet>(outcome));
}

// ---- Checking and inference ---------------------------------------------------------------------

template <HasTypeSystem B>
std::pair<Expr<B>, Expr<B>> inferExpr(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                      const Expr<B>& expr);

template <HasTypeSystem B>
Expr<B> checkExpr(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance, const Expr<B>& expected,
                  const Expr<B>& expr);

namespace bidir_detail {
template <HasTypeSystem B>
std::pair<Expr<B>, Expr<B>> inferExprWith(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                          const Expr<B>& expr, bool keepLetTypes);

// A lambda checked against a function type of the same visibility.
template <HasTypeSystem B>
[[gnu::noinline]] Expr<B> checkLamAgainstPi(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                            const node::Pi<B>* pi, const node::Lam<B>* lam) {
  const Provenance& p = lam->provenance;
  Expr<B> checkedBinderType = checkExpr(tc, ctx, relevance, type0<B>(p), lam->binder.type);
  createFreshUnificationConstraint<B>(
      tc, p, ctx,
      CheckingExpr<B>{std::optional<syntax::Name>(syntax::nameOf(lam->binder)), pi->binder.type, checkedBinderType},
      pi->binder.type, checkedBinderType);
  ExprBinder<B> binder{lam->binder.provenance, lam->binder.displayForm, lam->binder.visibility,
                       pi->binder.relevance, pi->binder.type};
  Expr<B> body = checkExpr(tc, ctx.cons(binder), relevance, pi->result, lam->body);
  return Expr<B>::Lam(p, binder, body);
}

// An expression checked against an implicit or instance function type: under an inserted lambda.
template <HasTypeSystem B>
[[gnu::noinline]] Expr<B> checkUnderInsertedLam(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                                const node::Pi<B>* pi, const Expr<B>& expr) {
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text("inserting-binder ") + prettyFriendly(WithContext(pi->binder, printingNames<B>(ctx)));
  });
  syntax::Name name = getBinderNameOrFreshName(syntax::nameOf(pi->binder), ctx);
  ExprBinder<B> binder{pi->binder.provenance, syntax::BinderDisplayForm{syntax::OnlyName{name}, false},
                       pi->binder.visibility, pi->binder.relevance, pi->binder.type};
  Expr<B> body = checkExpr(tc, ctx.cons(binder), relevance, pi->result, liftDBIndices<B>(Lv(1), expr));
  return Expr<B>::Lam(pi->binder.provenance, binder, body);
}

// The expression `e1` of inferred type `t1` checked against `expected`: the leading implicit and
// instance binders of its type are filled, then the type is unified with the expected one.
template <HasTypeSystem B>
[[gnu::noinline]] Expr<B> unifyInferredType(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                            const Expr<B>& expected, const Expr<B>& expr, const Expr<B>& e1,
                                            const Expr<B>& t1) {
  auto [e2, t2] = elaborateApplication(tc, ctx, relevance, e1, t1, {});
  // The expression's provenance (gathered from its arguments for an application) and the origin
  // are built only for a constraint that is more than numbered.
  if (onlyNumbered(tc, expected, t2)) {
    generateFreshConstraintID(tc);
    return e2;
  }
  createFreshUnificationConstraint<B>(tc, provenanceOf(expr), ctx, CheckingExpr<B>{expr, expected, t2}, expected, t2);
  return e2;
}

template <HasTypeSystem B>
[[gnu::noinline]] void logCheckExit(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const Expr<B>& result) {
  logDebugM(tc.logger(), LoggingLevel::MaxDetail,
            [&] { return platform::text("check-exit ") + prettyVerbose(result); });
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] { return platform::text("check-exit ") + named(ctx, result); });
}

}  // namespace bidir_detail

template <HasTypeSystem B>
Expr<B> checkExpr(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance, const Expr<B>& expected,
                  const Expr<B>& expr) {
  using bidir_detail::named;
  tc.checkStackDepth();
  bidir_detail::logDetail(tc.logger(), [&] {
    return platform::text("check-entry ") + named(ctx, expr) + platform::text(" : ") + named(ctx, expected);
  });
  tc.logger().incrCallDepth();
  Expr<B> result = [&]() -> Expr<B> {
    const auto* pi = expected.asPi();
    const auto* lam = expr.asLam();
    if (pi && lam && syntax::sameVisibilityKind(pi->binder.visibility, lam->binder.visibility))
      return bidir_detail::checkLamAgainstPi(tc, ctx, relevance, pi, lam);
    if (pi && !syntax::isExplicit(pi->binder.visibility))
      return bidir_detail::checkUnderInsertedLam(tc, ctx, relevance, pi, expr);
    // By inference: the leading implicit and instance binders of the inferred type are filled, then
    // the type is unified with the expected one.
    // The type is only unified with the expected one here, so a let's type may stay unsubstituted.
    auto [e1, t1] = bidir_detail::inferExprWith(tc, ctx, relevance, expr, true);
    return bidir_detail::unifyInferredType(tc, ctx, relevance, expected, expr, e1, t1);
  }();
  tc.logger().decrCallDepth();
  if (shouldLog(tc.logger(), LoggingLevel::MaxDetail)) bidir_detail::logCheckExit(tc, ctx, result);
  return result;
}

template <HasTypeSystem B>
std::pair<Expr<B>, Expr<B>> inferExpr(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                      const Expr<B>& expr) {
  return bidir_detail::inferExprWith(tc, ctx, relevance, expr, false);
}

namespace bidir_detail {

// The inference of the forms other than an application, a universe, a free variable and a meta, each
// in a frame of its own.

template <HasTypeSystem B>
[[gnu::noinline]] void unifyWithType0(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const Provenance& p,
                                      const Expr<B>& checked, const Expr<B>& actual) {
  createFreshUnificationConstraint<B>(tc, p, ctx, CheckingExpr<B>{checked, type0<B>(p), actual}, type0<B>(p), actual);
}

template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> inferPi(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                      Relevance relevance, const Expr<B>& expr) {
  const auto* pi = expr.asPi();
  const Provenance& p = pi->provenance;
  Expr<B> bt = checkExpr(tc, ctx, relevance, type0<B>(p), pi->binder.type);
  ExprBinder<B> binder{pi->binder.provenance, pi->binder.displayForm, pi->binder.visibility,
                       pi->binder.relevance, bt};
  Expr<B> r = checkExpr(tc, ctx.cons(binder), relevance, type0<B>(p), pi->result);
  return {Expr<B>::Pi(p, binder, r), type0<B>(p)};
}

template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> inferBuiltin(TypeChecker<B>& tc, const Expr<B>& expr) {
  CheckerDeclTypes<B> decls(tc.getFreeCtx());
  return {expr, typeBuiltin<B>(decls, expr.asBuiltin()->provenance, expr.asBuiltin()->builtin)};
}

template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> inferBoundVar(const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                                            const Expr<B>& expr) {
  Ix i = expr.asBoundVar()->ix;
  const ExprBinder<B>& b = getBoundVarByIx(ctx, i, {});
  if (relevance == syntax::Relevant && b.relevance == syntax::Irrelevant)
    throwTypingError<B>(RelevantUseOfIrrelevantVariable{RelevantUseOfIrrelevantVariableError{
        expr.asBoundVar()->provenance, syntax::nameOf(b).value_or("<unknown>")}});
  return {expr, liftDBIndices<B>(Lv(i.unIx + 1), b.type)};
}

template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> inferHole(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                        const Expr<B>& expr) {
  const Provenance& p = expr.asHole()->provenance;
  Expr<B> tm = freshMetaExpr<B>(tc, p, type0<B>(p), ctx);
  Expr<B> em = freshMetaExpr<B>(tc, p, tm, ctx);
  return {em, tm};
}

template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> inferLet(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                       Relevance relevance, const Expr<B>& expr, bool keepLetTypes) {
  const auto* let = expr.asLet();
  const Provenance& p = let->provenance;
  auto [bt, btt] = inferExpr(tc, ctx, relevance, let->binder.type);
  unifyWithType0(tc, ctx, p, bt, btt);
  Expr<B> bound = checkExpr(tc, ctx, relevance, bt, let->bound);
  ExprBinder<B> binder{let->binder.provenance, let->binder.displayForm, let->binder.visibility,
                       let->binder.relevance, bt};
  auto [body, bodyType] = inferExprWith(tc, ctx.cons(binder), relevance, let->body, true);
  Expr<B> letExpr = Expr<B>::Let(p, bound, binder, body);
  const Expr<B>& innermost = pendingLetsBody(bodyType);
  if (keepLetTypes && !innermost.asPi() && bodyType.looseBound() > 0)
    return {letExpr, Expr<B>::Let(p, bound, binder, bodyType)};
  return {letExpr, substitutePendingLets<B>(Expr<B>::Let(p, bound, binder, bodyType))};
}

template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> inferLam(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                       Relevance relevance, const Expr<B>& expr) {
  const auto* lam = expr.asLam();
  const Provenance& p = lam->provenance;
  auto [bt, btt] = inferExpr(tc, ctx, relevance, lam->binder.type);
  unifyWithType0(tc, ctx, p, bt, btt);
  ExprBinder<B> binder{lam->binder.provenance, lam->binder.displayForm, lam->binder.visibility,
                       lam->binder.relevance, bt};
  auto [body, bodyType] = inferExpr(tc, ctx.cons(binder), relevance, lam->body);
  return {Expr<B>::Lam(p, binder, body), Expr<B>::Pi(p, binder, bodyType)};
}

template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> inferRecord(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                          Relevance relevance, const Expr<B>& expr) {
  const auto* rec = expr.asRecord();
  syntax::FieldMap<Expr<B>> declared(getDeclaredRecordFields(tc.getFreeCtx(), rec->identifier, {}));
  ExprFields<B> fields;
  for (const auto& [name, fe] : rec->fields)
    fields.emplace_back(name, checkExpr(tc, ctx, relevance, syntax::lookupRecordFieldS(declared, name), fe));
  return {Expr<B>::Record(rec->provenance, rec->identifier, std::move(fields)),
          Expr<B>::FreeVar(rec->provenance, rec->identifier)};
}

template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> inferRecordAcc(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                             Relevance relevance, const Expr<B>& expr) {
  const auto* acc = expr.asRecordAcc();
  Expr<B> record =
      checkExpr(tc, ctx, relevance, Expr<B>::FreeVar(acc->field.provenance, acc->identifier), acc->record);
  syntax::FieldMap<Expr<B>> declared(getDeclaredRecordFields(tc.getFreeCtx(), acc->identifier, {}));
  return {Expr<B>::RecordAcc(acc->provenance, record, acc->identifier, acc->field),
          syntax::lookupRecordFieldS(declared, acc->field)};
}

template <HasTypeSystem B>
[[gnu::noinline]] void logInferExit(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                    const std::pair<Expr<B>, Expr<B>>& result) {
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text("infer-exit ") + named(ctx, result.first) + platform::text(" : ") + named(ctx, result.second);
  });
}

// The inference of `expr` by its form. Inlined into `inferExprWith`, its one caller, so that one
// level of inference takes one frame.
template <HasTypeSystem B>
[[gnu::always_inline]] inline std::pair<Expr<B>, Expr<B>> inferForm(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                                    Relevance relevance, const Expr<B>& expr,
                                                                    bool keepLetTypes) {
  switch (expr.kind()) {
    case ExprKind::Universe:
      return {expr, Expr<B>::Universe(expr.asUniverse()->provenance, expr.asUniverse()->level)};
    case ExprKind::UnsafeApp: {
      const auto* app = expr.asApp();
      auto [f, t] = inferExpr(tc, ctx, relevance, app->fun);
      return elaborateApplication(tc, ctx, relevance, f, t, SharedArgs<B>::ofApplication(expr));
    }
    case ExprKind::Pi:
      return inferPi(tc, ctx, relevance, expr);
    case ExprKind::Builtin:
      return inferBuiltin(tc, expr);
    case ExprKind::BoundVar:
      return inferBoundVar(ctx, relevance, expr);
    case ExprKind::FreeVar:
      return {expr, getDeclType(tc.getFreeCtx(), expr.asFreeVar()->identifier, {})};
    case ExprKind::Hole:
      return inferHole(tc, ctx, expr);
    case ExprKind::Meta:
      if (isMetaOverContext(expr))
        return bidir_detail::inferExprWith(tc, ctx, relevance, expandMeta(expr), keepLetTypes);
      return {expr, getMetaType(tc, expr.asMeta()->meta)};
    case ExprKind::Let:
      return inferLet(tc, ctx, relevance, expr, keepLetTypes);
    case ExprKind::Lam:
      return inferLam(tc, ctx, relevance, expr);
    case ExprKind::Record:
      return inferRecord(tc, ctx, relevance, expr);
    case ExprKind::RecordAcc:
      return inferRecordAcc(tc, ctx, relevance, expr);
  }
  return {expr, expr};  // unreachable: every form is handled above
}

}  // namespace bidir_detail

// With `keepLetTypes`, the type of a let whose body's type mentions the let variable may be
// returned as `Let bound binder bodyType`: the substitution of the bound expression for the
// variable, not yet carried out (`substitutePendingLets` carries it out). Its value is the same, and
// carrying it out in a chain of lets copies each bound expression into every place the next one
// mentions it: types that grow exponentially with the chain when metas mention every variable in
// scope. It is kept only where the type is evaluated at once, never when it is a function type
// (whose binders the caller reads).
template <HasTypeSystem B>
std::pair<Expr<B>, Expr<B>> bidir_detail::inferExprWith(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                        Relevance relevance, const Expr<B>& expr, bool keepLetTypes) {
  using bidir_detail::named;
  tc.checkStackDepth();
  bidir_detail::logDetail(tc.logger(), [&] { return platform::text("infer-entry ") + named(ctx, expr); });
  tc.logger().incrCallDepth();
  std::pair<Expr<B>, Expr<B>> result = inferForm(tc, ctx, relevance, expr, keepLetTypes);
  tc.logger().decrCallDepth();
  if (shouldLog(tc.logger(), LoggingLevel::MaxDetail)) bidir_detail::logInferExit(tc, ctx, result);
  return result;
}

template <HasTypeSystem B>
Expr<B> checkExprType(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance, const Expr<B>& expected,
                      const Expr<B>& expr) {
  return checkExpr(tc, ctx, relevance, expected, expr);
}

template <HasTypeSystem B>
std::pair<Expr<B>, Expr<B>> inferExprType(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                          const Expr<B>& expr) {
  return inferExpr(tc, ctx, relevance, expr);
}

}  // namespace quorlan::typecheck
