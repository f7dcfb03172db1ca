/*
 * Pins down how a solver answer becomes a verdict and how that verdict and its errors are shown.
 * evaluateQuery and both isVerified overloads feed each other's idea of truth: a satisfiable
 * answer counts as true, and the negation flag stored beside it flips that. The remaining tests
 * compare the status symbols, the timeout check and the printed assignments with exact expected
 * values. The tests share no state and can run in any order.
 */
#include "Verify/Specification/Status.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorlan {
namespace {

// Taking unsigned char lets values above 0x7F stand in the braces without a narrowing error where
// char is signed.
std::string bytes(std::vector<unsigned char> values) { return std::string(values.begin(), values.end()); }

using Result = QueryResult<UserVariableAssignment>;

TEST(EvaluateQuery, FlagAndAnswer) {
    UserVariableAssignment witness{{{"x", syntax::ZeroDimTensor(mpq_class(1))}}};
    EXPECT_TRUE(evaluateQuery(false, Result::SAT(witness)));
    EXPECT_TRUE(evaluateQuery(false, Result::SAT(std::nullopt)));
    EXPECT_FALSE(evaluateQuery(false, Result::UnSAT()));
    EXPECT_FALSE(evaluateQuery(true, Result::SAT(witness)));
    EXPECT_TRUE(evaluateQuery(true, Result::UnSAT()));
}

TEST(IsVerified, ResultsAndStatuses) {
    EXPECT_TRUE(isVerified(Result::SAT(std::nullopt)));
    EXPECT_FALSE(isVerified(Result::UnSAT()));

    using Outcome = MaybeTrivial<std::pair<bool, Result>>;
    // Non-trivial outcomes pair the negation flag with the answer: {true, UnSAT} gives true,
    // {true, SAT} false. Both errored statuses count as not verified.
    struct Case {
        PropertyStatus status;
        bool expected;
    };
    for (const Case& c : std::vector<Case>{
             {PropertyCompleted{Outcome::trivial(true)}, true},
             {PropertyCompleted{Outcome::trivial(false)}, false},
             {PropertyCompleted{Outcome::nonTrivial({true, Result::UnSAT()})}, true},
             {PropertyCompleted{Outcome::nonTrivial({true, Result::SAT(std::nullopt)})}, false},
             {PropertyCompleted{Outcome::nonTrivial({false, Result::SAT(std::nullopt)})}, true},
             {PropertyErrored{QueryMetaData{}, VerifierTimedOut{}}, false},
             {PropertyErrored{QueryMetaData{}, VerifierError{"boom"}}, false},
         }) {
        EXPECT_EQ(isVerified(c.status), c.expected);
    }
}

TEST(StatusSymbol, ExactBytes) {
    EXPECT_EQ(statusSymbol(true), bytes({0x1B, 0x5B, 0x39, 0x32, 0x6D, 0xF0, 0x9F, 0x97, 0xB8, 0x1B, 0x5B, 0x6D}));
    EXPECT_EQ(statusSymbol(false), bytes({0x1B, 0x5B, 0x39, 0x31, 0x6D, 0xE2, 0x9C, 0x97, 0x1B, 0x5B, 0x6D}));
    EXPECT_EQ(statusSymbol(std::nullopt), bytes({0x1B, 0x5B, 0x39, 0x33, 0x6D, 0x3F, 0x1B, 0x5B, 0x6D}));
}

TEST(IsTimeoutError, OnlyForTimeouts) {
    EXPECT_TRUE(isTimeoutError(VerifierTimedOut{}));
    for (const VerificationError& error :
         std::vector<VerificationError>{VerifierTerminatedByOS{6}, VerifierError{"x"},
                                        VerifierOutputMalformed{platform::text("d")}, VerifierIncompleteWitness{{"x"}}}) {
        EXPECT_FALSE(isTimeoutError(error)) << show(error);
    }
}

TEST(PrettyUserVariableAssignment, NameColonAndTheTensor) {
    using syntax::Tensor;
    EXPECT_EQ(platform::layoutAsText(prettyUserVariableAssignment({"x", syntax::ZeroDimTensor(mpq_class(3, 2))})),
              "x: 1.5");
    // Filled row by row. A quarter prints as a decimal, while 1/3 has no finite decimal and stays
    // a fraction.
    auto matrix = syntax::fromVector<mpq_class>({2, 2}, {mpq_class(1), mpq_class(-1, 4), mpq_class(1, 3), mpq_class(0)});
    EXPECT_EQ(platform::layoutAsText(prettyUserVariableAssignment({"größe", matrix})),
              "größe: [[1.0, -0.25], [1/3, 0.0]]");
}

}  // namespace
}  // namespace quorlan
