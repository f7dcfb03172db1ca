// Plan records: JSON forms, query counts, query-set traversals and tensor reconstruction steps.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "Data/Code/ExprFixture.hpp"
#include "Platform/JsonStream.hpp"
#include "Verify/Specification.hpp"
#include "Verify/SpecificationPrint.hpp"

namespace quorlan {
namespace {

using platform::Json;
using platform::JsonCursor;
using TV = TensorVariable;

// The reconstruction step holds variable 4, then the shape [2] with its first and last element
// variables, 5 and 6. The keys stand in the order that PlanRecords.ExampleAndCounts expects from
// the writer, while the reader also takes "negated" before "queries", as the Decoding test does.
const std::string examplePlan = R"({"queryMetaData": {"tag": "NonTrivial", "contents": {"tag": "Query", "contents":
  {"queries": {"unDisjunctAll": [
     {"variableStore": {"userVariables": [0], "quorlanVariableCtx": ["x"], "queryVariableMapping": {"x0": 3}},
      "variableCompilationTrace": {"reconstructionSteps": [
         {"tag": "InternalReconstructTensorVariable", "contents": [4, [[2], 5, 6]]}]},
      "queryAddress": [{"propertyName": "p", "propertyIndices": [], "propertyID": 0}, 1],
      "metaNetwork": []}]},
   "negated": true}}}})";

// The parsed document is a named local so that it outlives the cursor walking over it. A JsonError
// from parsing or decoding passes through to the caller, which planFailure relies on.
PropertyVerificationPlan readPlan(const std::string& text) {
    Json j = platform::parseJson(text);
    return decodePropertyVerificationPlan(JsonCursor(j));
}

// Turns a read into a string that can be compared: the JsonError message on failure, "<read>" on
// success. Comparing for inequality with "<read>" therefore means "refused with some JsonError".
// An exception of another type is not caught here and fails the test.
std::string planFailure(const std::string& text) {
    try {
        readPlan(text);
    } catch (const platform::JsonError& e) {
        return e.what();
    }
    return "<read>";
}

// The smallest query: only the number in its address tells one from another, as the names, steps
// and networks are empty and the property is the same.
QueryMetaData query(std::int64_t number) {
    return QueryMetaData{{PropertyAddress{0, "p", {}}, number}, {}, {}, {}};
}
// Keeps the numbers in the order given, so the traversal tests can recognise each query by its
// number.
QuerySet<QueryMetaData> querySet(std::vector<std::int64_t> numbers, bool negated = false) {
    std::vector<QueryMetaData> qs;
    for (std::int64_t n : numbers) qs.push_back(query(n));
    return QuerySet<QueryMetaData>{negated, disjunctAllOf(std::move(qs))};
}

TEST(PlanRecords, ExampleAndCounts) {
    const PropertyVerificationPlan plan = readPlan(examplePlan);
    EXPECT_EQ(propertySize(plan), 1);
    EXPECT_EQ(toJson(plan), platform::parseJson(examplePlan));
    const std::string written = platform::writeJson(toJson(plan));
    // Compares the first places of two keys in the text. A missing first key gives npos, the
    // largest position, and so fails the check.
    auto before = [&](const char* a, const char* b) { return written.find(a) < written.find(b); };
    EXPECT_TRUE(before("\"tag\"", "\"contents\""));
    EXPECT_TRUE(before("\"queries\"", "\"negated\""));
    EXPECT_TRUE(before("\"variableStore\"", "\"variableCompilationTrace\""));
    EXPECT_TRUE(before("\"variableCompilationTrace\"", "\"queryAddress\""));
    EXPECT_TRUE(before("\"queryAddress\"", "\"metaNetwork\""));

    // A property decided without the solver has no queries to count.
    EXPECT_EQ(propertySize(readPlan(R"({"queryMetaData": {"tag": "Trivial", "contents": false}})")), 0);
    using B = BooleanExpr<QuerySet<QueryMetaData>>;
    // Counting goes through the whole boolean tree and adds up the sets: 2 + 3 = 5.
    const B both = Conjunct(conjunctAllOf<B>({Query(querySet({1, 2})), Query(querySet({3, 4, 5}))}));
    EXPECT_EQ(propertySize(PropertyVerificationPlan{NonTrivial(both)}), 5);

    // Traversals keep the flag and the order.
    const QuerySet<QueryMetaData> three = querySet({4, 5, 6}, true);
    EXPECT_EQ(length(three), 3);
    const QuerySet<std::int64_t> numbers = mapQuerySet([](const QueryMetaData& q) { return q.queryAddress.second; }, three);
    EXPECT_TRUE(numbers.negated);
    EXPECT_EQ(numbers.queries.unDisjunctAll.toVector(), (std::vector<std::int64_t>{4, 5, 6}));
    // The accumulator grows from the left: "", "4", "45", "456". A fold from the other end would
    // give "654".
    EXPECT_EQ(foldQuerySet([](std::string acc, std::int64_t n) { return acc + std::to_string(n); }, std::string(), numbers),
              "456");
}

// A plan covering every step form, big numbers, network types and awkward paths.
PropertyVerificationPlan generatedPlan(std::mt19937_64& rng) {
    // The value is 2^100 / 3, whose numerator does not fit in 64 bits. The two-argument mpq_class
    // constructor does not reduce the fraction, but a power of two shares no factor with 3, so it
    // is already in the lowest terms that GMP arithmetic expects.
    const mpq_class big(mpz_class(1) << 100, 3);
    // Mixes a huge coefficient, a negative one and a dense constant with both signs, so that
    // number encoding is tried in each place of a linear expression.
    const TensorLinearExpr e =
        Sparse(std::vector<std::pair<TV, mpq_class>>{{TV(Lv(1)), big}, {TV(Lv(2)), mpq_class(-1, 7)}},
               syntax::fromVector<mpq_class>({2}, {mpq_class(1, 2), -big}));
    // One list gets a strict bound with variables, the other a non-strict bound with none and a
    // constant tensor, so both relations and both tensor forms pass through the encoder.
    const TensorBounds bounds{{makeBound(InequalityRelation::Strict, e)},
                              {makeBound(InequalityRelation::NonStrict,
                                         Sparse(std::vector<std::pair<TV, mpq_class>>{}, syntax::ConstantTensor<mpq_class>({2}, big)))}};
    const NetworkType type{{NetworkBaseType::NetworkRatType, {1, 2}}, {NetworkBaseType::NetworkRatType, {3}}};
    // Builds one query; only its number and its randomly drawn property ID, from 0 to 99, vary
    // between calls. Steps, names and mappings are equal in all of them, so these plans also bring
    // the sharing of equal parts into play.
    auto meta = [&](std::int64_t n) {
        QueryMetaData q;
        q.queryAddress = {PropertyAddress{static_cast<std::int64_t>(rng() % 100), "prop'", {1, 0}}, n};
        // The quotes, the backslash and the control character all need escaping in JSON. The "\\n"
        // is a backslash followed by the letter n, not a line break, and the hex escape ends at
        // the dot because a dot is not a hex digit.
        q.metaNetwork = {MetaNetworkEntry{"f", NetworkContextInfo{"dir/\"f\"\\n\x01.onnx", type}}};
        q.variableStore.queryVariableMapping = {{"x0", NetworkIOElementVariable(Lv(3))}, {"y1", NetworkIOElementVariable(Lv(9))}};
        q.variableStore.quorlanVariableCtx = {"a", "b"};
        q.variableStore.userVariables = {UserVariable(Lv(0)), UserVariable(Lv(5))};
        // Each kind of step appears, with reconstruction used twice: once for a tensor of shape
        // {0} with no elements, and once for a {2, 1} tensor. The elements of the latter, 10 and
        // 11, must be consecutive, or makeReconstructTensorVariable throws.
        q.variableCompilationTrace.reconstructionSteps = {
            SolveEquality{TV(Lv(0)), {TV(Lv(1)), TV(Lv(2))}, e},
            SolveInequalities{UserVariable(Lv(5)), bounds},
            makeReconstructTensorVariable(TV(Lv(7)), syntax::Tensor<TV>::denseUnchecked({0}, {})),
            makeReconstructTensorVariable(TV(Lv(8)), syntax::Tensor<TV>::denseUnchecked({2, 1}, {TV(Lv(10)), TV(Lv(11))})),
        };
        return q;
    };
    using B = BooleanExpr<QuerySet<QueryMetaData>>;
    // Makes an atom of `count` queries numbered upwards from `first`, with a random negation flag.
    // The draws happen in a fixed order, as braced lists are evaluated from left to right, so one
    // seed gives the same plan on each run.
    auto set = [&](std::int64_t first, std::size_t count) {
        std::vector<QueryMetaData> qs;
        for (std::size_t i = 0; i < count; ++i) qs.push_back(meta(first + static_cast<std::int64_t>(i)));
        return Query(QuerySet<QueryMetaData>{rng() % 2 == 0, disjunctAllOf(std::move(qs))});
    };
    // The tree nests a disjunct in a conjunct in a disjunct and holds 2 + 1 + 3 = 6 queries,
    // numbered 1 to 6. RoundTrips checks that total, so change both together.
    const B tree = Disjunct(disjunctAllOf<B>(
        {Conjunct(conjunctAllOf<B>({set(1, 2), Disjunct(disjunctAllOf<B>({set(3, 1)}))})), set(4, 3)}));
    return PropertyVerificationPlan{NonTrivial(tree)};
}

// The plan streamed through the writer, in chunks of `chunk` bytes.
std::string streamedPlan(const PropertyVerificationPlan& plan, std::size_t chunk = std::size_t{1} << 20) {
    // Declared before the writer, so the sink's reference stays valid for as long as the writer
    // lives. The text is returned while the writer still exists, so the tests depend on writeJson
    // having handed over the last piece by the time it returns.
    std::string text;
    platform::JsonStreamWriter out(platform::prettyJSONConfig, [&](std::string_view piece) { text += piece; }, chunk);
    writeJson(out, plan);
    return text;
}

TEST(PlanRecords, StreamedPlanIsTheDocumentsText) {
    std::mt19937_64 rng(11);
    using B = BooleanExpr<QuerySet<QueryMetaData>>;
    // Covers plans with and without repeated parts, and both trivial answers, which have no
    // queries at all.
    std::vector<PropertyVerificationPlan> plans = {generatedPlan(rng), generatedPlan(rng), readPlan(examplePlan),
                                                   PropertyVerificationPlan{Trivial<B>(true)},
                                                   PropertyVerificationPlan{Trivial<B>(false)},
                                                   PropertyVerificationPlan{NonTrivial(Query(querySet({1, 2}, true)))}};
    for (const PropertyVerificationPlan& plan : plans) {
        const std::string expected = platform::writeJson(toJson(plan), platform::prettyJSONConfig);
        SCOPED_TRACE(expected);
        EXPECT_EQ(streamedPlan(plan), expected);
        // Seven bytes is shorter than most keys, so the output must come together correctly from
        // many small pieces and not only from one large one.
        EXPECT_EQ(streamedPlan(plan, 7), expected);
    }
}

// Plans that hold their queries' names, mappings and steps alike or not, written one after another
// with one cache: each must read as the document's text, whatever the cache kept from the plans
// before it.
TEST(PlanRecords, PlansWrittenWithOneCacheAreAsWrittenAlone) {
    using B = BooleanExpr<QuerySet<QueryMetaData>>;
    // A list long enough to be worth keeping in a cache, with a character outside ASCII in each
    // name. The lambda is called on the spot so that the finished list can be const.
    const std::vector<std::string> manyNames = [] {
        std::vector<std::string> names;
        for (int i = 0; i < 300; ++i) names.push_back("f\u2081[input]!" + std::to_string(i));
        return names;
    }();
    // A query whose parts are chosen by `variant`: 0 is the base, 1 to 4 change one of them by one
    // element (a name, a mapped variable, a step's element variable, the meta-network's file).
    auto meta = [&](std::int64_t n, int variant) {
        QueryMetaData q = query(n);
        std::vector<std::string> names = manyNames;
        // Changes one name in the middle and leaves the length and both ends alone, so a cache
        // that compared only sizes or end elements would take this list for the base one.
        if (variant == 1) names[150] = "f\u2081[input]!x";
        q.variableStore.quorlanVariableCtx = std::move(names);
        // Variant 2 maps "y1" to 8 instead of 9 and keeps the keys, so the mapped values have to
        // be compared too.
        q.variableStore.queryVariableMapping = {{"x0", NetworkIOElementVariable(Lv(3))},
                                                {"y1", NetworkIOElementVariable(Lv(variant == 2 ? 8 : 9))}};
        std::vector<TV> elements = {TV(Lv(1)), TV(Lv(2)), TV(Lv(3))};
        // Again a middle element, 2 replaced by 7, with the same number of elements and the same
        // expression.
        if (variant == 3) elements[1] = TV(Lv(7));
        q.variableCompilationTrace.reconstructionSteps = {
            SolveEquality{TV(Lv(0)), std::move(elements), Sparse(std::vector<std::pair<TV, mpq_class>>{{TV(Lv(1)), mpq_class(1, 3)}},
                                                                 syntax::fromVector<mpq_class>({3}, {1, 2, 3}))},
            makeReconstructTensorVariable(TV(Lv(8)), syntax::Tensor<TV>::denseUnchecked({2}, {TV(Lv(10)), TV(Lv(11))}))};
        const NetworkType type{{NetworkBaseType::NetworkRatType, {2}}, {NetworkBaseType::NetworkRatType, {1}}};
        // Only the file name differs in variant 4; the network's own name and its type stay as
        // they are.
        q.metaNetwork = {MetaNetworkEntry{"f", NetworkContextInfo{variant == 4 ? "g.onnx" : "f.onnx", type}}};
        return q;
    };
    // A set of queries sharing one list of names, as the post-processing builds them.
    auto sharedSet = [&](std::int64_t first, int variant) {
        std::vector<QueryMetaData> qs;
        for (std::int64_t i = 0; i < 3; ++i) qs.push_back(meta(first + i, variant));
        // Each query first gets an equal list of its own from meta; here they all take over the
        // front query's list instead. For the front query this is a self-assignment.
        for (QueryMetaData& q : qs) q.variableStore.quorlanVariableCtx = qs.front().variableStore.quorlanVariableCtx;
        return PropertyVerificationPlan{NonTrivial(Query(QuerySet<QueryMetaData>{false, disjunctAllOf(std::move(qs))}))};
    };
    // Queries whose parts alternate within the plan.
    auto mixedSet = [&](std::vector<int> variants) {
        std::vector<QueryMetaData> qs;
        // Numbers the queries from 1. No list is handed from one query to another here, so equal
        // variants hold equal parts that were built separately.
        for (std::size_t i = 0; i < variants.size(); ++i) qs.push_back(meta(static_cast<std::int64_t>(i) + 1, variants[i]));
        return PropertyVerificationPlan{NonTrivial(Query(QuerySet<QueryMetaData>{true, disjunctAllOf(std::move(qs))}))};
    };

    // Lives through all the checks below, so the order of those checks is part of the test: each
    // one starts with whatever the earlier plans left in the cache.
    PlanWriterCache cache;
    // The same plans through a writer that hands the kept texts over without a copy, in lists of
    // about 64 KB: a text still to be handed over when its part is rendered anew must be written
    // first.
    PlanWriterCache gatheringCache;
    // Writes the plan through the cache and compares it with text rendered from toJson, which does
    // not use the cache. Both sides get the same base depth, so they must agree byte for byte.
    auto check = [&](const PropertyVerificationPlan& plan, std::size_t baseDepth = 0) {
        std::string written;
        platform::JsonStreamWriter out(platform::prettyJSONConfig, [&](std::string_view piece) { written += piece; },
                                       std::size_t{1} << 20, baseDepth);
        writeJson(out, plan, cache);
        std::string expected;
        platform::appendJson(expected, toJson(plan), platform::prettyJSONConfig, baseDepth);
        EXPECT_EQ(written, expected);
        // The gathering writer is created without a base depth, so it can match the expected text
        // only at depth 0. Its cache therefore sees one plan fewer than the other, the one checked
        // at depth 2.
        if (baseDepth == 0) {
            std::string gathered;
            platform::JsonStreamWriter gathering(
                platform::prettyJSONConfig,
                platform::JsonStreamWriter::GatherSink([&](std::span<const std::string_view> pieces) {
                    // The pieces are copied at once, so nothing here holds on to a view after the
                    // sink returns.
                    for (std::string_view piece : pieces) gathered += piece;
                }),
                std::size_t{64} << 10);
            writeJson(gathering, plan, gatheringCache);
            EXPECT_EQ(gathered, expected);
        }
    };
    // Repeats such as 0, 0 and 3, 3 try reuse of kept text; a change followed by a return to 0
    // tries replacing it and then rendering the base again.
    for (int variant : {0, 0, 1, 0, 2, 0, 3, 3, 0, 4, 4, 0}) {
        SCOPED_TRACE(variant);
        check(sharedSet(1, variant));
    }
    // Variants change from query to query inside one plan, so kept text must be replaced while the
    // plan is still being written, not just between plans.
    check(mixedSet({0, 1, 0, 2, 2, 3, 0, 4, 0}));
    // The same queries at depth 2 and then at depth 0: text kept from the first cannot be reused
    // as it is if its lines carry the deeper indentation.
    check(sharedSet(4, 0), 2);
    check(sharedSet(4, 0));
    // A plan without queries comes between two others, and the cache must still serve the next one
    // correctly.
    check(PropertyVerificationPlan{Trivial<B>(true)});
    check(sharedSet(1, 0));
    // A plan released and another built in its place, likely at the same addresses, with other
    // parts: nothing of the first may be taken as the second's.
    std::optional<PropertyVerificationPlan> slot;
    for (int variant : {0, 3, 0, 1, 0, 2, 4}) {
        SCOPED_TRACE(variant);
        // The reset must come first. emplace has its argument built before it destroys the old
        // value, so without the reset the new plan would be made while the old one still held its
        // memory, and the addresses could not be reused.
        slot.reset();
        slot.emplace(mixedSet({variant}));
        check(*slot);
    }
}

TEST(PlanRecords, RoundTrips) {
    std::mt19937_64 rng(7);
    // One generator runs through all five rounds, so the property IDs and negation flags differ
    // from plan to plan while the tree keeps its shape.
    for (int i = 0; i < 5; ++i) {
        const PropertyVerificationPlan plan = generatedPlan(rng);
        const Json j = toJson(plan);
        const PropertyVerificationPlan back = readPlan(platform::writeJson(j));
        // Plans are compared through their JSON forms: what was read back must encode to the same
        // document that was written.
        EXPECT_EQ(toJson(back), j);
        EXPECT_EQ(propertySize(back), 6);
    }
    const PropertyVerificationPlan decided{Trivial<BooleanExpr<QuerySet<QueryMetaData>>>(true)};
    EXPECT_EQ(toJson(decided), platform::parseJson(R"({"queryMetaData": {"tag": "Trivial", "contents": true}})"));
}

// The plan as written before steps were shared: every query's steps in its own list.
Json unsharedLayout(const PropertyVerificationPlan& plan) {
    // Each query is encoded alone, with no plan around it to hold tables, so its names, mapping
    // and steps are written out in full. The lambdas then wrap it step by step: query, set,
    // boolean tree, and the trivial or non-trivial outer form.
    auto writeQuery = [](const QueryMetaData& q) { return toJson(q); };
    auto writeSet = [&](const QuerySet<QueryMetaData>& s) { return querySetToJson(writeQuery, s); };
    auto writeExpr = [&](const BooleanExpr<QuerySet<QueryMetaData>>& e) { return booleanExprToJson(writeSet, e); };
    return Json::object({{"queryMetaData", maybeTrivialToJson(writeExpr, plan.queryMetaData)}});
}

// Steps held more than once in a plan are written once, in order of first appearance, and each
// query refers to them by place; plans of either layout read back as the same plan.
TEST(PlanRecords, SharedStepsWrittenOnceAndBothLayoutsRead) {
    using B = BooleanExpr<QuerySet<QueryMetaData>>;
    const TensorLinearExpr image = Sparse(std::vector<std::pair<TV, mpq_class>>{{TV(Lv(1)), mpq_class(1)}},
                                          syntax::fromVector<mpq_class>({3}, {mpq_class(-1, 2), mpq_class(-1, 4), 0}));
    // `rebuild` and `pert` appear in several queries and should end up in the shared table; `own`
    // is used by one query only and should stay inline.
    const CompilationStep rebuild = makeReconstructTensorVariable(TV(Lv(1)), syntax::Tensor<TV>::denseUnchecked({3}, {TV(Lv(2)), TV(Lv(3)), TV(Lv(4))}));
    const CompilationStep pert = SolveEquality{TV(Lv(0)), {}, image};
    const CompilationStep own = SolveInequalities{UserVariable(Lv(5)), TensorBounds{}};
    // Queries 1 to 3 hold one list of names, query 4 another; queries 1 and 4 hold one mapping.
    const SharedNames names{"f[input]", "pert"};
    const SharedVariableMapping mapping{{"f_X[0]", NetworkIOElementVariable(Lv(2))}};
    // The number also picks the variable store. Query 4 gets the names {"pert"} and the others
    // `names`; queries 1 and 4 get `mapping`, while 2 and 3 keep an empty one.
    auto withSteps = [&](std::int64_t number, SharedSteps steps) {
        QueryMetaData q = query(number);
        q.variableStore.userVariables = {UserVariable(Lv(0))};
        q.variableStore.quorlanVariableCtx = number == 4 ? SharedNames{"pert"} : names;
        if (number == 1 || number == 4) q.variableStore.queryVariableMapping = mapping;
        q.variableCompilationTrace.reconstructionSteps = std::move(steps);
        return q;
    };
    const SharedSteps common{rebuild, pert};
    // Queries 1 and 3 hold one list; query 2 an equal first step in a list of its own, then the
    // shared step again and one of its own; query 4, in another atom, holds the shared step.
    auto set = [](std::vector<QueryMetaData> qs) { return Query(QuerySet<QueryMetaData>{true, disjunctAllOf(std::move(qs))}); };
    // Tables are numbered by first appearance, so `rebuild` becomes 0 and `pert` becomes 1. The
    // four step lists are then expected as [0,1], [0,own,1], [0,1] and [1], with `own` written in
    // full.
    const PropertyVerificationPlan plan{NonTrivial(Conjunct(conjunctAllOf<B>(
        {set({withSteps(1, common), withSteps(2, SharedSteps{rebuild, own, pert}), withSteps(3, common)}),
         set({withSteps(4, SharedSteps{pert})})})))};

    const Json written = toJson(plan);
    const Json* shared = written.find("shared");
    // Asserted rather than expected, as the pointer is dereferenced just below.
    ASSERT_NE(shared, nullptr);
    // The list {"pert"} is missing from the names table because only query 4 holds it. The empty
    // mapping is missing too, although queries 2 and 3 both have it: it is written in place as {}.
    EXPECT_EQ(*shared, Json::object({{"reconstructionSteps", Json::array({toJson(rebuild), toJson(pert)})},
                                     {"quorlanVariableCtx", Json::array({Json::array({Json::string("f[input]"), Json::string("pert")})})},
                                     {"queryVariableMapping", Json::array({Json::object({{"f_X[0]", Json::integer(2)}})})}}));
    std::vector<Json> lists;
    const PropertyVerificationPlan back = readPlan(platform::writeJson(written));
    // The fold is used only to visit the sets; the accumulator passes through unchanged while the
    // lambda collects each query's steps. The order of the visits is checked by the comparison
    // with expectedLists.
    foldBooleanExpr(
        [&](int acc, const QuerySet<QueryMetaData>& s) {
            for (const QueryMetaData& q : s.queries.unDisjunctAll) lists.push_back(toJson(q.variableCompilationTrace));
            return acc;
        },
        0, back.queryMetaData.payload());
    EXPECT_EQ(streamedPlan(plan), platform::writeJson(written));
    const std::string text = platform::writeJsonCompact(written);
    // First and last occurrence at the same place means that the step is spelled out once in the
    // whole document.
    EXPECT_EQ(text.find("InternalReconstructTensorVariable"), text.rfind("InternalReconstructTensorVariable")) << text;
    EXPECT_NE(text.find(R"("reconstructionSteps":[0,1]})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("reconstructionSteps":[0,{"tag":"SolveInequalities")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("reconstructionSteps":[1]})"), std::string::npos) << text;
    // The three stores that should occur, in turn: query 1 with both references, queries 2 and 3
    // with an empty mapping in place, and query 4 with its own names but the shared mapping.
    EXPECT_NE(text.find(R"({"userVariables":[0],"quorlanVariableCtx":0,"queryVariableMapping":0})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"({"userVariables":[0],"quorlanVariableCtx":0,"queryVariableMapping":{}})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"({"userVariables":[0],"quorlanVariableCtx":["pert"],"queryVariableMapping":0})"), std::string::npos) << text;

    // Read back, in both layouts, every query holds its own parts again.
    const Json unshared = unsharedLayout(plan);
    EXPECT_EQ(unshared.find("shared"), nullptr);
    for (const Json& layout : {written, unshared}) {
        const PropertyVerificationPlan read = readPlan(platform::writeJson(layout));
        // Even the plan read from the layout without tables encodes to the shared form again, so
        // sharing must not depend on how the text was laid out when it was read.
        EXPECT_EQ(toJson(read), written);
        EXPECT_EQ(unsharedLayout(read), unshared);
    }
    EXPECT_EQ(back.queryMetaData.payload().conjuncts().unConjunctAll.front().atom().queries.unDisjunctAll.front().variableStore.quorlanVariableCtx,
              names);
    // A trace encoded on its own has no table to refer to, so these are the full steps. Equality
    // with them shows that the references were resolved to the steps themselves.
    const std::vector<Json> expectedLists = {
        toJson(VariableCompilationTrace{common}), toJson(VariableCompilationTrace{SharedSteps{rebuild, own, pert}}),
        toJson(VariableCompilationTrace{common}), toJson(VariableCompilationTrace{SharedSteps{pert}})};
    EXPECT_EQ(lists, expectedLists);

    // A plan whose parts are all different, or of one query, shares nothing.
    EXPECT_EQ(toJson(PropertyVerificationPlan{NonTrivial(set({withSteps(1, common)}))}).find("shared"), nullptr);
    // Numbers 2 and 4 are chosen because withSteps gives them different names and different
    // mappings; with one distinct step each, no part is held twice.
    EXPECT_EQ(toJson(PropertyVerificationPlan{NonTrivial(set({withSteps(2, SharedSteps{pert}), withSteps(4, SharedSteps{own})}))})
                  .find("shared"),
              nullptr);

    // References that the plan cannot resolve.
    auto withReference = [](const std::string& sharedPart, const std::string& reference,
                            const std::string& store = R"("quorlanVariableCtx": [], "queryVariableMapping": {})") {
        return "{" + sharedPart +
               R"("queryMetaData": {"tag": "NonTrivial", "contents": {"tag": "Query", "contents": {"negated": true, "queries": {"unDisjunctAll": [{"variableStore": {"userVariables": [], )" +
               store + R"(}, "variableCompilationTrace": {"reconstructionSteps": [)" + reference +
               R"(]}, "queryAddress": [{"propertyName": "p", "propertyIndices": [], "propertyID": 0}, 1], "metaNetwork": []}]}}}}})";
    };
    const std::string storeTables = R"("shared": {"quorlanVariableCtx": [["x"]], "queryVariableMapping": [{"x0": 0}]}, )";
    const PropertyVerificationPlan fromTables =
        readPlan(withReference(storeTables, "", R"("quorlanVariableCtx": 0, "queryVariableMapping": 0)"));
    // A reference into fromTables, which is a named variable so that the store stays alive for the
    // checks below.
    const VariableStore& store = fromTables.queryMetaData.payload().atom().queries.unDisjunctAll.front().variableStore;
    EXPECT_EQ(store.quorlanVariableCtx, std::vector<std::string>{"x"});
    EXPECT_EQ(store.queryVariableMapping, (SharedVariableMapping::Map{{"x0", NetworkIOElementVariable(Lv(0))}}));
    // With one mapping in the table the only valid reference is 0, so 1 is the first place past
    // the end. The error path points at the reference, not at the table.
    EXPECT_EQ(planFailure(withReference(storeTables, "", R"("quorlanVariableCtx": 0, "queryVariableMapping": 1)")),
              "Error in $.queryMetaData.contents.contents.queries.unDisjunctAll[0].variableStore.queryVariableMapping: "
              "parsing Quorlan.Verify.Specification.VariableStore(VariableStore) failed, the shared mapping 1 is not in the "
              "plan, which shares 1");
    const std::string table = R"("shared": {"reconstructionSteps": [)" + platform::writeJson(toJson(own)) + "]}, ";
    // Place 0 resolves, which shows that the table itself is well formed and that the failure with
    // 1 comes from the reference alone.
    EXPECT_EQ(planFailure(withReference(table, "0")), "<read>");
    EXPECT_EQ(planFailure(withReference(table, "1")),
              "Error in $.queryMetaData.contents.contents.queries.unDisjunctAll[0].variableCompilationTrace.reconstructionSteps[0]: "
              "parsing Quorlan.Verify.Specification.VariableCompilationTrace(Reconstruction) failed, the shared step 1 is not "
              "in the plan, which shares 1");
    // Covers references that are negative, fractional or without a table to point into, and tables
    // with the wrong type, either as a whole or in an entry.
    for (const std::string& bad : {withReference(table, "-1"), withReference(table, "0.5"), withReference("", "0"),
                                   withReference(R"("shared": {"reconstructionSteps": [0]}, )", "0"),
                                   withReference(R"("shared": [], )", "0"), withReference(R"("shared": {}, )", "0"),
                                   withReference("", "", R"("quorlanVariableCtx": 0, "queryVariableMapping": {})"),
                                   withReference(storeTables, "", R"("quorlanVariableCtx": -1, "queryVariableMapping": {})"),
                                   withReference(R"("shared": {"quorlanVariableCtx": [{}]}, )", "",
                                                 R"("quorlanVariableCtx": 0, "queryVariableMapping": {})")}) {
        EXPECT_NE(planFailure(bad), "<read>") << bad;
    }
}

std::string stepFailure(const std::string& text) {
    // Like planFailure, but decodes one step by itself, so the paths in the messages start at the
    // step: "$.contents" rather than a path through the plan.
    Json j = platform::parseJson(text);
    try {
        decodeCompilationStep(JsonCursor(j));
    } catch (const platform::JsonError& e) {
        return e.what();
    }
    return "<read>";
}

TEST(PlanRecords, Decoding) {
    // Pastes the fields into a single query set, so that a test can leave out, add or spoil one
    // key while the rest of the plan stays valid.
    auto setText = [](const std::string& fields) {
        return R"({"queryMetaData": {"tag": "NonTrivial", "contents": {"tag": "Query", "contents": {)" + fields + "}}}}";
    };
    // The user variables are out of order and 3 comes twice, on purpose: the checks on the decoded
    // plan below expect the set {1, 3}.
    const std::string queries =
        R"("queries": {"unDisjunctAll": [{"variableStore": {"userVariables": [3, 1, 3], "quorlanVariableCtx": [], "queryVariableMapping": {}}, "variableCompilationTrace": {"reconstructionSteps": []}, "queryAddress": [{"propertyName": "p", "propertyIndices": [], "propertyID": 0}, 1], "metaNetwork": []}]})";
    EXPECT_EQ(planFailure(setText(R"("negated": "true", )" + queries)),
              "Error in $.queryMetaData.contents.contents.negated: parsing Quorlan.Verify.Specification.QuerySet(QuerySet) "
              "failed, expected Bool, but encountered String");
    EXPECT_EQ(planFailure(setText(queries)),
              "Error in $.queryMetaData.contents.contents: parsing Quorlan.Verify.Specification.QuerySet(QuerySet) failed, "
              "key \"negated\" not found");
    // A query set must hold at least one query; an empty list is refused when it is read.
    EXPECT_NE(planFailure(setText(R"("negated": false, "queries": {"unDisjunctAll": []})")), "<read>");
    EXPECT_EQ(planFailure("{}"),
              "Error in $: parsing Quorlan.Verify.Specification.PropertyVerificationPlan(PropertyVerificationPlan) failed, "
              "key \"queryMetaData\" not found");
    // An unknown key is ignored, so this plan reads in spite of "extra".
    const PropertyVerificationPlan plan = readPlan(setText(R"("negated": false, "extra": 1, )" + queries));
    const QueryMetaData& q = plan.queryMetaData.payload().atom().queries.unDisjunctAll.front();
    EXPECT_EQ(q.variableStore.userVariables, (std::set<UserVariable>{UserVariable(Lv(1)), UserVariable(Lv(3))}));
    const Json store = toJson(q.variableStore);
    ASSERT_NE(store.find("userVariables"), nullptr);
    // Since the variables are held in a std::set, [3, 1, 3] is written back sorted and without the
    // duplicate.
    EXPECT_EQ(*store.find("userVariables"), platform::parseJson("[1, 3]"));

    EXPECT_NE(planFailure(setText(R"("negated": false, "queries": {"unDisjunctAll": [{"queryAddress": [{"propertyName": "p", "propertyIndices": [], "propertyID": 0}]}]})")), "<read>");
    // An address is an array of exactly two items whose second is a whole number: one item, three
    // items and 1.5 are each refused.
    for (const std::string& badAddress :
         {std::string(R"([{"propertyName": "p", "propertyIndices": [], "propertyID": 0}])"),
          std::string(R"([{"propertyName": "p", "propertyIndices": [], "propertyID": 0}, 1, 2])"),
          std::string(R"([{"propertyName": "p", "propertyIndices": [], "propertyID": 0}, 1.5])")}) {
        Json j = platform::parseJson(badAddress);
        EXPECT_THROW(decodeQueryAddress(JsonCursor(j)), platform::JsonError) << badAddress;
    }

    struct Case {
        std::string input;
        std::string message;  // empty: any failure
    };
    // A valid expression with no coefficients and a scalar constant of 0/1. With it in place, only
    // the variable number decides whether the SolveEquality cases below read or fail.
    const std::string expr = R"({"coefficients": [], "constantValue": {"tag": "ConstantTensor", "contents": [[], {"numerator": 0, "denominator": 1}]}})";
    // A message of "<read>" means that the step must decode. 9223372036854775808 is 2^63, one more
    // than a signed 64-bit integer holds. Reconstruction ranges must match the shape: [2, 3] has 6
    // elements, so 5 to 10 reads and 5 to 9 fails. The range over the whole 64-bit span would
    // overflow a plain subtraction, and 4294967296 * 4294967296 is 2^64, which wraps to 0 in 64
    // bits; both must be refused, as must sizes of 0 and -1.
    const Case cases[] = {
        {R"({"tag": "SolveInequalities", "contents": [0]})",
         "Error in $.contents: parsing Quorlan.Verify.Specification.CompilationStep(SolveInequalities) failed, expected "
         "Array of length 2, but encountered Array of length 1"},
        {R"({"tag": "solveEquality", "contents": [0, [], 1]})",
         "Error in $.tag: parsing Quorlan.Verify.Specification.CompilationStep failed, expected tag field to be one of "
         "[\"SolveEquality\", \"SolveInequalities\", \"InternalReconstructTensorVariable\"], but found tag \"solveEquality\""},
        {R"({"tag": "SolveEquality", "contents": {"a": 1}})",
         "Error in $.contents: parsing Quorlan.Verify.Specification.CompilationStep(SolveEquality) failed, expected Array, "
         "but encountered Object"},
        {R"(["SolveEquality", 0, [], 1])", ""},
        {R"("SolveEquality")", ""},
        {R"({"SolveEquality": [0, [], 1]})", ""},
        {R"({"tag": "SolveEquality", "contents": [0, [], )" + expr + "]}", "<read>"},
        {R"({"tag": "SolveEquality", "contents": [9223372036854775808, [], )" + expr + "]}", ""},
        {R"({"tag": "SolveEquality", "contents": [1e999999999, [], )" + expr + "]}", ""},
        {R"({"tag": "InternalReconstructTensorVariable", "contents": [4, [[2, 3], 5, 9]]})", ""},
        {R"({"tag": "InternalReconstructTensorVariable", "contents": [4, [[2], 5, 4]]})", ""},
        {R"({"tag": "InternalReconstructTensorVariable", "contents": [4, [[2], -9223372036854775808, 9223372036854775807]]})", ""},
        {R"({"tag": "InternalReconstructTensorVariable", "contents": [4, [[0], 5, 4]]})", ""},
        {R"({"tag": "InternalReconstructTensorVariable", "contents": [4, [[-1], 5, 5]]})", ""},
        {R"({"tag": "InternalReconstructTensorVariable", "contents": [4, [[4294967296, 4294967296], 0, 0]]})", ""},
        {R"({"tag": "InternalReconstructTensorVariable", "contents": [4, [[2, 3], 5, 10]], "x": 1})", "<read>"},
    };
    for (const Case& c : cases) {
        const std::string failure = stepFailure(c.input);
        if (c.message.empty()) {
            EXPECT_NE(failure, "<read>") << c.input;
        } else {
            EXPECT_EQ(failure, c.message) << c.input;
        }
    }
}

TEST(PlanRecords, TensorReconstruction) {
    // A null in place of the shape and range stands for a tensor without elements.
    Json absent = platform::parseJson(R"({"tag": "InternalReconstructTensorVariable", "contents": [4, null]})");
    const auto empty = matchReconstructTensorVariable(decodeCompilationStep(JsonCursor(absent)));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->first, TV(Lv(4)));
    EXPECT_TRUE(empty->second.shape().empty());
    // An empty shape alone would describe a scalar, which has one element; the stored count of 0
    // is what tells this tensor apart.
    EXPECT_EQ(empty->second.storedCount(), 0);

    std::vector<TV> vars;
    for (std::int64_t i = 5; i <= 10; ++i) vars.push_back(TV(Lv(i)));
    const CompilationStep step = makeReconstructTensorVariable(TV(Lv(0)), syntax::Tensor<TV>::denseUnchecked({2, 3}, vars));
    // Only the shape and the first and last variables are written. The variables 5 to 10 fill a
    // {2, 3} tensor, so the rest can be counted up from 5.
    EXPECT_EQ(toJson(step),
              platform::parseJson(R"({"tag": "InternalReconstructTensorVariable", "contents": [0, [[2, 3], 5, 10]]})"));
    const auto back = matchReconstructTensorVariable(step);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->second.shape(), (syntax::TensorShape{2, 3}));
    for (std::int64_t i = 0; i < 6; ++i) EXPECT_EQ(back->second.stored(i), vars[static_cast<std::size_t>(i)]);
    // Other kinds of step give no match instead of throwing, so callers can use the function to
    // ask what a step is.
    EXPECT_FALSE(matchReconstructTensorVariable(SolveInequalities{UserVariable(Lv(0)), {}}).has_value());

    // Variables 3 and 5 leave a gap: a range from 3 to 5 would stand for three elements, not two.
    // As such a tensor cannot be written as a range, it is refused when the step is made.
    EXPECT_THROW(makeReconstructTensorVariable(TV(Lv(0)), syntax::Tensor<TV>::denseUnchecked({2}, {TV(Lv(3)), TV(Lv(5))})),
                 platform::DeveloperError);
    // A constant tensor repeats variable 3 in both places, so its elements are not consecutive
    // either.
    EXPECT_THROW(makeReconstructTensorVariable(TV(Lv(0)), syntax::ConstantTensor<TV>({2}, TV(Lv(3)))), platform::DeveloperError);
}

TEST(PlanRecords, PrintedSteps) {
    // Generic because it is called with both user variables and tensor variables; toLv brings
    // either one to its level, so TV(Lv(4)) prints as v4.
    auto var = [](auto v) { return platform::text("v" + std::to_string(toLv(v).unLv)); };
    auto exprDoc = [](const TensorLinearExpr& e) {
        return prettyLinearExpr([](TV v) { return platform::text("v" + std::to_string(v.level.unLv)); },
                                [](const RationalTensor& t) { return syntax::prettyTensor(t); }, e);
    };
    // This is 2 * v1 + 0. The expected text below is just "2.0v1", so a zero constant must be left
    // out when printing.
    const TensorLinearExpr e = Sparse(std::vector<std::pair<TV, mpq_class>>{{TV(Lv(1)), 2}}, syntax::ZeroDimTensor(mpq_class(0)));
    auto txt = [](const Doc& d) { return platform::layoutAsText(d); };
    // The expected side uses the same layout function with ready-made texts, so this checks which
    // pieces go where and leaves the wording of the layout free to change.
    EXPECT_EQ(txt(prettyCompilationStepWith(var, exprDoc, SolveEquality{TV(Lv(0)), {}, e})),
              txt(solveEqualityLayout(platform::text("v0"), platform::text("2.0v1"))));
    EXPECT_EQ(txt(prettyCompilationStepWith(var, exprDoc,
                                            SolveInequalities{UserVariable(Lv(3)), TensorBounds{{makeBound(InequalityRelation::Strict, e)}, {}}})),
              txt(solveInequalitiesLayout(platform::text("v3"),
                                          boundsLayout({{pretty(InequalityRelation::Strict), platform::text("2.0v1")}}, {}))));
    const CompilationStep rebuild =
        makeReconstructTensorVariable(TV(Lv(4)), syntax::Tensor<TV>::denseUnchecked({2}, {TV(Lv(5)), TV(Lv(6))}));
    // The variables inside the tensor go through `var` as well, which is why the list reads [v5,
    // v6].
    EXPECT_EQ(txt(prettyCompilationStepWith(var, exprDoc, rebuild)),
              txt(reconstructTensorLayout(platform::text("v4"), platform::text("[v5, v6]"))));
}

// A plan nested as deep as the JSON reader allows, through decoding, counting, encoding and release.
TEST(PlanRecords, DeepPlan) {
    // Decoding, encoding and release may recurse once or more per level, so the whole body,
    // including the plan's destruction at the end of the lambda, runs on a larger stack.
    test::onDeepStack([] {
        const int depth = 3300;
        std::string text = R"({"queryMetaData": {"tag": "NonTrivial", "contents": )";
        // Each round opens two objects and one array, so 3300 rounds add 9900 levels of JSON
        // nesting. The later loop must close them equally often, with one bracket and two braces
        // per round.
        for (int i = 0; i < depth; ++i) text += R"({"tag": "Disjunct", "contents": {"unDisjunctAll": [)";
        text += R"({"tag": "Query", "contents": {"negated": false, "queries": {"unDisjunctAll": [{"variableStore": {"userVariables": [], "quorlanVariableCtx": [], "queryVariableMapping": {}}, "variableCompilationTrace": {"reconstructionSteps": []}, "queryAddress": [{"propertyName": "p", "propertyIndices": [], "propertyID": 0}, 1], "metaNetwork": []}]}}})";
        for (int i = 0; i < depth; ++i) text += "]}}";
        text += "}}";
        const PropertyVerificationPlan plan = readPlan(text);
        EXPECT_EQ(propertySize(plan), 1);
        EXPECT_EQ(toJson(plan), platform::parseJson(text));
        EXPECT_EQ(streamedPlan(plan), platform::writeJson(toJson(plan)));
    });
    // Nesting of 20000 arrays must end in a JsonError. This runs outside onDeepStack, so the
    // reader has to stop before it uses up the ordinary stack.
    EXPECT_NE(planFailure(std::string(20000, '[') + std::string(20000, ']')), "<read>");
}

}  // namespace
}  // namespace quorlan
