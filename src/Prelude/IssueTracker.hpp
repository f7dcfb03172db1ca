#pragma once
// The addresses of the issue trackers that messages and warnings send users to.

#include <string_view>

namespace quorlan {

// The project's own issue tracker: limitations of the implementation, internal failures, and the
// conversion of strict inequalities to non-strict ones.
inline constexpr std::string_view githubIssuesAddress = "https://github.com/quorlan/quorlan/issues";

// The Marabou verifier's public issue tracker, which follows its wrong 'unsat' answers for
// queries whose network inputs are all constants.
inline constexpr std::string_view marabouIssuesAddress = "https://github.com/NeuralNetworkVerification/Marabou/issues";

}  // namespace quorlan
