/*
 * Pins down general helpers for lists, orderings, maps, enumerations, coloured text and the
 * InputOrOutput type on inputs small enough to work out by hand. The tests share no state and may
 * run in any order. Two pieces of support code stand between them: Relation, the comparison handed
 * to partialSort, and a BoundedEnum specialisation that enumerate needs. Absent results come back
 * as nullopt, while bad oneHot arguments and malformed JSON are expected to throw.
 */
#include "Prelude/Misc.hpp"

#include <gtest/gtest.h>

#include "Platform/Json.hpp"
#include "Prelude/Failure.hpp"

namespace quorlan {
namespace {

using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

TEST(PreludeMisc, SafeIndexAndLookup) {
    Ints xs = {10, 20, 30};
    EXPECT_EQ(safeIndex(xs, 0), 10);
    EXPECT_EQ(safeIndex(xs, 2), 30);
    EXPECT_EQ(safeIndex(xs, 3), std::nullopt);
    // A negative index has to be rejected as such: converted to an unsigned type it would turn
    // into a huge position.
    EXPECT_EQ(safeIndex(xs, -1), std::nullopt);
    EXPECT_EQ(safeIndex(Ints{}, 0), std::nullopt);

    std::vector<std::pair<std::string, int>> pairs = {{"a", 1}, {"b", 2}, {"a", 3}};
    // "a" is listed twice, with 1 and 3, and the earlier pair wins.
    EXPECT_EQ(lookupFirst(pairs, "a"), 1);
    EXPECT_EQ(lookupFirst(pairs, "c"), std::nullopt);
}

TEST(PreludeMisc, FindFirstAndCycleRotatesAroundTheMatch) {
    Strings xs = {"a", "b", "c", "d"};
    // The inner lambda copies s, since the parameter is gone by the time findFirstAndCycle calls
    // the predicate.
    auto is = [](std::string s) { return [s](const std::string& x) { return x == s; }; };
    using Result = std::optional<std::pair<std::string, Strings>>;
    // The elements behind the match come first and those before it follow: for "c" that is "d",
    // then "a" and "b".
    EXPECT_EQ(findFirstAndCycle(is("c"), xs), Result({"c", {"d", "a", "b"}}));
    EXPECT_EQ(findFirstAndCycle(is("a"), xs), Result({"a", {"b", "c", "d"}}));
    EXPECT_EQ(findFirstAndCycle(is("d"), xs), Result({"d", {"a", "b", "c"}}));
    EXPECT_EQ(findFirstAndCycle(is("z"), xs), std::nullopt);
}

TEST(PreludeMisc, FindAndDeleteElemRemovesOnlyTheFirstMatch) {
    // The value 2 stands at positions 1 and 3. The first is taken out, the later one stays, and
    // the rest keeps its order.
    auto result = findAndDeleteElem([](int x) { return x == 2; }, Ints{1, 2, 3, 2});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->first, 2);
    EXPECT_EQ(result->second, (Ints{1, 3, 2}));
}

// The comparison of partialSort: chars related by an explicit list of "less" and "equal" pairs.
struct Relation {
    std::vector<std::pair<char, char>> less;
    std::vector<std::pair<char, char>> equal;
    // Each listed pair is tried in both directions, so {a, c} also answers c against a with
    // greater. Nothing is derived by transitivity: a chain a < b < c needs {a, c} listed too, as
    // one case below does. Pairs not listed, a char with itself included, are unordered.
    std::partial_ordering operator()(char a, char b) const {
        for (auto [x, y] : less) {
            if (x == a && y == b) return std::partial_ordering::less;
            if (x == b && y == a) return std::partial_ordering::greater;
        }
        for (auto [x, y] : equal) {
            if ((x == a && y == b) || (x == b && y == a)) return std::partial_ordering::equivalent;
        }
        return std::partial_ordering::unordered;
    }
};

TEST(PreludeMisc, PartialSort) {
    struct Case {
        Relation relation;
        std::string input;
        std::string expected;
    };
    // Where the relation leaves freedom, the exact result is still fixed: unrelated elements come
    // out reversed ("abc" to "cba") and equivalent ones keep their order. With a < c alone, "abc"
    // gives "bac", where a stays before c and b moves to the front. Another valid ordering would
    // fail here, so a change of algorithm shows.
    std::vector<Case> cases = {
        {{}, "", ""},
        {{}, "abc", "cba"},
        {{{{'a', 'c'}}, {}}, "abc", "bac"},
        {{{{'a', 'b'}, {'b', 'c'}, {'a', 'c'}}, {}}, "cba", "abc"},
        {{{}, {{'a', 'b'}}}, "ab", "ab"},
    };
    for (const Case& c : cases) {
        std::vector<char> in(c.input.begin(), c.input.end());
        std::vector<char> out = partialSort(c.relation, in);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << "input " << c.input;
    }
}

TEST(PreludeMisc, ListOrdIsLexicographicWithPrefixFirst) {
    // Only "at most" is supplied, so a tie is a pair that holds both ways. In {1, 2} against {1,
    // 3} the heads tie and 2 against 3 decides. When one list runs out first, it counts as the
    // smaller.
    auto leq = [](int a, int b) { return a <= b; };
    EXPECT_TRUE(listOrd(leq, Ints{1, 2}, Ints{1, 3}));
    EXPECT_FALSE(listOrd(leq, Ints{1, 3}, Ints{1, 2}));
    EXPECT_TRUE(listOrd(leq, Ints{1}, Ints{1, 2}));
    EXPECT_FALSE(listOrd(leq, Ints{1, 2}, Ints{1}));
    EXPECT_TRUE(listOrd(leq, Ints{1, 2}, Ints{1, 2}));
    EXPECT_TRUE(listOrd(leq, Ints{}, Ints{}));
    // Incomparable heads give false in both directions.
    auto never = [](int, int) { return false; };
    EXPECT_FALSE(listOrd(never, Ints{1}, Ints{2}));
}

TEST(PreludeMisc, CountingAndSetUtilities) {
    Strings xs = {"b", "a", "b", "c", "a", "b"};
    // The result is sorted by value, not by first appearance, and "c" is left out because it
    // occurs once. countOccurrences below keeps it.
    EXPECT_EQ(findDuplicates(xs), (std::vector<std::pair<std::string, std::int64_t>>{
                                      {"a", 2}, {"b", 3}}));
    EXPECT_EQ(countOccurrences(xs), (std::map<std::string, std::int64_t>{
                                        {"a", 2}, {"b", 3}, {"c", 1}}));
    // A set difference despite the name.
    EXPECT_EQ(listIntersection(Ints{3, 1, 2, 3}, Ints{2}), (Ints{1, 3}));
    EXPECT_EQ(count([](int x) { return x > 1; }, Ints{1, 2, 3}), 2);
    // Positions count from zero, so the even ones are 0 and 2, holding 5 and 7.
    EXPECT_EQ(filterByIndex([](std::int64_t i) { return i % 2 == 0; }, Ints{5, 6, 7}), (Ints{5, 7}));
}

TEST(PreludeMisc, ConstructionUtilities) {
    using Pair = std::pair<int, char>;
    // The second list runs fastest: both letters are paired with 1 before 2 has its turn.
    EXPECT_EQ(cartesianProduct([](int x, char y) { return Pair(x, y); }, Ints{1, 2},
                               std::vector<char>{'a', 'b'}),
              (std::vector<Pair>{{1, 'a'}, {1, 'b'}, {2, 'a'}, {2, 'b'}}));
    EXPECT_TRUE(cartesianProduct([](int x, int y) { return x + y; }, Ints{}, Ints{1}).empty());

    EXPECT_EQ(duplicate(Ints{1, 2}, 0), Ints{});
    EXPECT_EQ(duplicate(Ints{1, 2}, -1), Ints{});
    EXPECT_EQ(duplicate(Ints{1, 2}, 1), (Ints{1, 2}));
    EXPECT_EQ(duplicate(Ints{1, 2}, 2), (Ints{1, 2, 1, 2}));

    auto twice = [](int x) { return 2 * x; };
    EXPECT_EQ(repeatN(twice, 0, 3), 3);
    // Three doublings take 3 to 6, 12 and 24. Zero and negative counts return the start value
    // untouched.
    EXPECT_EQ(repeatN(twice, 3, 3), 24);
    EXPECT_EQ(repeatN(twice, -2, 3), 3);
    // Counts the calls, because a result of 5 alone would not prove that the function was left
    // alone for zero rounds.
    int runs = 0;
    EXPECT_EQ(iterateM([&](int x) { ++runs; return x + 1; }, 5, 0), 5);
    EXPECT_EQ(runs, 0);

    auto [small, big] = partitionM([](int x) { return x < 3; }, Ints{1, 4, 2, 5});
    EXPECT_EQ(small, (Ints{1, 2}));
    EXPECT_EQ(big, (Ints{4, 5}));
    // The first list holds the mapped values, 4 to 2 and 8 to 4. The second holds rejected inputs
    // as they were, so 3 stays 3.
    auto [halves, odd] = partitionMaybe(
        [](int x) { return x % 2 == 0 ? std::optional<int>(x / 2) : std::nullopt; },
        Ints{4, 3, 8});
    EXPECT_EQ(halves, (Ints{2, 4}));
    EXPECT_EQ(odd, (Ints{3}));
    auto [firsts, seconds] = unzipWith([](int x) { return std::pair(x, -x); }, Ints{1, 2});
    EXPECT_EQ(firsts, (Ints{1, 2}));
    EXPECT_EQ(seconds, (Ints{-1, -2}));
    EXPECT_EQ(prependList(Ints{1}, Ints{2, 3}), (Ints{1, 2, 3}));
}

enum class Three { A, B, C };

}  // namespace

// A specialisation has to be declared in a namespace that encloses the primary template, so the
// unnamed namespace is closed for it and opened again afterwards. It must also come before the
// first use of enumerate<Three>.
template <>
struct BoundedEnum<Three> {
    static constexpr Three minBound = Three::A;
    static constexpr Three maxBound = Three::C;
};

namespace {

TEST(PreludeMisc, OptionalsMapsAndEnumerations) {
    // The result shows the argument order: 1 and 2 give 12, swapped they would give 21. A lone
    // value is returned as it is, without a call.
    auto plus = [](int a, int b) { return a * 10 + b; };
    EXPECT_EQ(unionMaybeWith(plus, std::optional<int>(), std::optional<int>()), std::nullopt);
    EXPECT_EQ(unionMaybeWith(plus, std::optional<int>(1), std::optional<int>()), 1);
    EXPECT_EQ(unionMaybeWith(plus, std::optional<int>(), std::optional<int>(2)), 2);
    EXPECT_EQ(unionMaybeWith(plus, std::optional<int>(1), std::optional<int>(2)), 12);

    EXPECT_EQ(thenCmp(std::strong_ordering::equal, std::strong_ordering::less),
              std::strong_ordering::less);
    // The second ordering counts only when the first is equal, so greater stands although less
    // follows.
    EXPECT_EQ(thenCmp(std::strong_ordering::greater, std::strong_ordering::less),
              std::strong_ordering::greater);

    std::map<std::int64_t, std::string> m = {{1, "a"}, {2, "b"}};
    auto [missing, same] = deleteAndGet(3, m);
    EXPECT_EQ(missing, std::nullopt);
    EXPECT_EQ(same, m);
    // The shortened map is a new value. The original still has key 1, which the alterKeys check
    // below relies on.
    auto [found, rest] = deleteAndGet(1, m);
    EXPECT_EQ(found, "a");
    EXPECT_EQ(rest, (std::map<std::int64_t, std::string>{{2, "b"}}));

    // Key 7 is not in the map and is not added: the set selects entries to change and never
    // creates one.
    auto altered = alterKeys(std::set<std::int64_t>{2, 7},
                             [](const std::string& s) { return s + s; }, m);
    EXPECT_EQ(altered, (std::map<std::int64_t, std::string>{{1, "a"}, {2, "bb"}}));

    EXPECT_EQ(enumerate<Three>(), (std::vector<Three>{Three::A, Three::B, Three::C}));

    int state = 4;
    // Returns the value from before the change, 4, and leaves the new one, 5, in state.
    EXPECT_EQ(getModify(state, [](int s) { return s + 1; }), 4);
    EXPECT_EQ(state, 5);
}

TEST(PreludeMisc, TraverseListLocalScopesEachModifierToLaterElements) {
    using Ctx = std::vector<std::string>;
    Ctx context = {"base"};
    std::vector<Ctx> seen;
    auto step = [&](const Ctx& ctx, int x) {
        seen.push_back(ctx);
        // x is captured by value because the modifier is returned and called after step has ended.
        auto addBinding = [x](Ctx c) {
            c.push_back("b" + std::to_string(x));
            return c;
        };
        return std::pair(std::function<Ctx(Ctx)>(addBinding), x * 10);
    };
    EXPECT_EQ(traverseListLocal(context, step, Ints{1, 2, 3}), (Ints{10, 20, 30}));
    // The modifier from element n first applies to element n + 1: the first element sees the plain
    // context, the third sees b1 and b2, and b3 is seen by none. The caller's context stays as it
    // was.
    EXPECT_EQ(seen, (std::vector<Ctx>{{"base"}, {"base", "b1"}, {"base", "b1", "b2"}}));
    EXPECT_EQ(context, Ctx{"base"});
    EXPECT_TRUE(traverseListLocal(context, step, Ints{}).empty());
}

TEST(PreludeMisc, ColoursAndSupportedOptions) {
    EXPECT_EQ(setTextColour(Colour::Green, "hi"), "\x1b[92mhi\x1b[m");
    // Empty text still gets both the colour and the reset code.
    EXPECT_EQ(setTextColour(Colour::Yellow, ""), "\x1b[93m\x1b[m");
    EXPECT_EQ(setTextColour(Colour::Red, "x"), "\x1b[91mx\x1b[m");
    EXPECT_EQ(supportedOptions({}), "Supported options: ");
    EXPECT_EQ(supportedOptions({"one", "two"}), "Supported options: one, two");
}

TEST(PreludeMisc, CapitaliseFirstLetterUsesFullUpperCaseMapping) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Upper-casing can lengthen the text: sharp s turns into the two letters SS. The last literal
    // is split in two because a, b and c are hex digits and would otherwise be read as part of the
    // \xff escape.
    for (const Case& c : std::vector<Case>{
             {"", ""},
             {"abc", "Abc"},
             {"1abc", "1abc"},
             {"\xc3\x9fx", "SSx"},                  // sharp s
             {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"},  // é: only the first changes
             {"\xff" "abc", "\xff" "abc"},          // not UTF-8: unchanged
         }) {
        EXPECT_EQ(capitaliseFirstLetter(c.input), c.expected) << c.input;
    }
}

TEST(PreludeMisc, OneHotAndXor) {
    using Opt = std::vector<std::optional<char>>;
    EXPECT_EQ(oneHot(0, 0, 'x'), (Opt{'x'}));
    // The second argument is the highest index, not the length: 3 gives four places, and index 3
    // would still be allowed.
    EXPECT_EQ(oneHot(2, 3, 'x'), (Opt{std::nullopt, std::nullopt, 'x', std::nullopt}));
    try {
        // Index 4 is the first one past the end for a highest index of 3.
        oneHot(4, 3, 'x');
        FAIL() << "expected a failure";
    } catch (const UnrecoverableError& e) {
        EXPECT_STREQ(e.what(), "Invalid arguments '4' '3'to `oneHot`");
    }
    EXPECT_THROW(oneHot(-1, 3, 'x'), UnrecoverableError);

    EXPECT_FALSE(xor_(false, false));
    EXPECT_TRUE(xor_(true, false));
    EXPECT_TRUE(xor_(false, true));
    EXPECT_FALSE(xor_(true, true));
}

TEST(PreludeMisc, InputOrOutputForms) {
    using platform::Json;
    using platform::JsonCursor;
    for (InputOrOutput side : {InputOrOutput::Input, InputOrOutput::Output}) {
        // Goes through the written text and back, so the writer and the reader must agree on the
        // spelling.
        Json written = platform::parseJson(platform::writeJson(jsonInputOrOutput(side)));
        EXPECT_EQ(asInputOrOutput(JsonCursor(written)), side);
    }
    EXPECT_EQ(platform::writeJson(jsonInputOrOutput(InputOrOutput::Output)), "\"Output\"");
    EXPECT_EQ(show(InputOrOutput::Input), "Input");
    // The document form is lower case, while show and the JSON form keep the capital.
    EXPECT_EQ(platform::layoutAsText(pretty(InputOrOutput::Output)), "output");
    EXPECT_LT(InputOrOutput::Input, InputOrOutput::Output);

    // The reader wants exactly one of the two strings: another case, a longer word, a number, null
    // and even an array around a valid name are refused.
    for (const char* text : {"\"input\"", "\"Outputs\"", "0", "null", "[\"Input\"]"}) {
        Json value = platform::parseJson(text);
        EXPECT_THROW(asInputOrOutput(JsonCursor(value)), platform::JsonError) << text;
    }
    // A list of sides is an array of the strings.
    Json array = platform::parseJson("[\"Input\", \"Output\"]");
    std::vector<InputOrOutput> sides;
    for (const JsonCursor& element : JsonCursor(array).elements()) {
        sides.push_back(asInputOrOutput(element));
    }
    EXPECT_EQ(sides, (std::vector<InputOrOutput>{InputOrOutput::Input, InputOrOutput::Output}));
}

}  // namespace
}  // namespace quorlan
