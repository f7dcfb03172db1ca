/*
 * Resolves record literals and field accesses against the declarations held in a `DeclCtx`, and
 * gathers the suggestions for the error when that fails. A literal is looked up by its whole set
 * of fields, an access by its single field. Only a failed lookup reaches the slower part, which
 * compares names by edit distance and, for a literal, scores every declared record. Nothing here
 * changes the context.
 */
#include "Compile/Scope/Record.hpp"

#include <algorithm>
#include <tuple>

#include "Platform/EditDistance.hpp"
#include "Platform/Utf8.hpp"

namespace quorlan {

std::size_t nameDistance(const Name& a, const Name& b) { return platform::editDistance(a, b); }

// Counts code points, not bytes, to agree with the distance. A name of five allows two edits; a
// name of one allows none, so only an equal name passes.
std::size_t nameThreshold(const Name& name) { return platform::codePoints(name).size() / 2; }

std::vector<Name> similarNames(const Name& name, const std::vector<Name>& candidates) {
  std::size_t threshold = nameThreshold(name);
  std::vector<std::pair<std::size_t, Name>> close;
  for (const Name& c : candidates) {
    std::size_t d = nameDistance(name, c);
    if (d <= threshold) close.emplace_back(d, c);
  }
  // Compares distances alone: ordering whole pairs would sort ties by name and lose the
  // candidates' order.
  std::stable_sort(close.begin(), close.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Name> out;
  out.reserve(close.size());
  for (auto& [d, c] : close) out.push_back(std::move(c));
  return out;
}

RecordMatch recordMatch(const std::set<FieldName>& written, const std::set<FieldName>& declared) {
  RecordMatch m;
  std::vector<FieldName> unknown;  // written but not declared, ascending
  for (const FieldName& f : written) (declared.count(f) ? m.sharedFields : unknown).push_back(f);
  for (const FieldName& f : declared)
    if (!written.count(f)) m.missingFields.push_back(f);
  // Larger written fields claim first; results are put in front, so both lists end ascending.
  for (auto it = unknown.rbegin(); it != unknown.rend(); ++it) {
    // Rebuilt on each round because a claimed field leaves `missingFields`, so two written fields
    // cannot claim the same declared one.
    std::vector<Name> missingNames;
    missingNames.reserve(m.missingFields.size());
    for (const FieldName& f : m.missingFields) missingNames.push_back(f.name);
    std::vector<Name> similar = similarNames(it->name, missingNames);
    if (similar.empty()) {
      m.extraFields.insert(m.extraFields.begin(), *it);
      continue;
    }
    // `similar` holds only names taken from `missingFields`, so this search finds an entry to
    // dereference and erase.
    auto claimed = std::find_if(m.missingFields.begin(), m.missingFields.end(),
                                [&](const FieldName& f) { return f.name == similar.front(); });
    m.mispellings.insert(m.mispellings.begin(), {*it, *claimed});
    m.missingFields.erase(claimed);
  }
  return m;
}

namespace {

// Larger is better, compared lexicographically.
std::tuple<std::int64_t, std::int64_t, std::int64_t> score(const RecordMatch& m) {
  // Sizes are cast to signed before negation, as an unsigned one would wrap. Two shared fields
  // with one misspelling, (2, -1, 0), beat one shared field with none, (1, 0, -1).
  return {static_cast<std::int64_t>(m.sharedFields.size()), -static_cast<std::int64_t>(m.mispellings.size()),
          -static_cast<std::int64_t>(m.missingFields.size() + m.extraFields.size())};
}

}  // namespace

std::optional<std::pair<Identifier, RecordMatch>> bestRecordMatch(const std::set<FieldName>& written,
                                                                  const DeclCtx& ctx) {
  std::optional<std::pair<Identifier, RecordMatch>> best;
  for (const auto& [id, fields] : ctx.fieldsByRecordIdentifier) {
    RecordMatch m = recordMatch(written, fields);
    // On an equal score the later record replaces the earlier one.
    if (!best || score(m) >= score(best->second)) best = std::pair{id, std::move(m)};
  }
  if (best && best->second.sharedFields.empty() && best->second.mispellings.empty()) return std::nullopt;
  return best;
}

Identifier resolveRecordLiteral(const Provenance& p, const std::vector<FieldName>& written, const DeclCtx& ctx) {
  // The set drops repeats and order for the lookup: x, y, x becomes {x, y}. The error below still
  // reports `written` as given.
  std::set<FieldName> fields(written.begin(), written.end());
  auto it = ctx.recordIdentifiersByFields.find(fields);
  if (it != ctx.recordIdentifiersByFields.end()) return it->second;
  throw CompileError(errors::UnmatchedRecord{p, written, bestRecordMatch(fields, ctx)});
}

Identifier resolveRecordAccess(const FieldName& field, const DeclCtx& ctx) {
  auto it = ctx.recordIdentifiersByField.find(field);
  if (it != ctx.recordIdentifiersByField.end()) return it->second;
  std::vector<Name> declared;
  declared.reserve(ctx.recordIdentifiersByField.size());
  for (const auto& [f, id] : ctx.recordIdentifiersByField) declared.push_back(f.name);
  throw CompileError(errors::UnboundRecordAccessor{field.provenance, field.name, similarNames(field.name, declared)});
}

}  // namespace quorlan
