#pragma once
// The bound-variable context: the binders in scope, newest first (Data/BoundCtx.hpp), with the
// lookups by index and level, fresh names, and the holder that passes keep it in.
//
// A context is an immutable persistent list. Code that runs under a binder is handed the extended
// list; a holder (`BoundContext`) pushes inside a scope that restores the previous list on every
// exit, exceptions included.

#include <cstddef>
#include <optional>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "Data/BoundCtx.hpp"
#include "Data/DeBruijn.hpp"
#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"
#include "Syntax/Binder.hpp"
#include "Syntax/Name.hpp"

namespace quorlan {

using platform::CallSite;
using platform::CallTrail;
using platform::Doc;


// ---- Pure operations on contexts ----------------------------------------------------------------

// The length of a context as a level: the level the next pushed binder gets.
template <class X>
Lv boundCtxLv(const PersistentList<X>& ctx) {
  return Lv(static_cast<std::int64_t>(ctx.size()));
}

// One optional name per binder, newest first.
template <class T>
NamedBoundCtx toNamedBoundCtx(const BoundCtx<T>& ctx) {
  std::vector<std::optional<syntax::Name>> names;
  names.reserve(ctx.size());
  for (const auto& b : ctx) names.push_back(syntax::nameOf(b));
  return NamedBoundCtx::fromVector(names);
}

// "[ x, _ ]": the names newest first, "_" for a binder without one; "[  ]" when empty.
Doc prettyNamedBoundCtx(const NamedBoundCtx& names);

// The entry at index `ix` (0 is the newest), or nullptr when the index reaches past the end.
template <class X>
const X* lookupIx(const PersistentList<X>& ctx, Ix ix) {
  return ctx.find(static_cast<std::size_t>(ix.unIx));
}

// The entry at level `lv` (0 is the outermost), or nullptr. On a non-empty context a level at or
// beyond the length is the "malformed ix" developer error; on the empty context any level gives
// nullptr; a negative level gives nullptr.
template <class X>
const X* lookupLv(const PersistentList<X>& ctx, Lv lv) {
  if (ctx.empty()) return nullptr;
  return lookupIx(ctx, dbLevelToIndex(boundCtxLv(ctx), lv));
}

// The entry at `ix`, or the out-of-bounds error naming the caller's trail (which already records
// this call).
template <class X>
const X& lookupIxInBoundCtx(Ix ix, const PersistentList<X>& ctx, const CallTrail& trail) {
  if (const X* x = lookupIx(ctx, ix)) return *x;
  outOfBoundsError(platform::text(platform::formatTrail(trail)), ctx.size(), ix, trail);
}

// The entry at `lv`; a level at or beyond the length is the "malformed ix" error, a negative level
// the out-of-bounds error for the index it converts to.
template <class X>
const X& lookupLvInBoundCtx(Lv lv, const PersistentList<X>& ctx, const CallTrail& trail) {
  if (const X* x = lookupLv(ctx, lv)) return *x;
  Ix ix = dbLevelToIndex(boundCtxLv(ctx), lv);
  outOfBoundsError(platform::text(platform::formatTrail(trail)), ctx.size(), ix, trail);
}

// "_x" followed by the level in decimal.
syntax::Name freshName(Lv lv);

// ---- Operations under a context -----------------------------------------------------------------

// The context with the binders pushed in order: the last one ends up at index 0.
template <class T>
BoundCtx<T> addBindersToContext(const BoundCtx<T>& ctx, const std::vector<syntax::Binder<T>>& binders) {
  BoundCtx<T> out = ctx;
  for (const auto& b : binders) out = out.cons(b);
  return out;
}

template <class X>
Lv getCurrentLv(const PersistentList<X>& ctx) {
  return boundCtxLv(ctx);
}

template <class T>
NamedBoundCtx getNamedBoundCtx(const BoundCtx<T>& ctx) {
  return toNamedBoundCtx(ctx);
}

// The name a binder pushed next would get from its level.
template <class X>
syntax::Name getFreshName(const PersistentList<X>& ctx) {
  return freshName(boundCtxLv(ctx));
}

template <class X>
syntax::Name getBinderNameOrFreshName(const std::optional<syntax::Name>& name, const PersistentList<X>& ctx) {
  return name ? *name : getFreshName(ctx);
}

template <class T>
const syntax::Binder<T>& getBoundVarByIx(const BoundCtx<T>& ctx, Ix ix, const CallTrail& trail,
                                         std::source_location location = std::source_location::current()) {
  return lookupIxInBoundCtx(ix, ctx, addCallToTrail(trail, "lookupIxInBoundCtx", location));
}

template <class T>
const syntax::Binder<T>& getBoundVarByLv(const BoundCtx<T>& ctx, Lv lv, const CallTrail& trail,
                                         std::source_location location = std::source_location::current()) {
  return lookupLvInBoundCtx(lv, ctx, addCallToTrail(trail, "lookupLvInBoundCtx", location));
}

// The binder shown by its name only (flag true); a binder shown only by its type is named after
// the current depth.
template <class T, class X>
syntax::Binder<T> piBinderToLamBinder(const PersistentList<X>& ctx, const syntax::Binder<T>& binder) {
  syntax::Binder<T> out = binder;
  out.displayForm = syntax::BinderDisplayForm{syntax::OnlyName{getBinderNameOrFreshName(syntax::nameOf(binder), ctx)},
                                              true};
  return out;
}

// ---- Records that store a bound context ---------------------------------------------------------

// A record that stores a bound context offers `boundContextOf(record)`.
template <class R>
concept HasBoundCtx = requires(const R& r) { boundContextOf(r); };

template <HasBoundCtx R>
NamedBoundCtx namedBoundCtxOf(const R& record) {
  return toNamedBoundCtx(boundContextOf(record));
}

// ---- The holder ---------------------------------------------------------------------------------

// Keeps the current context for a pass that does not thread it through its calls.
template <class T>
class BoundContext {
 public:
  BoundContext() = default;
  explicit BoundContext(BoundCtx<T> ctx) : ctx_(std::move(ctx)) {}

  const BoundCtx<T>& getBoundCtx() const { return ctx_; }

  // Runs `action` with `binder` pushed; the previous context is back afterwards, also when the
  // action throws.
  template <class Action>
  auto addBinderToContext(syntax::Binder<T> binder, Action&& action) {
    Restore restore{*this, ctx_};
    ctx_ = ctx_.cons(std::move(binder));
    return action();
  }

  template <class Action>
  auto addBindersToContext(const std::vector<syntax::Binder<T>>& binders, Action&& action) {
    Restore restore{*this, ctx_};
    ctx_ = quorlan::addBindersToContext(ctx_, binders);
    return action();
  }

  Lv getCurrentLv() const { return boundCtxLv(ctx_); }
  NamedBoundCtx getNamedBoundCtx() const { return toNamedBoundCtx(ctx_); }
  syntax::Name getFreshName() const { return quorlan::getFreshName(ctx_); }

 private:
  struct Restore {
    BoundContext& owner;
    BoundCtx<T> saved;
    ~Restore() { owner.ctx_ = std::move(saved); }
  };
  BoundCtx<T> ctx_;
};

}  // namespace quorlan
