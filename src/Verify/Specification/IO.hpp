#pragma once
// Reading a specification file: the first step of every mode that starts from a ".qlx" text.

#include <filesystem>
#include <string>

namespace quorlan {

class StdIO;

// The whole text of the specification at the path. The extension (the last path component from
// its last dot; empty without a dot) must be exactly ".qlx". A wrong extension, a file that
// cannot be read (missing, a folder, no permission) or a text that is not valid UTF-8 is reported
// on the console's standard error and ends the run with an exit request of code 1. Other
// failures pass on.
std::string readSpecification(StdIO& console, const std::filesystem::path& specification);

}  // namespace quorlan
