#pragma once
// Replacing solved metas by their solutions, through every term the checker keeps, and following
// chains of metas solved by other metas. The meta store is only read.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Compile/Type/Meta/Variable.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Data/Code/ExprSubst.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan::typecheck {

// Developer error "Cycle in meta solutions at ?n": a chain of solutions returned to a meta.
[[noreturn]] void metaSolutionCycleError(MetaID m);

// The meta an expression stands for: under any lambdas, a bare meta, or a meta applied to exactly
// as many arguments as its context has variables.
template <Vocabulary B>
std::optional<MetaID> metaStoodFor(const MetaStore<B>& store, const MetaSolution<B>& solution) {
  // The solution's lambdas are those of its abstraction over the meta's context, then its body's.
  const Expr<B>* body = solution.body() ? solution.body() : &solution.unnormalised();
  while (const auto* lam = body->asLam()) body = &lam->body;
  if (const auto* m = body->asMeta()) return m->meta;
  if (const auto* app = body->asApp())
    if (const auto* m = app->fun.asMeta())
      if (app->args.size() == findMetaInfo(store, m->meta).metaCtx.size()) return m->meta;
  return std::nullopt;
}

// The last meta of the chain of metas solved by metas that starts at `m`, logging "Found ?n" at
// `MaxDetail` for each step. A chain longer than the store is a cycle, a developer error.
template <Vocabulary B>
MetaID findUltimateUnsolvedMeta(Logger& logger, const MetaStore<B>& store, MetaID m) {
  std::size_t steps = 0;
  for (;;) {
    const MetaInfo<B>& info = findMetaInfo(store, m);
    if (!info.metaSolution) return m;
    std::optional<MetaID> next = metaStoodFor(store, *info.metaSolution);
    if (!next) return m;
    if (++steps > store.size()) metaSolutionCycleError(m);
    logDebugM(logger, LoggingLevel::MaxDetail, [&] { return platform::text("Found ") + quorlan::pretty(*next); });
    m = *next;
  }
}

// Shortcuts through chains of metas solved by metas. A meta solved by `\x1 .. xn. ?k x1 .. xn`
// (another meta of a context of the same size, applied to that context's variables in order) is
// a pure renaming; a walk along a run of renamings records, for each meta of the run, the
// solution of the run's last meta, which is equivalent. Solutions are never changed or taken
// back within one checker state, so a shortcut stays valid for as long as the state it belongs
// to; it is kept beside the store, never in it, so the store (and every log of it) is unchanged.
// Without them, a chain that grows one link at a time costs a walk of its whole length at every
// visit: the square of its length over a long sum.
template <Vocabulary B>
using MetaShortcuts = MetaMap<MetaSolution<B>>;

// Whether a solution over a context of n variables is `\x1 .. xn. ?k x1 .. xn` for a meta ?k
// whose own context has n variables.
template <Vocabulary B>
bool isMetaRenaming(const MetaStore<B>& store, const MetaSolution<B>& solution, std::size_t n) {
  const Expr<B>* body = nullptr;
  if (solution.body() && solution.arity() == n) {
    body = solution.body();
  } else {
    body = &solution.unnormalised();
    for (std::size_t i = 0; i < n; ++i) {
      const auto* lam = body->asLam();
      if (!lam) return false;
      body = &lam->body;
    }
  }
  const node::Meta<B>* head = nullptr;
  if (const auto* m = body->asMeta()) {
    // Bare over an empty context, or in one node over exactly the n variables in order.
    if (m->arity != n || (n != 0 && m->shift != 0)) return false;
    head = m;
  } else if (const auto* app = body->asApp()) {
    head = app->fun.asMeta();
    if (!head || app->args.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const auto* v = app->args[i].expr.asBoundVar();
      if (!v || static_cast<std::size_t>(v->ix.unIx) != n - 1 - i) return false;
    }
  } else {
    return false;
  }
  const MetaInfo<B>* target = store.find(head->meta);
  return target && target->metaCtx.size() == n;
}

// One walk along a chain of solved metas: gives the solution to follow at each step (the
// shortcut, where there is one and the meta is applied to its whole context) and, when the walk
// leaves a run of renamings, points every meta of the run but the last at the last one's solution.
template <Vocabulary B>
class ShortcutWalk {
 public:
  ShortcutWalk(const MetaStore<B>& store, MetaShortcuts<B>* shortcuts) : store_(store), shortcuts_(shortcuts) {}
  ShortcutWalk(const ShortcutWalk&) = delete;
  ShortcutWalk& operator=(const ShortcutWalk&) = delete;

  // The solution of the solved meta m, applied to `args` arguments, to follow.
  MetaSolution<B> step(MetaID m, const MetaInfo<B>& info, std::size_t args) {
    if (!shortcuts_) return *info.metaSolution;
    const std::size_t n = info.metaCtx.size();
    const MetaSolution<B>* found = args == n ? shortcuts_->find(m) : nullptr;
    MetaSolution<B> solution = found ? *found : *info.metaSolution;
    if (args == n && isMetaRenaming(store_, solution, n)) {
      if (!run_.empty() && runSize_ != n) close();
      run_.push_back(m);
      runSize_ = n;
      runEnd_ = solution;
    } else {
      close();
    }
    return solution;
  }

  // The walk has left the run (or ended).
  void close() {
    if (run_.size() >= 2)
      for (std::size_t i = 0; i + 1 < run_.size(); ++i) {
        const MetaSolution<B>* old = shortcuts_->find(run_[i]);
        if (!old || !old->sameSolution(*runEnd_))
          *shortcuts_ = shortcuts_->insert(run_[i], *runEnd_);
      }
    run_.clear();
  }

 private:
  const MetaStore<B>& store_;
  MetaShortcuts<B>* shortcuts_;
  std::vector<MetaID> run_;  // consecutive renamings, all over contexts of size runSize_
  std::size_t runSize_ = 0;
  std::optional<MetaSolution<B>> runEnd_;  // the solution of the run's last meta
};

// The substitution of solved metas through expressions at a binding depth: needs only the store,
// and goes faster along long chains of metas solved by metas when given the state's shortcuts.
template <Vocabulary B>
class ExprMetaSubst {
 public:
  explicit ExprMetaSubst(const MetaStore<B>& store, MetaShortcuts<B>* shortcuts = nullptr)
      : store_(store), shortcuts_(shortcuts) {}

  // A deep expression (a long sum nests one application per term) makes as deep a recursion, so
  // each form is substituted in a frame of its own: one level of an application takes the frame of
  // `atApp` alone.
  Expr<B> at(Lv d, const Expr<B>& e) const {
    if (!e.hasMeta()) return e;  // nothing to replace: the very same node
    switch (e.kind()) {
      case ExprKind::Meta:
        return atMeta(d, e);
      case ExprKind::UnsafeApp:
        return e.asApp()->fun.asMeta() ? atMetaApp(d, e) : atApp(d, e);
      case ExprKind::Pi:
        return atPi(d, e);
      case ExprKind::Lam:
        return atLam(d, e);
      case ExprKind::Let:
        return atLet(d, e);
      case ExprKind::Record:
        return atRecord(d, e);
      case ExprKind::RecordAcc:
        return atRecordAcc(d, e);
      default:
        return e;
    }
  }

  ExprArg<B> at(Lv d, const ExprArg<B>& a) const { return ExprArg<B>{a.provenance, a.visibility, a.relevance, at(d, a.expr)}; }
  ExprBinder<B> at(Lv d, const ExprBinder<B>& b) const { return withType(b, at(d, b.type)); }

 private:
  static ExprBinder<B> withType(const ExprBinder<B>& b, Expr<B> type) {
    return ExprBinder<B>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
  }

  [[gnu::noinline]] Expr<B> atMeta(Lv d, const Expr<B>& e) const {
    const auto& n = *e.asMeta();
    if (n.arity == 0)
      if (const Expr<B>* solution = closedSolutionOf(n.meta)) return at(d, *solution);
    return metaApp(d, n.provenance, n.meta, {}, &e, Context{n.arity, n.shift}, n.argProvenance(), n.varProvenance());
  }

  // An application headed by a meta.
  [[gnu::noinline]] Expr<B> atMetaApp(Lv d, const Expr<B>& e) const {
    const auto* app = e.asApp();
    const auto* m = app->fun.asMeta();
    return metaApp(d, m->provenance, m->meta, app->args, &e);
  }

  // An application headed by anything else.
  [[gnu::noinline]] Expr<B> atApp(Lv d, const Expr<B>& e) const {
    const auto* app = e.asApp();
    Expr<B> fun = at(d, app->fun);
    std::optional<std::vector<ExprArg<B>>> out;
    for (std::size_t i = 0; i < app->args.size(); ++i) takeArg(out, app->args, i, at(d, app->args[i].expr));
    return rebuiltApp(e, fun, out);
  }

  // The application `e` with the function `fun` and the arguments `out` (when any changed),
  // substituted: `e` itself when nothing changed.
  [[gnu::noinline]] static Expr<B> rebuiltApp(const Expr<B>& e, const Expr<B>& fun,
                                              std::optional<std::vector<ExprArg<B>>>& out) {
    if (out) return normApp(fun, std::move(*out));
    const auto* app = e.asApp();
    if (fun.sameNode(app->fun)) return e;
    return normApp(fun, app->args);
  }

  // Takes `x`, the argument i of `in` substituted: once one argument changed, `out` holds the new
  // list (the arguments before it as they were). The recursion into each argument stays in the
  // caller's frame; this one is gone before the next.
  [[gnu::noinline]] static void takeArg(std::optional<std::vector<ExprArg<B>>>& out, const std::vector<ExprArg<B>>& in,
                                        std::size_t i, Expr<B>&& x) {
    if (!out) {
      if (x.sameNode(in[i].expr)) return;
      out.emplace();
      out->reserve(in.size());
      out->insert(out->end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(i));
    }
    out->push_back(ExprArg<B>{in[i].provenance, in[i].visibility, in[i].relevance, std::move(x)});
  }

  // Binders and their bodies: the parts substituted here, the node rebuilt (when a part changed) in
  // a frame of its own.
  [[gnu::noinline]] Expr<B> atPi(Lv d, const Expr<B>& e) const {
    const auto* pi = e.asPi();
    Expr<B> type = at(d, pi->binder.type);
    return rebuiltPi(e, std::move(type), at(Lv(d.unLv + 1), pi->result));
  }
  [[gnu::noinline]] static Expr<B> rebuiltPi(const Expr<B>& e, Expr<B>&& type, Expr<B>&& body) {
    const auto* pi = e.asPi();
    if (type.sameNode(pi->binder.type) && body.sameNode(pi->result)) return e;
    return Expr<B>::Pi(pi->provenance, withType(pi->binder, std::move(type)), std::move(body));
  }

  [[gnu::noinline]] Expr<B> atLam(Lv d, const Expr<B>& e) const {
    const auto* lam = e.asLam();
    Expr<B> type = at(d, lam->binder.type);
    return rebuiltLam(e, std::move(type), at(Lv(d.unLv + 1), lam->body));
  }
  [[gnu::noinline]] static Expr<B> rebuiltLam(const Expr<B>& e, Expr<B>&& type, Expr<B>&& body) {
    const auto* lam = e.asLam();
    if (type.sameNode(lam->binder.type) && body.sameNode(lam->body)) return e;
    return Expr<B>::Lam(lam->provenance, withType(lam->binder, std::move(type)), std::move(body));
  }

  [[gnu::noinline]] Expr<B> atLet(Lv d, const Expr<B>& e) const {
    const auto* let = e.asLet();
    Expr<B> bound = at(d, let->bound);
    Expr<B> type = at(d, let->binder.type);
    return rebuiltLet(e, std::move(bound), std::move(type), at(Lv(d.unLv + 1), let->body));
  }
  [[gnu::noinline]] static Expr<B> rebuiltLet(const Expr<B>& e, Expr<B>&& bound, Expr<B>&& type, Expr<B>&& body) {
    const auto* let = e.asLet();
    if (bound.sameNode(let->bound) && type.sameNode(let->binder.type) && body.sameNode(let->body)) return e;
    return Expr<B>::Let(let->provenance, std::move(bound), withType(let->binder, std::move(type)), std::move(body));
  }

  [[gnu::noinline]] Expr<B> atRecord(Lv d, const Expr<B>& e) const {
    const auto* r = e.asRecord();
    bool same = true;
    ExprFields<B> fields;
    fields.reserve(r->fields.size());
    for (const auto& [name, x] : r->fields) {
      fields.emplace_back(name, at(d, x));
      same = same && fields.back().second.sameNode(x);
    }
    if (same) return e;
    return Expr<B>::Record(r->provenance, r->identifier, std::move(fields));
  }

  [[gnu::noinline]] Expr<B> atRecordAcc(Lv d, const Expr<B>& e) const {
    return rebuiltRecordAcc(e, at(d, e.asRecordAcc()->record));
  }
  [[gnu::noinline]] static Expr<B> rebuiltRecordAcc(const Expr<B>& e, Expr<B>&& record) {
    const auto* r = e.asRecordAcc();
    if (record.sameNode(r->record)) return e;
    return Expr<B>::RecordAcc(r->provenance, std::move(record), r->identifier, r->field);
  }

  // The arguments substituted; `same` stays true when none changes, and then (when it was true on
  // entry) no list is built: the caller keeps the node it has.
  std::vector<ExprArg<B>> args(Lv d, const std::vector<ExprArg<B>>& in, bool& same) const {
    std::optional<std::vector<ExprArg<B>>> out = changedArgs(d, in);
    if (out) {
      same = false;
      return std::move(*out);
    }
    if (same) return {};
    return in;
  }

 public:
  // The arguments substituted, when one of them changes; none when all stay the very same nodes.
  // The list is made from the first argument that changes on.
  std::optional<std::vector<ExprArg<B>>> changedArgs(Lv d, const std::vector<ExprArg<B>>& in) const {
    std::optional<std::vector<ExprArg<B>>> out;
    for (std::size_t i = 0; i < in.size(); ++i) takeArg(out, in, i, at(d, in[i].expr));
    return out;
  }

 private:

  // What `metaApp` ends up instantiating a bare occurrence of m with, found without its walk, in
  // the commonest cases: m, over the empty context, is solved by a closed expression not headed by
  // a meta, or by another such meta that is. Null in every other case. No walk records a shortcut
  // for these metas: a solution that is no renaming gives none, and a single renaming followed by
  // one makes a run too short to record (solutions never change within a state, so that holds at
  // every walk). What the loop would substitute next is then the very same expression.
  const Expr<B>* closedSolutionOf(MetaID m, bool followRenaming = true) const {
    const MetaInfo<B>& info = findMetaInfo(store_, m);
    if (!info.metaSolution || !info.metaCtx.empty() || info.metaSolution->arity() != 0) return nullptr;
    const Expr<B>* body = info.metaSolution->body();
    if (!body || body->looseBound() != 0) return nullptr;
    if (const auto* next = body->asMeta())
      return followRenaming && next->arity == 0 ? closedSolutionOf(next->meta, false) : nullptr;
    if (const auto* app = body->asApp(); app && app->fun.asMeta()) return nullptr;
    return body;
  }

  // The variables a meta in one node is applied to (see `node::Meta`); arity 0 for none.
  struct Context {
    std::uint32_t arity = 0;
    std::uint32_t shift = 0;
  };

  // The meta m (at provenance p) applied to `args`, or in one node to the variables of `context`;
  // `original` is the node being replaced. A solution is lifted to depth d, instantiated with the
  // arguments and substituted again; a head that is again a solved meta is followed in this loop
  // rather than by recursion. Runs of pure renamings met on the way are recorded as shortcuts.
  Expr<B> metaApp(Lv d, Provenance p, MetaID m, std::vector<ExprArg<B>> args, const Expr<B>* original,
                  Context context = {}, Provenance argProvenance = {}, Provenance vars = {}) const {
    std::size_t steps = 0;
    ShortcutWalk<B> walk(store_, shortcuts_);
    for (;;) {
      const MetaInfo<B>& info = findMetaInfo(store_, m);
      if (!info.metaSolution && context.arity > 0) {
        walk.close();
        if (original) return *original;
        return Expr<B>::MetaOverContext(std::move(p), m, context.arity, context.shift, argProvenance, vars);
      }
      if (!info.metaSolution) {
        walk.close();
        bool same = original != nullptr;
        std::vector<ExprArg<B>> newArgs = this->args(d, args, same);
        if (same) return *original;
        Expr<B> head = Expr<B>::Meta(std::move(p), m);
        if (newArgs.empty()) return head;
        return Expr<B>::UnsafeApp(std::move(head), std::move(newArgs));
      }
      if (++steps > store_.size()) metaSolutionCycleError(m);
      Lv n(static_cast<std::int64_t>(info.metaCtx.size()));
      const MetaSolution<B> found = walk.step(m, info, context.arity > 0 ? context.arity : args.size());
      const Expr<B>* body = found.body();
      if (context.arity > 0 && !(body && found.arity() == context.arity && body->looseBound() <= found.arity())) {
        // Instantiated argument by argument below.
        args = metaContextArgs(node::Meta<B>{p, m, context.arity, context.shift, node::MetaArgProvenances(p, argProvenance, vars)});
        context = {};
      }
      Expr<B> inst = [&] {
        // Over its own context, the body instantiated with the arguments x(shift+arity-1) ..
        // x(shift): each index i of the body becomes the variable shift + i of the arguments'
        // provenance, without building the arguments.
        if (context.arity > 0) return instantiateOverContext(*body, context, vars);
        if (body && args.size() >= found.arity() && body->looseBound() <= found.arity())
          // The abstraction is closed (no lifting changes it) and all its lambdas meet an
          // argument: the body instantiated with them is the same expression.
          return substArgsUnder(*body, found.arity(), args);
        Expr<B> solution = found.unnormalised();
        if (d.unLv != n.unLv) solution = liftDBIndices(Lv(d.unLv - n.unLv), solution);
        return args.empty() ? solution : substArgs(solution, args);
      }();
      original = nullptr;
      if (const auto* head = inst.asMeta()) {
        p = head->provenance;
        m = head->meta;
        args.clear();
        context = Context{head->arity, head->shift};
        argProvenance = head->argProvenance();
        vars = head->varProvenance();
        continue;
      }
      if (const auto* app = inst.asApp())
        if (const auto* head = app->fun.asMeta()) {
          p = head->provenance;
          m = head->meta;
          args = app->args;
          context = {};
          continue;
        }
      walk.close();
      return at(d, inst);
    }
  }

  // `body`, over a context of `context.arity` variables, instantiated with the variables
  // x(shift+arity-1) .. x(shift) of provenance `vars`, as `substArgsUnder` does with those arguments.
  static Expr<B> instantiateOverContext(const Expr<B>& body, Context context, const Provenance& vars) {
    const auto n = static_cast<std::int64_t>(context.arity);
    const auto shift = static_cast<std::int64_t>(context.shift);
    return subst(body, SubstEnv<B>{Lv(0),
                                   [n, shift, &vars](Ix i) -> SubstResult<B> {
                                     if (i.unIx < n) return Expr<B>::BoundVar(vars, Ix(shift + i.unIx));
                                     // Unchecked: the depth added afterwards is checked.
                                     return Ix::unchecked(i.unIx - n);
                                   },
                                   SubstWindow{0, n, -n, vars, shift}});
  }

  const MetaStore<B>& store_;
  MetaShortcuts<B>* shortcuts_;
};

// The substitution of solved metas through every term the checker keeps. `at` substitutes a term
// that lives under a bound context of the given depth; `raw` a closed term. Values are evaluated
// again as their metas are replaced, against the declaration environment.
template <Vocabulary B>
class MetaSubstitution {
 public:
  // Given the state's shortcuts, long chains of metas solved by metas are followed through them
  // (and the walks record new ones), in expressions and in values alike.
  MetaSubstitution(Logger& logger, FreeEnv<B> freeEnv, const MetaStore<B>& store,
                   MetaShortcuts<B>* shortcuts = nullptr)
      : logger_(logger), freeEnv_(std::move(freeEnv)), store_(store), exprs_(store, shortcuts), shortcuts_(shortcuts) {}

  Expr<B> at(Lv d, const Expr<B>& e) const { return exprs_.at(d, e); }

  Value<B> at(Lv d, const Value<B>& v) const {
    switch (v.kind()) {
      case ValueKind::VUniverse:
        return v;
      case ValueKind::VMeta: {
        const auto* m = v.asVMeta();
        const MetaInfo<B>& info = findMetaInfo(store_, m->meta);
        // A prefix of levels holds bound variables only, which no substitution changes; one taken
        // from an environment is spelt out, its values substituted.
        if (!info.metaSolution) {
          LevelPrefixView<B> n(*m);
          return Value<B>::VMetaOverContext(n->meta, n->prefix, n->prefixProvenance(), spine(d, n->rest()));
        }
        if (shortcuts_ && metaSpineSize(*m) == 0) return bareSolvedMeta(d, m->meta);
        // A solved meta: its solution's value, substituted, applied to the spine as it stands.
        if (++solvedDepth_ > store_.size()) metaSolutionCycleError(m->meta);
        if (info.metaSolution->appliesDirectly(*m)) {
          // The value of the lambdas, substituted and applied, without building them: the body
          // substituted under them, evaluated with the arguments. (The environment the solution
          // was made in holds only variables, which no substitution changes.)
          const std::size_t n = info.metaSolution->arity();
          Expr<B> body = exprs_.at(Lv(d.unLv + static_cast<std::int64_t>(n)), *info.metaSolution->body());
          Value<B> out = info.metaSolution->bodyApplied(logger_, freeEnv_, body, *m);
          --solvedDepth_;
          return out;
        }
        Value<B> solution = at(d, info.metaSolution->normalised(logger_, freeEnv_));
        --solvedDepth_;
        if (metaSpineSize(*m) == 0) return solution;
        return normaliseApp<B>(logger_, freeEnv_, solution, *MetaSpineView<B>(*m));
      }
      case ValueKind::VFreeVar:
        return Value<B>::VFreeVar(v.asVFreeVar()->identifier, spine(d, v.asVFreeVar()->spine));
      case ValueKind::VBoundVar:
        return Value<B>::VBoundVar(v.asVBoundVar()->level, spine(d, v.asVBoundVar()->spine));
      case ValueKind::VBuiltin:
        return evalBuiltin<B>(logger_, freeEnv_, v.asVBuiltin()->builtin, spine(d, v.asVBuiltin()->spine));
      case ValueKind::VLam: {
        const auto* lam = v.asVLam();
        ValueBinder<B> binder = at(d, lam->binder);
        return Value<B>::VLam(std::move(binder), at(Lv(d.unLv + 1), lam->closure));
      }
      case ValueKind::VPi: {
        const auto* pi = v.asVPi();
        ValueBinder<B> binder = at(d, pi->binder);
        return Value<B>::VPi(std::move(binder), at(Lv(d.unLv + 1), pi->closure));
      }
      case ValueKind::VRecord: {
        const auto* r = v.asVRecord();
        std::vector<std::pair<FieldName, Value<B>>> fields;
        for (const auto& [name, x] : r->fields.entries()) fields.emplace_back(name, at(d, x));
        return Value<B>::VRecord(r->identifier, syntax::FieldMap<Value<B>>(std::move(fields)));
      }
      case ValueKind::VRecordAcc: {
        const auto* r = v.asVRecordAcc();
        return Value<B>::VRecordAcc(at(d, r->record), r->identifier, r->field);
      }
    }
    return v;
  }

  // The environment's values, then the body, all at the closure's own depth.
  Closure<B> at(Lv d, const Closure<B>& c) const {
    std::vector<EnvEntry<B>> entries = c.env.toVector();
    std::vector<Value<B>> values;
    values.reserve(entries.size());
    for (const auto& e : entries) values.push_back(at(d, e.value));
    BoundEnv<B> env;
    for (std::size_t i = entries.size(); i-- > 0;) env = env.extended(EnvEntry<B>{entries[i].binder, values[i]});
    return Closure<B>{std::move(env), at(d, c.body)};
  }

  GluedExpr<B> at(Lv d, const GluedExpr<B>& g) const {
    Expr<B> e = at(d, g.unnormalised);
    return Glued(std::move(e), at(d, g.normalised));
  }
  template <class T>
  syntax::Arg<T> at(Lv d, const syntax::Arg<T>& a) const {
    return syntax::Arg<T>{a.provenance, a.visibility, a.relevance, at(d, a.expr)};
  }
  template <class T>
  syntax::Binder<T> at(Lv d, const syntax::Binder<T>& b) const {
    return syntax::Binder<T>{b.provenance, b.displayForm, b.visibility, b.relevance, at(d, b.type)};
  }
  template <class T>
  std::optional<T> at(Lv d, const std::optional<T>& x) const {
    if (!x) return std::nullopt;
    return at(d, *x);
  }
  template <class A, class T>
  std::pair<A, T> at(Lv d, const std::pair<A, T>& x) const {
    return {x.first, at(d, x.second)};
  }
  template <class T>
  std::vector<T> at(Lv d, const std::vector<T>& xs) const {
    std::vector<T> out;
    out.reserve(xs.size());
    for (const auto& x : xs) out.push_back(at(d, x));
    return out;
  }
  InstanceTypeRestrictionOrigin<B> at(Lv d, const InstanceTypeRestrictionOrigin<B>& o) const {
    InstanceTypeRestrictionOrigin<B> out = o;
    out.origin.restrictedDeclType = at(d, o.origin.restrictedDeclType);
    return out;
  }
  SharedTypeRestrictionOrigin<B> at(Lv d, const SharedTypeRestrictionOrigin<B>& o) const { return at(d, o.get()); }
  // The operation's arguments stay the very same shared list when no solved meta occurs in them.
  ArgOrigin<B> at(Lv d, const ArgOrigin<B>& o) const {
    Expr<B> op = at(d, o.checkedInstanceOp);
    std::optional<std::vector<ExprArg<B>>> changed = exprs_.changedArgs(d, o.checkedInstanceOpArgs.get());
    SharedArgs<B> args = changed ? SharedArgs<B>(std::move(*changed)) : o.checkedInstanceOpArgs;
    Expr<B> opType = at(d, o.checkedInstanceOpType);
    return ArgOrigin<B>{std::move(op), std::move(args), std::move(opType), at(d, o.checkedInstanceType)};
  }
  InstanceConstraintOrigin<B> at(Lv d, const InstanceConstraintOrigin<B>& o) const {
    return std::visit([&](const auto& x) { return InstanceConstraintOrigin<B>(at(d, x)); }, o);
  }
  InstanceGoal<B> at(Lv d, const InstanceGoal<B>& g) const {
    return InstanceGoal<B>{g.goalTelescope, g.goalHead, spine(d, g.goalSpine)};
  }
  // The solution meta becomes the end of its chain of metas solved by metas.
  Resolve<B> at(Lv d, const Resolve<B>& r) const {
    InstanceConstraintOrigin<B> origin = at(d, r.instanceOrigin);
    MetaID solution = findUltimateUnsolvedMeta(logger_, store_, r.instanceSolution);
    return Resolve<B>{std::move(origin), solution, r.instanceRelevance, at(d, r.instanceGoal)};
  }

  // ---- Closed terms ----
  syntax::GenericDecl<Expr<B>> raw(const syntax::GenericDecl<Expr<B>>& decl) const {
    return syntax::traverseDecl([&](const Expr<B>& e) { return at(Lv(0), e); }, decl);
  }
  template <class T>
  std::vector<T> raw(const std::vector<T>& xs) const {
    std::vector<T> out;
    out.reserve(xs.size());
    for (const auto& x : xs) out.push_back(raw(x));
    return out;
  }
  // The object at the depth of its context; the context unchanged.
  template <class C>
  WithCtx<B, C> raw(const WithCtx<B, C>& c) const {
    return WithContext(at(Lv(static_cast<std::int64_t>(c.contextOf.boundContext.size())), c.objectIn), c.contextOf);
  }
  // Every entry's type, then its solution, at the depth of its context.
  MetaStore<B> raw(const MetaStore<B>& store) const {
    return store.map([&](const MetaInfo<B>& info) {
      MetaInfo<B> out = info;
      Lv d(static_cast<std::int64_t>(info.metaCtx.size()));
      out.metaType = at(d, info.metaType);
      if (info.metaSolution)
        out.metaSolution = MetaSolution<B>(at(d, info.metaSolution->glued(logger_, freeEnv_)), info.metaCtx.size());
      return out;
    });
  }

 private:
  // The solved meta m without arguments. A chain of metas solved by bare metas is followed in a
  // loop, through the shortcuts, to its first meta that is unsolved or solved by anything else;
  // that one is substituted as any other. The value is the one the step-by-step substitution gives:
  // each link only names the next meta, and a shortcut names a later meta of the same chain. Step
  // by step, a chain grown one link at a time costs its whole length at every visit.
  Value<B> bareSolvedMeta(Lv d, MetaID m) const {
    ShortcutWalk<B> walk(store_, shortcuts_);
    std::size_t steps = 0;
    for (;;) {
      const MetaInfo<B>& info = findMetaInfo(store_, m);
      if (!info.metaSolution) {
        walk.close();
        return Value<B>::VMeta(m, {});
      }
      if (++steps > store_.size()) metaSolutionCycleError(m);
      const MetaSolution<B> solution = walk.step(m, info, 0);
      const Value<B>& value = solution.normalised(logger_, freeEnv_);
      if (const auto* next = value.asVMeta(); next && metaSpineSize(*next) == 0) {
        m = next->meta;
        continue;
      }
      walk.close();
      if (++solvedDepth_ > store_.size()) metaSolutionCycleError(m);
      Value<B> out = at(d, value);
      --solvedDepth_;
      return out;
    }
  }

  Spine<B> spine(Lv d, const Spine<B>& s) const {
    Spine<B> out;
    out.reserve(s.size());
    for (const auto& a : s) out.push_back(ValueArg<B>{a.provenance, a.visibility, a.relevance, at(d, a.expr)});
    return out;
  }

  Logger& logger_;
  FreeEnv<B> freeEnv_;
  const MetaStore<B>& store_;
  ExprMetaSubst<B> exprs_;
  MetaShortcuts<B>* shortcuts_;
  mutable std::size_t solvedDepth_ = 0;
};

template <Vocabulary B, class T>
T substAt(Logger& logger, const FreeEnv<B>& freeEnv, Lv d, const MetaStore<B>& store, const T& x,
          MetaShortcuts<B>* shortcuts = nullptr) {
  return MetaSubstitution<B>(logger, freeEnv, store, shortcuts).at(d, x);
}
template <Vocabulary B, class T>
T subst(Logger& logger, const FreeEnv<B>& freeEnv, const MetaStore<B>& store, const T& x,
        MetaShortcuts<B>* shortcuts = nullptr) {
  return MetaSubstitution<B>(logger, freeEnv, store, shortcuts).raw(x);
}

}  // namespace quorlan::typecheck
