#pragma once

// The outcome vocabulary of verification: the status of one property position after its queries
// ran, whether a result means the property holds, time-outs among the verification errors, the
// coloured mark shown with a result and the printed form of one witness variable.

#include <gmpxx.h>

#include <optional>
#include <string>
#include <utility>

#include <variant>

#include "Data/Code/BooleanExpr.hpp"
#include "Data/QuantifiedVariable.hpp"
#include "Platform/Doc.hpp"
#include "Syntax/Tensor.hpp"
#include "Verify/Core.hpp"
#include "Verify/Specification.hpp"
#include "Verify/Verifier/Core.hpp"

namespace quorlan {

// The position's queries ran to an answer: trivially known, or the negation flag of the deciding
// query set with that set's result, whose witness is in the user's own variables.
struct PropertyCompleted {
    MaybeTrivial<std::pair<bool, QueryResult<UserVariableAssignment>>> outcome;
};
// The run of this query failed.
struct PropertyErrored {
    QueryMetaData query;
    VerificationError error;
};
using PropertyStatus = std::variant<PropertyCompleted, PropertyErrored>;

// Whether the property holds, given the negation flag of its queries and their result: a
// satisfiable query proves a property that was not negated, an unsatisfiable one a negated one.
template <class W>
bool evaluateQuery(bool negated, const QueryResult<W>& result) {
    return result.sat ? !negated : negated;
}

// SAT (with or without a witness) is verified; UnSAT is not.
template <class W>
bool isVerified(const QueryResult<W>& result) {
    return result.sat;
}

// The trivial value, evaluateQuery of a decided position, and false for an errored one.
bool isVerified(const PropertyStatus& status);

// True only for VerifierTimedOut.
bool isTimeoutError(const VerificationError& error);

// The verdict's mark in its vivid colour: a green 🗸 for true, a red ✗ for false, a yellow ? when
// there is no verdict. The mark never comes without its colour codes.
std::string statusSymbol(std::optional<bool> verdict);

// One variable of a witness: its name, ":", a blank and its value as the tensor printer shows it.
platform::Doc prettyUserVariableAssignment(const std::pair<std::string, syntax::Tensor<mpq_class>>& entry);

}  // namespace quorlan
