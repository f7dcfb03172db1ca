/*
 * Renders the checker's identifiers, meta sets and blocking states as text, and words the reports
 * for broken internal expectations. Each pretty function builds a document for messages, while
 * each show function builds a constructor-style debug string and takes a precedence that decides
 * whether the result is parenthesised. The reporting functions take ids, numbers or ready-made
 * documents, join them into one message and hand it to a developer-error call. Nothing here keeps
 * state between calls.
 */
#include "Compile/Type/Core.hpp"

#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan::typecheck {

platform::Doc pretty(const MetaSet& s) { return quorlan::prettyList(s.toList()); }

platform::Doc prettyList(const std::vector<MetaSet>& sets) {
  std::vector<platform::Doc> docs;
  docs.reserve(sets.size());
  for (const auto& s : sets) docs.push_back(pretty(s));
  return platform::list(docs);
}

// The callback adds a comma before each element but the first, so an empty set gives "MetaSet
// (fromList [])". At prec 11 or more, the level for a constructor argument, paren wraps the whole
// text.
std::string showMetaSet(const MetaSet& s, int prec) {
  std::string out = "MetaSet (fromList [";
  bool first = true;
  s.forEach([&](MetaID m) {
    if (!first) out += ',';
    first = false;
    out += std::to_string(m.id);
  });
  out += "])";
  return show_detail::paren(prec, std::move(out));
}

platform::Doc pretty(ConstraintID id) {
  std::string out = "#";
  out += std::to_string(id.unConstraintID);
  return platform::text(out);
}

// An absent set prints nothing, but a present empty set still goes through the list printer,
// because it means blocked for good rather than unblocked.
platform::Doc pretty(const BlockingStatus& status) {
  if (!status.metas) return platform::empty();
  std::vector<platform::Doc> docs;
  status.metas->forEach([&](MetaID m) { docs.push_back(quorlan::pretty(m)); });
  return prettyFlatList(docs);
}

// Network, dataset and parameter reuse the syntax printer through a throwaway definition. The last
// return takes whatever the tests above did not match, so an alternative added to the variant
// would print as a parameter until it gets its own test.
platform::Doc prettyRestrictedDecl(const RestrictedDecl& d) {
  if (std::holds_alternative<RestrictedProperty>(d)) return platform::text("@property");
  if (std::holds_alternative<RestrictedNetwork>(d)) return syntax::prettyDefAbstractSort(syntax::NetworkDef{});
  if (std::holds_alternative<RestrictedDataset>(d)) return syntax::prettyDefAbstractSort(syntax::DatasetDef{});
  // Every parameter sort prints alike.
  return syntax::prettyDefAbstractSort(syntax::ParameterDef{syntax::ParameterSort::NonInferable});
}

std::string show(ConstraintID id, int prec) {
  std::string out = "ConstraintID {unConstraintID = ";
  out += std::to_string(id.unConstraintID);
  out += '}';
  return show_detail::paren(prec, std::move(out));
}

// With metas 3 and 5 visited in that order, prec 0 gives "BlockingStatus (Just (MetaSet (fromList
// [3,5])))".
std::string show(const BlockingStatus& status, int prec) {
  std::string out = "BlockingStatus ";
  if (status.metas) {
    out += "(Just ";
    // Passing 11 brackets the set as the argument of Just; with 0 the nested constructor text
    // would run together with it.
    out += showMetaSet(*status.metas, 11);
    out += ')';
  } else {
    out += "Nothing";
  }
  return show_detail::paren(prec, std::move(out));
}

}  // namespace quorlan::typecheck

#include "Compile/Type/Meta/Variable.hpp"

namespace quorlan::typecheck {

void unknownMetaError(MetaID m) {
  platform::developerError(platform::text("Requesting info for unknown meta") + platform::hardline() +
                           quorlan::pretty(m) + platform::hardline() + platform::text("not in context"));
}

}  // namespace quorlan::typecheck

#include "Compile/Type/Meta/Substitution.hpp"

namespace quorlan::typecheck {

void metaSolutionCycleError(MetaID m) {
  platform::developerError(platform::text("Cycle in meta solutions at ") + quorlan::pretty(m));
}

}  // namespace quorlan::typecheck

#include "Compile/Type/Monad/Class.hpp"

namespace quorlan::typecheck {

std::int64_t checkedNext(std::int64_t n, const char* counter) {
  // The test must precede the addition, since signed overflow is undefined. One below the maximum
  // still steps to the maximum, and the next call reports.
  if (n == std::numeric_limits<std::int64_t>::max())
    platform::developerError(platform::text(std::string("overflow of the ") + counter));
  return n + 1;
}

void nestedTooDeeply() { compilerDeveloperError(platform::text("expression nested too deeply to type-check")); }

void constraintToDeleteNotFound(ConstraintID id) {
  platform::developerError(platform::text("Could not find instance constraint with ID ") + pretty(id) +
                           platform::text(" to delete"));
}

}  // namespace quorlan::typecheck

#include "Compile/Type/Monad.hpp"

namespace quorlan::typecheck {

void instanceGoalWithTelescope() {
  platform::developerError(platform::text("Instance goals with telescopes not yet supported"));
}

void malformedInstanceGoal(const Doc& goal) {
  platform::developerError(platform::text("Malformed instance goal ") + goal);
}

// Both solutions and the context names arrive already rendered, so the caller chooses the names
// they print with; only the solutions are quoted and indented.
void metaAlreadySolved(MetaID m, const Doc& old, const Doc& attempted, const Doc& contextNames) {
  compilerDeveloperError(platform::text("meta-variable ") + quorlan::pretty(m) + platform::text(" already solved as ") +
                         lineIndent(quotePretty(old)) + platform::hardline() +
                         platform::text("but is being re-solved as ") + lineIndent(quotePretty(attempted)) +
                         platform::hardline() + platform::text("in context ") + contextNames);
}

// The id prints in its short form, so id 7 reads "constraint #7 was put back unblocked".
void constraintPutBackUnblocked(ConstraintID id) {
  compilerDeveloperError(platform::text("constraint ") + pretty(id) + platform::text(" was put back unblocked"));
}

void solverStepBudgetExceeded(std::int64_t budget) {
  compilerDeveloperError(platform::text("constraint solver ran past its budget of " + std::to_string(budget) + " steps"));
}

}  // namespace quorlan::typecheck
