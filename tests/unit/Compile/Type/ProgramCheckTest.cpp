// Whole programs through the type checker in the test vocabulary: parsed and scope-checked .qlx
// texts, checked with module `User` unless a test says otherwise.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Compile/Type/Support/ProgramChecking.hpp"
#include "Compile/Type/Meta/Variable.hpp"
#include "Compile/Type/TypingError.hpp"
#include "Data/Code/ExprTraverse.hpp"
#include "Platform/Stack.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using namespace quorlan::typecheck;
using TDecl = s::GenericDecl<E>;

// Feeds small source texts to the checker and inspects the elaborated declarations, the typing
// error or the log lines that result. Many tests construct a Checked, which runs the program on
// construction, and then ask it for a declaration, the error or a log text. Its accessors record a
// failure and hand back a placeholder or null when the outcome is of the wrong kind, so tests
// assert on pointers before following them. The other tests call an entry point directly, where
// they need their own logger, a re-check, a lone expression or a larger stack.
const char* const doubleDecl = "double : Nat -> Nat\ndouble x = x + x\n";

// Checks at MaxDetail (kept in `logger`) and at NoDetail; both must agree.
struct Checked {
  // Must be declared before `outcome`, whose initialiser already logs into it.
  testing_support::RecordingLogger logger{LoggingLevel::MaxDetail};
  CheckOutcome outcome;

  explicit Checked(const std::string& text, const s::Module& module = s::User{})
      : outcome(checkProgram(logger, text, module)) {
    testing_support::RecordingLogger quiet(LoggingLevel::NoDetail);
    CheckOutcome again = checkProgram(quiet, text, module);
    EXPECT_EQ(again.index(), outcome.index()) << text;
    // Contents are compared only when both runs ended the same way. Otherwise the index check has
    // already reported the difference and neither branch applies.
    if (const auto* p = std::get_if<TProg>(&outcome)) {
      if (const auto* q = std::get_if<TProg>(&again)) {
        EXPECT_EQ(*p, *q) << text;
      }
    } else if (const auto* q = std::get_if<CompileError>(&again)) {
      EXPECT_EQ(showError(std::get<CompileError>(outcome)), showError(*q)) << text;
    }
  }

  // Reduces a typing error to its kind, so two errors of the same kind count as equal whatever
  // they contain. A DevError keeps its text.
  static std::string showError(const CompileError& e) {
    if (const auto* t = typingErrorOf<TB>(e)) return typingErrorKindName(*t);
    if (const auto* d = e.as<errors::DevError>()) return "DevError " + platform::layoutAsText(d->doc);
    return "other error";
  }

  const TProg& prog() const {
    if (const auto* e = std::get_if<CompileError>(&outcome)) ADD_FAILURE() << "failed: " << showError(*e) << "\n" << log();
    // Static, so the returned reference stays valid when there is no program to refer to.
    static const TProg none;
    const auto* p = std::get_if<TProg>(&outcome);
    return p ? *p : none;
  }
  // Searches by the bare name: "double" finds the declaration that the log calls User.double. The
  // reference points into `outcome` and must not outlive this object.
  const TDecl& decl(const std::string& name) const {
    for (const auto& d : prog())
      if (s::identifierOf(d).name == name) return d;
    ADD_FAILURE() << "no declaration " << name;
    static const TDecl none = s::DefAbstract<E>{noProvenance, s::userIdentifier("none"), s::PostulateDef{}, E::Universe(noProvenance, UniverseLevel(0))};
    return none;
  }
  // Null has two causes: the program checked, which is recorded as a failure here, or the error is
  // not a typing error, which is not. Callers therefore need their own assertion.
  const TypingError<TB>* error() const {
    const auto* e = std::get_if<CompileError>(&outcome);
    if (!e) {
      ADD_FAILURE() << "checked, but an error was expected";
      return nullptr;
    }
    return typingErrorOf<TB>(*e);
  }
  bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }
  std::string log() const {
    std::string out;
    for (const auto& m : logger.trimmed()) out += m + "\n";
    return out;
  }
};

// A generalised program, checked once more, comes back the same. (Only for programs without solved
// instances: the test vocabulary's classes do not compute to the types of their solutions.)
void expectChecksAgain(const TProg& checked) {
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  CheckOutcome again = checkAgain(logger, checked);
  // The message is evaluated only when the assertion fails, and then `again` holds the
  // CompileError, so std::get finds it.
  ASSERT_TRUE(std::holds_alternative<TProg>(again)) << Checked::showError(std::get<CompileError>(again));
  EXPECT_EQ(std::get<TProg>(again), checked);
}

// Works only for function definitions; std::get throws for any other form of declaration.
const E& bodyOf(const TDecl& d) { return std::get<s::DefFunction<E>>(d).body; }
E natE() { return E::Builtin(noProvenance, tb(TOp::TNat)); }
E type0E() { return E::Universe(noProvenance, UniverseLevel(0)); }

// Holds when no expression of the declaration has a bound variable reaching outside it or a meta
// left in it.
bool closedAndMetaFree(const TDecl& d) {
  return s::foldDecl([](bool acc, const E& e) { return acc && e.looseBound() == 0 && metasIn(e).null(); }, true, d);
}

// The applications headed by the builtin `op` in `e`.
std::vector<const node::UnsafeApp<TB>*> applicationsOf(TOp op, const E& e) {
  // The pointers lead into `e`, so the expression must outlive the result.
  std::vector<const node::UnsafeApp<TB>*> out;
  forEachSubExpr(e, [&](const E& x) {
    if (const auto* app = x.asApp())
      if (const auto* b = app->fun.asBuiltin(); b && b->builtin.op == op) out.push_back(app);
  });
  return out;
}

TEST(ProgramChecking, DoubleGetsTheInsertedArgumentsOfAddition) {
  Checked c(doubleDecl);
  const TDecl& d = c.decl("double");
  auto adds = applicationsOf(TOp::TAddTC, bodyOf(d));
  ASSERT_EQ(adds.size(), 1u) << showExpr(bodyOf(d));
  // The source `x + x` writes no instance argument, so whatever is found here was inserted by the
  // checker.
  std::vector<const ExprArg<TB>*> instances;
  for (const auto& a : adds[0]->args)
    if (s::isInstance(a.visibility)) instances.push_back(&a);
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0]->expr, E::Builtin(noProvenance, tb(TOp::TAdd)));  // the `HasAdd Nat` row's solution
  EXPECT_TRUE(closedAndMetaFree(d));
  EXPECT_TRUE(c.logHas("Accepting only remaining candidate:")) << c.log();
  for (const char* pass : {"Starting typing 'User.double'", "Starting bidirectional pass over type of 'double'",
                           "Starting bidirectional pass over body of 'User.double'", "Starting constraint solving pass 1"})
    EXPECT_TRUE(c.logHas(pass)) << pass;
}

TEST(ProgramChecking, HolesInTheTypeAreGeneralised) {
  // `f x = x` forces the two holes to be equal, so only one binder is generalised and the type
  // becomes {_t1 : Type 0} -> _t1 -> _t1.
  Checked c("f : _ -> _\nf x = x\n");
  const TDecl& d = c.decl("f");
  const auto* pi = s::declType(d).asPi();
  ASSERT_NE(pi, nullptr);
  EXPECT_EQ(pi->binder.displayForm, (s::BinderDisplayForm{s::NameAndType{"_t1"}, true}));
  EXPECT_EQ(pi->binder.visibility, s::Implicit(true));
  EXPECT_EQ(pi->binder.type, type0E());
  const auto* inner = pi->result.asPi();
  ASSERT_NE(inner, nullptr);
  // Both indices name the same generalised binder: it is Ix(0) directly beneath it, and Ix(1) once
  // the explicit argument has been bound in between.
  EXPECT_EQ(inner->binder.type, E::BoundVar(noProvenance, Ix(0)));
  EXPECT_EQ(inner->result, E::BoundVar(noProvenance, Ix(1)));
  // The body gains a lambda to match the new binder of the type; without it, type and body would
  // disagree on the number of arguments.
  const auto* lam = bodyOf(d).asLam();
  ASSERT_NE(lam, nullptr);
  EXPECT_EQ(lam->binder.displayForm, (s::BinderDisplayForm{s::OnlyName{"_t1"}, true}));
  EXPECT_TRUE(closedAndMetaFree(d));
  expectChecksAgain(c.prog());
}

TEST(ProgramChecking, UnusedLiteralIsDefaultedUsedOneIsGeneralised) {
  // No other declaration uses q, so its literal may settle on Nat instead of adding binders to the
  // type.
  Checked alone("q : _\nq = 1\n");
  EXPECT_EQ(s::declType(alone.decl("q")), natE());
  EXPECT_TRUE(alone.logHas("using default")) << alone.log();

  // The use in q2 is enough to have q generalised, over the literal's type and two instance
  // arguments.
  Checked used("q : _\nq = 1\nq2 : Nat\nq2 = q\n");
  // The nesting order matters because a binder's type may mention only binders outside it: _t2
  // asks for natural literals at type _t3, so _t3 has to come first.
  EXPECT_TRUE(used.logHas("Sorted order: [?4, ?3, ?2]")) << used.log();
  const E& t = s::declType(used.decl("q"));
  const auto* t3 = t.asPi();
  ASSERT_NE(t3, nullptr) << showExpr(t);
  EXPECT_EQ(t3->binder.displayForm, (s::BinderDisplayForm{s::NameAndType{"_t3"}, true}));
  EXPECT_EQ(t3->binder.visibility, s::Implicit(true));
  EXPECT_EQ(t3->binder.type, type0E());
  const auto* t2 = t3->result.asPi();
  ASSERT_NE(t2, nullptr);
  EXPECT_EQ(t2->binder.displayForm, (s::BinderDisplayForm{s::NameAndType{"_t2"}, true}));
  EXPECT_EQ(t2->binder.visibility, s::Instance(true));
  // Ix(0) is the nearest enclosing binder, _t3.
  EXPECT_EQ(t2->binder.type, E::UnsafeApp(E::Builtin(noProvenance, tb(TOp::THasNatLits)),
                                          {s::explicitArg(E::BoundVar(noProvenance, Ix(0)))}));
  const auto* t1 = t2->result.asPi();
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->binder.displayForm, (s::BinderDisplayForm{s::NameAndType{"_t1"}, true}));
  EXPECT_EQ(t1->binder.visibility, s::Instance(true));
  EXPECT_EQ(t1->binder.relevance, s::Irrelevant);
  EXPECT_TRUE(closedAndMetaFree(used.decl("q")));
  // q2 applies q to its three inserted arguments.
  const auto* call = bodyOf(used.decl("q2")).asApp();
  ASSERT_NE(call, nullptr) << showExpr(bodyOf(used.decl("q2")));
  EXPECT_EQ(call->args.size(), 3u);
}

TEST(ProgramChecking, StuckLetIsSolvedByDefaultingTheFirstLiteral) {
  // Nothing uses y, so no constraint gives `1 + 1` a type and the solver comes to a halt.
  // Defaulting a literal to Nat lets it go on, and the binder of the let then gets Nat too.
  Checked c("r : Nat\nr = let y = 1 + 1 in 0\n");
  const auto* let = bodyOf(c.decl("r")).asLet();
  ASSERT_NE(let, nullptr);
  EXPECT_EQ(let->binder.type, natE());
  EXPECT_TRUE(c.logHas("Temporarily stuck")) << c.log();
}

TEST(ProgramChecking, DelayedApplicationFinishesAfterItsTypeIsKnown) {
  // While the lambda's body is checked, the type of f is still unknown; only the argument `double`
  // supplies it. The application `f 1` therefore has to wait and be finished later.
  Checked c(std::string(doubleDecl) + "h : Nat\nh = (\\f -> double (f 1)) double\n");
  EXPECT_TRUE(closedAndMetaFree(c.decl("h")));
}

TEST(ProgramChecking, RecordsAreCheckedFieldByFieldAndNotGeneralised) {
  Checked c("record Box = { lo : Nat, hi : Nat }\nb : Box\nb = { lo = 1, hi = 2 }\ng : Box -> Nat\ng x = x.lo\n");
  EXPECT_TRUE(c.logHas("Starting bidirectional pass over fields of 'User.Box'")) << c.log();
  EXPECT_TRUE(c.logHas("Starting bidirectional pass over type of 'lo'"));
  EXPECT_TRUE(c.logHas("Starting bidirectional pass over type of 'hi'"));
  // Generalising would put binders in front, so a plain Type 0 shows that none were added.
  EXPECT_EQ(s::declType(c.decl("Box")), type0E());
  EXPECT_TRUE(closedAndMetaFree(c.decl("g")));
}

TEST(ProgramChecking, ParameterIsRestrictedPostulateKeepsItsType) {
  Checked c("@parameter\nn : Nat\n@postulate\nc : Nat\n");
  // Both declarations pass through the suitability step, and Nat comes out unchanged for each.
  EXPECT_TRUE(c.logHas("Starting checking suitability of the type of @parameter 'User.n'")) << c.log();
  EXPECT_TRUE(c.logHas("Starting checking suitability of the type of @postulate 'User.c'"));
  EXPECT_EQ(s::declType(c.decl("n")), natE());
  EXPECT_EQ(s::declType(c.decl("c")), natE());
}

TEST(ProgramChecking, TypingErrorsReachTheCaller) {
  {
    // A list can never be a Nat, so the single equation between the two types fails.
    Checked c("s : Nat\ns = nil\n");
    const auto* e = c.error();
    ASSERT_NE(e, nullptr);
    const auto* f = std::get_if<FailedUnificationConstraints<TB>>(e);
    ASSERT_NE(f, nullptr) << typingErrorKindName(*e);
    EXPECT_EQ(f->error.failedConstraints.size(), 1u);
    EXPECT_TRUE(c.logHas("failed")) << c.log();
  }
  {
    // Addition on lists has no instance. The error keeps the candidates that were tried, two in
    // this vocabulary.
    Checked c("u : List Nat\nu = nil + nil\n");
    const auto* e = c.error();
    ASSERT_NE(e, nullptr);
    const auto* f = std::get_if<FailedInstanceConstraint<TB>>(e);
    ASSERT_NE(f, nullptr) << typingErrorKindName(*e);
    EXPECT_EQ(f->error.exploredCandidates.size(), 2u);
  }
  {
    // Braces make the 1 an implicit argument, but double takes an explicit one, which is then
    // reported as missing.
    Checked c(std::string(doubleDecl) + "v : Nat\nv = double {1}\n");
    const auto* e = c.error();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(typingErrorKindName(*e), "MissingExplicitArg");
  }
  {
    // After `double 1` the type is already Nat, so the next argument meets no function type. The
    // error holds that Nat and the one argument left over, 2.
    Checked c(std::string(doubleDecl) + "w : Nat\nw = double 1 2\n");
    const auto* e = c.error();
    ASSERT_NE(e, nullptr);
    const auto* f = std::get_if<FunctionTypeMismatch<TB>>(e);
    ASSERT_NE(f, nullptr) << typingErrorKindName(*e);
    EXPECT_EQ(f->error.currentExpectedType, natE());
    EXPECT_EQ(f->error.currentUncheckedArgs.size(), 1u);
  }
}

TEST(ProgramChecking, UnsolvedHoleInAPropertyListsItsMetasLowerFirst) {
  // The hole leaves both the value of k and its type unknown, and the body 0 says nothing about
  // either, hence two metas. In a property they are reported, not turned into binders as in the
  // type of f above.
  Checked c("@property\nz : Nat\nz = let k = _ in 0\n");
  const auto* e = c.error();
  ASSERT_NE(e, nullptr);
  const auto* u = std::get_if<UnsolvedMetas>(e);
  ASSERT_NE(u, nullptr) << typingErrorKindName(*e);
  ASSERT_EQ(u->metas.size(), 2u);
  EXPECT_LT(u->metas[0].first, u->metas[1].first);
  EXPECT_NE(u->metas[0].second, noProvenance);
  EXPECT_TRUE(c.logHas("unsolved-metas:"));
}

TEST(ProgramChecking, EmptyProgramAndModuleAndNumbering) {
  // An empty text is a success with no declarations, not an error.
  Checked empty("");
  EXPECT_TRUE(empty.prog().empty());
  EXPECT_TRUE(empty.logHas("Starting type checking")) << empty.log();
  EXPECT_TRUE(empty.logHas("Good {")) << empty.log();

  // Every declaration starts again from ?0 and #0.
  Checked two(std::string(doubleDecl) + "triple : Nat -> Nat\ntriple x = x + x + x\n");
  std::size_t fromZero = 0;
  // rfind with position 0 matches only at the start of a line, so other mentions of ?0 do not
  // count. Two declarations give two matches only if the numbering restarts.
  for (const auto& m : two.logger.trimmed())
    if (m.rfind("fresh-meta ?0 ", 0) == 0) ++fromZero;
  EXPECT_EQ(fromZero, 2u) << two.log();

  // With `StdLib` nothing is unused, so the literal is generalised rather than defaulted.
  Checked stdlib("q : _\nq = 1\n", s::StdLib{});
  EXPECT_FALSE(stdlib.logHas("using default"));
  EXPECT_NE(s::declType(stdlib.decl("q")).asPi(), nullptr);
}

TEST(ProgramChecking, SolitaryExpressionIsElaborated) {
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  const Expr<Builtin> core = scopeCheckClosedExpr(std::get<0>(s::testing::parseExpr("1 + 1")));
  E out = typeCheckSolitaryExpr<TB>(logger, testDatabase(), FreeCtx<TB>(), core);
  auto adds = applicationsOf(TOp::TAddTC, out);
  ASSERT_EQ(adds.size(), 1u) << showExpr(out);
  ASSERT_FALSE(adds[0]->args.empty());
  // Nothing in `1 + 1` names a type, yet the first inserted argument must come out as Nat.
  EXPECT_EQ(adds[0]->args[0].expr, natE());
  EXPECT_TRUE(metasIn(out).null());
}

TEST(ProgramChecking, RecheckReturnsTheErrorAndRestoresTheIndentation) {
  testing_support::RecordingLogger logger(LoggingLevel::MaxDetail);
  // A depth other than zero tells restoring the old value apart from merely resetting it.
  logger.setCallDepth(3);
  // The failing program comes first because an error cuts the check short, which is where the
  // depth could be left wrong. The error must come back as a value, not as an exception.
  CheckOutcome bad = recheckProgram(logger, SecondaryTypeSystem::LinearityTypes, scopeChecked("s : Nat\ns = nil\n"));
  EXPECT_TRUE(std::holds_alternative<CompileError>(bad));
  EXPECT_EQ(logger.getCallDepth(), 3);
  EXPECT_EQ(logger.count("Starting typing using 'Linearity' type subsystem"), 1u);

  CheckOutcome good = recheckProgram(logger, SecondaryTypeSystem::PolarityTypes, scopeChecked(doubleDecl));
  ASSERT_TRUE(std::holds_alternative<TProg>(good));
  EXPECT_EQ(std::get<TProg>(good).size(), 1u);
  // The re-check runs as module `User`: the unused declaration is found.
  bool unusedFound = false;
  // The logger still holds the lines of the failed run, so the search asks for User.double, which
  // only the second program declares.
  for (const auto& m : logger.trimmed()) unusedFound = unusedFound || (m.rfind("Good", 0) == 0 && m.find("User.double") != std::string::npos);
  EXPECT_TRUE(unusedFound);
}

TEST(ProgramChecking, ErasureDropsTheLiteralsIrrelevantArgument) {
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  CheckOutcome out = checkProgram(logger, "k : Nat\nk = 1\n");
  ASSERT_TRUE(std::holds_alternative<TProg>(out));
  const TProg erased = removeIrrelevantCode(std::get<TProg>(out));
  bool irrelevantLeft = false;
  // Visits nested applications too; the flag stays set once any irrelevant argument has been seen.
  forEachSubExpr(bodyOf(erased.front()), [&](const E& x) {
    if (const auto* app = x.asApp())
      for (const auto& a : app->args) irrelevantLeft = irrelevantLeft || a.relevance == s::Irrelevant;
  });
  EXPECT_FALSE(irrelevantLeft) << showExpr(bodyOf(erased.front()));
}

// A program of the given text checks, on the large stack the executable runs on.
bool checksOnLargeStack(const std::string& text) {
  // The tests below nest expressions thousands of levels deep, and recursion over them needs stack
  // in proportion to that depth.
  return platform::runWithLargeStack([&] {
    testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
    return std::holds_alternative<TProg>(checkProgram(logger, text));
  });
}

TEST(ProgramChecking, TenThousandElementListChecks) {
  std::string list = "l : List Nat\nl = ";
  // `::` nests to the right, so each element adds one level and nil lies beneath all 10000.
  for (int i = 0; i < 10000; ++i) list += "1 :: ";
  EXPECT_TRUE(checksOnLargeStack(list + "nil\n"));
}

TEST(ProgramChecking, TenThousandTermSumChecks) {
  std::string sum = "t : Nat\nt = ";
  for (int i = 0; i < 10000; ++i) sum += "1 + ";
  EXPECT_TRUE(checksOnLargeStack(sum + "1\n"));
}

TEST(ProgramChecking, TwoThousandChainedDeclarationsCheck) {
  std::string chain = "d0 : Nat\nd0 = 0\n";
  // Each declaration refers to the one before it, d1 = d0 up to d1999 = d1998, which with d0 makes
  // 2000. The bodies stay tiny, so the length of the chain is tested and not the depth of an
  // expression.
  for (int i = 1; i < 2000; ++i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'd');
    chain.append(name).append(" : Nat\n").append(name).append(" = d").append(std::to_string(i - 1)).append("\n");
  }
  // On the ordinary stack: the declarations are walked in a loop.
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  CheckOutcome out = checkProgram(logger, chain);
  ASSERT_TRUE(std::holds_alternative<TProg>(out));
  EXPECT_EQ(std::get<TProg>(out).size(), 2000u);
}

}  // namespace
}  // namespace quorlan::test
