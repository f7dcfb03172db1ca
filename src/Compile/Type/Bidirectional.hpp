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
template <HasTypeSystem B>
std::pair<Expr<B>, Expr<B>> inferExpr(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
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

// Where the argument insertion stops: at an argument to check, at its end, or blocked on the metas
// the function type waits for.
enum class InsertionStop { CheckArg, Finished, Blocked };

// Where the argument insertion stops, and the relevance of the argument to check when it stops at one.
struct InsertionStep {
  InsertionStop stop;
  Relevance relevance = syntax::Relevant;
};

// An argument insertion under way, with its problem: walks the function type binder by binder,
// pairing each with the next argument of the same visibility and filling the implicit and instance
// binders the user left out, until the function type waits for a meta. The unchecked arguments
// (`unchecked`, the caller's list or the problem's own) are read in place and the checked ones
// appended to the problem, and every instance constraint made shares the application's argument
// list, so an application of n arguments costs O(n) besides the checking of its arguments. A
// finished insertion takes its checked arguments out of the problem; a blocked one leaves the
// arguments left unchecked in it.
//
// With a nested application the checking of an argument is one level of a deep recursion, so the
// frame that calls it (`runArgInsertion`, inlined) keeps only this object across it: everything else
// the walk does between two checked arguments runs in the frames of the members below, gone before
// the next argument is checked.
template <HasTypeSystem B>
class ArgInsertion {
 public:
  // Starts at the problem's expected type with the first of `unchecked`.
  [[gnu::noinline]] ArgInsertion(ArgInsertionProblem<B>&& problem, const std::vector<ExprArg<B>>& unchecked)
      : problem_(std::move(problem)), unchecked_(&unchecked) {
    reserveFor();
  }
  // The insertion of the arguments of `app` into the type of its function, inferred here.
  [[gnu::noinline]] ArgInsertion(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                 const Expr<B>& app)
      : problem_(inferredFunctionProblem(tc, ctx, relevance, app)), unchecked_(&app.asApp()->args) {
    reserveFor();
  }

  ArgInsertionProblem<B>& problem() { return problem_; }

  // Goes on to the next argument to check (`argToCheck`, against `binderType`, at the relevance
  // returned), inserting the omitted ones on the way, or to where the insertion finishes or blocks.
  [[gnu::noinline]] InsertionStep toNextCheck(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx);

  const ExprArg<B>& argToCheck() const { return (*unchecked_)[next_]; }
  const Expr<B>& binderType() const { return *binderType_; }

  // Takes the checked form of `argToCheck` for its binder.
  [[gnu::noinline]] void takeChecked(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Expr<B>&& checked);

  // After the insertion finished: the application built and its type.
  InsertionFinished<B> takeFinished() {
    return InsertionFinished<B>{normAppList(problem_.originalFun, std::move(problem_.checkedArgs)), std::move(rest())};
  }
  // After the insertion blocked: the metas the function type waits for.
  const MetaSet& blockedOn() const { return blockedOn_; }

 private:
  // The problem of applying the function of `app`, its type inferred, to the arguments of `app`.
  [[gnu::noinline]] static ArgInsertionProblem<B> inferredFunctionProblem(TypeChecker<B>& tc,
                                                                          const BoundCtx<Expr<B>>& ctx,
                                                                          Relevance relevance,
                                                                          const Expr<B>& app) {
    auto [f, t] = inferExpr(tc, ctx, relevance, app.asApp()->fun);
    return ArgInsertionProblem<B>{std::move(f), SharedArgs<B>::ofApplication(app), t, {}, std::move(t), {}, relevance};
  }

  std::span<const ExprArg<B>> remaining() const { return std::span(*unchecked_).subspan(next_); }
  // The expected type is `rest()` standing under the binders already given `given_`: each binder's
  // type, and the type wherever it is read whole, receive those arguments in one substitution. It is
  // the problem's own expected type, which is the expected type as it stands when the insertion
  // blocks (no binder is given then).
  Expr<B>& rest() { return problem_.currentExpectedType; }
  const Expr<B>& rest() const { return problem_.currentExpectedType; }
  // The expected type as it stands.
  Expr<B> currentType() const { return given_.instantiate(rest()); }
  void reserveFor() {
    problem_.checkedArgs.reserve(problem_.checkedArgs.size() + argumentsToFill(rest(), remaining()));
  }
  // Done with the binder at hand, whose argument is the last checked one: goes under it.
  void leaveBinder(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx);

  ArgInsertionProblem<B> problem_;
  const std::vector<ExprArg<B>>* unchecked_;
  std::size_t next_ = 0;  // the first argument of `unchecked_` not yet taken
  TelescopeArgs<B> given_;
  // The type of the binder at hand, with the arguments before it in it: set while the binder is
  // filled.
  std::optional<Expr<B>> binderType_;
  MetaSet blockedOn_;
};

template <HasTypeSystem B>
InsertionStep ArgInsertion<B>::toNextCheck(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx) {
  for (;;) {
    const bool noArgsLeft = next_ == unchecked_->size();
    const node::Pi<B>* pi = rest().asPi();
    // The type before its head was normalised into a function type, for the log.
    std::optional<Expr<B>> shownType;
    if (!pi) {
      const Expr<B> type = currentType();
      given_.clear();
      rest() = type;
      shownType = type;
      if (noArgsLeft) return {InsertionStop::Finished};
      MetaSet metas = normaliseFunctionType(tc, ctx, problem_, type, remaining(), rest());
      if (!rest().asPi()) {
        std::vector<ExprArg<B>> left(remaining().begin(), remaining().end());
        problem_.uncheckedArgs = std::move(left);
        blockedOn_ = std::move(metas);
        return {InsertionStop::Blocked};
      }
      reserveFor();
      pi = rest().asPi();
    }
    if (syntax::isExplicit(pi->binder.visibility) && noArgsLeft) {
      rest() = currentType();
      given_.clear();
      return {InsertionStop::Finished};
    }
    const ExprBinder<B>& binder = pi->binder;
    if (!given_.empty() && binder.type.looseBound() != 0)
      binderType_ = given_.instantiate(binder.type);
    else
      binderType_ = binder.type;
    const Expr<B>& type = *binderType_;
    if (shouldLog(tc.logger(), LoggingLevel::MaxDetail))
      logCheckingArgs(tc, ctx, "checking-args-enter ", problem_, remaining());
    tc.logger().incrCallDepth();
    bidir_detail::logDetail(tc.logger(), [&] {
      return platform::text("expected-type: ") + named(ctx, shownType ? *shownType : currentType());
    });
    const ExprArg<B>* candidate = noArgsLeft ? nullptr : &argToCheck();
    if (nextArgMatches(ctx, binder, type, candidate)) {
      bidir_detail::logDetail(tc.logger(),
                              [&] { return platform::text("matching-arg-found ") + prettyVerbose(candidate->expr); });
      return {InsertionStop::CheckArg,
              problem_.contextRelevance == syntax::Irrelevant ? syntax::Irrelevant : binder.relevance};
    }
    problem_.checkedArgs.push_back(insertedArg(tc, ctx, problem_, binder, type, provenanceOf(problem_.originalFun)));
    leaveBinder(tc, ctx);
  }
}

template <HasTypeSystem B>
void ArgInsertion<B>::takeChecked(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Expr<B>&& checked) {
  problem_.checkedArgs.emplace_back(provenanceOf(problem_.originalFun), argToCheck().visibility,
                                    rest().asPi()->binder.relevance, std::move(checked));
  ++next_;
  leaveBinder(tc, ctx);
}

template <HasTypeSystem B>
void ArgInsertion<B>::leaveBinder(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx) {
  binderType_.reset();
  given_.push(problem_.checkedArgs.back().expr);
  Expr<B> result = rest().asPi()->result;
  rest() = std::move(result);
  bidir_detail::logDetail(tc.logger(),
                          [&] { return platform::text("new-expected-type: ") + named(ctx, currentType()); });
  tc.logger().decrCallDepth();
  if (shouldLog(tc.logger(), LoggingLevel::MaxDetail))
    logCheckingArgs(tc, ctx, "checking-args-exit ", problem_, remaining());
}

// Runs the insertion to where it finishes or blocks, checking each argument in this frame.
template <HasTypeSystem B>
[[gnu::always_inline]] inline InsertionStop runArgInsertion(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                            ArgInsertion<B>& insertion) {
  for (;;) {
    InsertionStep step = insertion.toNextCheck(tc, ctx);
    if (step.stop != InsertionStop::CheckArg) return step.stop;
    insertion.takeChecked(tc, ctx,
                          checkExprType(tc, ctx, step.relevance, insertion.binderType(), insertion.argToCheck().expr));
  }
}

// The application an insertion ended with: elaborated, or stood for by fresh metas while an
// application constraint waits for the function type.
template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> endApplication(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                             ArgInsertion<B>& insertion, InsertionStop stop) {
  if (stop == InsertionStop::Finished) {
    InsertionFinished<B> done = insertion.takeFinished();
    return {std::move(done.expr), std::move(done.type)};
  }
  return createFreshApplicationConstraint<B>(tc, ctx, insertion.problem(), insertion.blockedOn());
}

// The problem of applying `fun` (of type `funType`) to `args` at `relevance`. The arguments are read
// from `args` while they are checked; the problem holds the ones left unchecked only when it blocks.
template <Vocabulary B>
ArgInsertionProblem<B> applicationProblem(const Expr<B>& fun, const Expr<B>& funType,
                                          const std::vector<ExprArg<B>>& args, Relevance relevance) {
  return ArgInsertionProblem<B>{fun, SharedArgs<B>(args), funType, {}, funType, {}, relevance};
}

}  // namespace bidir_detail

template <HasTypeSystem B>
ArgInsertionResult<B> solveArgInsertionProblem(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                               ArgInsertionProblem<B> problem) {
  // The unchecked arguments move out of the problem while it is worked on, and back when it blocks.
  const std::vector<ExprArg<B>> unchecked = std::move(problem.uncheckedArgs);
  bidir_detail::ArgInsertion<B> insertion(std::move(problem), unchecked);
  if (bidir_detail::runArgInsertion(tc, ctx, insertion) == bidir_detail::InsertionStop::Finished)
    return insertion.takeFinished();
  return InsertionBlocked<B>{std::move(insertion.problem()), insertion.blockedOn()};
}

// The application of `fun` (of type `funType`) to `args`: elaborated at once, or stood for by
// fresh metas while an application constraint waits for the function type.
template <HasTypeSystem B>
std::pair<Expr<B>, Expr<B>> elaborateApplication(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                                 const Expr<B>& fun, const Expr<B>& funType,
                                                 const std::vector<ExprArg<B>>& args) {
  // With no arguments and no implicit or instance binder in front, the function is the application.
  if (args.empty()) {
    const node::Pi<B>* pi = funType.asPi();
    if (!pi || syntax::isExplicit(pi->binder.visibility)) return {fun, funType};
  }
  bidir_detail::ArgInsertion<B> insertion(bidir_detail::applicationProblem(fun, funType, args, relevance), args);
  bidir_detail::InsertionStop stop = bidir_detail::runArgInsertion(tc, ctx, insertion);
  return bidir_detail::endApplication(tc, ctx, insertion, stop);
}

// ---- Checking and inference ---------------------------------------------------------------------

template <HasTypeSystem B>
Expr<B> checkExpr(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance, const Expr<B>& expected,
                  const Expr<B>& expr);

namespace bidir_detail {
template <HasTypeSystem B>
std::pair<Expr<B>, Expr<B>> inferExprWith(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                          const Expr<B>& expr, bool keepLetTypes);
template <HasTypeSystem B>
[[gnu::always_inline]] inline std::pair<Expr<B>, Expr<B>> inferLogged(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                                      Relevance relevance, const Expr<B>& expr,
                                                                      bool keepLetTypes);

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

// The elaboration `inferred` of `expr` (with its inferred type) checked against `expected`: the
// leading implicit and instance binders of its type are filled, then the type is unified with the
// expected one. The elaboration with the binders filled replaces `inferred.first`.
template <HasTypeSystem B>
[[gnu::noinline]] void unifyInferredType(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                         const Expr<B>& expected, const Expr<B>& expr,
                                         std::pair<Expr<B>, Expr<B>>& inferred) {
  auto [e2, t2] = elaborateApplication(tc, ctx, relevance, inferred.first, inferred.second, {});
  // The expression's provenance (gathered from its arguments for an application) and the origin
  // are built only for a constraint that is more than numbered.
  if (onlyNumbered(tc, expected, t2))
    generateFreshConstraintID(tc);
  else
    createFreshUnificationConstraint<B>(tc, provenanceOf(expr), ctx, CheckingExpr<B>{expr, expected, t2}, expected,
                                        t2);
  inferred.first = std::move(e2);
}

template <HasTypeSystem B>
[[gnu::noinline]] void logCheckEntry(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const Expr<B>& expected,
                                     const Expr<B>& expr) {
  logIndented(tc.logger(),
              platform::text("check-entry ") + named(ctx, expr) + platform::text(" : ") + named(ctx, expected));
}

template <HasTypeSystem B>
[[gnu::noinline]] void logCheckExit(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const Expr<B>& result) {
  logDebugM(tc.logger(), LoggingLevel::MaxDetail,
            [&] { return platform::text("check-exit ") + prettyVerbose(result); });
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] { return platform::text("check-exit ") + named(ctx, result); });
}

// The checking of `expr` by its form and that of the expected type. Inlined into `checkExpr`, its
// one caller.
template <HasTypeSystem B>
[[gnu::always_inline]] inline Expr<B> checkForm(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance,
                                                const Expr<B>& expected, const Expr<B>& expr) {
  const auto* pi = expected.asPi();
  const auto* lam = expr.asLam();
  if (pi && lam && syntax::sameVisibilityKind(pi->binder.visibility, lam->binder.visibility))
    return checkLamAgainstPi(tc, ctx, relevance, pi, lam);
  if (pi && !syntax::isExplicit(pi->binder.visibility)) return checkUnderInsertedLam(tc, ctx, relevance, pi, expr);
  // By inference: the leading implicit and instance binders of the inferred type are filled, then
  // the type is unified with the expected one.
  // The type is only unified with the expected one here, so a let's type may stay unsubstituted.
  std::pair<Expr<B>, Expr<B>> inferred = inferLogged(tc, ctx, relevance, expr, true);
  unifyInferredType(tc, ctx, relevance, expected, expr, inferred);
  return std::move(inferred.first);
}

}  // namespace bidir_detail

template <HasTypeSystem B>
Expr<B> checkExpr(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, Relevance relevance, const Expr<B>& expected,
                  const Expr<B>& expr) {
  tc.checkStackDepth();
  if (shouldLog(tc.logger(), LoggingLevel::MaxDetail)) bidir_detail::logCheckEntry(tc, ctx, expected, expr);
  tc.logger().incrCallDepth();
  Expr<B> result = bidir_detail::checkForm(tc, ctx, relevance, expected, expr);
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

// An application inferred: the function's type, then the arguments inserted and checked against it,
// in this frame (`elaborateApplication` without the function and its type in the caller's frame).
template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> inferApp(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                       Relevance relevance, const Expr<B>& expr) {
  ArgInsertion<B> insertion(tc, ctx, relevance, expr);
  InsertionStop stop = runArgInsertion(tc, ctx, insertion);
  return endApplication(tc, ctx, insertion, stop);
}

template <HasTypeSystem B>
[[gnu::noinline]] void logInferEntry(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const Expr<B>& expr) {
  logIndented(tc.logger(), platform::text("infer-entry ") + named(ctx, expr));
}

template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> inferUniverse(const Expr<B>& expr) {
  return {expr, Expr<B>::Universe(expr.asUniverse()->provenance, expr.asUniverse()->level)};
}

template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> inferFreeVar(TypeChecker<B>& tc, const Expr<B>& expr) {
  return {expr, getDeclType(tc.getFreeCtx(), expr.asFreeVar()->identifier, {})};
}

template <HasTypeSystem B>
[[gnu::noinline]] std::pair<Expr<B>, Expr<B>> inferMeta(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                        Relevance relevance, const Expr<B>& expr, bool keepLetTypes) {
  if (isMetaOverContext(expr)) return inferExprWith(tc, ctx, relevance, expandMeta(expr), keepLetTypes);
  return {expr, getMetaType(tc, expr.asMeta()->meta)};
}

template <HasTypeSystem B>
[[gnu::noinline]] void logInferExit(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                    const std::pair<Expr<B>, Expr<B>>& result) {
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text("infer-exit ") + named(ctx, result.first) + platform::text(" : ") + named(ctx, result.second);
  });
}

// The inference of `expr` by its form. Inlined into `inferLogged`, its one caller.
template <HasTypeSystem B>
[[gnu::always_inline]] inline std::pair<Expr<B>, Expr<B>> inferForm(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                                    Relevance relevance, const Expr<B>& expr,
                                                                    bool keepLetTypes) {
  switch (expr.kind()) {
    case ExprKind::Universe:
      return inferUniverse(expr);
    case ExprKind::UnsafeApp:
      return inferApp(tc, ctx, relevance, expr);
    case ExprKind::Pi:
      return inferPi(tc, ctx, relevance, expr);
    case ExprKind::Builtin:
      return inferBuiltin(tc, expr);
    case ExprKind::BoundVar:
      return inferBoundVar(ctx, relevance, expr);
    case ExprKind::FreeVar:
      return inferFreeVar(tc, expr);
    case ExprKind::Hole:
      return inferHole(tc, ctx, expr);
    case ExprKind::Meta:
      return inferMeta(tc, ctx, relevance, expr, keepLetTypes);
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
  return inferLogged(tc, ctx, relevance, expr, keepLetTypes);
}

// The inference with its log lines. Inlined into `inferExprWith` and into `checkExpr`, which infers
// whatever it does not check by its form: a nested application is checked by inference, so one
// level of it takes one frame of each (`checkExpr`, `inferApp`).
template <HasTypeSystem B>
std::pair<Expr<B>, Expr<B>> bidir_detail::inferLogged(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                      Relevance relevance, const Expr<B>& expr, bool keepLetTypes) {
  tc.checkStackDepth();
  if (shouldLog(tc.logger(), LoggingLevel::MaxDetail)) logInferEntry(tc, ctx, expr);
  tc.logger().incrCallDepth();
  std::pair<Expr<B>, Expr<B>> result = inferForm(tc, ctx, relevance, expr, keepLetTypes);
  tc.logger().decrCallDepth();
  if (shouldLog(tc.logger(), LoggingLevel::MaxDetail)) logInferExit(tc, ctx, result);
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
