// Whole post-processing: partitions to numbered queries, written or printed, with their metadata.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Backend/Queries/PostProcessing/PostProcessing.hpp"
#include "Backend/Prelude/ResultWriter.hpp"
#include "Compile/Error.hpp"
#include "Platform/Exceptions.hpp"
#include "CostFixture.hpp"
#include "PostProcessingFixture.hpp"

namespace quorlan {
namespace {

using namespace metanettest;
using testing_support::RecordingLogger;
using testing_support::RecordingStdIO;

// f : [2] -> [1] applied once, with x0, x1 and y0 its element variables.
struct OneNet {
    GlobalCtx ctx;
    NetApp f;
    V x0, x1, y0;
    PropertyMetaData property;

    // The context and the property are given the same network name and shape. A test that adds a
    // differently named network to ctx therefore extends property.networkCtx as well. The name
    // serves both as the declared identifier and in the address that heads a printed query.
    explicit OneNet(QueryFormatID format = QueryFormatID::MarabouQueries, std::string name = "p",
                   std::vector<std::int64_t> indices = {}) {
        f = apply(ctx, "f", networkOf({2}, {1}));
        x0 = elementsOf(ctx, f.input)[0];
        x1 = elementsOf(ctx, f.input)[1];
        y0 = elementsOf(ctx, f.output)[0];
        property = PropertyMetaData{queryFormats(format), {{"f", networkOf({2}, {1})}},
                                    DeclarationSite{syntax::userIdentifier(name), noProvenance},
                                    PropertyAddress{0, name, std::move(indices)}, std::nullopt};
    }

    // 0 <= x0 <= 1, 0 <= x1 <= 1, and y0 compared with c.
    AssertionExpr bounded(const mpq_class& c) const {
        // Assertions have the form terms + constant <= 0, so an upper bound is stored with its
        // sign turned: x0 - 1 <= 0 is x0 <= 1, and y0 - c <= 0 is y0 <= c. A lower bound of 0 is
        // -x0 <= 0.
        return Conjunct(conjunctAllOf<AssertionExpr>({
            Query(rel(Relation::OLe, {{x0, -1}}, scalar(0))),
            Query(rel(Relation::OLe, {{x0, 1}}, scalar(-1))),
            Query(rel(Relation::OLe, {{x1, -1}}, scalar(0))),
            Query(rel(Relation::OLe, {{x1, 1}}, scalar(-1))),
            Query(rel(Relation::OLe, {{y0, 1}}, scalar(-c))),
        }));
    }
    // With no terms, the assertion is just k <= 0 and is decided by its constant: -1 makes it
    // true, 1 makes it false.
    static AssertionExpr constantAtom(const mpq_class& k) { return Query(rel(Relation::OLe, {}, scalar(k))); }
};

AssertionExpr disj(std::vector<AssertionExpr> xs) { return Disjunct(disjunctAllOf(std::move(xs))); }

// Lists the numbers given to the queries, in the order the result holds them. A trivial result
// gives an empty list, and the check comes first because there are then no queries to read.
std::vector<std::int64_t> numbers(const MaybeTrivial<DisjunctAll<QueryMetaData>>& r) {
    std::vector<std::int64_t> out;
    if (r.isTrivial()) return out;
    for (const QueryMetaData& q : r.payload().unDisjunctAll) out.push_back(q.queryAddress.second);
    return out;
}

// Makes a trace of a single reconstruction step for v. The tests use it as a partition key that
// differs from the empty trace and whose step can be recognised in the output.
CompilationTrace traceWith(const GlobalCtx& ctx, V v) {
    return CompilationTrace().cons(makeReconstructTensorVariable(v, lookupNetworkElementVariables(ctx, v)));
}

TEST(PostProcessing, NumbersTheQueriesThatAreNotDecided) {
    OneNet q;
    // An empty `trivial` means that queries are expected rather than a fixed truth value.
    // `printed` is held apart from `numbers` because the two can differ: with a true disjunct
    // beside a real query, the result is trivially true and lists no numbers, yet that query's
    // text has still been printed.
    struct Case {
        const char* name;
        Partitions partitions;
        std::optional<bool> trivial;
        std::vector<std::int64_t> numbers;
        std::size_t printed;
    };
    // The partitions are keyed by trace, so the second one needs a key other than the empty trace.
    const CompilationTrace later = traceWith(q.ctx, q.f.output);
    // A constant of 1 or 2 is a false atom and -1 is a true one. In the third case the false atom
    // sinks its whole conjunction before a number is drawn, so the two conjunctions after it get 1
    // and 2 and not 2 and 3.
    const std::vector<Case> cases = {
        {"three disjuncts", {{CompilationTrace(), disj({q.bounded(0), q.bounded(1), q.bounded(2)})}}, std::nullopt, {1, 2, 3}, 3},
        {"two partitions in trace order",
         {{later, disj({q.bounded(2), q.bounded(3)})}, {CompilationTrace(), disj({q.bounded(0), q.bounded(1)})}},
         std::nullopt, {1, 2, 3, 4}, 4},
        {"a false conjunction takes no number",
         {{CompilationTrace(), disj({Conjunct(conjunctAllOf<AssertionExpr>({q.bounded(0), OneNet::constantAtom(1)})), q.bounded(1), q.bounded(2)})}},
         std::nullopt, {1, 2}, 2},
        {"all false", {{CompilationTrace(), disj({OneNet::constantAtom(1), OneNet::constantAtom(2)})}}, false, {}, 0},
        {"true beside a query", {{CompilationTrace(), disj({OneNet::constantAtom(-1), q.bounded(1)})}}, true, {}, 1},
    };
    for (const auto& c : cases) {
        RecordingLogger logger(LoggingLevel::NoDetail);
        RecordingStdIO console;
        // A new supply for each case, because numbers are drawn from it as queries are compiled
        // and the expected lists start again at 1.
        Supply supply = Supply::countingFrom(1);
        const auto r = compilePartitionsToQueries(logger, console, supply, q.ctx, q.property, c.partitions);
        EXPECT_EQ(r.isTrivial() ? std::optional<bool>(r.trivialValue()) : std::nullopt, c.trivial) << c.name;
        EXPECT_EQ(numbers(r), c.numbers) << c.name;
        std::size_t printed = 0;
        // Counts the printed queries by their headings: a blank line and then the address, which
        // opens with the property name. Searching again from at + 1 moves past the match just
        // counted.
        for (std::size_t at = console.out.find("\n\n(p, "); at != std::string::npos; at = console.out.find("\n\n(p, ", at + 1)) ++printed;
        EXPECT_EQ(printed, c.printed) << c.name;
    }
}

TEST(PostProcessing, PrintsToStandardOutputWithoutAFolder) {
    // The index 1 appears in the printed address as p!1, and the supply starting at 2 shows that
    // the query number comes from the supply and not from the query's position.
    OneNet q(QueryFormatID::MarabouQueries, "p", {1});
    RecordingLogger logger(LoggingLevel::NoDetail);
    RecordingStdIO console;
    Supply supply = Supply::countingFrom(2);
    const auto r = compilePartitionsToQueries(logger, console, supply, q.ctx, q.property, {{CompilationTrace(), q.bounded(0)}});
    ASSERT_EQ(numbers(r), (std::vector<std::int64_t>{2}));
    // For each input the upper bound is printed before the lower one, although bounded() lists the
    // lower one first. The stored form -x0 <= 0 is printed as x0 >= 0.0, with the variable's sign
    // made positive.
    EXPECT_EQ(console.out, "\n\n(p!1, 2)\nx0 <= 1.0\nx0 >= 0.0\nx1 <= 1.0\nx1 >= 0.0\ny0 <= 0.0\n");

    // A tuple wider than the page breaks after the address; query lines are never re-wrapped.
    const std::string longName(90, 'q');
    OneNet wide(QueryFormatID::MarabouQueries, longName);
    RecordingStdIO console2;
    Supply supply2 = Supply::countingFrom(2);
    const TensorAssertion longLine = rel(Relation::OLe, {{wide.x0, mpq_class(1, 3)}, {wide.x1, mpq_class(1, 7)}, {wide.y0, mpq_class(1, 9)}}, scalar(0));
    compilePartitionsToQueries(logger, console2, supply2, wide.ctx, wide.property,
                               {{CompilationTrace(), Conjunct(conjunctAllOf<AssertionExpr>({wide.bounded(0), Query(longLine)}))}});
    // The first 95 characters are two newlines, "( ", the 90 letters of the name and the newline
    // of the break; the next six hold the rest of the tuple.
    EXPECT_EQ(console2.out.substr(0, 2 + 2 + longName.size() + 1), "\n\n( " + longName + "\n");
    EXPECT_EQ(console2.out.substr(2 + 2 + longName.size() + 1, 6), ", 2 )\n");
}

TEST(PostProcessing, LongQueryLinesAreNeverRewrapped) {
    GlobalCtx ctx;
    const NetApp h = apply(ctx, "h", networkOf({6}, {1}));
    OneNet q;
    // The assertion is about h in the separate context above, so q lends just its property, and
    // the network listed there has to be h instead of f.
    q.property.networkCtx = {{"h", networkOf({6}, {1})}};
    Terms terms;
    for (V x : elementsOf(ctx, h.input)) terms.emplace_back(x, mpq_class(1, 3));
    RecordingLogger logger(LoggingLevel::NoDetail);
    RecordingStdIO console;
    Supply supply = Supply::countingFrom(1);
    // The constant -1 moves to the other side when printed, which is why the line is expected to
    // hold "<= 1.0".
    compilePartitionsToQueries(logger, console, supply, ctx, q.property, {{CompilationTrace(), Query(rel(Relation::OLe, terms, scalar(-1)))}});
    // One line holds the whole assertion, however long.
    std::istringstream lines(console.out);
    std::string line, longest;
    while (std::getline(lines, line))
        if (line.size() > longest.size()) longest = line;
    // Looking for the first and last variable and the bound in the same line shows that it was not
    // split, since any break would put one of them elsewhere.
    EXPECT_GT(longest.size(), 80u);
    for (const char* name : {"x0", "x5", "<= 1.0"}) EXPECT_NE(longest.find(name), std::string::npos) << longest;
}

TEST(PostProcessing, WritesQueryFilesAndTheVariableStore) {
    OneNet q(QueryFormatID::MarabouQueries, "safe");
    testing_support::TemporaryFolder folder;
    // Setting a location sends the queries to files in that folder, so the console has to stay
    // empty.
    q.property.outputLocation = folder.path().string();
    RecordingLogger logger(LoggingLevel::NoDetail);
    RecordingStdIO console;
    Supply supply = Supply::countingFrom(1);
    const auto r = compilePartitionsToQueries(logger, console, supply, q.ctx, q.property, {{CompilationTrace(), q.bounded(0)}});
    ASSERT_FALSE(r.isTrivial());
    EXPECT_TRUE(console.out.empty());
    // The file name is made from the property name and the query number. Binary mode keeps the
    // line ends as they were written, so that the comparison below is exact.
    std::ifstream in(folder.path() / "safe-query1.txt", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // The same lines as in the printed form, but without the address heading and without a newline
    // at the end; the file starts with the header for the format instead.
    const std::string body = "x0 <= 1.0\nx0 >= 0.0\nx1 <= 1.0\nx1 >= 0.0\ny0 <= 0.0";
    EXPECT_EQ(content.str(), platform::layoutAsText(prependfileHeader(platform::text(body), queryFormats(QueryFormatID::MarabouQueries).queryOutputFormat)));
    const VariableStore& store = r.payload().unDisjunctAll.begin()->variableStore;
    // The store maps each name used in the query text back to the level of its element variable,
    // outputs as well as inputs.
    EXPECT_EQ(store.queryVariableMapping,
              (std::map<std::string, NetworkIOElementVariable>{{"x0", NetworkIOElementVariable(toLv(q.x0))},
                                                              {"x1", NetworkIOElementVariable(toLv(q.x1))},
                                                              {"y0", NetworkIOElementVariable(toLv(q.y0))}}));
}

TEST(PostProcessing, MultipleApplicationsDependOnTheFormat) {
    for (QueryFormatID format : {QueryFormatID::MarabouQueries, QueryFormatID::VNNLibQueries}) {
        OneNet q(format);
        const NetApp f1 = apply(q.ctx, "f", networkOf({2}, {1}));
        // Constrains the output of the second application too, with nothing that equates the two
        // inputs, so the applications can't be merged and both remain in the query.
        const AssertionExpr both = Conjunct(conjunctAllOf<AssertionExpr>(
            {q.bounded(0), Query(rel(Relation::OLe, {{elementsOf(q.ctx, f1.output)[0], 1}}, scalar(0)))}));
        RecordingLogger logger(LoggingLevel::NoDetail);
        RecordingStdIO console;
        Supply supply = Supply::countingFrom(1);
        if (format == QueryFormatID::VNNLibQueries) {
            const auto r = compilePartitionsToQueries(logger, console, supply, q.ctx, q.property, {{CompilationTrace(), both}});
            ASSERT_FALSE(r.isTrivial());
            EXPECT_EQ(r.payload().unDisjunctAll.begin()->metaNetwork.size(), 2u);
            // Each declared network's names are the ones the assertions use.
            EXPECT_NE(console.out.find("(declare-network f_0"), std::string::npos) << console.out;
            // q.f is the older application of f, so the second listed: f_1.
            EXPECT_NE(console.out.find("(assert (<= (+ f_1_X[0]) 1.0))"), std::string::npos) << console.out;
            EXPECT_NE(console.out.find("(assert (<= (+ f_0_Y[0]) 0.0))"), std::string::npos) << console.out;
            continue;
        }
        // Marabou queries accept a single application, so the same conjunction that VNNLib prints
        // has to end in an error here.
        try {
            compilePartitionsToQueries(logger, console, supply, q.ctx, q.property, {{CompilationTrace(), both}});
            FAIL() << "expected UnsupportedMultipleNetworkApplications";
        } catch (const CompileError& e) {
            ASSERT_EQ(compileErrorKindName(e), "UnsupportedMultipleNetworkApplications");
            const auto& error = *e.as<errors::UnsupportedMultipleNetworkApplications>();
            EXPECT_EQ(error.queryFormat, QueryFormatID::MarabouQueries);
            // One name for each entry of the bound context, whether or not the assertions use it.
            EXPECT_EQ(error.boundNames.size(), q.ctx.globalBoundVarCtx.size());
            // Newest first, as the printer reads a bound context: the oldest entry comes last.
            EXPECT_EQ(error.boundNames.back(), "f₀[input]");
            ASSERT_EQ(error.applications.size(), 2u);
            EXPECT_EQ(error.applications[0].first, "f");
        }
        // The error has to come before any query text is printed.
        EXPECT_TRUE(console.out.empty());
    }

    // Two networks applied once each under VNNLib: every name is declared.
    {
        OneNet q(QueryFormatID::VNNLibQueries);
        const NetApp g = apply(q.ctx, "g", networkOf({1}, {1}));
        // The constructor lists f alone, so g is added to the property to match the context.
        q.property.networkCtx.emplace("g", networkOf({1}, {1}));
        const AssertionExpr both = Conjunct(conjunctAllOf<AssertionExpr>(
            {q.bounded(0), Query(rel(Relation::OLe, {{elementsOf(q.ctx, g.input)[0], 1}}, scalar(0))),
             Query(rel(Relation::OLe, {{elementsOf(q.ctx, g.input)[0], -1}}, scalar(0)))}));
        RecordingLogger logger(LoggingLevel::NoDetail);
        RecordingStdIO console;
        Supply supply = Supply::countingFrom(1);
        compilePartitionsToQueries(logger, console, supply, q.ctx, q.property, {{CompilationTrace(), both}});
        // The number in a name runs over all applications and does not restart for each network,
        // so the one application of g is g_1 and not g_0.
        for (const char* expected : {"(declare-network f_0", "(declare-network g_1", "(+ f_0_X[0])", "(+ g_1_X[0])"})
            EXPECT_NE(console.out.find(expected), std::string::npos) << expected << "\n" << console.out;
    }

    // No application at all under Marabou.
    GlobalCtx ctx = addUserVarToGlobalContext("u", {}, emptyGlobalCtx()).second;
    // Again q supplies only the property; the context passed below holds the user variable u and
    // no application.
    OneNet q;
    RecordingLogger logger(LoggingLevel::NoDetail);
    RecordingStdIO console;
    Supply supply = Supply::countingFrom(1);
    try {
        compilePartitionsToQueries(logger, console, supply, ctx, q.property,
                                   {{CompilationTrace(), Query(rel(Relation::OLe, {{var(0), 1}}, scalar(0)))}});
        FAIL() << "expected a developer error";
    } catch (const platform::DeveloperError& e) {
        // A query without any application is reported as a developer error and not as a compile
        // error, so the other kind of exception would escape this handler.
        EXPECT_NE(std::string(e.what()).find("Empty"), std::string::npos);
    }
}

TEST(PostProcessing, TraceIsTensorStepsThenMergeStepsThenPartitionSteps) {
    OneNet q;
    const NetApp f1 = apply(q.ctx, "f", networkOf({2}, {1}));
    const V y1 = elementsOf(q.ctx, f1.output)[0];
    // The equality between the two whole inputs, f.input - f1.input = 0, lets the second
    // application be merged into the first. The bound on y1 means that the merged application's
    // output is in use as well.
    const AssertionExpr merged = Conjunct(conjunctAllOf<AssertionExpr>(
        {q.bounded(0), Query(rel(Relation::OEq, {{q.f.input, 1}, {f1.input, -1}}, syntax::ConstantTensor<mpq_class>({2}, 0))),
         Query(rel(Relation::OLe, {{y1, 1}}, scalar(0)))}));
    // Stands for steps recorded before post-processing. Its one step rebuilds f₀[input], so it can
    // be found again at the end of the combined trace.
    const CompilationTrace k = traceWith(q.ctx, q.f.input);
    RecordingLogger logger(LoggingLevel::NoDetail);
    RecordingStdIO console;
    Supply supply = Supply::countingFrom(1);
    const auto r = compilePartitionsToQueries(logger, console, supply, q.ctx, q.property, {{k, merged}});
    ASSERT_FALSE(r.isTrivial());
    const QueryMetaData& meta = *r.payload().unDisjunctAll.begin();
    EXPECT_EQ(meta.metaNetwork.size(), 1u);
    std::vector<std::string> kinds;
    for (const CompilationStep& s : meta.variableCompilationTrace.reconstructionSteps) {
        // S marks a solved equality and R a rebuilt tensor. Any other kind of step makes std::get
        // throw, which fails the test.
        if (const auto* e = std::get_if<SolveEquality>(&s)) kinds.push_back("S " + nameOf(q.ctx, e->variable));
        else kinds.push_back("R " + nameOf(q.ctx, std::get<InternalReconstructTensorVariable>(s).variable));
    }
    // The first two steps rebuild the tensors of the application that is left, the two S steps
    // recover the output and input of the merged one, and the last is the step of the partition's
    // own trace.
    EXPECT_EQ(kinds, (std::vector<std::string>{"R f₀[input]", "R f₀[output]", "S f₁[output]", "S f₁[input]", "R f₀[input]"}));
    // The stored form keeps that order.
    const std::string json = platform::writeJsonCompact(toJson(meta));
    // Each search finds the first occurrence, so this compares the first R step with the first S
    // step.
    EXPECT_LT(json.find("InternalReconstructTensorVariable"), json.find("SolveEquality")) << json;
}

TEST(PostProcessing, ConstantRelationsAndZeroCoefficientsAreGuarded) {
    OneNet q;
    // Full detail, so that a message about a trivial assertion would be recorded; at a lower level
    // the count of 0 below would prove nothing.
    RecordingLogger logger(LoggingLevel::MaxDetail);
    RecordingStdIO console;
    Supply supply = Supply::countingFrom(1);
    // The atom -1 <= 0 is true and drops out of the conjunction. The last assertion is 0*x0 + y0
    // <= 0, whose zero term must not reach the text.
    const AssertionExpr withConstant = Conjunct(conjunctAllOf<AssertionExpr>(
        {q.bounded(0), OneNet::constantAtom(-1), Query(rel(Relation::OLe, {{q.x0, 0}, {q.y0, 1}}, scalar(0)))}));
    const auto r = compilePartitionsToQueries(logger, console, supply, q.ctx, q.property, {{CompilationTrace(), withConstant}});
    EXPECT_EQ(numbers(r), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(logger.count("Found trivial assertion"), 0u);
    // The line for y0 appears twice: once from bounded(0) and once from the assertion with the
    // zero coefficient, which is printed as a bound on y0 alone.
    EXPECT_EQ(console.out, "\n\n(p, 1)\nx0 <= 1.0\nx0 >= 0.0\nx1 <= 1.0\nx1 >= 0.0\ny0 <= 0.0\ny0 <= 0.0\n");
}

TEST(PostProcessing, DebugOutputOnlyAtMaxDetail) {
    // Two applications of f, so that the equality passes run.
    OneNet q(QueryFormatID::VNNLibQueries);
    // The inputs are not equated, so both applications reach the final query, which the Marabou
    // format would reject.
    const NetApp f1 = apply(q.ctx, "f", networkOf({2}, {1}));
    const AssertionExpr both = Conjunct(conjunctAllOf<AssertionExpr>(
        {q.bounded(0), Query(rel(Relation::OLe, {{elementsOf(q.ctx, f1.output)[0], 1}}, scalar(0)))}));
    // There is one partition, one conjunction and one network name, so each of these passes is
    // expected to be logged exactly once.
    const std::vector<std::string> passes = {
        "Starting compiling partition", "Starting compiling potential query", "Starting eliminating remaining tensor assertions",
        "Starting compiling query 1", "Starting network variable bounds checks", "Starting checking for redundant network applications",
        "Starting checking applications of network 'f'", "Starting search for tensor input equalities",
        "Starting search for tensor element input equalities", "Calculating equalities at index 0"};
    // The second level shows that the messages are tied to MaxDetail itself: one step lower,
    // nothing at all is logged.
    for (LoggingLevel level : {LoggingLevel::MaxDetail, LoggingLevel::MidDetail}) {
        RecordingLogger logger(level);
        RecordingStdIO console;
        Supply supply = Supply::countingFrom(1);
        compilePartitionsToQueries(logger, console, supply, q.ctx, q.property, {{CompilationTrace(), both}});
        for (const std::string& pass : passes)
            EXPECT_EQ(logger.count(pass), level == LoggingLevel::MaxDetail ? 1u : 0u) << pass;
        if (level != LoggingLevel::MaxDetail) {
            EXPECT_TRUE(logger.messages.empty());
        }
    }
}

TEST(PostProcessing, ImageSizedQuerySet) {
    // 784 input elements give each of the nine conjunctions 1568 element bounds, 17 tensor
    // equalities and one output comparison.
    const CostFixture fixture = makeCostFixture(784);
    RecordingLogger logger(LoggingLevel::NoDetail);
    RecordingStdIO console;
    Supply supply = Supply::countingFrom(1);
    const auto r = compilePartitionsToQueries(logger, console, supply, fixture.ctx, fixture.property, fixture.partitions);
    ASSERT_FALSE(r.isTrivial());
    EXPECT_EQ(numbers(r), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (const QueryMetaData& q : r.payload().unDisjunctAll) {
        // The equalities tie all 18 inputs together, so every application is merged into one.
        // Without that, a Marabou query would be refused.
        EXPECT_EQ(q.metaNetwork.size(), 1u);
        // 17 merged applications, an input and an output step each.
        std::size_t solved = 0;
        for (const auto& s : q.variableCompilationTrace.reconstructionSteps) solved += std::holds_alternative<SolveEquality>(s);
        EXPECT_EQ(solved, 34u);
        // 784 inputs and 10 outputs of the application that is left; the variables of the merged
        // ones are not in the store.
        EXPECT_EQ(q.variableStore.queryVariableMapping.size(), 794u);
    }
}

}  // namespace
}  // namespace quorlan
