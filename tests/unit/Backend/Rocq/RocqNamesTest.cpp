// The names a Rocq module prints: the rule for one name and the check of every printed name of a
// program, with the user errors they raise.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Backend/Rocq/Compile.hpp"
#include "Backend/Rocq/Interact.hpp"
#include "Backend/Rocq/Names.hpp"
#include "Compile/Error.hpp"
#include "Compile/Print/Error.hpp"

namespace quorlan::rocq {
namespace {

using testing_support::RecordingLogger;
using DDecl = syntax::GenericDecl<DExpr>;

// Checks the rule for a single name on its own, without a program around it. Reserved words match
// as whole names, so `Types` passes although `Type` is a keyword.
TEST(RocqNamesTest, NameRule) {
  struct Case {
    std::string name;
    // Empty when the name can be used, otherwise the reason that the user error later places after
    // the colon.
    std::optional<std::string> problem;
  };
  // Names are judged by character and not by byte: `ℕ` and `épsilon` pass because they begin with
  // letters outside ASCII, while `∀` is a symbol and is quoted whole in the message. The byte
  // `\xff` is not valid UTF-8, so it is shown as an escape.
  const std::vector<Case> cases{
      {"x", std::nullopt},
      {"isSafe", std::nullopt},
      {"_hidden", std::nullopt},
      {"x'", std::nullopt},
      {"x1_y", std::nullopt},
      {"épsilon", std::nullopt},
      {"R", std::nullopt},
      {"Types", std::nullopt},
      {"", "it is empty"},
      {"_", "it is '_' alone"},
      {"1x", "it starts with '1', which is not a letter or '_'"},
      {"'a", "it starts with ''', which is not a letter or '_'"},
      {"f--x", "it contains the character '-', which is not a letter, a digit, '_' or '''"},
      {"a.b", "it contains the character '.', which is not a letter, a digit, '_' or '''"},
      {"x\xff", "it contains the character '\\xff', which is not a letter, a digit, '_' or '''"},
      {"ℕ", std::nullopt},
      {"∀x", "it starts with '∀', which is not a letter or '_'"},
  };
  for (const Case& c : cases) EXPECT_EQ(rocqNameProblem(c.name), c.problem) << c.name;
  for (const char* keyword : {"as", "at", "by", "cofix", "else", "end", "exists", "exists2", "fix", "for", "forall",
                              "fun", "if", "in", "let", "match", "return", "then", "using", "where", "with", "Prop",
                              "Set", "SProp", "Type", "Axiom", "CoFixpoint", "Definition", "Fixpoint", "Hypothesis",
                              "Parameter", "Theorem", "Variable", "of"})
    EXPECT_EQ(rocqNameProblem(keyword), "it is a keyword") << keyword;
  // The plain rule accepts `R`, as the table above shows. Only this variant, for modules that
  // declare the reals, rejects it, and other names come out as before.
  EXPECT_EQ(rocqNameProblemWithReals("R"), "it is the name the module gives the reals");
  EXPECT_EQ(rocqNameProblemWithReals("x"), std::nullopt);
}

DExpr bi(DecidabilityBuiltin b) { return DExpr::Builtin(noProvenance, std::move(b)); }
DExpr nat() { return bi(DecidabilityBuiltin(syntax::BuiltinType(syntax::NatType{}))); }
DExpr rat() { return bi(DecidabilityBuiltin(syntax::BuiltinType(syntax::RatType{}))); }
// Gives a position three columns wide, so `at(1, 1)` appears in messages as `1:1-3` and `at(4, 7)`
// as `4:7-9`. The origin is built once and shared, which puts all positions in the same
// `spec.qlx`.
Provenance at(std::int32_t line, std::int32_t column) {
  static const auto origin = syntax::mkOrigin(syntax::ModulePath{syntax::User{}}, "spec.qlx");
  return syntax::mkProvenance({line, column}, {line, column + 2}, origin);
}
DBinder binder(const Provenance& p, const std::string& name, DExpr type) {
  return DBinder{p, syntax::BinderDisplayForm{syntax::OnlyName{name}, true}, syntax::Explicit, syntax::Relevant,
                 std::move(type)};
}
DDecl function(const Provenance& p, const std::string& name, DExpr type, DExpr body) {
  return syntax::DefFunction<DExpr>{p, syntax::userIdentifier(name), {}, std::move(type), std::move(body)};
}
DDecl parameter(const Provenance& p, const std::string& name, DExpr type) {
  return syntax::DefAbstract<DExpr>{p, syntax::userIdentifier(name), syntax::ParameterDef{}, std::move(type)};
}
DExpr lamOf(const std::string& name, DExpr type) {
  return DExpr::Lam(noProvenance, binder(at(4, 7), name, std::move(type)), DExpr::BoundVar(noProvenance, Ix(0)));
}

// Compiles a whole program and returns the error kind followed by its full text, or `no error`.
// Only `CompileError` is caught, so any other exception fails the test instead of being compared.
std::string failure(const DProg& prog) {
  RecordingLogger logger(LoggingLevel::NoDetail);
  try {
    compileProgToRocq(logger, prog, {});
  } catch (const CompileError& e) {
    return compileErrorKindName(e) + ": " + platform::layoutAsText(pretty(details(e)));
  }
  return "no error";
}

TEST(RocqNamesTest, ProgramNamesAreChecked) {
  EXPECT_EQ(failure({function(at(1, 1), "fun", nat(), nat())}),
            "UnusableProverName: Error in spec.qlx:1:1-3: The name 'fun' cannot be used in the Rocq module: it is a "
            "keyword.\nFix: rename it in the specification.");
  // A monomorphised copy is named at its declaration.
  EXPECT_EQ(failure({function(at(2, 1), "f--x", nat(), nat())}),
            "UnusableProverName: Error in spec.qlx:2:1-3: The name 'f--x' cannot be used in the Rocq module: it "
            "contains the character '-', which is not a letter, a digit, '_' or '''.\nFix: rename it in the "
            "specification.");
  EXPECT_EQ(failure({function(at(1, 1), "f", nat(), lamOf("match", nat()))}),
            "UnusableProverName: Error in spec.qlx:4:7-9: The name 'match' cannot be used in the Rocq module: it is a "
            "keyword.\nFix: rename it in the specification.");
  // The clash is reported at the second declaration, but the text names both positions.
  EXPECT_EQ(failure({parameter(at(1, 1), "k", nat()), parameter(at(3, 1), "k", nat())}),
            "ProverNameClash: Error in spec.qlx:3:1-3: The declarations at spec.qlx:1:1-3 and spec.qlx:3:1-3 would "
            "both be called 'k' in the Rocq module.");

  // `R` only while the module declares the reals.
  EXPECT_EQ(failure({parameter(at(1, 1), "R", nat())}), "no error");
  EXPECT_EQ(failure({function(at(1, 1), "f", nat(), lamOf("R", nat()))}), "no error");
  // `R` is declared before the rational parameter that makes the module declare the reals, and is
  // still rejected. So the need for the reals has to be known for the whole program before any
  // name is judged.
  EXPECT_EQ(failure({parameter(at(1, 1), "R", nat()), parameter(at(2, 1), "eps", rat())}),
            "UnusableProverName: Error in spec.qlx:1:1-3: The name 'R' cannot be used in the Rocq module: it is the "
            "name the module gives the reals.\nFix: rename it in the specification.");
  // The binder's own type is enough to bring in the reals and so to forbid its name. The same
  // lambda over `nat` is accepted above.
  EXPECT_EQ(failure({function(at(1, 1), "f", nat(), lamOf("R", rat()))}),
            "UnusableProverName: Error in spec.qlx:4:7-9: The name 'R' cannot be used in the Rocq module: it is the "
            "name the module gives the reals.\nFix: rename it in the specification.");
}

}  // namespace
}  // namespace quorlan::rocq
