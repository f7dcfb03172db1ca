#pragma once

#include "Libraries/Library.hpp"

namespace quorlan {

// The standard library "std", at the program's own version, with its built-in text.
const Library& standardLibrary();

}  // namespace quorlan
