#pragma once
// Definitions of the expression operations declared in Expr.hpp. Included only by the .cpp that
// instantiates them for a vocabulary (Expr.cpp for the standard one) and by tests.

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Data/Code/Expr.hpp"
#include "Platform/Exceptions.hpp"
#include "Syntax/ShowUtil.hpp"

namespace quorlan {

namespace detail {

// Loose bounds are combined in their stored form (see `ExprNode`): every bound too large to keep is
// stored as the one largest value, so the largest stored bound of the children is the stored form
// of their largest bound.
template <Vocabulary B>
std::uint64_t looseIn(const Expr<B>& e);

// The loose bound seen from outside one binder; an unknown bound stays unknown.
template <Vocabulary B>
std::uint64_t underBinder(const Expr<B>& e) {
  const std::uint64_t loose = looseIn(e);
  return loose == 0 || loose == ExprNode<B>::looseUnknown ? loose : loose - 1;
}

template <Vocabulary B>
std::uint64_t looseOf(const node::UnsafeApp<B>& n) {
  std::uint64_t m = looseIn(n.fun);
  for (const auto& a : n.args) m = std::max(m, looseIn(a.expr));
  return m;
}
template <Vocabulary B>
std::uint64_t looseOf(const node::Pi<B>& n) {
  return std::max(looseIn(n.binder.type), underBinder(n.result));
}
template <Vocabulary B>
std::uint64_t looseOf(const node::BoundVar<B>& n) {
  // A negative index (only from a stored expression) is below every depth: never free.
  return n.ix.unIx < 0 ? 0 : static_cast<std::uint64_t>(n.ix.unIx) + 1;
}
template <Vocabulary B>
std::uint64_t looseOf(const node::Let<B>& n) {
  return std::max({looseIn(n.bound), looseIn(n.binder.type), underBinder(n.body)});
}
template <Vocabulary B>
std::uint64_t looseOf(const node::Lam<B>& n) {
  return std::max(looseIn(n.binder.type), underBinder(n.body));
}
template <Vocabulary B>
std::uint64_t looseOf(const node::Record<B>& n) {
  std::uint64_t m = 0;
  for (const auto& f : n.fields) m = std::max(m, looseIn(f.second));
  return m;
}
template <Vocabulary B>
std::uint64_t looseOf(const node::RecordAcc<B>& n) {
  return looseIn(n.record);
}
template <Vocabulary B>
std::uint64_t looseOf(const node::Meta<B>& n) {
  return n.arity == 0 ? 0 : std::uint64_t{n.shift} + n.arity;
}
// The leaves: Universe, Builtin, FreeVar, Hole.
template <class Alt>
std::uint64_t looseOf(const Alt&) {
  return 0;
}

// Whether a `Meta` node occurs in the node's tree, from its children's bits.
template <Vocabulary B>
bool hasMetaOf(const node::UnsafeApp<B>& n) {
  if (n.fun.hasMeta()) return true;
  for (const auto& a : n.args)
    if (a.expr.hasMeta()) return true;
  return false;
}
template <Vocabulary B>
bool hasMetaOf(const node::Pi<B>& n) {
  return n.binder.type.hasMeta() || n.result.hasMeta();
}
template <Vocabulary B>
bool hasMetaOf(const node::Meta<B>&) {
  return true;
}
template <Vocabulary B>
bool hasMetaOf(const node::Let<B>& n) {
  return n.bound.hasMeta() || n.binder.type.hasMeta() || n.body.hasMeta();
}
template <Vocabulary B>
bool hasMetaOf(const node::Lam<B>& n) {
  return n.binder.type.hasMeta() || n.body.hasMeta();
}
template <Vocabulary B>
bool hasMetaOf(const node::Record<B>& n) {
  for (const auto& f : n.fields)
    if (f.second.hasMeta()) return true;
  return false;
}
template <Vocabulary B>
bool hasMetaOf(const node::RecordAcc<B>& n) {
  return n.record.hasMeta();
}
// The other leaves: Universe, Builtin, BoundVar, FreeVar, Hole.
template <class Alt>
bool hasMetaOf(const Alt&) {
  return false;
}

// Access to the handle inside an expression, for releasing nodes and reading their common part.
struct ExprAccess {
  template <Vocabulary B>
  static LocalRc<const ExprNode<B>>& handle(Expr<B>& e) {
    return e.node_;
  }
  template <Vocabulary B>
  static const ExprNode<B>& node(const Expr<B>& e) {
    return *e.node_;
  }
};

template <Vocabulary B>
std::uint64_t looseIn(const Expr<B>& e) {
  return ExprAccess::node(e).storedLoose();
}

template <Vocabulary B>
using ExprHandle = LocalRc<const ExprNode<B>>;

// The `i`-th child slot of a node (its fields' expressions in declaration order), or null past the
// last. The node was created non-const, so its slots may be emptied through this once its last
// holder lets it go.
template <Vocabulary B>
Expr<B>* childSlot(const ExprNode<B>& n, std::size_t i);

// The nodes of a tree being freed whose last holder was the tree, kept without allocating (freeing
// runs in destructors, also while an exception for a failed allocation unwinds): each waiting node
// holds the next one in one of its own child slots, whose index its `hash` (no longer read) keeps.
// Every waiting node has at least one child, so every slot that is given up first holds one.
template <Vocabulary B>
class ExprRelease {
  using Handle = ExprHandle<B>;

 public:
  ExprRelease() = default;
  ExprRelease(const ExprRelease&) = delete;
  ExprRelease& operator=(const ExprRelease&) = delete;
  ~ExprRelease() { run(); }

  // Takes the handle out of `e`; the node goes now, waits, or only loses a holder.
  void take(Expr<B>& e) noexcept {
    auto& h = ExprAccess::handle(e);
    if (h) add(std::move(h));
  }

  void run() noexcept {
    while (head_) {
      Handle n = std::move(head_);
      Expr<B>* link = childSlot(*n, static_cast<std::size_t>(n->hash));
      head_ = std::move(ExprAccess::handle(*link));
      for (std::size_t i = 0; Expr<B>* slot = childSlot(*n, i); ++i) take(*slot);
      // `n` has no children left: its destructor finds nothing to free.
    }
  }

 private:
  void add(Handle n) noexcept {
    // A node with children waits with one child taken out in place of the link; that child is
    // added next, so a chain of only children waits without any copy.
    while (n && n.use_count() == 1) {
      auto& node = const_cast<ExprNode<B>&>(*n);
      std::size_t i = 0;
      Expr<B>* slot = childSlot(node, 0);
      while (slot && !ExprAccess::handle(*slot)) slot = childSlot(node, ++i);
      if (!slot) return;
      Handle child = std::move(ExprAccess::handle(*slot));
      ExprAccess::handle(*slot) = std::move(head_);
      node.hash = i;
      head_ = std::move(n);
      n = std::move(child);
    }
  }

  Handle head_;
};

template <Vocabulary B>
void takeChildren(node::UnsafeApp<B>& n, ExprRelease<B>& work) {
  work.take(n.fun);
  for (auto& a : n.args) work.take(a.expr);
}
template <Vocabulary B>
void takeChildren(node::Pi<B>& n, ExprRelease<B>& work) {
  work.take(n.binder.type);
  work.take(n.result);
}
template <Vocabulary B>
void takeChildren(node::Let<B>& n, ExprRelease<B>& work) {
  work.take(n.bound);
  work.take(n.binder.type);
  work.take(n.body);
}
template <Vocabulary B>
void takeChildren(node::Lam<B>& n, ExprRelease<B>& work) {
  work.take(n.binder.type);
  work.take(n.body);
}
template <Vocabulary B>
void takeChildren(node::Record<B>& n, ExprRelease<B>& work) {
  for (auto& f : n.fields) work.take(f.second);
}
template <Vocabulary B>
void takeChildren(node::RecordAcc<B>& n, ExprRelease<B>& work) {
  work.take(n.record);
}
template <Vocabulary B, class Alt>
void takeChildren(Alt&, ExprRelease<B>&) {}

}  // namespace detail

// ---- Nodes ------------------------------------------------------------------------------------

template <Vocabulary B, class Alt>
ExprNodeOf<B, Alt>::ExprNodeOf(Alt a) : ExprNode<B>(Alt::kind), alt(std::move(a)) {
  Hasher h;
  feedAlt<B>(h, alt);
  this->hash = h.value();
  this->setFacts(detail::hasMetaOf(alt), detail::looseOf(alt));
}

template <Vocabulary B, class Alt>
ExprNodeOf<B, Alt>::ExprNodeOf(Alt&& a, const ExprNode<B>& like) : ExprNode<B>(Alt::kind), alt(std::move(a)) {
  this->hash = like.hash;
  this->copyFacts(like);
}

// Its uniquely held descendants are emptied one by one, so each of them goes with no children
// left: no recursion, however deep the tree, and no allocation.
template <Vocabulary B, class Alt>
ExprNodeOf<B, Alt>::~ExprNodeOf() {
  detail::ExprRelease<B> work;
  detail::takeChildren<B>(alt, work);
  work.run();
}

namespace detail {
template <Vocabulary B>
void freeExprNode(const ExprNode<B>* n) noexcept {
  auto free = [n](auto* tag) {
    using Alt = std::remove_pointer_t<decltype(tag)>;
    delete static_cast<const ExprNodeOf<B, Alt>*>(n);
  };
  switch (n->kind()) {
    case ExprKind::Universe:
      return free(static_cast<node::Universe<B>*>(nullptr));
    case ExprKind::UnsafeApp:
      return free(static_cast<node::UnsafeApp<B>*>(nullptr));
    case ExprKind::Pi:
      return free(static_cast<node::Pi<B>*>(nullptr));
    case ExprKind::Builtin:
      return free(static_cast<node::Builtin<B>*>(nullptr));
    case ExprKind::BoundVar:
      return free(static_cast<node::BoundVar<B>*>(nullptr));
    case ExprKind::FreeVar:
      return free(static_cast<node::FreeVar<B>*>(nullptr));
    case ExprKind::Hole:
      return free(static_cast<node::Hole<B>*>(nullptr));
    case ExprKind::Meta:
      return free(static_cast<node::Meta<B>*>(nullptr));
    case ExprKind::Let:
      return free(static_cast<node::Let<B>*>(nullptr));
    case ExprKind::Lam:
      return free(static_cast<node::Lam<B>*>(nullptr));
    case ExprKind::Record:
      return free(static_cast<node::Record<B>*>(nullptr));
    case ExprKind::RecordAcc:
      return free(static_cast<node::RecordAcc<B>*>(nullptr));
  }
}

template <Vocabulary B>
Expr<B>* childSlot(const ExprNode<B>& n, std::size_t i) {
  auto alt = [&](auto* tag) -> auto& {
    using Alt = std::remove_pointer_t<decltype(tag)>;
    return const_cast<ExprNodeOf<B, Alt>&>(static_cast<const ExprNodeOf<B, Alt>&>(n)).alt;
  };
  switch (n.kind()) {
    case ExprKind::UnsafeApp: {
      auto& a = alt(static_cast<node::UnsafeApp<B>*>(nullptr));
      if (i == 0) return &a.fun;
      return i - 1 < a.args.size() ? &a.args[i - 1].expr : nullptr;
    }
    case ExprKind::Pi: {
      auto& a = alt(static_cast<node::Pi<B>*>(nullptr));
      return i == 0 ? &a.binder.type : i == 1 ? &a.result : nullptr;
    }
    case ExprKind::Let: {
      auto& a = alt(static_cast<node::Let<B>*>(nullptr));
      return i == 0 ? &a.bound : i == 1 ? &a.binder.type : i == 2 ? &a.body : nullptr;
    }
    case ExprKind::Lam: {
      auto& a = alt(static_cast<node::Lam<B>*>(nullptr));
      return i == 0 ? &a.binder.type : i == 1 ? &a.body : nullptr;
    }
    case ExprKind::Record: {
      auto& a = alt(static_cast<node::Record<B>*>(nullptr));
      return i < a.fields.size() ? &a.fields[i].second : nullptr;
    }
    case ExprKind::RecordAcc: {
      auto& a = alt(static_cast<node::RecordAcc<B>*>(nullptr));
      return i == 0 ? &a.record : nullptr;
    }
    default:
      return nullptr;
  }
}
}  // namespace detail

// ---- Constructors -----------------------------------------------------------------------------

namespace detail {
template <Vocabulary B, class Alt>
Expr<B> mkExpr(Alt alt) {
  return Expr<B>(LocalRc<const ExprNode<B>>(new ExprNodeOf<B, Alt>(std::move(alt))));
}
}  // namespace detail

template <Vocabulary B>
Expr<B> Expr<B>::Universe(Provenance p, UniverseLevel level) {
  return detail::mkExpr<B>(node::Universe<B>{std::move(p), level});
}
template <Vocabulary B>
Expr<B> Expr<B>::UnsafeApp(Expr fun, std::vector<ExprArg<B>> args) {
  if (args.empty()) platform::developerError(platform::text("application without arguments"));
  if (const auto* m = fun.asMeta(); m && m->arity > 0) {
    // A meta over its context heads no application: its arguments come first.
    std::vector<ExprArg<B>> all = metaContextArgs(*m);
    all.reserve(all.size() + args.size());
    for (auto& a : args) all.push_back(std::move(a));
    return detail::mkExpr<B>(node::UnsafeApp<B>{Expr<B>::Meta(m->provenance, m->meta), std::move(all)});
  }
  return detail::mkExpr<B>(node::UnsafeApp<B>{std::move(fun), std::move(args)});
}
template <Vocabulary B>
Expr<B> Expr<B>::Pi(Provenance p, ExprBinder<B> binder, Expr result) {
  return detail::mkExpr<B>(node::Pi<B>{std::move(p), std::move(binder), std::move(result)});
}
template <Vocabulary B>
Expr<B> Expr<B>::Builtin(Provenance p, B builtin) {
  return detail::mkExpr<B>(node::Builtin<B>{std::move(p), std::move(builtin)});
}
template <Vocabulary B>
Expr<B> Expr<B>::BoundVar(Provenance p, Ix ix) {
  return detail::mkExpr<B>(node::BoundVar<B>{std::move(p), ix});
}
template <Vocabulary B>
Expr<B> Expr<B>::FreeVar(Provenance p, Identifier identifier) {
  return detail::mkExpr<B>(node::FreeVar<B>{std::move(p), std::move(identifier)});
}
template <Vocabulary B>
Expr<B> Expr<B>::Hole(Provenance p, std::string name) {
  return detail::mkExpr<B>(node::Hole<B>{std::move(p), std::move(name)});
}
template <Vocabulary B>
Expr<B> Expr<B>::Meta(Provenance p, MetaID meta) {
  return detail::mkExpr<B>(node::Meta<B>{std::move(p), meta});
}
template <Vocabulary B>
Expr<B> Expr<B>::MetaOverContext(Provenance p, MetaID meta, std::uint64_t arity, std::uint64_t shift) {
  if (arity == 0) return Meta(std::move(p), meta);
  Provenance q = p;
  return MetaOverContext(std::move(p), meta, arity, shift, q, q);
}
template <Vocabulary B>
Expr<B> Expr<B>::MetaOverContext(Provenance p, MetaID meta, std::uint64_t arity, std::uint64_t shift,
                                 Provenance argProvenance, Provenance varProvenance) {
  if (arity == 0) return Meta(std::move(p), meta);
  if (arity > std::numeric_limits<std::uint32_t>::max() || shift > std::numeric_limits<std::uint32_t>::max() - arity)
    platform::developerError(platform::text("meta context too large"));
  node::MetaArgProvenances args(p, std::move(argProvenance), std::move(varProvenance));
  return detail::mkExpr<B>(node::Meta<B>{std::move(p), meta, static_cast<std::uint32_t>(arity),
                                         static_cast<std::uint32_t>(shift), std::move(args)});
}
template <Vocabulary B>
Expr<B> Expr<B>::MetaShifted(const node::Meta<B>& m, std::uint64_t shift) {
  return MetaOverContext(m.provenance, m.meta, m.arity, shift, m.argProvenance(), m.varProvenance());
}
template <Vocabulary B>
Expr<B> Expr<B>::Let(Provenance p, Expr bound, ExprBinder<B> binder, Expr body) {
  return detail::mkExpr<B>(node::Let<B>{std::move(p), std::move(bound), std::move(binder), std::move(body)});
}
template <Vocabulary B>
Expr<B> Expr<B>::Lam(Provenance p, ExprBinder<B> binder, Expr body) {
  return detail::mkExpr<B>(node::Lam<B>{std::move(p), std::move(binder), std::move(body)});
}
template <Vocabulary B>
Expr<B> Expr<B>::Record(Provenance p, Identifier identifier, ExprFields<B> fields) {
  return detail::mkExpr<B>(node::Record<B>{std::move(p), std::move(identifier), std::move(fields)});
}
template <Vocabulary B>
Expr<B> Expr<B>::RecordAcc(Provenance p, Expr record, Identifier identifier, FieldName field) {
  return detail::mkExpr<B>(
      node::RecordAcc<B>{std::move(p), std::move(record), std::move(identifier), std::move(field)});
}

// ---- Equality ---------------------------------------------------------------------------------

namespace detail {
// Everything of a binder but its type.
template <class T>
bool sameBinderHead(const Binder<T>& a, const Binder<T>& b) {
  return a.displayForm == b.displayForm && syntax::sameVisibilityKind(a.visibility, b.visibility) &&
         a.relevance == b.relevance;
}
template <class T>
bool sameArgHead(const Arg<T>& a, const Arg<T>& b) {
  return syntax::sameVisibilityKind(a.visibility, b.visibility) && a.relevance == b.relevance;
}

// Whether the application `app` is the expanded form of the one-node meta application `m`.
template <Vocabulary B>
bool expandsTo(const node::Meta<B>& m, const node::UnsafeApp<B>& app) {
  const auto* head = app.fun.asMeta();
  if (!head || head->arity != 0 || head->meta != m.meta || app.args.size() != m.arity) return false;
  std::optional<std::uint64_t> s = contextRun<B>(app.args);
  return s && *s == m.shift;
}
}  // namespace detail

template <Vocabulary B>
bool operator==(const Expr<B>& a, const Expr<B>& b) {
  // Pairs still to compare; a work list instead of recursion, for very deep trees.
  std::vector<std::pair<const Expr<B>*, const Expr<B>*>> work;
  work.emplace_back(&a, &b);
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->sameNode(*y)) continue;
    if (x->hash() != y->hash() || x->looseBound() != y->looseBound()) return false;
    if (x->kind() != y->kind()) {
      // A meta over its context in one node equals its expanded form.
      if (const auto* m = x->asMeta(); m && y->asApp()) {
        if (!detail::expandsTo(*m, *y->asApp())) return false;
        continue;
      }
      if (const auto* m = y->asMeta(); m && x->asApp()) {
        if (!detail::expandsTo(*m, *x->asApp())) return false;
        continue;
      }
      return false;
    }
    switch (x->kind()) {
      case ExprKind::Universe:
        if (x->asUniverse()->level != y->asUniverse()->level) return false;
        break;
      case ExprKind::UnsafeApp: {
        const auto& n = *x->asApp();
        const auto& m = *y->asApp();
        if (n.args.size() != m.args.size()) return false;
        for (std::size_t i = 0; i < n.args.size(); ++i)
          if (!detail::sameArgHead(n.args[i], m.args[i])) return false;
        for (std::size_t i = n.args.size(); i-- > 0;) work.emplace_back(&n.args[i].expr, &m.args[i].expr);
        work.emplace_back(&n.fun, &m.fun);
        break;
      }
      case ExprKind::Pi: {
        const auto& n = *x->asPi();
        const auto& m = *y->asPi();
        if (!detail::sameBinderHead(n.binder, m.binder)) return false;
        work.emplace_back(&n.result, &m.result);
        work.emplace_back(&n.binder.type, &m.binder.type);
        break;
      }
      case ExprKind::Builtin:
        if (!(x->asBuiltin()->builtin == y->asBuiltin()->builtin)) return false;
        break;
      case ExprKind::BoundVar:
        if (x->asBoundVar()->ix != y->asBoundVar()->ix) return false;
        break;
      case ExprKind::FreeVar:
        if (x->asFreeVar()->identifier != y->asFreeVar()->identifier) return false;
        break;
      case ExprKind::Hole:
        if (x->asHole()->name != y->asHole()->name) return false;
        break;
      case ExprKind::Meta: {
        const auto& n = *x->asMeta();
        const auto& m = *y->asMeta();
        if (n.meta != m.meta || n.arity != m.arity || (n.arity > 0 && n.shift != m.shift)) return false;
        break;
      }
      case ExprKind::Let: {
        const auto& n = *x->asLet();
        const auto& m = *y->asLet();
        if (!detail::sameBinderHead(n.binder, m.binder)) return false;
        work.emplace_back(&n.body, &m.body);
        work.emplace_back(&n.binder.type, &m.binder.type);
        work.emplace_back(&n.bound, &m.bound);
        break;
      }
      case ExprKind::Lam: {
        const auto& n = *x->asLam();
        const auto& m = *y->asLam();
        if (!detail::sameBinderHead(n.binder, m.binder)) return false;
        work.emplace_back(&n.body, &m.body);
        work.emplace_back(&n.binder.type, &m.binder.type);
        break;
      }
      case ExprKind::Record: {
        const auto& n = *x->asRecord();
        const auto& m = *y->asRecord();
        if (n.identifier != m.identifier || n.fields.size() != m.fields.size()) return false;
        for (std::size_t i = 0; i < n.fields.size(); ++i)
          if (n.fields[i].first != m.fields[i].first) return false;
        for (std::size_t i = n.fields.size(); i-- > 0;) work.emplace_back(&n.fields[i].second, &m.fields[i].second);
        break;
      }
      case ExprKind::RecordAcc: {
        const auto& n = *x->asRecordAcc();
        const auto& m = *y->asRecordAcc();
        if (n.identifier != m.identifier || n.field != m.field) return false;
        work.emplace_back(&n.record, &m.record);
        break;
      }
    }
  }
  return true;
}

template <Vocabulary B>
bool equalArgs(const ExprArg<B>& a, const ExprArg<B>& b) {
  return detail::sameArgHead(a, b) && a.expr == b.expr;
}

template <Vocabulary B>
bool equalBinders(const ExprBinder<B>& a, const ExprBinder<B>& b) {
  return detail::sameBinderHead(a, b) && a.type == b.type;
}

// ---- Debug display ----------------------------------------------------------------------------

namespace detail {
// The pieces below are shared with the display of values (ValueImpl.hpp), whose arguments,
// binders and records show the same way around a value instead of an expression.

// "Arg  <visibility> <relevance> ", the head of an argument of expressions or of values.
template <class Arg>
void showsArgHead(std::string& out, const Arg& a) {
  out += "Arg  ";
  out += syntax::showVisibility(a.visibility, 11);
  out += ' ';
  out += syntax::showRelevance(a.relevance);
  out += ' ';
}

// "Binder  <display form> <visibility> <relevance>", the head of a binder of any kind.
template <class Binder>
void showsBinderHead(std::string& out, const Binder& b) {
  out += "Binder  ";
  out += syntax::showBinderDisplayForm(b.displayForm, 11);
  out += ' ';
  out += syntax::showVisibility(b.visibility, 11);
  out += ' ';
  out += syntax::showRelevance(b.relevance);
}

// One record field as the pair "(name,value)", the value shown by `showsValue(out, x, 0)`.
template <class X, class ShowsValue>
void showsRecordField(std::string& out, const FieldName& name, const X& x, ShowsValue&& showsValue) {
  out += '(';
  out += syntax::showFieldName(name, 0);
  out += ',';
  showsValue(out, x, 0);
  out += ')';
}

// What a record access shows after its record: " (identifier,field)".
inline void showsRecordAccTail(std::string& out, const Identifier& identifier, const FieldName& field) {
  out += " (";
  out += syntax::showIdentifier(identifier, 0);
  out += ',';
  out += syntax::showFieldName(field, 0);
  out += ')';
}

template <Vocabulary B>
void showsArg(std::string& out, const ExprArg<B>& a, int prec) {
  if (prec >= 11) out += '(';
  showsArgHead(out, a);
  showsExpr(out, a.expr, 11);
  if (prec >= 11) out += ')';
}

template <Vocabulary B>
void showsBinder(std::string& out, const ExprBinder<B>& b, int prec) {
  if (prec >= 11) out += '(';
  showsBinderHead(out, b);
  out += ' ';
  showsExpr(out, b.type, 11);
  if (prec >= 11) out += ')';
}
}  // namespace detail

template <Vocabulary B>
void showsExpr(std::string& out, const Expr<B>& e, int prec) {
  if (prec >= 11) out += '(';
  // Each constructor but UnsafeApp shows its provenance as nothing: two spaces after its name.
  switch (e.kind()) {
    case ExprKind::Universe:
      out += "Universe  ";
      out += showUniverseLevel(e.asUniverse()->level, 11);
      break;
    case ExprKind::UnsafeApp: {
      const auto& n = *e.asApp();
      out += "UnsafeApp ";
      showsExpr(out, n.fun, 11);
      // The arguments as a non-empty sequence: (first :| [rest]).
      out += " (";
      detail::showsArg<B>(out, n.args.front(), 6);
      out += " :| [";
      for (std::size_t i = 1; i < n.args.size(); ++i) {
        if (i > 1) out += ',';
        detail::showsArg<B>(out, n.args[i], 0);
      }
      out += "])";
      break;
    }
    case ExprKind::Pi: {
      const auto& n = *e.asPi();
      out += "Pi  ";
      detail::showsBinder<B>(out, n.binder, 11);
      out += ' ';
      showsExpr(out, n.result, 11);
      break;
    }
    case ExprKind::Builtin:
      out += "Builtin  ";
      out += BuiltinTraits<B>::show(e.asBuiltin()->builtin, 11);
      break;
    case ExprKind::BoundVar:
      out += "BoundVar  ";
      out += showIx(e.asBoundVar()->ix, 11);
      break;
    case ExprKind::FreeVar:
      out += "FreeVar  ";
      out += syntax::showIdentifier(e.asFreeVar()->identifier, 11);
      break;
    case ExprKind::Hole:
      out += "Hole  ";
      out += syntax::show::quoted(e.asHole()->name);
      break;
    case ExprKind::Meta:
      if (e.asMeta()->arity > 0) {
        // Shown as its expanded form; the parentheses are already open.
        out += showExpr(expandMeta(e), 0);
        break;
      }
      out += "Meta  ";
      out += showMetaID(e.asMeta()->meta, 11);
      break;
    case ExprKind::Let: {
      const auto& n = *e.asLet();
      out += "Let  ";
      showsExpr(out, n.bound, 11);
      out += ' ';
      detail::showsBinder<B>(out, n.binder, 11);
      out += ' ';
      showsExpr(out, n.body, 11);
      break;
    }
    case ExprKind::Lam: {
      const auto& n = *e.asLam();
      out += "Lam  ";
      detail::showsBinder<B>(out, n.binder, 11);
      out += ' ';
      showsExpr(out, n.body, 11);
      break;
    }
    case ExprKind::Record: {
      const auto& n = *e.asRecord();
      out += "Record  ";
      out += syntax::showIdentifier(n.identifier, 11);
      out += " [";
      for (std::size_t i = 0; i < n.fields.size(); ++i) {
        if (i > 0) out += ',';
        detail::showsRecordField(out, n.fields[i].first, n.fields[i].second, showsExpr<B>);
      }
      out += ']';
      break;
    }
    case ExprKind::RecordAcc: {
      const auto& n = *e.asRecordAcc();
      out += "RecordAcc  ";
      showsExpr(out, n.record, 11);
      detail::showsRecordAccTail(out, n.identifier, n.field);
      break;
    }
  }
  if (prec >= 11) out += ')';
}

template <Vocabulary B>
std::string showExpr(const Expr<B>& e, int prec) {
  std::string out;
  showsExpr(out, e, prec);
  return out;
}

template <Vocabulary B>
std::string showExprs(const std::vector<Expr<B>>& es) {
  std::string out = "[";
  for (std::size_t i = 0; i < es.size(); ++i) {
    if (i > 0) out += ',';
    showsExpr(out, es[i], 0);
  }
  out += ']';
  return out;
}

template <Vocabulary B>
std::string showArgExpr(const ExprArg<B>& a, int prec) {
  std::string out;
  detail::showsArg<B>(out, a, prec);
  return out;
}

template <Vocabulary B>
std::string showBinderExpr(const ExprBinder<B>& b, int prec) {
  std::string out;
  detail::showsBinder<B>(out, b, prec);
  return out;
}

// Explicit instantiation of everything above for one vocabulary, in the one .cpp that owns it.
#define QUORLAN_INSTANTIATE_EXPR(B)                                                      \
  template class Expr<B>;                                                                \
  template struct ExprNodeOf<B, node::Universe<B>>;                                      \
  template struct ExprNodeOf<B, node::UnsafeApp<B>>;                                     \
  template struct ExprNodeOf<B, node::Pi<B>>;                                            \
  template struct ExprNodeOf<B, node::Builtin<B>>;                                       \
  template struct ExprNodeOf<B, node::BoundVar<B>>;                                      \
  template struct ExprNodeOf<B, node::FreeVar<B>>;                                       \
  template struct ExprNodeOf<B, node::Hole<B>>;                                          \
  template struct ExprNodeOf<B, node::Meta<B>>;                                          \
  template struct ExprNodeOf<B, node::Let<B>>;                                           \
  template struct ExprNodeOf<B, node::Lam<B>>;                                           \
  template struct ExprNodeOf<B, node::Record<B>>;                                        \
  template struct ExprNodeOf<B, node::RecordAcc<B>>;                                     \
  template void detail::freeExprNode<B>(const ExprNode<B>*) noexcept;                    \
  template bool operator==(const Expr<B>&, const Expr<B>&);                              \
  template bool equalArgs<B>(const ExprArg<B>&, const ExprArg<B>&);                      \
  template bool equalBinders<B>(const ExprBinder<B>&, const ExprBinder<B>&);             \
  template void showsExpr<B>(std::string&, const Expr<B>&, int);                         \
  template std::string showExpr<B>(const Expr<B>&, int);                                 \
  template std::string showExprs<B>(const std::vector<Expr<B>>&);                        \
  template std::string showArgExpr<B>(const ExprArg<B>&, int);                           \
  template std::string showBinderExpr<B>(const ExprBinder<B>&, int);

}  // namespace quorlan
