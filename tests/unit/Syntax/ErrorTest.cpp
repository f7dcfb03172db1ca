/*
 * Checks the errors raised for broken internal invariants: the wording of each kind, the call site
 * it records and the trail of operations it carries. A helper turns a thrown DeveloperError into a
 * value, so that the tests can inspect it after the throwing call has ended.
 */
#include <gtest/gtest.h>

#include "Syntax/Error.hpp"

namespace quorlan::syntax {
namespace {

using platform::text;

// Returns a copy of the caught error. If nothing is thrown the test is marked failed and an empty
// error stands in; exceptions of other types pass through.
template <class F>
DeveloperError caught(F&& f) {
  try {
    f();
  } catch (const DeveloperError& e) {
    return e;
  }
  ADD_FAILURE() << "no developer error";
  return DeveloperError(text(""), {});
}

// A named function, because the test looks for this name in the recorded call site.
void raisingFunction() { developerError(text("broken invariant")); }

TEST(Aborts, DeveloperErrorCarriesDocumentAndCallSite) {
  DeveloperError e = caught(raisingFunction);
  EXPECT_EQ(platform::layoutAsText(e.doc()), "broken invariant");
  EXPECT_NE(std::string(e.callSite().function_name()).find("raisingFunction"), std::string::npos);
  // rfind from position 0 tests for a prefix; the rest of the text depends on the source location.
  EXPECT_EQ(e.displayText().rfind("broken invariant\n(internal error at ", 0), 0u);
}

TEST(Aborts, Wordings) {
  struct Row {
    const char* what;
    DeveloperError error;
    const char* text;
    const char* operation;
  };
  const Row rows[] = {
      {"resolution", caught([] { resolutionError("unblocking", "casts"); }),
       "Internal error in unblocking: casts should have been resolved before this point", "resolutionError"},
      {"unexpected", caught([] { unexpectedExprError("purification", text("f x\ny")); }),
       "Internal error in purification: unexpected expression\n  f x\n  y", "unexpectedExprError"},
      {"visibility", caught([] { visibilityError("checking", text("f"), {text("{a}"), text("b")}); }),
       "Internal error in checking: mismatched argument visibility in f\n  {a}\n  b", "visibilityError"},
      {"scoping", caught([] { internalScopingError(text("User.g")); }),
       "Internal scoping error: User.g is not in scope", "internalScopingError"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(platform::layoutAsText(r.error.doc()), r.text) << r.what;
    EXPECT_EQ(r.error.trail().front().operation, r.operation);
  }
}

TEST(Aborts, GatheredTrailIsKeptBehindTheNewCall) {
  CallTrail trail{{"lookup", std::source_location::current()}};
  DeveloperError e = caught([&] { internalScopingError(trail, text("x")); });
  ASSERT_EQ(e.trail().size(), 2u);
  // The newest operation comes first, and the trail passed in follows it.
  EXPECT_EQ(e.trail()[0].operation, "internalScopingError");
  EXPECT_EQ(e.trail()[1].operation, "lookup");
  EXPECT_NE(platform::formatTrail(e.trail()).find("internalScopingError ("), std::string::npos);
}

}  // namespace
}  // namespace quorlan::syntax
