#pragma once
// Definitions of NBE.hpp, for the .cpp that instantiates them for a vocabulary.

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Descope.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Simplify.hpp"
#include "Data/Builtin/Interface/BlockingSummary.hpp"
#include "Data/Builtin/Interface/Eval.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Code/ExprImpl.hpp"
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

// A table keyed by node address whose entries stay where they are while more are added. Most
// evaluations keep only a few entries (the checker evaluates types of a handful of nodes, many
// times per expression it elaborates), so the first `Inline` entries are held in the table itself
// and found by a linear scan; only the rest go to a hash map, made when first needed. A small
// evaluation then allocates nothing for its tables, and building and dropping them costs next to
// nothing.
template <class Entry, std::size_t Inline>
class NodeTable {
 public:
  NodeTable() {}  // the slots stay uninitialised until used
  ~NodeTable() {
    for (std::size_t k = 0; k < used_; ++k) std::destroy_at(slot(k));
  }
  NodeTable(const NodeTable&) = delete;
  NodeTable& operator=(const NodeTable&) = delete;

  Entry* find(const void* node) {
    for (std::size_t k = 0; k < used_; ++k)
      if (keys_[k] == node) return slot(k);
    if (!more_) return nullptr;
    auto it = more_->find(node);
    return it == more_->end() ? nullptr : &it->second;
  }

  // Adds the entry of a node not in the table yet.
  Entry& add(const void* node, Entry entry) {
    if (used_ < Inline) {
      Entry* e = std::construct_at(slot(used_), std::move(entry));
      keys_[used_++] = node;
      return *e;
    }
    if (!more_) more_ = std::make_unique<std::unordered_map<const void*, Entry>>();
    return more_->emplace(node, std::move(entry)).first->second;
  }

 private:
  Entry* slot(std::size_t k) { return std::launder(reinterpret_cast<Entry*>(storage_ + k * sizeof(Entry))); }

  std::size_t used_ = 0;
  std::array<const void*, Inline> keys_;
  alignas(Entry) std::byte storage_[Inline * sizeof(Entry)];
  std::unique_ptr<std::unordered_map<const void*, Entry>> more_;  // made once the slots are full
};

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

  // The value of `e`, the root of the call: every node met from it is met once unless it has
  // other holders or stands in a closure body (see `metOnce`).
  Value<B> evalRoot(const BoundEnv<B>& env, const Expr<B>& e) const {
    once_ = true;
    return eval(env, e);
  }

  Value<B> eval(const BoundEnv<B>& env, const Expr<B>& e) const {
    // An application met once goes straight to its own frame: a nested one (a long sum nests one
    // per term) is a deep recursion, which then takes that frame alone per level.
    if (e.kind() == ExprKind::UnsafeApp && metOnce(e)) return evalApplicationOnce(env, e);
    // A node held elsewhere too may be met again by another path, and so may what it holds; only
    // closed applications are kept, so met again they are not evaluated again.
    if (once_ && !soleHolder(e) && !(e.kind() == ExprKind::UnsafeApp && e.looseBound() == 0)) {
      Setting<bool> scope(once_, false);
      return evalNode(env, e);
    }
    return evalNode(env, e);
  }

  Value<B> evalNode(const BoundEnv<B>& env, const Expr<B>& e) const {
    switch (e.kind()) {
      case ExprKind::Universe:
        return Value<B>::VUniverse(e.asUniverse()->level);
      case ExprKind::UnsafeApp:
        if (metOnce(e)) return evalApplicationOnce(env, e);
        if (e.looseBound() == 0) return closed(e, e.asApp(), [&] { return evalApplication(env, e); });
        if (&env == body_.env) return seenInBody(env, e);
        return evalApplication(env, e);
      case ExprKind::Pi:
        return evalPi(env, *e.asPi());
      case ExprKind::Builtin:
        if (metOnce(e)) return Value<B>::VBuiltin(e.asBuiltin()->builtin);
        return closed(e, e.asBuiltin(), [&] { return Value<B>::VBuiltin(e.asBuiltin()->builtin); });
      case ExprKind::BoundVar:
        return lookupBound(env, e.asBoundVar()->ix);
      case ExprKind::FreeVar:
        return closed(e, e.asFreeVar(), [&] { return lookupIdentValueInEnv(freeEnv_, e.asFreeVar()->identifier, {}); });
      case ExprKind::Hole:
        syntax::resolutionError(passName, "Hole");
      case ExprKind::Meta:
        if (e.asMeta()->arity > 0) return metaOverContext(env, *e.asMeta());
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
          ++next;
          Value<B> result = inner(lam.closure.body, args, next)
                                ? bodies(lam.closure, stripBinderType(lam.binder), a.expr, args, next)
                                : body(lam.closure, stripBinderType(lam.binder), a.expr);
          current = std::move(result);
          break;
        }
        case ValueKind::VMeta: {
          const auto& n = *current.asVMeta();
          return Value<B>::VMetaOverContext(n.meta, n.prefix, n.prefixProvenance(), appended(n.rest(), args.subspan(next)),
                                            n.prefixEnv());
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

  Value<B> builtin(const B& b, const Spine<B>& args) const { return reduceBuiltin(b, args, nullptr); }

  // As `builtin`, for a spine the caller gives up: a builtin that stays stuck keeps it without a
  // copy.
  Value<B> builtin(const B& b, Spine<B>&& args) const { return reduceBuiltin(b, std::move(args), nullptr); }

  // The binder is taken by value: `app` hands over the one it builds for the call.
  Value<B> body(const Closure<B>& closure, EnvBinder binder, const Value<B>& value) const {
    if (std::optional<Value<B>> v = forwarded(closure, value)) return std::move(*v);
    BoundEnv<B> env = closure.env.extended(EnvEntry<B>{std::move(binder), value});
    return bodyIn(env, closure.body);
  }

 private:
  // The body expression `e` evaluated as the current body, in `env` extended by its binder's value.
  // A body may be evaluated again, so nothing in it is met once.
  Value<B> bodyIn(const BoundEnv<B>& env, const Expr<B>& e) const {
    Setting<bool> once(once_, false);
    const Repeats& repeats = repeatsOf(e);
    if (repeats.slots == 0) {
      Setting<Body> scope(body_, Body{&env, nullptr, nullptr});
      return eval(env, e);
    }
    Kept kept(repeats.slots);
    Setting<Body> scope(body_, Body{&env, &repeats, &kept});
    return eval(env, e);
  }

  // Whether the closure body `e` is a lambda that takes the argument at `next` (one of its
  // visibility kind is left).
  static bool inner(const Expr<B>& e, std::span<const ValueArg<B>> args, std::size_t next) {
    const node::Lam<B>* lam = e.asLam();
    return lam != nullptr && next < args.size() && syntax::sameVisibilityKind(lam->binder.visibility, args[next].visibility);
  }

  // A closure whose body is a chain of lambdas applied to `value` and then to the arguments from
  // `next` on: each inner lambda takes its argument straight into the environment, as many as
  // there are (`next` is moved past them), and the body under the last is evaluated. The value of
  // an inner lambda would only be applied at once, so it is not built, nor its binder type
  // evaluated: a function of several arguments (a logic's field applied once per connective of a
  // formula) costs one environment cell per argument.
  Value<B> bodies(const Closure<B>& closure, EnvBinder binder, const Value<B>& value, std::span<const ValueArg<B>> args,
                  std::size_t& next) const {
    BoundEnv<B> env = closure.env.extended(EnvEntry<B>{std::move(binder), value});
    const Expr<B>* e = &closure.body;
    while (inner(*e, args, next)) {
      const node::Lam<B>& lam = *e->asLam();
      env = env.extended(EnvEntry<B>{stripBinderType(lam.binder), args[next].expr});
      ++next;
      e = &lam.body;
    }
    return bodyIn(env, *e);
  }

  struct AppEntry;

  // A body that only applies a variable to variables, such as the `\i -> f i` a quantifier over
  // an index wraps around its function for each element: the variables are read where the
  // environment extended by `value` would hold them, and the application is evaluated as
  // `evalApplication` evaluates it, without building that environment. Nothing for any other body.
  static constexpr std::size_t forwardedArgs = 4;
  std::optional<Value<B>> forwarded(const Closure<B>& closure, const Value<B>& value) const {
    const node::UnsafeApp<B>* n = closure.body.asApp();
    if (n == nullptr || n->fun.kind() != ExprKind::BoundVar || n->args.empty() || n->args.size() > forwardedArgs)
      return std::nullopt;
    for (const auto& a : n->args)
      if (a.expr.kind() != ExprKind::BoundVar) return std::nullopt;
    auto read = [&](Ix ix) -> Value<B> {
      if (ix.unIx == 0) return value;
      if (ix.unIx > 0) {
        std::int64_t i = ix.unIx - 1;
        for (auto it = closure.env.begin(), end = closure.env.end(); it != end; ++it, --i)
          if (i == 0) return it->value;
      }
      outOfBoundsError(platform::text("lookupIxInBoundCtx"), closure.env.size() + 1, ix, {});
    };
    // Nothing met below is evaluated in an environment of this body.
    Setting<Body> scope(body_, Body{});
    Value<B> f = read(n->fun.asBoundVar()->ix);
    std::array<std::optional<ValueArg<B>>, forwardedArgs> held;
    for (std::size_t k = 0; k < n->args.size(); ++k) {
      const auto& a = n->args[k];
      held[k].emplace(ValueArg<B>{a.provenance, a.visibility, a.relevance, read(a.expr.asBoundVar()->ix)});
    }
    if (const auto* b = f.asVBuiltin(); b && b->spine.empty()) {
      Spine<B> args;
      args.reserve(n->args.size());
      for (std::size_t k = 0; k < n->args.size(); ++k) args.push_back(std::move(*held[k]));
      return builtin(b->builtin, std::move(args));
    }
    if (n->args.size() == 1) return app(f, std::span<const ValueArg<B>>(&*held[0], 1));
    Spine<B> args;
    args.reserve(n->args.size());
    for (std::size_t k = 0; k < n->args.size(); ++k) args.push_back(std::move(*held[k]));
    return app(f, std::span<const ValueArg<B>>(args));
  }

  // Whether `reduceBuiltin` was handed a spine it may take apart.
  template <class S>
  static constexpr bool owned = std::is_same_v<S, Spine<B>>;

  // `entry`, when given, is the entry of the application `b` heads: it keeps `b`'s evaluation
  // scheme and, for a derived function, the declaration it unfolds to.
  template <class S>
  Value<B> reduceBuiltin(const B& b, S&& args, AppEntry* entry) const {
    if (isTypeClassOp(b)) {
      std::size_t at = instancePosition(b, args);
      return app(args[at].expr, std::span<const ValueArg<B>>(args).subspan(at + 1));
    }
    std::optional<builtin::EvalScheme<B>> built;
    const builtin::EvalScheme<B>* scheme = nullptr;
    if (entry == nullptr) {
      scheme = &built.emplace(evalScheme(b));
    } else {
      if (!entry->scheme) entry->scheme.emplace(evalScheme(b));
      scheme = &*entry->scheme;
    }
    return std::visit(
        platform::Overloaded{
            [&](const builtin::Simple<B>& s) -> Value<B> {
              // A spine given up moves into the rule's record instead of being copied into it.
              if constexpr (owned<S>) {
                if (s.runOwned) {
                  if (std::optional<Value<B>> v = s.runOwned(logger_, std::move(args))) return std::move(*v);
                  return Value<B>::VBuiltin(b, std::move(args));
                }
              }
              if (std::optional<Value<B>> v = s.run(logger_, args)) return std::move(*v);
              return Value<B>::VBuiltin(b, std::forward<S>(args));
            },
            [&](const builtin::NonSimple<B>& s) -> Value<B> {
              if constexpr (owned<S>) {
                if (s.runOwned) {
                  if (std::optional<Value<B>> v = s.runOwned(logger_, evalAppFn_, std::move(args)))
                    return std::move(*v);
                  return Value<B>::VBuiltin(b, std::move(args));
                }
              }
              if (std::optional<Value<B>> v = s.run(logger_, evalAppFn_, args)) return std::move(*v);
              return Value<B>::VBuiltin(b, std::forward<S>(args));
            },
            [&](const builtin::Derived& d) -> Value<B> {
              if (stuck(b, args)) return Value<B>::VBuiltin(b, std::forward<S>(args));
              // The declarations do not change during a call: the one an application unfolds to is
              // looked up once.
              if (entry == nullptr)
                return app(lookupIdentValueInEnv(freeEnv_, d.identifier, {}), std::span<const ValueArg<B>>(args));
              if (!entry->definition) entry->definition = lookupIdentValueInEnv(freeEnv_, d.identifier, {});
              return app(*entry->definition, std::span<const ValueArg<B>>(args));
            },
            [&](const builtin::None&) -> Value<B> { return Value<B>::VBuiltin(b, std::forward<S>(args)); },
        },
        *scheme);
  }

  // Whether the application of the derived function `b` to `args` is stuck; on the blocking
  // summaries when the vocabulary has them, which the test builds without allocating.
  bool stuck(const B& b, const Spine<B>& args) const {
    if constexpr (HasBlockingSummary<B>)
      return isBlockedBySummary(b, args);
    else
      return isBlocked(logger_, b, args);
  }

  // The closure body under evaluation: its environment, and the applications that occur more than
  // once directly in it with the values of those already evaluated. A body often holds one
  // application twice (the middle operand of a chained comparison, `a <= x ! i - y ! i <= b`, is
  // elaborated into both comparisons); the second is given the first's value. Nested binders
  // extend the environment, so what is met under them is not kept.
  //
  // Which applications repeat is a property of the body's expression alone, so it is worked out
  // once per body expression (`Repeats`); each evaluation of the body then keeps one value per
  // group of identical applications (`Kept`), and an application that occurs once is evaluated
  // without being looked up or kept.
  struct Repeats {
    // The nodes of the repeated applications, each with the group (slot) it belongs to.
    std::vector<std::pair<const void*, std::uint32_t>> nodes;
    std::unordered_map<const void*, std::uint32_t> index;  // the same, once there are many
    std::uint32_t slots = 0;

    static constexpr std::size_t listed = 8;

    std::optional<std::uint32_t> slotOf(const void* node) const {
      if (nodes.size() <= listed) {
        for (const auto& [n, slot] : nodes)
          if (n == node) return slot;
        return std::nullopt;
      }
      if (auto it = index.find(node); it != index.end()) return it->second;
      return std::nullopt;
    }
  };
  // The values of one evaluation of a body, one per group of its repeated applications.
  class Kept {
   public:
    explicit Kept(std::uint32_t slots) {
      if (slots > inlineSlots) more_.resize(slots);
    }
    std::optional<Value<B>>& operator[](std::uint32_t slot) {
      return more_.empty() ? inline_[slot] : more_[slot];
    }

   private:
    static constexpr std::uint32_t inlineSlots = 4;
    std::array<std::optional<Value<B>>, inlineSlots> inline_;
    std::vector<std::optional<Value<B>>> more_;
  };
  struct Body {
    const BoundEnv<B>* env = nullptr;
    const Repeats* repeats = nullptr;
    Kept* kept = nullptr;
  };

  // Gives a member of the evaluator a value for the time of a scope, then its old value back: the
  // current body for the time of its evaluation, whether the nodes met are met once.
  template <class T>
  class Setting {
   public:
    Setting(T& slot, T value) : slot_(slot), saved_(slot) { slot_ = value; }
    ~Setting() { slot_ = saved_; }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

   private:
    T& slot_;
    T saved_;
  };

  // The value of the application `e` in the current body's environment `env`: that of an
  // identical application met before in the same evaluation of the body, else computed (and kept
  // when the application repeats).
  // `entry`, when given, is the application's entry, already looked up.
  Value<B> seenInBody(const BoundEnv<B>& env, const Expr<B>& e, AppEntry* entry = nullptr) const {
    auto evaluate = [&] { return entry != nullptr ? evalApplicationAt(env, e, *entry) : evalApplication(env, e); };
    if (body_.repeats == nullptr) return evaluate();
    std::optional<std::uint32_t> slot = body_.repeats->slotOf(e.asApp());
    if (!slot) return evaluate();
    std::optional<Value<B>>& kept = (*body_.kept)[*slot];
    if (kept) return *kept;
    Value<B> v = evaluate();
    kept = v;
    return v;
  }

  // The repeated applications of the body expression `e`, worked out the first time it is met.
  const Repeats& repeatsOf(const Expr<B>& e) const {
    const void* key = e.visit([](const auto& fields) -> const void* { return &fields; });
    if (RepeatsEntry* found = repeats_.find(key)) return found->repeats;
    RepeatsEntry entry{e, findRepeats(e)};
    return repeats_.add(key, std::move(entry)).repeats;
  }

  // Groups the applications evaluated directly in the environment of the body `e` (those with a
  // free index; closed ones are kept per node anyway) by `identical`, and gives a slot to each
  // group met more than once. A node met again (a shared sub-tree) is not walked again, nor is an
  // application identical to one already grouped: evaluation takes its value without looking
  // inside. So each node is walked at most once.
  static Repeats findRepeats(const Expr<B>& e) {
    struct Group {
      const Expr<B>* first;
      std::vector<const void*> nodes;
    };
    std::vector<Group> groups;
    std::unordered_multimap<std::uint64_t, std::size_t> byHash;
    std::unordered_map<const void*, std::size_t> groupOfNode;
    auto walk = [&](auto& self, const Expr<B>& x) -> void {
      switch (x.kind()) {
        case ExprKind::UnsafeApp: {
          if (x.looseBound() == 0) return;
          const void* node = x.asApp();
          if (auto it = groupOfNode.find(node); it != groupOfNode.end()) {
            groups[it->second].nodes.push_back(node);
            return;
          }
          auto [from, to] = byHash.equal_range(x.hash());
          for (auto it = from; it != to; ++it)
            if (identical(*groups[it->second].first, x)) {
              groups[it->second].nodes.push_back(node);
              groupOfNode.emplace(node, it->second);
              return;
            }
          byHash.emplace(x.hash(), groups.size());
          groupOfNode.emplace(node, groups.size());
          groups.push_back(Group{&x, {node}});
          const auto& n = *x.asApp();
          self(self, n.fun);
          for (const auto& a : n.args) self(self, a.expr);
          return;
        }
        case ExprKind::Pi:
          self(self, x.asPi()->binder.type);
          return;
        case ExprKind::Lam:
          self(self, x.asLam()->binder.type);
          return;
        case ExprKind::Let:
          self(self, x.asLet()->binder.type);
          self(self, x.asLet()->bound);
          return;
        case ExprKind::Record:
          for (const auto& [field, v] : x.asRecord()->fields) self(self, v);
          return;
        case ExprKind::RecordAcc:
          self(self, x.asRecordAcc()->record);
          return;
        default:
          return;
      }
    };
    walk(walk, e);
    Repeats repeats;
    for (const Group& g : groups) {
      if (g.nodes.size() < 2) continue;
      // The same node met twice is one entry: its value is looked up by node.
      std::vector<const void*> distinct = g.nodes;
      std::sort(distinct.begin(), distinct.end());
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      for (const void* node : distinct) repeats.nodes.emplace_back(node, repeats.slots);
      ++repeats.slots;
    }
    if (repeats.nodes.size() > Repeats::listed)
      for (const auto& [node, slot] : repeats.nodes) repeats.index.emplace(node, slot);
    return repeats;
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

  struct ClosedEntry {
    Expr<B> expr;
    Value<B> value;
  };

  // The value of the closed expression `e` (whose node's fields are at `node`), evaluated by
  // `compute` the first time only. The entry holds `e`, so that the node's address stays its
  // identity while the entry lives.
  template <class Compute>
  Value<B> closed(const Expr<B>& e, const void* node, Compute&& compute) const {
    return closedEntry(e, node, std::forward<Compute>(compute)).value;
  }

  // The entry of `closed`. Entries are never removed, and a reference to one stays valid while
  // more are added.
  template <class Compute>
  const ClosedEntry& closedEntry(const Expr<B>& e, const void* node, Compute&& compute) const {
    if (const ClosedEntry* found = closed_.find(node)) return *found;
    Value<B> v = compute();
    return closed_.add(node, ClosedEntry{e, std::move(v)});
  }

  // What is kept per application node for the rest of the call: the evaluation scheme of a builtin
  // head, and the values of the arguments that are closed expressions of the kinds `closed` keeps
  // (applications, builtins, declarations), filled as they are met. The body of a foreach is
  // evaluated once per element, and most of its arguments (implicit types, dimensions, instances)
  // are closed: they are then read from the application's entry, one lookup per application
  // instead of one per argument. The entry holds the expression, so that the node's address stays
  // its identity while the entry lives.
  struct AppEntry {
    Expr<B> expr;
    std::optional<builtin::EvalScheme<B>> scheme;
    // For a derived function at the head, the declaration it unfolds to.
    std::optional<Value<B>> definition;
    // One slot per argument once any argument is kept; empty before.
    std::vector<std::optional<Value<B>>> closedArgs;
    // The entries of the arguments that are applications with a free index, one slot per argument
    // once any is met; empty before. Entries are never removed nor moved.
    std::vector<AppEntry*> argEntries;
  };

  AppEntry& appEntry(const Expr<B>& e) const {
    const void* node = e.asApp();
    if (AppEntry* found = apps_.find(node)) return *found;
    return apps_.add(node, AppEntry{e, std::nullopt, std::nullopt, {}, {}});
  }

  // Whether `closed` keeps the value of the expression: the argument's value is then the same in
  // every evaluation of the application.
  static bool keptWhenClosed(const Expr<B>& x) {
    if (x.looseBound() != 0) return false;
    switch (x.kind()) {
      case ExprKind::UnsafeApp:
      case ExprKind::Builtin:
      case ExprKind::FreeVar:
        return true;
      default:
        return false;
    }
  }

  [[gnu::noinline]] Value<B> evalApplication(const BoundEnv<B>& env, const Expr<B>& e) const {
    return evalApplicationAt(env, e, appEntry(e));
  }

  // Whether the node of `e` is met once in this call: it is reached from the root through nodes
  // that are each evaluated once in it (a closed application because its value is kept, any other
  // because it is its parent's alone, outside any closure body), and its parent is its one holder.
  // Nothing of it is kept then: a value kept for a node would never be asked for again. A call
  // evaluating a whole declaration body keeps no entry for its many nodes.
  bool metOnce(const Expr<B>& e) const { return once_ && soleHolder(e); }

  static bool soleHolder(const Expr<B>& e) {
    return detail::ExprAccess::handle(const_cast<Expr<B>&>(e)).use_count() == 1;
  }

  // `evalApplicationAt` for an application met once: no entry is kept for it. The arguments are
  // evaluated in this frame; the spine is grown and the application reduced in frames of their own.
  [[gnu::noinline]] Value<B> evalApplicationOnce(const BoundEnv<B>& env, const Expr<B>& e) const {
    const node::UnsafeApp<B>& n = *e.asApp();
    if (const node::Builtin<B>* head = n.fun.asBuiltin()) {
      Spine<B> args = spineFor(n);
      for (const auto& a : n.args) pushArg(args, a, eval(env, a.expr));
      return reduceOnce(head->builtin, args);
    }
    Value<B> f = eval(env, n.fun);
    Spine<B> args = spineFor(n);
    for (const auto& a : n.args) pushArg(args, a, eval(env, a.expr));
    return applyOnce(f, args);
  }

  // An empty spine with room for the arguments of `n`.
  [[gnu::noinline]] static Spine<B> spineFor(const node::UnsafeApp<B>& n) {
    Spine<B> args;
    args.reserve(n.args.size());
    return args;
  }
  // The value `v` of the argument `a` appended to the spine.
  [[gnu::noinline]] static void pushArg(Spine<B>& args, const ExprArg<B>& a, Value<B>&& v) {
    args.emplace_back(a.provenance, a.visibility, a.relevance, std::move(v));
  }
  // The builtin `b` applied to the spine, which it takes.
  [[gnu::noinline]] Value<B> reduceOnce(const B& b, Spine<B>& args) const {
    return reduceBuiltin(b, std::move(args), nullptr);
  }
  // `f` applied to the spine, which a builtin not yet applied to anything takes as it is.
  [[gnu::noinline]] Value<B> applyOnce(const Value<B>& f, Spine<B>& args) const {
    if (const auto* b = f.asVBuiltin(); b && b->spine.empty()) return builtin(b->builtin, std::move(args));
    return app(f, std::span<const ValueArg<B>>(args));
  }

  Value<B> evalApplicationAt(const BoundEnv<B>& env, const Expr<B>& e, AppEntry& entry) const {
    const node::UnsafeApp<B>& n = *e.asApp();
    // The usual head is a builtin: its evaluation scheme is kept with the application, so that
    // applying it again (once per element of a foreach body) does not build the scheme anew.
    if (const node::Builtin<B>* head = n.fun.asBuiltin()) {
      Spine<B> args = evalArgs(env, n, entry);
      return reduceBuiltin(head->builtin, std::move(args), &entry);
    }
    Value<B> f = eval(env, n.fun);
    Spine<B> args = evalArgs(env, n, entry);
    // A builtin not yet applied to anything takes this spine as it is, without a copy.
    if (const auto* b = f.asVBuiltin(); b && b->spine.empty()) return builtin(b->builtin, std::move(args));
    return app(f, std::span<const ValueArg<B>>(args));
  }

  Spine<B> evalArgs(const BoundEnv<B>& env, const node::UnsafeApp<B>& n, AppEntry& entry) const {
    Spine<B> args;
    args.reserve(n.args.size());
    for (std::size_t k = 0; k < n.args.size(); ++k) {
      const auto& a = n.args[k];
      if (!entry.closedArgs.empty() && entry.closedArgs[k]) {
        args.emplace_back(a.provenance, a.visibility, a.relevance, *entry.closedArgs[k]);
        continue;
      }
      Value<B> v = evalArg(env, a.expr, entry, k, n.args.size());
      if (keptWhenClosed(a.expr)) {
        if (entry.closedArgs.empty()) entry.closedArgs.resize(n.args.size());
        entry.closedArgs[k] = v;
      }
      args.emplace_back(a.provenance, a.visibility, a.relevance, std::move(v));
    }
    return args;
  }

  // Argument `k` (of `count`) of the application of `entry`. An application with a free index is
  // evaluated with its own entry, found once and then kept in `entry`: the body of a foreach
  // evaluates the same applications once per element.
  Value<B> evalArg(const BoundEnv<B>& env, const Expr<B>& x, AppEntry& entry, std::size_t k, std::size_t count) const {
    if (x.kind() != ExprKind::UnsafeApp || x.looseBound() == 0) return eval(env, x);
    if (entry.argEntries.empty()) entry.argEntries.resize(count, nullptr);
    AppEntry* child = entry.argEntries[k];
    if (child == nullptr) {
      child = &appEntry(x);
      entry.argEntries[k] = child;
    }
    if (&env == body_.env) return seenInBody(env, x, child);
    return evalApplicationAt(env, x, *child);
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

  // The meta applied to the values of the variables x(shift+arity-1) .. x(shift) of `env`. Where
  // those are the outermost entries and the identity environment (the meta evaluated in its own
  // context, or under binders added to it), they are the levels 0 .. arity-1: kept as a count.
  // Anywhere else (under `let`s, whose entries hold the bound values) the part of `env` from x(shift)
  // on is kept with the count: the values are read from it only by a reader that needs them one by
  // one, so a meta costs O(shift) here whatever the length of its context.
  [[gnu::noinline]] static Value<B> metaOverContext(const BoundEnv<B>& env, const node::Meta<B>& m) {
    const std::uint64_t top = std::uint64_t{m.shift} + m.arity;
    if (top > env.size()) outOfBoundsError(platform::text("lookupIxInBoundCtx"), env.size(), Ix(static_cast<std::int64_t>(top - 1)), {});
    if (top == env.size() && env.identityFrom(Ix(static_cast<std::int64_t>(m.shift))))
      return Value<B>::VMetaOverContext(m.meta, m.arity, m.argProvenance());
    return Value<B>::VMetaOverContext(m.meta, m.arity, m.argProvenance(), {}, env.dropped(m.shift));
  }

  // The value at the index, found by the environment's jumps; an index past its end is the
  // normaliser's out-of-bounds error.
  [[gnu::noinline]] static Value<B> lookupBound(const BoundEnv<B>& env, Ix ix) {
    if (ix.unIx >= 0 && static_cast<std::uint64_t>(ix.unIx) < env.size()) return env.lookup(ix).value;
    outOfBoundsError(platform::text("lookupIxInBoundCtx"), env.size(), ix, {});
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

  // The entry holds the body expression, so that its node's address stays its identity.
  struct RepeatsEntry {
    Expr<B> expr;
    Repeats repeats;
  };

  Logger& logger_;
  const FreeEnv<B>& freeEnv_;
  EvalApp<B> evalAppFn_;
  mutable NodeTable<ClosedEntry, 4> closed_;
  mutable NodeTable<RepeatsEntry, 2> repeats_;
  mutable NodeTable<AppEntry, 4> apps_;
  mutable Body body_;
  // Whether the node being evaluated is reached only through nodes evaluated once (`metOnce`).
  mutable bool once_ = false;
};

// The value of an expression that is its own value without any evaluation: a universe, a builtin
// alone, a meta alone, a bound variable (read from `env`); none for anything else.
template <Vocabulary B>
std::optional<Value<B>> immediateValue(const BoundEnv<B>& env, const Expr<B>& e) {
  switch (e.kind()) {
    case ExprKind::Universe:
      return Value<B>::VUniverse(e.asUniverse()->level);
    case ExprKind::Builtin:
      return Value<B>::VBuiltin(e.asBuiltin()->builtin);
    case ExprKind::Meta:
      if (e.asMeta()->arity == 0) return Value<B>::VMeta(e.asMeta()->meta);
      return std::nullopt;
    case ExprKind::BoundVar: {
      Ix ix = e.asBoundVar()->ix;
      if (ix.unIx >= 0 && static_cast<std::uint64_t>(ix.unIx) < env.size()) return env.lookup(ix).value;
      return std::nullopt;  // the evaluator reports it
    }
    default:
      return std::nullopt;
  }
}

// Whether the arguments of the application are all immediate values (`immediateValue`).
template <Vocabulary B>
bool immediateArgs(const BoundEnv<B>& env, const node::UnsafeApp<B>& n) {
  for (const auto& a : n.args) {
    switch (a.expr.kind()) {
      case ExprKind::Universe:
      case ExprKind::Builtin:
        break;
      case ExprKind::Meta:
        if (a.expr.asMeta()->arity != 0) return false;
        break;
      case ExprKind::BoundVar: {
        const std::int64_t ix = a.expr.asBoundVar()->ix.unIx;
        if (ix < 0 || static_cast<std::uint64_t>(ix) >= env.size()) return false;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// The values of the application's arguments, all immediate (`immediateArgs`), as the evaluator
// builds them.
template <Vocabulary B>
Spine<B> immediateSpine(const BoundEnv<B>& env, const node::UnsafeApp<B>& n) {
  Spine<B> args;
  args.reserve(n.args.size());
  for (const auto& a : n.args) args.emplace_back(a.provenance, a.visibility, a.relevance, *immediateValue(env, a.expr));
  return args;
}

// A builtin applied to arguments that are all immediate values, such as the checker's instance
// goals `HasAdd ?0 ?1 ?2`: the spine is built directly and handed to the builtin's rule, by an
// evaluator that then keeps no entries. The value is the one the evaluator computes from the
// expression, which keeps nothing it could reuse for a tree this shallow. None for any other
// expression.
template <Vocabulary B>
std::optional<Value<B>> evalShallowBuiltinApp(Logger& logger, const FreeEnv<B>& freeEnv, const BoundEnv<B>& env,
                                              const node::UnsafeApp<B>& n) {
  const node::Builtin<B>* head = n.fun.asBuiltin();
  if (head == nullptr || !immediateArgs(env, n)) return std::nullopt;
  return Evaluator<B>(logger, freeEnv).builtin(head->builtin, immediateSpine(env, n));
}

}  // namespace nbe_detail

template <Vocabulary B>
Value<B> eval(Logger& logger, const FreeEnv<B>& freeEnv, const BoundEnv<B>& env, const Expr<B>& e) {
  static_assert(NormalisableBuiltin<B>);
  // A universe, a builtin alone or a meta alone (the checker's commonest types) is its own value:
  // no evaluator is set up for it.
  switch (e.kind()) {
    case ExprKind::Universe:
    case ExprKind::Builtin:
    case ExprKind::Meta:
      if (std::optional<Value<B>> v = nbe_detail::immediateValue<B>(env, e)) return std::move(*v);
      break;
    case ExprKind::UnsafeApp:
      if (std::optional<Value<B>> v = nbe_detail::evalShallowBuiltinApp<B>(logger, freeEnv, env, *e.asApp()))
        return std::move(*v);
      break;
    default:
      break;
  }
  return nbe_detail::Evaluator<B>(logger, freeEnv).evalRoot(env, e);
}

template <Vocabulary B>
std::optional<std::pair<B, Spine<B>>> evalInertBuiltinApp(const BoundEnv<B>& env, const Expr<B>& e) {
  static_assert(NormalisableBuiltin<B>);
  const node::UnsafeApp<B>* n = e.asApp();
  if (n == nullptr) return std::nullopt;
  const node::Builtin<B>* head = n->fun.asBuiltin();
  if (head == nullptr || isTypeClassOp(head->builtin) || !nbe_detail::immediateArgs(env, *n)) return std::nullopt;
  if (!std::holds_alternative<builtin::None>(evalScheme(head->builtin))) return std::nullopt;
  return std::pair<B, Spine<B>>{head->builtin, nbe_detail::immediateSpine(env, *n)};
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
