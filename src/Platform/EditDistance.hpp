#pragma once

#include <cstddef>
#include <string_view>

namespace quorlan::platform {

// The Levenshtein distance between two UTF-8 texts, counted in code points (insertions, deletions
// and substitutions each cost 1). A byte that is not valid UTF-8 counts as one unit of its own.
std::size_t editDistance(std::string_view a, std::string_view b);

} // namespace quorlan::platform
