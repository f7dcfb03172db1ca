#include "Backend/Queries/PostProcessing/PostProcessing.hpp"

#include <memory>
#include <variant>

#include "Backend/Queries/MetaNetworkCalculation/MetaNetwork.hpp"
#include "Backend/Queries/PostProcessing/QueryAssertions.hpp"
#include "Backend/Queries/PostProcessing/QueryVariables.hpp"
#include "Backend/Queries/PostProcessing/TensorAssertions.hpp"
#include "Backend/Queries/UserVariableElimination/Print.hpp"
#include "Compile/Error.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Error.hpp"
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
                 const std::string& text) {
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
            auto& steps = metaData.variableCompilationTrace.reconstructionSteps;
            steps.reserve(element.tensorSteps.size() + meta.steps.size() + partitionSteps.size());
            steps.insert(steps.end(), element.tensorSteps.begin(), element.tensorSteps.end());
            steps.insert(steps.end(), meta.steps.begin(), meta.steps.end());
            steps.insert(steps.end(), partitionSteps.begin(), partitionSteps.end());

            outputQuery(logger, console, property, metaData, text);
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
    for (const auto& [trace, expr] : partitionsToDisjuncts(partitions)) {
        logCompilerPass(logger, level, platform::text("compiling partition"), [&] {
            for (const ConjunctAll<TensorAssertion>& conjunction : exprToDNF(expr).unDisjunctAll) {
                anyQuery = true;
                std::variant<bool, QueryMetaData> query = compilePotentialQuery(logger, console, supply, ctx, property,
                                                                                trace, conjunctsToList(conjunction));
                if (const bool* decided = std::get_if<bool>(&query)) {
                    if (*decided) decidedTrue = true;
                } else if (!decidedTrue) {
                    kept.push_back(std::move(std::get<QueryMetaData>(query)));
                }
            }
        });
    }
    if (!anyQuery) developerError(platform::text("A non-empty list was built from no elements"));
    if (decidedTrue) return Trivial<DisjunctAll<QueryMetaData>>(true);
    if (kept.empty()) return Trivial<DisjunctAll<QueryMetaData>>(false);
    return NonTrivial(disjunctAllOf(std::move(kept)));
}

}  // namespace quorlan
