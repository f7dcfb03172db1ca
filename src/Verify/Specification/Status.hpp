#pragma once

// The outcome vocabulary of verification: time-outs among the verification errors and the
// coloured mark shown with a property's result.

#include <optional>
#include <string>

#include "Verify/Verifier/Core.hpp"

namespace quorlan {

// True only for VerifierTimedOut.
bool isTimeoutError(const VerificationError& error);

// The verdict's mark in its vivid colour: a green 🗸 for true, a red ✗ for false, a yellow ? when
// there is no verdict. The mark never comes without its colour codes.
std::string statusSymbol(std::optional<bool> verdict);

}  // namespace quorlan
