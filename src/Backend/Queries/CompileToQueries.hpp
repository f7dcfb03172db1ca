#pragma once
// Compiling every property of a type-checked specification into verifier queries: one query set
// structure per property position, written (or printed) with its plan, then the folder's index.

#include <filesystem>
#include <optional>

#include "Compile/Scope.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Resource.hpp"
#include "Verify/QueryFormat/Interface.hpp"

namespace quorlan {

// The program holds the standard library's declarations before the user's. With an output folder,
// the folder is created, queries and plans are written into it position by position, and the index
// is written last, only when every property compiled; without one, queries go to standard output
// and nothing else is written. No property at all is `NoPropertiesFound`.
void compileToQueries(Logger& logger, StdIO& console, const QueryFormat& format, const CoreProg& program,
                      const Resources& resources, const std::optional<std::filesystem::path>& output);

}  // namespace quorlan
