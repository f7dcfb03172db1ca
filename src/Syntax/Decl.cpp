/*
 * Spells annotations and abstract sorts in two ways, surface text and debug form, using tables
 * indexed by the alternative's position.
 */
#include "Syntax/Decl.hpp"

#include "Syntax/ShowUtil.hpp"

namespace quorlan::syntax {

std::string annotationText(Annotation) { return "@property"; }

std::string abstractSortPrefixText() { return "@"; }

std::string abstractSortPieceText(const DefAbstractSort& s) {
  static const char* const pieces[] = {"network", "dataset", "parameter", "postulate"};
  // Entries must follow the order of DefAbstractSort: a ParameterDef has index 2 and gives
  // "parameter".
  return pieces[s.index()];
}

std::string abstractSortText(const DefAbstractSort& s) {
  std::string out = abstractSortPrefixText();
  out.append(abstractSortPieceText(s));
  return out;
}

std::string showAnnotation(Annotation) { return "AnnProperty"; }

std::string showDefAbstractSort(const DefAbstractSort& s, int prec) {
  static const char* const names[] = {"NetworkDef", "DatasetDef", "ParameterDef", "PostulateDef"};
  // Handled first because only this sort has a payload; its table entry keeps PostulateDef at 3.
  if (const auto* p = std::get_if<ParameterDef>(&s))
    return show::con("ParameterDef", {showParameterSort(p->sort)}, prec);
  return names[s.index()];
}

}  // namespace quorlan::syntax
