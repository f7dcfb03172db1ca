// The names an Agda module prints: the rule for one name, the module name, and the check of every
// printed name of a program, with the user errors they raise.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Agda/Compile.hpp"
#include "Backend/Agda/Interact.hpp"
#include "Backend/Agda/Names.hpp"
#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Error.hpp"
#include "Compile/Print/Error.hpp"

namespace quorlan::agda {
namespace {

using testing_support::RecordingLogger;
using DDecl = syntax::GenericDecl<DExpr>;

// Each row pairs a name with the exact text that agdaNameProblem must return, and nullopt means
// the name can be used. Wordings that start with "it" judge the whole name. Those that start with
// "its part" judge one piece between underscores, so "f_1" is split into "f" and "1" and refused
// for the "1".
TEST(AgdaNamesTest, NameRule) {
  struct Case {
    std::string name;
    std::optional<std::string> problem;
  };
  // The accepted rows are near misses of the refused ones. "lets" and "Setoid" only begin like a
  // keyword or a sort, and "e1x" only resembles an exponent. "Set_x" passes although "Set" alone
  // fails, so the sort rule does not apply to parts, while "in_range" shows that the keyword rule
  // does. "_hidden" passes too: the empty piece before a leading underscore is no problem, but the
  // one inside "a__b" is.
  const std::vector<Case> cases{
      {"x", std::nullopt},
      {"isSafe", std::nullopt},
      {"_hidden", std::nullopt},
      {"f-x", std::nullopt},
      {"x'", std::nullopt},
      {"ℕ-bound", std::nullopt},
      {"Setoid", std::nullopt},
      {"Set_x", std::nullopt},
      {"lets", std::nullopt},
      {"e1x", std::nullopt},
      {"if_then_else_", std::nullopt},
      {"", "it is empty"},
      {"a b", "it contains white space"},
      {"a\u00a0b", "it contains white space"},
      {"a\tb", "it contains white space"},
      {"a.b", "it contains the character '.'"},
      {"f;", "it contains the character ';'"},
      {"{x}", "it contains the character '{'"},
      {"g(x)", "it contains the character '('"},
      {"x@y", "it contains the character '@'"},
      {"say\"", "it contains the character '\"'"},
      {"data", "it is a keyword"},
      {"eta-equality", "it is a keyword"},
      {"quoteTerm", "it is a keyword"},
      {"λ", "it is a keyword"},
      {"Set", "it is a primitive sort"},
      {"Set1", "it is a primitive sort"},
      {"Set₂", "it is a primitive sort"},
      {"Prop", "it is a primitive sort"},
      {"Setω", "it is a primitive sort"},
      {"SSet", "it is a primitive sort"},
      {"a__b", "it contains two consecutive underscores"},
      {"→", "it is a reserved symbol"},
      {"->", "it is a reserved symbol"},
      {"=", "it is a reserved symbol"},
      {"x_=_y", "its part '=' is a reserved symbol"},
      {"_∀", "its part '∀' is a reserved symbol"},
      {"x_?", "its part '?' is a reserved symbol"},
      {"a_\\", "its part '\\' is a reserved symbol"},
      {"x_|", "its part '|' is a reserved symbol"},
      {"x_:", "its part ':' is a reserved symbol"},
      {"in_range", "its part 'in' is a keyword"},
      {"f_where", "its part 'where' is a keyword"},
      {"x_λ", "its part 'λ' is a keyword"},
      {"42", "it is a number"},
      {"-7", "it is a number"},
      {"f_1", "its part '1' is a number"},
      {"v_0x1F", "its part '0x1F' is a number"},
      {"v_0b101", "its part '0b101' is a number"},
      {"v_1e10", "its part '1e10' is a number"},
      {"v_2E-3", "its part '2E-3' is a number"},
      {"v_'a", "its part ''a' starts with an apostrophe"},
      {"'a", "it starts with an apostrophe"},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(agdaNameProblem(c.name), c.problem) << c.name;
}

// Types such as this one come from the general syntax built-ins, whereas prop() and top() come
// from the decidability functions. All three are wrapped in DecidabilityBuiltin, so they can stand
// in the same expressions.
DExpr nat() { return DExpr::Builtin(noProvenance, DecidabilityBuiltin(syntax::BuiltinType(syntax::NatType{}))); }
DExpr prop() {
  return DExpr::Builtin(noProvenance,
                        DecidabilityBuiltin(decidability::DecidabilityBuiltinFunction(decidability::PropType{})));
}
DExpr top() {
  return DExpr::Builtin(noProvenance,
                        DecidabilityBuiltin(decidability::DecidabilityBuiltinFunction(decidability::PropTrue{})));
}
// The range is two columns wide, so at(4, 7) is printed as "spec.qlx:4:7-9". The expected messages
// below depend on that width and on the file name. The origin is static, hence built once and used
// for each range.
Provenance at(std::int32_t line, std::int32_t column) {
  static const auto origin = syntax::mkOrigin(syntax::ModulePath{syntax::User{}}, "spec.qlx");
  return syntax::mkProvenance({line, column}, {line, column + 2}, origin);
}
// The binder carries its own range, apart from that of the declaration around it. The tests use
// this to see that an error points at the binder and not at the enclosing function.
DBinder binder(const Provenance& p, const std::string& name, DExpr type) {
  return DBinder{p, syntax::BinderDisplayForm{syntax::OnlyName{name}, true}, syntax::Explicit, syntax::Relevant,
                 std::move(type)};
}
// The identifier is made with userIdentifier, and the range p is the one that errors about the
// declaration's own name report.
DDecl function(const Provenance& p, const std::string& name, DExpr type, DExpr body,
               std::vector<syntax::Annotation> annotations = {}) {
  return syntax::DefFunction<DExpr>{p, syntax::userIdentifier(name), std::move(annotations), std::move(type),
                                    std::move(body)};
}

// The error the module's compilation raises, printed for the user.
std::string failure(const DProg& prog, const AgdaOptions& options = {}) {
  // The compiled module is thrown away, since only the error matters here. Just CompileError is
  // caught, so an exception of another type leaves this function and fails the test that called
  // it.
  RecordingLogger logger(LoggingLevel::NoDetail);
  try {
    compileProgToAgda(logger, prog, options);
  } catch (const CompileError& e) {
    // The kind name goes in front of the message, so one string comparison checks both which error
    // was raised and how it reads.
    return compileErrorKindName(e) + ": " + platform::layoutAsText(pretty(details(e)));
  }
  // Acceptance also has a text, which lets a test expect success with the same string comparison.
  return "no error";
}

TEST(AgdaNamesTest, ProgramNamesAreChecked) {
  // This is the type Nat -> Prop. Its binder shows only a type and has no name, so the arrow adds
  // no name of its own to the ones under test.
  const DExpr predicate = DExpr::Pi(noProvenance, DBinder{noProvenance, syntax::BinderDisplayForm{syntax::OnlyType{}, false},
                                                          syntax::Explicit, syntax::Relevant, nat()},
                                    prop());
  // Declarations, after the capitalisation of predicates.
  EXPECT_EQ(failure({function(at(1, 1), "data", nat(), nat())}),
            "UnusableProverName: Error in spec.qlx:1:1-3: The name 'data' cannot be used in the Agda module: it is a "
            "keyword.\nFix: rename it in the specification.");
  EXPECT_EQ(failure({function(at(2, 1), "x_=_y", nat(), nat())}),
            "UnusableProverName: Error in spec.qlx:2:1-3: The name 'x_=_y' cannot be used in the Agda module: its "
            "part '=' is a reserved symbol.\nFix: rename it in the specification.");
  // Both names are usable alone. The first declaration is a predicate, so it is capitalised from
  // "isSafe" to "IsSafe" and then meets the second. The error is located at the later declaration
  // (3:1) and lists both places.
  EXPECT_EQ(failure({function(at(1, 1), "isSafe", predicate, DExpr::Lam(noProvenance, binder(at(1, 5), "x", nat()), top())),
                     function(at(3, 1), "IsSafe", predicate, DExpr::Lam(noProvenance, binder(at(3, 5), "x", nat()), top()))}),
            "ProverNameClash: Error in spec.qlx:3:1-3: The declarations at spec.qlx:1:1-3 and spec.qlx:3:1-3 would "
            "both be called 'IsSafe' in the Agda module.");

  // Binders of lambdas, named arrows, lets, and those under the types of binders.
  auto lamOf = [](const std::string& name) {
    // The binder sits at 4:7 while the functions that use this lambda sit at 1:1, so the expected
    // location can only come from the binder.
    return DExpr::Lam(noProvenance, binder(at(4, 7), name, nat()), DExpr::BoundVar(noProvenance, Ix(0)));
  };
  // One text serves four programs that differ only in where the binder called "in" occurs.
  const std::string bad = "UnusableProverName: Error in spec.qlx:4:7-9: The name 'in' cannot be used in the Agda "
                          "module: it is a keyword.\nFix: rename it in the specification.";
  EXPECT_EQ(failure({function(at(1, 1), "f", nat(), lamOf("in"))}), bad);
  // Here the bad name is in the declared type and the body is harmless, so the check has to cover
  // both.
  EXPECT_EQ(failure({function(at(1, 1), "f", DExpr::Pi(noProvenance, binder(at(4, 7), "in", nat()), nat()), nat())}), bad);
  EXPECT_EQ(failure({function(at(1, 1), "f", nat(),
                              DExpr::Let(noProvenance, nat(), binder(at(4, 7), "in", nat()),
                                         DExpr::BoundVar(noProvenance, Ix(0))))}),
            bad);
  // The outer binder "y" is a usable name without a location. The bad name is in the arrow that
  // forms the type of "y", so the check must go down into binder types to find it and to report
  // 4:7.
  EXPECT_EQ(failure({function(at(1, 1), "f", nat(),
                              DExpr::Lam(noProvenance, binder(noProvenance, "y", DExpr::Pi(noProvenance, binder(at(4, 7), "in", nat()), nat())),
                                         nat()))}),
            bad);
  // The same program as in the first lambda case with only the name changed, which shows that the
  // name alone caused the failure there.
  EXPECT_EQ(failure({function(at(1, 1), "f", nat(), lamOf("x'"))}), "no error");

  // Record fields.
  DDecl box = syntax::DefRecord<DExpr>{at(1, 1), syntax::userIdentifier("Box"), DExpr::Universe(noProvenance, UniverseLevel(0)),
                                       {{syntax::FieldName{at(2, 3), "lower"}, nat()},
                                        {syntax::FieldName{at(3, 3), "field"}, nat()}}};
  // "lower" comes first and passes. The reported place is that of the second field, 3:3, and not
  // that of the record at 1:1.
  EXPECT_EQ(failure({box}),
            "UnusableProverName: Error in spec.qlx:3:3-5: The name 'field' cannot be used in the Agda module: it is a "
            "keyword.\nFix: rename it in the specification.");
}

// The programs are empty up to the cache case, so their errors can come only from the options.
// Options have no place in the specification, hence "<no location>".
TEST(AgdaNamesTest, ModuleNameAndCachePath) {
  // An absent output leaves the default of AgdaOptions in place, whereas the module name is
  // assigned in both cases, nullopt included.
  auto options = [](std::optional<std::string> output, std::optional<std::string> name) {
    AgdaOptions o;
    if (output) o.output = *output;
    o.moduleName = std::move(name);
    return o;
  };
  // Without an explicit name, the module is called after the output file, less its directory and
  // ".agda". For "out/.agda" nothing remains. The stem() of std::filesystem would give ".agda" for
  // this path, because it treats a leading dot as part of the name.
  EXPECT_EQ(failure({}, options("out/.agda", std::nullopt)),
            "UnusableProverModuleName: Error in <no location>: The module name '' cannot be used for the Agda "
            "module: it is empty.");
  // An explicit name is split at its dots and each part is held to the rule for one name. The
  // message then quotes the refused part as well as the whole name. "My..Spec" has an empty middle
  // part and is refused in the same way.
  EXPECT_EQ(failure({}, options(std::nullopt, "My.data")),
            "UnusableProverModuleName: Error in <no location>: The module name 'My.data' cannot be used for the Agda "
            "module: the part 'data' is refused because it is a keyword.");
  EXPECT_EQ(failure({}, options(std::nullopt, "My..Spec")),
            "UnusableProverModuleName: Error in <no location>: The module name 'My..Spec' cannot be used for the Agda "
            "module: the part '' is refused because it is empty.");
  // A name with a single part gets the shorter wording, which gives the reason without quoting a
  // part.
  EXPECT_EQ(failure({}, options("out/My Spec.agda", std::nullopt)),
            "UnusableProverModuleName: Error in <no location>: The module name 'My Spec' cannot be used for the Agda "
            "module: it contains white space.");
  EXPECT_EQ(failure({}, options(std::nullopt, "My.Spec")), "no error");

  AgdaOptions cache;
  // The byte 0xFF cannot occur in UTF-8. The message shows the replacement character U+FFFD in its
  // place, so the error text itself stays valid.
  cache.verificationCache = std::filesystem::path("cache/\xff");
  // The declaration has a usable name and a range at 1:1, yet the error has no location, since the
  // path comes from the options and not from the program.
  EXPECT_EQ(failure({function(at(1, 1), "p", prop(), top(), {syntax::AnnProperty})}, cache),
            "CachePathNotUTF8: Error in <no location>: The verification cache path 'cache/\uFFFD' is not valid "
            "UTF-8.");
}

}  // namespace
}  // namespace quorlan::agda
