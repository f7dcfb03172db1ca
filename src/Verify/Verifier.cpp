/*
 * Looks up the constant record of a verifier identifier; callers get a reference to it, not a
 * copy.
 */
#include "Verify/Verifier.hpp"

#include "Verify/Verifier/Marabou.hpp"
#include "Verify/Verifier/Test.hpp"

namespace quorlan {

const Verifier& verifiers(VerifierID verifier) {
    switch (verifier) {
        case VerifierID::Marabou: return marabouVerifier;
        case VerifierID::TestVerifier: return testVerifier;
    }
    return marabouVerifier;
}

}  // namespace quorlan
