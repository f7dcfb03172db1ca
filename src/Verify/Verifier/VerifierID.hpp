#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::platform {
class Doc;
}

namespace quorlan {

// The verifiers the system knows, in declaration order (which is also their order).
enum class VerifierID {
    Marabou,
    TestVerifier,
};

// The printed name, the constructor name in every context: "Marabou", "TestVerifier".
std::string show(VerifierID verifier);
// A list prints as "[Marabou,TestVerifier]".
std::string show(const std::vector<VerifierID>& verifiers);

// The same names as documents; a list in the document printer's list layout.
platform::Doc pretty(VerifierID verifier);
platform::Doc pretty(const std::vector<VerifierID>& verifiers);

// Exactly a printed name, case-sensitive.
std::optional<VerifierID> readVerifierID(std::string_view text);

// Enumeration in declaration order. A position outside 0..1, or a step past either end, is a
// developer error naming the type.
int fromEnum(VerifierID verifier);
VerifierID verifierIDFromEnum(int position);
VerifierID succ(VerifierID verifier);
VerifierID pred(VerifierID verifier);
std::vector<VerifierID> allVerifierIDs();

}  // namespace quorlan
