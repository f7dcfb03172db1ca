#pragma once

// The shared shapes of documents: joined, numbered, flat, multi-line and set-like lists, maps,
// truncated lists and quotes. Every helper returns a new document and never fails.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Doc.hpp"

namespace quorlan {

using platform::Doc;

// Joining: the empty document for no documents, a single document unchanged, otherwise the
// documents joined left to right by the separator.
Doc hsep(const std::vector<Doc>& docs);      // space
Doc hcat(const std::vector<Doc>& docs);      // nothing
Doc vsep(const std::vector<Doc>& docs);      // line
Doc vcat(const std::vector<Doc>& docs);      // soft line
Doc vsep2(const std::vector<Doc>& docs);     // line, line: an empty line between documents
Doc commaSep(const std::vector<Doc>& docs);  // ", "

// "1. a", "2. b", ... joined by lines; empty for no documents.
Doc numberedList(const std::vector<Doc>& docs);

// "[ a, b, c ]" on one line; "[  ]" for no documents.
Doc prettyFlatList(const std::vector<Doc>& docs);

// "a", "a and b", "a, b and c". Meant for a non-empty list; empty for none.
Doc prettyNonEmptyList(const std::vector<Doc>& docs);

// "[ a , b , c" then a line and "]"; the items are grouped, so they share a line when they fit and
// otherwise stand one per line after ", ".
Doc prettyMultiLineList(const std::vector<Doc>& docs);

// "{ a" then "; b" ... then a line and "}", with no group.
Doc prettySetLike(const std::vector<Doc>& docs);

// prettySetLike of "key := value" entries, in list order.
Doc prettyMapEntries(const std::vector<std::pair<Doc, Doc>>& entries);

// prettySetLike of the printed elements in ascending order.
template <class T, class Printer>
Doc prettySet(Printer&& printer, const std::set<T>& set) {
    std::vector<Doc> docs;
    docs.reserve(set.size());
    for (const T& x : set) docs.push_back(printer(x));
    return prettySetLike(docs);
}

// prettyMapEntries of the printed keys and values in ascending key order.
template <class K, class V, class KeyPrinter, class ValuePrinter>
Doc prettyMap(KeyPrinter&& keyPrinter, ValuePrinter&& valuePrinter, const std::map<K, V>& map) {
    std::vector<std::pair<Doc, Doc>> entries;
    entries.reserve(map.size());
    for (const auto& [k, v] : map) entries.emplace_back(keyPrinter(k), valuePrinter(v));
    return prettyMapEntries(entries);
}

// A list longer than n becomes its first n - 1 documents, the marker "... k more ..." counting the
// k left out, and its last document. A count below 1 counts as 1.
std::vector<Doc> dotDotList(std::int64_t n, const std::vector<Doc>& docs);
// "... <left> more ...", the marker of `dotDotList`.
Doc dotDotMarker(std::int64_t left);

// A line break, then the document indented by 2 columns (all its lines aligned).
Doc lineIndent(const Doc& doc);

// The printed value between single quotes.
Doc quotePretty(const Doc& printed);

// The decimal form of an integer.
Doc numeral(std::int64_t n);

// The elements in ascending order in the printer's own list layout.
Doc prettyIntSet(const std::set<std::int64_t>& set);

// prettyMapEntries of (numeral, printed value) in ascending key order.
template <class V, class Printer>
Doc prettyIntMap(Printer&& printer, const std::map<std::int64_t, V>& map) {
    return prettyMap([](std::int64_t k) { return numeral(k); }, std::forward<Printer>(printer), map);
}

// The printed form of whichever of the two alternatives the value holds, with no mark of which.
template <class A, class B, class Printer>
Doc prettyEither(Printer&& printer, const std::variant<A, B>& value) {
    return std::visit(std::forward<Printer>(printer), value);
}

}  // namespace quorlan
