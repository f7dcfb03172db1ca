/*
 * Checks what a DeveloperError carries once developerError throws it: the document, a trail of one
 * frame and the call site, which what() appends as file and line. It also pins that formatTrail
 * prints a trail from its front to its back.
 */
#include "Platform/Exceptions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using namespace quorlan::platform;

namespace {

// A handler for std::exception therefore cannot swallow an exit request.
static_assert(!std::is_base_of_v<std::exception, ExitRequest>);

void failingOperation() { developerError(text("broken") + line() + text("invariant")); }

TEST(DeveloperErrorTest, CarriesDocumentAndCallSite) {
  try {
    failingOperation();
    FAIL() << "developerError returned";
  } catch (const DeveloperError& e) {
    EXPECT_EQ(layoutAsText(e.doc()), "broken\ninvariant");
    ASSERT_EQ(e.trail().size(), 1u);
    EXPECT_EQ(e.trail().front().operation, "developerError");
    EXPECT_NE(std::string(e.callSite().function_name()).find("failingOperation"), std::string::npos);
    // The line comes from the call site, so moving failingOperation within the file keeps this
    // check valid.
    std::string expected = "broken\ninvariant\n(internal error at tests/unit/Platform/ExceptionsTest.cpp:" +
                           std::to_string(e.callSite().line()) + ")";
    EXPECT_EQ(std::string(e.what()), expected);
  }
}

TEST(DeveloperErrorTest, TrailFormatsMostRecentFirst) {
  auto here = std::source_location::current();
  CallTrail trail{{"inner", here}, {"outer", here}};
  std::string loc = "tests/unit/Platform/ExceptionsTest.cpp:" + std::to_string(here.line());
  EXPECT_EQ(formatTrail(trail), "inner (" + loc + "), outer (" + loc + ")");
  DeveloperError e(text("x"), trail);
  EXPECT_EQ(std::string(e.what()), "x\n(internal error at " + loc + ")");
}

} // namespace
