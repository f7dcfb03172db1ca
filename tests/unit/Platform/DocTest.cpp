/*
 * Pins down the document layout engine: where groups break, how indentation and alignment add up,
 * and what happens to annotations. Documents are built from small pieces and laid out either
 * straight to text or as a stream of events that is then rendered; the table of cases demands the
 * same result from both. Annotations appear in the stream but not in the text, and can be read,
 * counted or removed. The last tests build documents up to a hundred thousand levels deep, which
 * must not exhaust the call stack.
 */
#include "Platform/Doc.hpp"
#include "Platform/DocUnannotate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using namespace quorlan::platform;

namespace {

Doc tx(const char* s) { return text(s); }
// Repeats a whole string, so it can fill a line with characters of more than one byte; xs below
// repeats the single byte "x".
Doc repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return text(out);
}

struct LayoutCase {
  const char* name;
  Doc doc;
  std::string expected;
};

// GoogleTest uses this to name a failing case instead of dumping the bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

// The text written directly and the text of the event stream agree.
TEST_P(LayoutTable, LaysOutExactly) {
  EXPECT_EQ(layoutAsText(GetParam().doc), GetParam().expected);
  EXPECT_EQ(renderPlain(layout(GetParam().doc)), GetParam().expected);
}

std::string xs(int n) { return std::string(static_cast<std::size_t>(n), 'x'); }

// The default width is 80: 39 + 1 + 40 characters stay on one line, while 40 + 1 + 40 make 81 and
// break. Text behind a group counts up to the next line break, so "a b" with 78 more also breaks.
// A line becomes a space when flat and a softline becomes nothing. Broken lists align their commas
// with the opening bracket, and a break inside an item returns to that same column, not to the
// start of the item.
INSTANTIATE_TEST_SUITE_P(
    Engine, LayoutTable,
    ::testing::Values(
        LayoutCase{"groupFits", group(tx("a") + line() + tx("b") + softline() + tx("c")), "a bc"},
        LayoutCase{"groupBreaksAtNesting",
                   group(tx("let") + nest(2, line() + text(xs(40)) + line() + text(xs(40)))),
                   "let\n  " + xs(40) + "\n  " + xs(40)},
        LayoutCase{"lineOutsideGroupBreaks", tx("a") + line() + tx("b") + softline() + tx("c"), "a\nb\nc"},
        LayoutCase{"exactlyEightyFits", group(text(xs(39)) + line() + text(xs(40))), xs(39) + " " + xs(40)},
        LayoutCase{"eightyOneBreaks", group(text(xs(40)) + line() + text(xs(40))), xs(40) + "\n" + xs(40)},
        // The width counts code points: 40 + 1 + 39 two-byte characters fit.
        LayoutCase{"widthInCodePoints", group(repeat("é", 40) + line() + repeat("é", 39)),
                   layoutAsText(repeat("é", 40)) + " " + layoutAsText(repeat("é", 39))},
        // What follows the group on the same line counts.
        LayoutCase{"restOfLineCounts", group(tx("a") + line() + tx("b")) + text(xs(78)), "a\nb" + xs(78)},
        LayoutCase{"restAfterBreakDoesNotCount", group(tx("a") + line() + tx("b")) + hardline() + text(xs(90)),
                   "a b\n" + xs(90)},
        LayoutCase{"innerGroupFitsInBrokenOuter",
                   group(text(xs(50)) + line() + group(tx("a") + line() + tx("b")) + line() + text(xs(50))),
                   xs(50) + "\na b\n" + xs(50)},
        LayoutCase{"longTextNeverBreaks", text(xs(100)), xs(100)},
        LayoutCase{"newlineInTextIsHardAndIndented", nest(2, tx("x") + line() + tx("a\nb")), "x\n  a\n  b"},
        LayoutCase{"groupWithHardLineBreaks", group(tx("a") + line() + tx("b\nc")), "a\nb\nc"},
        LayoutCase{"blankLinesCarryNoSpaces", nest(2, tx("a") + hardline() + hardline() + tx("b") + line()),
                   "a\n\n  b\n"},
        LayoutCase{"explicitSpacesKept", tx("[") + space() + space() + tx("]") + spaces(2), "[  ]  "},
        LayoutCase{"alignAtColumn", tx("ab") + align(tx("x") + line() + tx("y")), "abx\n  y"},
        LayoutCase{"hangRelativeToColumn", tx("ab") + hang(2, tx("x") + line() + tx("y")), "abx\n    y"},
        LayoutCase{"indentRelativeToColumn", tx("ab") + indent(2, tx("x") + line() + tx("y")), "ab  x\n    y"},
        LayoutCase{"fillPads", fill(5, tx("ab")) + tx("|") + fill(1, tx("abc")) + tx("|"), "ab   |abc|"},
        LayoutCase{"fillCountsCodePoints", fill(3, tx("é")) + tx("|"), "é  |"},
        LayoutCase{"flatAltFlat", group(flatAlt(tx("broken"), tx("flat"))), "flat"},
        LayoutCase{"flatAltBroken", flatAlt(tx("broken"), tx("flat")), "broken"},
        LayoutCase{"emptyIsUnit", empty() + tx("a") + empty(), "a"},
        LayoutCase{"listFlat", list({tx("a"), tx("b"), tx("c")}), "[a, b, c]"},
        LayoutCase{"listEmpty", list({}), "[]"},
        LayoutCase{"listBroken", tx("ab") + list({text(xs(30)), text(xs(30)), text(xs(30))}),
                   "ab[ " + xs(30) + "\n  , " + xs(30) + "\n  , " + xs(30) + " ]"},
        LayoutCase{"listOneLongItem", list({text(xs(90))}), "[ " + xs(90) + " ]"},
        LayoutCase{"listItemsBreakInside",
                   list({tx("a"), group(text(xs(40)) + line() + text(xs(40)))}),
                   "[ a\n, " + xs(40) + "\n" + xs(40) + " ]"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(DocAnnotations, StreamCarriesThemAndPlainTextDropsThem) {
  // No group encloses the line, so it breaks. The break falls between the push and the pop, which
  // shows that an annotation may span lines.
  Doc d = tx("a") + annotate(std::string("green"), tx("b") + line() + tx("c")) + tx("d");
  LayoutStream stream = layout(d);
  std::vector<LayoutEvent::Kind> kinds;
  for (const auto& e : stream) kinds.push_back(e.kind);
  using K = LayoutEvent::Kind;
  EXPECT_EQ(kinds, (std::vector<K>{K::Text, K::PushAnnotation, K::Text, K::Line, K::Text, K::PopAnnotation, K::Text}));
  // The cast needs the exact stored type, which is why the annotation was given as a std::string
  // and not as a bare literal.
  EXPECT_EQ(std::any_cast<std::string>(stream[1].annotation), "green");
  EXPECT_EQ(renderPlain(stream), "ab\ncd");
}

TEST(DocAnnotations, DocAnnReadsOnlyTheOutermostNode) {
  Doc inner = annotate(7, tx("x"));
  // The result is a pointer that is null without an annotation, so this must stop the test before
  // the next line reads through it.
  ASSERT_NE(docAnn(inner), nullptr);
  EXPECT_EQ(std::any_cast<int>(*docAnn(inner)), 7);
  // Joining or grouping puts another node on the outside, and the annotation below it is no longer
  // found.
  EXPECT_EQ(docAnn(tx("a") + inner), nullptr);
  EXPECT_EQ(docAnn(group(inner)), nullptr);
  EXPECT_EQ(docAnn(empty()), nullptr);
}

// Counts the annotations met during layout. Nested ones count separately, and a piece shared by
// several places counts once for each place.
std::size_t pushedAnnotations(const Doc& d) {
  LayoutStream stream = layout(d);
  return static_cast<std::size_t>(std::count_if(stream.begin(), stream.end(), [](const LayoutEvent& e) {
    return e.kind == LayoutEvent::Kind::PushAnnotation;
  }));
}

TEST(DocAnnotations, TakingThemOutKeepsTheTextAndWhatOthersHold) {
  // A right-nested chain as long as a large literal, one annotated piece shared by every link.
  const Doc shared = annotate(1, tx("x"));
  // Called twice because unannotate consumes its argument: one chain gives the expected text, the
  // other is taken apart.
  auto build = [&] {
    Doc chain = tx("[]");
    // Each pass wraps the chain so far, so the depth grows with the length, and a function
    // recursing over it would need 50000 levels.
    for (int i = 0; i < 50000; ++i) chain = annotate(2, shared + tx(" ") + chain);
    return chain;
  };
  const std::string expected = layoutAsText(build());
  Doc chain = build();
  int ones = 0;
  int twos = 0;
  // The callback is shown the annotations as they are taken out; the shared piece carries 1 and
  // the links carry 2.
  Doc taken = unannotate(std::move(chain), [&](const std::any& a) { ++(std::any_cast<int>(a) == 1 ? ones : twos); });
  EXPECT_TRUE(chain.isEmpty());
  EXPECT_EQ(layoutAsText(taken), expected);
  EXPECT_EQ(pushedAnnotations(taken), 0u);
  EXPECT_EQ(twos, 50000);
  // Only a lower bound, as the shared piece may be visited once or once for every link that holds
  // it.
  EXPECT_GE(ones, 1);
  ASSERT_NE(docAnn(shared), nullptr); // held outside the chain: left as it was

  // A document also held elsewhere is rebuilt, never changed under its other holder.
  const Doc held = annotate(3, tx("a") + annotate(4, tx("b")));
  // The copy is moved in, but the first holder remains, so the nodes may not be changed in place.
  Doc copy = held;
  EXPECT_EQ(layoutAsText(unannotate(std::move(copy), nullptr)), "ab");
  // The outer and the nested annotation are both still there.
  EXPECT_EQ(pushedAnnotations(held), 2u);
  // An annotation around nothing leaves nothing behind, and no callback is needed.
  EXPECT_EQ(layoutAsText(unannotate(annotate(5, empty()) + tx("c"), nullptr)), "c");
}

TEST(DocAnnotations, PlainTextOfOneLineDocuments) {
  std::vector<int> seen;
  auto note = [&](const std::any& a) { seen.push_back(std::any_cast<int>(a)); };
  // The outer annotation is reported before the one inside it, hence 1 and then 2.
  EXPECT_EQ(plainText(tx("a") + annotate(1, tx("b") + annotate(2, tx("é"))) + empty(), note), "abé");
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(plainText(empty(), nullptr), "");
  // Anything that could depend on layout gives no result instead of a guess: a possible break, a
  // newline within a text, and even an alignment around a single word.
  EXPECT_EQ(plainText(tx("a") + line() + tx("b"), nullptr), std::nullopt);
  EXPECT_EQ(plainText(tx("a\nb"), nullptr), std::nullopt);
  EXPECT_EQ(plainText(align(tx("a")), nullptr), std::nullopt);
}

TEST(DocLayout, UnboundedWidthKeepsGroupsFlat) {
  Doc d = group(text(xs(100)) + line() + text(xs(100)));
  // A width of 0 means no limit here, so 201 characters stay on one line, far past the usual 80.
  EXPECT_EQ(renderPlain(layout(d, LayoutOptions{0, 1.0})), xs(100) + " " + xs(100));
}

TEST(DocLayout, LongAndDeepDocumentsLayOutWithoutRecursion) {
  constexpr int n = 100000;
  Doc vsep;
  // The first pass adds no line, so n letters are joined by n - 1 breaks and the size is 2n - 1.
  for (int i = 0; i < n; ++i) vsep = i == 0 ? tx("x") : vsep + line() + tx("x");
  std::string out = layoutAsText(vsep);
  EXPECT_EQ(out.size(), static_cast<std::size_t>(2 * n - 1));

  Doc right;
  // The depth is now in the right operand. The group holds no line to break at, so its text stays
  // whole at any length.
  for (int i = 0; i < n; ++i) right = tx("a") + right;
  EXPECT_EQ(layoutAsText(group(right)).size(), static_cast<std::size_t>(n));
}

TEST(DocLayout, DeepNestingLaysOut) {
  constexpr int n = 100000;
  Doc nested = tx("x");
  // Group, concatenation and annotation are nested together at each level, so none of the three
  // may be laid out by recursion. A level fits once its letters and the final "x" take at most 80
  // columns: the innermost 79 share the last line with the "x", and each outer one breaks after
  // its own "a".
  for (int i = 0; i < n; ++i) nested = group(tx("a") + annotate(i, softline() + nested));
  std::string out = layoutAsText(nested);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'a'), n);
  // Only the innermost groups fit on the last line.
  EXPECT_EQ(out.substr(out.rfind('\n') + 1).size(), 80u);
}

TEST(DocLayout, LeftNestedConcatenation) {
  constexpr int n = 100000;
  Doc left;
  // The depth is in the left operand here, so the first letter lies at the very bottom and must be
  // reached without recursion.
  for (int i = 0; i < n; ++i) left = left + tx("a");
  EXPECT_EQ(layoutAsText(group(left)).size(), static_cast<std::size_t>(n));
}

} // namespace
