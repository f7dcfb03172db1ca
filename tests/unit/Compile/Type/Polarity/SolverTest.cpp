// The polarity relation solver: the pure polarity tables, and one solving step per relation and
// argument shape, each row observing what the step leaves in the checker.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Print/Error.hpp"
#include "Compile/Print/Error/Builders.hpp"
#include "Compile/Type/Polarity/ContextBox.hpp"
#include "Compile/Type/Polarity/Instances.hpp"
#include "Compile/Type/Polarity/Solver.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using namespace quorlan::typecheck;
using B = PolarityBuiltin;
using E = Expr<B>;
using V = Value<B>;
using Stored = WithCtx<B, Resolve<B>>;
using Checker = TypeChecker<B>;

const Quantifier fa = Quantifier::Forall;
const Quantifier ex = Quantifier::Exists;

// Builds a range one column wide, so a line and column pair serves as a label: the tests give each
// chain, operation and constraint its own position and read from the printed text which one a link
// came from.
Provenance at(std::int32_t line, std::int32_t column) {
  return s::mkProvenance({line, column}, {line, column + 1}, s::mkOrigin({}, "spec.qlx"));
}

// ---- Structural texts: chains included, which `==` ignores ----------------------------------------

std::string positionText(const Provenance& p) {
  // Only the start of the range is printed; the end and the file are dropped, so `at(2, 5)` reads
  // "2:5".
  return std::to_string(p.range.start.posLine) + ":" + std::to_string(p.range.start.posColumn);
}

// The links from the outside in: "[Neg@2:5 > LHS@3:2 > Q@4:9]".
std::string chainText(const PolarityProvenance& chain) {
  std::string out = "[";
  // Follows `inner()` until it gives null. The separator is decided by address, not by a counter:
  // only the outermost link is `&chain` itself, so every later link gets " > " in front of it.
  for (const PolarityProvenance* link = &chain; link; link = link->inner()) {
    if (link != &chain) out += " > ";
    out += std::visit(platform::Overloaded{
                          [](const QuantifierProvenance&) { return std::string("Q"); },
                          [](const NegateProvenance&) { return std::string("Neg"); },
                          [](const LHSImpliesProvenance&) { return std::string("LHS"); },
                          [](const PolFunctionProvenance& f) { return "Fun" + s::functionPositionText(f.position); }},
                      link->node());
    out += "@" + positionText(link->provenance());
  }
  return out + "]";
}

// In a `MixedParallel` text the first bracket is the universal chain and the second the
// existential one, whatever order the code under test met them in. In a `MixedSequential` text the
// position after "@" belongs to the outer quantifier and the bracket to what lies beneath it.
std::string polarityText(const Polarity& p) {
  return std::visit(platform::Overloaded{
                        [](const Unquantified&) { return std::string("Unquantified"); },
                        [](const Quantified& q) { return "Quantified " + s::quantifierText(q.quantifier) + " " + chainText(q.provenance); },
                        [](const MixedParallel& m) {
                          return "MixedParallel " + chainText(m.universal) + " " + chainText(m.existential);
                        },
                        [](const MixedSequential& m) {
                          return "MixedSequential " + s::quantifierText(m.quantifier) + " @" + positionText(m.provenance) +
                                 " " + chainText(m.inner);
                        }},
                    p);
}

// Two shapes get a short text: a meta applied to nothing becomes "?" and its number, and a
// polarity applied to nothing goes through `polarityText`, so its chain shows. Anything else, a
// meta with arguments included, falls through to the ordinary printer.
std::string valueText(const V& v) {
  if (const auto* m = v.asVMeta(); m && metaSpineSize(*m) == 0) return "?" + std::to_string(m->meta.id);
  if (const auto* b = v.asVBuiltin(); b && b->spine.empty())
    if (const auto* p = std::get_if<Polarity>(&b->builtin)) return polarityText(*p);
  return showValue<B>(v);
}

// ---- The pure tables --------------------------------------------------------------------------------

const PolarityProvenance c1 = quantifierProvenance(at(1, 1));
// The position differs from that of `c1`, so a result shows which operand's chain survived.
const PolarityProvenance c2 = quantifierProvenance(at(2, 2));
const Polarity unq = Unquantified{};
Polarity q(Quantifier k, const PolarityProvenance& c) { return Quantified{k, c}; }
// Built from `c1` and `c2`, which must be declared above it: constants at namespace scope in one
// source file are initialised in order of declaration. Its universal chain is 1:1 and its
// existential chain 2:2.
const Polarity mp = MixedParallel{c1, c2};
// The outer quantifier sits at 5:5 and the chain beneath it at 1:1, so the two positions cannot be
// mistaken for each other in an expected text.
const Polarity ms = MixedSequential{fa, at(5, 5), c1};

TEST(PolarityTables, CombineInFull) {
  // One polarity of each kind. The table below shows the pattern to keep: `Unquantified` gives way
  // to the other side, `MixedSequential` wins from either side, and `MixedParallel` wins over a
  // single quantifier.
  const std::vector<Polarity> row = {unq, q(fa, c1), mp, ms};
  // The expected results, row a by column b; "=" is a mixed-kind combination.
  const std::vector<std::vector<std::string>> expected = {
      {"Unquantified", "Quantified forall [Q@1:1]", "MixedParallel [Q@1:1] [Q@2:2]", "MixedSequential forall @5:5 [Q@1:1]"},
      {"Quantified forall [Q@1:1]", "Quantified forall [Q@1:1]", "MixedParallel [Q@1:1] [Q@2:2]",
       "MixedSequential forall @5:5 [Q@1:1]"},
      {"MixedParallel [Q@1:1] [Q@2:2]", "MixedParallel [Q@1:1] [Q@2:2]", "MixedParallel [Q@1:1] [Q@2:2]",
       "MixedSequential forall @5:5 [Q@1:1]"},
      {"MixedSequential forall @5:5 [Q@1:1]", "MixedSequential forall @5:5 [Q@1:1]",
       "MixedSequential forall @5:5 [Q@1:1]", "MixedSequential forall @5:5 [Q@1:1]"},
  };
  // Goes through all sixteen ordered pairs, so a result that wrongly depended on which side an
  // operand stands would show up in one half of the table.
  for (std::size_t a = 0; a < row.size(); ++a)
    for (std::size_t b = 0; b < row.size(); ++b)
      EXPECT_EQ(polarityText(combinePolarities(row[a], row[b])), expected[a][b]) << a << " with " << b;

  // A tie keeps the left chains; two kinds make a `MixedParallel` with the universal chain first.
  EXPECT_EQ(polarityText(combinePolarities(q(fa, c2), q(fa, c1))), "Quantified forall [Q@2:2]");
  // The existential operand comes first here, yet 2:2 is printed first because it is the universal
  // chain. The next line has the universal operand first; together they show that the slots follow
  // the quantifier and not the argument order.
  EXPECT_EQ(polarityText(combinePolarities(q(ex, c1), q(fa, c2))), "MixedParallel [Q@2:2] [Q@1:1]");
  EXPECT_EQ(polarityText(combinePolarities(q(fa, c1), q(ex, c2))), "MixedParallel [Q@1:1] [Q@2:2]");
  // Both operands are `MixedParallel` with their chains crossed, so the left one is seen to be
  // kept whole and not merged with `mp`.
  EXPECT_EQ(polarityText(combinePolarities(MixedParallel{c2, c1}, mp)), "MixedParallel [Q@2:2] [Q@1:1]");
  EXPECT_EQ(polarityText(combinePolarities(MixedSequential{ex, at(6, 6), c2}, ms)), "MixedSequential exists @6:6 [Q@2:2]");
}

TEST(PolarityTables, NegateAddAndThroughFunction) {
  // The position handed to every operation below. Where 9:1 appears in an expected text, the
  // operation added that link or quantifier; where it is missing, the operation left its operand's
  // provenance alone.
  const Provenance n = at(9, 1);
  EXPECT_EQ(flipQuantifier(fa), ex);
  EXPECT_EQ(flipQuantifier(ex), fa);
  struct Case {
    std::string got;
    std::string expected;
  };
  const s::FunctionPosition input0{s::FunctionInput{"f", 0}};
  // Negating `mp` swaps its slots: the old existential chain 2:2 becomes the universal one and 1:1
  // the existential, each under a new link. Adding a quantifier over `mp` keeps the chain of the
  // opposite quantifier: a forall keeps 2:2, an exists keeps 1:1. Adding the quantifier already
  // there changes nothing, so 9:1 is absent, and `ms` comes through every operation unchanged.
  const std::vector<Case> cases = {
      {polarityText(negatePolarity(negateProvenance, n, unq)), "Unquantified"},
      {polarityText(negatePolarity(negateProvenance, n, q(fa, c1))), "Quantified exists [Neg@9:1 > Q@1:1]"},
      {polarityText(negatePolarity(lhsImpliesProvenance, n, q(ex, c1))), "Quantified forall [LHS@9:1 > Q@1:1]"},
      {polarityText(negatePolarity(negateProvenance, n, mp)), "MixedParallel [Neg@9:1 > Q@2:2] [Neg@9:1 > Q@1:1]"},
      {polarityText(negatePolarity(lhsImpliesProvenance, n, ms)), "MixedSequential forall @5:5 [Q@1:1]"},
      {polarityText(addQuantifier(n, ex, unq)), "Quantified exists [Q@9:1]"},
      {polarityText(addQuantifier(n, fa, q(fa, c1))), "Quantified forall [Q@1:1]"},
      {polarityText(addQuantifier(n, fa, q(ex, c1))), "MixedSequential forall @9:1 [Q@1:1]"},
      {polarityText(addQuantifier(n, fa, mp)), "MixedSequential forall @9:1 [Q@2:2]"},
      {polarityText(addQuantifier(n, ex, mp)), "MixedSequential exists @9:1 [Q@1:1]"},
      {polarityText(addQuantifier(n, ex, ms)), "MixedSequential forall @5:5 [Q@1:1]"},
      {polarityText(polarityThroughFunction(n, input0, q(ex, c1))), "Quantified exists [Fun(input 0 of f)@9:1 > Q@1:1]"},
      {polarityText(polarityThroughFunction(n, input0, mp)),
       "MixedParallel [Fun(input 0 of f)@9:1 > Q@1:1] [Fun(input 0 of f)@9:1 > Q@2:2]"},
      {polarityText(polarityThroughFunction(n, input0, unq)), "Unquantified"},
      {polarityText(polarityThroughFunction(n, input0, ms)), "MixedSequential forall @5:5 [Q@1:1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Each link holds the next, so a release that recursed from link to link would need a stack frame
// for each one. A chain this long would be likely to exhaust the stack and crash the test instead
// of failing an expectation.
TEST(PolarityTables, LongChainsAreReleasedWithoutDeepRecursion) {
  Polarity p = q(fa, c1);
  // Every round flips the quantifier and adds one link. The count is even, so the flips cancel and
  // the forall from the start is expected back; an odd count would need `ex` on the next line.
  for (int i = 0; i < 200000; ++i) p = negatePolarity(negateProvenance, at(1, 1), p);
  EXPECT_EQ(std::get<Quantified>(p).quantifier, fa);
  p = unq;  // releases the whole chain
  SUCCEED();
}

// ---- One solving step -------------------------------------------------------------------------------

struct CheckerRun {
  explicit CheckerRun(LoggingLevel level = LoggingLevel::MaxDetail) : logger(level), checker(logger, {}, db, {}) {}
  // Members are initialised in declaration order, whatever the initialiser list says. The logger
  // and the database must stay above the checker, so that both exist when its constructor receives
  // them and outlive it on destruction.
  testing_support::RecordingLogger logger;
  InstanceDatabase<B> db;
  Checker checker;
};

// The position of the constraint being solved. A link marked 10:3 in an expected outcome was added
// by the solving step, since the operands' chains and the quantifiers use other positions.
const Provenance created = at(10, 3);
const s::FunctionPosition input0{s::FunctionInput{"f", 0}};

E type0() { return E::Universe(noProvenance, UniverseLevel(0)); }

// Metas are numbered from 0 in a fresh checker, in order of creation. The expected texts name them
// by number, so an extra call, or calls in another order, changes what "?1" means.
MetaID newMeta(Checker& tc) { return freshMeta<B>(tc, noProvenance, type0(), BoundCtx<E>()).first; }

V known(Polarity p) { return V::VBuiltin(B{std::move(p)}); }

// `Pi (_ : dom) -> cod` as a value, both sides expressions of the empty context.
V piValue(Checker& tc, const E& dom, const E& cod) {
  E pi = E::Pi(noProvenance, ExprBinder<B>{noProvenance, s::mkDefaultBinderDisplayForm(std::nullopt), s::Explicit,
                                           s::Relevant, dom},
               cod);
  return eval<B>(tc.logger(), tc.getFreeEnv(), BoundEnv<B>(), pi);
}
// The expression counterpart of `known`, needed because `piValue` takes its two sides as
// expressions and evaluates the whole type.
E polarityE(Polarity p) { return E::Builtin(noProvenance, B{std::move(p)}); }

// The constraint `r args` with a fresh solution meta (meta 0 of a fresh checker), created at
// `created`; not stored.
Stored relationConstraint(Checker& tc, const B& head, Spine<B> spine) {
  // The solution meta is fixed as number 0, so a caller has to create that meta before any other.
  // This is why the solver tests begin by asserting that their first new meta is `MetaID(0)`.
  return WithContext(Resolve<B>{ArgOrigin<B>{type0(), {}, type0(), type0()}, MetaID(0), s::Irrelevant,
                                InstanceGoal<B>{{}, head, std::move(spine)}},
                     createFreshConstraintCtx<B>(tc, created, BoundCtx<E>()));
}

Spine<B> explicitSpine(const std::vector<V>& args) {
  Spine<B> spine;
  for (const V& a : args) spine.push_back(s::explicitArg(a));
  return spine;
}

// What one step left: "stuck on ?k", "solved: first = second; ...", or the error's text.
std::string stepOutcome(Checker& tc, const Stored& c) {
  // Both counts are taken before the step, so that only what the step adds is reported. The
  // constraint itself is not stored beforehand, so a blocked one shows up as exactly one more
  // auxiliary constraint.
  std::size_t aux = getActiveAuxiliaryInstanceConstraints(tc).size();
  std::size_t uni = getActiveUnificationConstraints(tc).size();
  try {
    // The decision applied as the auxiliary solver would store it, the unifications kept.
    handleAuxiliaryConstraintProgress(tc, V::VBuiltin(B{PolarityConstructor{s::UnitLiteral{}}}), c,
                                      decidePolarityConstraint(tc, c));
  } catch (const CompileError& e) {
    // A developer error is told by its message, which is how rows distinguish a malformed
    // constraint from a head that is no relation. Other errors are told by the name of their kind,
    // such as "QuantifiedIfCondition".
    if (const auto* d = e.as<errors::DevError>()) return platform::layoutAsText(d->doc);
    return compileErrorKindName(e);
  }
  auto auxiliaries = getActiveAuxiliaryInstanceConstraints(tc);
  auto unifications = getActiveUnificationConstraints(tc);
  const auto& solution = getMetaInfo(tc, c.objectIn.instanceSolution).metaSolution;
  // No solution means the step must have put the constraint back to wait. Anything other than one
  // added constraint gets a text of its own that matches no row, so a step that quietly did
  // nothing fails.
  if (!solution) {
    if (auxiliaries.size() != aux + 1) return "neither solved nor stuck";
    std::string out = "stuck on";
    // The constraint stored again is taken to be the last in the list, and its blockers are the
    // metas it waits for.
    const auto& blocked = auxiliaries.back().contextOf.blockedBy.metas;
    if (!blocked) return "stored again without blockers";
    blocked->forEach([&](MetaID m) { out += " ?" + std::to_string(m.id); });
    return out;
  }
  // The solution has to be the very unit value passed to `handleAuxiliaryConstraintProgress`
  // above; a different value would mean that the evidence was replaced on the way.
  if (solution->unnormalised() != E::Builtin(noProvenance, B{PolarityConstructor{s::UnitLiteral{}}}))
    return "solved with another value";
  std::string out = "solved:";
  for (std::size_t i = uni; i < unifications.size(); ++i) {
    const auto& u = unifications[i];
    // The remark becomes part of the outcome text, so a unification recorded with the wrong origin
    // makes the row's comparison fail without a separate expectation.
    if (!std::holds_alternative<InstanceConstraintOrigin<B>>(u.objectIn.origin)) out += " (not an instance origin)";
    out += " " + valueText(u.objectIn.first) + " = " + valueText(u.objectIn.second) + ";";
  }
  // Starts at the old count, so these are the constraints derived by the step. They come after the
  // unifications in the text, whichever was stored first.
  for (std::size_t i = aux; i < auxiliaries.size(); ++i)
    out += " new " + valueText(goalExpr(auxiliaries[i].objectIn.instanceGoal)) + ";";
  return out;
}

TEST(PolaritySolver, OneStepPerRelationAndShape) {
  struct Case {
    std::string name;
    // Builds the goal's head and spine; metas made here are ?1, ?2, ... in order.
    std::function<std::pair<B, Spine<B>>(Checker&)> build;
    // The beginning of the text from `stepOutcome`, not necessarily the whole of it.
    std::string outcome;
  };
  auto metas = [](Checker& tc, int n) {
    std::vector<V> out;
    for (int i = 0; i < n; ++i) out.push_back(V::VMeta(newMeta(tc), {}));
    return out;
  };
  auto rel = [](PolarityRelation r) { return B{std::move(r)}; };
  // A relation over known polarities and metas (`m`, each a new meta).
  auto goal = [&](PolarityRelation r, std::vector<std::optional<Polarity>> args) {
    // Captures by value, because the builder runs long after `goal` has returned. Arguments are
    // made from left to right, so in `{m, unq, m}` the first meta is ?1 and the result is ?2.
    return [r, args](Checker& tc) {
      std::vector<V> values;
      for (const auto& a : args) values.push_back(a ? known(*a) : V::VMeta(newMeta(tc), {}));
      return std::pair<B, Spine<B>>{B{r}, explicitSpine(values)};
    };
  };
  const std::nullopt_t m = std::nullopt;
  // Differs from `created`, so the rows show that an added quantifier is placed at the position
  // its relation carries and not at that of the constraint.
  const Provenance sq = at(7, 7);
  const std::string malformed = "Malformed auxiliary constraint:";
  // Max needs both operands unless one is `Unquantified`; then the other is unified with the
  // result at once, as ?1 = ?2. Implication has no such shortcut and waits for both. It negates
  // its left side before combining: forall 1:1 implies forall 2:2 turns the left into an exists
  // under an LHS link, giving `MixedParallel` with 2:2 as the universal chain. A conditional on
  // `Unquantified` is the maximum of its branches, while a quantified condition is an error even
  // before the branches are known.
  const std::vector<Case> cases = {
      // Negation.
      {"neg of a meta", goal(NegPolarity{}, {m, m}), "stuck on ?1"},
      {"neg of forall", goal(NegPolarity{}, {q(fa, c1), m}), "solved: ?1 = Quantified exists [Neg@10:3 > Q@1:1];"},
      {"neg of MixedParallel", goal(NegPolarity{}, {mp, m}),
       "solved: ?1 = MixedParallel [Neg@10:3 > Q@2:2] [Neg@10:3 > Q@1:1];"},
      {"neg of MixedSequential", goal(NegPolarity{}, {ms, m}), "solved: ?1 = MixedSequential forall @5:5 [Q@1:1];"},
      {"neg with three explicit arguments", goal(NegPolarity{}, {unq, m, m}), malformed},
      {"neg with two explicit and one implicit argument",
       [&](Checker& tc) {
         Spine<B> spine = explicitSpine({known(q(ex, c1)), V::VMeta(newMeta(tc), {})});
         // The implicit argument goes in front, where it would be taken for the operand if
         // arguments were counted by place. The expected forall comes from negating the exists, so
         // implicit arguments are passed over, both in the count and in the choice of operand.
         spine.insert(spine.begin(), s::implicit1(known(unq)));
         return std::pair<B, Spine<B>>{rel(NegPolarity{}), spine};
       },
       "solved: ?1 = Quantified forall [Neg@10:3 > Q@1:1];"},
      {"neg of a function type",
       [&](Checker& tc) {
         return std::pair<B, Spine<B>>{rel(NegPolarity{}),
                                       explicitSpine({piValue(tc, polarityE(unq), polarityE(unq)), known(unq)})};
       },
       malformed},
      // Maximum.
      {"max, known Unquantified then a meta", goal(MaxPolarity{}, {unq, m, m}), "solved: ?1 = ?2;"},
      {"max, a meta then known Unquantified", goal(MaxPolarity{}, {m, unq, m}), "solved: ?1 = ?2;"},
      {"max of exists and forall", goal(MaxPolarity{}, {q(ex, c1), q(fa, c2), m}),
       "solved: ?1 = MixedParallel [Q@2:2] [Q@1:1];"},
      {"max of forall and forall", goal(MaxPolarity{}, {q(fa, c1), q(fa, c2), m}), "solved: ?1 = Quantified forall [Q@1:1];"},
      {"max of MixedParallel and MixedSequential", goal(MaxPolarity{}, {mp, ms, m}),
       "solved: ?1 = MixedSequential forall @5:5 [Q@1:1];"},
      {"max of MixedSequential and MixedParallel", goal(MaxPolarity{}, {ms, mp, m}),
       "solved: ?1 = MixedSequential forall @5:5 [Q@1:1];"},
      {"max of two metas waits on the first", goal(MaxPolarity{}, {m, m, m}), "stuck on ?1"},
      {"max of a quantified and a meta", goal(MaxPolarity{}, {q(fa, c1), m, m}), "stuck on ?1"},
      {"max, a disagreeing known result is unified", goal(MaxPolarity{}, {unq, unq, q(fa, c1)}),
       "solved: Quantified forall [Q@1:1] = Unquantified;"},
      {"max with two explicit arguments", goal(MaxPolarity{}, {unq, unq}), malformed},
      // Implication.
      {"implies of exists and Unquantified", goal(ImpliesPolarity{}, {q(ex, c1), unq, m}),
       "solved: ?1 = Quantified forall [LHS@10:3 > Q@1:1];"},
      {"implies of Unquantified and a meta waits", goal(ImpliesPolarity{}, {unq, m, m}), "stuck on ?1"},
      {"implies of a meta and Unquantified waits", goal(ImpliesPolarity{}, {m, unq, m}), "stuck on ?1"},
      {"implies of forall and forall", goal(ImpliesPolarity{}, {q(fa, c1), q(fa, c2), m}),
       "solved: ?1 = MixedParallel [Q@2:2] [LHS@10:3 > Q@1:1];"},
      // Conditional.
      {"if on a meta", goal(IfPolarity{}, {m, m, m, m}), "stuck on ?1"},
      {"if on Unquantified is the maximum", goal(IfPolarity{}, {unq, unq, m, m}), "solved: ?1 = ?2;"},
      {"if on Unquantified of two quantified", goal(IfPolarity{}, {unq, q(fa, c1), q(ex, c2), m}),
       "solved: ?1 = MixedParallel [Q@1:1] [Q@2:2];"},
      {"if on a quantified condition, branches unknown", goal(IfPolarity{}, {q(ex, c1), m, m, m}),
       "QuantifiedIfCondition"},
      {"if with three arguments", goal(IfPolarity{}, {unq, unq, m}), malformed},
      // Adding a quantifier.
      {"add forall over exists", goal(AddPolarity{sq, fa}, {q(ex, c1), m}),
       "solved: ?1 = MixedSequential forall @7:7 [Q@1:1];"},
      {"add forall over forall keeps the body", goal(AddPolarity{sq, fa}, {q(fa, c1), m}),
       "solved: ?1 = Quantified forall [Q@1:1];"},
      {"add exists over MixedParallel", goal(AddPolarity{sq, ex}, {mp, m}),
       "solved: ?1 = MixedSequential exists @7:7 [Q@1:1];"},
      {"add forall over Unquantified", goal(AddPolarity{sq, fa}, {unq, m}), "solved: ?1 = Quantified forall [Q@7:7];"},
      {"add over a meta", goal(AddPolarity{sq, fa}, {m, m}), "stuck on ?1"},
      // Function positions.
      {"function of Unquantified", goal(FunctionPolarity{input0}, {unq, m}), "solved: ?1 = Unquantified;"},
      {"function of exists", goal(FunctionPolarity{input0}, {q(ex, c1), m}),
       "solved: ?1 = Quantified exists [Fun(input 0 of f)@10:3 > Q@1:1];"},
      {"function of a meta", goal(FunctionPolarity{input0}, {m, m}), "stuck on ?1"},
      {"function with three arguments", goal(FunctionPolarity{input0}, {unq, m, m}), malformed},
      {"function of a function type and a polarity",
       [&](Checker& tc) {
         // Only one side is a function type. The relation splits into domains and codomains when
         // both sides are function types, so this mixture has no rule to follow.
         return std::pair<B, Spine<B>>{rel(FunctionPolarity{input0}),
                                       explicitSpine({piValue(tc, polarityE(unq), polarityE(unq)), known(unq)})};
       },
       malformed},
      // Quantifiers.
      {"quantifier over a meta", goal(QuantifierPolarity{sq, fa}, {m, m}), "stuck on ?1"},
      {"quantifier over a polarity", goal(QuantifierPolarity{sq, fa}, {unq, m}), malformed},
      // Heads that are no relation.
      {"a polarity as the head",
       [&](Checker&) { return std::pair<B, Spine<B>>{B{Polarity{Unquantified{}}}, {}}; },
       "Unexpected non-type-class instance argument found."},
      {"a function as the head",
       [&](Checker& tc) { return std::pair<B, Spine<B>>{B{PolarityFunction{s::Not{}}}, explicitSpine(metas(tc, 2))}; },
       "Unexpected non-type-class instance argument found."},
  };
  for (const Case& c : cases) {
    // Each row gets its own checker: the numbering of metas starts again, and no constraint or
    // solution carries over from the row before.
    CheckerRun run(LoggingLevel::NoDetail);
    Checker& tc = run.checker;
    // Takes number 0 for the solution before the row builds its goal, which is what makes the
    // row's own metas start at ?1.
    ASSERT_EQ(newMeta(tc), MetaID(0));
    auto [head, spine] = c.build(tc);
    std::string outcome = stepOutcome(tc, relationConstraint(tc, head, spine));
    // Only the beginning is compared, because the malformed rows give just the opening words of an
    // error message. The full outcome is printed when a row fails.
    EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << c.name << ": " << outcome;
  }
}

TEST(PolaritySolver, QuantifierStepUnifiesTheBinderAndDerivesAnAddition) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  ASSERT_EQ(newMeta(tc), MetaID(0));
  // Created before `result`, which makes the binder's type ?1 and the result ?2 in the expected
  // text.
  MetaID binderType = newMeta(tc);
  MetaID result = newMeta(tc);
  const Provenance sq = at(7, 7);
  // forall x : ?1 . <Quantified exists c1>
  V predicate = piValue(tc, E::Meta(noProvenance, binderType), polarityE(q(ex, c1)));
  Stored c = relationConstraint(tc, B{PolarityRelation{QuantifierPolarity{sq, fa}}},
                                explicitSpine({predicate, V::VMeta(result, {})}));
  // Counted after the constraint is built, so the difference checked at the end is due to the step
  // alone.
  std::size_t metasBefore = tc.getTypeCheckerState().metaVariableCtx.size();
  // The step makes two demands: the type of the bound variable must itself be `Unquantified`, and
  // the result must be the body's polarity with the quantifier added. The second is left to a new
  // constraint, so ?2 is still unsolved here.
  EXPECT_EQ(stepOutcome(tc, c),
            "solved: ?1 = Unquantified; new " + showValue<B>(V::VBuiltin(B{PolarityRelation{AddPolarity{sq, fa}}},
                                                                            explicitSpine({known(q(ex, c1)), V::VMeta(result, {})}))) +
                ";");
  auto derived = getActiveAuxiliaryInstanceConstraints(tc);
  ASSERT_EQ(derived.size(), 1u);
  const Resolve<B>& add = derived.front().objectIn;
  EXPECT_EQ(add.instanceRelevance, s::Irrelevant);
  // The derived constraint keeps the position of the one it came from, not that of the quantifier,
  // which travels inside the relation.
  EXPECT_EQ(derived.front().contextOf.creationProvenance, created);
  // The addition carries the quantifier's own position and, as its first argument, the body's
  // polarity with its chain.
  const auto& relation = std::get<PolarityRelation>(add.instanceGoal.goalHead);
  EXPECT_EQ(positionText(std::get<AddPolarity>(relation).provenance), "7:7");
  EXPECT_EQ(valueText(add.instanceGoal.goalSpine[0].expr), "Quantified exists [Q@1:1]");
  // The derived constraint got its own solution meta.
  EXPECT_EQ(tc.getTypeCheckerState().metaVariableCtx.size(), metasBefore + 1);
}

TEST(PolaritySolver, FunctionTypeStepDerivesDomainsThenCodomains) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  ASSERT_EQ(newMeta(tc), MetaID(0));
  // The four polarities in `x` and `y` all differ, so the order of the derived arguments can be
  // read off without doubt.
  V x = piValue(tc, polarityE(q(fa, c1)), polarityE(unq));
  V y = piValue(tc, polarityE(mp), polarityE(ms));
  Stored c = relationConstraint(tc, B{PolarityRelation{FunctionPolarity{input0}}}, explicitSpine({x, y}));
  std::string outcome = stepOutcome(tc, c);
  // Unifications are printed with " = " and derived constraints are not, so its absence shows that
  // the step only split the problem.
  EXPECT_EQ(outcome.find(" = "), std::string::npos) << outcome;  // no unification
  auto derived = getActiveAuxiliaryInstanceConstraints(tc);
  ASSERT_EQ(derived.size(), 2u);
  std::vector<std::string> args;
  for (const auto& d : derived) {
    EXPECT_EQ(d.objectIn.instanceRelevance, s::Irrelevant);
    // The relation is passed down unchanged, function position included, so a link added at any
    // depth still names input 0 of f.
    EXPECT_EQ(std::get<PolarityRelation>(d.objectIn.instanceGoal.goalHead), PolarityRelation{FunctionPolarity{input0}});
    for (const auto& a : d.objectIn.instanceGoal.goalSpine) args.push_back(valueText(a.expr));
  }
  // The first pair holds the domains, that of `x` and then that of `y`; the second pair holds the
  // codomains in the same order. The domains are not swapped, although they stand to the left of
  // an arrow.
  EXPECT_EQ(args, (std::vector<std::string>{"Quantified forall [Q@1:1]", "MixedParallel [Q@1:1] [Q@2:2]", "Unquantified",
                                            "MixedSequential forall @5:5 [Q@1:1]"}));
}

TEST(PolaritySolver, QuantifiedIfConditionCarriesTheContext) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  ASSERT_EQ(newMeta(tc), MetaID(0));
  // The branches and the result are left as metas, so the error can come only from the condition.
  Stored c = relationConstraint(tc, B{PolarityRelation{IfPolarity{}}},
                                explicitSpine({known(q(fa, c1)), V::VMeta(newMeta(tc), {}), V::VMeta(newMeta(tc), {}),
                                               V::VMeta(newMeta(tc), {})}));
  try {
    solvePolarityConstraint(tc, c);
    // Reached only if the step returns normally; without it, a solver that stopped raising the
    // error would pass unnoticed.
    FAIL() << "no error";
  } catch (const CompileError& e) {
    const auto* error = e.as<errors::QuantifiedIfCondition>();
    ASSERT_TRUE(error);
    // The context has to be present before it is dereferenced below, so this stops the test where
    // an expectation would go on.
    ASSERT_TRUE(error->context);
    EXPECT_EQ(error->context->creationProvenance(), created);
    const ConstraintContext<B>* context = polarityContextOf(*error->context);
    ASSERT_TRUE(context);
    // Matching identifiers show that the error carries this very constraint's context and not
    // merely one with the same position.
    EXPECT_EQ(context->constraintID, c.contextOf.constraintID);
    // Compares the rendered message with one built directly for the same position, so the wording
    // may change in the builder without touching this test.
    EXPECT_EQ(platform::layoutAsText(pretty(details(e))),
              platform::layoutAsText(pretty(QuorlanError{UError{quantifiedIfConditionError(created)}})));
    // `rfind` with a start of 0 can match only at the beginning, so this checks a prefix; the rest
    // of the context's text is left open.
    EXPECT_EQ(show(e, 0).rfind("QuantifiedIfCondition (ConstraintContext {", 0), 0u) << show(e, 0);
  }
}

TEST(PolaritySolver, TheForcedGoalIsLoggedAtTheHighestLevelOnly) {
  for (LoggingLevel level : {LoggingLevel::MaxDetail, LoggingLevel::MidDetail}) {
    CheckerRun run(level);
    Checker& tc = run.checker;
    ASSERT_EQ(newMeta(tc), MetaID(0));
    // Both arguments are known and already agree, so no meta numbers or chains enter the logged
    // text and it can be matched literally.
    Stored c = relationConstraint(tc, B{PolarityRelation{NegPolarity{}}}, explicitSpine({known(unq), known(unq)}));
    solvePolarityConstraint(tc, c);
    bool logged = false;
    for (const auto& message : run.logger.trimmed())
      if (message.rfind("forced goal:\nNegPolarity Unquantified Unquantified", 0) == 0) logged = true;
    // An equality, so it checks both ways: the message must appear at `MaxDetail` and must be
    // absent at `MidDetail`.
    EXPECT_EQ(logged, level == LoggingLevel::MaxDetail);
  }
}

// A settled step's unifications are solved at once: a chain of relations whose results feed one
// another settles in one run of the auxiliary solver.
TEST(PolaritySolver, ASettledStepSolvesItsResultAtOnce) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  ASSERT_EQ(newMeta(tc), MetaID(0));
  MetaID result = newMeta(tc);
  // Unlike `stepOutcome`, which applies the decision and keeps the unifications for inspection,
  // this entry point also solves them, so ?1 should have its value on return.
  solvePolarityConstraint(tc, relationConstraint(tc, B{PolarityRelation{NegPolarity{}}},
                                                 explicitSpine({known(q(fa, c1)), V::VMeta(result, {})})));
  EXPECT_TRUE(getActiveUnificationConstraints(tc).empty());
  const auto& solution = getMetaInfo(tc, result).metaSolution;
  ASSERT_TRUE(solution);
  // The solution is an expression, not a value, so it is taken apart here instead of going through
  // `valueText`.
  const auto* b = solution->unnormalised().asBuiltin();
  ASSERT_TRUE(b);
  EXPECT_EQ(polarityText(std::get<Polarity>(b->builtin)), "Quantified exists [Neg@10:3 > Q@1:1]");
}

}  // namespace
}  // namespace quorlan::test
