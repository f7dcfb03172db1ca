#pragma once
// The scope checker's declaration context, record resolution and "did you mean" suggestions.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Compile/Error.hpp"
#include "Syntax/Name.hpp"

namespace quorlan {

// What the scope checker knows of the declarations entered so far.
struct DeclCtx {
  // A field name to the record that declares it.
  std::map<FieldName, Identifier> recordIdentifiersByField;
  // A set of field names to the record with exactly those fields.
  std::map<std::set<FieldName>, Identifier> recordIdentifiersByFields;
  // A record to its set of field names.
  std::map<Identifier, std::set<FieldName>> fieldsByRecordIdentifier;
  // A declaration's name (without module path) to its identifier.
  std::map<Name, Identifier> declsIdentifiersByName;
};

inline DeclCtx emptyDeclCtx() { return DeclCtx{}; }

// The distance of two names: Levenshtein over code points.
std::size_t nameDistance(const Name& a, const Name& b);
// Half the name's number of code points, rounded down.
std::size_t nameThreshold(const Name& name);

// The candidates within the name's threshold, closest first; equally close ones keep their order,
// and a candidate listed twice is returned twice.
std::vector<Name> similarNames(const Name& name, const std::vector<Name>& candidates);

// How the written fields compare with one declared record's fields.
RecordMatch recordMatch(const std::set<FieldName>& written, const std::set<FieldName>& declared);

// The declared record that comes closest to the written fields, if any comes close at all.
std::optional<std::pair<Identifier, RecordMatch>> bestRecordMatch(const std::set<FieldName>& written,
                                                                  const DeclCtx& ctx);

// The record whose fields are exactly the written ones (repeats and order do not matter);
// otherwise throws `UnmatchedRecord` with the written fields and the best match.
Identifier resolveRecordLiteral(const Provenance& p, const std::vector<FieldName>& written, const DeclCtx& ctx);

// The record that declares the field; otherwise throws `UnboundRecordAccessor` with the similar
// declared field names.
Identifier resolveRecordAccess(const FieldName& field, const DeclCtx& ctx);

}  // namespace quorlan
