// Property records, the cache index, the order of compilation steps and the operations over
// properties and variable stores.

#include "Verify/Specification/Records.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlan {
namespace {

using platform::Json;
using platform::JsonCursor;
using TV = TensorVariable;

// Builds coefficient * variable + 0, with an empty shape for the constant. Two results with the
// same coefficient differ only in their variable, which lets the order tests steer the comparison
// with one number.
TensorLinearExpr expr(std::int64_t variable, mpq_class coefficient) {
    return Sparse(std::vector<std::pair<TV, mpq_class>>{{TV(Lv(variable)), coefficient}},
                  syntax::ConstantTensor<mpq_class>({}, mpq_class(0)));
}

// The coefficient is fixed at 1, so exprVariable alone decides how two steps compare once variable
// and element variables are equal.
CompilationStep equality(std::int64_t v, std::vector<std::int64_t> elements, std::int64_t exprVariable) {
    std::vector<TV> es;
    for (std::int64_t e : elements) es.push_back(TV(Lv(e)));
    return SolveEquality{TV(Lv(v)), es, expr(exprVariable, 1)};
}
// Puts one strict bound in the first list and leaves the second empty, so boundVariable is the
// only part of the bounds that varies.
CompilationStep inequalities(std::int64_t v, std::int64_t boundVariable) {
    return SolveInequalities{UserVariable(Lv(v)), TensorBounds{{makeBound(InequalityRelation::Strict, expr(boundVariable, 1))}, {}}};
}
// Pass std::nullopt for a step without a range, which sorts before a step on the same variable
// that has one.
CompilationStep reconstruct(std::int64_t v, std::optional<ElementRange> range) {
    return InternalReconstructTensorVariable{TV(Lv(v)), std::move(range)};
}
ElementRange range(std::vector<std::int64_t> shape, std::int64_t first, std::int64_t last) {
    return ElementRange{std::move(shape), TV(Lv(first)), TV(Lv(last))};
}

TEST(CompilationStepOrder, AlternativesThenFieldsThenLists) {
    // Each list is strictly ascending.
    const std::vector<std::vector<CompilationStep>> ascending{
        // By alternative, whatever the fields.
        {equality(9, {}, 9), inequalities(0, 0), reconstruct(0, std::nullopt)},
        // SolveEquality: variable, then element variables (a proper prefix first), then expression.
        {equality(1, {5}, 9), equality(2, {}, 0), equality(2, {3}, 0), equality(2, {3, 1}, 0), equality(2, {4}, 0),
         equality(2, {4}, 1)},
        // SolveInequalities: variable, then bounds.
        {inequalities(1, 7), inequalities(2, 0), inequalities(2, 1)},
        // InternalReconstructTensorVariable: variable, an absent range first, then shape, first, last.
        {reconstruct(1, range({9}, 9, 17)), reconstruct(2, std::nullopt), reconstruct(2, range({}, 0, 0)),
         reconstruct(2, range({1}, 5, 5)), reconstruct(2, range({2}, 0, 1)), reconstruct(2, range({2}, 1, 2)),
         reconstruct(2, range({2}, 1, 3))},
    };
    // Element lists compare item by item before length counts: {3, 1} comes before {4} because 3 <
    // 4, while {3} comes before {3, 1} as its prefix.
    for (const auto& steps : ascending) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            // Equality and the three-way comparison are asserted separately, since a type may
            // define them independently and they have to agree.
            EXPECT_EQ(steps[i], steps[i]);
            EXPECT_TRUE((steps[i] <=> steps[i]) == 0);
            // Compares each step with all later ones, not just its neighbour, so an order that is
            // not transitive is caught too. The mirrored EXPECT_GT checks that swapping the
            // operands flips the result.
            for (std::size_t j = i + 1; j < steps.size(); ++j) {
                EXPECT_LT(steps[i], steps[j]);
                EXPECT_NE(steps[i], steps[j]);
                EXPECT_GT(steps[j], steps[i]);
            }
        }
    }
    // Lists of steps: lexicographic, a proper prefix first.
    using Trace = std::vector<CompilationStep>;
    // One step per alternative, giving a < b < c whatever their fields hold.
    const CompilationStep a = equality(0, {}, 0), b = inequalities(0, 0), c = reconstruct(0, std::nullopt);
    // {a, b, a} stands before {a, c} although it is longer: the second elements differ and b < c
    // settles it. Length matters only when one list is a prefix of the other.
    const std::vector<Trace> traces{{}, {a}, {a, a}, {a, b}, {a, b, a}, {a, c}, {b}, {c}};
    for (std::size_t i = 0; i + 1 < traces.size(); ++i) EXPECT_LT(traces[i], traces[i + 1]) << i;
}

// The names come back in character order, not numeric order: "x10" precedes "x2" because '1' <
// '2'. The last name is U+00E9, whose first UTF-8 byte 0xC3 is above 'y' (0x79) only when bytes
// compare as unsigned.
TEST(VariableStoreGetters, ReturnTheFieldsWithNamesAscendingByCodePoint) {
    VariableStore store;
    store.queryVariableMapping = {{"x2", NetworkIOElementVariable(Lv(0))},
                                  {"x10", NetworkIOElementVariable(Lv(1))},
                                  {"\xC3\xA9", NetworkIOElementVariable(Lv(2))},
                                  {"y", NetworkIOElementVariable(Lv(3))}};
    store.quorlanVariableCtx = {"b", "a"};
    store.userVariables = {UserVariable(Lv(3)), UserVariable(Lv(1))};
    EXPECT_EQ(getQueryVariables(store), (std::vector<std::string>{"x10", "x2", "y", "\xC3\xA9"}));
    // Compares addresses, so the getter has to return a reference to the store's own map; an equal
    // copy would fail.
    EXPECT_EQ(&getQueryVariableMap(store), &store.queryVariableMapping.get());
    // Unlike the query names, the context keeps its stored order, so "b" stays ahead of "a".
    EXPECT_EQ(getQuorlanVariableCtx(store), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(getUserVariables(store), (std::set<UserVariable>{UserVariable(Lv(1)), UserVariable(Lv(3))}));
}

// Stores copied from one another share the mapping; a change to one copy (the decoder and the
// store builder add entries) must leave the others as they were, the empty default included.
TEST(VariableStoreGetters, ChangingACopiedMappingLeavesTheOthers) {
    VariableStore empty;
    VariableStore built = empty;
    // built began as a copy of empty, so this first insertion has to detach it from whatever
    // mapping the two had in common.
    built.queryVariableMapping.emplace("x0", NetworkIOElementVariable(Lv(0)));
    VariableStore copy = built;
    // Covers both effects of operator[]: "x1" is a new key, while the next line overwrites the
    // existing "x0", changing 0 to 5.
    copy.queryVariableMapping["x1"] = NetworkIOElementVariable(Lv(1));
    copy.queryVariableMapping["x0"] = NetworkIOElementVariable(Lv(5));
    EXPECT_TRUE(empty.queryVariableMapping.empty());
    // A store created after the changes must start empty as well, which would fail if an insertion
    // had reached a default mapping shared between stores.
    EXPECT_TRUE(VariableStore().queryVariableMapping.empty());
    using Map = SharedVariableMapping::Map;
    // "x0" is still 0 here and "x1" is absent, so neither the overwrite nor the insertion made
    // through copy reached built.
    EXPECT_EQ(built.queryVariableMapping, (Map{{"x0", NetworkIOElementVariable(Lv(0))}}));
    EXPECT_EQ(copy.queryVariableMapping,
              (Map{{"x0", NetworkIOElementVariable(Lv(5))}, {"x1", NetworkIOElementVariable(Lv(1))}}));
    EXPECT_FALSE(copy.queryVariableMapping == built.queryVariableMapping);
}


// ---- Stored forms ------------------------------------------------------------------------------------

Json parse(const std::string& text) { return platform::parseJson(text); }

using MP = MultiProperty<EmptyPayload>;
// The id defaults to 0 for tests where only the name and indices matter; the index layout and
// address tests pass it explicitly.
MP leaf(const std::string& name, std::vector<std::int64_t> indices, std::int64_t id = 0) {
    return singleProperty(PropertyAddress{id, name, std::move(indices)}, EmptyPayload{});
}

MP decodeMP(const JsonCursor& c) { return multiPropertyFromJson<EmptyPayload>(decodeEmptyPayload, c); }
// The lambda fixes the argument type, as toJson is used for many record types and the template
// needs one callable for the payload.
Json encodeMP(const MP& p) {
    return multiPropertyToJson<EmptyPayload>([](const EmptyPayload& e) { return toJson(e); }, p);
}
// The query codec is supplied by the caller, so plain integers are enough to test the JSON form of
// the set around them.
QuerySet<std::int64_t> decodeIntSet(const JsonCursor& c) {
    return querySetFromJson<std::int64_t>([](const JsonCursor& q) { return q.asInt64(); }, c);
}
Json encodeIntSet(const QuerySet<std::int64_t>& s) {
    return querySetToJson([](std::int64_t q) { return Json::integer(q); }, s);
}

// Shared by the round-trip cases and the golden file test, so changing a value here also means
// updating data/index.golden. The records include a negative number and an empty list next to
// filled ones.
ResourcesIntegrityInfo integrity() {
    return ResourcesIntegrityInfo{{"specification", "spec.qlx", 12345}, {{"f", "f.onnx", -7}}, {}, {{"eps", "0.1"}}};
}

// Every case decodes its text and encodes the result again; a case without `back` must give its
// own text back (compared as JSON values).
TEST(PropertyRecordsJson, RoundTripsAndRejections) {
    // roundTrip hides the record type behind a Json-to-Json function, which lets one table cover
    // six kinds of record.
    struct Case {
        std::string name;
        std::function<Json(const JsonCursor&)> roundTrip;
        std::string text;
        std::string back;  // empty: the text itself; "!": decoding fails
    };
    auto mp = [](const JsonCursor& c) { return encodeMP(decodeMP(c)); };
    auto set = [](const JsonCursor& c) { return encodeIntSet(decodeIntSet(c)); };
    auto trace = [](const JsonCursor& c) { return toJson(decodeVariableCompilationTrace(c)); };
    auto step = [](const JsonCursor& c) { return toJson(decodeCompilationStep(c)); };
    auto store = [](const JsonCursor& c) { return toJson(decodeVariableStore(c)); };
    auto index = [](const JsonCursor& c) { return toJson(decodeSpecificationCacheIndex(c)); };
    // The specification codecs are templates over the payload, so the payload's reader and writer
    // are passed in along with the value.
    auto spec = [](const JsonCursor& c) {
        auto write = [](const EmptyPayload& e) { return toJson(e); };
        return specificationToJson<EmptyPayload>(write, specificationFromJson<EmptyPayload>(decodeEmptyPayload, c));
    };
    const std::string address = R"({"propertyName": "p", "propertyIndices": [], "propertyID": 0})";
    // An empty payload is written as []. The cases with [1, 2] or {"a": null} in its place
    // therefore expect this text back, as the payload's content is ignored on reading.
    const std::string single = R"({"tag": "SingleProperty", "contents": [)" + address + ", []]}";
    const std::string integrityText = platform::writeJsonCompact(toJson(integrity()));
    // The two-argument mpq_class constructor does not reduce the fraction, and GMP expects lowest
    // terms. This numerator leaves remainder 1 when divided by 7, so it is already reduced; a
    // replacement must be too, or be canonicalized. It needs 97 bits.
    const mpq_class big(mpz_class("123456789012345678901234567891"), 7);
    // The text comes from the encoder itself, so its case checks that decoding and encoding agree
    // on the exact value, not what the layout looks like. The constant is -big, which covers a
    // negative number of the same size.
    const std::string bigStep = platform::writeJsonCompact(toJson(CompilationStep{SolveEquality{
        TV(Lv(1)), {}, Sparse(std::vector<std::pair<TV, mpq_class>>{{TV(Lv(2)), big}}, syntax::ConstantTensor<mpq_class>({}, -big))}}));
    // Accepted inputs come first, then the rejected ones marked "!". Where the output differs from
    // the input, reading has normalized it: user variables [3, 1, 3] come back as [1, 3], sorted
    // and without the duplicate, and unknown members disappear.
    const std::vector<Case> cases{
        {"single property", mp, single, ""},
        {"multi property of three leaves", mp, R"({"tag": "MultiProperty", "contents": [)" + single + "," + single + "," + single + "]}", ""},
        {"empty multi property", mp, R"({"tag": "MultiProperty", "contents": []})", ""},
        {"extra keys are dropped", mp, R"({"x": 1, "tag": "SingleProperty", "contents": [)" + address + R"(, [1, 2]]})", single},
        {"a payload that is not looked at", mp, R"({"tag": "SingleProperty", "contents": [)" + address + R"(, {"a": null}]})", single},
        {"a one-query set", set, R"({"negated": true, "queries": {"unDisjunctAll": [5]}})", ""},
        {"an empty step list", trace, R"({"reconstructionSteps": []})", ""},
        {"the null triple", step, R"({"tag": "InternalReconstructTensorVariable", "contents": [4, null]})", ""},
        {"big rationals (numerators beyond 64 bits)", step, bigStep, ""},
        {"user variables form a set", store,
         R"({"userVariables": [3, 1, 3], "quorlanVariableCtx": [], "queryVariableMapping": {}, "extra": 0})",
         R"({"userVariables": [1, 3], "quorlanVariableCtx": [], "queryVariableMapping": {}})"},
        {"a specification", spec, R"([["p", )" + single + R"(], ["q", {"tag": "MultiProperty", "contents": []}]])", ""},
        {"an index", index, R"({"resourcesIntegrityInfo": )" + integrityText + R"(, "properties": [["p", )" + single + "]]}", ""},
        {"an index with extra members in another order",
         index, R"({"z": [], "properties": [], "resourcesIntegrityInfo": )" + integrityText + "}",
         R"({"resourcesIntegrityInfo": )" + integrityText + R"(, "properties": []})"},

        {"single contents of one element", mp, R"({"tag": "SingleProperty", "contents": [)" + address + "]}", "!"},
        {"single contents of three elements", mp, R"({"tag": "SingleProperty", "contents": [)" + address + ", [], []]}", "!"},
        {"a tag differing in case", mp, R"({"tag": "singleProperty", "contents": [)" + address + ", []]}", "!"},
        {"no tag", mp, R"({"contents": []})", "!"},
        {"multi contents as an object", mp, R"({"tag": "MultiProperty", "contents": {}})", "!"},
        {"an unsafe name", mp, R"({"tag": "SingleProperty", "contents": [{"propertyName": "../p", "propertyIndices": [], "propertyID": 0}, []]})", "!"},
        {"negated as a string", set, R"({"negated": "true", "queries": {"unDisjunctAll": [5]}})", "!"},
        {"an empty disjunction", set, R"({"negated": true, "queries": {"unDisjunctAll": []}})", "!"},
        {"SolveEquality with two contents", step, R"({"tag": "SolveEquality", "contents": [1, []]})", "!"},
        {"a step tag differing in case", step, R"({"tag": "solveInequalities", "contents": [1, {}]})", "!"},
        {"a specification element of one", spec, R"([["p"]])", "!"},
        {"a specification name that is not a string", spec, R"([[1, )" + single + "]]", "!"},
        {"properties as an object", index, R"({"resourcesIntegrityInfo": )" + integrityText + R"(, "properties": {}})", "!"},
        {"an index without properties", index, R"({"resourcesIntegrityInfo": )" + integrityText + "}", "!"},
        {"an index without integrity records", index, R"({"properties": []})", "!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json in = parse(c.text);
        // Handled before the comparison because "!" is a marker, not JSON, and must not reach
        // parse. Only JsonError counts; another exception type fails the case.
        if (c.back == "!") {
            EXPECT_THROW(c.roundTrip(JsonCursor(in)), platform::JsonError);
            continue;
        }
        // Both sides go through the same compact writer, so spacing in the case text makes no
        // difference.
        EXPECT_EQ(platform::writeJsonCompact(c.roundTrip(JsonCursor(in))),
                  platform::writeJsonCompact(c.back.empty() ? in : parse(c.back)));
    }
    // Reading back gives equal records, not only equal JSON.
    const SpecificationCacheIndex original{integrity(), {{"p", leaf("p", {})}, {"q", multiProperty<EmptyPayload>({leaf("q", {0})})}}};
    const Json written = toJson(original);
    // The index holds a bare leaf and a leaf nested in a multi property, so record equality covers
    // both tags as well as the integrity records.
    EXPECT_EQ(decodeSpecificationCacheIndex(JsonCursor(written)), original);
}

// The index of `safe` and a vector `robust` of two, laid out by the file writer.
TEST(PropertyRecordsJson, IndexLayoutMatchesTheGoldenFile) {
    // Both leaves of "robust" carry id 1 and differ only in their index, 0 or 1, while "safe" has
    // id 0 and no indices.
    const SpecificationCacheIndex index{
        integrity(),
        {{"safe", leaf("safe", {}, 0)}, {"robust", multiProperty<EmptyPayload>({leaf("robust", {0}, 1), leaf("robust", {1}, 1)})}}};
    const std::string golden = [] {
        // The path is derived from this source file's own, so the source tree has to be reachable
        // when the test runs. Binary mode keeps line endings as stored, which the exact comparison
        // depends on.
        std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "data" / "index.golden", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // A file that cannot be opened reads as an empty string, so this stops with a clear failure
    // instead of a comparison against nothing.
    ASSERT_FALSE(golden.empty());
    // Compares raw text rather than parsed values, so indentation, member order and the end of the
    // file all count.
    EXPECT_EQ(platform::writeJson(toJson(index), platform::prettyJSONConfig), golden);
}

// ---- Operations --------------------------------------------------------------------------------------

using Set = QuerySet<std::string>;
using Expr = BooleanExpr<Set>;
// Takes the queries first, while the set itself is built with the negation flag first.
Set stringSet(std::vector<std::string> queries, bool negated) { return Set{negated, disjunctAllOf(std::move(queries))}; }

// The property is one disjunction of two query sets, so the expected order a, b, c, d has to carry
// on across the boundary between them.
TEST(PropertyOperations, VisitQueriesInOrder) {
    const Property<std::string> property =
        NonTrivial(Disjunct(disjunctAllOf<Expr>({Query(stringSet({"a", "b", "c"}, true)), Query(stringSet({"d"}, false))})));
    std::vector<std::string> seen;
    forQueryInProperty(property, [&](const std::string& q) { seen.push_back(q); });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d"}));

    seen.clear();
    // The action returns how many queries it has seen so far, so the results 1 to 4 reveal the
    // order of the calls and would shift if a query ran twice.
    const auto traversed = traverseProperty(
        [&](const std::string& q) {
            seen.push_back(q);
            return static_cast<std::int64_t>(seen.size());
        },
        property);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d"}));
    // The ASSERT forms here and on the member count end the test before payload() or an index is
    // used on a result of the wrong shape.
    ASSERT_FALSE(traversed.isTrivial());
    const auto& members = traversed.payload().disjuncts().unDisjunctAll.toVector();
    ASSERT_EQ(members.size(), 2u);
    // The negation flags differ between the two sets, so a traversal that dropped or swapped them
    // would show.
    EXPECT_TRUE(members[0].atom().negated);
    EXPECT_EQ(members[0].atom().queries.unDisjunctAll.toVector(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_FALSE(members[1].atom().negated);
    // The count continues from the first set, so the lone query of the second maps to 4.
    EXPECT_EQ(members[1].atom().queries.unDisjunctAll.toVector(), (std::vector<std::int64_t>{4}));

    // A throwing action stops the walk and its exception reaches the caller.
    seen.clear();
    EXPECT_THROW(traverseProperty(
                     [&](const std::string& q) {
                         // Recorded before the throw, so "b" appears in seen although its action
                         // failed; "c" and "d" must not.
                         seen.push_back(q);
                         if (q == "b") throw std::runtime_error("stop");
                         return 0;
                     },
                     property),
                 std::runtime_error);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));

    // A decided property runs nothing and is kept.
    const Property<std::string> decided = Trivial<Expr>(false);
    forQueryInProperty(decided, [&](const std::string&) { ADD_FAILURE(); });
    // The explicit int return type is needed because a body that only throws would be deduced as
    // void, leaving no type for the new queries.
    const auto kept = traverseProperty([](const std::string&) -> int { throw std::runtime_error("ran"); }, decided);
    ASSERT_TRUE(kept.isTrivial());
    // The decided value is false, so this shows that the value itself survives, not merely that
    // the result is still trivial.
    EXPECT_FALSE(kept.trivialValue());
}

TEST(PropertyOperations, NamesAndAddressesInStoredOrder) {
    // Three groups with an empty one in the middle: it contributes no address and must not end the
    // walk.
    const MP nested = multiProperty<EmptyPayload>({multiProperty<EmptyPayload>({leaf("r", {0, 0}), leaf("r", {0, 1})}),
                                                   multiProperty<EmptyPayload>({}),
                                                   multiProperty<EmptyPayload>({leaf("r", {1, 0}), leaf("r", {1, 1})})});
    std::vector<std::vector<std::int64_t>> indices;
    // Collects only the indices, since the four leaves share a name and id. The walk is depth
    // first, finishing {0, 0} and {0, 1} before reaching {1, 0}.
    for (const PropertyAddress& a : multiPropertyAddresses(nested)) indices.push_back(a.propertyIndices);
    EXPECT_EQ(indices, (std::vector<std::vector<std::int64_t>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    // A bare leaf, without an enclosing multi property, yields exactly its own address, id 4
    // included.
    EXPECT_EQ(multiPropertyAddresses(leaf("s", {}, 4)), (std::vector<PropertyAddress>{{4, "s", {}}}));

    const Specification<EmptyPayload> spec{{{"z", leaf("z", {})}, {"a", nested}}};
    // "z" before "a" rules out sorting. Each entry gives its own name once: "a" is listed although
    // the leaves below it are named "r".
    EXPECT_EQ(specificationPropertyNames(spec), (std::vector<std::string>{"z", "a"}));
}

}  // namespace
}  // namespace quorlan
