/*
 * Implements the non-template helpers: the position ordering behind partialSort, terminal
 * colouring, option lists, Unicode capitalisation, and the text and JSON forms of small
 * enumerations. partialSort works on elements, but the ordering here sees only positions and a
 * comparison callback. The JSON writer takes its strings from show, so the reader must accept
 * exactly what show produces.
 */
#include "Prelude/Misc.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "Platform/Json.hpp"
#include "Prelude/Failure.hpp"

namespace quorlan {

namespace detail {

// Builds a graph with edges from lesser to greater positions, then returns the reverse of the
// depth-first finishing order. For three items where only 0 < 2 holds, the search finishes 2, 0,
// 1, giving 1, 0, 2.
std::vector<std::size_t> partialSortOrder(
    std::size_t n, const std::function<std::partial_ordering(std::size_t, std::size_t)>& cmp) {
    // Successor lists: each recorded edge puts its target at the front of its source's list, so a
    // list holds its targets in reverse recording order. Built back to front, then reversed.
    std::vector<std::vector<std::size_t>> successors(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            std::partial_ordering c = cmp(i, j);
            if (c == std::partial_ordering::less) {
                successors[i].push_back(j);
            } else if (c == std::partial_ordering::greater) {
                successors[j].push_back(i);
            } else if (c == std::partial_ordering::equivalent) {
                // Equivalent items get edges both ways, a cycle that the visited marks cut. Two
                // equivalent items come out as 0, 1, while two unordered ones, having no edge,
                // come out as 1, 0.
                successors[i].push_back(j);
                successors[j].push_back(i);
            }
        }
    }
    // Affects the order among unrelated successors: with 0 below both 1 and 2, visiting 2 first
    // gives 0, 1, 2 in the end instead of 0, 2, 1.
    for (auto& list : successors) std::reverse(list.begin(), list.end());

    // Depth-first search with an explicit stack, recording positions as they finish.
    std::vector<bool> visited(n, false);
    std::vector<std::size_t> finished;
    finished.reserve(n);
    std::vector<std::pair<std::size_t, std::size_t>> stack;  // (position, next successor slot)
    for (std::size_t root = 0; root < n; ++root) {
        if (visited[root]) continue;
        visited[root] = true;
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            auto& [node, slot] = stack.back();
            if (slot < successors[node].size()) {
                // The slot advances before the push below, because growing the stack can
                // invalidate both references into it.
                std::size_t next = successors[node][slot++];
                if (!visited[next]) {
                    visited[next] = true;
                    stack.emplace_back(next, 0);
                }
            } else {
                // Reached once the successor list is exhausted, so without cycles all greater
                // positions have finished already and the final reversal puts this one ahead of
                // them.
                finished.push_back(node);
                stack.pop_back();
            }
        }
    }
    std::reverse(finished.begin(), finished.end());
    return finished;
}

void throwInvalidOneHot(std::int64_t i, std::int64_t n) {
    throw UnrecoverableError("Invalid arguments '" + std::to_string(i) + "' '" + std::to_string(n) +
                             "'to `oneHot`");
}

}  // namespace detail

std::string setTextColour(Colour colour, std::string_view text) {
    // The enumerator's position is part of the escape code (Green is 2, giving 92), so Colour must
    // not be reordered.
    std::string out = "\x1b[" + std::to_string(90 + static_cast<int>(colour)) + "m";
    out += text;
    out += "\x1b[m";
    return out;
}

std::string supportedOptions(const std::vector<std::string>& options) {
    std::string out = "Supported options: ";
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (i > 0) out += ", ";
        out += options[i];
    }
    return out;
}

std::string capitaliseFirstLetter(std::string_view text) {
    if (text.empty()) return std::string(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // A UTF-8 code point has at most four bytes; limiting the length first also keeps the
    // narrowing to int32_t in range for very long texts.
    int32_t length = static_cast<int32_t>(std::min<std::size_t>(text.size(), 4));
    int32_t offset = 0;
    UChar32 first = 0;
    U8_NEXT(bytes, offset, length, first);
    // U8_NEXT yields a negative value for an ill-formed or truncated sequence.
    if (first < 0) return std::string(text);

    // A code point beyond U+FFFF needs a surrogate pair, hence two units.
    UChar source[2];
    int32_t sourceLength = 0;
    UBool error = false;
    U16_APPEND(source, sourceLength, 2, first, error);
    if (error) return std::string(text);

    // A full upper-case mapping of one code point is at most three code points.
    UChar upper[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t upperLength = u_strToUpper(upper, 8, source, sourceLength, "", &status);
    if (U_FAILURE(status)) return std::string(text);

    // Three code points take at most 12 bytes in UTF-8, so the result fits.
    char utf8[32];
    int32_t utf8Length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(utf8, sizeof utf8, &utf8Length, upper, upperLength, &status);
    if (U_FAILURE(status)) return std::string(text);

    std::string out(utf8, static_cast<std::size_t>(utf8Length));
    // offset is the byte length of the original first code point, not of its replacement: "ßa"
    // skips two bytes and gives "SSa".
    out.append(text.substr(static_cast<std::size_t>(offset)));
    return out;
}

std::string show(InputOrOutput side) { return side == InputOrOutput::Input ? "Input" : "Output"; }

platform::Doc pretty(InputOrOutput side) {
    return platform::text(side == InputOrOutput::Input ? "input" : "output");
}

platform::Json jsonInputOrOutput(InputOrOutput side) { return platform::Json::string(show(side)); }

InputOrOutput asInputOrOutput(const platform::JsonCursor& cursor) {
    cursor.expect(platform::JsonKind::String);
    const std::string& text = cursor.asString();
    // The match is case-sensitive, so the lower-case form that pretty gives is rejected.
    if (text == "Input") return InputOrOutput::Input;
    if (text == "Output") return InputOrOutput::Output;
    cursor.fail("expected one of the strings \"Input\", \"Output\", but encountered " +
                platform::jsonStringLiteral(text));
}

std::string show(QuorlanLang lang) { return lang == QuorlanLang::External ? "External" : "Internal"; }

}  // namespace quorlan
