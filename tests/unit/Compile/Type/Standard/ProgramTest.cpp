// Whole programs checked over the standard vocabulary: the standard library first, then user
// programs against it, with the standard instance table and type system.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Compile/CompileTestSupport.hpp"
#include "Compile/Context/Free.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Type/Standard/Check.hpp"
#include "Compile/Type/Standard/StandardFixture.hpp"

namespace quorlan::test::standard {
namespace {

namespace s = syntax;
using Prog = s::GenericProg<E>;

// The standard library checked in its own module, and the declaration context it gives.
const Prog& typedStandardLibrary() {
  static const Prog prog = [] {
    CapturingLogger quiet(LoggingLevel::NoDetail);
    return typeCheckProg<Builtin>(quiet, s::StdLib{}, standardBuiltinInstances(), FreeCtx<Builtin>(),
                                  checkedStandardLibrary());
  }();
  return prog;
}

FreeCtx<Builtin> standardLibraryCtx() {
  CapturingLogger quiet(LoggingLevel::NoDetail);
  FreeCtx<Builtin> ctx;
  for (const auto& d : typedStandardLibrary()) ctx = addDeclEntry(ctx, mkDeclCtxEntry(quiet, getFreeEnv(ctx), d));
  return ctx;
}

// The typing error's kind, "checks", or another error's debug form.
struct Checked {
  std::string outcome;
  std::optional<CompileError> error;
  Prog program;
};

Checked checkUserProgram(const std::string& text) {
  Checked out;
  auto scoped = checkUser(text);
  if (const auto* e = std::get_if<CompileError>(&scoped)) {
    out.outcome = "scope error: " + quorlan::show(*e, 0);
    return out;
  }
  CapturingLogger quiet(LoggingLevel::NoDetail);
  try {
    out.program = typeCheckProg<Builtin>(quiet, s::User{}, standardBuiltinInstances(), standardLibraryCtx(),
                                         std::get<CoreProg>(scoped));
    out.outcome = "checks";
  } catch (const CompileError& e) {
    out.error = e;
    const TypingError<Builtin>* t = typingErrorOf<Builtin>(e);
    out.outcome = t ? typingErrorKindName<Builtin>(*t) : "other: " + quorlan::show(e, 0);
  }
  return out;
}

TEST(StandardPrograms, TheStandardLibraryChecks) { EXPECT_EQ(typedStandardLibrary().size(), 12u); }

TEST(StandardPrograms, Outcomes) {
  struct Case {
    std::string text;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"i : Index 5\ni = 3\n", "checks"},
      {"i : Index 5\ni = 5\n", "FailedIndexConstraintTooBig"},
      {"@parameter\nn : Nat\n\ni : Index (n * 2)\ni = 0\n", "FailedIndexConstraintUnknown"},
      {"p : Bool\np = (4 : Index _) == (0 : Index _)\n", "checks"},
      {"p : Bool\np = let y = 1 in True\n", "checks"},
      {"p : Bool\np = let y = 1 + 1 in True\n", "checks"},
      {"p : Bool\np = (2 : Index 3) < (1 : Index 5)\n", "checks"},
      {"x : Tensor Rat [2]\nx = 0.5\n", "FailedInstanceConstraint"},
      {"f : forallT {A : Type} . A -> A\nf x = 1\n", "FailedInstanceConstraint"},
  };
  for (const Case& c : cases) EXPECT_EQ(checkUserProgram(c.text).outcome, c.outcome) << c.text;
}

// Open index sizes become one more than their literals.
TEST(StandardPrograms, OpenSizesDefault) {
  Checked r = checkUserProgram("p : Bool\np = (4 : Index _) == (0 : Index _)\n");
  ASSERT_EQ(r.outcome, "checks");
  ASSERT_EQ(r.program.size(), 1u);
  std::string body = platform::layoutAsText(prettyVerbose(std::get<s::DefFunction<E>>(r.program.front()).body));
  EXPECT_NE(body.find("IndexType .5"), std::string::npos) << body;
  EXPECT_NE(body.find("IndexType .1"), std::string::npos) << body;
  EXPECT_EQ(body.find("?"), std::string::npos) << body;
}

TEST(StandardPrograms, LiteralAtADeclaredSizeIsTooBig) {
  Checked r = checkUserProgram("@parameter\nn : Nat\n\ni : Index n\ni = 0\n");
  ASSERT_TRUE(r.error) << r.outcome;
  const auto* tooBig = std::get_if<FailedIndexConstraintTooBig<Builtin>>(typingErrorOf<Builtin>(*r.error));
  ASSERT_TRUE(tooBig) << r.outcome;
  EXPECT_EQ(tooBig->index, 0);
  EXPECT_EQ(tooBig->size, 0);
}

TEST(StandardPrograms, LiteralAtATypeVariableFailsOnNaturalLiterals) {
  Checked r = checkUserProgram("f : forallT {A : Type} . A -> A\nf x = 1\n");
  ASSERT_TRUE(r.error) << r.outcome;
  const auto* failed = std::get_if<FailedInstanceConstraint<Builtin>>(typingErrorOf<Builtin>(*r.error));
  ASSERT_TRUE(failed) << r.outcome;
  EXPECT_EQ(failed->error.failedConstraint.objectIn.instanceGoal.goalHead, Builtin{s::TypeClass{s::HasNatLits{}}});
}

TEST(StandardPrograms, DeclarationTypes) {
  struct Case {
    std::string text;
    bool checks;
  };
  const std::vector<Case> cases = {
      {"@property\nd : Nat\nd = 1\n", false},
      {"@parameter\nd : Tensor Rat [2]\n", false},
      {"@parameter(infer=True)\nd : Index 3\n", false},
      {"@dataset\nd : Tensor Bool [2]\n", false},
      {"@network\nd : Tensor Rat [2] -> Tensor Rat [2] -> Tensor Rat [1]\n", false},
      {"@property\nd : Vector Bool 3\nd = [True, False, True]\n", true},
      {"@parameter\nd : Index 4\n", true},
      {"@parameter\nd : Rat\n", true},
      {"@parameter\nd : Bool\n", true},
      {"@parameter\nd : Nat\n", true},
      {"@parameter(infer=True)\nd : Nat\n", true},
      {"@dataset\nd : List (Vector Nat 2)\n", true},
      {"@dataset\nd : Tensor Rat [2, 3]\n", true},
      {"@network\nd : Tensor Rat [2] -> Tensor Rat [1]\n", true},
  };
  for (const Case& c : cases) {
    Checked r = checkUserProgram(c.text);
    if (c.checks) {
      EXPECT_EQ(r.outcome, "checks") << c.text;
      continue;
    }
    ASSERT_TRUE(r.error) << c.text << r.outcome;
    const auto* failed = std::get_if<FailedInstanceConstraint<Builtin>>(typingErrorOf<Builtin>(*r.error));
    ASSERT_TRUE(failed) << c.text << r.outcome;
    const auto* origin = std::get_if<typecheck::InstanceTypeRestrictionOrigin<Builtin>>(
        &failed->error.failedConstraint.objectIn.instanceOrigin);
    ASSERT_TRUE(origin) << c.text;
    EXPECT_EQ(s::identifierText(origin->origin.restrictedDeclProv.first), s::identifierText(ident("d"))) << c.text;
  }
}

}  // namespace
}  // namespace quorlan::test::standard
