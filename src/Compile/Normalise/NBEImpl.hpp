#pragma once
// Definitions of NBE.hpp, for the .cpp that instantiates them for a vocabulary.

#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Descope.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Simplify.hpp"
#include "Data/Builtin/Interface/Eval.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Platform/Overloaded.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Error.hpp"
#include "Syntax/Print/Print.hpp"

namespace quorlan {

namespace nbe_detail {

inline constexpr const char* passName = "normalisation by evaluation";

// A value as the evaluator's developer errors show it: descoped naively (bound variables by level),
// cleaned for display, in the internal syntax.
template <Vocabulary B>
platform::Doc renderValue(const Value<B>& v) {
  return syntax::printInternal(clean(descopeValueNaively(v)));
}

template <Vocabulary B>
std::vector<platform::Doc> renderArgs(std::span<const ValueArg<B>> args) {
  std::vector<platform::Doc> docs;
  docs.reserve(args.size());
  for (const auto& a : args)
    docs.push_back(syntax::printInternal(
        clean(syntax::NamedArg{a.provenance, a.visibility, a.relevance, descopeValueNaively(a.expr)})));
  return docs;
}

// One evaluation: the logger and the declaration environment of a top-level call, and the
// application function handed to the higher-order builtin rules, built once per call. It captures
// one pointer, so it fits the small-object buffer and calling it allocates nothing.
//
// A closed sub-expression (an application, a builtin or a declaration with no free index) has the
// same value wherever it is met, since evaluation reads nothing but the environment and the
// declarations. Its value is kept for the rest of the call, per node: the body of a function
// applied to each element of a tensor (a foreach, a quantifier over an index) is evaluated once per
// element, and the implicit type and instance arguments of its operations, the same for every
// element, are then built once instead of once per element.
template <Vocabulary B>
class Evaluator {
 public:
  Evaluator(Logger& logger, const FreeEnv<B>& freeEnv)
      : logger_(logger),
        freeEnv_(freeEnv),
        evalAppFn_([self = this](Logger&, const Value<B>& f, const Spine<B>& args) {
          return self->app(f, std::span<const ValueArg<B>>(args));
        }) {}
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  Value<B> eval(const BoundEnv<B>& env, const Expr<B>& e) const {
    switch (e.kind()) {
      case ExprKind::Universe:
        return Value<B>::VUniverse(e.asUniverse()->level);
      case ExprKind::UnsafeApp:
        if (e.looseBound() == 0) return closed(e, e.asApp(), [&] { return evalApplication(env, *e.asApp()); });
        if (&env == body_.env) return seenInBody(env, e);
        return evalApplication(env, *e.asApp());
      case ExprKind::Pi:
        return evalPi(env, *e.asPi());
      case ExprKind::Builtin:
        return closed(e, e.asBuiltin(), [&] { return Value<B>::VBuiltin(e.asBuiltin()->builtin); });
      case ExprKind::BoundVar:
        return lookupBound(env, e.asBoundVar()->ix);
      case ExprKind::FreeVar:
        return closed(e, e.asFreeVar(), [&] { return lookupIdentValueInEnv(freeEnv_, e.asFreeVar()->identifier, {}); });
      case ExprKind::Hole:
        syntax::resolutionError(passName, "Hole");
      case ExprKind::Meta:
        return Value<B>::VMeta(e.asMeta()->meta);
      case ExprKind::Let:
        return evalLet(env, *e.asLet());
      case ExprKind::Lam:
        return evalLam(env, *e.asLam());
      case ExprKind::Record:
        return evalRecord(env, *e.asRecord());
      case ExprKind::RecordAcc:
        return evalRecordAcc(env, *e.asRecordAcc());
    }
    syntax::resolutionError(passName, "an unknown expression");
  }

  // `f` applied to the arguments. A chain of lambdas consumes them in a loop; what is left goes to
  // a neutral head or a builtin in one new spine.
  Value<B> app(const Value<B>& f, std::span<const ValueArg<B>> args) const {
    Value<B> current = f;
    std::size_t next = 0;
    while (next < args.size()) {
      switch (current.kind()) {
        case ValueKind::VLam: {
          const auto& lam = *current.asVLam();
          const ValueArg<B>& a = args[next];
          if (!syntax::sameVisibilityKind(lam.binder.visibility, a.visibility)) visibilityMismatch(current, args);
          Value<B> result = body(lam.closure, stripBinderType(lam.binder), a.expr);
          current = std::move(result);
          ++next;
          break;
        }
        case ValueKind::VMeta: {
          const auto& n = *current.asVMeta();
          return Value<B>::VMeta(n.meta, appended(n.spine, args.subspan(next)));
        }
        case ValueKind::VFreeVar: {
          const auto& n = *current.asVFreeVar();
          return Value<B>::VFreeVar(n.identifier, appended(n.spine, args.subspan(next)));
        }
        case ValueKind::VBoundVar: {
          const auto& n = *current.asVBoundVar();
          return Value<B>::VBoundVar(n.level, appended(n.spine, args.subspan(next)));
        }
        case ValueKind::VBuiltin: {
          const auto& n = *current.asVBuiltin();
          return builtin(n.builtin, appended(n.spine, args.subspan(next)));
        }
        case ValueKind::VUniverse:
        case ValueKind::VPi:
        case ValueKind::VRecord:
        case ValueKind::VRecordAcc:
          notAFunction(args.subspan(next));
      }
    }
    return current;
  }

  Value<B> builtin(const B& b, const Spine<B>& args) const { return reduceBuiltin(b, args); }

  // As `builtin`, for a spine the caller gives up: a builtin that stays stuck keeps it without a
  // copy.
  Value<B> builtin(const B& b, Spine<B>&& args) const { return reduceBuiltin(b, std::move(args)); }

  Value<B> body(const Closure<B>& closure, const EnvBinder& binder, const Value<B>& value) const {
    BoundEnv<B> env = closure.env.extended(EnvEntry<B>{binder, value});
    Seen seen;
    BodyScope scope(*this, Body{&env, &seen});
    return eval(env, closure.body);
  }

 private:
  template <class S>
  Value<B> reduceBuiltin(const B& b, S&& args) const {
    if (isTypeClassOp(b)) {
      std::size_t at = instancePosition(b, args);
      return app(args[at].expr, std::span<const ValueArg<B>>(args).subspan(at + 1));
    }
    builtin::EvalScheme<B> scheme = evalScheme(b);
    return std::visit(
        platform::Overloaded{
            [&](const builtin::Simple<B>& s) -> Value<B> {
              if (std::optional<Value<B>> v = s.run(logger_, args)) return std::move(*v);
              return Value<B>::VBuiltin(b, std::forward<S>(args));
            },
            [&](const builtin::NonSimple<B>& s) -> Value<B> {
              if (std::optional<Value<B>> v = s.run(logger_, evalAppFn_, args)) return std::move(*v);
              return Value<B>::VBuiltin(b, std::forward<S>(args));
            },
            [&](const builtin::Derived& d) -> Value<B> {
              if (isBlocked(logger_, b, args)) return Value<B>::VBuiltin(b, std::forward<S>(args));
              Value<B> definition = lookupIdentValueInEnv(freeEnv_, d.identifier, {});
              return app(definition, std::span<const ValueArg<B>>(args));
            },
            [&](const builtin::None&) -> Value<B> { return Value<B>::VBuiltin(b, std::forward<S>(args)); },
        },
        scheme);
  }

  // The closure body under evaluation: its environment, and the applications already evaluated
  // directly in it. A body often holds one application twice (the middle operand of a chained
  // comparison, `a <= x ! i - y ! i <= b`, is elaborated into both comparisons); the second is
  // given the first's value. Nested binders extend the environment, so what is met under them is
  // not kept.
  struct SeenApp {
    std::uint64_t hash;
    const Expr<B>* expr;
    Value<B> value;
  };
  // The applications of one body, looked for by their structural hash: in a list while there
  // are few, through an index past that (a body may hold many, such as the elements of a long
  // literal, and must not be searched from end to end for each).
  struct Seen {
    static constexpr std::size_t listed = 8;
    std::vector<SeenApp> apps;
    std::unordered_multimap<std::uint64_t, std::size_t> index;

    const SeenApp* find(const Expr<B>& e, std::uint64_t hash) const {
      if (apps.size() <= listed) {
        for (const SeenApp& s : apps)
          if (s.hash == hash && identical(*s.expr, e)) return &s;
        return nullptr;
      }
      auto [from, to] = index.equal_range(hash);
      for (auto it = from; it != to; ++it)
        if (identical(*apps[it->second].expr, e)) return &apps[it->second];
      return nullptr;
    }

    void add(SeenApp app) {
      if (apps.empty()) apps.reserve(listed * 2);
      apps.push_back(std::move(app));
      if (apps.size() == listed + 1) {
        for (std::size_t k = 0; k < apps.size(); ++k) index.emplace(apps[k].hash, k);
      } else if (apps.size() > listed + 1) {
        index.emplace(apps.back().hash, apps.size() - 1);
      }
    }
  };
  struct Body {
    const BoundEnv<B>* env = nullptr;
    Seen* seen = nullptr;
  };

  // Makes a body current for the time of its evaluation.
  class BodyScope {
   public:
    BodyScope(const Evaluator& self, Body body) : self_(self), saved_(self.body_) { self_.body_ = body; }
    ~BodyScope() { self_.body_ = saved_; }
    BodyScope(const BodyScope&) = delete;
    BodyScope& operator=(const BodyScope&) = delete;

   private:
    const Evaluator& self_;
    Body saved_;
  };

  // The value of the application `e` in the current body's environment `env`: that of an
  // identical application met before in the same body, else computed and kept.
  Value<B> seenInBody(const BoundEnv<B>& env, const Expr<B>& e) const {
    Seen& seen = *body_.seen;
    const std::uint64_t hash = e.hash();
    if (const SeenApp* s = seen.find(e, hash)) return s->value;
    Value<B> v = evalApplication(env, *e.asApp());
    seen.add(SeenApp{hash, &e, v});
    return v;
  }

  // Whether two expressions are the same to evaluation and to the values it builds: the same
  // applications of the same heads to the same arguments, provenances and visibilities included
  // (the arguments' are copied into values). Only applications, variables and builtins are
  // compared; anything else counts as different.
  static bool identical(const Expr<B>& a, const Expr<B>& b) {
    if (a.kind() != b.kind() || a.hash() != b.hash()) return false;
    switch (a.kind()) {
      case ExprKind::UnsafeApp: {
        const auto& x = *a.asApp();
        const auto& y = *b.asApp();
        if (&x == &y) return true;
        if (x.args.size() != y.args.size() || !identical(x.fun, y.fun)) return false;
        for (std::size_t k = 0; k < x.args.size(); ++k) {
          const auto& p = x.args[k];
          const auto& q = y.args[k];
          if (!(p.visibility == q.visibility) || p.relevance != q.relevance || !(p.provenance == q.provenance) ||
              !identical(p.expr, q.expr))
            return false;
        }
        return true;
      }
      case ExprKind::BoundVar:
        return a.asBoundVar()->ix == b.asBoundVar()->ix;
      case ExprKind::Builtin:
        return a.asBuiltin()->builtin == b.asBuiltin()->builtin;
      case ExprKind::FreeVar:
        return a.asFreeVar()->identifier == b.asFreeVar()->identifier;
      default:
        return false;
    }
  }

  // The value of the closed expression `e` (whose node's fields are at `node`), evaluated by
  // `compute` the first time only. The entry holds `e`, so that the node's address stays its
  // identity while the entry lives.
  template <class Compute>
  Value<B> closed(const Expr<B>& e, const void* node, Compute&& compute) const {
    if (auto it = closed_.find(node); it != closed_.end()) return it->second.value;
    Value<B> v = compute();
    closed_.emplace(node, ClosedEntry{e, v});
    return v;
  }

  [[gnu::noinline]] Value<B> evalApplication(const BoundEnv<B>& env, const node::UnsafeApp<B>& n) const {
    Value<B> f = eval(env, n.fun);
    Spine<B> args;
    args.reserve(n.args.size());
    for (const auto& a : n.args) {
      Value<B> v = eval(env, a.expr);
      args.emplace_back(a.provenance, a.visibility, a.relevance, std::move(v));
    }
    // A builtin not yet applied to anything takes this spine as it is, without a copy.
    if (const auto* b = f.asVBuiltin(); b && b->spine.empty()) return builtin(b->builtin, std::move(args));
    return app(f, std::span<const ValueArg<B>>(args));
  }

  [[gnu::noinline]] Value<B> evalPi(const BoundEnv<B>& env, const node::Pi<B>& n) const {
    Value<B> type = eval(env, n.binder.type);
    return Value<B>::VPi(withType(n.binder, std::move(type)), Closure<B>{env, n.result});
  }

  [[gnu::noinline]] Value<B> evalLam(const BoundEnv<B>& env, const node::Lam<B>& n) const {
    Value<B> type = eval(env, n.binder.type);
    return Value<B>::VLam(withType(n.binder, std::move(type)), Closure<B>{env, n.body});
  }

  // The binder's type is evaluated for its failures only; the body sees the bound value.
  [[gnu::noinline]] Value<B> evalLet(const BoundEnv<B>& env, const node::Let<B>& n) const {
    (void)eval(env, n.binder.type);
    Value<B> bound = eval(env, n.bound);
    return eval(extendEnvWithDefined(std::move(bound), n.binder, env), n.body);
  }

  [[gnu::noinline]] Value<B> evalRecord(const BoundEnv<B>& env, const node::Record<B>& n) const {
    std::vector<std::pair<FieldName, Value<B>>> fields =
        syntax::traverseRecordFields([&](const Expr<B>& x) { return eval(env, x); }, n.fields);
    syntax::FieldMap<Value<B>> map;
    for (auto& [name, value] : fields) map.insert(std::move(name), std::move(value));
    return Value<B>::VRecord(n.identifier, std::move(map));
  }

  [[gnu::noinline]] Value<B> evalRecordAcc(const BoundEnv<B>& env, const node::RecordAcc<B>& n) const {
    Value<B> record = eval(env, n.record);
    if (const auto* r = record.asVRecord()) return syntax::lookupRecordFieldS(r->fields, n.field);
    return Value<B>::VRecordAcc(std::move(record), n.identifier, n.field);
  }

  [[gnu::noinline]] static Value<B> lookupBound(const BoundEnv<B>& env, Ix ix) {
    if (ix.unIx < 0 || static_cast<std::uint64_t>(ix.unIx) >= env.size())
      outOfBoundsError(platform::text("lookupIxInBoundCtx"), env.size(), ix, {});
    return env.lookup(ix).value;
  }

  static ValueBinder<B> withType(const ExprBinder<B>& b, Value<B> type) {
    return ValueBinder<B>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
  }

  static Spine<B> appended(const Spine<B>& spine, std::span<const ValueArg<B>> more) {
    Spine<B> all;
    all.reserve(spine.size() + more.size());
    all.insert(all.end(), spine.begin(), spine.end());
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

  static std::size_t instancePosition(const B& b, const Spine<B>& args) {
    for (std::size_t i = 0; i < args.size(); ++i)
      if (syntax::isInstance(args[i].visibility)) return i;
    detail::malformedTypeClassOp(BuiltinTraits<B>::show(b, 0));
  }

  [[noreturn]] [[gnu::noinline]] static void notAFunction(std::span<const ValueArg<B>> args) {
    syntax::unexpectedExprError(passName, platform::text("VUniverse ") + hsep(renderArgs<B>(args)));
  }

  [[noreturn]] [[gnu::noinline]] static void visibilityMismatch(const Value<B>& lam, std::span<const ValueArg<B>> args) {
    syntax::visibilityError(passName, renderValue(lam), renderArgs<B>(args));
  }

  struct ClosedEntry {
    Expr<B> expr;
    Value<B> value;
  };

  Logger& logger_;
  const FreeEnv<B>& freeEnv_;
  EvalApp<B> evalAppFn_;
  mutable std::unordered_map<const void*, ClosedEntry> closed_;
  mutable Body body_;
};

}  // namespace nbe_detail

template <Vocabulary B>
Value<B> eval(Logger& logger, const FreeEnv<B>& freeEnv, const BoundEnv<B>& env, const Expr<B>& e) {
  static_assert(NormalisableBuiltin<B>);
  return nbe_detail::Evaluator<B>(logger, freeEnv).eval(env, e);
}

template <Vocabulary B>
Value<B> evalApp(Logger& logger, const FreeEnv<B>& freeEnv, const Value<B>& f, const Spine<B>& args) {
  static_assert(NormalisableBuiltin<B>);
  if (args.empty()) return f;
  return nbe_detail::Evaluator<B>(logger, freeEnv).app(f, std::span<const ValueArg<B>>(args));
}

template <Vocabulary B>
Value<B> evalBuiltin(Logger& logger, const FreeEnv<B>& freeEnv, const B& b, const Spine<B>& args) {
  static_assert(NormalisableBuiltin<B>);
  return nbe_detail::Evaluator<B>(logger, freeEnv).builtin(b, args);
}

template <Vocabulary B>
Value<B> evalClosure(Logger& logger, const FreeEnv<B>& freeEnv, const Closure<B>& closure, const EnvBinder& binder,
                     const Value<B>& value) {
  static_assert(NormalisableBuiltin<B>);
  return nbe_detail::Evaluator<B>(logger, freeEnv).body(closure, binder, value);
}

template <Vocabulary B>
Value<B> normaliseInEnv(Logger& logger, const FreeEnv<B>& freeEnv, const BoundEnv<B>& env, const Expr<B>& e) {
  return eval<B>(logger, freeEnv, env, e);
}

}  // namespace quorlan
