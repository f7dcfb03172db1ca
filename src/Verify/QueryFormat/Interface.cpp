/*
 * Holds the parts of the query format interface that need no template: the error raisers, the
 * printing of an assertion whose variables are already documents, and the error for a number the
 * verifier cannot read. That error carries its message twice, as plain text for what() and as
 * documents for userError.
 */
#include "Verify/QueryFormat/Interface.hpp"

#include "Compile/Error.hpp"
#include "Prelude/Number.hpp"
#include "Syntax/Pretty.hpp"
#include "Syntax/Rational.hpp"

namespace quorlan {

namespace detail {
// Takes the location from the assertion's constructor, whose default argument captures the place
// that built the assertion.
void emptyQueryAssertion(std::source_location location) {
    platform::developerError(platform::text("A query assertion has no term"), location);
}

void zeroCoefficientInQueryAssertion() {
    compilerDeveloperError(platform::text("Query assertion has a term with coefficient 0"));
}
}  // namespace detail

platform::Doc prettyQueryAssertionParts(const std::vector<std::pair<mpq_class, platform::Doc>>& terms,
                                        QueryRelation rel, const mpq_class& rhs) {
    std::vector<platform::Doc> items;
    items.reserve(terms.size());
    for (const auto& [c, v] : terms) {
        items.push_back(platform::text("(") + syntax::prettyRational(c) + platform::text(", ") + v + platform::text(")"));
    }
    // The constant is rounded to its nearest double before printing, so 1/3 shows as an
    // approximation.
    return platform::list(items) + pretty(rel) + platform::text(generalDoubleText(nearestDouble(rhs)));
}

namespace {
platform::Doc unreadableNumberProblem(QueryFormatID format, const QueryAddress& address, const mpq_class& number) {
    std::string out = "Query ";
    out += std::to_string(address.second);
    out += " of property '";
    out += prettyPropertyAddress(address.first);
    out += "' cannot be written in the ";
    out += platform::layoutAsText(pretty(format));
    out += ": the verifier cannot read the number ";
    out += syntax::prettyRationalText(number);
    out += " as a double-precision number.";
    return platform::text(out);
}
}  // namespace

// The base class is initialised before the members, so its text cannot use problem_ or fix_ and
// builds both again; the two wordings must stay equal.
UnreadableQueryNumber::UnreadableQueryNumber(QueryFormatID format, const QueryAddress& address, const mpq_class& number)
    : std::runtime_error(platform::layoutAsText(unreadableNumberProblem(format, address, number)) +
                         "\nFix: Use a number within the range of double-precision floating point."),
      problem_(unreadableNumberProblem(format, address, number)),
      fix_(platform::text("Use a number within the range of double-precision floating point.")) {}

// Carries no source position, since the error knows only the query's address and the number.
UError UnreadableQueryNumber::userError() const { return UError{UserError{syntax::noProvenance, problem_, fix_}}; }

}  // namespace quorlan
