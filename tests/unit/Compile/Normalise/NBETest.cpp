// The evaluator over the toy vocabulary: every expression form, application of lambdas, neutral
// heads and builtins of each evaluation scheme, and its developer errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Context/Free.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Normalise/ReusableEvaluator.hpp"
#include "Compile/Normalise/NbeToyBuilders.hpp"
#include "Data/Code/ExprFixture.hpp"

namespace quorlan::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The declaration environment of function declarations (name, body), each evaluated against the
// ones before it.
FreeEnv<NbeToy> declarations(const std::vector<std::pair<std::string, TE>>& defs) {
  testing_support::RecordingLogger logger;
  FreeCtx<NbeToy> ctx;
  for (const auto& [name, body] : defs) {
    syntax::GenericDecl<TE> decl = syntax::DefFunction<TE>{noProvenance, ident(name), {}, ttype(), body};
    ctx = addDeclEntry(ctx, mkDeclCtxEntry(logger, FreeEnv<NbeToy>(ctx), decl));
  }
  return FreeEnv<NbeToy>(ctx);
}

struct Nbe : testing::Test {
  testing_support::RecordingLogger logger;
  FreeEnv<NbeToy> freeEnv = declarations({
      {"double", tlam(tadd(tbv(0), tbv(0)))},
      {"three", tlit(3)},
  });

  TV eval(const TE& e, const BoundEnv<NbeToy>& env = {}) { return quorlan::eval<NbeToy>(logger, freeEnv, env, e); }
  TV apply(const TV& f, Spine<NbeToy> args) { return evalApp<NbeToy>(logger, freeEnv, f, args); }
  // The value read back at `depth`, shown.
  static std::string shown(const TV& v, Lv depth = Lv(0)) { return showExpr(quote<NbeToy>(noProvenance, depth, v)); }
};

// An expression, the bound environment's values (innermost first) and the read-back expected.
struct EvalCase {
  std::string name;
  TE expr;
  std::vector<TV> env;
  TE expected;
};

TEST_F(Nbe, EvaluatesEachFormToItsWeakHeadValue) {
  const TV x = TV::VBoundVar(Lv(0));
  std::vector<EvalCase> cases{
      {"bare builtin stays a builtin without arguments", tb(NbeToy::Kind::Add), {}, tb(NbeToy::Kind::Add)},
      {"simple builtin reduces literals", tadd(tlit(1), tlit(2)), {}, tlit(3)},
      {"simple builtin stuck on a variable", tadd(tbv(0), tlit(2)), {x}, tadd(tbv(0), tlit(2))},
      {"beta redex", tapp(tlam(tadd(tbv(0), tlit(1))), {tlit(4)}), {}, tlit(5)},
      {"beta redex under let", TE::Let(noProvenance, tlit(2), tbinder("y"), tapp(tlam(tadd(tbv(0), tbv(1))), {tlit(5)})), {}, tlit(7)},
      {"lambda returning a lambda takes both arguments",
       tapp(tlam(tlam(tadd(tbv(1), tbv(0)), syntax::Explicit, "y")), {tlit(1), tlit(10)}), {}, tlit(11)},
      {"declaration unfolds", tapp(tfv("double"), {tlit(4)}), {}, tlit(8)},
      {"declaration of a literal", tfv("three"), {}, tlit(3)},
      {"non-simple builtin applies its function", tapp(tb(NbeToy::Kind::Apply), {tfv("double"), tlit(6)}), {}, tlit(12)},
      {"lambda body stays unevaluated", tlam(tadd(tlit(1), tlit(1))), {}, tlam(tadd(tlit(1), tlit(1)))},
      {"neutral variable collects arguments", tapp(tbv(0), {tlit(1), tlit(2)}), {x}, tapp(tbv(0), {tlit(1), tlit(2)})},
      {"meta stays neutral", tapp(TE::Meta(noProvenance, MetaID(3)), {tlit(1)}), {}, tapp(TE::Meta(noProvenance, MetaID(3)), {tlit(1)})},
      {"record then access",
       TE::RecordAcc(noProvenance, TE::Record(noProvenance, ident("R"), {{field("a"), tlit(1)}, {field("b"), tadd(tlit(1), tlit(1))}}),
                     ident("R"), field("b")),
       {},
       tlit(2)},
      {"access of a neutral value is stuck", TE::RecordAcc(noProvenance, tbv(0), ident("R"), field("a")), {x},
       TE::RecordAcc(noProvenance, tbv(0), ident("R"), field("a"))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(eval(c.expr, tenv(c.env)), Lv(static_cast<std::int64_t>(c.env.size()))), showExpr(c.expected)) << c.name;
  }
}

TEST_F(Nbe, ApplicationOfValues) {
  // No arguments: the function unchanged, even one that is not a function.
  TV universe = TV::VUniverse(UniverseLevel(0));
  EXPECT_TRUE(apply(universe, {}).sameNode(universe));
  // A stuck builtin is evaluated again with its old spine and the new arguments.
  TV stuck = apply(eval(tb(NbeToy::Kind::Add)), {vex(vlit(1))});
  ASSERT_EQ(shown(stuck), showExpr(tapp(tb(NbeToy::Kind::Add), {tlit(1)})));
  EXPECT_EQ(shown(apply(stuck, {vex(vlit(2))})), showExpr(tlit(3)));
  // Implicit to implicit and instance to instance, whatever their inserted flags.
  TV implicitLam = eval(tlam(tbv(0), syntax::Implicit(false)));
  EXPECT_EQ(shown(apply(implicitLam, {vex(vlit(1), syntax::Implicit(true))})), showExpr(tlit(1)));
  TV instanceLam = eval(tlam(tbv(0), syntax::Instance(true)));
  EXPECT_EQ(shown(apply(instanceLam, {vex(vlit(1), syntax::Instance(false))})), showExpr(tlit(1)));
}

TEST_F(Nbe, TypeClassOperationRunsItsInstanceOnTheArgumentsAfterIt) {
  // Op {T} {{dict}} 2 3 with dict = \x y -> x + y: the implicit argument is dropped.
  TE dict = tlam(tlam(tadd(tbv(1), tbv(0)), syntax::Explicit, "y"));
  TE e = normApp(tb(NbeToy::Kind::Op), {targ(ttype(), syntax::Implicit(true)), targ(dict, syntax::Instance(true)),
                                        targ(tlit(2)), targ(tlit(3))});
  EXPECT_EQ(shown(eval(e)), showExpr(tlit(5)));
  auto [instance, rest] = findInstanceArg(toyOp(NbeToy::Kind::Op), std::vector<TArg>{targ(ttype(), syntax::Implicit(true)),
                                                                                      targ(dict, syntax::Instance(true)), targ(tlit(2))});
  EXPECT_EQ(instance, dict);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].expr, tlit(2));
}

TEST_F(Nbe, DerivedBuiltinUnfoldsOnlyOnceItsBlockingArgumentIsKnown) {
  BoundEnv<NbeToy> env = BoundEnv<NbeToy>().extended(EnvEntry<NbeToy>{EnvBinder{}, TV::VBoundVar(Lv(0))});
  TE onVariable = tapp(tb(NbeToy::Kind::Double), {tbv(0)});
  EXPECT_EQ(shown(eval(onVariable, env), Lv(1)), showExpr(onVariable));
  EXPECT_EQ(shown(eval(tapp(tb(NbeToy::Kind::Double), {tlit(21)}))), showExpr(tlit(42)));
  // Substituting a literal for the variable later unblocks it.
  TV closure = eval(tlam(onVariable));
  EXPECT_EQ(shown(apply(closure, {vex(vlit(5))})), showExpr(tlit(10)));
}

TEST_F(Nbe, ClosuresAreOpenedAtTheGivenLevelAndEvaluatedOncePerApplication) {
  TV f = eval(tlam(tapp(tb(NbeToy::Kind::Apply), {tfv("double"), tbv(0)})));
  const auto* lam = f.asVLam();
  ASSERT_NE(lam, nullptr);
  toyApplications = 0;
  TV opened = normaliseClosure<NbeToy>(logger, freeEnv, Lv(3), lam->binder, lam->closure);
  EXPECT_EQ(shown(opened, Lv(4)), showExpr(tadd(tbv(0), tbv(0))));
  EXPECT_EQ(toyApplications, 1);
  EXPECT_EQ(shown(TV::VBoundVar(Lv(3)), Lv(4)), showExpr(tbv(0)));
  // The body runs once per application, however often the closure is applied.
  for (int i = 0; i < 3; ++i) (void)apply(f, {vex(vlit(i))});
  EXPECT_EQ(toyApplications, 4);
  // Nothing is logged.
  EXPECT_TRUE(logger.messages.empty());
}

// A chain of lambdas given several arguments at once takes them straight into its environment,
// without building the inner lambdas' values: the result is that of applying it one argument at a
// time, a lambda left over stays a lambda, and an argument of the wrong visibility for an inner
// lambda fails as it does one at a time. The reusable evaluator gives the same, call after call.
TEST_F(Nbe, ChainsOfLambdasTakeSeveralArgumentsAsOneAtATime) {
  using syntax::Explicit;
  using syntax::Implicit;
  // \{a} b c -> a + (b + c), and the same with a fourth lambda left for later.
  const TE body = tadd(tbv(2), tadd(tbv(1), tbv(0)));
  const TV three = eval(tlam(tlam(tlam(body, Explicit, "c"), Explicit, "b"), Implicit(true), "a"));
  const TV four = eval(tlam(tlam(tlam(tlam(body, Explicit, "d"), Explicit, "c"), Explicit, "b"), Implicit(true), "a"));
  const TV x = TV::VBoundVar(Lv(0));
  const Spine<NbeToy> args{vex(vlit(1), Implicit(true)), vex(x), vex(vlit(4))};
  ReusableEvaluator<NbeToy> reusable(logger, freeEnv);
  for (const TV& f : {three, four}) {
    TV stepwise = f;
    for (const auto& a : args) stepwise = apply(stepwise, {a});
    EXPECT_EQ(shown(apply(f, args), Lv(1)), shown(stepwise, Lv(1)));
    for (int call = 0; call < 2; ++call) EXPECT_EQ(shown(reusable.app(f, args), Lv(1)), shown(stepwise, Lv(1))) << call;
  }
  EXPECT_NE(apply(four, args).asVLam(), nullptr);

  const Spine<NbeToy> wrong{vex(vlit(1), Implicit(true)), vex(x), vex(vlit(4), Implicit(true))};
  // The failure names the inner lambda built stepwise and the whole spine: the text of that lambda
  // applied to the spine, whose first argument does not fit it either.
  const TV inner = apply(three, {wrong[0], wrong[1]});
  ASSERT_NE(inner.asVLam(), nullptr);
  std::string atOnce = developerErrorText([&] { apply(three, wrong); });
  EXPECT_THAT(atOnce, HasSubstr("visibility"));
  EXPECT_EQ(atOnce, developerErrorText([&] { apply(inner, wrong); }));
}

TEST_F(Nbe, DeveloperErrors) {
  std::string hole = developerErrorText([&] { eval(TE::Hole(noProvenance, "h")); });
  EXPECT_THAT(hole, HasSubstr("normalisation by evaluation"));
  EXPECT_THAT(hole, HasSubstr("Hole"));

  TE pi = TE::Pi(noProvenance, tbinder("x"), ttype());
  for (const TE& head : {ttype(), pi}) {
    std::string text = developerErrorText([&] { eval(tapp(head, {tlit(1)})); });
    EXPECT_THAT(text, HasSubstr("normalisation by evaluation"));
    EXPECT_THAT(text, HasSubstr("VUniverse 1")) << text;
  }

  std::string visibility = developerErrorText([&] { eval(tapp(tlam(tbv(0), syntax::Implicit(false)), {tlit(1)})); });
  EXPECT_THAT(visibility, HasSubstr("normalisation by evaluation"));
  EXPECT_THAT(visibility, HasSubstr("visibility"));

  std::string malformed = developerErrorText([&] { eval(tapp(tb(NbeToy::Kind::Op), {tlit(1)})); });
  EXPECT_THAT(malformed, HasSubstr("Malformed type class operation: Op"));

  std::string outside = developerErrorText([&] { normaliseInEmptyEnv<NbeToy>(logger, freeEnv, tbv(0)); });
  EXPECT_THAT(outside, HasSubstr("lookupIxInBoundCtx"));
  EXPECT_THAT(outside, HasSubstr("length '0'"));

  std::string missing = developerErrorText([&] { eval(tfv("nowhere")); });
  EXPECT_THAT(missing, HasSubstr("nowhere"));
  EXPECT_THAT(missing, HasSubstr("not in scope"));

  std::string missingField = developerErrorText(
      [&] { eval(TE::RecordAcc(noProvenance, TE::Record(noProvenance, ident("R"), {{field("a"), tlit(1)}}), ident("R"), field("z"))); });
  EXPECT_THAT(missingField, HasSubstr("z"));
}

TEST_F(Nbe, NormaliseUnderABoundContextKeepsItsVariables) {
  BoundCtx<TE> ctx = BoundCtx<TE>().cons(tbinder("a")).cons(tbinder("b"));
  TV v = normalise<NbeToy>(logger, freeEnv, ctx, tadd(tbv(0), tbv(1)));
  EXPECT_EQ(shown(v, Lv(2)), showExpr(tadd(tbv(0), tbv(1))));
  const auto* b = v.asVBuiltin();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->spine[0].expr.asVBoundVar()->level, Lv(1));
}

TEST_F(Nbe, RepeatedRecordFieldKeepsItsFirstPositionAndTheLaterValue) {
  TV r = eval(TE::Record(noProvenance, ident("R"), {{field("a"), tlit(1)}, {field("b"), tlit(2)}, {field("a"), tlit(3)}}));
  const auto* rec = r.asVRecord();
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->fields.size(), 2u);
  EXPECT_EQ(rec->fields.entries()[0].first.name, "a");
  EXPECT_EQ(shown(rec->fields.entries()[0].second), showExpr(tlit(3)));
}

}  // namespace
}  // namespace quorlan::test

namespace quorlan::evalfasttest {
namespace {

using test::NbeToy;
using test::TE;
using test::TV;
using test::TArg;

// `double` declared as \v -> v + v.
FreeEnv<NbeToy> doubleDeclared() {
  testing_support::RecordingLogger logger;
  FreeCtx<NbeToy> ctx;
  syntax::GenericDecl<TE> decl = syntax::DefFunction<TE>{
      noProvenance, test::ident("double"), {}, test::ttype(), test::tlam(test::tadd(test::tbv(0), test::tbv(0)))};
  ctx = addDeclEntry(ctx, mkDeclCtxEntry(logger, FreeEnv<NbeToy>(ctx), decl));
  return FreeEnv<NbeToy>(ctx);
}

// `Apply double x`, x the innermost variable, its argument at the given provenance.
TE applyDouble(Provenance argument = noProvenance) {
  return normApp(test::tb(NbeToy::Kind::Apply),
                 {test::targ(test::tfv("double")), TArg{std::move(argument), syntax::Explicit, Relevance::Relevant, test::tbv(0)}});
}

// A body holding the same application twice (two nodes, as elaboration makes them) runs it once
// per application of the body; applications that differ, if only in an argument's provenance
// (which values keep), or that sit under a binder of their own, run each time.
TEST(NbeSharedApplications, AnApplicationMetTwiceInOneBodyRunsOnce) {
  testing_support::RecordingLogger logger;
  FreeEnv<NbeToy> freeEnv = doubleDeclared();
  struct Row {
    std::string name;
    TE function;
    int runs;
    std::int64_t result = 20;
  };
  std::vector<Row> rows{
      {"identical", test::tlam(test::tadd(applyDouble(), applyDouble())), 1},
      {"one node met twice", test::tlam([] {
         TE shared = applyDouble();
         return test::tadd(shared, shared);
       }()),
       1},
      {"identical, twice over", test::tlam(test::tadd(test::tadd(applyDouble(), applyDouble()),
                                                      test::tadd(applyDouble(), applyDouble(test::prov(2))))),
       2, 40},
      {"other provenance", test::tlam(test::tadd(applyDouble(), applyDouble(test::prov(2)))), 2},
      {"under a let", test::tlam(test::tadd(applyDouble(), TE::Let(noProvenance, test::tlit(0), test::tbinder("y"),
                                                                   normApp(test::tb(NbeToy::Kind::Apply),
                                                                           {test::targ(test::tfv("double")),
                                                                            test::targ(test::tbv(1))})))),
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::toyApplications = 0;
    TV f = eval<NbeToy>(logger, freeEnv, {}, row.function);
    TV r = evalApp<NbeToy>(logger, freeEnv, f, {test::vex(test::vlit(5))});
    EXPECT_EQ(showExpr(quote<NbeToy>(noProvenance, Lv(0), r)), showExpr(test::tlit(row.result)));
    EXPECT_EQ(test::toyApplications, row.runs);
  }
}

// What a body keeps holds for one evaluation of it: applied again, to another value, the body
// computes afresh.
TEST(NbeSharedApplications, EachApplicationOfTheBodyComputesAfresh) {
  testing_support::RecordingLogger logger;
  FreeEnv<NbeToy> freeEnv = doubleDeclared();
  test::toyApplications = 0;
  TV f = eval<NbeToy>(logger, freeEnv, {}, test::tlam(test::tadd(applyDouble(), applyDouble())));
  TV five = evalApp<NbeToy>(logger, freeEnv, f, {test::vex(test::vlit(5))});
  TV six = evalApp<NbeToy>(logger, freeEnv, f, {test::vex(test::vlit(6))});
  EXPECT_EQ(showExpr(quote<NbeToy>(noProvenance, Lv(0), five)), showExpr(test::tlit(20)));
  EXPECT_EQ(showExpr(quote<NbeToy>(noProvenance, Lv(0), six)), showExpr(test::tlit(24)));
  EXPECT_EQ(test::toyApplications, 2);
}

// A closed application is run once per evaluation however many places hold it; so is one held by
// an application with a free variable that is itself held twice (its value is kept with that
// application's arguments). A tree whose every node has one holder keeps nothing and gives the
// same value.
TEST(NbeSharedApplications, AClosedApplicationHeldTwiceRunsOncePerEvaluation) {
  testing_support::RecordingLogger logger;
  FreeEnv<NbeToy> freeEnv = doubleDeclared();
  auto applyDoubleOf = [](std::int64_t n) {
    return normApp(test::tb(NbeToy::Kind::Apply), {test::targ(test::tfv("double")), test::targ(test::tlit(n))});
  };
  auto vec = [](std::vector<TE> elements) { return test::tapp(test::tb(NbeToy::Kind::Vec), std::move(elements)); };
  struct Row {
    std::string name;
    TE expr;
    int runs;
    TE expected;
  };
  const TE closed = applyDoubleOf(6);
  const TE open = test::tadd(test::tbv(0), applyDoubleOf(6));
  std::vector<Row> rows{
      {"closed, held twice", vec({closed, closed}), 1, vec({test::tlit(12), test::tlit(12)})},
      {"under an open application held twice", vec({open, open}), 1,
       vec({test::tadd(test::tbv(0), test::tlit(12)), test::tadd(test::tbv(0), test::tlit(12))})},
      {"each held once", vec({applyDoubleOf(6), test::tadd(test::tbv(0), applyDoubleOf(7))}), 2,
       vec({test::tlit(12), test::tadd(test::tbv(0), test::tlit(14))})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::toyApplications = 0;
    TV v = eval<NbeToy>(logger, freeEnv, test::tenv({TV::VBoundVar(Lv(0))}), row.expr);
    EXPECT_EQ(showExpr(quote<NbeToy>(noProvenance, Lv(1), v)), showExpr(row.expected));
    EXPECT_EQ(test::toyApplications, row.runs);
  }
}

// A builtin that never reduces applied to arguments that are their own values gives the spine of
// its value; anything else is left to the evaluator.
TEST(NbeInertBuiltinApplication, GivesTheSpineOfAStuckBuiltinOnImmediateArguments) {
  testing_support::RecordingLogger logger;
  const FreeEnv<NbeToy> freeEnv;
  const BoundEnv<NbeToy> env = test::tenv({TV::VBoundVar(Lv(0))});
  const TE meta = TE::Meta(noProvenance, MetaID(4));
  struct Row {
    std::string name;
    TE expr;
    bool inert;
  };
  std::vector<Row> rows{
      {"metas, a variable, a builtin and a universe",
       test::tapp(test::tb(NbeToy::Kind::Vec), {meta, test::tbv(0), test::tlit(1), test::ttype()}), true},
      {"no evaluation rule", test::tapp(test::tb(NbeToy::Kind::Opaque), {meta}), true},
      {"a simple rule", test::tadd(meta, meta), false},
      {"a type-class operation", test::tapp(test::tb(NbeToy::Kind::Op), {meta}), false},
      {"an argument to evaluate", test::tapp(test::tb(NbeToy::Kind::Vec), {test::tadd(test::tlit(1), test::tlit(2))}),
       false},
      {"a meta over its context",
       test::tapp(test::tb(NbeToy::Kind::Vec), {TE::MetaOverContext(noProvenance, MetaID(4), 1)}), false},
      {"a variable outside the environment", test::tapp(test::tb(NbeToy::Kind::Vec), {test::tbv(1)}), false},
      {"not an application", test::tb(NbeToy::Kind::Vec), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto inert = evalInertBuiltinApp<NbeToy>(env, row.expr);
    ASSERT_EQ(inert.has_value(), row.inert);
    if (!inert) continue;
    TV v = TV::VBuiltin(inert->first, inert->second);
    EXPECT_EQ(showExpr(quote<NbeToy>(noProvenance, Lv(1), v)),
              showExpr(quote<NbeToy>(noProvenance, Lv(1), eval<NbeToy>(logger, freeEnv, env, row.expr))));
  }
}

}  // namespace
}  // namespace quorlan::evalfasttest

namespace quorlan::evalbodytest {
namespace {

using test::NbeToy;
using test::TArg;
using test::TE;
using test::TV;

// A body that only applies a variable to variables (`\x -> f x`, the wrapper a quantifier puts
// around its function) gives, opened on a value, exactly what its application gives evaluated in
// the environment extended by that value: the same value, the same provenances and visibilities
// in a neutral spine, and the same developer errors.
TEST(NbeForwardingBody, GivesWhatItsApplicationGivesInTheExtendedEnvironment) {
  testing_support::RecordingLogger logger;
  const FreeEnv<NbeToy> freeEnv;
  const TV five = test::vlit(5);
  struct Row {
    std::string name;
    TV f;
    std::vector<TArg> args;
  };
  const TArg x{test::prov(7, 3), syntax::Explicit, Relevance::Relevant, test::tbv(0)};
  const TArg implicitX{test::prov(8), syntax::Implicit(true), Relevance::Irrelevant, test::tbv(0)};
  const TArg itself{test::prov(9), syntax::Explicit, Relevance::Relevant, test::tbv(1)};
  const std::vector<Row> rows{
      {"a lambda", eval<NbeToy>(logger, freeEnv, {}, test::tlam(test::tadd(test::tbv(0), test::tbv(0)))), {x}},
      {"a neutral variable", TV::VBoundVar(Lv(0)), {x}},
      {"a neutral variable, implicit and irrelevant", TV::VBoundVar(Lv(0)), {implicitX}},
      {"a neutral variable on itself and the value", TV::VBoundVar(Lv(0)), {itself, x}},
      {"a bare builtin", TV::VBuiltin(test::toyOp(NbeToy::Kind::Add)), {x}},
      {"a bare builtin given all it takes", TV::VBuiltin(test::toyOp(NbeToy::Kind::Add)), {x, x}},
      {"a builtin short of one argument", TV::VBuiltin(test::toyOp(NbeToy::Kind::Add), {test::vex(test::vlit(1))}), {x}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const BoundEnv<NbeToy> env = test::tenv({row.f});
    const TE body = TE::UnsafeApp(test::tbv(1), row.args);
    TV forwarded = evalClosure<NbeToy>(logger, freeEnv, Closure<NbeToy>{env, body}, EnvBinder{}, five);
    TV applied = eval<NbeToy>(logger, freeEnv, env.extended(EnvEntry<NbeToy>{EnvBinder{}, five}), body);
    EXPECT_EQ(showValue(forwarded), showValue(applied));
    const Spine<NbeToy>* a = nullptr;
    const Spine<NbeToy>* b = nullptr;
    if (const auto* v = forwarded.asVBoundVar()) a = &v->spine;
    if (const auto* v = applied.asVBoundVar()) b = &v->spine;
    if (const auto* v = forwarded.asVBuiltin()) a = &v->spine;
    if (const auto* v = applied.asVBuiltin()) b = &v->spine;
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a == nullptr) continue;
    ASSERT_EQ(a->size(), b->size());
    for (std::size_t k = 0; k < a->size(); ++k) EXPECT_TRUE((*a)[k].provenance == (*b)[k].provenance) << k;
  }

  // The developer errors: an index past the environment, an argument of the wrong visibility.
  const TV implicitLam = eval<NbeToy>(logger, freeEnv, {}, test::tlam(test::tbv(0), syntax::Implicit(false)));
  struct Failure {
    std::string name;
    BoundEnv<NbeToy> env;
    TE body;
  };
  const std::vector<Failure> failures{
      {"past the environment", test::tenv({}), TE::UnsafeApp(test::tbv(1), {x})},
      {"an argument past the environment", test::tenv({TV::VBoundVar(Lv(0))}), TE::UnsafeApp(test::tbv(1), {itself, test::targ(test::tbv(4))})},
      {"the wrong visibility", test::tenv({implicitLam}), TE::UnsafeApp(test::tbv(1), {x})},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    std::string forwarded = test::developerErrorText(
        [&] { evalClosure<NbeToy>(logger, freeEnv, Closure<NbeToy>{failure.env, failure.body}, EnvBinder{}, five); });
    std::string applied = test::developerErrorText([&] {
      eval<NbeToy>(logger, freeEnv, failure.env.extended(EnvEntry<NbeToy>{EnvBinder{}, five}), failure.body);
    });
    EXPECT_NE(forwarded, "<no developer error>");
    EXPECT_EQ(forwarded, applied);
  }
}

}  // namespace
}  // namespace quorlan::evalbodytest
