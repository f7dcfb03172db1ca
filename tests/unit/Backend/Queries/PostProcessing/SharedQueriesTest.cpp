// The queries of one partition share their post-processing (the meta-network calculation, the
// finished assertions, the names and the Marabou lines) unless the detailed log is on. Each query
// must come out exactly as when it is worked out alone: the same text, metadata and warnings.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Backend/Queries/MetaNetworkCalculation/MetaNetwork.hpp"
#include "Backend/Queries/PostProcessing/PostProcessing.hpp"
#include "Compile/Error.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Warning.hpp"
#include "PostProcessingFixture.hpp"

namespace quorlan::postsharetest {
namespace {

using namespace metanettest;
using testing_support::RecordingLogger;
using testing_support::RecordingStdIO;

// A copy of ctx whose entries, listed oldest first, are changed by `edit`.
template <class Edit>
GlobalCtx withEntries(const GlobalCtx& ctx, Edit edit) {
    VariableEntries::Block entries;
    for (std::size_t level = 0; level < ctx.globalBoundVarCtx.size(); ++level)
        entries.push_back(ctx.globalBoundVarCtx[level]);
    edit(entries);
    GlobalCtx out = ctx;
    out.globalBoundVarCtx = VariableEntries();
    out.globalBoundVarCtx.append(std::make_shared<const VariableEntries::Block>(std::move(entries)));
    return out;
}

// Two applications of f : [2] -> [2] on the same input and one of g : [2] -> [1].
struct Nets {
    GlobalCtx ctx;
    NetApp f0, f1, g;
    std::vector<V> x0, x1, y0, y1, xg, yg;
    NetworkContextInfo fInfo = networkOf({2}, {2});
    NetworkContextInfo gInfo = networkOf({2}, {1});

    Nets() {
        f0 = apply(ctx, "f", fInfo);
        f1 = apply(ctx, "f", fInfo);
        g = apply(ctx, "g", gInfo);
        x0 = elementsOf(ctx, f0.input);
        x1 = elementsOf(ctx, f1.input);
        y0 = elementsOf(ctx, f0.output);
        y1 = elementsOf(ctx, f1.output);
        xg = elementsOf(ctx, g.input);
        yg = elementsOf(ctx, g.output);
    }

    PropertyMetaData property(QueryFormatID format) const {
        return PropertyMetaData{queryFormats(format), {{"f", fInfo}, {"g", gInfo}},
                                DeclarationSite{syntax::userIdentifier("p"), noProvenance}, PropertyAddress{0, "p", {}},
                                std::nullopt};
    }

    static AssertionExpr atom(Relation r, Terms terms, const mpq_class& k) { return Query(rel(r, std::move(terms), scalar(k))); }
    AssertionExpr inputsEqual() const {
        return Query(rel(Relation::OEq, {{f0.input, 1}, {f1.input, -1}}, syntax::ConstantTensor<mpq_class>({2}, 0)));
    }
    // Bounds on the elements of an input, built once so that every conjunction shares them.
    static std::vector<AssertionExpr> boxes(const std::vector<V>& xs, const mpq_class& lo, const mpq_class& hi) {
        std::vector<AssertionExpr> out;
        for (V x : xs) {
            out.push_back(atom(Relation::OLe, {{x, -1}}, lo));
            out.push_back(atom(Relation::OLe, {{x, 1}}, -hi));
        }
        return out;
    }
};

AssertionExpr conj(std::vector<AssertionExpr> xs) { return Conjunct(conjunctAllOf(std::move(xs))); }
AssertionExpr disj(std::vector<AssertionExpr> xs) { return Disjunct(disjunctAllOf(std::move(xs))); }

// Shared atoms conjoined with a disjunction: the normal form's conjunctions hold the same atoms.
AssertionExpr sharedWith(std::vector<AssertionExpr> shared, std::vector<AssertionExpr> alternatives) {
    shared.push_back(disj(std::move(alternatives)));
    return conj(std::move(shared));
}

struct Outcome {
    std::string console;
    std::vector<std::string> queries;  // the stored form of each query's metadata
    std::string warnings;
    std::string trivial;
    std::string failure;
};

Outcome run(LoggingLevel level, const GlobalCtx& ctx, const PropertyMetaData& property, const Partitions& partitions) {
    RecordingLogger logger(level);
    RecordingStdIO console;
    Supply supply = Supply::countingFrom(1);
    Outcome out;
    std::optional<MaybeTrivial<DisjunctAll<QueryMetaData>>> result;
    try {
        result.emplace(compilePartitionsToQueries(logger, console, supply, ctx, property, partitions));
    } catch (const CompileError&) {
        out.failure = "compile error";
    } catch (const std::exception& e) {
        out.failure = e.what();
    }
    out.console = console.out;
    out.warnings = platform::layoutAsText(pretty(groupWarnings(logger.warnings)));
    if (!result) return out;
    const auto& r = *result;
    if (r.isTrivial()) {
        out.trivial = r.trivialValue() ? "true" : "false";
    } else {
        for (const QueryMetaData& q : r.payload().unDisjunctAll) out.queries.push_back(platform::writeJsonCompact(toJson(q)));
    }
    return out;
}

TEST(SharedQueries, EveryQueryIsAsWhenWorkedOutAlone) {
    const Nets n;
    const std::vector<AssertionExpr> box0 = Nets::boxes(n.x0, 0, 1);
    const std::vector<AssertionExpr> boxG = Nets::boxes(n.xg, -1, 1);
    const std::vector<AssertionExpr> box1 = Nets::boxes(n.x1, mpq_class(1, 4), 2);
    const AssertionExpr eq = n.inputsEqual();
    const AssertionExpr zeroTerm = Nets::atom(Relation::OLe, {{n.x0[0], 0}, {n.x0[1], 1}}, -1);
    const AssertionExpr outputsDiffer = Nets::atom(Relation::OLt, {{n.y0[0], 1}, {n.y1[0], -1}}, 0);
    struct Case {
        std::string name;
        Partitions partitions;
    };
    const std::vector<Case> cases = {
        {"merged applications, several output comparisons",
         {{CompilationTrace(),
           sharedWith({box0[0], box0[1], box0[2], box0[3], eq},
                      {Nets::atom(Relation::OLe, {{n.y0[0], 1}, {n.y1[1], -1}}, 0),
                       Nets::atom(Relation::OLt, {{n.y1[0], 1}, {n.y0[1], -1}}, 0),
                       Nets::atom(Relation::OLe, {{n.y1[1], 2}}, mpq_class(1, 3))})}}},
        {"the equalities differ between conjunctions",
         {{CompilationTrace(),
           sharedWith({box0[0], box0[1], box0[2], box0[3]},
                      {conj({eq, Nets::atom(Relation::OLe, {{n.y1[0], 1}}, 0)}), Nets::atom(Relation::OLe, {{n.y0[0], 1}}, 0),
                       conj({eq, Nets::atom(Relation::OLe, {{n.y0[1], -1}, {n.y1[1], 1}}, 0)})})}}},
        {"a shared atom the merge decides, true or false",
         {{CompilationTrace(),
           sharedWith({box0[0], box0[1], box0[2], box0[3], eq},
                      {Nets::atom(Relation::OLe, {{n.y0[0], 1}, {n.y1[0], -1}}, 0), outputsDiffer,
                       conj({outputsDiffer, Nets::atom(Relation::OLe, {{n.y0[1], 1}}, 0)}),
                       Nets::atom(Relation::OLe, {{n.y1[1], 1}}, 0)})}}},
        {"zero coefficients and constants",
         {{CompilationTrace(),
           sharedWith({box0[0], box0[1], box0[2], box0[3], zeroTerm, Nets::atom(Relation::OLe, {}, -1)},
                      {Nets::atom(Relation::OLe, {{n.y0[0], 1}}, 0), Nets::atom(Relation::OLe, {{n.y0[0], 0}}, 1),
                       conj({zeroTerm, Nets::atom(Relation::OLe, {{n.y0[1], -1}}, 2)})})}}},
        {"the applications change between conjunctions",
         {{CompilationTrace(),
           disj({conj({box0[0], box0[1], box0[2], box0[3], Nets::atom(Relation::OLe, {{n.y0[0], 1}}, 0)}),
                 conj({boxG[0], boxG[1], boxG[2], boxG[3], Nets::atom(Relation::OLe, {{n.yg[0], 1}}, 0)}),
                 conj({box0[0], box0[1], box0[2], box0[3], Nets::atom(Relation::OLe, {{n.y0[1], 1}}, 0)})})}}},
        {"two partitions share atoms",
         {{CompilationTrace(), sharedWith({box0[0], box0[1], box0[2], box0[3]}, {Nets::atom(Relation::OLe, {{n.y0[0], 1}}, 0)})},
          {CompilationTrace().cons(makeReconstructTensorVariable(n.f0.input, lookupNetworkElementVariables(n.ctx, n.f0.input))),
           sharedWith({box0[0], box0[1], box0[2], box0[3]},
                      {Nets::atom(Relation::OLe, {{n.y0[0], 1}}, 0), Nets::atom(Relation::OLt, {{n.y0[1], -1}}, 0)})}}},
        // 2·x <= 1 and x <= 1 tie in the order (coefficients are not compared): a new assertion
        // must fall among the shared ones by its place in the query, before or after them.
        {"new assertions tie with shared ones",
         {{CompilationTrace(),
           conj({box0[0], box0[1],
                 disj({Nets::atom(Relation::OLe, {{n.x0[0], 2}}, -1), Nets::atom(Relation::OLe, {{n.x0[1], 3}}, -1),
                       conj({Nets::atom(Relation::OLe, {{n.y0[0], 1}}, 0), Nets::atom(Relation::OLe, {{n.x0[0], 1}}, -1)})}),
                 box0[2], box0[3], Nets::atom(Relation::OLe, {{n.y0[1], 1}}, 0),
                 disj({Nets::atom(Relation::OLe, {{n.x0[1], 5}}, -1), Nets::atom(Relation::OLe, {{n.y0[1], 4}}, 0)})})}}},
        // Bounds on the elements of both merged inputs: those of the removed application are
        // renamed to the retained one's, with coefficients other than 1 and a bound on the whole
        // input tensor among them.
        {"bounds on both merged inputs",
         {{CompilationTrace(),
           sharedWith({box0[0], box0[1], eq, box1[2], box1[3], Nets::atom(Relation::OLe, {{n.x1[0], 3}}, -2),
                       Nets::atom(Relation::OLe, {{n.x1[1], mpq_class(-1, 2)}}, 1),
                       Query(rel(Relation::OLe, {{n.f1.input, 1}}, syntax::ConstantTensor<mpq_class>({2}, -4)))},
                      {Nets::atom(Relation::OLe, {{n.y0[0], 1}, {n.y1[1], -1}}, 0),
                       Nets::atom(Relation::OLe, {{n.y1[0], 2}}, mpq_class(1, 3)), Nets::atom(Relation::OLe, {{n.x0[1], 1}}, 0)})}}},
        // Bounds on one variable that tie on every key but their constants: lower bounds (negative
        // coefficients, reversed when finished) among themselves, and equalities of either sign.
        {"bounds on one variable tie but for their constants",
         {{CompilationTrace(),
           sharedWith({Nets::atom(Relation::OLe, {{n.x0[0], -1}}, 1), Nets::atom(Relation::OLe, {{n.x0[0], -2}}, 1),
                       Nets::atom(Relation::OEq, {{n.x0[1], 1}}, -3), box0[0], Nets::atom(Relation::OEq, {{n.x0[1], -2}}, 4)},
                      {Nets::atom(Relation::OLe, {{n.y0[0], 1}}, 0),
                       conj({Nets::atom(Relation::OLe, {{n.x0[0], -3}}, 2),
                             Nets::atom(Relation::OLt, {{n.x0[0], -1}}, mpq_class(1, 2)), box0[1]})})}}},
        // The bounds on the inputs differ from query to query, and so do the warnings.
        {"the input bounds differ between conjunctions",
         {{CompilationTrace(),
           sharedWith({box0[0], Nets::atom(Relation::OLe, {{n.y0[0], 1}}, 0)},
                      {Nets::atom(Relation::OLe, {{n.x0[0], 1}}, -1), box0[1],
                       conj({box0[1], box0[2], box0[3]}), conj({box0[1], box0[2], Nets::atom(Relation::OEq, {{n.x0[1], 1}}, 0)}),
                       conj({box0[2], box0[3]})})}}},
    };
    for (QueryFormatID format : {QueryFormatID::MarabouQueries, QueryFormatID::VNNLibQueries}) {
        const PropertyMetaData property = n.property(format);
        for (const Case& c : cases) {
            const std::string name = c.name + " / " + show(format);
            const Outcome alone = run(LoggingLevel::MaxDetail, n.ctx, property, c.partitions);
            const Outcome shared = run(LoggingLevel::NoDetail, n.ctx, property, c.partitions);
            EXPECT_EQ(shared.console, alone.console) << name;
            EXPECT_EQ(shared.queries, alone.queries) << name;
            EXPECT_EQ(shared.warnings, alone.warnings) << name;
            EXPECT_EQ(shared.trivial, alone.trivial) << name;
            EXPECT_EQ(shared.failure, alone.failure) << name;
            EXPECT_EQ(alone.failure, "") << name;
            EXPECT_FALSE(alone.queries.empty()) << name;
        }
    }
}

// Properties compiled one after another store each its own context's names, also when a context
// has as many variables as the previous one but another name among them.
TEST(SharedQueries, EachPropertyStoresItsOwnContextNames) {
    const Nets n;
    const GlobalCtx renamed = withEntries(n.ctx, [](VariableEntries::Block& e) { e.front().variableName += "'"; });
    const GlobalCtx longer = withEntries(n.ctx, [](VariableEntries::Block& e) {
        e.push_back(e.back());
        e.back().variableName = "extra";
    });
    const std::vector<AssertionExpr> box0 = Nets::boxes(n.x0, 0, 1);
    const Partitions partitions = {
        {CompilationTrace(), sharedWith({box0[0], box0[1], box0[2], box0[3]}, {Nets::atom(Relation::OLe, {{n.y0[0], 1}}, 0),
                                                                               Nets::atom(Relation::OLe, {{n.y0[1], 1}}, 0)})}};
    const PropertyMetaData property = n.property(QueryFormatID::MarabouQueries);
    for (const GlobalCtx* ctx : std::vector<const GlobalCtx*>{&n.ctx, &n.ctx, &renamed, &n.ctx, &longer, &renamed}) {
        RecordingLogger logger(LoggingLevel::NoDetail);
        RecordingStdIO console;
        Supply supply = Supply::countingFrom(1);
        const auto result = compilePartitionsToQueries(logger, console, supply, *ctx, property, partitions);
        ASSERT_FALSE(result.isTrivial());
        for (const QueryMetaData& q : result.payload().unDisjunctAll)
            EXPECT_EQ(q.variableStore.quorlanVariableCtx.get(), completeNamedCtx(*ctx));
    }
}

// What a property's queries share with the same applications is kept for the next property only
// while it would come out the same: properties compiled one after another, each with the same
// names in its context, come out as when worked out alone.
TEST(SharedQueries, EachPropertyIsAsWhenWorkedOutAloneAfterAnother) {
    const Nets n;
    // The same names, but two input elements at each other's indices.
    const GlobalCtx swapped = withEntries(n.ctx, [&](VariableEntries::Block& e) {
        std::swap(e[static_cast<std::size_t>(toLv(n.x0[0]).unLv)].parentVariable->second,
                  e[static_cast<std::size_t>(toLv(n.x0[1]).unLv)].parentVariable->second);
    });
    GlobalCtx users = n.ctx;
    users.userTensorVariables.insert(n.x1[0]);
    PropertyMetaData otherFile = n.property(QueryFormatID::MarabouQueries);
    otherFile.networkCtx.at("f").networkFilepath += ".other";
    const std::vector<AssertionExpr> box0 = Nets::boxes(n.x0, 0, 1);
    const Partitions partitions = {
        {CompilationTrace(), sharedWith({box0[0], box0[1], box0[2], box0[3], n.inputsEqual()},
                                        {Nets::atom(Relation::OLe, {{n.y0[0], 1}, {n.y1[1], -1}}, 0),
                                         Nets::atom(Relation::OLe, {{n.y1[1], 1}}, mpq_class(1, 2))})}};
    const PropertyMetaData marabou = n.property(QueryFormatID::MarabouQueries);
    const PropertyMetaData vnnlib = n.property(QueryFormatID::VNNLibQueries);
    const std::vector<std::pair<const GlobalCtx*, const PropertyMetaData*>> runs = {
        {&n.ctx, &marabou}, {&n.ctx, &marabou}, {&n.ctx, &vnnlib},   {&n.ctx, &marabou}, {&swapped, &marabou},
        {&n.ctx, &marabou}, {&users, &marabou}, {&n.ctx, &otherFile}, {&n.ctx, &marabou},
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& [ctx, property] = runs[i];
        const Outcome alone = run(LoggingLevel::MaxDetail, *ctx, *property, partitions);
        const Outcome shared = run(LoggingLevel::NoDetail, *ctx, *property, partitions);
        EXPECT_EQ(shared.console, alone.console) << i;
        EXPECT_EQ(shared.queries, alone.queries) << i;
        EXPECT_EQ(shared.failure, "") << i;
        EXPECT_FALSE(alone.queries.empty()) << i;
    }
}

TEST(SharedQueries, AnUnwritableNumberFailsTheQueryThatFirstHoldsIt) {
    const Nets n;
    const PropertyMetaData property = n.property(QueryFormatID::MarabouQueries);
    // 2^-1060 is a subnormal double, which Marabou cannot read: the third query is the first to
    // hold it.
    mpq_class tiny(1);
    tiny /= mpq_class(mpz_class(1) << 1060);
    const std::vector<AssertionExpr> box0 = Nets::boxes(n.x0, 0, 1);
    const Partitions partitions = {
        {CompilationTrace(),
         sharedWith({box0[0], box0[1], box0[2], box0[3]},
                    {Nets::atom(Relation::OLe, {{n.y0[0], 1}}, 0), Nets::atom(Relation::OLe, {{n.y0[1], 1}}, 0),
                     Nets::atom(Relation::OLe, {{n.y0[0], 1}}, tiny)})}};
    for (LoggingLevel level : {LoggingLevel::MaxDetail, LoggingLevel::NoDetail}) {
        RecordingLogger logger(level);
        RecordingStdIO console;
        Supply supply = Supply::countingFrom(1);
        try {
            compilePartitionsToQueries(logger, console, supply, n.ctx, property, partitions);
            ADD_FAILURE() << "no failure";
        } catch (const UnreadableQueryNumber& e) {
            EXPECT_NE(std::string(e.what()).find("Query 3 of property 'p'"), std::string::npos) << e.what();
        }
        // The two queries before it were printed.
        EXPECT_NE(console.out.find("(p, 2)"), std::string::npos);
        EXPECT_EQ(console.out.find("(p, 3)"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorlan::postsharetest
