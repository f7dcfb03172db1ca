/*
 * Turns De Bruijn indices and levels into names by looking up a position in a context of
 * payload-less binders. Both lookups reduce to a position counted from the innermost binder and
 * share `nameAt`. A position with no entry ends in `varOutOfBounds`, which does not return.
 */
#include "Compile/Context/Name.hpp"

#include <string>
#include <vector>

#include "Syntax/Error.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

// The name survives only inside the display form, from which `nameAt` reads it back.
NameBinder nameBinder(const std::optional<syntax::Name>& name) {
  return NameBinder{syntax::noProvenance, syntax::mkDefaultBinderDisplayForm(name), syntax::Explicit,
                    syntax::Relevant, std::monostate{}};
}

NameCtx nameContextOf(const NamedBoundCtx& names) {
  std::vector<NameBinder> binders;
  binders.reserve(names.size());
  for (const auto& name : names) binders.push_back(nameBinder(name));
  return NameCtx::fromVector(binders);
}

namespace {

syntax::Name nameAt(const NameCtx& ctx, std::int64_t position, const CallTrail& trail, const Doc& kind,
                    const Doc& variable, const syntax::Provenance& p, std::source_location location) {
  // The sign is tested before the cast, since a negative position would become a huge unsigned
  // one. The trail and the list of names are built only when the lookup fails.
  const NameBinder* b = position >= 0 ? ctx.find(static_cast<std::size_t>(position)) : nullptr;
  if (!b) varOutOfBounds(addCallToTrail(trail, "varOutOfBounds", location), kind, variable, p, toNamedBoundCtx(ctx));
  std::optional<syntax::Name> name = syntax::nameOf(*b);
  return name ? *name : syntax::Name("_");
}

}  // namespace

syntax::Name ixToProperName(const CallTrail& trail, const syntax::Provenance& p, Ix ix, const NameCtx& ctx,
                            std::source_location location) {
  return nameAt(ctx, ix.unIx, trail, platform::text("DeBruijn index"), pretty(ix), p, location);
}

syntax::Name lvToProperName(const CallTrail& trail, const syntax::Provenance& p, Lv lv, const NameCtx& ctx,
                            std::source_location location) {
  // Levels count from the outermost binder and positions from the innermost: with 3 binders, level
  // 0 is position 2 and level 2 is position 0.
  std::int64_t length = static_cast<std::int64_t>(ctx.size());
  // A level at or beyond the length, or a negative one, names no entry.
  std::int64_t position = (lv.unLv < 0 || lv.unLv >= length) ? -1 : length - lv.unLv - 1;
  return nameAt(ctx, position, trail, platform::text("DeBruijn level"), pretty(lv), p, location);
}

void varOutOfBounds(const CallTrail& trail, const Doc& kind, const Doc& variable, const syntax::Provenance& p,
                    const NamedBoundCtx& names, std::source_location location) {
  std::vector<Doc> present;
  // Unnamed binders are left out of the list but still counted in the size, so the message can
  // give a size larger than the number of names shown.
  for (const auto& name : names)
    if (name) present.push_back(platform::text(*name));
  Doc message = platform::text("During descoping found ") + kind + platform::space() + variable +
                platform::text(" greater than the size '" + std::to_string(names.size()) +
                               "' of the current context ") +
                platform::list(present) + platform::text(" (") + syntax::prettyProvenance(p) + platform::text(")");
  syntax::developerError(trail, message, location);
}

}  // namespace quorlan
