// A small evaluator and read-back for the test vocabulary, enough for the checker's own tests:
// weak-head evaluation with closures, builtin rules through the vocabulary's evaluation schemes,
// and read-back of neutral values, lambdas and Pi types.

#include "Compile/Type/Support/TestVocabulary.hpp"

#include "Syntax/Error.hpp"

namespace quorlan {

namespace {

// Declared ahead because the two functions call each other: evaluating an application goes through
// `applyValue`, and applying a lambda evaluates its body here.
template <Vocabulary B>
Value<B> evalIn(Logger& logger, const FreeEnv<B>& freeEnv, const BoundEnv<B>& env, const Expr<B>& e);

// Hands the whole spine to the builtin's rule, if it has a `Simple` one. A rule that returns
// nothing leaves the builtin neutral with its arguments kept, so a half-applied `TAdd` stays a
// `VBuiltin` and gets another chance when its second operand is added to the spine.
template <Vocabulary B>
Value<B> applyBuiltin(Logger& logger, const B& b, Spine<B> spine) {
  builtin::EvalScheme<B> scheme = evalScheme(b);
  if (const auto* simple = std::get_if<builtin::Simple<B>>(&scheme))
    if (auto v = simple->run(logger, spine)) return *v;
  return Value<B>::VBuiltin(b, std::move(spine));
}

// Lambdas take their arguments one by one, since each body may evaluate to another function. Any
// neutral head takes the rest of the arguments in one step and returns at once. With no arguments
// the function comes back unchanged.
template <Vocabulary B>
Value<B> applyValue(Logger& logger, const FreeEnv<B>& freeEnv, Value<B> fun, const Spine<B>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Copies the neutral head's own spine and appends the arguments from position i on, leaving
    // out those that lambdas have already used. With three arguments and a lambda whose body is a
    // free variable, i is 1 at that point, so only the second and third are appended.
    auto extend = [&](const Spine<B>& spine) {
      Spine<B> all = spine;
      for (std::size_t j = i; j < args.size(); ++j) all.push_back(args[j]);
      return all;
    };
    if (const auto* lam = fun.asVLam()) {
      // The body runs in the environment captured by the closure, not in the caller's, with the
      // argument added as its innermost variable.
      BoundEnv<B> env = lam->closure.env.extended(EnvEntry<B>{stripBinderType(lam->binder), args[i].expr});
      fun = evalIn(logger, freeEnv, env, lam->closure.body);
      continue;
    }
    if (const auto* v = fun.asVMeta()) return Value<B>::VMeta(v->meta, extend(v->spine));
    if (const auto* v = fun.asVFreeVar()) return Value<B>::VFreeVar(v->identifier, extend(v->spine));
    if (const auto* v = fun.asVBoundVar()) return Value<B>::VBoundVar(v->level, extend(v->spine));
    if (const auto* v = fun.asVBuiltin()) return applyBuiltin(logger, v->builtin, extend(v->spine));
    // Reached when a universe or a Pi type stands in function position, which a well-typed term
    // does not produce.
    syntax::developerError(platform::text("stand-in normaliser: application of a non-function"));
  }
  return fun;
}

template <Vocabulary B>
Value<B> evalIn(Logger& logger, const FreeEnv<B>& freeEnv, const BoundEnv<B>& env, const Expr<B>& e) {
  switch (e.kind()) {
    case ExprKind::Universe:
      return Value<B>::VUniverse(e.asUniverse()->level);
    case ExprKind::Builtin:
      // A bare builtin goes through its rule too, with an empty spine. The two rules of this
      // vocabulary ask for two arguments, so here it comes out as a plain neutral value.
      return applyBuiltin(logger, e.asBuiltin()->builtin, {});
    case ExprKind::Meta:
      return Value<B>::VMeta(e.asMeta()->meta);
    case ExprKind::BoundVar:
      return env.lookup(e.asBoundVar()->ix).value;
    case ExprKind::FreeVar:
      return lookupIdentValueInEnv(freeEnv, e.asFreeVar()->identifier, {});
    case ExprKind::Pi: {
      const auto* pi = e.asPi();
      // The binder's type is evaluated now, while the result stays unevaluated in a closure over
      // the current environment. The mapping function below ignores its argument because the value
      // is already at hand.
      Value<B> type = evalIn(logger, freeEnv, env, pi->binder.type);
      return Value<B>::VPi(syntax::mapBinderType([&](const Expr<B>&) { return type; }, pi->binder),
                           Closure<B>{env, pi->result});
    }
    case ExprKind::Lam: {
      const auto* lam = e.asLam();
      Value<B> type = evalIn(logger, freeEnv, env, lam->binder.type);
      return Value<B>::VLam(syntax::mapBinderType([&](const Expr<B>&) { return type; }, lam->binder),
                            Closure<B>{env, lam->body});
    }
    case ExprKind::UnsafeApp: {
      const auto* app = e.asApp();
      Spine<B> args;
      // Arguments are evaluated before the function and keep their visibility and relevance, which
      // read-back needs to rebuild the same application.
      for (const auto& a : app->args)
        args.push_back(ValueArg<B>{a.provenance, a.visibility, a.relevance, evalIn(logger, freeEnv, env, a.expr)});
      return applyValue(logger, freeEnv, evalIn(logger, freeEnv, env, app->fun), args);
    }
    case ExprKind::Let: {
      const auto* let = e.asLet();
      Value<B> bound = evalIn(logger, freeEnv, env, let->bound);
      // The bound expression is already a value here, so the body sees it through the environment
      // and no `Let` survives evaluation.
      return evalIn(logger, freeEnv, env.extended(EnvEntry<B>{stripBinderType(let->binder), bound}), let->body);
    }
    default:
      syntax::developerError(platform::text("stand-in normaliser: unsupported expression"));
  }
}

// Turns a value back into an expression, with `depth` the number of binders around it. Values name
// bound variables by level, counted from the outside, and expressions by index, counted from the
// inside: at depth 2 the variable of level 0 becomes index 1.
template <Vocabulary B>
Expr<B> quoteAt(const Provenance& p, Lv depth, const Value<B>& v) {
  // Rebuilds a neutral term by quoting each argument at the same depth, since an application binds
  // nothing.
  auto applied = [&](Expr<B> head, const Spine<B>& spine) {
    std::vector<ExprArg<B>> args;
    for (const auto& a : spine) args.push_back(ExprArg<B>{a.provenance, a.visibility, a.relevance, quoteAt(p, depth, a.expr)});
    return normAppList(head, std::move(args));
  };
  auto body = [&](const ValueBinder<B>& binder, const Closure<B>& c) {
    // Opens the closure with a fresh variable whose level is the current depth. Reading the result
    // back one level deeper makes that variable index 0: at depth 0 it has level 0, and quoting at
    // depth 1 gives 1 - 0 - 1 = 0.
    BoundEnv<B> env = c.env.extended(EnvEntry<B>{stripBinderType(binder), Value<B>::VBoundVar(depth)});
    // Evaluation needs a logger, but `quote` is not given one, so this one drops its messages.
    struct Silent final : Logger {
      void setCallDepth(std::int64_t) override {}
      std::int64_t getCallDepth() override { return 0; }
      void incrCallDepth() override {}
      void decrCallDepth() override {}
      LoggingLevel getDebugLevel() override { return LoggingLevel::NoDetail; }
      void logMessage(const DebugMessage&) override {}
      void logWarning(const CompileWarning&) override {}
    } silent;
    return quoteAt(p, Lv(depth.unLv + 1), evalIn(silent, FreeEnv<B>(), env, c.body));
  };
  switch (v.kind()) {
    case ValueKind::VUniverse:
      return Expr<B>::Universe(p, v.asVUniverse()->level);
    case ValueKind::VMeta:
      return applied(Expr<B>::Meta(p, v.asVMeta()->meta), v.asVMeta()->spine);
    case ValueKind::VFreeVar:
      return applied(Expr<B>::FreeVar(p, v.asVFreeVar()->identifier), v.asVFreeVar()->spine);
    case ValueKind::VBoundVar:
      return applied(Expr<B>::BoundVar(p, dbLevelToIndex(depth, v.asVBoundVar()->level)), v.asVBoundVar()->spine);
    case ValueKind::VBuiltin:
      return applied(Expr<B>::Builtin(p, v.asVBuiltin()->builtin), v.asVBuiltin()->spine);
    case ValueKind::VLam: {
      const auto* lam = v.asVLam();
      return Expr<B>::Lam(p, syntax::mapBinderType([&](const Value<B>& t) { return quoteAt(p, depth, t); }, lam->binder),
                          body(lam->binder, lam->closure));
    }
    case ValueKind::VPi: {
      const auto* pi = v.asVPi();
      return Expr<B>::Pi(p, syntax::mapBinderType([&](const Value<B>& t) { return quoteAt(p, depth, t); }, pi->binder),
                         body(pi->binder, pi->closure));
    }
    default:
      syntax::developerError(platform::text("stand-in read-back: unsupported value"));
  }
}

}  // namespace

// The functions above are local to this file, so these specialisations, one per tag, are how the
// rest of the program reaches them.
template <>
Value<test::TB> normaliseInEnv<test::TB>(Logger& logger, const FreeEnv<test::TB>& freeEnv,
                                         const BoundEnv<test::TB>& env, const Expr<test::TB>& e) {
  return evalIn(logger, freeEnv, env, e);
}
template <>
Value<test::FlatTB> normaliseInEnv<test::FlatTB>(Logger& logger, const FreeEnv<test::FlatTB>& freeEnv,
                                                 const BoundEnv<test::FlatTB>& env, const Expr<test::FlatTB>& e) {
  return evalIn(logger, freeEnv, env, e);
}
template <>
Expr<test::TB> quote<test::TB>(const Provenance& p, Lv depth, const Value<test::TB>& v) {
  return quoteAt(p, depth, v);
}
template <>
Expr<test::FlatTB> quote<test::FlatTB>(const Provenance& p, Lv depth, const Value<test::FlatTB>& v) {
  return quoteAt(p, depth, v);
}

}  // namespace quorlan
