#pragma once
// The steps of the compile mode's common road that are decided by its options: the declarations the
// user asked for, whether monomorphisation keeps an unused declaration, and the whole road run with a
// given type checker.

#include <set>
#include <string>
#include <vector>

#include "Compile.hpp"
#include "Compile/ObjectFile.hpp"
#include "Syntax/Name.hpp"

namespace quorlan {

struct StandardTypeChecking;

// The requested declaration names, each once; empty when every declaration is to be compiled.
std::set<std::string> requestedNames(const CompileOptions& options);

// The requested names that no declaration of the user's program carries, in ascending order. The
// program holds the user's declarations only, so a name that only a library declares is missing.
std::vector<std::string> missingRequestedDeclarations(const std::set<std::string>& requested, const TypedProg& program);

// Whether monomorphisation keeps a declaration nothing uses: every one when nothing was requested,
// otherwise exactly the requested ones.
bool keepUnusedDeclaration(const std::set<std::string>& requested, const Identifier& identifier);

// The compile mode with the given checking entries in place of the standard ones.
void compileWith(StdIO& console, const LoggingSettings& settings, const CompileOptions& options,
                 const StandardTypeChecking& checking);

}  // namespace quorlan
