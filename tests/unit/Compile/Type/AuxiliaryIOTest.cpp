// Auxiliary input/output constraints along function types, against a fake checker that numbers
// its metas and records the constraints it is asked to create.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Compile/Type/AuxiliaryIO.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Logging/Instance.hpp"

namespace quorlan::test {

// The auxiliary vocabulary's relation builtin: the position it relates.
struct Relation {
  // The defaulted equality compares the whole position, so goals for input 0 and input 1, or for
  // different functions, are unequal.
  syntax::FunctionPosition position;
  friend bool operator==(const Relation&, const Relation&) = default;
};

}  // namespace quorlan::test

namespace quorlan {

// The specialisation has to be declared before anything instantiates expressions over Relation,
// hence its place ahead of the instantiation macro and of the alias R.
template <>
struct BuiltinTraits<test::Relation> {
  // Input 0 hashes to 100 and input 1 to 101, while an output hashes to 1. The function's name is
  // ignored, so the same input of two functions collides, which a hash may do; equal relations
  // still hash alike.
  static std::uint64_t hash(const test::Relation& r) {
    // Agrees with equality, which is all expressions need of it.
    if (const auto* in = std::get_if<syntax::FunctionInput>(&r.position)) return 100 + static_cast<std::uint64_t>(in->index);
    return 1;
  }
  // The position is shown at precedence 11, as an argument, and the whole is put in brackets when
  // it is itself an argument (prec of 11 or more).
  static std::string show(const test::Relation& r, int prec) {
    std::string out = "Relation " + syntax::showFunctionPosition(r.position, 11);
    return prec >= 11 ? "(" + out + ")" : out;
  }
};

QUORLAN_INSTANTIATE_EXPR(test::Relation)

}  // namespace quorlan

namespace quorlan::test {
namespace {

namespace s = syntax;
using R = Expr<Relation>;
using Decl = s::GenericDecl<R>;

// The declaration and the type get different ranges, so that a test can tell which of the two a
// meta or a constraint was given.
Provenance declProv() {
  static const auto origin = s::mkOrigin({s::User{}}, "aux.qlx");
  return s::mkProvenance({10, 1}, {12, 4}, origin);
}
Provenance typeProv() {
  static const auto origin = s::mkOrigin({s::User{}}, "aux.qlx");
  return s::mkProvenance({10, 8}, {10, 9}, origin);
}

// Free variables stand for arbitrary types: they need no context, and two with the same name are
// equal.
R var(const std::string& name, Provenance p = noProvenance) { return R::FreeVar(std::move(p), s::userIdentifier(name)); }
R meta(std::int64_t m) { return R::Meta(noProvenance, MetaID(m)); }
R type0() { return R::Universe(noProvenance, UniverseLevel(0)); }
R pi(Visibility v, const std::string& name, R domain, R body) {
  return R::Pi(noProvenance,
               ExprBinder<Relation>{noProvenance, s::mkDefaultBinderDisplayForm(name), v, s::Relevant, std::move(domain)},
               std::move(body));
}
R arrow(R domain, R body) { return pi(s::Explicit, "_", std::move(domain), std::move(body)); }

// The checker's declaration environment, as the fake stands it in.
struct FakeEnv {
  // Holds the number of the read that produced it, which lets a test see which call of getFreeEnv
  // a constraint's origin came from.
  int reads = 0;
};

// Session initialises this as an aggregate, by position, so a change to the order of the fields
// from log to failOnMeta must be made there too.
struct FakeChecker {
  struct Meta {
    Provenance provenance;
    R type;
    // The size is enough here, since the tests expect metas and constraints to be made in the
    // empty context.
    std::size_t contextSize;
  };
  struct Constraint {
    bool auxiliary;
    std::size_t contextSize;
    Provenance provenance;
    InstanceTypeRestrictionOrigin<Relation, FakeEnv> origin;
    Relevance relevance;
    R goal;
  };

  Logger& log;
  int envReads = 0;
  // Numbering starts well above the metas the tests write themselves, such as ?5, so a new meta
  // cannot be mistaken for one of the input.
  std::int64_t nextMeta = 100;
  std::vector<Meta> metas;
  std::vector<Constraint> constraints;
  bool failOnMeta = false;

  Logger& logger() { return log; }
  // The counter is raised before it is read, so the first environment handed out carries 1.
  FakeEnv getFreeEnv() { return FakeEnv{++envReads}; }
  R freshMetaExpr(const Provenance& p, const R& type, const BoundCtx<R>& ctx) {
    // Thrown before anything is recorded or numbered, so a failed creation leaves metas and
    // nextMeta as they were.
    if (failOnMeta) throw std::runtime_error("no more metas");
    metas.push_back({p, type, ctx.size()});
    return R::Meta(p, MetaID(nextMeta++));
  }
  void createFreshInstanceConstraint(bool auxiliary, const BoundCtx<R>& ctx, const Provenance& p,
                                     const InstanceTypeRestrictionOrigin<Relation, FakeEnv>& origin, Relevance relevance,
                                     const R& goal) {
    constraints.push_back({auxiliary, ctx.size(), p, origin, relevance, goal});
  }
};

// Checked at compile time, so that a change in what the walk needs from a checker shows up here
// rather than inside the template.
static_assert(AuxiliaryIOChecker<FakeChecker, Relation>);

Relation relationFor(const s::FunctionPosition& p) { return Relation{p}; }

// The log sink captures this and checker keeps a reference to logger, so a Session must stay where
// it was built. logger is declared before checker because it has to exist when checker binds to
// it.
struct Session {
  std::vector<std::string> log;
  LoggerT logger;
  FakeChecker checker;

  explicit Session(LoggingLevel level = LoggingLevel::MaxDetail)
      : logger(LoggingSettings{[this](const std::string& line) { log.push_back(line); }, level, true}),
        checker{logger, 0, 100, {}, {}, false} {}

  Decl process(const Decl& d) { return addFunctionAuxiliaryInputOutputConstraints<Relation>(checker, relationFor, d); }
};

// The body is a bare free variable that the walk has to hand back untouched. The type is what
// varies between tests.
Decl function(R type, std::vector<s::Annotation> annotations = {}) {
  return s::DefFunction<R>{declProv(), s::userIdentifier("f"), std::move(annotations), std::move(type), var("body")};
}

// std::get throws if the result is no longer a function, so a change of declaration kind fails the
// test.
const R& typeOf(const Decl& d) { return std::get<s::DefFunction<R>>(d).type; }

// The goal relation(position) applied to a then b.
R goal(s::FunctionPosition pos, R a, R b) {
  // The order of the arguments carries the direction. For an input, a is the new meta and b the
  // original type; for the output they are the other way round.
  return App(R::Builtin(declProv(), Relation{std::move(pos)}), {s::explicitArg(std::move(a)), s::explicitArg(std::move(b))});
}

// Traces one full walk: {d : Type} -> T1 -> T2 -> T3 becomes {d : Type} -> ?100 -> ?101 -> ?102,
// with a constraint for each of the three replaced types. T1 alone has a provenance of its own,
// which the checks on the first meta look for.
TEST(AuxiliaryIOConstraints, FunctionWithImplicitAndTwoExplicitParameters) {
  Session run;
  R t1 = var("T1", typeProv()), t2 = var("T2"), t3 = var("T3");
  Decl d = function(pi(s::Implicit(false), "d", type0(), arrow(t1, arrow(t2, t3))), {s::AnnProperty});
  Decl out = run.process(d);

  // {d} -> a0 -> a1 -> a2, every other field kept.
  EXPECT_EQ(typeOf(out), pi(s::Implicit(false), "d", type0(), arrow(meta(100), arrow(meta(101), meta(102)))));
  const auto& f = std::get<s::DefFunction<R>>(out);
  EXPECT_EQ(f.identifier, s::userIdentifier("f"));
  EXPECT_EQ(f.annotations, std::vector<s::Annotation>{s::AnnProperty});
  EXPECT_EQ(f.body, var("body"));
  EXPECT_TRUE(f.provenance == declProv());

  // Fresh metas of type Type 0, at the replaced type's provenance, in the empty context.
  ASSERT_EQ(run.checker.metas.size(), 3u);
  EXPECT_TRUE(run.checker.metas[0].provenance == typeProv());
  EXPECT_EQ(run.checker.metas[0].type, type0());
  EXPECT_TRUE(run.checker.metas[0].type.asUniverse()->provenance == typeProv());
  EXPECT_EQ(run.checker.metas[2].contextSize, 0u);

  const auto& cs = run.checker.constraints;
  ASSERT_EQ(cs.size(), 3u);
  // Inputs relate the new meta to the declared type, and the output relates the declared type to
  // the new meta. The index counts explicit parameters, so T1 is input 0 although {d} comes before
  // it.
  EXPECT_EQ(cs[0].goal, goal(s::FunctionInput{"f", 0}, meta(100), t1));
  EXPECT_EQ(cs[1].goal, goal(s::FunctionInput{"f", 1}, meta(101), t2));
  EXPECT_EQ(cs[2].goal, goal(s::FunctionOutput{"f"}, t3, meta(102)));
  for (std::size_t i = 0; i < cs.size(); ++i) {
    const auto& c = cs[i];
    EXPECT_TRUE(c.auxiliary);
    EXPECT_EQ(c.contextSize, 0u);
    EXPECT_EQ(c.relevance, s::Irrelevant);
    EXPECT_TRUE(c.provenance == declProv());
    // The relation builtin carries the declaration's provenance; its arguments none.
    EXPECT_TRUE(c.goal.asApp()->fun.asBuiltin()->provenance == declProv());
    EXPECT_TRUE(c.goal.asApp()->args[0].provenance.isEmpty());
    const auto& origin = c.origin.origin;
    // Constraint 0 sees read 1, constraint 1 read 2 and so on: the environment is fetched afresh
    // for each constraint.
    EXPECT_EQ(origin.freeEnv.reads, static_cast<int>(i) + 1);
    EXPECT_EQ(origin.restrictedDeclProv.first, s::userIdentifier("f"));
    EXPECT_TRUE(origin.restrictedDeclProv.second == declProv());
    EXPECT_TRUE(origin.restrictedDeclSort.isPlaceholder());
  }
  // The origin keeps the type being replaced, not the meta that takes its place.
  EXPECT_EQ(cs[0].origin.origin.restrictedDeclType, t1);
  EXPECT_EQ(cs[2].origin.origin.restrictedDeclType, t3);
}

TEST(AuxiliaryIOConstraints, ThePassIsLoggedOnlyForProcessedFunctions) {
  Session run;
  run.process(function(arrow(var("A"), var("B"))));
  ASSERT_GE(run.log.size(), 2u);
  EXPECT_NE(run.log.front().find("Starting insertion of input/output constraints"), std::string::npos);
  bool finished = false;
  // Looks through every line, because the test fixes only where the starting message stands, not
  // what may follow the finishing one.
  for (const auto& line : run.log) finished = finished || line.find("Finished insertion of input/output constraints") != std::string::npos;
  EXPECT_TRUE(finished);

  // At a lower level the messages vanish, yet both constraints are still made, so the walk's work
  // does not hang on logging.
  Session quieter(LoggingLevel::MidDetail);
  quieter.process(function(arrow(var("A"), var("B"))));
  EXPECT_TRUE(quieter.log.empty());
  EXPECT_EQ(quieter.checker.constraints.size(), 2u);
}

TEST(AuxiliaryIOConstraints, OtherDeclarationsAndTypeSynonymsAreLeftAlone) {
  // The last case counts as a type synonym because the type ends in a universe once both its
  // explicit and its implicit parameter are passed, which is why a plain arrow is not enough to
  // get constraints.
  const std::vector<std::pair<std::string, Decl>> cases{
      {"network", s::DefAbstract<R>{declProv(), s::userIdentifier("n"), s::NetworkDef{}, arrow(var("A"), var("B"))}},
      {"parameter", s::DefAbstract<R>{declProv(), s::userIdentifier("p"), s::ParameterDef{}, var("Nat")}},
      {"record", s::DefRecord<R>{declProv(), s::userIdentifier("r"), type0(), {}}},
      {"universe", function(type0())},
      {"type synonym", function(arrow(type0(), pi(s::Implicit(false), "n", var("Nat"), type0())))},
  };
  for (const auto& [name, d] : cases) {
    Session run;
    Decl out = run.process(d);
    EXPECT_TRUE(out == d) << name;
    EXPECT_TRUE(run.checker.constraints.empty()) << name;
    EXPECT_TRUE(run.checker.metas.empty()) << name;
    // An empty log shows that the declaration was passed over before the pass was even announced.
    EXPECT_TRUE(run.log.empty()) << name;
  }
}

TEST(AuxiliaryIOConstraints, ATypeWithoutParametersGetsOnlyTheOutput) {
  Session run;
  Decl out = run.process(function(var("Nat")));
  EXPECT_EQ(typeOf(out), meta(100));
  ASSERT_EQ(run.checker.constraints.size(), 1u);
  EXPECT_EQ(run.checker.constraints[0].goal, goal(s::FunctionOutput{"f"}, var("Nat"), meta(100)));
}

// Both leading binders keep their domains, and X is input 0 rather than input 2. Counting binders
// instead of explicit parameters would shift every index.
TEST(AuxiliaryIOConstraints, ImplicitAndInstanceParametersDoNotCount) {
  Session run;
  R type = pi(s::Implicit(false), "a", type0(),
              pi(s::Instance(false), "_", var("C"), arrow(var("X"), var("Y"))));
  Decl out = run.process(function(type));
  EXPECT_EQ(typeOf(out),
            pi(s::Implicit(false), "a", type0(), pi(s::Instance(false), "_", var("C"), arrow(meta(100), meta(101)))));
  ASSERT_EQ(run.checker.constraints.size(), 2u);
  EXPECT_EQ(run.checker.constraints[0].goal, goal(s::FunctionInput{"f", 0}, meta(100), var("X")));
}

// Sharing follows the identity of the meta, not equality of types: two inputs of type ?5 have one
// auxiliary meta between them, but each still has its own constraint with its own index.
TEST(AuxiliaryIOConstraints, ParametersOfOneUnsolvedMetaShareTheirAuxiliaryMeta) {
  Session run;
  // ?5 -> ?5 -> ?5: both inputs share one auxiliary meta; the output gets its own.
  Decl out = run.process(function(arrow(meta(5), arrow(meta(5), meta(5)))));
  EXPECT_EQ(typeOf(out), arrow(meta(100), arrow(meta(100), meta(101))));
  EXPECT_EQ(run.checker.metas.size(), 2u);
  ASSERT_EQ(run.checker.constraints.size(), 3u);
  EXPECT_EQ(run.checker.constraints[1].goal, goal(s::FunctionInput{"f", 1}, meta(100), meta(5)));
  EXPECT_EQ(run.checker.constraints[2].goal, goal(s::FunctionOutput{"f"}, meta(5), meta(101)));

  // Identical types that are not metas get a meta each.
  Session other;
  Decl out2 = other.process(function(arrow(var("T"), arrow(var("T"), var("T")))));
  EXPECT_EQ(typeOf(out2), arrow(meta(100), arrow(meta(101), meta(102))));
}

// The placeholder fills the sort field of an origin that needs none. Showing an origin has to work
// for logs, while reading the sort as if it were real is an internal error.
TEST(AuxiliaryIOConstraints, ThePlaceholderSortMayBeShownButNotRead) {
  Session run;
  run.process(function(var("Nat")));
  const RestrictedDeclSort& sort = run.checker.constraints.at(0).origin.origin.restrictedDeclSort;
  try {
    (void)sort.value();
    ADD_FAILURE() << "reading the placeholder sort did not fail";
  } catch (const platform::DeveloperError& e) {
    EXPECT_EQ(platform::layoutAsText(e.doc()), "function IO constraints should never fail");
  }
  EXPECT_EQ(showRestrictedDeclSort(sort), "NoRestrictedDeclSort");
  std::string shown = showTypeRestrictionOrigin(run.checker.constraints.at(0).origin.origin,
                                                [](const FakeEnv&) { return std::string("fromList []"); });
  // rfind with position 0 tests for a prefix: it can match at the start of the string or not at
  // all.
  EXPECT_EQ(shown.rfind("TypeRestrictionOrigin {freeEnv = fromList [], restrictedDeclProv = (", 0), 0u) << shown;
  EXPECT_NE(shown.find("restrictedDeclSort = NoRestrictedDeclSort, restrictedDeclType = "), std::string::npos) << shown;

  // A real sort reads and shows normally.
  RestrictedDeclSort parameter = RestrictedDecl{RestrictedParameter{s::ParameterSort::NonInferable}};
  EXPECT_TRUE(std::holds_alternative<RestrictedParameter>(parameter.value()));
  EXPECT_EQ(showRestrictedDeclSort(parameter), "RestrictedParameter NonInferable");
  EXPECT_EQ(showRestrictedDecl(RestrictedDecl{RestrictedDataset{}}), "RestrictedDataset");
}

// The walk must not swallow an exception of the checker. The first meta is needed for the first
// goal, so the failure comes before any constraint is recorded.
TEST(AuxiliaryIOConstraints, FailuresOfMetaCreationPropagate) {
  Session run;
  run.checker.failOnMeta = true;
  EXPECT_THROW(run.process(function(arrow(var("A"), var("B")))), std::runtime_error);
  EXPECT_TRUE(run.checker.constraints.empty());
}

}  // namespace
}  // namespace quorlan::test
