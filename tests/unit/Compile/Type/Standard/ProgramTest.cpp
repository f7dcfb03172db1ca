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
#include "Compile/Type/WorkCounters.hpp"
#include "Platform/SmallStack.hpp"
#include "Platform/Stack.hpp"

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

// A sum nested deeper than its stack holds ends with the checker's depth error before the stack runs
// out, however little each level of elaboration takes: here 40,000 levels on a 4 MiB stack.
TEST(StandardPrograms, ASumTooDeepForItsStackEndsWithTheDepthError) {
  std::string text = "s : Nat\ns = 1";
  for (int i = 1; i < 40000; ++i) text += " + " + std::to_string(i % 1000);
  text += "\n";
  // Scoping has no depth test of its own, so it runs on the large stack.
  auto scoped = platform::runWithLargeStack([&] { return checkUser(text); });
  ASSERT_TRUE(std::holds_alternative<CoreProg>(scoped));
  const CoreProg& program = std::get<CoreProg>(scoped);
  FreeCtx<Builtin> ctx = standardLibraryCtx();
  std::optional<CompileError> error;
  bool checked = false;
  runOnStackOf(std::size_t{4} << 20, [&] {
    CapturingLogger quiet(LoggingLevel::NoDetail);
    try {
      typeCheckProg<Builtin>(quiet, s::User{}, standardBuiltinInstances(), ctx, program);
      checked = true;
    } catch (const CompileError& e) {
      error = e;
    }
  });
  EXPECT_FALSE(checked);
  ASSERT_TRUE(error.has_value());
  const auto* dev = error->as<errors::DevError>();
  ASSERT_NE(dev, nullptr) << quorlan::show(*error, 0);
  EXPECT_EQ(platform::layoutAsText(dev->doc), "expression nested too deeply to type-check");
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
      // A constant tensor is filled with a single value, whose type is a rank-0 tensor.
      {"c : Tensor Rat [2]\nc = constTensor 0.5 [2]\n", "checks"},
      {"h : Rat\nh = 0.5\n\nc : Tensor Rat [2, 3]\nc = constTensor h [2, 3]\n", "checks"},
      {"c : Tensor Bool [2]\nc = constTensor (True : Bool) [2]\n", "checks"},
      {"p : Bool\np = constTensor 1 [3] ! 0 >= 0.5\n", "checks"},
      {"c : Tensor Rat [2]\nc = constTensor 0.5 [3]\n", "FailedInstanceConstraint"},
      {"c : Tensor Bool [2]\nc = constTensor 0.5 [2]\n", "FailedInstanceConstraint"},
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
    const auto* origin = typecheck::typeRestrictionOf<Builtin>(failed->error.failedConstraint.objectIn.instanceOrigin.get());
    ASSERT_TRUE(origin) << c.text;
    EXPECT_EQ(s::identifierText(origin->origin.restrictedDeclProv.first), s::identifierText(ident("d"))) << c.text;
  }
}

// Program shapes whose checking work and state must grow linearly with their size.
struct Shape {
  const char* name;
  std::string (*program)(int n);
  // The most trials per item, where candidates whose head clashes with the goal are ruled out
  // without one and trials stop at the second kept candidate (trying every candidate takes
  // about twice as many); 0 when not bounded.
  std::int64_t trialsPerItem = 0;
  // The fewest candidates per item judged kept without a trial: where a literal's type is still
  // open, its first two candidates are sure to be kept, so it is deferred with no trial; once
  // its type and the additions' are known, one candidate is left, sure to be kept, and taken
  // without one.
  std::int64_t foreseenPerItem = 0;
};

std::vector<Shape> linearShapes() {
  return {
      {"sum of naturals",
       [](int n) {
         std::string out = "s : Nat\ns = 1";
         for (int i = 1; i < n; ++i) out += " + " + std::to_string(i + 1);
         return out + "\n";
       },
       1, 3},
      {"list of rationals",
       [](int n) {
         std::string out = "l : List Rat\nl = [0.5";
         for (int i = 1; i < n; ++i) out += ", " + std::to_string(i) + ".5";
         return out + "]\n";
       }},
      {"conjunction of comparisons",
       [](int n) {
         std::string out = "p : Bool\np = 0.5 <= 1.5";
         for (int i = 1; i < n; ++i) out += " and " + std::to_string(i) + ".5 <= 2.5";
         return out + "\n";
       },
       3},
      {"if-else-if chain",
       [](int n) {
         std::string out = "f : Nat -> Nat\nf i = ";
         for (int i = 0; i < n; ++i) out += "if i == " + std::to_string(i) + " then " + std::to_string(i + 1) + " else ";
         return out + "0\n";
       },
       6},
      {"unused lets",
       [](int n) {
         std::string out = "x : Nat\nx = ";
         for (int i = 0; i < n; ++i) out += "let a" + std::to_string(i) + " = " + std::to_string(i + 1) + " in ";
         return out + "0\n";
       },
       0},
      {"chained lets",
       [](int n) {
         std::string out = "x : Nat\nx = let a0 = 1 in ";
         for (int i = 1; i < n; ++i)
           out += "let a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + " + std::to_string(i) + " in ";
         return out + "a" + std::to_string(n - 1) + "\n";
       },
       0},
      {"comparison chain over the arguments",
       [](int n) {
         std::string type = "f : ", head = "f", body;
         for (int i = 0; i <= n; ++i) {
           type += "Rat -> ";
           head += " a" + std::to_string(i);
           body += (i == 0 ? "a" : " <= a") + std::to_string(i);
         }
         return type + "Bool\n" + head + " = " + body + "\n";
       },
       3},
  };
}

// The checker's work grows linearly with these shapes: the candidate trials, the constraints
// woken by solved metas, the lambdas built to abstract meta solutions over the variables in scope
// and the deferred constraints filed anew one by one when part of a segment is requeued, counted over a program of n and of 4n items, at most 5 times more (a return to quadratic
// work gives 16); where bounded, the trials per item stay few. In the `let` shapes every solved
// meta still wakes every deferred constraint, so only their trials are bounded: a woken constraint
// whose goal is unchanged is deferred again without trials.
TEST(StandardPrograms, WorkGrowsLinearly) {
  const std::vector<Shape> shapes = linearShapes();
  auto work = [](const std::string& text) {
    const CheckerWork before = checkerWork();
    Checked r = checkUserProgram(text);
    EXPECT_EQ(r.outcome, "checks") << text.substr(0, 200);
    const CheckerWork after = checkerWork();
    CheckerWork done;
    done.candidateTrials = after.candidateTrials - before.candidateTrials;
    done.candidatesRuledOut = after.candidatesRuledOut - before.candidatesRuledOut;
    done.trialsForeseen = after.trialsForeseen - before.trialsForeseen;
    done.wakeUps = after.wakeUps - before.wakeUps;
    done.solutionLambdas = after.solutionLambdas - before.solutionLambdas;
    done.constraintsRefiled = after.constraintsRefiled - before.constraintsRefiled;
    return done;
  };
  // Metas are made over every variable in scope: each occurrence is one node, whose arguments are
  // built only where it cannot stay one (the count would grow with the square of the context).
  auto expanded = [](const std::string& text) {
    const std::int64_t before = metaArgumentsExpanded;
    checkUserProgram(text);
    return metaArgumentsExpanded - before;
  };
  // Evaluated where the environment is the identity of its context, a meta over its context keeps
  // that context as a count, and under let-bound values the part of the environment holding it: the
  // spine entries built for such metas would otherwise grow with the square of the context.
  auto spelt = [](const std::string& text) {
    const std::int64_t before = metaSpineEntriesBuilt;
    checkUserProgram(text);
    return metaSpineEntriesBuilt - before;
  };
  for (const Shape& shape : shapes) {
    {
      const std::int64_t smallSpelt = spelt(shape.program(10)), largeSpelt = spelt(shape.program(40));
      EXPECT_LE(largeSpelt, 5 * std::max<std::int64_t>(smallSpelt, 1))
          << shape.name << ": " << smallSpelt << " meta spine entries built for 10, " << largeSpelt << " for 40";
    }
    const CheckerWork small = work(shape.program(10)), large = work(shape.program(40));
    EXPECT_GT(small.candidateTrials + small.trialsForeseen, 0) << shape.name;
    if (shape.trialsPerItem > 0) {
      EXPECT_LE(large.candidateTrials, shape.trialsPerItem * 40)
          << shape.name << ": " << large.candidateTrials << " trials for 40, " << large.candidatesRuledOut
          << " candidates ruled out without one";
    }
    EXPECT_GE(large.trialsForeseen, shape.foreseenPerItem * 40)
        << shape.name << ": " << large.trialsForeseen << " candidates judged kept without a trial for 40";
    EXPECT_LE(large.candidateTrials, 5 * small.candidateTrials)
        << shape.name << ": " << small.candidateTrials << " trials for 10, " << large.candidateTrials << " for 40";
    EXPECT_LE(large.wakeUps, 5 * std::max<std::int64_t>(small.wakeUps, 1))
        << shape.name << ": " << small.wakeUps << " wake-ups for 10, " << large.wakeUps << " for 40";
    EXPECT_LE(large.solutionLambdas, 5 * std::max<std::int64_t>(small.solutionLambdas, 1))
        << shape.name << ": " << small.solutionLambdas << " solution lambdas for 10, " << large.solutionLambdas
        << " for 40";
    EXPECT_LE(large.constraintsRefiled, 5 * std::max<std::int64_t>(small.constraintsRefiled, 1))
        << shape.name << ": " << small.constraintsRefiled << " constraints refiled for 10, " << large.constraintsRefiled
        << " for 40";
    const std::int64_t smallExpanded = expanded(shape.program(10)), largeExpanded = expanded(shape.program(40));
    EXPECT_LE(largeExpanded, 5 * std::max<std::int64_t>(smallExpanded, 1))
        << shape.name << ": " << smallExpanded << " meta arguments built for 10, " << largeExpanded << " for 40";
  }
}

// The checker's state keeps what is still to be used and no more. At its largest, when a sum has
// been elaborated and its constraints are about to be solved, it holds a bounded number of map
// entries per term: 7 metas, two instance constraints with 4 entries each (segment, place in the
// order, identifier, the constraint; the unblocked ones are bits, 64 to an entry) and an auxiliary
// one with 2 (the constraint and its identifier). Once every constraint of a declaration is solved,
// the entries its lists and indices keep do not grow with the program: an index entry that outlived
// its constraint would grow with every constraint ever stored. A sum leaves none; the unused `let`s
// leave 3 whatever their number.
TEST(StandardPrograms, StateKeepsOnlyWhatIsStillToBeUsed) {
  auto left = [](const std::string& text) {
    const std::int64_t before = checkerWork().constraintEntriesLeft;
    EXPECT_EQ(checkUserProgram(text).outcome, "checks") << text.substr(0, 200);
    return checkerWork().constraintEntriesLeft - before;
  };
  for (const Shape& shape : linearShapes()) {
    const std::int64_t small = left(shape.program(10)), large = left(shape.program(40));
    EXPECT_EQ(large, small) << shape.name << ": " << small << " entries left for 10, " << large << " for 40";
    EXPECT_LE(large, 3) << shape.name;
  }
  EXPECT_EQ(left(linearShapes().front().program(40)), 0);
  const std::string sum = linearShapes().front().program(200);
  checkerWork().stateEntriesHighWater = 0;
  EXPECT_EQ(checkUserProgram(sum).outcome, "checks");
  const std::int64_t perTerm = checkerWork().stateEntriesHighWater / 200;
  EXPECT_LE(perTerm, 17) << checkerWork().stateEntriesHighWater << " entries for 200 terms";
}

}  // namespace
}  // namespace quorlan::test::standard
