// Specifications as users write them, compiled to queries through the front end, monomorphisation and
// the resolution of instance arguments: real quantifiers over networks, disequality, the stand-in
// diagnoses with their positions, division by zero, and nested networks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "Backend/Queries/QlxRoad.hpp"
#include "Platform/Exceptions.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

namespace quorlan::querydrivertest {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Plan = BooleanExpr<QuerySet<QueryMetaData>>;

const std::string networks = R"(@network
f : Tensor Rat [2] -> Tensor Rat [1]

@network
g : Tensor Rat [2] -> Tensor Rat [2]

)";

std::string property(const std::string& body, const std::string& type = "Bool") {
  return networks + "@property\np : " + type + "\np = " + body + "\n";
}

// A plan's structure in one line: "true"/"false" when decided; a query set as its numbers in
// brackets, with "not" in front when it is negated; "and(...)" and "or(...)" around members.
std::string summary(const Plan& e) {
  // The comma is added once some text has been collected, which works because no member's summary
  // is empty.
  auto members = [](const auto& list) {
    std::string out;
    for (const Plan& m : list) out += (out.empty() ? "" : ", ") + summary(m);
    return out;
  };
  switch (e.kind()) {
    case Plan::Kind::Query: {
      // The queries of one set are alternatives: "[1 2]" has a solution when query 1 or query 2
      // has one, and "not[1 2]" holds when neither has.
      const QuerySet<QueryMetaData>& set = e.atom();
      std::string out = set.negated ? "not[" : "[";
      bool first = true;
      for (const QueryMetaData& q : set.queries.unDisjunctAll) {
        out += (first ? "" : " ") + std::to_string(q.queryAddress.second);
        first = false;
      }
      return out + "]";
    }
    case Plan::Kind::Conjunct: return "and(" + members(e.conjuncts().unConjunctAll) + ")";
    case Plan::Kind::Disjunct: return "or(" + members(e.disjuncts().unDisjunctAll) + ")";
  }
  return "?";
}

// Reads the plan back from the output folder, so it also checks that the written file can be
// parsed. The address uses property number 0 because the specifications here declare a single
// property; `indices` picks one position of a vector property and stays empty for a plain Bool.
std::string planSummary(QlxRoad& road, const std::string& name = "p", std::vector<std::int64_t> indices = {}) {
  PropertyVerificationPlan plan =
      readPropertyVerificationPlan(road.console, road.out(), PropertyAddress{0, name, std::move(indices)});
  // A property decided during compilation has only a truth value, so the payload is read only
  // after this test.
  if (plan.queryMetaData.isTrivial()) return plan.queryMetaData.trivialValue() ? "true" : "false";
  return summary(plan.queryMetaData.payload());
}

// The lines of a query file after its comment header.
std::vector<std::string> assertions(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline ends at the size of the text; `start` then becomes size + 1,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // rfind with position 0 only tests the start of the line. Both comment signs are skipped so
    // that the helper serves Marabou and VNNLib files alike.
    if (!line.empty() && line.rfind("//", 0) != 0 && line.rfind(";", 0) != 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// `plan` is compared with summary()'s text, and `files` with the names of the query files in
// order; an empty list says that the property was decided without any query.
struct StructureCase {
  const char* name;
  std::string body;
  std::string plan;
  std::vector<std::string> files;
};

// A "forall" becomes a search for a counterexample, so its set is negated: "forall x . f x ! 0 <=
// 2" gives not[2] when it is the second member. Negating the forall cancels that and leaves a
// plain [1]. Query numbers run on through the whole property, not anew for each member.
TEST(CompileQlx, PlanStructures) {
  const std::vector<StructureCase> cases{
      {"universal over a network", "forall x . (forall i . 0 <= x ! i <= 1) => f x ! 0 >= 0", "not[1]", {"p-query1.txt"}},
      {"exists and forall", "(exists x . f x ! 0 >= 1) and (forall x . f x ! 0 <= 2)", "and([1], not[2])",
       {"p-query1.txt", "p-query2.txt"}},
      {"negated forall is one set", "not (forall x . f x ! 0 <= 2)", "[1]", {"p-query1.txt"}},
      {"network of constants", "f [0, 1] ! 0 >= 0", "[1]", {"p-query1.txt"}},
      {"forall forall is one set", "forall x (y : Rat) . 0 <= y <= 1 => f x ! 0 <= y", "not[1]", {"p-query1.txt"}},
      {"conjuncts keep their order", "(exists x . f x ! 0 >= 1) and (exists x . f x ! 0 >= 2) and (exists x . f x ! 0 >= 3)",
       "and([1], [2], [3])", {"p-query1.txt", "p-query2.txt", "p-query3.txt"}},
      {"disjuncts keep their order", "(exists x . f x ! 0 >= 1) or (forall x . f x ! 0 >= 2) or (exists x . f x ! 0 >= 3)",
       "or([1], not[2], [3])", {"p-query1.txt", "p-query2.txt", "p-query3.txt"}},
      {"decided without a network", "exists (x : Rat) . exists (y : Rat) . x <= y and y <= 1 and 0 <= x", "true", {}},
      {"decided false under forall", "forall (x : Rat) . x <= 1", "false", {}},
  };
  // Each case gets its own road, since all of them write the same file names, such as
  // p-query1.txt.
  for (const StructureCase& c : cases) {
    SCOPED_TRACE(c.name);
    QlxRoad road;
    road.network("f").network("g");
    try {
      road.compile(property(c.body));
    } catch (const CompileError& e) {
      // A compile error is reported under the case's name and the loop goes on, so one broken case
      // does not hide the others.
      ADD_FAILURE() << printedError(e);
      continue;
    }
    EXPECT_EQ(planSummary(road), c.plan);
    EXPECT_EQ(road.queryFiles(), c.files);
    // The index is expected for decided properties too, even though they leave no query file.
    EXPECT_TRUE(fs::exists(specificationCacheIndexFileName(road.out())));
  }
}

// The premise's bounds are kept and the conclusion is negated: f x ! 0 >= 0 turns into f x ! 0 <
// 0, which the Marabou file states as y0 <= 0.0. ElementsAre also fixes the order, each input's
// upper bound before its lower one, and allows no further line.
TEST(CompileQlx, QueriesOfAUniversalNetworkProperty) {
  QlxRoad road;
  road.network("f").network("g");
  road.compile(property("forall x . (forall i . 0 <= x ! i <= 1) => f x ! 0 >= 0"));
  EXPECT_THAT(assertions(road.file("p-query1.txt")),
              ElementsAre("x0 <= 1.0", "x0 >= 0.0", "x1 <= 1.0", "x1 >= 0.0", "y0 <= 0.0"));
}

TEST(CompileQlx, PositionsOfABooleanVector) {
  QlxRoad road(LoggingLevel::MinDetail);
  road.network("f").network("g");
  // "foreach" yields one boolean per index, so each of the two positions becomes a property with
  // its own plan, and its query numbers start again at 1.
  road.compile(property("foreach i . forall x . g x ! i >= 0", "Vector Bool 2"));
  EXPECT_EQ(planSummary(road, "p", {0}), "not[1]");
  EXPECT_EQ(planSummary(road, "p", {1}), "not[1]");
  EXPECT_EQ(road.queryFiles(), (std::vector<std::string>{"p!0-query1.txt", "p!1-query1.txt"}));
  // x has no bounds here, so the only assertion is the negated conclusion, on output 1 for
  // position 1.
  EXPECT_THAT(assertions(road.file("p!1-query1.txt")), ElementsAre("y1 <= 0.0"));
  // The prefix ends in "!" so that only the positions match, not the pass of the whole
  // declaration.
  EXPECT_EQ(road.messages("Starting property 'p!"),
            (std::vector<std::string>{"Starting property 'p!0'", "Starting property 'p!1'"}));
}

// Disequality appears when a universal property concludes with an equality: the counterexample
// search negates it.
TEST(CompileQlx, DisequalityPerFormat) {
  // The counterexample must satisfy f x ! 0 != 1, and the input bound stays as an ordinary
  // premise.
  const std::string scalar = property("forall x . 0 <= x ! 0 <= 1 => f x ! 0 == 1");
  {
    QlxRoad road;
    road.network("f").network("g");
    std::optional<CompileError> e = road.failure(scalar);
    ASSERT_TRUE(e);
    ASSERT_NE(e->as<errors::UnsupportedInequality>(), nullptr);
    EXPECT_THAT(printedError(*e), HasSubstr("spec.qlx:8:1: After compilation, property 'p' contains a `!=` which is "
                                            "not current supported by the Marabou query format. \n"));
    // The refusal must come before anything is left in the folder: neither a query file nor an
    // index that would present the run as complete.
    EXPECT_TRUE(road.queryFiles().empty());
    EXPECT_FALSE(fs::exists(specificationCacheIndexFileName(road.out())));
  }
  {
    QlxRoad road;
    road.network("f").network("g");
    road.compile(scalar, QueryFormatID::VNNLibQueries);
    // VNNLib gets the disequality as two queries, below 1 and above 1, in one negated set: the
    // property holds only if neither has a solution.
    EXPECT_EQ(planSummary(road), "not[1 2]");
    EXPECT_THAT(assertions(road.file("p-query1.txt")), testing::Contains("(assert (< (+ f_Y[0]) 1.0))"));
    EXPECT_THAT(assertions(road.file("p-query2.txt")), testing::Contains("(assert (> (+ f_Y[0]) 1.0))"));
  }
  {
    // Some element differs: each element below, then above.
    QlxRoad road;
    road.network("f").network("g");
    // g has two outputs, so g x != [1, 2] splits into 2 elements times 2 sides, which gives the
    // four queries.
    road.compile(property("forall x . 0 <= x ! 0 <= 1 => g x == [1, 2]"), QueryFormatID::VNNLibQueries);
    EXPECT_EQ(planSummary(road), "not[1 2 3 4]");
    std::vector<std::string> last;
    // The last assertion of each file is the one on the output, as the input's bounds are written
    // before it.
    for (const std::string& file : road.queryFiles()) last.push_back(assertions(road.file(file)).back());
    EXPECT_EQ(last, (std::vector<std::string>{"(assert (< (+ g_Y[0]) 1.0))", "(assert (> (+ g_Y[0]) 1.0))",
                                              "(assert (< (+ g_Y[1]) 2.0))", "(assert (> (+ g_Y[1]) 2.0))"}));
  }
}

// `text` is the whole message after "Error in ", because the test compares for equality and not
// for a part.
struct DiagnosisCase {
  const char* name;
  std::string body;
  std::string text;
};

// The diagnosis points at the property and at its evidence; "SPEC" stands for the specification's
// path.
TEST(CompileQlx, DiagnosesCarryThePropertysPositionAndTheEvidence) {
  const std::string alternatingFix = "Fix: try simplifying the specification to avoid the alternating quantifiers.";
  const std::string alternating =
      "SPEC:8:1: The property 'p' contains alternating 'forall' and 'exists' quantifiers which is not supported by "
      "the Marabou query format.\nIn particular:\n";
  // The columns follow from property(): in "p = exists x . forall y", "exists" covers columns 5 to
  // 10 and "forall" 16 to 21. In "p = exists (x : Rat) . x * x", the binder x is at column 13 and
  // the "*" at 26. Changing a body means counting them again.
  const std::vector<DiagnosisCase> cases{
      {"exists over forall", "exists x . forall y . f x ! 0 >= f y ! 0",
       alternating + "  1. the inner quantifier is the 'forall' located in SPEC:9:16-21\n"
                     "  2. which alternates with the outer 'exists' in SPEC:9:5-10\n" + alternatingFix},
      {"forall over exists", "forall x . exists y . f x ! 0 >= f y ! 0",
       alternating + "  1. the inner quantifier is the 'exists' located in SPEC:9:16-21\n"
                     "  2. which alternates with the outer 'forall' in SPEC:9:5-10\n" + alternatingFix},
      {"non-linear", "exists (x : Rat) . x * x >= 1",
       "SPEC:8:1: The property 'p' contains a non-linear constraint which is not supported by the Marabou query "
       "format.\nIn particular the multiplication in SPEC:9:26 involves\n"
       "  1. the quantified variable 'x' introduced in SPEC:9:13\n"
       "  2. which is used in the left hand side of the multiplication\nand\n"
       "  1. the quantified variable 'x' introduced in SPEC:9:13\n"
       "  2. which is used in the right hand side of the multiplication\n\n"
       "Fix: try rewriting the specification to avoid the non-linearity."},
  };
  for (const DiagnosisCase& c : cases) {
    SCOPED_TRACE(c.name);
    QlxRoad road;
    road.network("f").network("g");
    std::optional<CompileError> e = road.failure(property(c.body));
    ASSERT_TRUE(e);
    std::string expected = "Error in " + c.text;
    // The search starts from the front after each replacement, so it ends only if the inserted
    // path does not itself contain "SPEC".
    for (std::size_t k; (k = expected.find("SPEC")) != std::string::npos;)
      expected.replace(k, 4, road.resources.specification);
    EXPECT_EQ(printedError(*e), expected);
  }
}

// A number beyond the range of doubles is refused by the format when the query is written; the
// user reads it as an error of the specification, not as an internal fault.
TEST(CompileQlx, UnreadableNumberIsAUserError) {
  QlxRoad road;
  road.network("f").network("g");
  // The number is 1 followed by 400 zeros, or 10^400, while the largest double is about 1.8 *
  // 10^308.
  std::optional<CompileError> e = road.failure(property("forall x . f x ! 0 <= 1" + std::string(400, '0') + ".0"));
  ASSERT_TRUE(e);
  ASSERT_NE(e->as<errors::UnreadableQueryNumber>(), nullptr) << printedError(*e);
  EXPECT_TRUE(std::holds_alternative<UError>(details(*e)));
  const std::string text = printedError(*e);
  EXPECT_THAT(text, HasSubstr("Query 1 of property 'p' cannot be written in the Marabou query format"));
  EXPECT_THAT(text, testing::EndsWith("\nFix: Use a number within the range of double-precision floating point."));
  EXPECT_TRUE(road.queryFiles().empty());
  EXPECT_FALSE(fs::exists(specificationCacheIndexFileName(road.out())));
}

// The index is written last and whole: when its write fails (here the process may not write files
// of its size), the plans written before it stay, and neither the index nor a part of it remains.
TEST(CompileQlx, AFailedIndexWriteLeavesNoIndex) {
  QlxRoad road;
  road.network("f").network("g");
  // The property is decided without a network, so no query files are written and the small plan
  // precedes the index.
  CoreProg program = road.prepare(property("1 <= (2 : Rat)"));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Only the soft limit is lowered. The hard limit keeps its value, so the process may raise the
  // soft one again afterwards.
  rlimit small = old;
  small.rlim_cur = 200;  // above the decided plan's size, below the index's
  // By default SIGXFSZ ends the process; when it is ignored, the write fails with an error that
  // the code can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::optional<int> exitCode;
  try {
    compileToQueries(road.logger, road.console, queryFormats(QueryFormatID::MarabouQueries), program, road.resources,
                     road.out());
  } catch (const platform::ExitRequest& request) {
    exitCode = request.code;
  }
  // The limit and the handler belong to the whole process, so they are put back before the checks,
  // where a failure or a later test may need to write files.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(exitCode, 1);
  EXPECT_THAT(road.console.err, HasSubstr("Unable to write the verification cache to file"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(road.out())) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"p.qlx-plan"});
}

TEST(CompileQlx, DuplicateQuantifierNames) {
  QlxRoad road;
  road.network("f").network("g");
  // With y as the inner name, a property of this shape is decided without a network; here the
  // repeated name alone makes it fail.
  std::optional<CompileError> e = road.failure(property("exists (x : Rat) . exists (x : Rat) . x <= 1"));
  ASSERT_TRUE(e);
  ASSERT_NE(e->as<errors::DuplicateQuantifierNames>(), nullptr);
  EXPECT_THAT(printedError(*e), HasSubstr("contains multiple quantified variables with the name 'x'."));
}

// Division by a constant zero is a clear error, from the evaluator for constants and from the
// linear compilation for a user variable; never an abort in the arithmetic library.
TEST(CompileQlx, DivisionByZero) {
  // The three bodies divide a constant, a quantified variable and a network output, so the same
  // message is expected from different stages of the compilation.
  for (const std::string body : {"1 / 0 >= (1 : Rat)", "exists (x : Rat) . x / 0 >= 1", "forall x . f x ! 0 / 0 >= 1"}) {
    SCOPED_TRACE(body);
    QlxRoad road;
    road.network("f").network("g");
    try {
      road.compile(property(body));
      // Reached only when nothing was thrown.
      ADD_FAILURE() << "compiled";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Arithmetic error: division by zero");
    }
    EXPECT_FALSE(fs::exists(specificationCacheIndexFileName(road.out())));
  }
}

// f (g x): compiling f's input equality applies g, whose input equality is compiled in a second round.
TEST(CompileQlx, NestedNetworksAreCompiledInASecondRound) {
  QlxRoad road(LoggingLevel::MaxDetail);
  road.network("f").network("g");
  road.compile(property("forall x . f (g x) ! 0 >= 0"), QueryFormatID::VNNLibQueries);
  // The first round replaces f (g x) by an equality on f's input, whose right side still applies
  // g. That application gives the second equality, with plain x on its right.
  EXPECT_EQ(road.linesAfter("Network equalities generated:"), (std::vector<std::string>{"(==) f₀[input] (g x)", "(==) g₀[input] x"}));
  // Each equality is written as a difference equal to zero: f's input 0 minus g's output 0 is 0,
  // which feeds g's result into f. The matcher allows other assertions and any order.
  EXPECT_THAT(assertions(road.file("p-query1.txt")),
              testing::IsSupersetOf({"(assert (== (- (+ f_0_X[0]) g_1_Y[0]) 0.0))",
                                     "(assert (== (- (+ f_0_X[1]) g_1_Y[1]) 0.0))", "(assert (< (+ f_0_Y[0]) 0.0))"}));

  // Marabou takes one network per query.
  QlxRoad marabou;
  marabou.network("f").network("g");
  std::optional<CompileError> e = marabou.failure(property("forall x . f (g x) ! 0 >= 0"));
  ASSERT_TRUE(e);
  EXPECT_NE(e->as<errors::UnsupportedMultipleNetworkApplications>(), nullptr);
  EXPECT_THAT(printedError(*e), HasSubstr("This property involves the following network applications:\n  f g x\n  g x\n"));
}

TEST(CompileQlx, MultipleApplicationsAreNamedWithTheirArguments) {
  QlxRoad road;
  road.network("f").network("g");
  // One network applied to two arguments counts as two applications, so Marabou's limit applies
  // here as well. The message lists f y before f x, the reverse of the order in the body.
  std::optional<CompileError> e = road.failure(property("forall x y . f x ! 0 <= f y ! 0"));
  ASSERT_TRUE(e);
  EXPECT_THAT(printedError(*e), HasSubstr("network applications:\n  f y\n  f x\n"));
}

// Solving for y joins x <= y and y <= 1 into x <= 1. Solving for x then joins that with 0 <= x
// into 0 <= 1, which is true, so no variable is left.
TEST(CompileQlx, NestedExistentialsEliminateTheInnerVariableFirst) {
  QlxRoad road(LoggingLevel::MaxDetail);
  road.network("f").network("g");
  road.compile(property("exists (x : Rat) . exists (y : Rat) . x <= y and y <= 1 and 0 <= x"));
  EXPECT_EQ(road.messages("Solving for '"), (std::vector<std::string>{"Solving for 'y' in:", "Solving for 'x' in:"}));
  // Without a network, the list of network equalities is logged empty, once per variable.
  EXPECT_EQ(road.linesAfter("Network equalities generated:"), (std::vector<std::string>{"Solving for 'y' in:", "Solving for 'x' in:"}));
}

}  // namespace
}  // namespace quorlan::querydrivertest
