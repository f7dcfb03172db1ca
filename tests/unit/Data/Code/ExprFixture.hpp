#pragma once
// Small builders for expressions over the standard vocabulary, shared by the expression tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Data/Code/Expr.hpp"
#include "Platform/Exceptions.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan::test {

using E = Expr<Builtin>;
using EArg = ExprArg<Builtin>;
using EBinder = ExprBinder<Builtin>;

// A provenance on line `line` of a file of its own, so provenances differ visibly.
inline Provenance prov(std::int32_t line, std::int32_t column = 1) {
  static const auto origin = syntax::mkOrigin({syntax::User{}}, "test.qlx");
  return syntax::mkProvenance({line, column}, {line, column + 1}, origin);
}

inline E type0(Provenance p = noProvenance) { return E::Universe(std::move(p), UniverseLevel(0)); }
inline E bv(std::int64_t i, Provenance p = noProvenance) { return E::BoundVar(std::move(p), Ix(i)); }
inline E fv(const std::string& name, Provenance p = noProvenance) {
  return E::FreeVar(std::move(p), syntax::userIdentifier(name));
}
inline E builtin(Builtin b, Provenance p = noProvenance) { return E::Builtin(std::move(p), std::move(b)); }
inline E meta(std::int64_t m) { return E::Meta(noProvenance, MetaID(m)); }
inline E hole(const std::string& name) { return E::Hole(noProvenance, name); }

inline EArg ex(E e, Provenance p = noProvenance) { return EArg{std::move(p), syntax::Explicit, Relevance::Relevant, std::move(e)}; }
inline EArg im(E e, bool inserted = false) {
  return EArg{noProvenance, syntax::Implicit(inserted), Relevance::Relevant, std::move(e)};
}
inline EArg inst(E e, bool inserted = false) {
  return EArg{noProvenance, syntax::Instance(inserted), Relevance::Relevant, std::move(e)};
}

inline EBinder binder(std::optional<std::string> name, E type = type0(), Visibility v = syntax::Explicit,
                      Relevance r = Relevance::Relevant, Provenance p = noProvenance) {
  return EBinder{std::move(p), syntax::mkDefaultBinderDisplayForm(name), v, r, std::move(type)};
}

inline E lam(E body, const std::string& name = "x", E type = type0()) {
  return E::Lam(noProvenance, binder(name, std::move(type)), std::move(body));
}
inline E pi(E result, E type = type0(), std::optional<std::string> name = std::nullopt) {
  return E::Pi(noProvenance, binder(std::move(name), std::move(type)), std::move(result));
}
inline E let(E bound, E body, E type = type0()) {
  return E::Let(noProvenance, std::move(bound), binder("y", std::move(type)), std::move(body));
}

// The flat application of f to explicit arguments.
inline E app(const E& f, std::vector<E> args) {
  std::vector<EArg> as;
  for (auto& a : args) as.push_back(ex(std::move(a)));
  return normApp(f, std::move(as));
}

inline FieldName field(const std::string& name) { return FieldName{noProvenance, name}; }
inline Identifier ident(const std::string& name) { return syntax::userIdentifier(name); }

// Runs `f` on a thread with a large stack, as the executable runs its entry; an exception `f`
// throws is rethrown to the caller.
void onDeepStack(const std::function<void()>& f);

template <class F>
std::string developerErrorText(F&& f) {
  try {
    f();
  } catch (const platform::DeveloperError& e) {
    return platform::layoutAsText(e.doc());
  }
  return "<no developer error>";
}

}  // namespace quorlan::test
