#pragma once

// The verifier record of each verifier identifier.

#include "Verify/Verifier/Core.hpp"

namespace quorlan {

// Marabou gives marabouVerifier, TestVerifier gives testVerifier.
const Verifier& verifiers(VerifierID verifier);

}  // namespace quorlan
