// The messages users read for errors of reading and scope-checking a specification, from the
// specification text through the real parser, elaborator and scope checker to the printed error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TypeCheck/FrontEnd.hpp"
#include "TypeCheck/FrontEndTestSupport.hpp"

namespace quorlan {
namespace {

using FrontEndErrorText = test::FrontEndFixture;

TEST_F(FrontEndErrorText, ReadingAndScopeErrorsOfASpecification) {
  struct Case {
    std::string name;
    std::string spec;
    std::string position;  // where the message points, after the file path
    std::string message;   // the rest, after "Error in <file>:<position>: "
  };
  // Positions are line:column from 1, and a range includes its last column: fooo in 'p = fooo ==
  // 1' fills columns 5 to 8, hence 5:5-8. The syntax error points just past the text, at column 7
  // after the six characters of 'f = (1'.
  std::vector<Case> cases = {
      {"unbound name with a suggestion", "foo : Nat\nfoo = 1\n\np : Bool\np = fooo == 1\n", "5:5-8",
       "The name 'fooo' is not in scope\nFix: Did you mean to use one of the following:\n  foo"},
      {"local name shadowing a declaration", "f : Nat\nf = 1\n\ng : Nat -> Nat\ng = \\f -> f\n", "5:6",
       "cannot re-use the name 'f' as a local variable because there is already a declaration with that name.\n"
       "Fix: rename either the original declaration or this variable"},
      {"duplicate declaration", "f : Nat\nf = 1\n\nf : Nat\nf = 2\n", "4:1",
       "multiple declarations with the name 'f'\nFix: remove or rename the duplicate definitions"},
      {"signature and definition names differ", "f : Nat\ng = 1\n", "2:1",
       "mismatch in function declaration names: 'f' and 'g'.\nFix: ensure the function definition has the same name "
       "as the declaration it follows."},
      {"misspelt annotation option", "@parameter(infr=True)\nn : Nat\n", "1:12-15",
       "unknown option 'infr' for 'parameter' annotation.\nFix: did you mean 'infer'?"},
      {"syntax error: the parser's own text, no fix", "f : Nat\nf = (1\n", "2:7",
       "unexpected end of input; expected ')'"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // A separate file name per case, so that no case finds a file left by another.
    std::string file = "spec";
    file += std::to_string(i);
    file += ".qlx";
    std::string path = write(file, c.spec).string();
    try {
      // Reaching the next line means that the text was accepted. Only CompileError is caught
      // below, so another kind of exception ends the test at once.
      typeCheckUserProg(frontEnd(), path);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const CompileError& e) {
      // The path is known only at run time, so the expected text is put together around it. It is
      // compared whole: a missing or extra fix line fails the case.
      std::string expected = "Error in ";
      expected += path;
      expected += ":";
      expected += c.position;
      expected += ": ";
      expected += c.message;
      EXPECT_EQ(test::printedDetails(e), expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace quorlan
