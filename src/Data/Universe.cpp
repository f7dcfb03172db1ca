/*
 * Implements arithmetic, sign helpers and printing for universe levels. Each operator unwraps the
 * numbers, passes them to a checked helper and wraps the result, so no caller has to test for
 * overflow.
 */
#include "Data/Universe.hpp"

#include "Data/DeBruijn.hpp"
#include "Syntax/ShowUtil.hpp"

namespace quorlan {

UniverseLevel operator+(UniverseLevel a, UniverseLevel b) {
  return UniverseLevel(detail::checkedAdd(a.level, b.level));
}
UniverseLevel operator-(UniverseLevel a, UniverseLevel b) {
  return UniverseLevel(detail::checkedSub(a.level, b.level));
}
UniverseLevel operator*(UniverseLevel a, UniverseLevel b) {
  return UniverseLevel(detail::checkedMul(a.level, b.level));
}
UniverseLevel operator-(UniverseLevel a) { return UniverseLevel(detail::checkedNeg(a.level)); }

// Negating goes through the checked operator, so the smallest 64-bit number, which has no positive
// counterpart, is caught there.
UniverseLevel abs(UniverseLevel l) { return l.level < 0 ? -l : l; }
UniverseLevel signum(UniverseLevel l) { return UniverseLevel(l.level > 0 ? 1 : l.level < 0 ? -1 : 0); }

platform::Doc pretty(UniverseLevel l) {
  std::string s = "Type ";
  s += std::to_string(l.level);
  return platform::text(s);
}

platform::Doc prettyList(const std::vector<UniverseLevel>& ls) {
  std::vector<platform::Doc> docs;
  for (UniverseLevel l : ls) docs.push_back(pretty(l));
  return platform::list(docs);
}

std::string showUniverseLevel(UniverseLevel l, int prec) {
  // Precedence 11 applies to the inner number, `prec` to the whole term.
  return syntax::show::con("UniverseLevel", {syntax::show::integer(l.level, 11)}, prec);
}

}  // namespace quorlan
