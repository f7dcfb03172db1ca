// The pieces of a position's report: its count, witness file names and contents, and the summary.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

#include "Backend/Prelude/TestServices.hpp"
#include "Platform/Idx/Idx.hpp"
#include "Verify/Specification/Runner.hpp"

namespace quorlan::runnertest {
namespace {

using Result = QueryResult<UserVariableAssignment>;
using Outcome = MaybeTrivial<std::pair<bool, Result>>;

// Each case feeds one status and expects a single 1 in the field it belongs to. The fields run
// verified, falsified, timed-out, errored, so a time-out gives {0, 0, 1, 0}. The two
// PropertyErrored cases differ only in their cause, and a VerifierTimedOut cause is counted apart
// from a VerifierError. An UnSAT result paired with true lands in the verified field.
TEST(PropertyStatsContribution, OneCountPerStatus) {
    struct Case {
        PropertyStatus status;
        MultiPropertyStats expected;
    };
    const std::vector<Case> cases = {
        {PropertyErrored{QueryMetaData{}, VerifierTimedOut{}}, {0, 0, 1, 0}},
        {PropertyErrored{QueryMetaData{}, VerifierError{"boom"}}, {0, 0, 0, 1}},
        {PropertyCompleted{Outcome::nonTrivial({true, Result::UnSAT()})}, {1, 0, 0, 0}},
        {PropertyCompleted{Outcome::trivial(false)}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(propertyStatsContribution(c.status), c.expected);
}

// The first two calls share one console and cover totals of one and zero, so the empty output
// holds for both.
TEST(PrintSummary, OnlyForTwoOrMorePositions) {
    testing_support::RecordingStdIO console;
    printSummary(console, "robust", MultiPropertyStats{1, 0, 0, 0});
    printSummary(console, "robust", MultiPropertyStats{});
    EXPECT_EQ(console.out, "");
    // The denominator is the sum of all four fields: 2 + 1 + 0 + 0 gives 3 on every line,
    // including those whose own count is zero.
    printSummary(console, "robust", MultiPropertyStats{2, 1, 0, 0});
    EXPECT_EQ(console.out, "  robust:\n"
                           "    verified:  2/3\n"
                           "    falsified: 1/3\n"
                           "    timed-out: 0/3\n"
                           "    errored:   0/3\n");
}

// Names are decoded from UTF-8 before escaping, so the bytes C3 B6 become the one code point 246.
// An empty escape \& keeps an escape from running into the next character: without it 246 followed
// by the digit 1 would read as 2461, and \SO followed by H as \SOH. The slash becomes \47, so a
// variable called ../x cannot name a path outside its folder.
TEST(WitnessFileName, TheShowFormWithSlashesEscaped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x", "\"x\""},
        {"gr\xC3\xB6\xC3\x9F" "e", "\"gr\\246\\223e\""},
        {"x'", "\"x'\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"t\n\x0E" "H", "\"t\\n\\SO\\&H\""},
        {"\xC3\xB6" "1", "\"\\246\\&1\""},
        {"../x", "\"..\\47x\""},
        {"a/1", "\"a\\47\\&1\""},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(witnessFileName(name), file) << name;
    // The quotes are part of the file name itself: one letter and two quotes make three
    // characters.
    EXPECT_EQ(witnessFileName("x").size(), 3u);
}

// An IDX reader written the way numpy-style readers are: a table of type codes with their element
// sizes, big-endian dimensions, and a size that must match exactly.
struct ReadIdx {
    int typeCode = 0;
    std::vector<std::uint32_t> dimensions;
    std::vector<std::uint64_t> elementBits;
};
// Returns nothing on a bad magic number, an unknown type code, a short header or a wrong total
// size, so a value coming back already proves the layout.
std::optional<ReadIdx> readIdx(const std::vector<std::uint8_t>& bytes) {
    const std::map<int, std::size_t> sizes = {{0x08, 1}, {0x09, 1}, {0x0B, 2}, {0x0C, 4}, {0x0D, 4}, {0x0E, 8}};
    if (bytes.size() < 4 || bytes[0] != 0 || bytes[1] != 0 || sizes.count(bytes[2]) == 0) return std::nullopt;
    ReadIdx out;
    out.typeCode = bytes[2];
    const std::size_t ndims = bytes[3];
    // This has to precede the dimension loop, which reads four bytes for each declared dimension.
    if (bytes.size() < 4 + 4 * ndims) return std::nullopt;
    // Starting at one gives a file without dimensions exactly one element, which is how a scalar
    // is stored.
    std::uint64_t count = 1;
    for (std::size_t d = 0; d < ndims; ++d) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | bytes[4 + 4 * d + k];
        out.dimensions.push_back(v);
        count *= v;
    }
    const std::size_t width = sizes.at(out.typeCode);
    // Two doubles in one dimension need 4 + 4 + 16 = 24 bytes. The equality also keeps the element
    // loop below inside the buffer.
    if (bytes.size() != 4 + 4 * ndims + width * count) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < width; ++k) bits = (bits << 8) | bytes[4 + 4 * ndims + width * i + k];
        out.elementBits.push_back(bits);
    }
    return out;
}

TEST(WitnessFileContents, BigEndianDoublesCorrectlyRounded) {
    auto bitsOf = [](const mpq_class& q) {
        std::optional<ReadIdx> read = readIdx(witnessFileContents(syntax::ZeroDimTensor(q)));
        EXPECT_TRUE(read);
        EXPECT_EQ(read->typeCode, 0x0E);
        EXPECT_TRUE(read->dimensions.empty());
        return read->elementBits.at(0);
    };
    // The two powers reach the ends of the double range: 10^400 is too large and becomes infinity,
    // while 2^-1074 is the smallest subnormal, with bit pattern 1. Among the ordinary cases 1/10
    // rounds up, ending in 9A, and 1/3 rounds down, ending in 55.
    mpz_class tenTo400, twoTo1074;
    mpz_ui_pow_ui(tenTo400.get_mpz_t(), 10, 400);
    mpz_ui_pow_ui(twoTo1074.get_mpz_t(), 2, 1074);
    const std::vector<std::pair<mpq_class, std::uint64_t>> cases = {
        {mpq_class(1, 10), 0x3FB999999999999AULL}, {mpq_class(1, 3), 0x3FD5555555555555ULL},
        {mpq_class(-5, 2), 0xC004000000000000ULL}, {mpq_class(mpz_class(1), twoTo1074), 1ULL},
        {mpq_class(tenTo400), 0x7FF0000000000000ULL}, {mpq_class(0), 0ULL},
    };
    for (const auto& [q, bits] : cases) EXPECT_EQ(bitsOf(q), bits) << q.get_str();

    // Header bytes and layout of tensors.
    auto vector = syntax::fromVector<mpq_class>({2}, {mpq_class(1), mpq_class(-1, 4)});
    EXPECT_EQ(witnessFileContents(vector),
              (std::vector<std::uint8_t>{0, 0, 0x0E, 1, 0, 0, 0, 2, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xBF, 0xD0, 0, 0, 0, 0, 0, 0}));
    std::vector<mpq_class> six;
    for (int i = 0; i < 6; ++i) six.emplace_back(i);
    std::optional<ReadIdx> matrix = readIdx(witnessFileContents(syntax::fromVector<mpq_class>({2, 3}, six)));
    ASSERT_TRUE(matrix);
    EXPECT_EQ(matrix->dimensions, (std::vector<std::uint32_t>{2, 3}));
    // The last of the values 0 to 5 must also be the last in the file; these bits are 5.0.
    EXPECT_EQ(matrix->elementBits.at(5), 0x4014000000000000ULL);
    std::optional<ReadIdx> constant = readIdx(witnessFileContents(syntax::ConstantTensor<mpq_class>({3}, mpq_class(1))));
    ASSERT_TRUE(constant);
    EXPECT_EQ(constant->elementBits, (std::vector<std::uint64_t>(3, 0x3FF0000000000000ULL)));
    // An element-less value comes back from reconstruction without its shape: an empty list.
    EXPECT_EQ(witnessFileContents(syntax::fromVector<mpq_class>({}, {})), (std::vector<std::uint8_t>{0, 0, 0x0E, 1, 0, 0, 0, 0}));
}

// A dimension of 2^32 is one more than its four-byte field can hold, and 256 dimensions are one
// more than the single count byte can. The second tensor has just one element, so it is refused
// for its rank and not for its size.
TEST(WitnessFileContents, ShapesAnIdxFileCannotHoldAreRefusedFirst) {
    // Constant tensors stand for their elements without holding them: nothing may be expanded.
    EXPECT_THROW(witnessFileContents(syntax::ConstantTensor<mpq_class>({std::int64_t{1} << 32}, mpq_class(1))),
                 platform::IdxEncodeError);
    EXPECT_THROW(witnessFileContents(syntax::ConstantTensor<mpq_class>(std::vector<std::int64_t>(256, 1), mpq_class(1))),
                 platform::IdxEncodeError);
}

}  // namespace
}  // namespace quorlan::runnertest
