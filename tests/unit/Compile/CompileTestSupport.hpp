#pragma once
// Helpers for the tests of scope checking, pruning and printing: a logger that records what it is
// given, and the road from .qlx text to scope-checked declarations through the real parser.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Error.hpp"
#include "Compile/Scope.hpp"
#include "Libraries/StandardLibrary.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Parse/SyntaxTestSupport.hpp"

namespace quorlan::test {

// Records the debug messages it is given; the level defaults to the most detailed.
using CapturingLogger = testing_support::RecordingLogger;

// The declarations of a text of the given module, or a test failure.
inline NamedProg parseOrFail(std::string_view text, const syntax::Origin& origin = syntax::testing::userOrigin()) {
  auto r = syntax::testing::parseProgram(text, origin);
  if (r.index() == 1) {
    ADD_FAILURE() << "could not read the program: " << syntax::testing::describe(r);
    return {};
  }
  return std::get<0>(r);
}

// The standard library's text.
inline std::string standardLibraryText() { return standardLibrary().libraryContent; }

// The standard library, scope-checked once.
inline const CoreProg& checkedStandardLibrary() {
  static const CoreProg prog = [] {
    CapturingLogger logger(LoggingLevel::NoDetail);
    return scopeCheck(logger, {}, parseOrFail(standardLibraryText(), syntax::testing::stdOrigin()));
  }();
  return prog;
}

// The result of scope-checking a user program against the standard library.
inline std::variant<CoreProg, CompileError> checkUser(std::string_view text) {
  CapturingLogger logger(LoggingLevel::NoDetail);
  NamedProg prog = parseOrFail(text);
  try {
    return scopeCheck(logger, {checkedStandardLibrary()}, prog);
  } catch (const CompileError& e) {
    return e;
  }
}

}  // namespace quorlan::test
