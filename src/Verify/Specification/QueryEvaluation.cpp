// Deciding one property position: its boolean structure of query sets evaluated with early
// stopping, and one verifier run per query.

#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Backend/Queries/UserVariableElimination/Reconstruct.hpp"
#include "Platform/Process.hpp"
#include "Prelude/Failure.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Verify/Specification/Runner.hpp"

namespace quorlan {

namespace {

using platform::Doc;
using platform::hardline;
using platform::indent;
using platform::text;

// "query 1 of property 'p'", as the run-ending messages name a query.
std::string queryPhrase(const QueryAddress& address) {
    std::string out = "query ";
    out += std::to_string(address.second);
    out += " of property '";
    out += prettyPropertyAddress(address.first);
    out += '\'';
    return out;
}

// "<heading>", then the text indented by two, then a line break. An empty text leaves its line
// empty, without the indentation's blanks.
Doc indentedBlock(std::string_view heading, const std::string& content) {
    const Doc body = content.empty() ? platform::empty() : indent(2, text(content));
    return text(heading) + hardline() + body + hardline();
}

using RunAnswer = std::variant<QueryResult<UserVariableAssignment>, VerificationError>;

// The answer of one run, or the error that failed it. Ends the run (throws) when the executable
// cannot be started or the answer holds a number that cannot be read.
RunAnswer runVerifier(EvaluationEnv& env, const QueryMetaData& query) {
    const VerifierSettings& settings = env.settings;
    const Verifier& verifier = settings.verifier;
    Logger& logger = env.logger;

    if (query.metaNetwork.size() > 1 && !verifier.supportsMultipleNetworkApplications) {
        return UnsupportedMultipleNetworks{query.metaNetwork};
    }

    const std::string queryFile = calculateQueryFileName(env.folder.string(), query.queryAddress);
    std::vector<std::string> arguments = verifier.prepareArgs(query.metaNetwork, queryFile);
    arguments.insert(arguments.end(), settings.verifierExtraArgs.begin(), settings.verifierExtraArgs.end());

    logDebugM(logger, LoggingLevel::MidDetail, [&] {
        std::string command = settings.verifierExecutable;
        for (const std::string& argument : arguments) command += " " + argument;
        return text(runner_text::runningCommand) + hardline() + indent(2, text(command)) + hardline();
    });

    platform::ProcessResult result;
    try {
        result = platform::runProcess(settings.verifierExecutable, arguments);
    } catch (const platform::ProcessStartError& error) {
        throw UnrecoverableError("Unable to run the " + show(verifier.verifierID) + " executable '" +
                                 settings.verifierExecutable + "' on " + queryPhrase(query.queryAddress) + ": " +
                                 error.reason());
    }

    logDebugM(logger, LoggingLevel::MinDetail, [&] {
        return text(std::string(runner_text::commandStatus) + " " + platform::show(result.exitCode)) + hardline();
    });
    logDebugM(logger, LoggingLevel::MinDetail, [&] { return indentedBlock(runner_text::commandStdout, result.standardOutput); });
    logDebugM(logger, LoggingLevel::MinDetail, [&] { return indentedBlock(runner_text::commandStderr, result.standardError); });

    const int code = result.exitCode.code;
    if (code < 0) return VerifierTerminatedByOS{-static_cast<std::int64_t>(code)};
    if (code > 0) return VerifierError{result.standardError.empty() ? result.standardOutput : result.standardError};

    QueryResult<QueryVariableAssignment> answer;
    try {
        answer = verifier.parseOutput(logger, result.standardOutput);
    } catch (const VerificationException& failure) {
        return failure.error;
    } catch (const InvalidVerifierNumber& error) {
        throw UnrecoverableError("Invalid number '" + error.text() + "' in the output of the " + show(verifier.verifierID) +
                                 " verifier for " + queryPhrase(query.queryAddress) + ".");
    }

    ++env.runs;
    env.bar.increment();

    if (!answer.sat) {
        logDebug(logger, LoggingLevel::MidDetail, text(runner_text::queryUnSat));
        return QueryResult<UserVariableAssignment>::UnSAT();
    }
    if (!answer.witness) {
        logDebug(logger, LoggingLevel::MidDetail, text(runner_text::querySatWithoutWitness));
        return QueryResult<UserVariableAssignment>::SAT(std::nullopt);
    }
    logDebug(logger, LoggingLevel::MidDetail, text(runner_text::querySatWithWitness));
    const QueryVariableAssignment& witness = *answer.witness;
    std::set<std::string> missing;
    for (const auto& entry : query.variableStore.queryVariableMapping) {
        if (witness.values.find(entry.first) == witness.values.end()) missing.insert(entry.first);
    }
    if (!missing.empty()) return VerifierIncompleteWitness{std::move(missing)};
    // A value for a name that the query file does not declare: the verifier did not answer the
    // query of this folder, and the run cannot tell what else it got wrong.
    for (const auto& entry : witness.values) {
        if (!query.variableStore.queryVariableMapping.contains(entry.first)) {
            throw UnrecoverableError("The output of the " + show(verifier.verifierID) + " verifier for " +
                                     queryPhrase(query.queryAddress) + " gives a value for '" + entry.first +
                                     "', a variable that the query does not declare.");
        }
    }
    return QueryResult<UserVariableAssignment>::SAT(
        reconstructUserVars(logger, query.variableStore, query.variableCompilationTrace, witness));
}

QueryResult<UserVariableAssignment> verifyQuery(EvaluationEnv& env, const QueryMetaData& query) {
    const std::string heading = std::string(runner_text::verifyingQuery) + " '(" +
                                prettyPropertyAddress(query.queryAddress.first) + ", " +
                                std::to_string(query.queryAddress.second) + ")'";
    RunAnswer answer =
        logCompilerSection(env.logger, LoggingLevel::MidDetail, text(heading), [&] { return runVerifier(env, query); });
    if (auto* error = std::get_if<VerificationError>(&answer)) throw QueryFailure{query, std::move(*error)};
    return std::move(std::get<QueryResult<UserVariableAssignment>>(answer));
}

QueryOutcome verifyQuerySet(EvaluationEnv& env, const QuerySet<QueryMetaData>& set) {
    const auto& queries = set.queries.unDisjunctAll;
    auto it = queries.begin();
    for (;;) {
        QueryResult<UserVariableAssignment> result = verifyQuery(env, *it);
        ++it;
        // The queries are alternatives: one satisfiable query makes the set satisfiable.
        if (result.sat || it == queries.end()) return {set.negated, std::move(result)};
    }
}

}  // namespace

QueryOutcome verifyQueryExpr(EvaluationEnv& env, const BooleanExpr<QuerySet<QueryMetaData>>& expr) {
    using Kind = BooleanExpr<QuerySet<QueryMetaData>>::Kind;
    if (expr.kind() == Kind::Query) return verifyQuerySet(env, expr.atom());
    // A disjunction is decided by its first true child, a conjunction by its first false one;
    // failing that, by its last child. Nesting is bounded by the plan reader's depth limit.
    const bool disjunction = expr.kind() == Kind::Disjunct;
    const auto& children = disjunction ? expr.disjuncts().unDisjunctAll : expr.conjuncts().unConjunctAll;
    auto it = children.begin();
    for (;;) {
        QueryOutcome outcome = verifyQueryExpr(env, *it);
        ++it;
        const bool holds = evaluateQuery(outcome.first, outcome.second);
        if (holds == disjunction || it == children.end()) return outcome;
    }
}

}  // namespace quorlan
