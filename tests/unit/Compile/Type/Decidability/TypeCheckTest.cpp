// The decidability check of whole programs: rejection as a developer error, casts expanded in
// bodies, monomorphisation of the decidability classes, which unused declarations stay, no class
// operation left, and deep programs on the large stack.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "Compile/CompileTestSupport.hpp"
#include "Compile/Context/Free.hpp"
#include "Compile/Type/Decidability/TypeCheck.hpp"
#include "Compile/Type/Standard/Check.hpp"
#include "Compile/Type/Standard/InstanceTable.hpp"
#include "Data/Builtin/Decidability/DecidabilityFixture.hpp"
#include "Data/Builtin/Decidability/Normalisable.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/ExprTraverse.hpp"

namespace quorlan::test::dec {
namespace {

using SProg = syntax::GenericProg<Expr<Builtin>>;
using DProg = syntax::GenericProg<DE>;

// Checked once, on first use, from an empty context. The static keeps the result alive for the
// whole run, so every call to prepared shares it and must copy before changing it.
const SProg& typedStandardLibrary() {
  static const SProg prog = [] {
    CapturingLogger quiet(LoggingLevel::NoDetail);
    return typecheck::typeCheckProg<Builtin>(quiet, s::StdLib{}, typecheck::standardBuiltinInstances(),
                                             FreeCtx<Builtin>(), checkedStandardLibrary());
  }();
  return prog;
}

// The standard library and the user's text checked in the standard system, joined, monomorphised
// and resolved there as the check mode prepares them.
SProg prepared(const std::string& text) {
  // The user's text is checked in a context that already holds the library. The merged program
  // then puts the library first, so declarations precede their uses. Text that does not
  // scope-check throws std::logic_error, which points at the test's own input and not at the check
  // under test.
  CapturingLogger quiet(LoggingLevel::NoDetail);
  FreeCtx<Builtin> ctx;
  for (const auto& d : typedStandardLibrary()) ctx = addDeclEntry(ctx, mkDeclCtxEntry(quiet, getFreeEnv(ctx), d));
  auto scoped = checkUser(text);
  if (!std::holds_alternative<CoreProg>(scoped)) throw std::logic_error("the text does not scope-check");
  SProg user = typecheck::typeCheckProg<Builtin>(quiet, s::User{}, typecheck::standardBuiltinInstances(), ctx,
                                                  std::get<CoreProg>(scoped));
  SProg merged = typedStandardLibrary();
  merged.insert(merged.end(), user.begin(), user.end());
  return prepareForDecidabilityCheck(quiet, merged);
}

// Compares the bare name without its module and returns the first match, or null. The pointer
// leads into prog, so the program must outlive it.
const syntax::GenericDecl<DE>* find(const DProg& prog, const std::string& name) {
  for (const auto& d : prog)
    if (syntax::identifierOf(d).name == name) return &d;
  return nullptr;
}

std::vector<std::string> namesStartingWith(const DProg& prog, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& d : prog)
    if (syntax::identifierOf(d).name.rfind(prefix, 0) == 0) out.push_back(syntax::identifierOf(d).name);
  return out;
}

TEST(DecidabilityTypeCheckTest, ARejectedProgramIsADeveloperErrorAndTheLogDepthIsKept) {
  // The standard system accepts this program, as prepared has to succeed outside the try block.
  // What the decidability check refuses is the quantifier over all network inputs as the condition
  // of an `if`.
  SProg program = prepared(
      "@network\nf : Tensor Rat [1] -> Tensor Rat [1]\n\n"
      "@property\np : Bool\np = if (forall x . f x ! 0 >= 0) then True else False\n");
  // The log is searched at the end, so this logger is not set to NoDetail as the others are.
  CapturingLogger logger(LoggingLevel::MinDetail);
  const std::int64_t depth = logger.getCallDepth();
  try {
    decidabilityTypeCheck(logger, program);
    // Reached only if nothing was thrown. Without it an accepted program would go unnoticed here.
    ADD_FAILURE() << "the program was accepted";
  } catch (const CompileError& e) {
    EXPECT_EQ(compileErrorKindName(e), "DevError");
  }
  // The exception leaves the check in the middle of its work, so any depth it added must be undone
  // on that path as well.
  EXPECT_EQ(logger.getCallDepth(), depth);
  bool logged = false;
  for (const auto& line : logger.trimmed())
    logged = logged || line.find("typing using 'Decidability' type subsystem") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(DecidabilityTypeCheckTest, ALiteralPropertyBecomesTheTrueProposition) {
  CapturingLogger quiet(LoggingLevel::NoDetail);
  DProg out = decidabilityTypeCheck(quiet, prepared("@property\np : Bool\np = True\n"));
  const auto* p = find(out, "p");
  ASSERT_NE(p, nullptr);
  const DE& body = std::get<syntax::DefFunction<DE>>(*p).body;
  // The literal has been evaluated down to the proposition itself, with no operation around it,
  // and the declared Bool has become PropType to match.
  EXPECT_EQ(body, node(fn(PropTrue{})));
  ASSERT_NE(body.asBuiltin(), nullptr);
  EXPECT_EQ(body.asBuiltin()->provenance, noProvenance);
  EXPECT_EQ(syntax::declType(*p), node(fn(PropType{})));
}

TEST(DecidabilityTypeCheckTest, MonomorphisesPerRepresentationKeepsUserDeclarationsAndResolvesEverything) {
  // The helper `positive` is needed in two representations: as a proposition under the quantifier
  // and as a decidable value in the condition of the `if`. That is why two copies are expected
  // below. In contrast to the rejected program, the quantifier here is a conjunct and not a
  // condition.
  const std::string text =
      "@network\nf : Tensor Rat [1] -> Tensor Rat [1]\n\n"
      "positive : Tensor Rat [1] -> Bool\npositive x = f x ! 0 >= 0\n\n"
      "unusedHelper : Nat -> Nat\nunusedHelper n = n\n\n"
      "@property\np : Bool\n"
      "p = (forall x . positive x) and (if positive [1] then True else False)\n";
  CapturingLogger quiet(LoggingLevel::NoDetail);
  DProg out = decidabilityTypeCheck(quiet, prepared(text));

  // One copy per representation, each over the explicit argument it kept.
  std::vector<std::string> copies = namesStartingWith(out, "positive");
  EXPECT_EQ(copies.size(), 2u);
  for (const auto& name : copies) {
    const DE& type = syntax::declType(*find(out, name));
    // The outermost binder is the explicit tensor argument, so no implicit representation binder
    // is left in front of it.
    ASSERT_NE(type.asPi(), nullptr) << name;
    EXPECT_TRUE(s::isExplicit(type.asPi()->binder.visibility)) << name;
  }
  EXPECT_NE(find(out, "unusedHelper"), nullptr);

  // No type-class operation is left anywhere.
  bool operationLeft = false;
  // The traversal serves just to visit: the callback returns each expression unchanged and the
  // rebuilt declaration is discarded. The flag is never reset, so a single operation in any
  // declaration is enough to fail.
  for (const auto& d : out)
    syntax::traverseDecl(
        [&](const DE& e) {
          forEachSubExpr(e, [&](const DE& x) {
            if (const auto* b = x.asBuiltin()) operationLeft = operationLeft || isTypeClassOp(b->builtin);
          });
          return e;
        },
        d);
  EXPECT_FALSE(operationLeft);
}

TEST(DecidabilityTypeCheckTest, AVectorLiteralPassedToAFunctionOverVectorsEvaluates) {
  // Monomorphising `first` evaluates the vector-literal operation with its identity solution
  // applied to the element type, the size and the literal, as the operation's type passes them.
  const std::string text =
      "swapped : Vector Nat 2 -> Vector Nat 2\nswapped v = [v ! 1, v ! 0]\n\n"
      "first : Nat\nfirst = swapped [1, 2] ! 0\n";
  CapturingLogger quiet(LoggingLevel::NoDetail);
  DProg out = decidabilityTypeCheck(quiet, prepared(text));
  const auto* first = find(out, "first");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(syntax::declType(*first), node(standardType(s::NatType{})));
}

TEST(DecidabilityTypeCheckTest, UnusedLibraryDeclarationsAreDropped) {
  // The second helper is moved into the library's module: unused, it goes; the user's stays.
  SProg program = prepared(
      "userHelper : Nat -> Nat\nuserHelper n = n\n\nlibraryHelper : Nat -> Nat\nlibraryHelper n = n\n\n"
      "@property\np : Bool\np = True\n");
  // The module is changed after prepared, so the earlier stages still saw a user declaration. Both
  // helpers are otherwise alike, which leaves the module path as the one reason for their
  // different fate.
  for (auto& d : program)
    std::visit(
        [](auto& decl) {
          if (decl.identifier.name == "libraryHelper") decl.identifier.modulePath = {s::StdLib{}};
        },
        d);
  CapturingLogger quiet(LoggingLevel::NoDetail);
  DProg out = decidabilityTypeCheck(quiet, program);
  EXPECT_NE(find(out, "userHelper"), nullptr);
  EXPECT_EQ(find(out, "libraryHelper"), nullptr);
}

TEST(DecidabilityTypeCheckTest, LongChainsAndListsPassOnTheLargeStack) {
  std::string chain = "True";
  std::string list = "0";
  // Starting from one element, 9999 rounds give a conjunction of 10000 literals and a list running
  // from 0 to 9999.
  for (int i = 1; i < 10000; ++i) {
    chain += " and True";
    list += ", " + std::to_string(i);
  }
  // Preparation runs inside as well, because parsing and the standard check meet the same deep
  // nesting as the decidability check.
  onDeepStack([&] {
    SProg program = prepared("@property\np : Bool\np = " + chain + "\n\n@property\nq : Bool\nq = forall i in [" +
                             list + "] . i >= 0\n");
    CapturingLogger quiet(LoggingLevel::NoDetail);
    DProg out = decidabilityTypeCheck(quiet, program);
    EXPECT_EQ(syntax::declType(*find(out, "p")), node(fn(PropType{})));
    EXPECT_EQ(syntax::declType(*find(out, "q")), node(fn(PropType{})));
  });
}

}  // namespace
}  // namespace quorlan::test::dec
