/*
 * Builds the text of modules, paths and identifiers in two styles: the plain dotted form, and the
 * debug form in constructor notation made with the `show` helpers. Both go from module to path to
 * identifier, and the debug form of a module without data falls back on the plain one.
 */
#include "Syntax/Name.hpp"

#include "Syntax/ShowUtil.hpp"

namespace quorlan::syntax {

std::string moduleText(const Module& m) {
  if (std::holds_alternative<User>(m)) return "User";
  if (std::holds_alternative<StdLib>(m)) return "StdLib";
  return std::get<RecordModule>(m).text;
}

std::string modulePathText(const ModulePath& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // The separator goes before each element but the first, so User followed by a record module R
    // gives "User.R" and an empty path gives "".
    if (i) out += '.';
    out += moduleText(path[i]);
  }
  return out;
}

Identifier stdlibIdentifier(Name name) { return Identifier{{StdLib{}}, std::move(name)}; }
Identifier userIdentifier(Name name) { return Identifier{{User{}}, std::move(name)}; }

std::string identifierText(const Identifier& id) {
  // Without this case a name with no path would get a leading dot.
  if (id.modulePath.empty()) return id.name;
  return modulePathText(id.modulePath) + "." + id.name;
}

std::string showModule(const Module& m, int prec) {
  if (const auto* r = std::get_if<RecordModule>(&m))
    return show::con("RecordModule", {show::quoted(r->text)}, prec);
  return moduleText(m);
}

std::string showIdentifier(const Identifier& id, int prec) {
  std::vector<std::string> mods;
  for (const auto& m : id.modulePath) mods.push_back(showModule(m, 0));
  return show::con("Identifier", {show::list(mods), show::quoted(id.name)}, prec);
}

std::string showFieldName(const FieldName& f, int prec) {
  return show::con("FieldName", {showProvenance(f.provenance), show::quoted(f.name)}, prec);
}

}  // namespace quorlan::syntax
