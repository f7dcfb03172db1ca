/*
 * Reduces a position's status to a yes or no and renders verdicts and witness entries for display.
 * The verdict on a real query result is left to evaluateQuery, so the negation rule lives in one
 * place.
 */
#include "Verify/Specification/Status.hpp"

#include "Prelude/Misc.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

bool isVerified(const PropertyStatus& status) {
    const auto* completed = std::get_if<PropertyCompleted>(&status);
    if (!completed) return false;
    if (completed->outcome.isTrivial()) return completed->outcome.trivialValue();
    // With negated true, an unsatisfiable result counts as verified and a satisfiable one does
    // not.
    const auto& [negated, result] = completed->outcome.payload();
    return evaluateQuery(negated, result);
}

bool isTimeoutError(const VerificationError& error) { return std::holds_alternative<VerifierTimedOut>(error); }

std::string statusSymbol(std::optional<bool> verdict) {
    if (!verdict) return setTextColour(Colour::Yellow, "?");
    return *verdict ? setTextColour(Colour::Green, "\xF0\x9F\x97\xB8") : setTextColour(Colour::Red, "\xE2\x9C\x97");
}

platform::Doc prettyUserVariableAssignment(const std::pair<std::string, syntax::Tensor<mpq_class>>& entry) {
    return platform::text(entry.first) + platform::text(":") + platform::space() + syntax::prettyTensor(entry.second);
}

}  // namespace quorlan
