#pragma once

// The outcome vocabulary of verification: time-outs among the verification errors and the
// coloured mark shown with a property's result.

#include <gmpxx.h>

#include <optional>
#include <string>
#include <utility>

#include "Platform/Doc.hpp"
#include "Syntax/Tensor.hpp"
#include "Verify/Verifier/Core.hpp"

namespace quorlan {

// True only for VerifierTimedOut.
bool isTimeoutError(const VerificationError& error);

// The verdict's mark in its vivid colour: a green 🗸 for true, a red ✗ for false, a yellow ? when
// there is no verdict. The mark never comes without its colour codes.
std::string statusSymbol(std::optional<bool> verdict);

// One variable of a witness: its name, ":", a blank and its value as the tensor printer shows it.
platform::Doc prettyUserVariableAssignment(const std::pair<std::string, syntax::Tensor<mpq_class>>& entry);

}  // namespace quorlan
