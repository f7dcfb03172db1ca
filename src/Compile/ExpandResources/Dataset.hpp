#pragma once

// Reading a dataset from the IDX file named for it on the command line into a value of its
// declared type: nested vector and list literals whose leaves are tensor, natural or index literals.
// A size in the declared type given by an inferable parameter is not checked against a constant:
// the file's size becomes the parameter's solution, or is compared with the one recorded before.

#include <map>
#include <string>

#include "Compile/ExpandResources/Core.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

// Finds the file supplied under the declaration's name, logs "Reading '<identifier>'" at
// MinDetail, checks that the extension is exactly ".idx", then reads the file with `readIDX`.
Value<Builtin> parseDataset(Logger& logger, ResourceExpansionState& state,
                            const std::map<std::string, std::string>& datasets, const DeclarationSite& site,
                            const GluedExpr<Builtin>& type);

// Reads and decodes the file, then walks the declared type over its contents. Failures, in order:
// the file cannot be read (ResourceIOError), it is not IDX or holds a NaN or an infinity
// (UnableToParseResource), then the walk depth-first, dimensions before elements.
Value<Builtin> readIDX(ResourceExpansionState& state, const std::string& path, const DeclarationSite& site,
                       const GluedExpr<Builtin>& type);

// The extension of a path: from the last "." of its final component to the end, or "" when that
// component holds no ".". A file named ".idx" has the extension ".idx".
std::string resourceFileExtension(const std::string& path);

}  // namespace quorlan
