#pragma once
// Binders, their display forms, and the folding of nested binders.

#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "Syntax/Enums.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Provenance.hpp"
#include "Syntax/Visibility.hpp"

namespace quorlan::syntax {

// How a binder is shown: by its name, by name and type, or by type only.
struct OnlyName {
  Name name;
  auto operator<=>(const OnlyName&) const = default;
};
struct NameAndType {
  Name name;
  auto operator<=>(const NameAndType&) const = default;
};
struct OnlyType {
  auto operator<=>(const OnlyType&) const = default;
};
using BinderNamingForm = std::variant<OnlyName, NameAndType, OnlyType>;

// The naming form and a flag meaning "may be folded with the binder before
// it" when printing and in `foldBinders`.
struct BinderDisplayForm {
  BinderNamingForm namingForm;
  bool foldable = false;
  bool operator==(const BinderDisplayForm&) const = default;
};

// (OnlyName n, true) for a name; (OnlyType, false) without one.
BinderDisplayForm mkDefaultBinderDisplayForm(const std::optional<Name>& name);
std::optional<Name> nameOf(const BinderNamingForm& f);
std::optional<Name> nameOf(const BinderDisplayForm& f);

// Debug forms: "BinderDisplayForm (OnlyName \"x\") True".
std::string showBinderNamingForm(const BinderNamingForm& f, int prec = 0);
std::string showBinderDisplayForm(const BinderDisplayForm& f, int prec = 0);

// A binder over T: an expression, a value, or std::monostate for
// environment entries whose type is not kept.
template <class T>
struct Binder {
  Provenance provenance;
  BinderDisplayForm displayForm;
  Visibility visibility = Explicit;
  Relevance relevance = Relevant;
  T type;

  // Skips provenance; names and the flag take part; visibility by kind.
  friend bool operator==(const Binder& a, const Binder& b) {
    return a.displayForm == b.displayForm &&
           sameVisibilityKind(a.visibility, b.visibility) && a.relevance == b.relevance &&
           a.type == b.type;
  }
};

template <class T>
using GenericBinder = Binder<T>;

// "Binder  <display form> <visibility> <relevance> <type>" with the type
// shown by `showType(type, 11)`; parenthesised at precedence 11.
template <class T, class S>
std::string showBinder(const Binder<T>& b, S&& showType, int prec = 0) {
  std::string out = std::string("Binder  ") + showBinderDisplayForm(b.displayForm, 11) + " " +
                    showVisibility(b.visibility, 11) + " " + showRelevance(b.relevance) + " " +
                    showType(b.type, 11);
  return prec >= 11 ? "(" + out + ")" : out;
}

template <class T>
std::optional<Name> nameOf(const Binder<T>& b) {
  return nameOf(b.displayForm);
}

template <class T>
const Provenance& binderProvenance(const Binder<T>& b) {
  return b.provenance;
}

template <class T>
const Provenance& provenanceOf(const Binder<T>& b) {
  return b.provenance;
}

// The same binder with its type replaced by f(type).
template <class T, class F>
auto mapBinderType(F&& f, const Binder<T>& b) -> Binder<std::decay_t<decltype(f(b.type))>> {
  return {b.provenance, b.displayForm, b.visibility, b.relevance, f(b.type)};
}

// The kinds of binder that display folding knows.
struct PiBinder {
  auto operator<=>(const PiBinder&) const = default;
};
struct LamBinder {
  auto operator<=>(const LamBinder&) const = default;
};
struct QuantifierBinder {
  Quantifier quantifier = Quantifier::Forall;
  auto operator<=>(const QuantifierBinder&) const = default;
};
struct ForeachBinder {
  auto operator<=>(const ForeachBinder&) const = default;
};
using BinderType = std::variant<PiBinder, LamBinder, QuantifierBinder, ForeachBinder>;

// What `getBinder` sees: the kind, the binder and the expression under it.
template <class E>
struct BinderView {
  BinderType kind;
  Binder<E> binder;
  E body;
};

// What `getLetBinder` sees: the bound expression, the binder and the body.
template <class E>
struct LetBinderView {
  E bound;
  Binder<E> binder;
  E body;
};

// The binder access of an expression type.
template <class E>
struct HasBinders {
  std::function<std::optional<BinderView<E>>(const E&)> getBinder;
  std::function<std::optional<LetBinderView<E>>(const E&)> getLetBinder;
};

// Fold targets: every leading lambda, or the binders of one kind that may
// join the given first binder.
struct FunFold {};
template <class E>
struct FoldableBinder {
  BinderType kind;
  Binder<E> first;
};
template <class E>
using FoldTarget = std::variant<FunFold, FoldableBinder<E>>;

// Splits the leading binders that the target gathers off an expression:
// `FunFold` takes every leading lambda whatever its visibility;
// `FoldableBinder`(kind, first) takes the following binders of the same kind
// that carry a name and the foldable flag. Returns the binders in order and
// the expression under them.
template <class E>
std::pair<std::vector<Binder<E>>, E> foldBinders(const HasBinders<E>& access,
                                                  const FoldTarget<E>& target, E expr) {
  std::vector<Binder<E>> binders;
  while (true) {
    std::optional<BinderView<E>> view = access.getBinder(expr);
    if (!view) break;
    bool take = false;
    if (std::holds_alternative<FunFold>(target)) {
      take = std::holds_alternative<LamBinder>(view->kind);
    } else {
      const auto& fb = std::get<FoldableBinder<E>>(target);
      take = view->kind == fb.kind && view->binder.displayForm.foldable &&
             nameOf(view->binder).has_value();
    }
    if (!take) break;
    binders.push_back(std::move(view->binder));
    expr = std::move(view->body);
  }
  return {std::move(binders), std::move(expr)};
}

}  // namespace quorlan::syntax
