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

#include "Compile/Error.hpp"
#include "Compile/Scope.hpp"
#include "Libraries/StandardLibrary.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Parse/SyntaxTestSupport.hpp"

namespace quorlan::test {

class CapturingLogger final : public Logger {
 public:
  explicit CapturingLogger(LoggingLevel level = LoggingLevel::MaxDetail) : level_(level) {}

  void setCallDepth(std::int64_t depth) override { depth_ = depth; }
  std::int64_t getCallDepth() override { return depth_; }
  void incrCallDepth() override { ++depth_; }
  void decrCallDepth() override { --depth_; }
  LoggingLevel getDebugLevel() override { return level_; }
  void logMessage(const DebugMessage& message) override { messages.push_back(message.text); }
  void logWarning(const CompileWarning&) override {}

  // The messages with their indentation removed.
  std::vector<std::string> trimmed() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.substr(m.find_first_not_of(' ') == std::string::npos ? m.size() : m.find_first_not_of(' ')));
    return out;
  }
  std::size_t count(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& m : trimmed())
      if (m == text) ++n;
    return n;
  }

  std::vector<std::string> messages;

 private:
  LoggingLevel level_;
  std::int64_t depth_ = 0;
};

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
