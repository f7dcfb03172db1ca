/*
 * Joins parts that are already printed into the fixed text shapes of constraints, goals, metas,
 * boolean structures and bounds. Callers such as the templates of Algebra.hpp print the parts
 * first and pass them in as documents, so the layouts never inspect an expression and keep no
 * state between calls. The exception is the variable lookup at the end, which turns a level into a
 * name for linear expressions and can fail.
 */
#include "Compile/Print/Composite.hpp"

#include <algorithm>
#include <string>

#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Error.hpp"

namespace quorlan {

using platform::text;

namespace {

Doc spaced(const Doc& a, const char* middle, const Doc& b) { return a + text(std::string(" ") + middle + " ") + b; }

// The word comes first, then the elements below one another, indented by two.
Doc structureLayout(const char* word, const std::vector<Doc>& elements) {
  return text(word) + platform::line() + platform::indent(2, vsep(elements));
}

}  // namespace

// The keys are padded by hand to the eight characters of "blockers", so that the values line up; a
// new key needs the same width.
Doc prettyConstraintFrame(const Doc& id, const Doc& goal, const NamedBoundCtx& names, const Doc& blockers) {
  return platform::align(prettyMapEntries({{text("id      "), id},
                                           {text("goal    "), goal},
                                           {text("context "), prettyNamedBoundCtx(names)},
                                           {text("blockers"), blockers}}));
}

Doc unificationGoalLayout(const Doc& first, const Doc& second) { return spaced(first, "~", second); }

Doc instanceGoalLayout(const Doc& solutionMeta, const Doc& goal) { return spaced(solutionMeta, "<=", goal); }

// With m, p and t this gives "(m = p) : t".
Doc applicationGoalLayout(const Doc& exprMeta, const Doc& problem, const Doc& typeMeta) {
  return text("(") + spaced(exprMeta, "=", problem) + text(")") + text(" : ") + typeMeta;
}

Doc argInsertionProblemLayout(const Doc& solutionSoFar, const Doc& currentExpectedType,
                              const std::vector<Doc>& uncheckedArgs) {
  return text("(") + spaced(solutionSoFar, ":", currentExpectedType) + text(")") + text(" @ ") +
         prettyFlatList(uncheckedArgs);
}

// A meta without a solution shows "?" in its place.
Doc metaInfoLayout(const std::optional<Doc>& solution, const Doc& type, const NamedBoundCtx& metaNames) {
  return platform::align(prettyMapEntries({{text("solution"), solution ? *solution : text("?")},
                                           {text("type    "), type},
                                           {text("context "), prettyNamedBoundCtx(metaNames)}}));
}

// Taken by value because the entries are sorted here by meta; the stable sort keeps entries with
// equal metas in the order given.
Doc metaMapLayout(std::vector<std::pair<MetaID, Doc>> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<Doc, Doc>> docs;
  docs.reserve(entries.size());
  for (const auto& [meta, value] : entries) docs.emplace_back(platform::fill(3, pretty(meta)), value);
  return prettyMapEntries(docs);
}

Doc listLayout(const std::vector<Doc>& elements) { return prettyFlatList(elements); }

Doc trivialLayout(bool value) { return text(value ? "True" : "False"); }

Doc conjunctionLayout(const std::vector<Doc>& elements) { return structureLayout("and", elements); }

Doc disjunctionLayout(const std::vector<Doc>& elements) { return structureLayout("or", elements); }

Doc mapLayout(const std::vector<std::pair<Doc, Doc>>& entries) { return prettyMapEntries(entries); }

// The relation is the first parameter but is printed second: "<=" and "x - 2" give "x - 2 <= 0".
Doc boundLayout(const Doc& relation, const Doc& expression) { return expression + text(" ") + relation + text(" 0"); }

// Each pair holds the relation, then the expression. The bounds of a side are stacked, not
// separated by commas.
Doc boundsLayout(const std::vector<std::pair<Doc, Doc>>& lower, const std::vector<std::pair<Doc, Doc>>& upper) {
  auto side = [](const std::vector<std::pair<Doc, Doc>>& bounds) {
    std::vector<Doc> docs;
    docs.reserve(bounds.size());
    for (const auto& [relation, expression] : bounds) docs.push_back(boundLayout(relation, expression));
    return vsep(docs);
  };
  return text("below by max ") + side(lower) + text(" and above by min ") + side(upper);
}

Doc solveEqualityLayout(const Doc& variable, const Doc& expression) { return spaced(variable, "==", expression); }

Doc solveInequalitiesLayout(const Doc& variable, const Doc& bounds) { return variable + text(" ") + bounds; }

Doc reconstructTensorLayout(const Doc& variable, const Doc& elements) { return spaced(variable, "->", elements); }

// The lookup gets the trail extended by its own call, while the error for a nameless binder
// carries the caller's trail. The final dereference relies on that error not returning.
syntax::Name linearVariableName(Lv lv, const NamedBoundCtx& names, const CallTrail& trail,
                                std::source_location location) {
  const std::optional<syntax::Name>& name =
      lookupLvInBoundCtx(lv, names, addCallToTrail(trail, "lookupLvInBoundCtx", location));
  if (!name) syntax::developerError(trail, text("Missing name for variable ") + pretty(lv), location);
  return *name;
}

}  // namespace quorlan
