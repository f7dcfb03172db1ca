#pragma once
// Name contexts: bound contexts whose binders carry no payload, used to turn De Bruijn indices and
// levels back into the names the user wrote.

#include <optional>
#include <source_location>
#include <variant>

#include "Compile/Context/Bound.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan {

// The binders of a name context carry the unit payload.
using NameBinder = syntax::Binder<std::monostate>;
using NameCtx = BoundCtx<std::monostate>;

// A payload-less binder for an optional name: no provenance, the default display form for the
// name, explicit and relevant.
NameBinder nameBinder(const std::optional<syntax::Name>& name);

// The name context of a list of optional names; the first name becomes the innermost binder.
NameCtx nameContextOf(const NamedBoundCtx& names);

// Runs `action(ctx)` with the name context of `names`.
template <class Action>
auto runNameContext(const NamedBoundCtx& names, Action&& action) {
  return action(nameContextOf(names));
}

template <class Action>
auto runFreshNameContext(Action&& action) {
  return action(NameCtx());
}

// The binder with its payload dropped.
template <class T>
NameBinder toNameBinder(const syntax::Binder<T>& b) {
  return NameBinder{b.provenance, b.displayForm, b.visibility, b.relevance, std::monostate{}};
}

// The context with the binder pushed, its payload replaced by the unit payload.
template <class T>
NameCtx addNameToContext(const NameCtx& ctx, const syntax::Binder<T>& binder) {
  return ctx.cons(toNameBinder(binder));
}

inline NamedBoundCtx getNameContext(const NameCtx& ctx) { return toNamedBoundCtx(ctx); }
inline Lv getBinderDepth(const NameCtx& ctx) { return boundCtxLv(ctx); }

// The name of the bound variable at `ix`: "_" for a binder without a name; an index outside the
// context is `varOutOfBounds` with the kind "DeBruijn index".
syntax::Name ixToProperName(const CallTrail& trail, const syntax::Provenance& p, Ix ix, const NameCtx& ctx,
                            std::source_location location = std::source_location::current());

// The same by level, with the kind "DeBruijn level".
syntax::Name lvToProperName(const CallTrail& trail, const syntax::Provenance& p, Lv lv, const NameCtx& ctx,
                            std::source_location location = std::source_location::current());

// "During descoping found <kind> <variable> greater than the size '<n>' of the current context
// [<names that have one>] (<provenance>)", raised as a developer error.
[[noreturn]] void varOutOfBounds(const CallTrail& trail, const Doc& kind, const Doc& variable,
                                 const syntax::Provenance& p, const NamedBoundCtx& names,
                                 std::source_location location = std::source_location::current());

}  // namespace quorlan
