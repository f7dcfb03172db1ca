/*
 * Turns binder names and levels into text: a context prints as a flat list, and level 3 gives the
 * name _x3.
 */
#include "Compile/Context/Bound.hpp"

#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Error.hpp"

namespace quorlan {

Doc prettyNamedBoundCtx(const NamedBoundCtx& names) {
  std::vector<Doc> docs;
  docs.reserve(names.size());
  for (const auto& name : names) docs.push_back(platform::text(name ? *name : "_"));
  return prettyFlatList(docs);
}

syntax::Name freshName(Lv lv) { return "_x" + std::to_string(lv.unLv); }

}  // namespace quorlan
