#pragma once
// The fixed layouts of composite objects: constraints and their frame, metas and the meta store,
// lists, boolean structures, maps, bounds, the steps that rebuild user variables, and the naming
// of linear-expression variables. Each layout takes the documents of its components, already
// printed in the caller's mode, so the types that own these composites print through them.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Compile/Context/Bound.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Meta.hpp"
#include "Platform/Doc.hpp"

namespace quorlan {

// ---- Constraints ------------------------------------------------------------------------------------

// The frame around every printed constraint, aligned at its first column:
//   { id       := <id>
//   ; goal     := <goal>
//   ; context  := <names of the bound context>
//   ; blockers := <blocking metas>
//   }
Doc prettyConstraintFrame(const Doc& id, const Doc& goal, const NamedBoundCtx& names, const Doc& blockers);

// The frame of a constraint context: its printed number, the names of its bound context and its
// printed blocking status.
template <class C>
  requires requires(const C& c) {
    pretty(c.constraintID);
    pretty(c.blockedBy);
    boundContextOf(c);
  }
Doc prettyConstraint(const C& context, const Doc& goal) {
  return prettyConstraintFrame(pretty(context.constraintID), goal, namedBoundCtxOf(context), pretty(context.blockedBy));
}

// "<first> ~ <second>"
Doc unificationGoalLayout(const Doc& first, const Doc& second);
// "<solution meta> <= <goal>"
Doc instanceGoalLayout(const Doc& solutionMeta, const Doc& goal);
// "(<expression meta> = <problem>) : <type meta>"
Doc applicationGoalLayout(const Doc& exprMeta, const Doc& problem, const Doc& typeMeta);
// "(<solution so far> : <current expected type>) @ [ <unchecked arguments> ]"
Doc argInsertionProblemLayout(const Doc& solutionSoFar, const Doc& currentExpectedType,
                              const std::vector<Doc>& uncheckedArgs);

// ---- Metas ------------------------------------------------------------------------------------------

// Aligned entries "solution" (the solution, or "?" without one), "type    " and "context ".
Doc metaInfoLayout(const std::optional<Doc>& solution, const Doc& type, const NamedBoundCtx& metaNames);

// One entry per meta in ascending meta number, keys "?n" padded to three columns.
Doc metaMapLayout(std::vector<std::pair<MetaID, Doc>> entries);

// ---- Collections and structures ---------------------------------------------------------------------

// "[ a, b ]", "[  ]" when empty.
Doc listLayout(const std::vector<Doc>& elements);

// "True" or "False": a trivial boolean structure.
Doc trivialLayout(bool value);

// "and" (resp. "or"), then the elements on their own lines two columns further right.
Doc conjunctionLayout(const std::vector<Doc>& elements);
Doc disjunctionLayout(const std::vector<Doc>& elements);

// Entries "key := value" in the given order (callers pass ascending keys).
Doc mapLayout(const std::vector<std::pair<Doc, Doc>>& entries);

// ---- Bounds and the steps that rebuild user variables -----------------------------------------------

// One bound: "<expression> <relation> 0".
Doc boundLayout(const Doc& relation, const Doc& expression);

// "below by max <lower bounds> and above by min <upper bounds>", each bound by `boundLayout`, the
// bounds of one side on separate lines; a side without bounds is empty, its spaces kept.
Doc boundsLayout(const std::vector<std::pair<Doc, Doc>>& lower, const std::vector<std::pair<Doc, Doc>>& upper);

// "<variable> == <expression>"
Doc solveEqualityLayout(const Doc& variable, const Doc& expression);
// "<variable> <bounds>"
Doc solveInequalitiesLayout(const Doc& variable, const Doc& bounds);
// "<tensor variable> -> <tensor of element variables>"
Doc reconstructTensorLayout(const Doc& variable, const Doc& elements);

// ---- Naming -----------------------------------------------------------------------------------------

// The name of a linear-expression variable standing for level `lv`: a binder without a name is the
// developer error "Missing name for variable 𝓵n"; a level outside the names fails as the level
// lookup of a bound context does.
syntax::Name linearVariableName(Lv lv, const NamedBoundCtx& names, const CallTrail& trail,
                                std::source_location location = std::source_location::current());

// A binder shown without a context: its name, or "_" for a binder shown only by its type.
template <class T>
Doc binderNameLayout(const syntax::Binder<T>& b) {
  std::optional<syntax::Name> name = syntax::nameOf(b);
  return platform::text(name ? *name : "_");
}

// A query variable: the bound variable of its level, with no arguments, printed with the names.
template <DescopableBuiltin B>
Doc prettyVariableAt(PrintMode mode, Lv lv, const NamedBoundCtx& names) {
  return prettyWith(mode, Value<B>::VBoundVar(lv), names);
}

// A list of objects, each printed with the same names in the same mode.
template <Printable T>
Doc prettyListWith(PrintMode mode, const std::vector<T>& elements, const NamedBoundCtx& names) {
  std::vector<Doc> docs;
  docs.reserve(elements.size());
  for (const auto& x : elements) docs.push_back(prettyWith(mode, x, names));
  return listLayout(docs);
}

}  // namespace quorlan
