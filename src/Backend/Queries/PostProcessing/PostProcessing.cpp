#include "Backend/Queries/PostProcessing/PostProcessing.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "Backend/Queries/MetaNetworkCalculation/MetaNetwork.hpp"
#include "Backend/Queries/PostProcessing/PointerMap.hpp"
#include "Backend/Queries/PostProcessing/PreviousList.hpp"
#include "Backend/Queries/PostProcessing/QueryAssertions.hpp"
#include "Backend/Queries/PostProcessing/QueryVariables.hpp"
#include "Backend/Queries/PostProcessing/TensorAssertions.hpp"
#include "Backend/Queries/UserVariableElimination/Print.hpp"
#include "Backend/Queries/UserVariableElimination/Reconstruct.hpp"
#include "Compile/Error.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Error.hpp"
#include "Verify/QueryFormat/Marabou.hpp"
#include "Verify/Specification/IO.hpp"

namespace quorlan {

namespace {

const LoggingLevel level = LoggingLevel::MaxDetail;

platform::Doc prettySteps(const NamedBoundCtx& names, const std::vector<CompilationStep>& steps) {
    std::vector<platform::Doc> docs;
    docs.reserve(steps.size());
    for (const CompilationStep& s : steps) docs.push_back(prettyStepInCtx(names, s));
    return prettyFlatList(docs);
}

void checkMultipleNetworks(const GlobalCtx& ctx, const PropertyMetaData& property, const MetaNetworkApplications& meta) {
    if (property.queryFormat.supportsMultipleNetworks) return;
    const auto applications = toListOfApplications(meta);
    if (applications.empty()) developerError(platform::text("Empty"));
    if (applications.size() == 1) return;
    errors::UnsupportedMultipleNetworkApplications error;
    error.queryFormat = property.queryFormat.queryFormatID;
    error.site = property.propertyProvenance;
    // The printer reads a bound context newest first.
    error.boundNames = completeNamedCtx(ctx);
    for (const auto& [network, app] : applications) error.applications.emplace_back(network, std::make_shared<const StdValue>(app.inputValue));
    throw CompileError(std::move(error));
}

void outputQuery(Logger& logger, StdIO& console, const PropertyMetaData& property, const QueryMetaData& metaData,
                 std::string_view text) {
    if (property.outputLocation) {
        writeVerificationQuery(logger, property.queryFormat, *property.outputLocation, metaData.queryAddress, text);
        return;
    }
    std::string out = "\n\n";
    out += prettyQueryAddressTuple(metaData.queryAddress);
    out += '\n';
    out += text;
    console.writeStdoutLn(out);
}

// One conjunction: decided on the way (the truth value), or numbered, compiled and written (its
// metadata).
std::variant<bool, QueryMetaData> compilePotentialQuery(Logger& logger, StdIO& console, Supply& supply,
                                                        const GlobalCtx& ctx, const PropertyMetaData& property,
                                                        const CompilationTrace& trace,
                                                        std::vector<TensorAssertion> conjunction) {
    using Result = std::variant<bool, QueryMetaData>;
    return logCompilerPass(logger, level, platform::text("compiling potential query"), [&]() -> Result {
        const MaybeTrivial<std::vector<TensorAssertion>> guarded = dropConstantRelations(std::move(conjunction));
        if (guarded.isTrivial()) return guarded.trivialValue();

        const MaybeTrivial<MetaNetworkResult> metaResult =
            calculateMetaNetworkApplications(logger, ctx, guarded.payload());
        if (metaResult.isTrivial()) return metaResult.trivialValue();
        const MetaNetworkResult& meta = metaResult.payload();

        checkMultipleNetworks(ctx, property, meta.metaNetwork);

        const MaybeTrivial<ElementConjunction> elements = logCompilerPass(
            logger, level, platform::text("eliminating remaining tensor assertions"),
            [&] { return eliminateRemainingTensorAssertions(ctx, meta.metaNetwork, meta.conjunction); });
        if (elements.isTrivial()) return elements.trivialValue();
        const ElementConjunction& element = elements.payload();

        const std::vector<CompilationStep> partitionSteps = trace.toVector();
        logDebugM(logger, level, [&] { return prettySteps(getNamedBoundCtx(ctx), element.tensorSteps); });
        logDebugM(logger, level, [&] { return prettySteps(getNamedBoundCtx(ctx), meta.steps); });
        logDebugM(logger, level, [&] { return prettySteps(getNamedBoundCtx(ctx), partitionSteps); });

        const std::int64_t n = supply.demand();
        return logCompilerPass(logger, level, platform::text("compiling query " + std::to_string(n)), [&]() -> Result {
            const QueryAddress address{property.propertyAddress, n};
            std::vector<BuiltQueryAssertion> built;
            built.reserve(element.assertions.size());
            for (const ElementAssertion& a : element.assertions) built.push_back(buildQueryAssertion(a));
            checkNetworkVariableBounds(logger, ctx, meta.metaNetwork, built, address,
                                       property.queryFormat.queryFormatID);
            const IndexingState state = indexQueryVariables(ctx, property.queryFormat, meta.metaNetwork);
            VariableStore store = buildVariableStore(state, ctx);
            const NonEmpty<QueryAssertion<std::string>> finished = finishQueryAssertions(ctx, built, state, store);
            MetaNetwork entries = buildMetaNetworkEntries(meta.metaNetwork, property.networkCtx);
            std::vector<std::string> names;
            names.reserve(store.queryVariableMapping.size());
            for (const auto& [name, v] : store.queryVariableMapping) names.push_back(name);
            const std::string text = property.queryFormat.compileQuery(logger, address, entries, names, finished);

            QueryMetaData metaData;
            metaData.queryAddress = address;
            metaData.metaNetwork = std::move(entries);
            metaData.variableStore = std::move(store);
            std::vector<CompilationStep> steps;
            steps.reserve(element.tensorSteps.size() + meta.steps.size() + partitionSteps.size());
            steps.insert(steps.end(), element.tensorSteps.begin(), element.tensorSteps.end());
            steps.insert(steps.end(), meta.steps.begin(), meta.steps.end());
            steps.insert(steps.end(), partitionSteps.begin(), partitionSteps.end());
            metaData.variableCompilationTrace.reconstructionSteps = std::move(steps);

            outputQuery(logger, console, property, metaData, text);
            return metaData;
        });
    });
}

// What the queries with the same network applications share and what depends on nothing else:
// their element names, positions, variable store, meta-network entries, the reconstruction steps of
// their tensors and the initial statuses of their inputs. Kept from one property to the next while
// they would come out the same: the properties of a `foreach` usually have the same applications
// over the same variables.
struct ApplicationParts {
    // A tensor of element variables as it is read: its shape and form, its elements, and each
    // element's indices in its tensor.
    using ElementsKey = std::tuple<syntax::TensorShape, bool, std::vector<TensorVariable>, std::vector<std::vector<std::int64_t>>>;

    MetaNetworkApplications applications;
    std::vector<CompilationStep> tensorSteps;
    IndexingState state;
    VariableStore store;
    MetaNetwork entries;
    std::vector<std::string> names;
    std::optional<AssertionFinisher> finisher;
    std::vector<NetworkInputStatus> inputStatuses;
    // What else they were built from: the format's naming, the networks, the context's names (the
    // same list), the user's variables, and for each application's input and output its element
    // variables with their indices.
    std::string (*compileVariable)(const QueryVariableInfo&) = nullptr;
    std::map<std::string, NetworkContextInfo> networkCtx;
    SharedNames contextNames;
    std::set<TensorVariable> userVariables;
    std::vector<ElementsKey> elements;

    // The same networks with the same input and output variables, in the same order.
    static bool sameApplications(const MetaNetworkApplications& a, const MetaNetworkApplications& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.first == y.first &&
                   std::equal(x.second.begin(), x.second.end(), y.second.begin(), y.second.end(),
                              [](const NetworkApplicationInfo& p, const NetworkApplicationInfo& q) {
                                  return p.inputVariable == q.inputVariable && p.outputVariable == q.outputVariable;
                              });
        });
    }

    // The element variables of each application's input, then output, with each element's indices
    // in its tensor: what the names, positions, steps and statuses read from the context.
    static std::vector<ElementsKey> elementsOf(
        const GlobalCtx& ctx, const MetaNetworkApplications& applications) {
        std::vector<ElementsKey> out;
        for (const auto& [network, apps] : applications)
            for (const NetworkApplicationInfo& app : apps)
                for (TensorVariable v : {app.inputVariable, app.outputVariable}) {
                    const syntax::Tensor<TensorVariable> elements = lookupNetworkElementVariables(ctx, v);
                    std::vector<TensorVariable> list = tensorVariableElements(elements);
                    std::vector<std::vector<std::int64_t>> indices;
                    indices.reserve(list.size());
                    for (TensorVariable x : list) {
                        const TensorVariableInfo& info = lookupTensorVariableInfo(ctx, x);
                        indices.push_back(info.parentVariable ? info.parentVariable->second : std::vector<std::int64_t>{});
                    }
                    out.emplace_back(elements.shape(), elements.isConstant(), std::move(list), std::move(indices));
                }
        return out;
    }

    // Whether the context gives the kept element variables and indices for the applications (the
    // same applications as the kept ones), read in place.
    bool sameElements(const GlobalCtx& ctx, const MetaNetworkApplications& apps) const {
        std::size_t k = 0;
        for (const auto& [network, list] : apps)
            for (const NetworkApplicationInfo& app : list)
                for (TensorVariable v : {app.inputVariable, app.outputVariable}) {
                    if (k == elements.size()) return false;
                    const auto& [shape, constant, kept, indices] = elements[k++];
                    const syntax::Tensor<TensorVariable> now = lookupNetworkElementVariables(ctx, v);
                    if (now.shape() != shape || now.isConstant() != constant) return false;
                    const std::vector<TensorVariable> list2 = tensorVariableElements(now);
                    if (list2 != kept) return false;
                    for (std::size_t i = 0; i < list2.size(); ++i) {
                        const TensorVariableInfo& info = lookupTensorVariableInfo(ctx, list2[i]);
                        const bool has = info.parentVariable.has_value();
                        if (has ? info.parentVariable->second != indices[i] : !indices[i].empty()) return false;
                    }
                }
        return k == elements.size();
    }

    bool builtFor(const GlobalCtx& ctx, const PropertyMetaData& property, const SharedNames& names,
                  const MetaNetworkApplications& apps) const {
        return compileVariable == property.queryFormat.compileVariable && contextNames.sameListAs(names) &&
               sameApplications(applications, apps) && networkCtx == property.networkCtx &&
               userVariables == ctx.userTensorVariables && sameElements(ctx, apps);
    }
};

// The parts for the applications: those of the last applications again when they would come out
// the same (their finisher then names variables from this context in its errors).
std::shared_ptr<ApplicationParts> applicationParts(const GlobalCtx& ctx, const PropertyMetaData& property,
                                                   const SharedNames& contextNames,
                                                   const MetaNetworkApplications& applications) {
    thread_local std::shared_ptr<ApplicationParts> last;
    if (last && last->builtFor(ctx, property, contextNames, applications)) {
        last->finisher->rebind(ctx);
        return last;
    }
    auto parts = std::make_shared<ApplicationParts>();
    parts->applications = applications;
    parts->inputStatuses = initialNetworkInputStatuses(ctx, applications);
    parts->tensorSteps = tensorReconstructionSteps(ctx, applications);
    parts->state = indexQueryVariables(ctx, property.queryFormat, applications);
    parts->store = buildVariableStore(parts->state, ctx, contextNames);
    parts->finisher.emplace(ctx, parts->state, parts->store);
    parts->entries = buildMetaNetworkEntries(applications, property.networkCtx);
    parts->names.reserve(parts->store.queryVariableMapping.size());
    for (const auto& [name, v] : parts->store.queryVariableMapping) parts->names.push_back(name);
    parts->compileVariable = property.queryFormat.compileVariable;
    parts->networkCtx = property.networkCtx;
    parts->contextNames = contextNames;
    parts->userVariables = ctx.userTensorVariables;
    parts->elements = ApplicationParts::elementsOf(ctx, applications);
    last = parts;
    return parts;
}

// The work of the conjunctions of one partition's normal form that they share. The conjunctions
// hold most of their assertions as the same objects (the form shares its atoms), so the result of
// each stage for an assertion is kept by its address and used again; what depends on a query's
// network applications (their element names, positions and the variable store) is kept while the
// applications stay the same. Every query comes out as `compilePotentialQuery` makes it.
class PartitionShare {
public:
    struct Guarded {
        const TensorAssertion* kept = nullptr;  // null when decided by its constant
        bool decided = true;
    };

    struct Finished {
        // The normalised parts: the built assertion's own when normalising leaves them as they are
        // or only negates them (a bound, upper or lower), otherwise a normalised copy (none is made
        // for the others, not even an empty one: a rational costs an allocation).
        const BuiltQueryAssertion* asBuilt = nullptr;
        // Normalising negates the built bound's term and constant and reverses its relation. Its
        // Marabou line is the built bound's (the writer divides by the one coefficient: the same
        // text); the order reads the reversed relation and the negated constant.
        bool negated = false;
        std::optional<AssertionFinisher::Parts> normalised;
        // The normalised relation, and the negated constant of a negated bound once compared.
        QueryRelation orderRel = QueryRelation::EqRel;
        mutable std::optional<mpq_class> negatedRhs;

        // The terms' variables (a negated bound's coefficient keeps its sign: the order never reads it).
        const std::vector<BuiltQueryAssertion::Term>& terms() const {
            return asBuilt != nullptr ? asBuilt->lhs() : normalised->terms;
        }
        // The parts that the Marabou line is written from.
        QueryRelation lineRel() const { return asBuilt != nullptr ? asBuilt->rel() : normalised->rel; }
        const mpq_class& lineRhs() const { return asBuilt != nullptr ? asBuilt->rhs() : normalised->rhs; }
        const mpq_class& orderRhs() const {
            if (!negated) return lineRhs();
            if (!negatedRhs) negatedRhs.emplace(-asBuilt->rhs());
            return *negatedRhs;
        }
        AssertionFinisher::Parts parts(const AssertionFinisher& finisher) const {
            if (asBuilt == nullptr) return *normalised;
            if (negated) return finisher.normalise(*asBuilt);
            return AssertionFinisher::Parts{asBuilt->lhs(), asBuilt->rel(), asBuilt->rhs()};
        }
        // Named only for formats that read the assertions (the Marabou road writes lines from the parts).
        std::shared_ptr<const QueryAssertion<std::string>> named;
        // The Marabou line, once written: its place in its applications' lines (`noLine` before),
        // its length without the line break that follows it there, and whether its relation was
        // strict.
        static constexpr std::size_t noLine = SIZE_MAX;
        std::size_t lineStart = noLine;
        std::size_t lineLength = 0;
        bool strict = false;
        // The first keys of the order, read without following the terms.
        bool several = false;
        NetworkIOElementVariable first{Lv(0)};
        // The slot of the input variable it bounds in the applications' statuses (-1 for none), and
        // what it contributes there.
        std::ptrdiff_t statusSlot = -1;
        VariableConstraintStatus contribution;
        // The last query ordered with it (its stamp) and its place in that query's built list.
        std::uint64_t stamp = 0;
        std::size_t index = 0;

        // The order of `AssertionFinisher::before`: several-term assertions first, then by the first
        // variable, then the rest of the parts.
        static bool before(const Finished* l, const Finished* r) {
            if (l->several != r->several) return l->several;
            if (l->first < r->first) return true;
            if (r->first < l->first) return false;
            if (auto c = AssertionFinisher::compareTermsAndRelation(l->terms(), l->orderRel, r->terms(), r->orderRel); c != 0)
                return c < 0;
            return l->orderRhs() < r->orderRhs();
        }
        // The order of a stable sort by `before`: ties by the place in the query's built list.
        static bool beforeInQuery(const Finished* l, const Finished* r) {
            if (before(l, r)) return true;
            if (before(r, l)) return false;
            return l->index < r->index;
        }
    };

    // What the queries with the same applications share: the parts that depend on the applications
    // alone, and the finished assertions.
    struct ForApplications {
        std::uint64_t id = 0;  // never reused within the share
        std::shared_ptr<ApplicationParts> parts;
        // The finished assertions, each found from its built one (`Built`).
        std::deque<Finished> finished;
        // Their Marabou lines, each followed by a line break, in the order they were first written.
        std::string lines;
    };

    // A built element assertion, with its finished form for the applications that finished it last
    // (by id: a finished form of other applications is never read).
    struct Built {
        // Built where it is kept, from what `build` returns: a built assertion moved in would cost
        // a fresh rational for the one left behind.
        template <class F>
            requires std::is_invocable_v<F&>
        explicit Built(F&& build) : assertion(build()) {}

        BuiltQueryAssertion assertion;
        std::uint64_t part = 0;
        Finished* finished = nullptr;
    };
    // The built element assertions of a rewritten assertion, side by side in the share's store.
    struct BuiltRun {
        Built* first = nullptr;
        std::size_t count = 0;
    };

    PartitionShare(const GlobalCtx& ctx, const PropertyMetaData& property, const SharedNames& contextNames)
        : ctx_(ctx), property_(property), contextNames_(contextNames), meta(ctx) {}

    // Zero-coefficient terms dropped, as `dropConstantRelations` does for each member.
    Guarded guard(const TensorAssertion* a) {
        const auto& terms = a->linearExpr.coefficients;
        // The usual atom, with terms and none of them zero, is kept as it is: nothing to remember.
        if (!terms.empty() && std::none_of(terms.begin(), terms.end(), [](const auto& t) { return t.second == 0; }))
            return Guarded{a, true};
        if (const Guarded* known = guarded_.find(a)) return *known;
        Guarded g;
        if (std::none_of(terms.begin(), terms.end(), [](const auto& t) { return t.second == 0; })) {
            g.decided = checkTriviality(a->relation, a->linearExpr.constantValue);
        } else {
            TensorAssertion copy = *a;
            std::erase_if(copy.linearExpr.coefficients, [](const auto& t) { return t.second == 0; });
            if (!copy.linearExpr.coefficients.empty()) {
                owned_.push_back(std::move(copy));
                g.kept = &owned_.back();
            } else {
                g.decided = checkTriviality(copy.relation, copy.linearExpr.constantValue);
            }
        }
        return guarded_.insert(a, g);
    }

    // Drops what is kept by the addresses of rewritten assertions once the meta-network share has
    // released them.
    void followMetaGeneration() {
        if (meta.generation() == metaGeneration_) return;
        metaGeneration_ = meta.generation();
        built_.clear();
        builtList_.clear();
        builtStore_.clear();
        builtLists_.clear();
        applications_.reset();
        finishedList_.clear();
    }

    // The previous query's results by position, reused for the runs of assertions it shares with
    // the next (see `PreviousList`).
    const std::vector<Guarded>& guards(const std::vector<const TensorAssertion*>& conjunction) {
        return guardList_.map(conjunction, [&](const TensorAssertion* a) { return guard(a); });
    }
    const std::vector<BuiltRun>& builtLists(
        const std::vector<const TensorAssertion*>& rewritten) {
        if (built_.size() == 0) built_.reserve(rewritten.size());
        return builtList_.map(rewritten, [&](const TensorAssertion* a) { return built(a); });
    }
    const std::vector<Finished*>& finished(ForApplications& part, const std::vector<Built*>& built) {
        if (finishedPart_ != part.id) {
            finishedList_.clear();
            finishedPart_ = part.id;
        }
        return finishedList_.map(built, [&](Built* a) { return &finish(part, *a); });
    }

    // The built element assertions of a rewritten assertion, kept in the share's store: a scalar
    // one on its own, the elements of a tensor one in a list of their own.
    BuiltRun built(const TensorAssertion* a) {
        if (const BuiltRun* known = built_.find(a)) return *known;
        BuiltRun run;
        // An assertion with a scalar constant is its own one element assertion.
        if (const TensorVariable* to = meta.renamedTo(a)) {
            // Held by the merge as given, its term renamed.
            run.first = &builtStore_.emplace_back([&] { return buildRenamedScalarQueryAssertion(*a, *to); });
            run.count = 1;
        } else if (a->linearExpr.constantValue.shape().empty()) {
            run.first = &builtStore_.emplace_back([&] { return buildScalarQueryAssertion(*a); });
            run.count = 1;
        } else {
            std::vector<ElementAssertion> elements;
            appendElementAssertions(ctx_, *a, elements);
            std::vector<Built> out;
            out.reserve(elements.size());
            for (const ElementAssertion& e : elements) out.emplace_back([&] { return buildQueryAssertion(e); });
            std::vector<Built>& kept = builtLists_.emplace_back(std::move(out));
            run.first = kept.data();
            run.count = kept.size();
        }
        return built_.insert(a, run);
    }

    // The shared parts for the applications, computed again only when they differ from the last.
    ForApplications& forApplications(const MetaNetworkApplications& applications) {
        if (applications_ && ApplicationParts::sameApplications(applications_->parts->applications, applications))
            return *applications_;
        applications_.reset();
        auto part = std::make_unique<ForApplications>();
        part->id = ++lastPartId_;
        part->parts = applicationParts(ctx_, property_, contextNames_, applications);
        applications_ = std::move(part);
        return *applications_;
    }

    static void fill(Finished& f, const AssertionFinisher& finisher, const ForApplications& part,
                     const BuiltQueryAssertion* a) {
        if (finisher.normalisedAsBuilt(*a)) {
            f.asBuilt = a;
            f.orderRel = a->rel();
        } else if (finisher.normalisedAsNegated(*a)) {
            f.asBuilt = a;
            f.negated = true;
            f.orderRel = flipQueryRel(a->rel());
        } else {
            f.normalised.emplace(finisher.normalise(*a));
            f.orderRel = f.normalised->rel;
        }
        f.several = f.terms().size() != 1;
        f.first = f.terms().front().second;
        f.statusSlot = networkInputStatusSlot(part.parts->inputStatuses, *a);
        if (f.statusSlot >= 0) f.contribution = assertionContribution(a->lhs().front().first, a->rel());
    }

    Finished& finish(ForApplications& part, Built& built) {
        if (built.part == part.id) return *built.finished;
        const BuiltQueryAssertion* a = &built.assertion;
        const AssertionFinisher& finisher = *part.parts->finisher;
        // Filled where it is kept (a finished assertion moved there would cost a copy of its parts);
        // one that fails is not kept.
        Finished& kept = part.finished.emplace_back();
        try {
            fill(kept, finisher, part, a);
        } catch (...) {
            part.finished.pop_back();
            throw;
        }
        built.part = part.id;
        built.finished = &kept;
        return kept;
    }

    // The reconstruction steps of a query: the tensors' of its applications, the merge's, then the
    // partition's. The queries with the same applications and the same merge hold one list.
    const SharedSteps& steps(const ForApplications& part, const std::vector<CompilationStep>& metaSteps,
                             const CompilationTrace& trace) {
        if (!steps_ || stepsPart_ != part.id || stepsGeneration_ != meta.generation()) {
            const std::vector<CompilationStep> partitionSteps = trace.toVector();
            std::vector<CompilationStep> all;
            const std::vector<CompilationStep>& tensorSteps = part.parts->tensorSteps;
            all.reserve(tensorSteps.size() + metaSteps.size() + partitionSteps.size());
            all.insert(all.end(), tensorSteps.begin(), tensorSteps.end());
            all.insert(all.end(), metaSteps.begin(), metaSteps.end());
            all.insert(all.end(), partitionSteps.begin(), partitionSteps.end());
            steps_.emplace(std::move(all));
            stepsPart_ = part.id;
            stepsGeneration_ = meta.generation();
        }
        return *steps_;
    }

    // The query's finished assertions (in built order) sorted stably by `Finished::before`. Queries
    // of a set mostly differ by a few assertions, so the previous query's order is kept for the
    // assertions they share (their relative places in the built lists agree, checked) and the new
    // ones, sorted, are merged in.
    // The statuses of the applications' network inputs combined over the query's finished
    // assertions (in built order), as `checkNetworkVariableBounds` makes them; the previous query's
    // again when the assertions that bound inputs are the same.
    const std::vector<NetworkInputStatus>& statuses(const ForApplications& part, const std::vector<Finished*>& inBuiltOrder) {
        std::vector<const Finished*> bounding;
        bounding.reserve(statusKeys_.size());
        for (const Finished* f : inBuiltOrder)
            if (f->statusSlot >= 0) bounding.push_back(f);
        if (statusPart_ == part.id && bounding == statusKeys_) return statuses_;
        statuses_ = part.parts->inputStatuses;
        for (const Finished* f : bounding) {
            auto& status = statuses_[static_cast<std::size_t>(f->statusSlot)].second;
            status = combineStatuses(f->contribution, status);
        }
        statusKeys_ = std::move(bounding);
        statusPart_ = part.id;
        return statuses_;
    }

    const std::vector<Finished*>& order(const ForApplications& part, const std::vector<Finished*>& inBuiltOrder) {
        const std::uint64_t previous = stamp_;
        const std::uint64_t current = ++stamp_;
        bool twice = false;
        // The assertions the previous query also held must keep their relative places: their
        // places in its built list (the index they still carry) rise along this one.
        bool samePlaces = true;
        std::size_t nextPlace = 0;  // the least place the next one kept may have
        std::vector<Finished*>& fresh = freshBuffer_;
        fresh.clear();
        for (std::size_t i = 0; i < inBuiltOrder.size(); ++i) {
            Finished* f = inBuiltOrder[i];
            if (f->stamp == previous) {
                samePlaces &= f->index >= nextPlace;
                nextPlace = f->index + 1;
            } else if (f->stamp == current) {
                twice = true;
            } else {
                fresh.push_back(f);
            }
            f->stamp = current;
            f->index = i;
        }
        const bool reuse = !twice && samePlaces && lastOrderedPart_ == part.id;
        // Written into the spare buffer, which then takes the previous order's place.
        std::vector<Finished*>& ordered = orderBuffer_;
        ordered.clear();
        if (reuse) {
            // The previous order's assertions that this query holds, merged with the new ones as
            // `std::merge` would (a kept one first where they tie), read in place.
            std::sort(fresh.begin(), fresh.end(), Finished::beforeInQuery);
            ordered.reserve(inBuiltOrder.size());
            auto next = fresh.begin();
            for (Finished* f : lastOrdered_) {
                if (f->stamp != current) continue;
                while (next != fresh.end() && Finished::beforeInQuery(*next, f)) ordered.push_back(*next++);
                ordered.push_back(f);
            }
            ordered.insert(ordered.end(), next, fresh.end());
        } else {
            ordered.assign(inBuiltOrder.begin(), inBuiltOrder.end());
            std::stable_sort(ordered.begin(), ordered.end(), Finished::before);
        }
        // An assertion held twice has one stamp and one place: the next query sorts in full.
        lastOrderedPart_ = twice ? 0 : part.id;
        std::swap(lastOrdered_, orderBuffer_);
        return lastOrdered_;
    }

    // A list for the runs of a query's lines, kept from query to query.
    std::vector<std::pair<std::size_t, std::size_t>>& runBuffer() { return runBuffer_; }

    // Room for a query's text of n characters, uninitialised, valid until the next call.
    char* textBuffer(std::size_t n) {
        if (n > textCapacity_) {
            textCapacity_ = std::max(n, 2 * textCapacity_);
            textBuffer_ = std::make_unique_for_overwrite<char[]>(textCapacity_);
        }
        return textBuffer_.get();
    }

private:
    const GlobalCtx& ctx_;
    const PropertyMetaData& property_;
    std::unique_ptr<char[]> textBuffer_;
    std::vector<std::pair<std::size_t, std::size_t>> runBuffer_;
    std::size_t textCapacity_ = 0;
    const SharedNames& contextNames_;
    PointerMap<TensorAssertion, Guarded> guarded_;
    // Assertions with zero terms dropped, never released while the share lives (no address reused).
    std::deque<TensorAssertion> owned_;
    // By rewritten assertion, and the finished assertions by built one: both follow the meta-network
    // share's generation.
    PointerMap<TensorAssertion, BuiltRun> built_;
    std::deque<Built> builtStore_;
    std::deque<std::vector<Built>> builtLists_;
    std::unique_ptr<ForApplications> applications_;
    std::uint64_t metaGeneration_ = 0;
    PreviousList<const TensorAssertion*, Guarded> guardList_;
    PreviousList<const TensorAssertion*, BuiltRun> builtList_;
    PreviousList<Built*, Finished*> finishedList_;
    std::uint64_t finishedPart_ = 0;
    std::uint64_t lastPartId_ = 0;
    // The last ordered query: its applications' id and its order.
    std::uint64_t stamp_ = 0;
    std::uint64_t lastOrderedPart_ = 0;
    std::vector<Finished*> lastOrdered_;
    // Buffers of the ordering, kept from query to query.
    std::vector<Finished*> orderBuffer_, freshBuffer_;
    // The last query's statuses, for its applications' id and the assertions that bound inputs.
    std::uint64_t statusPart_ = 0;
    std::vector<const Finished*> statusKeys_;
    std::vector<NetworkInputStatus> statuses_;
    // The last queries' steps, for their applications' id and the merge's generation.
    std::optional<SharedSteps> steps_;
    std::uint64_t stepsPart_ = 0;
    std::uint64_t stepsGeneration_ = 0;

public:
    MetaNetworkShare meta;
};

using AtomList = std::vector<const TensorAssertion*>;

// The conjunctions of the disjunctive normal form of e as lists of its atoms, in the order of
// `exprToDNF` and with the same atom objects, without building the form's shared lists.
std::vector<AtomList> normalFormAtoms(const AssertionExpr& e) {
    using K = AssertionExpr::Kind;
    switch (e.kind()) {
        case K::Query: return {AtomList{&e.atom()}};
        case K::Disjunct: {
            std::vector<AtomList> out;
            for (const AssertionExpr& m : e.disjuncts().unDisjunctAll) {
                std::vector<AtomList> forms = normalFormAtoms(m);
                for (AtomList& c : forms) out.push_back(std::move(c));
            }
            return out;
        }
        case K::Conjunct: break;
    }
    // A run of atoms among the members is one form of one conjunction: choosing from it changes
    // nothing, and the thousands of bounds of a conjunction then cost no list each.
    std::vector<std::vector<AtomList>> forms;
    bool inRun = false;
    for (const AssertionExpr& m : e.conjuncts().unConjunctAll) {
        if (m.kind() == K::Query) {
            if (!inRun) forms.push_back({AtomList{}});
            inRun = true;
            forms.back().front().push_back(&m.atom());
        } else {
            forms.push_back(normalFormAtoms(m));
            inRun = false;
        }
    }
    // Every choice of one conjunction per member, the first member's choice changing slowest.
    std::vector<AtomList> out;
    std::vector<std::size_t> digits(forms.size(), 0);
    for (;;) {
        std::size_t size = 0;
        for (std::size_t i = 0; i < forms.size(); ++i) size += forms[i][digits[i]].size();
        AtomList c;
        c.reserve(size);
        for (std::size_t i = 0; i < forms.size(); ++i) c.insert(c.end(), forms[i][digits[i]].begin(), forms[i][digits[i]].end());
        out.push_back(std::move(c));
        std::size_t i = forms.size();
        for (;;) {
            if (i == 0) return out;
            --i;
            if (++digits[i] < forms[i].size()) break;
            digits[i] = 0;
        }
    }
}

// One conjunction, as `compilePotentialQuery` compiles it, with the work shared with the other
// conjunctions of its normal form. The detailed log is not written on this road.
std::variant<bool, QueryMetaData> compileSharedQuery(Logger& logger, StdIO& console, Supply& supply,
                                                     const GlobalCtx& ctx, const PropertyMetaData& property,
                                                     const CompilationTrace& trace,
                                                     const AtomList& conjunction, PartitionShare& share) {
    using Result = std::variant<bool, QueryMetaData>;
    return logCompilerPass(logger, level, platform::text("compiling potential query"), [&]() -> Result {
        std::vector<const TensorAssertion*> guarded;
        guarded.reserve(conjunction.size());
        for (const PartitionShare::Guarded& g : share.guards(conjunction)) {
            if (g.kept != nullptr) guarded.push_back(g.kept);
            else if (!g.decided) return false;
        }
        if (guarded.empty()) return true;

        const MaybeTrivial<SharedMetaNetworkResult> metaResult = share.meta.calculate(logger, guarded);
        share.followMetaGeneration();
        if (metaResult.isTrivial()) return metaResult.trivialValue();
        const SharedMetaNetworkResult& meta = metaResult.payload();

        checkMultipleNetworks(ctx, property, meta.metaNetwork);

        std::vector<PartitionShare::Built*> built;
        {
            const std::vector<PartitionShare::BuiltRun>& runs = share.builtLists(meta.conjunction);
            std::size_t count = 0;
            for (const PartitionShare::BuiltRun& run : runs) count += run.count;
            built.resize(count);
            PartitionShare::Built** out = built.data();
            for (const PartitionShare::BuiltRun& run : runs)
                for (std::size_t i = 0; i < run.count; ++i) *out++ = run.first + i;
        }
        if (built.empty()) return true;
        PartitionShare::ForApplications& part = share.forApplications(meta.metaNetwork);

        const std::int64_t n = supply.demand();
        return logCompilerPass(logger, level, platform::text("compiling query " + std::to_string(n)), [&]() -> Result {
            const QueryAddress address{property.propertyAddress, n};
            const std::vector<PartitionShare::Finished*>& inBuiltOrder = share.finished(part, built);
            // The bounds checks, as `checkNetworkVariableBounds` makes them, from the slots and
            // contributions kept with the finished assertions.
            reportNetworkInputStatuses(logger, ctx, share.statuses(part, inBuiltOrder), address,
                                       property.queryFormat.queryFormatID);
            const std::vector<PartitionShare::Finished*>& ordered = share.order(part, inBuiltOrder);
            std::string text;
            std::string_view textView;
            if (property.queryFormat.compileQuery == &compileMarabouQuery) {
                // A Marabou query is its assertions' lines, so each line is written once, after the
                // lines written before it. A line that cannot be written fails the query that first
                // holds it, as it would alone, and is not kept.
                const std::function<const std::string&(NetworkIOElementVariable)> name =
                    [&](NetworkIOElementVariable v) -> const std::string& { return part.parts->finisher->nameOf(v); };
                std::string& lines = part.lines;
                // Room for a bound's line for each assertion, so that the lines are rarely moved.
                if (lines.empty()) lines.reserve(32 * ordered.size());
                // The query's lines are runs of consecutive kept lines (the queries of a set share
                // most lines in the same order): one copy per run.
                std::vector<std::pair<std::size_t, std::size_t>>& runs = share.runBuffer();
                runs.clear();
                std::size_t strict = 0;
                std::size_t size = 0;
                for (PartitionShare::Finished* f : ordered) {
                    if (f->lineStart == PartitionShare::Finished::noLine) {
                        const std::size_t start = lines.size();
                        try {
                            f->strict = compileMarabouAssertion(lines, address, f->terms(), f->lineRel(), f->lineRhs(), name);
                        } catch (...) {
                            lines.resize(start);
                            throw;
                        }
                        f->lineStart = start;
                        f->lineLength = lines.size() - start;
                        lines += '\n';
                    }
                    const std::size_t with = f->lineLength + 1;
                    if (!runs.empty() && runs.back().first + runs.back().second == f->lineStart) runs.back().second += with;
                    else runs.emplace_back(f->lineStart, with);
                    size += with;
                    if (f->strict) ++strict;
                }
                // The lines joined by line breaks (the last one's left out), copied straight into the
                // share's buffer (kept from query to query, never cleared first).
                const std::size_t length = size == 0 ? 0 : size - 1;
                char* const start = share.textBuffer(size);
                char* out = start;
                for (const auto& [from, count] : runs) {
                    // In pieces of at most 2 KB, which the library copies with vector moves.
                    for (std::size_t done = 0; done < count;) {
                        const std::size_t piece = std::min<std::size_t>(count - done, 2048);
                        std::memcpy(out, lines.data() + from + done, piece);
                        out += piece;
                        done += piece;
                    }
                }
                textView = std::string_view(start, length);
                warnMarabouStrictAssertions(logger, address, strict);
            } else {
                std::vector<std::shared_ptr<const QueryAssertion<std::string>>> heads;
                heads.reserve(ordered.size());
                for (PartitionShare::Finished* f : ordered) {
                    if (!f->named) f->named = std::make_shared<const QueryAssertion<std::string>>(part.parts->finisher->name(f->parts(*part.parts->finisher)));
                    heads.push_back(f->named);
                }
                const NonEmpty<QueryAssertion<std::string>> finished =
                    NonEmpty<QueryAssertion<std::string>>::fromShared(heads);
                text = property.queryFormat.compileQuery(logger, address, part.parts->entries, part.parts->names, finished);
                textView = text;
            }

            QueryMetaData metaData;
            metaData.queryAddress = address;
            metaData.metaNetwork = part.parts->entries;
            metaData.variableStore = part.parts->store;
            metaData.variableCompilationTrace.reconstructionSteps = share.steps(part, *meta.steps, trace);

            outputQuery(logger, console, property, metaData, textView);
            return metaData;
        });
    });
}

}  // namespace

MaybeTrivial<std::vector<TensorAssertion>> dropConstantRelations(const std::vector<TensorAssertion>& conjunction) {
    return dropConstantRelations(std::vector<TensorAssertion>(conjunction));
}

MaybeTrivial<std::vector<TensorAssertion>> dropConstantRelations(std::vector<TensorAssertion>&& conjunction) {
    std::vector<TensorAssertion> kept;
    kept.reserve(conjunction.size());
    for (TensorAssertion& a : conjunction) {
        std::erase_if(a.linearExpr.coefficients, [](const auto& t) { return t.second == 0; });
        if (!a.linearExpr.coefficients.empty()) {
            kept.push_back(std::move(a));
        } else if (!checkTriviality(a.relation, a.linearExpr.constantValue)) {
            return Trivial<std::vector<TensorAssertion>>(false);
        }
    }
    if (kept.empty()) return Trivial<std::vector<TensorAssertion>>(true);
    return NonTrivial(std::move(kept));
}

void keepWhatThePlanNeeds(QueryMetaData& metaData) {
    struct Last {
        VariableStore store;
        SharedSteps steps;
        ReconstructionParts parts;
    };
    thread_local std::optional<Last> last;
    const VariableStore& store = metaData.variableStore;
    const SharedSteps& steps = metaData.variableCompilationTrace.reconstructionSteps;
    if (!last || !last->store.quorlanVariableCtx.sameListAs(store.quorlanVariableCtx) ||
        !last->steps.sameListAs(steps) || !(last->store.queryVariableMapping == store.queryVariableMapping) ||
        last->store.userVariables != store.userVariables) {
        last.reset();
        last.emplace(Last{store, steps, keepWhatReconstructionReads(store, steps)});
    }
    metaData.variableStore = last->parts.store;
    metaData.variableCompilationTrace.reconstructionSteps = last->parts.steps;
}

std::string prettyQueryAddressTuple(const QueryAddress& address) {
    const std::string name = prettyPropertyAddress(address.first);
    const std::string number = std::to_string(address.second);
    std::string one = "(" + name + ", " + number + ")";
    if (platform::textWidth(one) <= 80) return one;
    return "( " + name + "\n, " + number + " )";
}

MaybeTrivial<DisjunctAll<QueryMetaData>> compilePartitionsToQueries(Logger& logger, StdIO& console, Supply& supply,
                                                                    const GlobalCtx& ctx,
                                                                    const PropertyMetaData& property,
                                                                    const Partitions& partitions) {
    // The disjunction of the queries with the decided ones folded out: a query decided true decides
    // the whole, one decided false is dropped. Each query's metadata holds the names of the whole
    // context, so the kept ones are moved into the result rather than copied.
    std::vector<QueryMetaData> kept;
    bool anyQuery = false;
    bool decidedTrue = false;
    // The detailed log follows each query through every pass, so with it on each is worked out in
    // full; otherwise the conjunctions of a partition share their work.
    const bool share = !shouldLog(logger, level);
    std::optional<SharedNames> contextNames;
    if (share) contextNames.emplace(sharedNamedCtx(ctx));
    for (const auto& [trace, expr] : partitionsToDisjuncts(partitions)) {
        logCompilerPass(logger, level, platform::text("compiling partition"), [&] {
            auto take = [&](std::variant<bool, QueryMetaData> query) {
                anyQuery = true;
                if (const bool* decided = std::get_if<bool>(&query)) {
                    if (*decided) decidedTrue = true;
                } else if (!decidedTrue) {
                    kept.push_back(std::move(std::get<QueryMetaData>(query)));
                }
            };
            if (share) {
                // The last partition's share is released here, when the next one starts, rather than
                // once its queries are written: the share of a run's last partition is then left to
                // the end of the process, which frees nothing, and every other share costs the same.
                thread_local std::unique_ptr<PartitionShare> last;
                last.reset();
                last = std::make_unique<PartitionShare>(ctx, property, *contextNames);
                PartitionShare& shared = *last;
                for (const AtomList& conjunction : normalFormAtoms(expr))
                    take(compileSharedQuery(logger, console, supply, ctx, property, trace, conjunction, shared));
            } else {
                for (const ConjunctAll<TensorAssertion>& conjunction : exprToDNF(expr).unDisjunctAll)
                    take(compilePotentialQuery(logger, console, supply, ctx, property, trace, conjunctsToList(conjunction)));
            }
        });
    }
    if (!anyQuery) developerError(platform::text("A non-empty list was built from no elements"));
    if (decidedTrue) return Trivial<DisjunctAll<QueryMetaData>>(true);
    if (kept.empty()) return Trivial<DisjunctAll<QueryMetaData>>(false);
    return NonTrivial(disjunctAllOf(std::move(kept)));
}

}  // namespace quorlan
