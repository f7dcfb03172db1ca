#pragma once
// The records of a property's verification plan: the query sets at the atoms of its boolean
// structure, what is stored beside each query, and the steps that rebuild the user's variables,
// with their JSON forms (the content of plan files) and the query count.

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Data/AssertionRelation.hpp"
#include "Data/Code/BooleanExpr.hpp"
#include "Data/Code/LinearExpr.hpp"
#include "Data/QuantifiedVariable.hpp"
#include "Platform/Json.hpp"
#include "Verify/Core.hpp"
#include "Verify/CoreRecords.hpp"

namespace quorlan::platform {
class JsonStreamWriter;
}  // namespace quorlan::platform

namespace quorlan {

// ---- Query sets ----------------------------------------------------------------------------------

// The queries of one atom of a property's boolean structure, at least one, standing in disjunction,
// and whether the atom was negated before compilation.
template <class Q>
struct QuerySet {
    bool negated = false;
    DisjunctAll<Q> queries;
};

// f applied to every query; the order and the flag are kept.
template <class Q, class F>
auto mapQuerySet(F&& f, const QuerySet<Q>& s) {
    using R = std::decay_t<std::invoke_result_t<F&, const Q&>>;
    return QuerySet<R>{s.negated, DisjunctAll<R>{mapNonEmpty(f, s.queries.unDisjunctAll)}};
}

// Left fold over the queries in stored order.
template <class Q, class R, class F>
R foldQuerySet(F&& f, R init, const QuerySet<Q>& s) {
    for (const Q& q : s.queries.unDisjunctAll) init = f(std::move(init), q);
    return init;
}

// The number of queries; at least 1.
template <class Q>
std::int64_t length(const QuerySet<Q>& s) {
    return static_cast<std::int64_t>(s.queries.unDisjunctAll.size());
}

// ---- Variables and reconstruction steps ------------------------------------------------------------

// Names given one at a time without being held as strings: a variable context renders its
// thousands of names from its variables' names and shapes, and a plan writes them as they come.
class NameSource {
public:
    using Visit = void (*)(void* context, std::string_view name);
    virtual ~NameSource() = default;
    virtual std::size_t size() const = 0;
    // About how many bytes the names hold together, never fewer.
    virtual std::size_t bytesHint() const = 0;
    // Calls `visit(context, name)` for each name in order; a name's view is valid during its call only.
    virtual void forEach(void* context, Visit visit) const = 0;
};

// An immutable list of names held through a shared handle: the queries of a property hold the same
// variable context (thousands of names), which is then stored once rather than copied per query.
// Reads as a constant vector; assigning replaces the whole list. A list given by a `NameSource` is
// held as strings only once read as a vector; `forEachName` gives the names without that.
class SharedNames {
public:
    SharedNames() : list_(noNames()) {}
    SharedNames(std::vector<std::string> names)  // NOLINT: a list of names is its value
        : list_(std::make_shared<const List>(std::move(names))) {}
    SharedNames(std::initializer_list<std::string> names) : SharedNames(std::vector<std::string>(names)) {}
    explicit SharedNames(std::unique_ptr<const NameSource> source) : list_(std::make_shared<const List>(std::move(source))) {}

    const std::vector<std::string>& get() const {
        if (list_->source) std::call_once(list_->written, [this] { writeNames(); });
        return list_->names;
    }
    operator const std::vector<std::string>&() const { return get(); }  // NOLINT: reads as the vector

    std::size_t size() const { return list_->size; }
    bool empty() const { return list_->size == 0; }
    const std::string& operator[](std::size_t i) const { return get()[i]; }
    const std::string& front() const { return get().front(); }
    const std::string& back() const { return get().back(); }
    std::vector<std::string>::const_iterator begin() const { return get().begin(); }
    std::vector<std::string>::const_iterator end() const { return get().end(); }
    // Whether both hold the very same list (equal without comparing).
    bool sameListAs(const SharedNames& other) const { return list_ == other.list_; }

    // Calls `visit(std::string_view)` for each name in order; the view is valid during its call only.
    template <class Visit>
    void forEachName(Visit&& visit) const {
        if (!list_->source) {
            for (const std::string& name : list_->names) visit(std::string_view(name));
            return;
        }
        list_->source->forEach(&visit, [](void* context, std::string_view name) {
            (*static_cast<std::remove_reference_t<Visit>*>(context))(name);
        });
    }
    // About how many bytes the names hold together, never fewer.
    std::size_t bytesHint() const;

    friend bool operator==(const SharedNames& a, const SharedNames& b) {
        return a.list_ == b.list_ || (a.size() == b.size() && a.get() == b.get());
    }
    friend bool operator==(const SharedNames& a, const std::vector<std::string>& b) { return a.get() == b; }

private:
    struct List {
        explicit List(std::vector<std::string> given) : size(given.size()), names(std::move(given)) {}
        explicit List(std::unique_ptr<const NameSource> from) : size(from->size()), source(std::move(from)) {}
        std::size_t size;
        std::unique_ptr<const NameSource> source;  // none: the names were given
        mutable std::once_flag written;
        mutable std::vector<std::string> names;
    };
    void writeNames() const;
    static const std::shared_ptr<const List>& noNames() {
        static const std::shared_ptr<const List> none = std::make_shared<const List>(std::vector<std::string>{});
        return none;
    }
    std::shared_ptr<const List> list_;
};

// The query variables' names with the network input or output elements they stand for, held through
// a shared handle: the queries of a set with the same network applications hold the same mapping,
// which is then built and stored once. Reads as a constant map; a change copies the map first while
// another holder shares it.
class SharedVariableMapping {
public:
    using Map = std::map<std::string, NetworkIOElementVariable>;

    SharedVariableMapping() : map_(noEntries()) {}
    SharedVariableMapping(Map map)  // NOLINT: a map is its value
        : map_(std::make_shared<Map>(std::move(map))) {}
    SharedVariableMapping(std::initializer_list<Map::value_type> entries) : SharedVariableMapping(Map(entries)) {}

    const Map& get() const { return *map_; }
    operator const Map&() const { return *map_; }  // NOLINT: reads as the map

    std::size_t size() const { return map_->size(); }
    bool empty() const { return map_->empty(); }
    Map::const_iterator begin() const { return map_->begin(); }
    Map::const_iterator end() const { return map_->end(); }
    Map::const_reverse_iterator rbegin() const { return map_->rbegin(); }
    Map::const_reverse_iterator rend() const { return map_->rend(); }
    Map::const_iterator find(const std::string& name) const { return map_->find(name); }
    bool contains(const std::string& name) const { return map_->contains(name); }
    const NetworkIOElementVariable& at(const std::string& name) const { return map_->at(name); }

    // Changes, on a map of this holder's own.
    NetworkIOElementVariable& operator[](const std::string& name) { return own()[name]; }
    template <class... Args>
    std::pair<Map::iterator, bool> emplace(Args&&... args) {
        return own().emplace(std::forward<Args>(args)...);
    }

    friend bool operator==(const SharedVariableMapping& a, const SharedVariableMapping& b) {
        return a.map_ == b.map_ || *a.map_ == *b.map_;
    }
    friend bool operator==(const SharedVariableMapping& a, const Map& b) { return *a.map_ == b; }

private:
    Map& own() {
        if (map_.use_count() > 1) map_ = std::make_shared<Map>(*map_);
        return *map_;
    }
    // Shared by every empty mapping, so never changed in place.
    static const std::shared_ptr<Map>& noEntries() {
        static const std::shared_ptr<Map> none = std::make_shared<Map>();
        return none;
    }
    std::shared_ptr<Map> map_;
};

struct VariableStore {
    // The name of each query variable, with the network input or output element it stands for.
    SharedVariableMapping queryVariableMapping;
    // The names of the property's bound variables, in context order.
    SharedNames quorlanVariableCtx;
    std::set<UserVariable> userVariables;
};

// A tensor variable solved through an equality: its element variables and the expression it equals.
struct SolveEquality {
    TensorVariable variable;
    std::vector<TensorVariable> elementVariables;
    TensorLinearExpr expression;

    friend bool operator==(const SolveEquality&, const SolveEquality&) = default;
    friend std::weak_ordering operator<=>(const SolveEquality&, const SolveEquality&) = default;
};

// A user variable eliminated by Fourier-Motzkin elimination, with its bounds.
struct SolveInequalities {
    UserVariable variable;
    TensorBounds bounds;

    friend bool operator==(const SolveInequalities&, const SolveInequalities&) = default;
    friend std::weak_ordering operator<=>(const SolveInequalities&, const SolveInequalities&) = default;
};

// The stored range of a tensor's element variables: its shape and the first and last of them.
struct ElementRange {
    std::vector<std::int64_t> shape;
    TensorVariable first;
    TensorVariable last;

    friend bool operator==(const ElementRange&, const ElementRange&) = default;
    friend std::weak_ordering operator<=>(const ElementRange&, const ElementRange&) = default;
};

// A tensor variable rebuilt from its element variables. Built and inspected only through
// `makeReconstructTensorVariable` and `matchReconstructTensorVariable`.
struct InternalReconstructTensorVariable {
    TensorVariable variable;
    std::optional<ElementRange> range;

    friend bool operator==(const InternalReconstructTensorVariable&, const InternalReconstructTensorVariable&) = default;
    friend std::weak_ordering operator<=>(const InternalReconstructTensorVariable&, const InternalReconstructTensorVariable&) = default;
};

// Steps compare by alternative, in the order listed, then field by field: variables as integers,
// lists lexicographically, expressions and bounds by their own order, an absent range before a
// present one. Lists of steps (the keys of a property's alternatives) compare lexicographically, a
// proper prefix first, so the queries of a property are numbered in this order.
using CompilationStep = std::variant<SolveEquality, SolveInequalities, InternalReconstructTensorVariable>;

// The step that rebuilds `variable` from the tensor of its element variables, which must be
// consecutive in element order (first, first + 1, ...): anything else is a developer error, since
// only such a tensor can be stored as a range. A tensor without elements is stored without a range.
CompilationStep makeReconstructTensorVariable(TensorVariable variable, const syntax::Tensor<TensorVariable>& elements,
                                              std::source_location location = std::source_location::current());
// The variable and the tensor rebuilt from the range: no range gives the empty tensor of empty shape.
// Nothing for the other steps.
std::optional<std::pair<TensorVariable, syntax::Tensor<TensorVariable>>> matchReconstructTensorVariable(
    const CompilationStep& step);

// An immutable list of reconstruction steps held through a shared handle: the queries of a set
// usually hold the same steps (each solved network input with one element variable per input
// element), which are then stored once rather than copied per query. Reads as a constant vector;
// assigning replaces the whole list.
class SharedSteps {
public:
    SharedSteps() : steps_(noSteps()) {}
    SharedSteps(std::vector<CompilationStep> steps)  // NOLINT: a list of steps is its value
        : steps_(std::make_shared<const std::vector<CompilationStep>>(std::move(steps))) {}
    SharedSteps(std::initializer_list<CompilationStep> steps) : SharedSteps(std::vector<CompilationStep>(steps)) {}

    const std::vector<CompilationStep>& get() const { return *steps_; }
    operator const std::vector<CompilationStep>&() const { return *steps_; }  // NOLINT: reads as the vector

    std::size_t size() const { return steps_->size(); }
    bool empty() const { return steps_->empty(); }
    const CompilationStep& operator[](std::size_t i) const { return (*steps_)[i]; }
    std::vector<CompilationStep>::const_iterator begin() const { return steps_->begin(); }
    std::vector<CompilationStep>::const_iterator end() const { return steps_->end(); }
    // Whether both hold the very same list (equal without comparing).
    bool sameListAs(const SharedSteps& other) const { return steps_ == other.steps_; }

    friend bool operator==(const SharedSteps& a, const SharedSteps& b) {
        return a.steps_ == b.steps_ || *a.steps_ == *b.steps_;
    }
    friend bool operator==(const SharedSteps& a, const std::vector<CompilationStep>& b) { return *a.steps_ == b; }

private:
    static const std::shared_ptr<const std::vector<CompilationStep>>& noSteps() {
        static const std::shared_ptr<const std::vector<CompilationStep>> none =
            std::make_shared<const std::vector<CompilationStep>>();
        return none;
    }
    std::shared_ptr<const std::vector<CompilationStep>> steps_;
};

struct VariableCompilationTrace {
    SharedSteps reconstructionSteps;
};

// ---- Query metadata and plans ----------------------------------------------------------------------

struct QueryMetaData {
    QueryAddress queryAddress;
    MetaNetwork metaNetwork;
    VariableStore variableStore;
    VariableCompilationTrace variableCompilationTrace;
};

using PlanStructure = MaybeTrivial<BooleanExpr<QuerySet<QueryMetaData>>>;

// The content of one plan file.
struct PropertyVerificationPlan {
    PlanStructure queryMetaData;
};

// The number of queries: 0 for a decided property, else the sum of the query sets' lengths.
std::int64_t propertySize(const PropertyVerificationPlan& plan);

// ---- JSON ------------------------------------------------------------------------------------------
// Records are objects keyed by their field names; every key is required on reading and other keys are
// ignored. Failures carry their path and, where a record's decoder detects them, its context
// "parsing Quorlan.Verify.Specification.<Type>(<Constructor>) failed, ".

namespace detail {
// Fails with the record's context unless the value is an object holding every key.
void expectPlanRecord(const platform::JsonCursor& cursor, const char* type, const char* constructor,
                      std::initializer_list<const char*> keys);
// "negated": a Bool, else "expected Bool, but encountered <kind>" with the query set's context.
bool decodeNegated(const platform::JsonCursor& cursor);
}  // namespace detail

template <class Q, class W>
platform::Json querySetToJson(W&& writeQuery, const QuerySet<Q>& s) {
    return platform::Json::object(
        {{"negated", platform::Json::boolean(s.negated)}, {"queries", disjunctAllToJson(writeQuery, s.queries)}});
}

template <class Q, class R>
QuerySet<Q> querySetFromJson(R&& readQuery, const platform::JsonCursor& cursor) {
    detail::expectPlanRecord(cursor, "QuerySet", "QuerySet", {"negated", "queries"});
    const bool negated = detail::decodeNegated(cursor.field("negated"));
    return QuerySet<Q>{negated, disjunctAllFromJson<Q>(readQuery, cursor.field("queries"))};
}

platform::Json toJson(const VariableStore& store);
VariableStore decodeVariableStore(const platform::JsonCursor& cursor);
// As above, in a plan that shares these lists of names and mappings: a list of names or a mapping
// written as an integer is the shared one of that place.
VariableStore decodeVariableStore(const platform::JsonCursor& cursor, std::span<const SharedNames> sharedNames,
                                  std::span<const SharedVariableMapping> sharedMappings);
platform::Json toJson(const CompilationStep& step);
CompilationStep decodeCompilationStep(const platform::JsonCursor& cursor);
platform::Json toJson(const VariableCompilationTrace& trace);
VariableCompilationTrace decodeVariableCompilationTrace(const platform::JsonCursor& cursor);
// As above, in a plan whose shared steps are `sharedSteps`: a step written as an integer is the
// shared step of that place.
VariableCompilationTrace decodeVariableCompilationTrace(const platform::JsonCursor& cursor,
                                                        std::span<const CompilationStep> sharedSteps);
platform::Json toJson(const QueryMetaData& metaData);
QueryMetaData decodeQueryMetaData(const platform::JsonCursor& cursor);
// What the queries of a plan share, as read from the plan's "shared" object.
struct SharedPlanLists {
    std::vector<CompilationStep> steps;
    std::vector<SharedNames> names;
    std::vector<SharedVariableMapping> mappings;
};
QueryMetaData decodeQueryMetaData(const platform::JsonCursor& cursor, const SharedPlanLists& shared);
// A plan writes once what its queries share, in the plan's object "shared": the reconstruction steps
// held more than once ("reconstructionSteps"), and the lists of names ("quorlanVariableCtx") and the
// mappings ("queryVariableMapping") that two or more queries hold; each query then holds the
// shared part's place there (an integer) instead of the part. Plans that share nothing, and plans
// written before parts were shared, have no "shared" object; the reader takes both.
platform::Json toJson(const PropertyVerificationPlan& plan);
PropertyVerificationPlan decodePropertyVerificationPlan(const platform::JsonCursor& cursor);
// The plan as `writeJson(toJson(plan), config)` lays it out, streamed: the variable names and
// reconstruction steps of each query go straight to the writer instead of into a document. Ends
// with the writer's `finish`.
void writeJson(platform::JsonStreamWriter& out, const PropertyVerificationPlan& plan);

// The rendered text of the large parts of a query's record (the variable names, the query-variable
// mapping and the reconstruction steps), kept from one plan to the next. The queries of a property
// hold these parts alike, and so, usually, do the properties of one `foreach` (one per element of a
// dataset): each part is then rendered once and its text placed again. A part's text is reused only
// when the part equals the one it was rendered from, at the same depth and layout, so the bytes
// written never depend on what the cache holds. Keeps a copy of the last part of each kind.
class PlanWriterCache {
public:
    PlanWriterCache();
    ~PlanWriterCache();
    PlanWriterCache(const PlanWriterCache&) = delete;
    PlanWriterCache& operator=(const PlanWriterCache&) = delete;

    struct Parts;
    Parts& parts() { return *parts_; }

private:
    std::unique_ptr<Parts> parts_;
};

// As above, reusing the texts that `cache` holds from earlier plans.
void writeJson(platform::JsonStreamWriter& out, const PropertyVerificationPlan& plan, PlanWriterCache& cache);

}  // namespace quorlan
