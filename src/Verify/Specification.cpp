#include "Verify/Specification.hpp"

#include <cstring>
#include <type_traits>

#include "Platform/Exceptions.hpp"
#include "Platform/JsonStream.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan {

// ---- Reconstruction of tensor variables ------------------------------------------------------------

namespace {

// The element variables of a tensor in element order.
std::vector<TensorVariable> elementsOf(const syntax::Tensor<TensorVariable>& t, std::source_location location) {
    std::int64_t count = 1;
    for (std::int64_t d : t.shape()) {
        if (d < 0 || __builtin_mul_overflow(count, d, &count)) {
            platform::developerError(platform::text("A tensor of element variables has an invalid shape"), location);
        }
    }
    std::vector<TensorVariable> out;
    if (t.isConstant()) {
        if (count > 1) {
            platform::developerError(
                platform::text("The element variables of a tensor variable must be consecutive numbers in element order"),
                location);
        }
        if (count == 1) out.push_back(t.constantValue());
        return out;
    }
    if (t.storedCount() != count && !(t.shape().empty() && t.storedCount() == 0)) {
        platform::developerError(platform::text("A tensor of element variables does not match its shape"), location);
    }
    out.reserve(static_cast<std::size_t>(t.storedCount()));
    for (std::int64_t i = 0; i < t.storedCount(); ++i) out.push_back(t.stored(i));
    return out;
}

}  // namespace

CompilationStep makeReconstructTensorVariable(TensorVariable variable, const syntax::Tensor<TensorVariable>& elements,
                                              std::source_location location) {
    const std::vector<TensorVariable> vars = elementsOf(elements, location);
    if (vars.empty()) return InternalReconstructTensorVariable{variable, std::nullopt};
    const std::int64_t first = vars.front().level.unLv;
    for (std::size_t i = 0; i < vars.size(); ++i) {
        std::int64_t expected = 0;
        if (__builtin_add_overflow(first, static_cast<std::int64_t>(i), &expected) || vars[i].level.unLv != expected) {
            platform::developerError(
                platform::text("The element variables of a tensor variable must be consecutive numbers in element order"),
                location);
        }
    }
    return InternalReconstructTensorVariable{variable, ElementRange{elements.shape(), vars.front(), vars.back()}};
}

std::optional<std::pair<TensorVariable, syntax::Tensor<TensorVariable>>> matchReconstructTensorVariable(
    const CompilationStep& step) {
    const auto* r = std::get_if<InternalReconstructTensorVariable>(&step);
    if (r == nullptr) return std::nullopt;
    if (!r->range) return std::make_pair(r->variable, syntax::Tensor<TensorVariable>::denseUnchecked({}, {}));
    std::vector<TensorVariable> vars;
    if (r->range->first <= r->range->last) vars = enumFromTo(r->range->first, r->range->last);
    if (r->range->shape.empty() && vars.size() == 1) {
        return std::make_pair(r->variable, syntax::ConstantTensor<TensorVariable>({}, vars.front()));
    }
    return std::make_pair(r->variable, syntax::Tensor<TensorVariable>::denseUnchecked(r->range->shape, std::move(vars)));
}

std::int64_t propertySize(const PropertyVerificationPlan& plan) {
    if (plan.queryMetaData.isTrivial()) return 0;
    return foldBooleanExpr(
        [](std::int64_t acc, const QuerySet<QueryMetaData>& s) {
            std::int64_t sum = 0;
            if (__builtin_add_overflow(acc, length(s), &sum)) {
                platform::developerError(platform::text("The number of queries of a property overflows"));
            }
            return sum;
        },
        std::int64_t{0}, plan.queryMetaData.payload());
}

// ---- Shared names ----------------------------------------------------------------------------------

void SharedNames::writeNames() const {
    list_->names.reserve(list_->size);
    list_->source->forEach(&list_->names, [](void* context, std::string_view name) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(name);
    });
}

std::size_t SharedNames::bytesHint() const {
    if (list_->source) return list_->source->bytesHint();
    std::size_t bytes = 0;
    for (const std::string& name : list_->names) bytes += name.size();
    return bytes;
}

// ---- JSON ------------------------------------------------------------------------------------------

namespace detail {

namespace {
std::string planContext(const char* type, const char* constructor) {
    std::string out = "parsing Quorlan.Verify.Specification.";
    out += type;
    if (constructor != nullptr) {
        out += '(';
        out += constructor;
        out += ')';
    }
    out += " failed, ";
    return out;
}

std::string kindName(const platform::JsonCursor& cursor) { return std::string(platform::jsonKindName(cursor.kind())); }
}  // namespace

void expectPlanRecord(const platform::JsonCursor& cursor, const char* type, const char* constructor,
                      std::initializer_list<const char*> keys) {
    const std::string context = planContext(type, constructor);
    if (cursor.kind() != platform::JsonKind::Object) cursor.fail(context + "expected Object, but encountered " + kindName(cursor));
    for (const char* key : keys) {
        if (cursor.value().find(key) == nullptr) cursor.fail(context + "key \"" + key + "\" not found");
    }
}

bool decodeNegated(const platform::JsonCursor& cursor) {
    if (cursor.kind() != platform::JsonKind::Boolean) {
        cursor.fail(planContext("QuerySet", "QuerySet") + "expected Bool, but encountered " + kindName(cursor));
    }
    return cursor.value().asBoolean();
}

}  // namespace detail

namespace {

using platform::Json;
using platform::JsonCursor;

Json integers(const std::vector<std::int64_t>& xs) {
    std::vector<Json> items;
    items.reserve(xs.size());
    for (std::int64_t x : xs) items.push_back(Json::integer(x));
    return Json::array(std::move(items));
}

Json tagged(const char* tag, std::vector<Json> contents) {
    return Json::object({{"tag", Json::string(tag)}, {"contents", Json::array(std::move(contents))}});
}

// The decoded range, checked: dimensions of at least 0 whose product, at least 1, is the number of
// variables from first to last; all computed without overflow. Our writer stores an element-less
// tensor as null, so nothing else is ever written.
ElementRange decodeRange(const JsonCursor& cursor, const std::string& context) {
    std::vector<JsonCursor> parts = cursor.elements();
    if (parts.size() != 3) {
        cursor.fail(context + "expected an element range of 3 elements, but encountered an array of length " +
                    std::to_string(parts.size()));
    }
    ElementRange out;
    std::int64_t product = 1;
    for (const JsonCursor& d : parts[0].elements()) {
        const std::int64_t v = d.asInt64();
        if (v < 0) d.fail(context + "expected a dimension of at least 0, but encountered " + std::to_string(v));
        if (__builtin_mul_overflow(product, v, &product)) d.fail(context + "the element range's shape is too large");
        out.shape.push_back(v);
    }
    out.first = variableFromJson<TensorVariable>(parts[1]);
    out.last = variableFromJson<TensorVariable>(parts[2]);
    std::int64_t span = 0;
    if (__builtin_sub_overflow(out.last.level.unLv, out.first.level.unLv, &span) || __builtin_add_overflow(span, 1, &span) ||
        product < 1 || span != product) {
        cursor.fail(context + "the element range does not hold one variable per element of its shape");
    }
    return out;
}

}  // namespace

namespace {

Json namesToJson(const SharedNames& names) {
    std::vector<Json> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back(Json::string(n));
    return Json::array(std::move(out));
}

Json mappingToJson(const SharedVariableMapping& mapping) {
    std::vector<Json::Member> out;
    out.reserve(mapping.size());
    for (const auto& [name, v] : mapping) out.emplace_back(name, variableToJson(v));
    return Json::object(std::move(out));
}

// The store with its names and mapping given by their places in the plan's shared lists where
// `namesPlace` and `mappingPlace` are at least 0.
Json storeToJson(const VariableStore& store, std::int64_t namesPlace, std::int64_t mappingPlace) {
    std::vector<Json> users;
    users.reserve(store.userVariables.size());
    for (UserVariable u : store.userVariables) users.push_back(variableToJson(u));
    return Json::object(
        {{"queryVariableMapping", mappingPlace >= 0 ? Json::integer(mappingPlace) : mappingToJson(store.queryVariableMapping)},
         {"quorlanVariableCtx", namesPlace >= 0 ? Json::integer(namesPlace) : namesToJson(store.quorlanVariableCtx)},
         {"userVariables", Json::array(std::move(users))}});
}

SharedNames decodeNames(const JsonCursor& cursor) {
    std::vector<std::string> names;
    for (const JsonCursor& n : cursor.elements()) names.push_back(n.asString());
    return names;
}

SharedVariableMapping decodeMapping(const JsonCursor& cursor) {
    SharedVariableMapping::Map out;
    for (const auto& [name, value] : cursor.members()) out.emplace(name, variableFromJson<NetworkIOElementVariable>(value));
    return out;
}

// The shared part whose place the cursor holds, or a decoding failure naming what is missing.
template <class Part>
const Part& sharedPart(const JsonCursor& cursor, std::span<const Part> parts, const char* type, const char* constructor,
                       const char* what) {
    const std::int64_t place = cursor.asInt64();
    if (place < 0 || static_cast<std::uint64_t>(place) >= parts.size()) {
        cursor.fail(detail::planContext(type, constructor) + "the shared " + what + " " + std::to_string(place) +
                    " is not in the plan, which shares " + std::to_string(parts.size()));
    }
    return parts[static_cast<std::size_t>(place)];
}

}  // namespace

Json toJson(const VariableStore& store) { return storeToJson(store, -1, -1); }

VariableStore decodeVariableStore(const JsonCursor& cursor) { return decodeVariableStore(cursor, {}, {}); }

VariableStore decodeVariableStore(const JsonCursor& cursor, std::span<const SharedNames> sharedNames,
                                  std::span<const SharedVariableMapping> sharedMappings) {
    detail::expectPlanRecord(cursor, "VariableStore", "VariableStore",
                             {"queryVariableMapping", "quorlanVariableCtx", "userVariables"});
    VariableStore out;
    const JsonCursor mapping = cursor.field("queryVariableMapping");
    out.queryVariableMapping = mapping.kind() == platform::JsonKind::Number
                                   ? sharedPart(mapping, sharedMappings, "VariableStore", "VariableStore", "mapping")
                                   : decodeMapping(mapping);
    const JsonCursor names = cursor.field("quorlanVariableCtx");
    out.quorlanVariableCtx = names.kind() == platform::JsonKind::Number
                                 ? sharedPart(names, sharedNames, "VariableStore", "VariableStore", "list of names")
                                 : decodeNames(names);
    for (const JsonCursor& u : cursor.field("userVariables").elements()) {
        out.userVariables.insert(variableFromJson<UserVariable>(u));
    }
    return out;
}

Json toJson(const CompilationStep& step) {
    return std::visit(
        platform::Overloaded{
            [](const SolveEquality& s) {
                std::vector<Json> elements;
                elements.reserve(s.elementVariables.size());
                for (TensorVariable v : s.elementVariables) elements.push_back(variableToJson(v));
                return tagged("SolveEquality",
                              {variableToJson(s.variable), Json::array(std::move(elements)), toJson(s.expression)});
            },
            [](const SolveInequalities& s) {
                return tagged("SolveInequalities", {variableToJson(s.variable), toJson(s.bounds)});
            },
            [](const InternalReconstructTensorVariable& s) {
                Json range;
                if (s.range) {
                    range = Json::array({integers(s.range->shape), variableToJson(s.range->first), variableToJson(s.range->last)});
                }
                return tagged("InternalReconstructTensorVariable", {variableToJson(s.variable), std::move(range)});
            },
        },
        step);
}

CompilationStep decodeCompilationStep(const JsonCursor& cursor) {
    static const std::string typeContext = detail::planContext("CompilationStep", nullptr);
    if (cursor.kind() != platform::JsonKind::Object) cursor.fail(typeContext + "expected Object, but encountered " + detail::kindName(cursor));
    if (cursor.value().find("tag") == nullptr) cursor.fail(typeContext + "key \"tag\" not found");
    const JsonCursor tagCursor = cursor.field("tag");
    if (tagCursor.kind() != platform::JsonKind::String) {
        tagCursor.fail(typeContext + "expected String, but encountered " + detail::kindName(tagCursor));
    }
    const std::string& tag = tagCursor.asString();
    enum class Constructor { SolveEquality, SolveInequalities, InternalReconstructTensorVariable };
    Constructor constructor;
    std::size_t arity = 2;
    if (tag == "SolveEquality") {
        constructor = Constructor::SolveEquality;
        arity = 3;
    } else if (tag == "SolveInequalities") {
        constructor = Constructor::SolveInequalities;
    } else if (tag == "InternalReconstructTensorVariable") {
        constructor = Constructor::InternalReconstructTensorVariable;
    } else {
        tagCursor.fail(typeContext +
                       "expected tag field to be one of [\"SolveEquality\", \"SolveInequalities\", "
                       "\"InternalReconstructTensorVariable\"], but found tag " +
                       platform::jsonStringLiteral(tag));
    }
    const std::string context = detail::planContext("CompilationStep", tag.c_str());
    if (cursor.value().find("contents") == nullptr) cursor.fail(context + "key \"contents\" not found");
    const JsonCursor contents = cursor.field("contents");
    if (contents.kind() != platform::JsonKind::Array) {
        contents.fail(context + "expected Array, but encountered " + detail::kindName(contents));
    }
    const std::vector<JsonCursor> fields = contents.elements();
    if (fields.size() != arity) {
        contents.fail(context + "expected Array of length " + std::to_string(arity) + ", but encountered Array of length " +
                      std::to_string(fields.size()));
    }
    switch (constructor) {
        case Constructor::SolveEquality: {
            const TensorVariable variable = variableFromJson<TensorVariable>(fields[0]);
            std::vector<TensorVariable> elements;
            for (const JsonCursor& e : fields[1].elements()) elements.push_back(variableFromJson<TensorVariable>(e));
            return SolveEquality{variable, std::move(elements), tensorLinearExprFromJson(fields[2])};
        }
        case Constructor::SolveInequalities:
            return SolveInequalities{variableFromJson<UserVariable>(fields[0]), tensorBoundsFromJson(fields[1])};
        case Constructor::InternalReconstructTensorVariable: break;
    }
    InternalReconstructTensorVariable out{variableFromJson<TensorVariable>(fields[0]), std::nullopt};
    if (fields[1].kind() != platform::JsonKind::Null) out.range = decodeRange(fields[1], context);
    return out;
}

Json toJson(const VariableCompilationTrace& trace) {
    std::vector<Json> steps;
    steps.reserve(trace.reconstructionSteps.size());
    for (const CompilationStep& s : trace.reconstructionSteps) steps.push_back(toJson(s));
    return Json::object({{"reconstructionSteps", Json::array(std::move(steps))}});
}

VariableCompilationTrace decodeVariableCompilationTrace(const JsonCursor& cursor) {
    return decodeVariableCompilationTrace(cursor, {});
}

VariableCompilationTrace decodeVariableCompilationTrace(const JsonCursor& cursor,
                                                        std::span<const CompilationStep> sharedSteps) {
    detail::expectPlanRecord(cursor, "VariableCompilationTrace", "Reconstruction", {"reconstructionSteps"});
    std::vector<CompilationStep> steps;
    for (const JsonCursor& s : cursor.field("reconstructionSteps").elements()) {
        if (s.kind() != platform::JsonKind::Number) steps.push_back(decodeCompilationStep(s));
        else steps.push_back(sharedPart(s, sharedSteps, "VariableCompilationTrace", "Reconstruction", "step"));
    }
    VariableCompilationTrace out;
    out.reconstructionSteps = std::move(steps);
    return out;
}

namespace {

// The queries of a plan in the order in which they are written.
void collectQueries(const BooleanExpr<QuerySet<QueryMetaData>>& e, std::vector<const QueryMetaData*>& out) {
    using K = BooleanExpr<QuerySet<QueryMetaData>>::Kind;
    switch (e.kind()) {
        case K::Query:
            for (const QueryMetaData& q : e.atom().queries.unDisjunctAll) out.push_back(&q);
            return;
        case K::Conjunct:
            for (const auto& m : e.conjuncts().unConjunctAll) collectQueries(m, out);
            return;
        case K::Disjunct:
            for (const auto& m : e.disjuncts().unDisjunctAll) collectQueries(m, out);
            return;
    }
}

std::int64_t assignedVariable(const CompilationStep& step) {
    return std::visit([](const auto& s) { return s.variable.level.unLv; }, step);
}

// The distinct values among those added, in order of first appearance, with how often each was held.
// A value is compared only with the earlier distinct values of its key.
template <class T, class Key>
class DistinctValues {
public:
    // The number of the distinct value equal to `value`, which is held `times` more times.
    std::size_t add(const T& value, const Key& key, std::int64_t times) {
        std::vector<std::size_t>& same = byKey_[key];
        for (std::size_t c : same) {
            if (*distinct_[c] == value) {
                uses_[c] += times;
                return c;
            }
        }
        same.push_back(distinct_.size());
        distinct_.push_back(&value);
        uses_.push_back(times);
        return distinct_.size() - 1;
    }
    // The values held at least twice, appended to `table` in order; the place there of each
    // distinct value, -1 for the others.
    std::vector<std::int64_t> share(std::vector<const T*>& table) const {
        std::vector<std::int64_t> place(distinct_.size(), -1);
        for (std::size_t id = 0; id < distinct_.size(); ++id) {
            if (uses_[id] < 2) continue;
            place[id] = static_cast<std::int64_t>(table.size());
            table.push_back(distinct_[id]);
        }
        return place;
    }

private:
    std::vector<const T*> distinct_;
    std::vector<std::int64_t> uses_;
    std::map<Key, std::vector<std::size_t>> byKey_;
};

// A value held through a shared handle (a list of names or a query-variable mapping) that two or more
// queries of a plan hold: the distinct values in order of first appearance, and the place in
// `table` of each query's value when it is shared. Empty values are never shared. Each value is
// compared only with the earlier distinct values of its size, and a handle with itself first.
template <class Part>
struct SharedValues {
    std::vector<const Part*> table;
    std::vector<std::int64_t> places;  // by query, in the order given; -1: written in place

    template <class Get>
    SharedValues(const std::vector<const QueryMetaData*>& queries, Get get) : places(queries.size(), -1) {
        DistinctValues<Part, std::size_t> distinct;
        std::vector<std::int64_t> ids(queries.size(), -1);
        for (std::size_t i = 0; i < queries.size(); ++i) {
            const Part& part = get(*queries[i]);
            if (!part.empty()) ids[i] = static_cast<std::int64_t>(distinct.add(part, part.size(), 1));
        }
        const std::vector<std::int64_t> place = distinct.share(table);
        for (std::size_t i = 0; i < queries.size(); ++i) {
            if (ids[i] >= 0) places[i] = place[static_cast<std::size_t>(ids[i])];
        }
    }
};

// What the queries of a plan share, each written once in the plan's shared lists and referred to
// by its place there: the reconstruction steps held more than once (by several queries, or twice by
// one), and the lists of names and the mappings that two or more queries hold. Steps are found
// step by step: queries usually hold their steps through one shared list (then compared once for
// all of them); otherwise a step is compared only with the earlier steps of the same kind that
// assign the same variable.
struct SharedPlanParts {
    std::vector<const CompilationStep*> table;
    // For each step list holding a shared step: the place of each of its steps, -1 for a step
    // written in the list itself.
    std::map<const std::vector<CompilationStep>*, std::vector<std::int64_t>> places;
    std::vector<const SharedNames*> names;
    std::vector<const SharedVariableMapping*> mappings;
    // For each query: the places of its names and its mapping, -1 when written in place.
    std::map<const QueryMetaData*, std::pair<std::int64_t, std::int64_t>> storePlaces;

    explicit SharedPlanParts(const PropertyVerificationPlan& plan) {
        if (plan.queryMetaData.isTrivial()) return;
        std::vector<const QueryMetaData*> queries;
        collectQueries(plan.queryMetaData.payload(), queries);
        shareSteps(queries);
        SharedValues<SharedNames> sharedNames(queries, [](const QueryMetaData& q) -> const SharedNames& {
            return q.variableStore.quorlanVariableCtx;
        });
        SharedValues<SharedVariableMapping> sharedMappings(
            queries, [](const QueryMetaData& q) -> const SharedVariableMapping& { return q.variableStore.queryVariableMapping; });
        names = std::move(sharedNames.table);
        mappings = std::move(sharedMappings.table);
        for (std::size_t i = 0; i < queries.size(); ++i) {
            if (sharedNames.places[i] >= 0 || sharedMappings.places[i] >= 0)
                storePlaces.emplace(queries[i], std::make_pair(sharedNames.places[i], sharedMappings.places[i]));
        }
    }

    bool empty() const { return table.empty() && names.empty() && mappings.empty(); }

    // The places of the query's steps, or null when it holds no shared step.
    const std::vector<std::int64_t>* placesOf(const QueryMetaData& q) const {
        auto it = places.find(&q.variableCompilationTrace.reconstructionSteps.get());
        return it == places.end() ? nullptr : &it->second;
    }
    // The places of the query's names and mapping.
    std::pair<std::int64_t, std::int64_t> storePlacesOf(const QueryMetaData& q) const {
        auto it = storePlaces.find(&q);
        return it == storePlaces.end() ? std::make_pair(std::int64_t{-1}, std::int64_t{-1}) : it->second;
    }

private:
    void shareSteps(const std::vector<const QueryMetaData*>& queries) {
        // The distinct lists (by handle), in order of first appearance, with the number of queries
        // holding each.
        std::map<const std::vector<CompilationStep>*, std::size_t> listIndex;
        std::vector<const std::vector<CompilationStep>*> lists;
        std::vector<std::int64_t> holders;
        for (const QueryMetaData* q : queries) {
            const std::vector<CompilationStep>* list = &q->variableCompilationTrace.reconstructionSteps.get();
            auto [it, added] = listIndex.emplace(list, lists.size());
            if (added) {
                lists.push_back(list);
                holders.push_back(0);
            }
            ++holders[it->second];
        }
        // The distinct steps, in order of first appearance, with the times each is held.
        DistinctValues<CompilationStep, std::pair<std::size_t, std::int64_t>> distinct;
        std::vector<std::vector<std::size_t>> ids(lists.size());
        for (std::size_t l = 0; l < lists.size(); ++l) {
            for (const CompilationStep& step : *lists[l]) {
                ids[l].push_back(distinct.add(step, {step.index(), assignedVariable(step)}, holders[l]));
            }
        }
        const std::vector<std::int64_t> place = distinct.share(table);
        if (table.empty()) return;
        for (std::size_t l = 0; l < lists.size(); ++l) {
            std::vector<std::int64_t> listPlaces;
            listPlaces.reserve(ids[l].size());
            bool any = false;
            for (std::size_t id : ids[l]) {
                listPlaces.push_back(place[id]);
                any = any || place[id] >= 0;
            }
            if (any) places.emplace(lists[l], std::move(listPlaces));
        }
    }
};

}  // namespace

Json toJson(const QueryMetaData& metaData) {
    return Json::object({{"queryAddress", toJson(metaData.queryAddress)},
                         {"metaNetwork", toJson(metaData.metaNetwork)},
                         {"variableStore", toJson(metaData.variableStore)},
                         {"variableCompilationTrace", toJson(metaData.variableCompilationTrace)}});
}

QueryMetaData decodeQueryMetaData(const JsonCursor& cursor) { return decodeQueryMetaData(cursor, SharedPlanLists{}); }

QueryMetaData decodeQueryMetaData(const JsonCursor& cursor, const SharedPlanLists& shared) {
    detail::expectPlanRecord(cursor, "QueryMetaData", "QueryMetaData",
                             {"queryAddress", "metaNetwork", "variableStore", "variableCompilationTrace"});
    QueryMetaData out;
    out.queryAddress = decodeQueryAddress(cursor.field("queryAddress"));
    out.metaNetwork = decodeMetaNetwork(cursor.field("metaNetwork"));
    out.variableStore = decodeVariableStore(cursor.field("variableStore"), shared.names, shared.mappings);
    out.variableCompilationTrace = decodeVariableCompilationTrace(cursor.field("variableCompilationTrace"), shared.steps);
    return out;
}

Json toJson(const PropertyVerificationPlan& plan) {
    const SharedPlanParts sharing(plan);
    auto writeQuery = [&](const QueryMetaData& q) {
        const std::vector<CompilationStep>& own = q.variableCompilationTrace.reconstructionSteps.get();
        const std::vector<std::int64_t>* places = sharing.placesOf(q);
        std::vector<Json> steps;
        steps.reserve(own.size());
        for (std::size_t i = 0; i < own.size(); ++i) {
            steps.push_back(places != nullptr && (*places)[i] >= 0 ? Json::integer((*places)[i]) : toJson(own[i]));
        }
        const auto [namesPlace, mappingPlace] = sharing.storePlacesOf(q);
        return Json::object({{"queryAddress", toJson(q.queryAddress)},
                             {"metaNetwork", toJson(q.metaNetwork)},
                             {"variableStore", storeToJson(q.variableStore, namesPlace, mappingPlace)},
                             {"variableCompilationTrace", Json::object({{"reconstructionSteps", Json::array(std::move(steps))}})}});
    };
    auto writeSet = [&](const QuerySet<QueryMetaData>& s) { return querySetToJson(writeQuery, s); };
    auto writeExpr = [&](const BooleanExpr<QuerySet<QueryMetaData>>& e) { return booleanExprToJson(writeSet, e); };
    std::vector<Json::Member> members;
    members.emplace_back("queryMetaData", maybeTrivialToJson(writeExpr, plan.queryMetaData));
    if (!sharing.empty()) {
        std::vector<Json::Member> shared;
        if (!sharing.table.empty()) {
            std::vector<Json> table;
            table.reserve(sharing.table.size());
            for (const CompilationStep* s : sharing.table) table.push_back(toJson(*s));
            shared.emplace_back("reconstructionSteps", Json::array(std::move(table)));
        }
        if (!sharing.names.empty()) {
            std::vector<Json> table;
            table.reserve(sharing.names.size());
            for (const SharedNames* n : sharing.names) table.push_back(namesToJson(*n));
            shared.emplace_back("quorlanVariableCtx", Json::array(std::move(table)));
        }
        if (!sharing.mappings.empty()) {
            std::vector<Json> table;
            table.reserve(sharing.mappings.size());
            for (const SharedVariableMapping* m : sharing.mappings) table.push_back(mappingToJson(*m));
            shared.emplace_back("queryVariableMapping", Json::array(std::move(table)));
        }
        members.emplace_back("shared", Json::object(std::move(shared)));
    }
    return Json::object(std::move(members));
}

namespace {

// The streamed forms below write members in descending key order, the order of the usual layout,
// and produce the same text as the documents of the `toJson` functions above.

// Whether two parts are equal: by their own comparison, but for steps, whose lists of element
// variables (one per network input or output element) are compared as blocks of memory.
template <class A, class B>
bool samePart(const A& a, const B& b) {
    return a == b;
}

bool samePart(const std::vector<CompilationStep>& a, const std::vector<CompilationStep>& b);

// Steps held through one handle are the same without comparing.
bool samePart(const SharedSteps& a, const SharedSteps& b) { return a.sameListAs(b) || samePart(a.get(), b.get()); }

bool samePart(const std::vector<CompilationStep>& a, const std::vector<CompilationStep>& b) {
    static_assert(std::has_unique_object_representations_v<TensorVariable>);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto* x = std::get_if<SolveEquality>(&a[i]);
        const auto* y = std::get_if<SolveEquality>(&b[i]);
        if (x == nullptr || y == nullptr) {
            if (!(a[i] == b[i])) return false;
            continue;
        }
        if (!(x->variable == y->variable) || x->elementVariables.size() != y->elementVariables.size() ||
            (!x->elementVariables.empty() &&
             std::memcmp(x->elementVariables.data(), y->elementVariables.data(),
                         x->elementVariables.size() * sizeof(TensorVariable)) != 0) ||
            !(x->expression == y->expression)) {
            return false;
        }
    }
    return true;
}

// A part's text, with a copy of the part it renders. The queries of one set usually share their
// whole variable context (thousands of names), their query-variable mapping and their
// reconstruction steps (with thousands of element variables), and consecutive plans often hold
// the same again, so the text is rendered once and placed while the part, the depth and the layout
// stay the same.
// `adoptEqual`: an equal part found by comparison replaces the kept one, so that the parts that
// share its storage compare as the same at once (for parts held through shared handles, whose copy
// costs nothing).
template <class Kept, bool adoptEqual>
struct Rendered {
    std::optional<Kept> kept;
    // The object last placed in the current plan: equal to `kept` while the plan is written (a plan
    // does not change while it is written), so placing it again needs no comparison.
    const void* seen = nullptr;
    std::size_t depth = 0;
    int indent = 0;
    platform::JsonKeyOrder keyOrder = platform::JsonKeyOrder::Descending;
    platform::JsonText text;

    // Writes the part, rendering it with `render(writer)` only when it differs from the kept one;
    // `sizeHint(indent)`, given the width of the part's element lines' indentation, says about how
    // long the text is, so that it is written in room taken at once.
    template <class Part, class Render, class SizeHint>
    void write(platform::JsonStreamWriter& out, const Part& part, Render&& render, SizeHint&& sizeHint) {
        const platform::JsonWriteConfig& config = out.config();
        const bool same = kept && depth == out.depth() && indent == config.indent && keyOrder == config.keyOrder &&
                          (seen == &part || samePart(*kept, part));
        if (same) {
            if constexpr (adoptEqual) {
                if (seen != &part) *kept = part;
            }
        } else {
            // The writer may still hold the kept text, unwritten: it is written before the text's
            // storage is reused.
            out.settle(text.view());
            kept.reset();
            platform::JsonWriteConfig inner = config;
            inner.finalNewline = false;
            const std::size_t elementIndent =
                config.indent < 0 ? 0 : (out.depth() + 1) * static_cast<std::size_t>(config.indent);
            platform::JsonStreamWriter w(inner, text, out.depth(), sizeHint(elementIndent));
            render(w);
            w.finish();
            kept.emplace(part);
            depth = out.depth();
            indent = config.indent;
            keyOrder = config.keyOrder;
        }
        seen = &part;
        out.rendered(text.view());
    }
};

}  // namespace

// The variable names, the mapping and the steps are kept through their shared handles (no copy).
// The meta-network (usually the same few entries in every query of a run) is kept as a copy.
struct PlanWriterCache::Parts {
    Rendered<SharedNames, true> names;
    Rendered<SharedVariableMapping, true> mapping;
    Rendered<SharedSteps, true> steps;
    Rendered<MetaNetwork, false> metaNetwork;

    // Objects of an earlier plan may be gone, and their addresses reused.
    void startPlan() { names.seen = mapping.seen = steps.seen = metaNetwork.seen = nullptr; }
};

PlanWriterCache::PlanWriterCache() : parts_(std::make_unique<Parts>()) {}
PlanWriterCache::~PlanWriterCache() = default;

namespace {

using RenderedParts = PlanWriterCache::Parts;

void writeNames(platform::JsonStreamWriter& out, const SharedNames& names, RenderedParts& parts) {
    parts.names.write(
        out, names,
        [&](platform::JsonStreamWriter& w) {
            w.beginArray();
            names.forEachName([&](std::string_view n) { w.string(n); });
            w.endArray();
        },
        [&](std::size_t indent) {
            // Each name on a line of its own, between quotes, with a comma; escapes are rare.
            return 2 + indent + names.bytesHint() + names.size() * (indent + 4);
        });
}

void writeMapping(platform::JsonStreamWriter& out, const SharedVariableMapping& mapping, RenderedParts& parts) {
    parts.mapping.write(
        out, mapping,
        [&](platform::JsonStreamWriter& w) {
            w.beginObject();
            // The map's order is that of the keys' bytes, so its reverse is the descending order.
            for (auto it = mapping.rbegin(); it != mapping.rend(); ++it) {
                w.key(it->first);
                w.integer(it->second.level.unLv);
            }
            w.endObject();
        },
        [&](std::size_t indent) { return mapping.size() * (indent + 16); });
}

// The store; its names and mapping by their places in the plan's shared lists where those are at
// least 0.
void writeVariableStore(platform::JsonStreamWriter& out, const VariableStore& store, RenderedParts& parts,
                        std::pair<std::int64_t, std::int64_t> places) {
    out.beginObject();
    out.key("userVariables");
    out.beginArray();
    for (UserVariable u : store.userVariables) out.integer(u.level.unLv);
    out.endArray();
    out.key("quorlanVariableCtx");
    if (places.first >= 0) out.integer(places.first);
    else writeNames(out, store.quorlanVariableCtx, parts);
    out.key("queryVariableMapping");
    if (places.second >= 0) out.integer(places.second);
    else writeMapping(out, store.queryVariableMapping, parts);
    out.endObject();
}

// A step as `toJson` gives it; the element variables of a solved equality (one per element of a
// network's input or output) are streamed rather than built as a document.
void writeStep(platform::JsonStreamWriter& out, const CompilationStep& step) {
    const auto* s = std::get_if<SolveEquality>(&step);
    if (!s) {
        out.value(toJson(step));
        return;
    }
    out.beginObject();
    out.key("tag");
    out.string("SolveEquality");
    out.key("contents");
    out.beginArray();
    out.integer(s->variable.level.unLv);
    out.beginArray();
    // Element variables are usually consecutive levels: written as runs.
    const std::vector<TensorVariable>& elements = s->elementVariables;
    for (std::size_t k = 0; k < elements.size();) {
        std::size_t end = k + 1;
        while (end < elements.size() && elements[end].level.unLv == elements[end - 1].level.unLv + 1) ++end;
        out.integerRun(elements[k].level.unLv, end - k);
        k = end;
    }
    out.endArray();
    out.value(toJson(s->expression));
    out.endArray();
    out.endObject();
}

// The same text as `toJson(address)`: the property's address, then the query's number.
void writeQueryAddress(platform::JsonStreamWriter& out, const QueryAddress& address) {
    const PropertyAddress& property = address.first;
    out.beginArray();
    out.beginObject();
    out.key("propertyName");
    out.string(property.propertyName);
    out.key("propertyIndices");
    out.beginArray();
    for (std::int64_t i : property.propertyIndices) out.integer(i);
    out.endArray();
    out.key("propertyID");
    out.integer(property.propertyID);
    out.endObject();
    out.integer(address.second);
    out.endArray();
}

void writeQueryMetaData(platform::JsonStreamWriter& out, const QueryMetaData& metaData, RenderedParts& parts,
                        const SharedPlanParts& sharing) {
    out.beginObject();
    out.key("variableStore");
    writeVariableStore(out, metaData.variableStore, parts, sharing.storePlacesOf(metaData));
    out.key("variableCompilationTrace");
    out.beginObject();
    out.key("reconstructionSteps");
    const SharedSteps& steps = metaData.variableCompilationTrace.reconstructionSteps;
    if (const std::vector<std::int64_t>* places = sharing.placesOf(metaData)) {
        // The shared steps by their places; what is left is small, written without the cache.
        out.beginArray();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if ((*places)[i] >= 0) out.integer((*places)[i]);
            else writeStep(out, steps[i]);
        }
        out.endArray();
    } else {
        parts.steps.write(
            out, steps,
            [&](platform::JsonStreamWriter& w) {
                w.beginArray();
                for (const CompilationStep& s : steps) writeStep(w, s);
                w.endArray();
            },
            [&](std::size_t indent) {
                // Mostly the element variables of the solved equalities, one number a line, four levels
                // deeper than the list; the rest is small.
                std::size_t bytes = 4096;
                for (const CompilationStep& s : steps) {
                    if (const auto* e = std::get_if<SolveEquality>(&s)) bytes += e->elementVariables.size() * (indent + 16);
                }
                return bytes;
            });
    }
    out.endObject();
    out.key("queryAddress");
    writeQueryAddress(out, metaData.queryAddress);
    out.key("metaNetwork");
    parts.metaNetwork.write(
        out, metaData.metaNetwork, [&](platform::JsonStreamWriter& w) { w.value(toJson(metaData.metaNetwork)); },
        [&](std::size_t indent) { return metaData.metaNetwork.size() * (16 * indent + 512); });
    out.endObject();
}

void writeQuerySet(platform::JsonStreamWriter& out, const QuerySet<QueryMetaData>& set, RenderedParts& parts,
                   const SharedPlanParts& sharing) {
    out.beginObject();
    out.key("queries");
    out.beginObject();
    out.key("unDisjunctAll");
    out.beginArray();
    for (const QueryMetaData& q : set.queries.unDisjunctAll) writeQueryMetaData(out, q, parts, sharing);
    out.endArray();
    out.endObject();
    out.key("negated");
    out.boolean(set.negated);
    out.endObject();
}

void writeBooleanExpr(platform::JsonStreamWriter& out, const BooleanExpr<QuerySet<QueryMetaData>>& e,
                      RenderedParts& parts, const SharedPlanParts& sharing) {
    using K = BooleanExpr<QuerySet<QueryMetaData>>::Kind;
    auto members = [&](const char* tag, const char* field, const auto& all) {
        out.key("tag");
        out.string(tag);
        out.key("contents");
        out.beginObject();
        out.key(field);
        out.beginArray();
        for (const auto& m : all) writeBooleanExpr(out, m, parts, sharing);
        out.endArray();
        out.endObject();
    };
    out.beginObject();
    switch (e.kind()) {
        case K::Query:
            out.key("tag");
            out.string("Query");
            out.key("contents");
            writeQuerySet(out, e.atom(), parts, sharing);
            break;
        case K::Conjunct: members("Conjunct", "unConjunctAll", e.conjuncts().unConjunctAll); break;
        case K::Disjunct: members("Disjunct", "unDisjunctAll", e.disjuncts().unDisjunctAll); break;
    }
    out.endObject();
}

}  // namespace

void writeJson(platform::JsonStreamWriter& out, const PropertyVerificationPlan& plan) {
    PlanWriterCache cache;
    writeJson(out, plan, cache);
}

void writeJson(platform::JsonStreamWriter& out, const PropertyVerificationPlan& plan, PlanWriterCache& cache) {
    const SharedPlanParts sharing(plan);
    out.beginObject();
    RenderedParts& parts = cache.parts();
    parts.startPlan();
    if (!sharing.empty()) {
        out.key("shared");
        out.beginObject();
        if (!sharing.table.empty()) {
            out.key("reconstructionSteps");
            out.beginArray();
            for (const CompilationStep* s : sharing.table) writeStep(out, *s);
            out.endArray();
        }
        if (!sharing.names.empty()) {
            out.key("quorlanVariableCtx");
            out.beginArray();
            for (const SharedNames* n : sharing.names) writeNames(out, *n, parts);
            out.endArray();
        }
        if (!sharing.mappings.empty()) {
            out.key("queryVariableMapping");
            out.beginArray();
            for (const SharedVariableMapping* m : sharing.mappings) writeMapping(out, *m, parts);
            out.endArray();
        }
        out.endObject();
    }
    out.key("queryMetaData");
    if (plan.queryMetaData.isTrivial()) {
        out.value(detail::tagged("Trivial", Json::boolean(plan.queryMetaData.trivialValue())));
    } else {
        out.beginObject();
        out.key("tag");
        out.string("NonTrivial");
        out.key("contents");
        writeBooleanExpr(out, plan.queryMetaData.payload(), parts, sharing);
        out.endObject();
    }
    out.endObject();
    out.finish();
}

PropertyVerificationPlan decodePropertyVerificationPlan(const JsonCursor& cursor) {
    detail::expectPlanRecord(cursor, "PropertyVerificationPlan", "PropertyVerificationPlan", {"queryMetaData"});
    // What the queries share, written once: absent from plans that share nothing and from plans
    // written before parts were shared.
    SharedPlanLists lists;
    if (std::optional<JsonCursor> shared = cursor.optionalField("shared")) {
        detail::expectPlanRecord(*shared, "PropertyVerificationPlan", "PropertyVerificationPlan", {});
        if (std::optional<JsonCursor> steps = shared->optionalField("reconstructionSteps")) {
            for (const JsonCursor& s : steps->elements()) lists.steps.push_back(decodeCompilationStep(s));
        }
        if (std::optional<JsonCursor> names = shared->optionalField("quorlanVariableCtx")) {
            for (const JsonCursor& n : names->elements()) lists.names.push_back(decodeNames(n));
        }
        if (std::optional<JsonCursor> mappings = shared->optionalField("queryVariableMapping")) {
            for (const JsonCursor& m : mappings->elements()) lists.mappings.push_back(decodeMapping(m));
        }
    }
    auto readQuery = [&](const JsonCursor& c) { return decodeQueryMetaData(c, lists); };
    auto readSet = [&](const JsonCursor& c) { return querySetFromJson<QueryMetaData>(readQuery, c); };
    auto readExpr = [&](const JsonCursor& c) { return booleanExprFromJson<QuerySet<QueryMetaData>>(readSet, c); };
    return PropertyVerificationPlan{
        maybeTrivialFromJson<BooleanExpr<QuerySet<QueryMetaData>>>(readExpr, cursor.field("queryMetaData"))};
}

}  // namespace quorlan
