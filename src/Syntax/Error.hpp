#pragma once
// Internal errors: the aborts of the developer-error family. Each throws
// platform::DeveloperError (never a compile error) carrying a document and
// the call-site trail; none returns.

#include <source_location>
#include <string>
#include <vector>

#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan::syntax {

using platform::CallSite;
using platform::CallTrail;
using platform::DeveloperError;
using platform::Doc;

// developerError(doc): the trail is the single call site.
using platform::developerError;

// The same with a trail gathered by the caller (most recent first); the call
// of this function is put in front.
[[noreturn]] void developerError(CallTrail trail, Doc doc,
                                 std::source_location location = std::source_location::current());

// "Internal error in <pass>: <construct> should have been resolved before this point"
[[noreturn]] void resolutionError(const std::string& pass, const std::string& construct,
                                  std::source_location location = std::source_location::current());

// "Internal error in <pass>: unexpected expression", then the expression
// indented on the following lines.
[[noreturn]] void unexpectedExprError(const Doc& pass, const Doc& expr,
                                      std::source_location location = std::source_location::current());
[[noreturn]] void unexpectedExprError(const std::string& pass, const Doc& expr,
                                      std::source_location location = std::source_location::current());

// "Internal error in <pass>: mismatched argument visibility in <fn>", then
// the arguments indented, one per line.
[[noreturn]] void visibilityError(const std::string& pass, const Doc& fn, const std::vector<Doc>& args,
                                  std::source_location location = std::source_location::current());

// "Internal scoping error: <identifier> is not in scope", with the trail.
[[noreturn]] void internalScopingError(const Doc& identifier,
                                       std::source_location location = std::source_location::current());
[[noreturn]] void internalScopingError(CallTrail trail, const Doc& identifier,
                                       std::source_location location = std::source_location::current());

}  // namespace quorlan::syntax
