#pragma once
// Free variables: references to declarations (`FreeVar` nodes).
//
// `traverseFreeVarsM(binderFn, freeVarFn, e)` rebuilds `e` around the caller's replacements of
// every free-variable occurrence:
//
// - `freeVarFn(recurse, provenance, identifier, args)` is called once per occurrence with the
//   `FreeVar`'s provenance and identifier and the arguments it is applied to (still untraversed;
//   empty for a bare `FreeVar`); `recurse` is the traversal itself, callable as `recurse(expr)`,
//   which `freeVarFn` applies to the arguments it wants visited. Its result replaces the whole
//   occurrence, application included.
// - `binderFn(binder, body)` is called wherever the traversal goes under a binder (`Pi`, `Lam`,
//   `Let`), with the binder whose type has been traversed already and `body`, a thunk `body()`
//   that traverses the body and yields it. `binderFn` yields the body to use: it runs the thunk,
//   perhaps inside a context of its own (a binder pushed on a context it keeps), or not at all.
//
// Effects happen in this order: an application's function before its arguments, arguments first
// to last, a binder's type before its body, a `Let`'s bound expression before its binder. A
// function that throws stops the traversal there.

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Data/Code/Expr.hpp"
#include "Data/Code/ExprTraverse.hpp"
#include "Syntax/Record.hpp"

namespace quorlan {

template <Vocabulary B, class BinderFn, class FreeVarFn>
class FreeVarTraversal {
 public:
  FreeVarTraversal(BinderFn& binderFn, FreeVarFn& freeVarFn) : binderFn_(binderFn), freeVarFn_(freeVarFn) {}

  // Each constructor's step is a function of its own, so that each level of a deep expression
  // takes a small stack frame.
  Expr<B> operator()(const Expr<B>& e) const {
    switch (e.kind()) {
      case ExprKind::FreeVar:
      case ExprKind::UnsafeApp:
        return app(e);
      case ExprKind::Pi:
      case ExprKind::Lam:
      case ExprKind::Let:
        return binding(e);
      case ExprKind::Record:
        return record(e);
      case ExprKind::RecordAcc:
        return recordAcc(e);
      default:
        return e;
    }
  }

 private:
  [[gnu::noinline]] Expr<B> app(const Expr<B>& e) const {
    if (const auto* v = e.asFreeVar()) return freeVarFn_(*this, v->provenance, v->identifier, std::vector<ExprArg<B>>{});
    const auto& n = *e.asApp();
    if (const auto* v = n.fun.asFreeVar()) return freeVarFn_(*this, v->provenance, v->identifier, n.args);
    Expr<B> fun = (*this)(n.fun);
    std::vector<ExprArg<B>> args;
    args.reserve(n.args.size());
    for (const auto& a : n.args) {
      Expr<B> x = (*this)(a.expr);
      args.push_back(ExprArg<B>{a.provenance, a.visibility, a.relevance, std::move(x)});
    }
    return normApp(fun, std::move(args));
  }

  [[gnu::noinline]] Expr<B> binding(const Expr<B>& e) const {
    detail::BindingParts<B> parts = detail::bindingParts(e);
    std::optional<Expr<B>> bound;
    if (parts.bound) bound = (*this)(*parts.bound);
    Expr<B> type = (*this)(parts.binder->type);
    std::unique_ptr<ExprBinder<B>> binder = withType(*parts.binder, type);
    const Expr<B>* body = parts.body;
    Expr<B> newBody = binderFn_(std::as_const(*binder), [this, body]() -> Expr<B> { return (*this)(*body); });
    return detail::rebuildBinding(e, bound ? &*bound : nullptr, type, newBody);
  }

  // Kept on the heap while the body is traversed, so it does not weigh on the stack.
  [[gnu::noinline]] static std::unique_ptr<ExprBinder<B>> withType(const ExprBinder<B>& b, const Expr<B>& type) {
    return std::make_unique<ExprBinder<B>>(ExprBinder<B>{b.provenance, b.displayForm, b.visibility, b.relevance, type});
  }

  [[gnu::noinline]] Expr<B> record(const Expr<B>& e) const {
    const auto& n = *e.asRecord();
    return Expr<B>::Record(n.provenance, n.identifier, syntax::traverseRecordFields(*this, n.fields));
  }

  [[gnu::noinline]] Expr<B> recordAcc(const Expr<B>& e) const {
    const auto& n = *e.asRecordAcc();
    Expr<B> record = (*this)(n.record);
    return detail::rebuildRecordAcc(n, record);
  }

  BinderFn& binderFn_;
  FreeVarFn& freeVarFn_;
};

template <Vocabulary B, class BinderFn, class FreeVarFn>
Expr<B> traverseFreeVarsM(BinderFn&& binderFn, FreeVarFn&& freeVarFn, const Expr<B>& e) {
  return FreeVarTraversal<B, std::remove_reference_t<BinderFn>, std::remove_reference_t<FreeVarFn>>(binderFn,
                                                                                                     freeVarFn)(e);
}

// The identifiers of every `FreeVar` in `e`, without repetition, in the identifiers' order.
template <Vocabulary B>
std::set<Identifier> freeVarsIn(const Expr<B>& e) {
  std::set<Identifier> found;
  forEachSubExpr(e, [&found](const Expr<B>& x) {
    if (const auto* v = x.asFreeVar()) found.insert(v->identifier);
  });
  return found;
}

}  // namespace quorlan
