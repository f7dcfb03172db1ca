#pragma once
// The declaration context: the declarations before the current point of a pass, each evaluated
// once when it is added, with the lookups of their types, record fields and values.
//
// A context is a persistent map: a pass that walks a program keeps a `FreeCtx` and replaces it by
// the extended one after each declaration; the holder `FreeContext` pushes an entry inside a scope
// that restores the previous map on every exit, exceptions included.

#include <source_location>
#include <utility>
#include <vector>

#include "Compile/Context/Bound.hpp"
#include "Data/FreeEnv.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

// The entry of a declaration: every expression it holds evaluated in the empty bound environment
// against `freeEnv`, the declarations before it.
template <Vocabulary B>
DeclCtxEntry<B> mkDeclCtxEntry(Logger& logger, const FreeEnv<B>& freeEnv, const GenericDecl<Expr<B>>& decl) {
  GenericDecl<Value<B>> evaluated = syntax::traverseDecl(
      [&](const Expr<B>& e) { return normaliseInEnv<B>(logger, freeEnv, emptyBoundEnv<B>(), e); }, decl);
  return DeclCtxEntry<B>{decl, std::move(evaluated)};
}

// The context with the entry stored under its declaration's identifier, replacing any entry there.
template <Vocabulary B>
FreeCtx<B> addDeclEntry(const FreeCtx<B>& ctx, DeclCtxEntry<B> entry) {
  Identifier id = syntax::identifierOf(entry.decl);
  return ctx.insert(std::move(id), std::move(entry));
}

// The evaluated declarations of the context; O(1).
template <Vocabulary B>
FreeEnv<B> getFreeEnv(const FreeCtx<B>& ctx) {
  return FreeEnv<B>(ctx);
}

template <Vocabulary B>
const DeclCtxEntry<B>& getDeclEntry(const FreeCtx<B>& ctx, const Identifier& id, const CallTrail& trail,
                                    std::source_location location = std::source_location::current()) {
  return lookupInFreeCtx(id, ctx, addCallToTrail(trail, "lookupInFreeCtx", location));
}

// The declared type of any kind of declaration.
template <Vocabulary B>
const Expr<B>& getDeclType(const FreeCtx<B>& ctx, const Identifier& id, const CallTrail& trail,
                           std::source_location location = std::source_location::current()) {
  return syntax::declType(getDeclEntry(ctx, id, addCallToTrail(trail, "getDeclEntry", location)).decl);
}

namespace detail {
[[noreturn]] void notARecord(const Identifier& id, const CallTrail& trail, std::source_location location);
}  // namespace detail

// The fields of the record declared under `id`; any other declaration is the developer error
// "'<identifier>' is unexpectedly not a record".
template <Vocabulary B>
const std::vector<std::pair<FieldName, Expr<B>>>& getDeclaredRecordFields(
    const FreeCtx<B>& ctx, const Identifier& id, const CallTrail& trail,
    std::source_location location = std::source_location::current()) {
  CallTrail here = addCallToTrail(trail, "getDeclEntry", location);
  const DeclCtxEntry<B>& entry = getDeclEntry(ctx, id, here);
  if (const auto* r = std::get_if<syntax::DefRecord<Expr<B>>>(&entry.decl)) return r->fields;
  detail::notARecord(id, here, location);
}

// Keeps the current declaration context for a pass.
template <Vocabulary B>
class FreeContext {
 public:
  FreeContext() = default;
  explicit FreeContext(FreeCtx<B> ctx) : ctx_(std::move(ctx)) {}

  const FreeCtx<B>& getFreeCtx() const { return ctx_; }
  FreeEnv<B> getFreeEnv() const { return FreeEnv<B>(ctx_); }

  // Runs `action` with the entry added; the previous context is back afterwards, also when the
  // action throws.
  template <class Action>
  auto addDeclEntryToContext(DeclCtxEntry<B> entry, Action&& action) {
    Restore restore{*this, ctx_};
    ctx_ = addDeclEntry(ctx_, std::move(entry));
    return action();
  }

  // Evaluates the declaration against the current context, then runs `action` with its entry added.
  template <class Action>
  auto addDeclToContext(Logger& logger, const GenericDecl<Expr<B>>& decl, Action&& action) {
    DeclCtxEntry<B> entry = mkDeclCtxEntry(logger, getFreeEnv(), decl);
    return addDeclEntryToContext(std::move(entry), std::forward<Action>(action));
  }

 private:
  struct Restore {
    FreeContext& owner;
    FreeCtx<B> saved;
    ~Restore() { owner.ctx_ = std::move(saved); }
  };
  FreeCtx<B> ctx_;
};

}  // namespace quorlan
