// Erasure of irrelevant binders and arguments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Type/Irrelevance.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Platform/Stack.hpp"

namespace quorlan::test {
namespace {

// Checks that erasure drops irrelevant lambdas, pis and arguments, lowers the variable indices
// that pointed past a dropped binder, and goes on into the parts that stay. Small helpers build
// terms with irrelevant pieces, and the tests compare the erased result with a term written
// without them, for expressions, a lone argument or binder, and a two-declaration program. A
// dropped variable that still turns up in a kept position must end in a developer error.
const Relevance irr = Relevance::Irrelevant;

// Relevance decides what is erased, not visibility: a later test keeps an instance argument
// because it is relevant.
EArg irrArg(E e) { return EArg{noProvenance, syntax::Implicit(true), irr, std::move(e)}; }
EBinder irrBinder(const std::string& name, E type = type0()) {
  return binder(name, std::move(type), syntax::Instance(true), irr);
}
// Inside the body bv(0) is the irrelevant variable, so outer variables start at bv(1); the type
// sits outside the binder, where they start at bv(0).
E irrLam(E body, E type = type0()) { return E::Lam(noProvenance, irrBinder("i", std::move(type)), std::move(body)); }
E irrPi(E body, E type = type0()) { return E::Pi(noProvenance, irrBinder("i", std::move(type)), std::move(body)); }

struct ErasureCase {
  const char* name;
  E input;
  E expected;
};

TEST(IrrelevantCodeErasure, RemovesIrrelevantBindersAndArgumentsOnly) {
  const E f = fv("f");
  const E a = fv("a");
  const E b = fv("b");
  // Indices count from the innermost binder. Under a lambda, an irrelevant lambda and another
  // lambda, 0 is the inner one and stays, while 2 and 3 point past the erased binder and become 1
  // and 2. Nested applications merge in order, so f applied to b and then to a becomes f b a. The
  // let is the exception: its irrelevant binder stays, so its body keeps its indices.
  std::vector<ErasureCase> cases{
      {"application whose arguments are all irrelevant becomes its function",
       normApp(f, {irrArg(a), irrArg(b)}), f},
      {"application of an application keeps one flat argument list",
       E::UnsafeApp(E::UnsafeApp(f, {irrArg(a), ex(b)}), {ex(a), irrArg(b)}), E::UnsafeApp(f, {ex(b), ex(a)})},
      {"irrelevant pi not mentioning its variable leaves the body, other variables one lower",
       lam(irrPi(app(f, {bv(1), bv(2)}), bv(0))), lam(app(f, {bv(0), bv(1)}))},
      {"irrelevant lambda used only in an irrelevant argument disappears with it",
       irrLam(normApp(f, {irrArg(bv(0)), ex(bv(1))})), normApp(f, {ex(bv(0))})},
      {"irrelevant binder under a relevant one renumbers only the variables above it",
       lam(irrLam(lam(app(f, {bv(0), bv(2), bv(3)})))), lam(lam(app(f, {bv(0), bv(1), bv(2)})))},
      {"a let keeps its irrelevant binder",
       E::Let(noProvenance, a, irrBinder("y"), app(f, {bv(0)})),
       E::Let(noProvenance, a, irrBinder("y"), app(f, {bv(0)}))},
      {"records and field access are erased inside",
       E::RecordAcc(noProvenance, E::Record(noProvenance, ident("R"), {{field("x"), normApp(f, {irrArg(a)})}}),
                    ident("R"), field("x")),
       E::RecordAcc(noProvenance, E::Record(noProvenance, ident("R"), {{field("x"), f}}), ident("R"), field("x"))},
      {"relevant binder types are erased",
       E::Pi(noProvenance, binder("x", normApp(f, {irrArg(a)})), bv(0)), E::Pi(noProvenance, binder("x", f), bv(0))},
  };
  for (const auto& c : cases) EXPECT_EQ(removeIrrelevantCode(c.input), c.expected) << c.name;
}

TEST(IrrelevantCodeErasure, KeptArgumentsKeepProvenanceAndVisibility) {
  const EArg kept{prov(3), syntax::Instance(true), Relevance::Relevant, fv("a")};
  E out = removeIrrelevantCode(normApp(fv("f"), {irrArg(fv("b")), kept}));
  const auto* app = out.asApp();
  // If the relevant argument were dropped as well, the result would be the bare f and this pointer
  // would be null.
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(app->args.size(), 1u);
  EXPECT_EQ(app->args[0].provenance, prov(3));
  EXPECT_EQ(app->args[0].visibility, syntax::Instance(true));
}

// An argument or binder handed in by itself cannot be dropped, as that is up to the term around
// it; only its expression or type is erased.
TEST(IrrelevantCodeErasure, StandaloneIrrelevantArgumentAndBinderAreKept) {
  const EArg arg = irrArg(normApp(fv("f"), {irrArg(fv("a"))}));
  const EArg outArg = removeIrrelevantCode(arg);
  EXPECT_EQ(outArg.relevance, irr);
  EXPECT_EQ(outArg.expr, fv("f"));

  const EBinder b = irrBinder("x", normApp(fv("g"), {irrArg(fv("a"))}));
  const EBinder outBinder = removeIrrelevantCode(b);
  EXPECT_EQ(outBinder.relevance, irr);
  EXPECT_EQ(outBinder.type, fv("g"));
}

TEST(IrrelevantCodeErasure, ErasedVariableInAKeptPositionIsADeveloperError) {
  const std::string message = "arbitrary expression should not be evaluated";
  // As a relevant argument, in a kept binder's type, inside a let, and the placeholder itself.
  EXPECT_EQ(developerErrorText([] { removeIrrelevantCode(irrLam(app(fv("f"), {bv(0)}))); }), message);
  // Only the binder's type names the erased variable; the bv(0) in the result is the kept x.
  EXPECT_EQ(developerErrorText([] { removeIrrelevantCode(irrLam(E::Pi(noProvenance, binder("x", bv(0)), bv(0)))); }),
            message);
  EXPECT_EQ(developerErrorText([] { removeIrrelevantCode(irrPi(E::Let(noProvenance, bv(0), binder("y"), bv(0)))); }),
            message);
  EXPECT_EQ(developerErrorText([] { removeIrrelevantCode(erasurePlaceholder<Builtin>()); }), message);
  // Only inside a dropped binder type: no error.
  EXPECT_EQ(removeIrrelevantCode(irrLam(irrLam(fv("c"), bv(0)))), fv("c"));
}

syntax::GenericProg<E> smallProgram(bool withIrrelevance) {
  const E ty = withIrrelevance ? irrPi(pi(type0(), type0())) : pi(type0(), type0());
  // bv(1) is the irrelevant lambda's variable and goes with its argument; bv(0) belongs to the
  // inner lambda and needs no renumbering.
  const E body = withIrrelevance ? irrLam(lam(normApp(fv("g"), {irrArg(bv(1)), ex(bv(0))})))
                                 : lam(normApp(fv("g"), {ex(bv(0))}));
  return {syntax::DefAbstract<E>{prov(1), ident("g"), syntax::PostulateDef{}, pi(type0(), type0())},
          syntax::DefFunction<E>{prov(2), ident("h"), {}, ty, body}};
}

TEST(IrrelevantCodeErasure, ProgramPassErasesEveryDeclarationAndLogsIt) {
  testing_support::RecordingLogger logger(LoggingLevel::MaxDetail);
  const syntax::GenericProg<E> out = removeIrrelevantCodeFromProg(logger, smallProgram(true));
  EXPECT_EQ(out, smallProgram(false));
  // Stops the test if there are too few messages, because entries 1 and 2 are read next.
  ASSERT_GE(logger.messages.size(), 3u);
  EXPECT_EQ(logger.trimmed().front(), "Starting removal of irrelevant code");
  EXPECT_NE(logger.messages[1].find("h"), std::string::npos);
  EXPECT_EQ(logger.trimmed()[2], "Finished removal of irrelevant code\n");

  // Nothing irrelevant: the same program back; below MinDetail nothing is logged.
  testing_support::RecordingLogger quiet(LoggingLevel::NoDetail);
  EXPECT_EQ(removeIrrelevantCodeFromProg(quiet, smallProgram(false)), smallProgram(false));
  EXPECT_TRUE(quiet.messages.empty());
}

TEST(IrrelevantCodeErasure, TenThousandLevels) {
  // Under the sanitizers the frames are far larger: the depth runs on the large stack.
  platform::runWithLargeStack([] {
    // Alternating relevant lambdas, irrelevant lambdas and applications with an irrelevant argument.
    E e = bv(0);
    // The innermost variable belongs to the first lambda added, and the erased binders lie outside
    // that one, so it is bv(0) in both terms.
    E expected = bv(0);
    for (int i = 0; i < 10000; ++i) {
      switch (i % 3) {
        case 0:
          e = lam(e);
          expected = lam(expected);
          break;
        case 1:
          e = irrLam(E::Lam(noProvenance, binder("x"), e));
          expected = lam(expected);
          break;
        default:
          e = normApp(fv("f"), {irrArg(bv(0)), ex(e)});
          expected = normApp(fv("f"), {ex(expected)});
          break;
      }
    }
    EXPECT_EQ(removeIrrelevantCode(e), expected);
  });
}

}  // namespace
}  // namespace quorlan::test
