// Read-back of toy-vocabulary values: every value form, closures read back by substitution, the
// conversion into another vocabulary, its developer errors, and round trips through evaluation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Context/Free.hpp"
#include "Compile/Normalise/NbeToyBuilders.hpp"
#include "Data/Code/ExprFixture.hpp"

namespace quorlan::test {
namespace {

using testing::HasSubstr;

// The body sits under the lambda's own variable, so index 0 is that variable and index k + 1 is
// `env[k]`.
TV closureOf(std::vector<TV> env, TE body) { return TV::VLam(vbinder("x"), Closure<NbeToy>{tenv(env), std::move(body)}); }

struct QuoteCase {
  std::string name;
  TV value;
  // The number of binders already in scope. Level l reads back as index depth - l - 1, so level 0
  // at depth 3 becomes index 2.
  std::int64_t depth;
  TE expected;
};

TEST(Quote, ReadsBackEachValueForm) {
  const TV x0 = TV::VBoundVar(Lv(0));
  // In the lifted-entry row, level 0 would be index 0 at depth 1, but it lands beneath two lambdas
  // and has to become index 2. The redex row checks that read-back substitutes into a body without
  // evaluating it.
  std::vector<QuoteCase> cases{
      {"neutral variable with no arguments is bare", x0, 1, tbv(0)},
      {"level 0 at depth 3", x0, 3, tbv(2)},
      {"neutral with a spine", TV::VFreeVar(ident("f"), {vex(vlit(1))}), 0, tapp(tfv("f"), {tlit(1)})},
      {"closure over nothing", closureOf({}, tbv(0)), 0, tlam(tbv(0))},
      {"closure over the outer variable", closureOf({x0}, tbv(1)), 1, tlam(tbv(1))},
      {"closure entry substituted", closureOf({vlit(7)}, tadd(tbv(0), tbv(1))), 0, tlam(tadd(tbv(0), tlit(7)))},
      {"redex in a body stays", closureOf({}, tapp(tlam(tbv(0)), {tlit(1)})), 0, tlam(tapp(tlam(tbv(0)), {tlit(1)}))},
      {"entry lifted under an inner binder", closureOf({TV::VBoundVar(Lv(0))}, tlam(tbv(2))), 1, tlam(tlam(tbv(2)))},
      {"record in build order",
       TV::VRecord(ident("R"), syntax::FieldMap<TV>({{field("z"), vlit(1)}, {field("a"), vlit(2)}})), 0,
       TE::Record(noProvenance, ident("R"), {{field("z"), tlit(1)}, {field("a"), tlit(2)}})},
      {"stuck access", TV::VRecordAcc(x0, ident("R"), field("a")), 1, TE::RecordAcc(noProvenance, tbv(0), ident("R"), field("a"))},
  };
  // Both sides are printed before comparison, so a failure shows readable terms next to the name
  // of the case.
  for (const auto& c : cases)
    EXPECT_EQ(showExpr(quote<NbeToy>(noProvenance, Lv(c.depth), c.value)), showExpr(c.expected)) << c.name;
}

TEST(Quote, LambdasCarryNoProvenanceAndOtherNodesTheGivenOne) {
  Provenance p = prov(4);
  TE lamBack = quote<NbeToy>(p, Lv(0), closureOf({}, tbv(0)));
  EXPECT_EQ(lamBack.asLam()->provenance, noProvenance);
  TE piBack = quote<NbeToy>(p, Lv(0), TV::VPi(vbinder("x"), Closure<NbeToy>{{}, tbv(0)}));
  EXPECT_EQ(piBack.asPi()->provenance, p);
  EXPECT_EQ(quote<NbeToy>(p, Lv(0), TV::VUniverse(UniverseLevel(0))).asUniverse()->provenance, p);
}

TEST(Quote, ConversionToAnApplicationGivesOneFlatApplication) {
  // `Opaque` converts to an application of one argument; its spine follows that argument.
  Expr<Builtin> back = quote<NbeToy, Builtin>(noProvenance, Lv(0), TV::VBuiltin(toyOp(NbeToy::Kind::Opaque), {vex(vlit(5))}));
  const auto* app = back.asApp();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->fun.kind(), ExprKind::FreeVar);
  // The literal 0 supplied by the conversion comes first and the 5 from the spine second. A nested
  // application would have only one argument at this level.
  ASSERT_EQ(app->args.size(), 2u);
  EXPECT_EQ(app->args[1].expr, E::Builtin(noProvenance, syntax::BuiltinConstructor{syntax::NatLiteral{5}}));
}

TEST(Quote, ClosureEntriesAreReadBackOnceAndOnlyWhenUsed) {
  // The body converts two `Add`s; the entry it refers to three times converts once; the unused
  // entry never.
  TE body = tadd(tbv(1), tadd(tbv(1), tbv(1)));
  // The counter is global, so conversions made by earlier tests have to be cleared.
  toyConversions = 0;
  (void)quote<NbeToy, Builtin>(noProvenance, Lv(0), closureOf({vlit(7), vlit(8)}, body));
  // Two for the `Add`s and one for the 7 at index 1. Converting the 7 at each use would give 5,
  // and converting the unused 8 as well would raise the count further.
  EXPECT_EQ(toyConversions, 3);
  // Without a conversion a closed body is returned as it is.
  TE closed = tadd(tlit(1), tlit(2));
  // Checks node identity, not just equality: the body never refers to the entry 7, so nothing in
  // it needs rebuilding.
  EXPECT_TRUE(quote<NbeToy>(noProvenance, Lv(0), closureOf({vlit(7)}, closed)).asLam()->body.sameNode(closed));
}

TEST(Quote, DeveloperErrors) {
  // At depth 0 no level is in scope; level 0 would give index 0 - 0 - 1 = -1.
  EXPECT_THAT(developerErrorText([] { quote<NbeToy>(noProvenance, Lv(0), TV::VBoundVar(Lv(0))); }), HasSubstr("malformed ix"));
  // The one entry plus the lambda's own variable make an environment of 2, so only indices 0 and 1
  // are valid.
  EXPECT_EQ(developerErrorText([] { quote<NbeToy>(noProvenance, Lv(0), closureOf({vlit(1)}, tbv(3))); }),
            "Mis-sized environment 2 when quoting variable 𝓲3");
  // `quoteCtx` looks directly into the given environment with no binder added, so the size
  // reported is 1 and index 1 is already outside.
  EXPECT_EQ(developerErrorText([] { quoteCtx<NbeToy>(noProvenance, Lv(0), tenv({vlit(1)}), Ix(1)); }),
            "Mis-sized environment 1 when quoting variable 𝓲1");
  EXPECT_EQ(showExpr(quoteCtx<NbeToy>(noProvenance, Lv(0), tenv({vlit(1), vlit(2)}), Ix(1))), showExpr(tlit(2)));
}

TEST(Quote, ReadBackOfEvaluationRoundTrips) {
  testing_support::RecordingLogger logger;
  FreeCtx<NbeToy> ctx;
  for (const char* name : {"f", "r"}) {
    syntax::GenericDecl<TE> decl = syntax::DefAbstract<TE>{noProvenance, ident(name), syntax::PostulateDef{}, ttype()};
    // Each declaration is processed in the environment of those before it. As postulates, `f` and
    // `r` have no body to unfold, so terms headed by them stay neutral.
    ctx = addDeclEntry(ctx, mkDeclCtxEntry(logger, FreeEnv<NbeToy>(ctx), decl));
  }
  // Built after the loop so that it sees both declarations.
  FreeEnv<NbeToy> freeEnv(ctx);
  // Closed expressions without redexes.
  std::vector<TE> normalForms{
      tlit(3),
      ttype(),
      tfv("f"),
      tapp(tfv("f"), {tlit(1), tlam(tbv(0))}),
      tlam(tbv(0)),
      tlam(tlam(tapp(tbv(1), {tbv(0)}), syntax::Implicit(false), "y")),
      tpi(tpi(tbv(1), "y")),
      tlam(tadd(tbv(0), tlit(1))),
      tapp(tb(NbeToy::Kind::Opaque), {tlit(1), tapp(tb(NbeToy::Kind::Opaque), {tlit(2)})}),
      TE::Record(noProvenance, ident("R"), {{field("b"), tlam(tbv(0))}, {field("a"), tlit(1)}}),
      TE::RecordAcc(noProvenance, tfv("r"), ident("R"), field("a")),
  };
  for (const TE& e : normalForms) {
    // The expressions are closed, so evaluation starts from an empty environment and read-back
    // from level 0.
    TE back = unnormalise<NbeToy>(Lv(0), eval<NbeToy>(logger, freeEnv, {}, e));
    EXPECT_EQ(showExpr(back), showExpr(e));
    // A second pass over the result checks that read-back output is itself valid input and a fixed
    // point.
    TE again = unnormalise<NbeToy>(Lv(0), eval<NbeToy>(logger, freeEnv, {}, back));
    EXPECT_EQ(showExpr(again), showExpr(back));
  }
}

TEST(Quote, DeepValuesEvaluateAndReadBack) {
  // The term nests 10000 applications, so work that recurses once per nesting needs more stack
  // than usual.
  onDeepStack([] {
    testing_support::RecordingLogger logger;
    TE chain = tlit(0);
    // Builds from the inside out: the outermost application holds literal 9999, and the innermost
    // holds 0 beside the starting literal. `Opaque` has no rule, so evaluation keeps the whole
    // chain and read-back must return an equal term.
    for (int i = 0; i < 10000; ++i) chain = tapp(tb(NbeToy::Kind::Opaque), {tlit(i), chain});
    TV v = eval<NbeToy>(logger, FreeEnv<NbeToy>(), {}, chain);
    EXPECT_EQ(quote<NbeToy>(noProvenance, Lv(0), v), chain);
  });
}

}  // namespace
}  // namespace quorlan::test
