/*
 * Builds larger documents out of smaller ones: rows, columns, numbered and bracketed lists, and
 * lists shortened by a marker. Two private joiners do the interleaving: joinWith puts a separator
 * between neighbours, while lineSeparated puts a line(), the separator and a space before each
 * entry after the first. The public functions differ mainly in the separator and brackets they
 * add, and they keep no state between calls.
 */
#include "Prelude/Prettyprinter.hpp"

namespace quorlan {

using namespace platform;

namespace {

// n documents give n parts and n - 1 separators. The early return for no documents also keeps 2 *
// size - 1 from wrapping around in the reserve.
Doc joinWith(const std::vector<Doc>& docs, const Doc& separator) {
    if (docs.empty()) return empty();
    if (docs.size() == 1) return docs.front();
    std::vector<Doc> parts;
    parts.reserve(2 * docs.size() - 1);
    for (std::size_t i = 0; i < docs.size(); ++i) {
        if (i > 0) parts.push_back(separator);
        parts.push_back(docs[i]);
    }
    return cat(parts);
}

// d1 then (line, sep, space, dk) for every further document.
Doc lineSeparated(const std::vector<Doc>& docs, std::string_view separator) {
    if (docs.empty()) return empty();
    std::vector<Doc> parts;
    parts.reserve(4 * docs.size());
    parts.push_back(docs.front());
    for (std::size_t i = 1; i < docs.size(); ++i) {
        parts.push_back(line());
        parts.push_back(text(separator));
        parts.push_back(space());
        parts.push_back(docs[i]);
    }
    return cat(parts);
}

}  // namespace

Doc hsep(const std::vector<Doc>& docs) { return joinWith(docs, space()); }
Doc hcat(const std::vector<Doc>& docs) { return joinWith(docs, empty()); }
Doc vsep(const std::vector<Doc>& docs) { return joinWith(docs, line()); }
Doc vcat(const std::vector<Doc>& docs) { return joinWith(docs, softline()); }
Doc vsep2(const std::vector<Doc>& docs) { return joinWith(docs, line() + line()); }
Doc commaSep(const std::vector<Doc>& docs) { return joinWith(docs, text(", ")); }

Doc numberedList(const std::vector<Doc>& docs) {
    std::vector<Doc> items;
    items.reserve(docs.size());
    for (std::size_t i = 0; i < docs.size(); ++i) {
        items.push_back(numeral(static_cast<std::int64_t>(i) + 1) + text(".") + space() + docs[i]);
    }
    return vsep(items);
}

Doc prettyFlatList(const std::vector<Doc>& docs) {
    return text("[") + space() + commaSep(docs) + space() + text("]");
}

// The last document is joined by "and" with no comma before it: a, b, c gives "a, b and c", and a,
// b gives "a and b". Returning early for fewer than two keeps init from being empty.
Doc prettyNonEmptyList(const std::vector<Doc>& docs) {
    if (docs.size() <= 1) return docs.empty() ? empty() : docs.front();
    std::vector<Doc> init(docs.begin(), docs.end() - 1);
    return commaSep(init) + space() + text("and") + space() + docs.back();
}

// The group holds the entries only; the line() before the closing bracket stays outside it.
Doc prettyMultiLineList(const std::vector<Doc>& docs) {
    Doc body = docs.empty() ? empty() : group(lineSeparated(docs, ","));
    return text("[") + space() + body + line() + text("]");
}

Doc prettySetLike(const std::vector<Doc>& docs) {
    return text("{") + space() + lineSeparated(docs, ";") + line() + text("}");
}

Doc prettyMapEntries(const std::vector<std::pair<Doc, Doc>>& entries) {
    std::vector<Doc> docs;
    docs.reserve(entries.size());
    for (const auto& [key, value] : entries) {
        docs.push_back(key + space() + text(":=") + space() + value);
    }
    return prettySetLike(docs);
}

Doc dotDotMarker(std::int64_t left) {
    return text("...") + space() + numeral(left) + space() + text("more") + space() + text("...");
}

std::vector<Doc> dotDotList(std::int64_t n, const std::vector<Doc>& docs) {
    // With n below 1 the marker would miscount the elements left out; show the last one only.
    if (n < 1) n = 1;
    auto length = static_cast<std::int64_t>(docs.size());
    if (length <= n) return docs;
    // The last document always stays, so n - 1 come from the front. With 10 documents and n = 3,
    // the result is the first two, "... 7 more ..." and the tenth.
    std::vector<Doc> out(docs.begin(), docs.begin() + (n - 1));
    out.push_back(dotDotMarker(length - n));
    out.push_back(docs.back());
    return out;
}

Doc lineIndent(const Doc& doc) { return line() + indent(2, doc); }

Doc quotePretty(const Doc& printed) { return text("'") + printed + text("'"); }

Doc numeral(std::int64_t n) { return text(std::to_string(n)); }

Doc prettyIntSet(const std::set<std::int64_t>& set) {
    std::vector<Doc> docs;
    docs.reserve(set.size());
    // A std::set iterates in ascending order, so equal sets print alike.
    for (std::int64_t x : set) docs.push_back(numeral(x));
    return list(docs);
}

}  // namespace quorlan
