#pragma once

#include <stdexcept>
#include <string>

namespace quorlan {

// A failure that ends the run without going through the compile-error channel: bad numbers from a
// verifier, a home folder that cannot be located, misuse of a small utility. The entry's guard
// around the mode writes its text on standard error and ends the run with failure code 1.
class UnrecoverableError : public std::runtime_error {
public:
    explicit UnrecoverableError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quorlan
