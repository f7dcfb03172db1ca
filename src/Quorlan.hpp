#pragma once

#include <string>
#include <vector>

#include "Prelude/IO.hpp"

namespace quorlan {

// The library's single entry: runs the system once on the argument list (without the program
// name), writing through the host's console, and returns the exit code.
int mainWithArgsAndExitCode(StdIO& console, const std::vector<std::string>& args);

}  // namespace quorlan
