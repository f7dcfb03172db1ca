#include "Compile/Context/Bound.hpp"

#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Error.hpp"

namespace quorlan {

CallTrail addCallToTrail(CallTrail trail, std::string operation, std::source_location location) {
  trail.insert(trail.begin(), CallSite{std::move(operation), location});
  return trail;
}

Doc prettyNamedBoundCtx(const NamedBoundCtx& names) {
  std::vector<Doc> docs;
  docs.reserve(names.size());
  for (const auto& name : names) docs.push_back(platform::text(name ? *name : "_"));
  return prettyFlatList(docs);
}

void outOfBoundsError(const Doc& where, std::size_t ctxLength, Ix ix, CallTrail trail,
                      std::source_location location) {
  Doc message = platform::text("Internal scoping error during ") + where +
                platform::text(": the bound context of length '" + std::to_string(ctxLength) +
                               "' is smaller than the found DB index ") +
                pretty(ix);
  syntax::developerError(std::move(trail), message, location);
}

syntax::Name freshName(Lv lv) { return "_x" + std::to_string(lv.unLv); }

}  // namespace quorlan
