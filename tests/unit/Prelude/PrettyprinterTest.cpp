/*
 * Checks the exact text that the document-joining and list helpers lay out to. Most cases build a
 * Doc, pass it through layoutAsText and compare strings, so spaces and line breaks count. The two
 * small helpers below turn plain strings into documents and documents back into strings. Line
 * width matters throughout: the same helper may print on one line or break, depending on whether
 * its content fits.
 */
#include "Prelude/Prettyprinter.hpp"

#include <gtest/gtest.h>

namespace quorlan {
namespace {

using platform::layoutAsText;
using platform::text;

std::vector<Doc> docs(std::initializer_list<const char*> texts) {
    std::vector<Doc> out;
    for (const char* t : texts) out.push_back(text(t));
    return out;
}

// Lays out each element by itself, so a test can compare where a list was cut without any
// separator getting in the way.
std::vector<std::string> rendered(const std::vector<Doc>& ds) {
    std::vector<std::string> out;
    for (const Doc& d : ds) out.push_back(layoutAsText(d));
    return out;
}

TEST(PreludePrettyprinter, JoiningHelpers) {
    using Join = Doc (*)(const std::vector<Doc>&);
    // Storing the helpers as plain function pointers lets one loop run them all, which requires
    // each to keep this exact signature.
    struct Case {
        const char* name;
        Join join;
        std::string ofTwo;
    };
    for (const Case& c : std::vector<Case>{{"hsep", hsep, "a b"},
                                           {"hcat", hcat, "ab"},
                                           {"vsep", vsep, "a\nb"},
                                           {"vcat", vcat, "a\nb"},
                                           {"vsep2", vsep2, "a\n\nb"},
                                           {"commaSep", commaSep, "a, b"}}) {
        // Joining nothing must give the empty document itself, with no stray separator; a single
        // element must likewise come out bare.
        EXPECT_TRUE(c.join({}).isEmpty()) << c.name;
        EXPECT_EQ(layoutAsText(c.join(docs({"a"}))), "a") << c.name;
        EXPECT_EQ(layoutAsText(c.join(docs({"a", "b"}))), c.ofTwo) << c.name;
    }
    // Inside a group that fits, vsep flattens to spaces and vcat to nothing.
    EXPECT_EQ(layoutAsText(platform::group(vsep(docs({"a", "b"})))), "a b");
    EXPECT_EQ(layoutAsText(platform::group(vcat(docs({"a", "b"})))), "ab");
}

TEST(PreludePrettyprinter, ListShapes) {
    struct Case {
        const char* name;
        Doc doc;
        std::string expected;
    };
    // Two items of 40 characters plus brackets and a comma pass 80 columns, which forces the
    // broken layout in the cases that use them.
    std::string longA(40, 'a'), longB(40, 'b');
    // prettyMultiLineList puts its closing bracket on a new line even when the items fit, and
    // keeps that break when it has no items.
    std::vector<Case> cases = {
        {"numberedList", numberedList(docs({"a", "b", "c"})), "1. a\n2. b\n3. c"},
        {"numberedList empty", numberedList({}), ""},
        {"prettyFlatList", prettyFlatList(docs({"a", "b", "c"})), "[ a, b, c ]"},
        {"prettyFlatList empty", prettyFlatList({}), "[  ]"},
        {"prettyNonEmptyList one", prettyNonEmptyList(docs({"a"})), "a"},
        {"prettyNonEmptyList two", prettyNonEmptyList(docs({"a", "b"})), "a and b"},
        {"prettyNonEmptyList three", prettyNonEmptyList(docs({"a", "b", "c"})), "a, b and c"},
        {"prettyMultiLineList fits", prettyMultiLineList(docs({"a", "b", "c"})), "[ a , b , c\n]"},
        {"prettyMultiLineList broken",
         prettyMultiLineList({text(longA), text(longB), text("c")}),
         "[ " + longA + "\n, " + longB + "\n, c\n]"},
        {"prettyMultiLineList empty", prettyMultiLineList({}), "[ \n]"},
        {"prettySetLike", prettySetLike(docs({"a", "b"})), "{ a\n; b\n}"},
        {"prettySetLike empty", prettySetLike({}), "{ \n}"},
        {"prettyMapEntries", prettyMapEntries({{text("x"), text("1")}, {text("y"), text("2")}}),
         "{ x := 1\n; y := 2\n}"},
        {"prettyIntMap negative key first",
         prettyIntMap([](const std::string& v) { return text(v); },
                      std::map<std::int64_t, std::string>{{2, "b"}, {-1, "a"}}),
         "{ -1 := a\n; 2 := b\n}"},
        {"prettySet ascending",
         prettySet([](int x) { return numeral(x); }, std::set<int>{3, 1, 2}), "{ 1\n; 2\n; 3\n}"},
        {"prettyIntSet", prettyIntSet({3, -1}), "[-1, 3]"},
        {"quotePretty", quotePretty(text("x")), "'x'"},
        {"lineIndent", text("a") + lineIndent(text("b") + platform::hardline() + text("c")),
         "a\n  b\n  c"},
    };
    for (const Case& c : cases) EXPECT_EQ(layoutAsText(c.doc), c.expected) << c.name;
}

TEST(PreludePrettyprinter, DotDotList) {
    std::vector<Doc> ten;
    for (int i = 1; i <= 10; ++i) {
        std::string name = "d";
        name += std::to_string(i);
        ten.push_back(text(name));
    }
    // The count includes the last element: 3 keeps d1 and d2 from the front and d10 from the end,
    // so the marker reports 10 - 3 = 7 hidden.
    EXPECT_EQ(rendered(dotDotList(3, ten)),
              (std::vector<std::string>{"d1", "d2", "... 7 more ...", "d10"}));
    // A count equal to the length hides nothing, so no marker appears.
    EXPECT_EQ(rendered(dotDotList(10, ten)), rendered(ten));
    std::vector<Doc> five(ten.begin(), ten.begin() + 5);
    // With a count of 1 the single place goes to the last element, leaving none from the front and
    // 5 - 1 = 4 hidden.
    EXPECT_EQ(rendered(dotDotList(1, five)), (std::vector<std::string>{"... 4 more ...", "d5"}));
    // Counts below 1 behave as 1, so the marker never counts the shown last element.
    EXPECT_EQ(rendered(dotDotList(0, five)), (std::vector<std::string>{"... 4 more ...", "d5"}));
    EXPECT_EQ(rendered(dotDotList(-3, five)), (std::vector<std::string>{"... 4 more ...", "d5"}));
    EXPECT_TRUE(dotDotList(0, {}).empty());
}

TEST(PreludePrettyprinter, PrinterListLayoutAndLongDocuments) {
    EXPECT_EQ(layoutAsText(platform::list(docs({"a", "b", "c"}))), "[a, b, c]");
    EXPECT_EQ(layoutAsText(platform::list({})), "[]");
    std::string longA(40, 'a'), longB(40, 'b');
    EXPECT_EQ(layoutAsText(platform::list({text(longA), text(longB), text("c")})),
              "[ " + longA + "\n, " + longB + "\n, c ]");

    std::string wide(100, 'w');
    // hsep offers no place to break, so the text stays on one line although it is 102 characters
    // long.
    EXPECT_EQ(layoutAsText(hsep({text(wide), text("x")})), wide + " x");

    // A layout that recursed once per element could run out of stack here. The expected size is
    // 100000 letters plus 99999 separators of one character.
    std::vector<Doc> many(100000, text("x"));
    std::string out = layoutAsText(vsep(many));
    EXPECT_EQ(out.size(), 2 * 100000 - 1);
}

}  // namespace
}  // namespace quorlan
