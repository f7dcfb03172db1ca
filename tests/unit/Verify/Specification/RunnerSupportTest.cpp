// The runner's statistics, fixed texts and small utilities.

#include "Verify/Specification/RunnerSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Prelude/Failure.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;

// The values in c all differ, so a sum that mixed up two fields would show. Default stats are
// neutral on both sides, which lets sumStats return zeros for an empty list. For the last line the
// errored field is 0 + 1 + 5 = 6.
TEST(MultiPropertyStats, CombineFieldByField) {
    const MultiPropertyStats a{1, 0, 0, 0}, b{0, 1, 0, 1}, c{2, 3, 4, 5};
    EXPECT_EQ(a + b, (MultiPropertyStats{1, 1, 0, 1}));
    EXPECT_EQ(c + MultiPropertyStats{}, c);
    EXPECT_EQ(MultiPropertyStats{} + c, c);
    EXPECT_EQ(sumStats({}), (MultiPropertyStats{0, 0, 0, 0}));
    EXPECT_EQ(sumStats({a, b, c}), (MultiPropertyStats{3, 4, 4, 6}));
}

// Spaces and line breaks are part of these texts: resultPrefix brings its own indentation and
// reproducerError starts with a newline, so code that joins them must not add its own.
TEST(RunnerTexts, AreExactlyThese) {
    namespace t = runner_text;
    const std::vector<std::pair<std::string_view, std::string>> texts{
        {t::verifyingProperties, "Verifying properties:"},
        {t::verifyingProperty, "Verifying property"},
        {t::trivial, "(trivial)"},
        {t::resultPrefix, "    result: "},
        {t::provedNo, "proved no"},
        {t::foundA, "found a"},
        {t::foundNo, "found no"},
        {t::witness, "witness"},
        {t::counterexample, "counterexample"},
        {t::exists, "exists"},
        {t::timedOut, "timed out"},
        {t::errored, "errored"},
        {t::dash, "-"},
        {t::verifyingQuery, "Verifying query"},
        {t::runningCommand, "Running verification command: "},
        {t::commandStatus, "Command status:"},
        {t::commandStdout, "Command stdout:"},
        {t::commandStderr, "Command stderr:"},
        {t::queryUnSat, "Query is UnSAT\n"},
        {t::querySatWithWitness, "Query is SAT (witness provided)\n"},
        {t::querySatWithoutWitness, "Query is SAT (no witness)\n"},
        {t::unableToReadPlan, "Unable to read the verification plan from file"},
        {t::unableToDecodePlan, "Unabled to decode verification plan from file"},
        {t::error, "error:"},
        {t::resourceError, "Resource error:"},
        {t::reproducerCreated, "A reproducer has been created at:"},
        {t::reproducerRun, "which can be run using:"},
        {t::reproducerError, "\nError: "},
        {t::slash, "/"},
        {t::colon, ":"},
        {t::indentation, "  "},
        {t::progressLabelStart, "  "},
        {t::progressIndexSeparator, "!"},
        {t::progressQueries, " queries"},
        {t::empty, ""},
    };
    for (const auto& [text, expected] : texts) EXPECT_EQ(std::string(text), expected);
}

// Length is counted in characters, not bytes: the accented word takes eight bytes in UTF-8 but has
// length 6.
TEST(RunnerUtilities, CountsAndTexts) {
    EXPECT_EQ(firstComponentLength(std::pair<std::string, int>{"r\xC3\xA9sum\xC3\xA9", 0}), 6);
    EXPECT_EQ(firstComponentLength(std::pair<std::string, int>{"", 0}), 0);
    EXPECT_EQ(maximumOf({3, -1, 7, 2}), 7);
    EXPECT_EQ(maximumOf({-4}), -4);
    // An empty list has no maximum, so this throws, whereas integerSum of an empty list below is
    // simply 0.
    EXPECT_THROW(maximumOf({}), UnrecoverableError);
    EXPECT_EQ(decimalText(-120), "-120");
    EXPECT_EQ(progressCount(3, 10), "3/10 queries");
    EXPECT_EQ(integerSum({}), 0);
    EXPECT_EQ(integerSum({1, 2, 3}), 6);

    // Two fresh generators do not repeat each other.
    std::mt19937_64 a = freshRandomGenerator(), b = freshRandomGenerator();
    // Three 64-bit draws from each generator are compared, which makes an accidental match
    // practically impossible.
    EXPECT_NE(std::vector<std::uint64_t>({a(), a(), a()}), std::vector<std::uint64_t>({b(), b(), b()}));
}

// The result holds either the value of the callable, at index 0, or the caught filesystem_error,
// at index 1, with its path still readable.
TEST(RunnerUtilities, CatchIOErrorTakesOnlyInputOutputFailures) {
    const auto ok = catchIOError([] { return std::string("content"); });
    ASSERT_EQ(ok.index(), 0u);
    EXPECT_EQ(std::get<0>(ok), "content");
    const auto failed = catchIOError([]() -> std::string {
        throw fs::filesystem_error("cannot read", fs::path("x"), std::make_error_code(std::errc::permission_denied));
    });
    ASSERT_EQ(failed.index(), 1u);
    EXPECT_EQ(std::get<1>(failed).path1(), fs::path("x"));
    // Other exceptions pass through unchanged, so a failure that is not about input or output
    // cannot be mistaken for a file problem.
    EXPECT_THROW(catchIOError([]() -> int { throw UnrecoverableError("other"); }), UnrecoverableError);
}

}  // namespace
}  // namespace quorlan
