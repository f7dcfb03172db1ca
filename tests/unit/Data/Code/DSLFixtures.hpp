#pragma once
// Hand-built expressions for comparing the output of builders, and a check that a built expression
// carries one provenance everywhere and the visibility flags the building language sets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Code/Expr.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan::dsltest {

namespace s = syntax;

// Compares structurally (provenance left out) and shows both sides on failure.
#define EXPECT_EXPR_EQ(actual, expected)                                                              \
  do {                                                                                                \
    const auto& a_ = (actual);                                                                        \
    const auto& e_ = (expected);                                                                      \
    EXPECT_TRUE(a_ == e_) << "actual:   " << showExpr(a_) << "\nexpected: " << showExpr(e_);         \
  } while (0)

template <Vocabulary B>
struct Hand {
  using X = Expr<B>;
  using A = ExprArg<B>;

  Provenance p;

  X U() const { return X::Universe(p, UniverseLevel(0)); }
  X bi(const B& b) const { return X::Builtin(p, b); }
  X bv(std::int64_t i) const { return X::BoundVar(p, Ix(i)); }
  X hole(const std::string& n = "_") const { return X::Hole(p, n); }

  A ex(X e) const { return A{p, s::Explicit, s::Relevant, std::move(e)}; }
  A exIrr(X e) const { return A{p, s::Explicit, s::Irrelevant, std::move(e)}; }
  A im(X e) const { return A{p, s::Implicit(true), s::Relevant, std::move(e)}; }
  A imIrr(X e) const { return A{p, s::Implicit(true), s::Irrelevant, std::move(e)}; }
  A in(X e) const { return A{p, s::Instance(true), s::Relevant, std::move(e)}; }

  X app(X f, std::vector<A> args) const { return X::UnsafeApp(std::move(f), std::move(args)); }

  ExprBinder<B> binder(s::BinderDisplayForm form, Visibility v, Relevance r, X type) const {
    return ExprBinder<B>{p, std::move(form), v, r, std::move(type)};
  }
  static s::BinderDisplayForm named(const std::string& n) { return {s::OnlyName{n}, true}; }
  static s::BinderDisplayForm byType() { return {s::OnlyType{}, false}; }

  // T → U, .T → U
  X arrow(X dom, X cod) const { return X::Pi(p, binder(byType(), s::Explicit, s::Relevant, std::move(dom)), std::move(cod)); }
  X irrArrow(X dom, X cod) const {
    return X::Pi(p, binder(byType(), s::Explicit, s::Irrelevant, std::move(dom)), std::move(cod));
  }
  // {x : T} → U, .{x : T} → U, {{T}} → U
  X impl(const std::string& n, X type, X body) const {
    return X::Pi(p, binder(named(n), s::Implicit(false), s::Relevant, std::move(type)), std::move(body));
  }
  X implIrr(const std::string& n, X type, X body) const {
    return X::Pi(p, binder(named(n), s::Implicit(false), s::Irrelevant, std::move(type)), std::move(body));
  }
  X inst(X type, X body) const {
    return X::Pi(p, binder(byType(), s::Instance(false), s::Relevant, std::move(type)), std::move(body));
  }
  // λ(x : T). e, explicit relevant, displayed by name.
  X lam(const std::string& n, X type, X body, Visibility v = s::Explicit, Relevance r = s::Relevant) const {
    return X::Lam(p, binder(named(n), v, r, std::move(type)), std::move(body));
  }
};

// Every node, binder and argument carries `p`; binders carry the visibility flag clear and
// implicit or instance arguments carry it set. Records the first offence as a test failure.
template <Vocabulary B>
void expectWellStamped(const Expr<B>& e, const Provenance& p) {
  std::vector<const Expr<B>*> work{&e};
  while (!work.empty()) {
    const Expr<B>& x = *work.back();
    work.pop_back();
    std::string where = showExpr(x);
    if (const auto* app = x.asApp()) {
      work.push_back(&app->fun);
      for (const auto& a : app->args) {
        ASSERT_TRUE(a.provenance == p) << "argument provenance in " << where;
        if (!s::isExplicit(a.visibility)) {
          ASSERT_TRUE(a.visibility.inserted) << "argument flag in " << where;
        }
        work.push_back(&a.expr);
      }
      continue;
    }
    ASSERT_TRUE(provenanceOf(x) == p) << "node provenance of " << where;
    const ExprBinder<B>* binder = nullptr;
    if (const auto* pi = x.asPi()) {
      binder = &pi->binder;
      work.push_back(&pi->result);
    } else if (const auto* lam = x.asLam()) {
      binder = &lam->binder;
      work.push_back(&lam->body);
    }
    if (binder) {
      ASSERT_TRUE(binder->provenance == p) << "binder provenance in " << where;
      ASSERT_FALSE(binder->visibility.inserted) << "binder flag in " << where;
      work.push_back(&binder->type);
    }
  }
}

inline Provenance testProvenance() {
  return s::mkProvenance({3, 4}, {3, 9}, s::mkOrigin({}, "network-property.qlx"));
}

}  // namespace quorlan::dsltest
