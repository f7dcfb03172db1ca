#include "Verify/Specification/Runner.hpp"

#include <optional>
#include <variant>

#include "Platform/Exceptions.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Resource/Integrity.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

namespace quorlan {

namespace fs = std::filesystem;

namespace {

using platform::text;

constexpr std::string_view queriesUnit = "queries";

// Ends an unfinished bar's line on standard output when the evaluation is left by a failure that
// ends the run, so that the error report starts on a line of its own.
class BarLineGuard {
public:
    BarLineGuard(StdIO& console, platform::ProgressBar& bar) : console_(console), bar_(bar) {}
    BarLineGuard(const BarLineGuard&) = delete;
    BarLineGuard& operator=(const BarLineGuard&) = delete;
    ~BarLineGuard() {
        if (!armed_) return;
        try {
            bool unfinished = bar_.done() < bar_.total();
            bar_.close();
            if (unfinished) console_.writeStdoutLn(runner_text::empty);
        } catch (...) {
            // The failure that is leaving matters more than the line end.
        }
    }
    void disarm() { armed_ = false; }

private:
    StdIO& console_;
    platform::ProgressBar& bar_;
    bool armed_ = true;
};

PropertyStatus evaluatePosition(StdIO& console, Logger& logger, const VerifierSettings& settings, const fs::path& folder,
                                const PropertyAddress& address, const BooleanExpr<QuerySet<QueryMetaData>>& expr,
                                std::int64_t queryCount) {
    platform::ProgressBar::Settings barSettings;
    barSettings.prefix = std::string(runner_text::progressLabelStart) + prettyPropertyAddress(address);
    barSettings.unit = std::string(queriesUnit);
    platform::ProgressBar bar(
        barSettings, queryCount, console.stdoutIsTerminal(), [&console](std::string_view line) { console.writeStdout(line); });
    BarLineGuard guard(console, bar);
    EvaluationEnv env{console, logger, settings, folder, bar};
    std::optional<PropertyStatus> status;
    try {
        QueryOutcome outcome = verifyQueryExpr(env, expr);
        status = PropertyCompleted{MaybeTrivial<QueryOutcome>::nonTrivial(std::move(outcome))};
    } catch (QueryFailure& failure) {
        // Raised after the failing query's log section has closed, so the call depth is intact.
        status = PropertyErrored{std::move(failure.query), std::move(failure.error)};
    }
    guard.disarm();
    // A bar that reached its total has ended its own line.
    bar.close();
    if (env.runs < queryCount) console.writeStdoutLn(runner_text::empty);
    return std::move(*status);
}

MultiPropertyStats verifyProperty(StdIO& console, Logger& logger, const VerifierSettings& settings, const fs::path& folder,
                                  const PropertyAddress& address, std::mt19937_64& random) {
    const PropertyVerificationPlan plan = readPropertyVerificationPlan(console, folder, address);
    const PlanStructure& structure = plan.queryMetaData;
    // The outcome of an earlier run goes first, so that the folder never shows an old witness beside
    // a new result, nor an old result for a position whose run did not finish.
    removePropertyOutcome(folder, address);
    std::optional<PropertyStatus> status;
    if (structure.isTrivial()) {
        status = PropertyCompleted{MaybeTrivial<QueryOutcome>::trivial(structure.trivialValue())};
    } else {
        const std::string heading = std::string(runner_text::verifyingProperty) + " '" + prettyPropertyAddress(address) + "'";
        status = logCompilerSection(logger, LoggingLevel::MinDetail, text(heading), [&] {
            return evaluatePosition(console, logger, settings, folder, address, structure.payload(), propertySize(plan));
        });
    }
    return reportPropertyStatus(console, settings, folder, address, *status, random);
}

}  // namespace

void verifySpecification(StdIO& console, Logger& logger, const VerifierSettings& settings, const fs::path& folder) {
    console.writeStdoutLn(runner_text::verifyingProperties);
    const SpecificationCacheIndex index = readSpecificationCacheIndex(console, specificationCacheIndexFileName(folder));
    if (std::optional<ResourceIntegrityError> error = checkIntegrityOfResources(index.resourcesIntegrityInfo)) {
        console.writeStdoutLn(std::string(runner_text::resourceError) + " " + platform::layoutAsText(pretty(*error)));
        // Nothing was verified: the run must not look like a success.
        throw platform::ExitRequest{1};
    }
    // One generator per run for the reproducer folders' names.
    std::mt19937_64 random = freshRandomGenerator();
    for (const auto& [name, property] : index.properties) {
        MultiPropertyStats stats;
        for (const PropertyAddress& address : multiPropertyAddresses(property)) {
            stats = stats + verifyProperty(console, logger, settings, folder, address, random);
        }
        printSummary(console, name, stats);
    }
}

}  // namespace quorlan
