// Compile errors and the printed form of top-level errors.

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "Compile/Error.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {
namespace {

using platform::text;
using quorlan::test::prov;

// Lays the document out and looks for an opening annotation among the events, so one nested at any
// depth is found.
bool hasAnnotations(const Doc& d) {
  for (const auto& e : platform::layout(d))
    if (e.kind == platform::LayoutEvent::Kind::PushAnnotation) return true;
  return false;
}

TEST(QuorlanError, PrintedForms) {
  // Taken from the provenance printer, so these cases fix the wording around the position but not
  // how a position is written.
  std::string where = syntax::provenanceText(prov(3));
  // The nesting covers only the second line of the problem. The case that adds a fix shows that
  // the indentation ends there and doesn't reach the Fix line.
  Doc multiLine = text("first") + platform::nest(4, platform::hardline() + text("second"));
  struct Case {
    QuorlanError error;
    std::string expected;
  };
  // Only user errors get the position prefix and, when a fix is present, a Fix line. External and
  // developer errors print their text as it is, line breaks included.
  std::vector<Case> cases = {
      {UError{UserError{prov(3), text("bad name"), std::nullopt}}, "Error in " + where + ": bad name"},
      {UError{UserError{prov(3), text("bad name"), text("rename it")}},
       "Error in " + where + ": bad name\nFix: rename it"},
      {UError{UserError{prov(3), multiLine, text("rename it")}},
       "Error in " + where + ": first\n    second\nFix: rename it"},
      {EError{ExternalError{"a\nb"}}, "a\nb"},
      {DError{text("internal") + platform::hardline() + text("detail")}, "internal\ndetail"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::layoutAsText(pretty(c.error)), c.expected);

  // A fix that is itself long still starts at column 0 on its own line.
  Doc longProblem = text(std::string(90, 'p'));
  // Printing the same error without its fix gives the length to cut off. What remains must be
  // exactly the fix line, however the long problem was laid out.
  EXPECT_EQ(platform::layoutAsText(pretty(UError{UserError{noProvenance, longProblem, text("f")}})).substr(
                layoutAsText(pretty(UError{UserError{noProvenance, longProblem, std::nullopt}})).size()),
            "\nFix: f");
}

TEST(QuorlanError, AnnotationsAreRemoved) {
  Doc annotated = platform::annotate(std::any(7), text("problem"));
  Doc fix = platform::annotate(std::any(8), text("fix"));
  // Shows that the helper does see an annotation here; without this the EXPECT_FALSE checks below
  // could pass for the wrong reason.
  ASSERT_TRUE(hasAnnotations(annotated));
  // The problem and the fix are annotated separately, so both have to be stripped.
  Doc user = pretty(UError{UserError{noProvenance, annotated, fix}});
  EXPECT_FALSE(hasAnnotations(user));
  EXPECT_EQ(platform::layoutAsText(user), "Error in " + syntax::provenanceText(noProvenance) + ": problem\nFix: fix");
  // This annotation spans a line break, which must survive when the annotation is removed.
  Doc dev = pretty(DError{platform::annotate(std::any(1), text("a") + platform::hardline() + text("b"))});
  EXPECT_FALSE(hasAnnotations(dev));
  EXPECT_EQ(platform::layoutAsText(dev), "a\nb");
  // The result can still be indented as a whole.
  EXPECT_EQ(platform::layoutAsText(platform::indent(2, dev)), "  a\n  b");
}

TEST(CompileError, DeveloperErrorsGoThroughTheChannel) {
  try {
    compilerDeveloperError(text("broken invariant"));
    // Reached only if nothing was thrown. It records a fatal failure and returns, so a silent
    // return from the call can't pass the test.
    FAIL();
  } catch (const CompileError& e) {
    // The pointer is null for any other kind of error, so this must stop the test before the next
    // line dereferences it.
    ASSERT_NE(e.as<errors::DevError>(), nullptr);
    EXPECT_EQ(platform::layoutAsText(e.as<errors::DevError>()->doc), "broken invariant");
    EXPECT_EQ(compileErrorKindName(e), "DevError");
  }
}

TEST(CompileError, DebugDisplay) {
  CompileError unbound = errors::UnboundName{prov(1), "x", {"xs", "y"}};
  // The provenance prints as nothing, which leaves two spaces between the constructor name and the
  // first visible field.
  EXPECT_EQ(show(unbound), "UnboundName  \"x\" [\"xs\",\"y\"]");
  EXPECT_EQ(compileErrorKindName(unbound), "UnboundName");

  // The fields are given by position; the second holds the misspelling pairs, here yy with yz.
  RecordMatch match{{FieldName{noProvenance, "x"}},
                    {{FieldName{noProvenance, "yy"}, FieldName{noProvenance, "yz"}}},
                    {},
                    {}};
  CompileError unmatched =
      errors::UnmatchedRecord{prov(1), {FieldName{noProvenance, "x"}}, std::pair{syntax::userIdentifier("A"), match}};
  std::string shown = show(unmatched);
  // Only fragments are compared, so the other parts of the record match can change their display
  // without breaking this test.
  EXPECT_NE(shown.find("UnmatchedRecord  ["), std::string::npos) << shown;
  EXPECT_NE(shown.find("mispellings = [(FieldName  \"yy\",FieldName  \"yz\")]"), std::string::npos) << shown;

  CompileError none = errors::NoPropertiesFound{};
  // An error with no fields shows as its bare name, with no trailing space.
  EXPECT_EQ(show(none), "NoPropertiesFound");
  CompileError shadow = errors::DeclarationDeclarationShadowing{prov(1), Name("f"), syntax::userIdentifier("f")};
  EXPECT_EQ(compileErrorKindName(shadow), "DeclarationDeclarationShadowing");
}

}  // namespace
}  // namespace quorlan
