#pragma once
// The declaration context's data: each declaration paired with its evaluated form, kept in a
// persistent ordered map, and the evaluation environment the normaliser reads from it.

#include <cstddef>
#include <map>
#include <source_location>
#include <utility>

#include "Data/BoundCtx.hpp"
#include "Data/PersistentMap.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"
#include "Syntax/Decl.hpp"
#include "Syntax/Error.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

using syntax::GenericDecl;
using syntax::GenericProg;

// A declaration and the same declaration with every expression evaluated.
template <Vocabulary B>
struct DeclCtxEntry {
  GenericDecl<Expr<B>> decl;
  GenericDecl<Value<B>> evaluated;
};

// Identifier to entry. Copies are O(1) and share structure.
template <Vocabulary B>
using FreeCtx = PersistentMap<Identifier, DeclCtxEntry<B>>;

// The evaluated declarations of a declaration context: a view of the context's own map, so taking
// it costs O(1) and keeps no copy.
template <Vocabulary B>
class FreeEnv {
 public:
  FreeEnv() = default;
  explicit FreeEnv(FreeCtx<B> ctx) : ctx_(std::move(ctx)) {}

  // The evaluated declaration under `id`, or nullptr.
  const GenericDecl<Value<B>>* find(const Identifier& id) const {
    const DeclCtxEntry<B>* e = ctx_.find(id);
    return e ? &e->evaluated : nullptr;
  }
  bool empty() const { return ctx_.empty(); }
  std::size_t size() const { return ctx_.size(); }

  // f(identifier, evaluated declaration) in ascending identifier order.
  template <class F>
  void forEach(F&& f) const {
    ctx_.forEach([&](const Identifier& id, const DeclCtxEntry<B>& e) { f(id, e.evaluated); });
  }

 private:
  FreeCtx<B> ctx_;
};

namespace detail {
template <class K, class V>
const V* findEntry(const PersistentMap<K, V>& m, const K& k) {
  return m.find(k);
}
template <class K, class V, class C, class A>
const V* findEntry(const std::map<K, V, C, A>& m, const K& k) {
  auto it = m.find(k);
  return it == m.end() ? nullptr : &it->second;
}
template <Vocabulary B>
const GenericDecl<Value<B>>* findEntry(const FreeEnv<B>& env, const Identifier& k) {
  return env.find(k);
}
}  // namespace detail

// The value stored under `id` in any map keyed by identifiers; a missing identifier is the
// internal scoping error naming it. The trail already records this call.
template <class Map>
const auto& lookupInFreeCtx(const Identifier& id, const Map& map, const platform::CallTrail& trail,
                            std::source_location location = std::source_location::current()) {
  const auto* v = detail::findEntry(map, id);
  if (!v) syntax::internalScopingError(trail, syntax::prettyIdentifier(id), location);
  return *v;
}

// What a reference to `id` evaluates to: a function's evaluated body; `VFreeVar` of the identifier
// with no arguments for an abstract declaration or a record.
template <Vocabulary B>
Value<B> lookupIdentValueInEnv(const FreeEnv<B>& env, const Identifier& id, const platform::CallTrail& trail,
                               std::source_location location = std::source_location::current()) {
  const GenericDecl<Value<B>>& decl = lookupInFreeCtx(id, env, addCallToTrail(trail, "lookupInFreeCtx", location));
  if (const auto* f = std::get_if<syntax::DefFunction<Value<B>>>(&decl)) return f->body;
  return Value<B>::VFreeVar(id);
}

}  // namespace quorlan
