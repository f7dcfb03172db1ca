#pragma once
// What the checker records about each meta-variable, the pure operations on those records and on
// the meta store, and the collection of the metas occurring in a term.

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Normalise/NBE.hpp"
#include "Compile/Type/Core.hpp"
#include "Compile/Type/Meta/Map.hpp"
#include "Compile/Type/WorkCounters.hpp"
#include "Data/BoundCtx.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan::typecheck {

// How a binder standing for a context variable is shown: the variable's name, "_" for one without.
template <class T>
syntax::BinderDisplayForm ctxBinderForm(const syntax::Binder<T>& b) {
  return syntax::BinderDisplayForm{syntax::OnlyName{syntax::nameOf(b).value_or("_")}, true};
}

// One explicit lambda per variable, outermost variable outermost; "_" for a variable without a
// name; the placeholder type `Type 0`.
template <Vocabulary B>
Expr<B> abstractOverCtx(const BoundCtx<Expr<B>>& ctx, const Expr<B>& e) {
  if (ctx.empty()) return e;
  Expr<B> out = e;
  const Expr<B> type = Expr<B>::Universe(noProvenance, UniverseLevel(0));  // one node for every binder
  for (const auto& b : ctx) {  // innermost first: the innermost lambda is built first
    ExprBinder<B> binder{noProvenance, ctxBinderForm(b),
                         syntax::Explicit, b.relevance, type};
    out = Expr<B>::Lam(noProvenance, std::move(binder), std::move(out));
  }
  return out;
}

template <Vocabulary B>
class OptionalMetaSolution;

// Whether evaluating `e` only wraps one node, in any environment: a builtin, a universe or a meta
// without arguments. Such an evaluation cannot fail.
template <Vocabulary B>
bool evaluatesWithoutWork(const Expr<B>& e) {
  switch (e.kind()) {
    case ExprKind::Builtin:
    case ExprKind::Universe:
      return true;
    case ExprKind::Meta:
      return e.asMeta()->arity == 0;
    default:
      return false;
  }
}

// A meta's solution. It is the expression the meta was solved with, over the meta's own context
// (its `body`), abstracted over that context as one lambda per variable (`unnormalised()`), with
// the value of that abstraction in the environment the meta was solved in (`normalised(..)`).
// The abstraction costs one node per variable of the context, and most solutions are only ever
// instantiated with the very variables of that context: so it is built on first use only, and
// kept, shared by every copy of the solution (a solution never changes once made). Instantiating
// the body directly (`body()`, `arity()`) gives the same expression as instantiating the lambdas.
// Over the empty context the abstraction is the body itself.
// The copies share one cell counted by `LocalRc`: a solution lives in one checker's state and is
// made, read and dropped by the thread that runs that checker.
template <Vocabulary B>
class MetaSolution {
 public:
  // A solution whose abstraction (and value) is already known; its body is what lies under its
  // first `arity` lambdas, when it has that many.
  MetaSolution(GluedExpr<B> glued, std::size_t arity = 0) : cell_(LocalRc<Cell>::make()) {
    const Expr<B>* under = &glued.unnormalised;
    std::size_t k = 0;
    while (k < arity && under->asLam()) {
      under = &under->asLam()->body;
      ++k;
    }
    if (k == arity) {
      cell_->setBody(*under);
      cell_->arity = arity;
    }
    cell_->setAbstracted(std::move(glued.unnormalised));
    cell_->setValue(std::move(glued.normalised));
  }

  // The solution `body` over the meta's context `metaCtx`, made in the context `solvedIn`.
  static MetaSolution over(Expr<B> body, BoundCtx<Expr<B>> metaCtx, BoundCtx<Expr<B>> solvedIn) {
    MetaSolution out;
    out.cell_->arity = metaCtx.size();
    if (metaCtx.empty()) out.cell_->setAbstracted(body);
    out.cell_->setBody(std::move(body));
    out.cell_->metaCtx = std::move(metaCtx);
    out.cell_->solvedIn = std::move(solvedIn);
    return out;
  }

  // The expression under the solution's `arity()` lambdas; none when that is not known.
  const Expr<B>* body() const { return cell_->body(); }
  std::size_t arity() const { return cell_->arity; }

  // The solution abstracted over the meta's context.
  const Expr<B>& unnormalised() const {
    if (!cell_->abstracted()) {
      cell_->setAbstracted(abstractOverCtx<B>(cell_->metaCtx, *cell_->body()));
      checkerWork().solutionLambdas += static_cast<std::int64_t>(cell_->metaCtx.size());
    }
    return *cell_->abstracted();
  }
  // Its value, evaluated against the declarations of `freeEnv` in the context it was made in.
  const Value<B>& normalised(Logger& logger, const FreeEnv<B>& freeEnv) const {
    if (!cell_->value())
      cell_->setValue(normaliseInEnv<B>(logger, freeEnv, boundContextToEnv<B>(cell_->solvedIn), unnormalised()));
    return *cell_->value();
  }
  // The value of the solution applied to `spine`: `evalApp(normalised(..), spine)`. When every
  // lambda of the abstraction meets an explicit argument, that is the body evaluated in the
  // environment the solution was made in extended by those arguments (what applying the lambdas
  // one by one does), applied to the arguments left: the lambdas are not built.
  Value<B> applied(Logger& logger, const FreeEnv<B>& freeEnv, const Spine<B>& spine) const {
    if (!appliesDirectly(spine)) return evalApp<B>(logger, freeEnv, normalised(logger, freeEnv), spine);
    return bodyApplied(logger, freeEnv, *cell_->body(), spine);
  }

  // Whether `applied` and `bodyApplied` take the body rather than the lambdas: the body is known,
  // the lambdas are not built yet, and each of them meets an explicit argument of `spine`.
  bool appliesDirectly(const Spine<B>& spine) const {
    const std::size_t n = cell_->arity;
    if (!cell_->body() || n == 0 || spine.size() < n || cell_->abstracted()) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (!syntax::isExplicit(spine[i].visibility)) return false;
    return true;
  }

  // `body` (the body, or one derived from it under the same lambdas) evaluated in the environment
  // the solution was made in, extended by the first `arity()` arguments of `spine` as the
  // abstraction's lambdas bind them, and applied to the rest. Only when `appliesDirectly(spine)`.
  Value<B> bodyApplied(Logger& logger, const FreeEnv<B>& freeEnv, const Expr<B>& body, const Spine<B>& spine) const {
    const std::size_t n = cell_->arity;
    std::vector<const ExprBinder<B>*> binders(n);  // outermost first
    std::size_t k = n;
    for (const auto& b : cell_->metaCtx) binders[--k] = &b;
    BoundEnv<B> env = boundContextToEnv<B>(cell_->solvedIn);
    for (std::size_t i = 0; i < n; ++i) {
      const ExprBinder<B>& b = *binders[i];
      EnvBinder binder{noProvenance,
                       ctxBinderForm(b),
                       syntax::Explicit, b.relevance, std::monostate{}};
      env = env.extended(EnvEntry<B>{std::move(binder), spine[i].expr});
    }
    Value<B> v = eval<B>(logger, freeEnv, env, body);
    if (spine.size() == n) return v;
    return evalApp<B>(logger, freeEnv, v, Spine<B>(spine.begin() + static_cast<std::ptrdiff_t>(n), spine.end()));
  }

  // As `applied`, to the spine of the meta application `m`. Where its prefix covers the
  // abstraction's lambdas and the body refers to nothing outside the meta's context, the body is
  // evaluated in the identity environment of that context: the arguments are the variables
  // themselves, and no spine is built.
  Value<B> applied(Logger& logger, const FreeEnv<B>& freeEnv, const vnode::VMeta<B>& m) const {
    if (!appliesDirectly(m)) return evalApp<B>(logger, freeEnv, normalised(logger, freeEnv), *MetaSpineView<B>(m));
    return bodyApplied(logger, freeEnv, *cell_->body(), m);
  }
  bool appliesDirectly(const vnode::VMeta<B>& m) const {
    const std::size_t n = cell_->arity;
    if (!cell_->body() || n == 0 || metaSpineSize(m) < n || cell_->abstracted()) return false;
    for (std::size_t i = m.prefix; i < n; ++i)
      if (!syntax::isExplicit(m.rest()[i - m.prefix].visibility)) return false;
    return true;
  }
  Value<B> bodyApplied(Logger& logger, const FreeEnv<B>& freeEnv, const Expr<B>& body, const vnode::VMeta<B>& m) const {
    const std::size_t n = cell_->arity;
    // A prefix of values (not variables) can be skipped only by a body that reads no argument.
    if (m.prefix < n || body.looseBound() > n || (!m.prefixEnv().empty() && body.looseBound() > 0))
      return bodyApplied(logger, freeEnv, body, *MetaSpineView<B>(m));
    Value<B> v = eval<B>(logger, freeEnv, identityEnv(), body);
    if (metaSpineSize(m) == n) return v;
    return evalApp<B>(logger, freeEnv, v, metaSpineFrom(m, n));
  }

  GluedExpr<B> glued(Logger& logger, const FreeEnv<B>& freeEnv) const {
    const Value<B>& v = normalised(logger, freeEnv);
    return Glued(unnormalised(), v);
  }

  // Whether both are copies of one solution.
  bool sameSolution(const MetaSolution& other) const { return cell_ == other.cell_; }

 private:
  friend class OptionalMetaSolution<B>;
  MetaSolution() : cell_(LocalRc<Cell>::make()) {}
  // No solution: the state `OptionalMetaSolution` keeps for an unsolved meta.
  explicit MetaSolution(std::nullptr_t) {}

  // The meta's context as the environment `bodyApplied` extends the solved-in one with, the
  // variables standing for themselves; the last one built is kept, as the metas of one context
  // come in runs.
  BoundEnv<B> identityEnv() const {
    thread_local ContextEnvCache<B, Expr<B>> last;
    return contextToEnvVia(last, cell_->metaCtx, [](const ExprBinder<B>& b) {
      return EnvBinder{noProvenance, ctxBinderForm(b), syntax::Explicit, b.relevance, std::monostate{}};
    });
  }

  // The body, the abstraction and the value, each known or not: the marks of which are known share
  // one byte beside the count, so that a solution (a long sum makes two per term) takes 56 bytes
  // where three optionals took 80.
  struct Cell {
    // Room for a handle built once it is known.
    template <class T>
    union Slot {
      Slot() {}
      ~Slot() {}
      T held;
    };
    enum : std::uint8_t { hasBody = 1, hasAbstracted = 2, hasValue = 4 };

    Cell() = default;
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;
    ~Cell() {
      if (known & hasBody) std::destroy_at(&body_.held);
      if (known & hasAbstracted) std::destroy_at(&abstracted_.held);
      if (known & hasValue) std::destroy_at(&value_.held);
    }

    const Expr<B>* body() const { return known & hasBody ? &body_.held : nullptr; }
    const Expr<B>* abstracted() const { return known & hasAbstracted ? &abstracted_.held : nullptr; }
    const Value<B>* value() const { return known & hasValue ? &value_.held : nullptr; }
    void setBody(Expr<B> e) { set(body_, hasBody, std::move(e)); }
    void setAbstracted(Expr<B> e) { set(abstracted_, hasAbstracted, std::move(e)); }
    void setValue(Value<B> v) { set(value_, hasValue, std::move(v)); }

    template <class T>
    void set(Slot<T>& slot, std::uint8_t mark, T x) {
      if (known & mark) {
        slot.held = std::move(x);
        return;
      }
      std::construct_at(&slot.held, std::move(x));
      known |= mark;
    }

    mutable std::uint32_t holders = 0;
    std::uint8_t known = 0;
    std::size_t arity = 0;
    BoundCtx<Expr<B>> metaCtx;   // to abstract over, when the abstraction is not known yet
    BoundCtx<Expr<B>> solvedIn;  // the environment of the value, when it is not known yet
    Slot<Expr<B>> body_;
    Slot<Expr<B>> abstracted_;
    Slot<Value<B>> value_;
  };
  LocalRc<Cell> cell_;
};

// A meta's solution or none, as `std::optional` offers it, one handle wide: no solution is a
// solution without a cell.
template <Vocabulary B>
class OptionalMetaSolution {
 public:
  OptionalMetaSolution() = default;
  OptionalMetaSolution(std::nullopt_t) {}
  OptionalMetaSolution(MetaSolution<B> solution) : solution_(std::move(solution)) {}
  // From an optional of anything a solution is made from (a glued expression, say).
  template <class U>
    requires std::is_constructible_v<MetaSolution<B>, const U&>
  OptionalMetaSolution(const std::optional<U>& u) {
    if (u) solution_ = MetaSolution<B>(*u);
  }

  bool has_value() const { return solution_.cell_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const MetaSolution<B>& operator*() const { return solution_; }
  const MetaSolution<B>* operator->() const { return &solution_; }
  void reset() { solution_.cell_.reset(); }

 private:
  MetaSolution<B> solution_{nullptr};
};

template <Vocabulary B>
struct MetaInfo {
  Provenance metaProvenance;
  Expr<B> metaType;               // over the meta's context
  BoundCtx<Expr<B>> metaCtx;      // innermost binder first
  OptionalMetaSolution<B> metaSolution;  // over metaCtx once solved
};

template <Vocabulary B>
using MetaStore = MetaTable<MetaInfo<B>>;

// Developer error: "Requesting info for unknown meta", the meta, "not in context", on three lines.
[[noreturn]] void unknownMetaError(MetaID m);

template <Vocabulary B>
MetaInfo<B> extendMetaCtx(const ExprBinder<B>& binder, MetaInfo<B> info) {
  info.metaCtx = info.metaCtx.cons(binder);
  return info;
}

// The store with the meta's solution replaced; a meta missing from the store leaves it unchanged.
template <Vocabulary B>
MetaStore<B> addMetaSolution(const MetaSolution<B>& solution, MetaID m, const MetaStore<B>& store) {
  return store.adjust(
      [&](MetaInfo<B> info) {
        info.metaSolution = solution;
        return info;
      },
      m);
}

template <Vocabulary B>
const MetaInfo<B>& findMetaInfo(const MetaStore<B>& store, MetaID m) {
  const MetaInfo<B>* info = store.find(m);
  if (!info) unknownMetaError(m);
  return *info;
}

// The type closed over the context as explicit dependent function types, outermost binder first;
// a binder without a name becomes "_".
template <Vocabulary B>
Expr<B> makeMetaType(const BoundCtx<Expr<B>>& ctx, const Provenance& p, const Expr<B>& type) {
  Expr<B> out = type;
  for (const auto& b : ctx) {  // innermost first, so the innermost Pi is built first
    ExprBinder<B> pi{p, ctxBinderForm(b),
                     syntax::Explicit, b.relevance, b.type};
    out = Expr<B>::Pi(p, std::move(pi), std::move(out));
  }
  return out;
}

// The indices of the leading explicit bound-variable arguments of a meta application.
template <Vocabulary B>
std::vector<Ix> getMetaDependencies(const std::vector<ExprArg<B>>& args) {
  std::vector<Ix> out;
  for (const auto& a : args) {
    const auto* v = a.expr.asBoundVar();
    if (!syntax::isExplicit(a.visibility) || !v) break;
    out.push_back(v->ix);
  }
  return out;
}

// ---- Meta collection ----------------------------------------------------------------------------

// Adds to `acc` every meta occurring syntactically in a term; solutions are not followed. The walks
// use explicit work lists, so deep terms cost no stack.
template <Vocabulary B>
class MetaCollector {
 public:
  explicit MetaCollector(MetaSet& acc) : acc_(acc) {}

  void expr(const Expr<B>& root) {
    exprs_.push_back(&root);
    run();
  }
  void value(const Value<B>& root) {
    values_.push_back(&root);
    run();
  }

 private:
  void pushBinder(const ExprBinder<B>& b) { exprs_.push_back(&b.type); }
  void run() {
    while (!exprs_.empty() || !values_.empty()) {
      if (!exprs_.empty()) {
        const Expr<B>* e = exprs_.back();
        exprs_.pop_back();
        stepExpr(*e);
      } else {
        const Value<B>* v = values_.back();
        values_.pop_back();
        stepValue(*v);
      }
    }
  }
  void stepExpr(const Expr<B>& e) {
    if (!e.hasMeta()) return;
    switch (e.kind()) {
      case ExprKind::Meta:
        acc_ = acc_.insert(e.asMeta()->meta);
        return;
      case ExprKind::UnsafeApp:
        exprs_.push_back(&e.asApp()->fun);
        for (const auto& a : e.asApp()->args) exprs_.push_back(&a.expr);
        return;
      case ExprKind::Pi:
        pushBinder(e.asPi()->binder);
        exprs_.push_back(&e.asPi()->result);
        return;
      case ExprKind::Lam:
        pushBinder(e.asLam()->binder);
        exprs_.push_back(&e.asLam()->body);
        return;
      case ExprKind::Let:
        exprs_.push_back(&e.asLet()->bound);
        pushBinder(e.asLet()->binder);
        exprs_.push_back(&e.asLet()->body);
        return;
      case ExprKind::Record:
        for (const auto& f : e.asRecord()->fields) exprs_.push_back(&f.second);
        return;
      case ExprKind::RecordAcc:
        exprs_.push_back(&e.asRecordAcc()->record);
        return;
      default:
        return;
    }
  }
  void spine(const Spine<B>& s) {
    for (const auto& a : s) values_.push_back(&a.expr);
  }
  void closure(const Closure<B>& c) {
    for (const auto& entry : c.env) values_.push_back(&entry.value);
    exprs_.push_back(&c.body);
  }
  void stepValue(const Value<B>& v) {
    switch (v.kind()) {
      case ValueKind::VMeta: {
        // A prefix of levels holds bound variables only; one taken from an environment holds its
        // values.
        const auto& n = *v.asVMeta();
        acc_ = acc_.insert(n.meta);
        if (!n.prefixEnv().empty()) {
          std::size_t seen = 0;
          for (auto it = n.prefixEnv().begin(); seen < n.prefix; ++it, ++seen) values_.push_back(&it->value);
        }
        spine(n.rest());
        return;
      }
      case ValueKind::VFreeVar:
        spine(v.asVFreeVar()->spine);
        return;
      case ValueKind::VBoundVar:
        spine(v.asVBoundVar()->spine);
        return;
      case ValueKind::VBuiltin:
        spine(v.asVBuiltin()->spine);
        return;
      case ValueKind::VLam:
        values_.push_back(&v.asVLam()->binder.type);
        closure(v.asVLam()->closure);
        return;
      case ValueKind::VPi:
        values_.push_back(&v.asVPi()->binder.type);
        closure(v.asVPi()->closure);
        return;
      case ValueKind::VRecord:
        for (const auto& f : v.asVRecord()->fields.entries()) values_.push_back(&f.second);
        return;
      case ValueKind::VRecordAcc:
        values_.push_back(&v.asVRecordAcc()->record);
        return;
      case ValueKind::VUniverse:
        return;
    }
  }

  MetaSet& acc_;
  std::vector<const Expr<B>*> exprs_;
  std::vector<const Value<B>*> values_;
};

template <Vocabulary B>
void findMetas(const Expr<B>& e, MetaSet& acc) {
  MetaCollector<B>(acc).expr(e);
}
template <Vocabulary B>
void findMetas(const Value<B>& v, MetaSet& acc) {
  MetaCollector<B>(acc).value(v);
}
template <Vocabulary B>
void findMetas(const Closure<B>& c, MetaSet& acc) {
  for (const auto& entry : c.env) findMetas(entry.value, acc);
  findMetas(c.body, acc);
}
template <class T>
void findMetas(const syntax::Arg<T>& a, MetaSet& acc) {
  findMetas(a.expr, acc);
}
template <class T>
void findMetas(const syntax::Binder<T>& b, MetaSet& acc) {
  findMetas(b.type, acc);
}
template <class T>
void findMetas(const std::vector<T>& xs, MetaSet& acc) {
  for (const auto& x : xs) findMetas(x, acc);
}
template <Vocabulary B>
void findMetas(const Unify<B>& u, MetaSet& acc) {
  findMetas(u.first, acc);
  findMetas(u.second, acc);
}
template <Vocabulary B>
void findMetas(const InstanceGoal<B>& g, MetaSet& acc) {
  findMetas(g.goalSpine, acc);
}
template <Vocabulary B>
void findMetas(const Resolve<B>& r, MetaSet& acc) {
  acc = acc.insert(r.instanceSolution);
  findMetas(r.instanceGoal, acc);
}
template <Vocabulary B>
void findMetas(const ArgInsertionProblem<B>& p, MetaSet& acc) {
  findMetas(p.originalFun, acc);
  findMetas(p.checkedArgs, acc);
  findMetas(p.uncheckedArgs, acc);
}
template <Vocabulary B>
void findMetas(const InferArgs<B>& i, MetaSet& acc) {
  findMetas(i.argInsertionProblem, acc);
}
template <Vocabulary B>
void findMetas(const Constraint<B>& c, MetaSet& acc) {
  std::visit([&](const auto& x) { findMetas(x, acc); }, c);
}

template <class T>
MetaSet metasIn(const T& x) {
  MetaSet acc;
  findMetas(x, acc);
  return acc;
}

}  // namespace quorlan::typecheck
