#pragma once

// What the verify mode hands the verification runner: the chosen verifier and how to run it.

#include <string>
#include <vector>

#include "Verify/Verifier/Core.hpp"

namespace quorlan {

struct VerifierSettings {
    // The record of the chosen verifier (marabouVerifier or testVerifier).
    Verifier verifier;
    // The executable to run, as the verify mode located it.
    std::string verifierExecutable;
    // Arguments added after the verifier's own on every run.
    std::vector<std::string> verifierExtraArgs;
    // When true, witnesses are written to files but not printed.
    bool noSatPrint = false;
};

}  // namespace quorlan
