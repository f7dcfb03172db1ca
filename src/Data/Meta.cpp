/*
 * Renders meta-variable numbers as layout documents, debug text and JSON; each list form applies
 * the single form to the elements in order, so changing the single form changes the list too.
 */
#include "Data/Meta.hpp"

#include "Syntax/ShowUtil.hpp"

namespace quorlan {

platform::Doc pretty(MetaID m) {
  std::string s = "?";
  s += std::to_string(m.id);
  return platform::text(s);
}

platform::Doc prettyList(const std::vector<MetaID>& ms) {
  std::vector<platform::Doc> docs;
  for (MetaID m : ms) docs.push_back(pretty(m));
  return platform::list(docs);
}

std::string showMetaID(MetaID m, int prec) {
  // The number is shown at precedence 11 whatever `prec` is, so -2 gets its own parentheses.
  return syntax::show::con("MetaID", {syntax::show::integer(m.id, 11)}, prec);
}

std::string showMetaIDs(const std::vector<MetaID>& ms) {
  std::vector<std::string> items;
  for (MetaID m : ms) items.push_back(showMetaID(m));
  return syntax::show::list(items);
}

platform::Json metaIDToJson(MetaID m) { return platform::Json::integer(m.id); }

platform::Json metaIDsToJson(const std::vector<MetaID>& ms) {
  std::vector<platform::Json> items;
  for (MetaID m : ms) items.push_back(metaIDToJson(m));
  return platform::Json::array(std::move(items));
}

}  // namespace quorlan
