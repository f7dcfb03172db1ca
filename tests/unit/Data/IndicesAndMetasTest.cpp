// De Bruijn indices and levels, meta-variable identifiers and universe levels.

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

#include "Data/Code/ExprFixture.hpp"
#include "Data/DeBruijn.hpp"
#include "Data/Meta.hpp"
#include "Data/Universe.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {
namespace {

using test::developerErrorText;

// Pins down the integer wrappers for indices, levels, metas and universe levels: where a negative
// number is refused, where arithmetic throws instead of wrapping, and the exact text, JSON and
// hash each type gives. Malformed indices are compared by their whole error message, through
// `developerErrorText`, while overflow and bad JSON keys are checked only by exception type. Each
// test builds its own values, so they share no state and may run in any order.
TEST(DeBruijn, CheckedIndexBuildingRejectsNegativeNumbers) {
  EXPECT_EQ(Ix(0).unIx, 0);
  EXPECT_EQ(developerErrorText([] { (void)Ix(-1); }), "malformed ix -1");
  EXPECT_EQ(developerErrorText([] { (void)shiftDBIndex(Ix(1), Lv(-3)); }), "malformed ix -2");
  EXPECT_EQ(shiftDBIndex(Ix(1), Lv(3)), Ix(4));
}

TEST(DeBruijn, ConversionsBetweenIndicesAndLevels) {
  // The index is depth - level - 1: 3 - 0 - 1 = 2 for the outermost binder, 3 - 2 - 1 = 0 for the
  // innermost. A level equal to the depth gives -1, which the checked index building refuses.
  EXPECT_EQ(dbLevelToIndex(Lv(3), Lv(0)), Ix(2));
  EXPECT_EQ(dbLevelToIndex(Lv(3), Lv(2)), Ix(0));
  EXPECT_EQ(developerErrorText([] { (void)dbLevelToIndex(Lv(3), Lv(3)); }), "malformed ix -1");
  // A level is built unchecked: an index free at the depth gives a negative level.
  EXPECT_EQ(dbIndexToLevel(Lv(3), Ix(3)), Lv(-1));
  EXPECT_EQ(dbIndexToLevel(Lv(3), Ix(0)), Lv(2));
}

TEST(DeBruijn, ArithmeticIsUncheckedForSignButNeverOverflows) {
  // Subtraction skips the sign check that `Ix(-1)` meets, so a negative index can exist as an
  // intermediate result.
  EXPECT_EQ((Ix(1) - Ix(3)).unIx, -2);
  EXPECT_EQ((Lv(1) - Lv(3)).unLv, -2);
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  EXPECT_THROW((void)(Lv(max) + Lv(1)), platform::DeveloperError);
  EXPECT_THROW((void)(Ix(max).succ()), platform::DeveloperError);
  // The smallest 64-bit integer has no positive counterpart, since the largest is one short of it;
  // negation and `abs` must therefore throw for this one input.
  EXPECT_THROW((void)(-Lv(min)), platform::DeveloperError);
  EXPECT_THROW((void)(Lv(min) * Lv(2)), platform::DeveloperError);
  EXPECT_THROW((void)(-UniverseLevel(min)), platform::DeveloperError);
  EXPECT_THROW((void)abs(UniverseLevel(min)), platform::DeveloperError);
  // Depth - index - 1 falls below the smallest integer here, so this conversion, though unchecked
  // for sign, still throws.
  EXPECT_THROW((void)dbIndexToLevel(Lv(min), Ix(1)), platform::DeveloperError);
  EXPECT_EQ(abs(UniverseLevel(-3)), UniverseLevel(3));
  EXPECT_EQ(signum(UniverseLevel(-3)), UniverseLevel(-1));
}

TEST(DeBruijn, PrintedAndDebugForms) {
  // `\U` takes exactly eight hex digits, so the last character of the literal is the printed
  // number 0, not part of the symbol.
  EXPECT_EQ(platform::layoutAsText(pretty(Ix(0))), "\U0001D4F20");
  EXPECT_EQ(platform::layoutAsText(pretty(Lv(4))), "\U0001D4F54");
  EXPECT_EQ(platform::layoutAsText(prettyList(std::vector<Lv>{Lv(1), Lv(2)})), "[\U0001D4F51, \U0001D4F52]");
  EXPECT_EQ(showIx(Ix(2)), "InnerIx {unIx = 2}");
  // The second argument is the surrounding precedence; 11 asks for the form as a function
  // argument, hence the parentheses.
  EXPECT_EQ(showIx(Ix(2), 11), "(InnerIx {unIx = 2})");
  EXPECT_EQ(showLv(Lv(-4)), "Lv {unLv = -4}");
  EXPECT_EQ(showLv(Lv(4), 11), "(Lv {unLv = 4})");
}

TEST(DeBruijn, LevelJsonForms) {
  platform::Json j = lvToJson(Lv(7));
  EXPECT_EQ(platform::writeJsonCompact(j), "7");
  EXPECT_EQ(lvFromJson(platform::JsonCursor(j)), Lv(7));
  EXPECT_EQ(lvToJsonKey(Lv(-12)), "-12");

  platform::Json obj = platform::parseJson(R"({"3": true, "x": false})");
  platform::JsonCursor cursor(obj);
  EXPECT_EQ(lvFromJsonKey(cursor, "3"), Lv(3));
  EXPECT_THROW((void)lvFromJsonKey(cursor, "x"), platform::JsonError);
  EXPECT_THROW((void)lvFromJsonKey(cursor, ""), platform::JsonError);
  // The whole key must be a number: a valid leading digit does not save it.
  EXPECT_THROW((void)lvFromJsonKey(cursor, "3a"), platform::JsonError);
}

TEST(Meta, PrintedDebugAndJsonForms) {
  EXPECT_EQ(platform::layoutAsText(pretty(MetaID(3))), "?3");
  EXPECT_EQ(platform::layoutAsText(pretty(MetaID(-2))), "?-2");
  EXPECT_EQ(platform::layoutAsText(pretty(MetaID(0))), "?0");
  EXPECT_EQ(showMetaID(MetaID(0), 11), "(MetaID 0)");
  // A negative number is parenthesised after a constructor, unlike in the record form of `Lv`,
  // where it follows an equals sign.
  EXPECT_EQ(showMetaID(MetaID(-2)), "MetaID (-2)");
  EXPECT_EQ(showMetaID(MetaID(3)), "MetaID 3");
  EXPECT_EQ(showMetaIDs({MetaID(1), MetaID(2)}), "[MetaID 1,MetaID 2]");
  EXPECT_EQ(platform::writeJsonCompact(metaIDsToJson({MetaID(1), MetaID(2), MetaID(5)})), "[1,2,5]");
}

TEST(Meta, OrderedByNumber) {
  std::set<MetaID> metas{MetaID(5), MetaID(-1), MetaID(2)};
  std::vector<MetaID> inOrder(metas.begin(), metas.end());
  EXPECT_EQ(inOrder, (std::vector<MetaID>{MetaID(-1), MetaID(2), MetaID(5)}));
}

TEST(Universe, PrintedFormIsOneUnbreakableText) {
  EXPECT_EQ(platform::layoutAsText(pretty(UniverseLevel(0))), "Type 0");
  EXPECT_EQ(platform::layoutAsText(pretty(UniverseLevel(1))), "Type 1");
  // Even on a page far too narrow, the space never becomes a line break.
  platform::LayoutOptions narrow;
  narrow.pageWidth = 2;
  // The text is six characters wide and the page two, so a breakable space inside the group would
  // have become a newline.
  EXPECT_EQ(platform::renderPlain(platform::layout(platform::group(pretty(UniverseLevel(1))), narrow)), "Type 1");
  EXPECT_EQ(showUniverseLevel(UniverseLevel(1), 11), "(UniverseLevel 1)");
  EXPECT_EQ(showUniverseLevel(UniverseLevel(-1)), "UniverseLevel (-1)");
}

TEST(Hashing, IndicesLevelsMetasAndUniverseLevelsHashAsTheirInteger) {
  // Equal numbers hash alike across the four types, so a hash alone cannot tell an index from a
  // level.
  std::uint64_t h = hash(Ix(5));
  EXPECT_EQ(hash(Lv(5)), h);
  EXPECT_EQ(hash(MetaID(5)), h);
  EXPECT_EQ(hash(UniverseLevel(5)), h);
  EXPECT_NE(hash(Ix(6)), h);
  EXPECT_EQ(hashWithSalt(7, Ix(5)), hashWithSalt(7, MetaID(5)));
  EXPECT_NE(hashWithSalt(7, Ix(5)), hashWithSalt(8, Ix(5)));
}

}  // namespace
}  // namespace quorlan
