// Provisional evaluator, read-back and display simplification: enough for the declaration context
// and the printer until the full normaliser replaces this file.
//
// `normaliseInEnv` evaluates variables, builtins, neutral applications, and lambdas and Pi types
// into closures; `quote` reads back neutral values; `clean` and `shortenVec` change nothing.
// Anything else stops with a developer error saying it needs the normaliser.

#include <string>
#include <utility>

#include "Compile/Normalise/NBE.hpp"
#include "Syntax/Error.hpp"

namespace quorlan {

namespace {

// Being `[[noreturn]]`, this can end a switch case or a whole function that must yield a value,
// with no `return` or `break` after it.
[[noreturn]] void needsTheNormaliser(const std::string& operation, const std::string& what) {
  syntax::developerError(platform::text(operation + " of " + what + " needs the normaliser"));
}

// Recurses eagerly into binder types, heads and arguments, all under the same `env`, but leaves
// the bodies of lambdas and Pi types unevaluated in a closure.
template <Vocabulary B>
Value<B> evalProvisional(const FreeEnv<B>& freeEnv, const BoundEnv<B>& env, const Expr<B>& e) {
  switch (e.kind()) {
    case ExprKind::Universe:
      return Value<B>::VUniverse(e.asUniverse()->level);
    case ExprKind::Builtin:
      return Value<B>::VBuiltin(e.asBuiltin()->builtin);
    case ExprKind::Meta:
      return Value<B>::VMeta(e.asMeta()->meta);
    case ExprKind::BoundVar: {
      Ix ix = e.asBoundVar()->ix;
      // Valid indices run from 0 to `env.size() - 1`: with two entries, 0 and 1 pass and 2 is
      // reported.
      if (ix.unIx < 0 || static_cast<std::uint64_t>(ix.unIx) >= env.size())
        outOfBoundsError(platform::text("lookupIxInBoundCtx"), env.size(), ix, {});
      return env.lookup(ix).value;
    }
    case ExprKind::FreeVar:
      return lookupIdentValueInEnv(freeEnv, e.asFreeVar()->identifier, {});
    case ExprKind::Pi: {
      const auto* pi = e.asPi();
      // The binder's variable is not in scope in its own type, so the type is evaluated in the
      // unextended `env`. The closure stores that same `env`: in the body, index 0 is the new
      // variable and index i + 1 is entry i.
      Value<B> type = evalProvisional(freeEnv, env, pi->binder.type);
      return Value<B>::VPi(syntax::mapBinderType([&](const Expr<B>&) { return type; }, pi->binder),
                           Closure<B>{env, pi->result});
    }
    case ExprKind::Lam: {
      const auto* lam = e.asLam();
      Value<B> type = evalProvisional(freeEnv, env, lam->binder.type);
      return Value<B>::VLam(syntax::mapBinderType([&](const Expr<B>&) { return type; }, lam->binder),
                            Closure<B>{env, lam->body});
    }
    case ExprKind::UnsafeApp: {
      const auto* app = e.asApp();
      // Head and arguments are evaluated before the head is inspected, so a failure inside an
      // argument is reported ahead of an unsupported head.
      Value<B> fun = evalProvisional(freeEnv, env, app->fun);
      Spine<B> args;
      args.reserve(app->args.size());
      for (const auto& a : app->args)
        args.push_back(ValueArg<B>{a.provenance, a.visibility, a.relevance, evalProvisional(freeEnv, env, a.expr)});
      // Appends the new arguments to those the head already holds, so applications stay flat: a
      // spine of `a` applied to `b c` becomes `a b c`. It moves out of `args`, so it may run only
      // once; each branch below returns straight after its call.
      auto extend = [&](const Spine<B>& spine) {
        Spine<B> all = spine;
        for (auto& a : args) all.push_back(std::move(a));
        return all;
      };
      if (const auto* v = fun.asVMeta()) return Value<B>::VMeta(v->meta, extend(v->spine));
      if (const auto* v = fun.asVFreeVar()) return Value<B>::VFreeVar(v->identifier, extend(v->spine));
      if (const auto* v = fun.asVBoundVar()) return Value<B>::VBoundVar(v->level, extend(v->spine));
      // No builtin is computed: even with all its arguments it stays a head with a spine.
      if (const auto* v = fun.asVBuiltin()) return Value<B>::VBuiltin(v->builtin, extend(v->spine));
      // A lambda head ends up here, since closures are built but not applied.
      needsTheNormaliser("normaliseInEnv", "an application of a non-neutral value");
    }
    case ExprKind::Hole:
      needsTheNormaliser("normaliseInEnv", "a hole");
    case ExprKind::Let:
      needsTheNormaliser("normaliseInEnv", "a let expression");
    case ExprKind::Record:
      needsTheNormaliser("normaliseInEnv", "a record");
    case ExprKind::RecordAcc:
      needsTheNormaliser("normaliseInEnv", "a record access");
  }
  // Reached only for a kind outside the cases above.
  needsTheNormaliser("normaliseInEnv", "an unknown expression");
}

}  // namespace

template <Vocabulary B>
Value<B> normaliseInEnv(Logger&, const FreeEnv<B>& freeEnv, const BoundEnv<B>& env, const Expr<B>& e) {
  return evalProvisional(freeEnv, env, e);
}

// The template is defined in this .cpp, so another vocabulary needs its own instantiation here.
template Value<Builtin> normaliseInEnv<Builtin>(Logger&, const FreeEnv<Builtin>&, const BoundEnv<Builtin>&,
                                                const Expr<Builtin>&);

}  // namespace quorlan
