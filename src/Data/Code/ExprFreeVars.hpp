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

#include <set>
#include <utility>
#include <vector>

#include "Data/Code/Expr.hpp"
#include "Syntax/Record.hpp"

namespace quorlan {

template <Vocabulary B, class BinderFn, class FreeVarFn>
class FreeVarTraversal {
 public:
  FreeVarTraversal(BinderFn& binderFn, FreeVarFn& freeVarFn) : binderFn_(binderFn), freeVarFn_(freeVarFn) {}

  Expr<B> operator()(const Expr<B>& e) const {
    const FreeVarTraversal& self = *this;
    switch (e.kind()) {
      case ExprKind::FreeVar: {
        const auto& n = *e.asFreeVar();
        return freeVarFn_(self, n.provenance, n.identifier, std::vector<ExprArg<B>>{});
      }
      case ExprKind::UnsafeApp: {
        const auto& n = *e.asApp();
        if (const auto* v = n.fun.asFreeVar()) return freeVarFn_(self, v->provenance, v->identifier, n.args);
        Expr<B> fun = self(n.fun);
        return normApp(fun, syntax::traverseArgs(self, n.args));
      }
      case ExprKind::Pi: {
        const auto& n = *e.asPi();
        ExprBinder<B> binder = mapBinderType(self, n.binder);
        Expr<B> result = binderFn_(binder, [&]() -> Expr<B> { return self(n.result); });
        return Expr<B>::Pi(n.provenance, std::move(binder), std::move(result));
      }
      case ExprKind::Let: {
        const auto& n = *e.asLet();
        Expr<B> bound = self(n.bound);
        ExprBinder<B> binder = mapBinderType(self, n.binder);
        Expr<B> body = binderFn_(binder, [&]() -> Expr<B> { return self(n.body); });
        return Expr<B>::Let(n.provenance, std::move(bound), std::move(binder), std::move(body));
      }
      case ExprKind::Lam: {
        const auto& n = *e.asLam();
        ExprBinder<B> binder = mapBinderType(self, n.binder);
        Expr<B> body = binderFn_(binder, [&]() -> Expr<B> { return self(n.body); });
        return Expr<B>::Lam(n.provenance, std::move(binder), std::move(body));
      }
      case ExprKind::Record: {
        const auto& n = *e.asRecord();
        return Expr<B>::Record(n.provenance, n.identifier, syntax::traverseRecordFields(self, n.fields));
      }
      case ExprKind::RecordAcc: {
        const auto& n = *e.asRecordAcc();
        return Expr<B>::RecordAcc(n.provenance, self(n.record), n.identifier, n.field);
      }
      default:
        return e;
    }
  }

 private:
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
  std::vector<const Expr<B>*> work{&e};
  while (!work.empty()) {
    const Expr<B>* x = work.back();
    work.pop_back();
    switch (x->kind()) {
      case ExprKind::FreeVar:
        found.insert(x->asFreeVar()->identifier);
        break;
      case ExprKind::UnsafeApp: {
        const auto& n = *x->asApp();
        work.push_back(&n.fun);
        for (const auto& a : n.args) work.push_back(&a.expr);
        break;
      }
      case ExprKind::Pi:
        work.push_back(&x->asPi()->binder.type);
        work.push_back(&x->asPi()->result);
        break;
      case ExprKind::Let:
        work.push_back(&x->asLet()->bound);
        work.push_back(&x->asLet()->binder.type);
        work.push_back(&x->asLet()->body);
        break;
      case ExprKind::Lam:
        work.push_back(&x->asLam()->binder.type);
        work.push_back(&x->asLam()->body);
        break;
      case ExprKind::Record:
        for (const auto& f : x->asRecord()->fields) work.push_back(&f.second);
        break;
      case ExprKind::RecordAcc:
        work.push_back(&x->asRecordAcc()->record);
        break;
      default:
        break;
    }
  }
  return found;
}

}  // namespace quorlan
