/*
 * Turns query variables and the values assigned to the user's variables into text, layout
 * documents and JSON, and reads assignments back from JSON. Printing and JSON both walk an
 * assignment in vector order, which therefore survives a round trip. The reader expects the shape
 * the writer produces, so the two must change together.
 */
#include "Data/QuantifiedVariable.hpp"

#include "Platform/JsonGmp.hpp"
#include "Prelude/Number.hpp"
#include "Syntax/Pretty.hpp"
#include "Syntax/Rational.hpp"
#include "Syntax/TensorJson.hpp"

namespace quorlan {

namespace detail {
std::string showQueryVariable(const char* prefix, Lv level, int prec) {
    // The level is shown at 11 even when `prec` is 0; `prec` decides only the outer pair, as in
    // "(UserVariable (Lv {unLv = 3}))".
    std::string body = std::string(prefix) + " " + showLv(level, 11);
    return prec >= 11 ? "(" + body + ")" : body;
}
}  // namespace detail

std::vector<TensorVariable> enumFromTo(TensorVariable first, TensorVariable last) {
    std::vector<TensorVariable> out;
    if (last < first) return out;
    // The end is tested after the push and before the increment, so `n` never steps past `last`,
    // even at the largest 64-bit integer: 2 to 4 pushes 2, 3, 4 and stops. This relies on the
    // check above, since equality would not stop a start beyond `last`.
    for (std::int64_t n = first.level.unLv;; ++n) {
        out.push_back(TensorVariable(Lv(n)));
        if (n == last.level.unLv) break;
    }
    return out;
}

std::string prettyRationalAsFloatText(const mpq_class& r) { return fixedDoubleText(nearestDouble(r)); }

platform::Doc prettyRationalAsFloat(const mpq_class& r) { return platform::text(prettyRationalAsFloatText(r)); }

namespace {
platform::Doc prettyPair(const std::pair<std::string, syntax::Tensor<mpq_class>>& pair) {
    return platform::text("(" + pair.first + ", ") +
           platform::align(syntax::prettyTensor([](const mpq_class& q) { return syntax::prettyRational(q); },
                                                pair.second)) +
           platform::text(")");
}
}  // namespace

platform::Doc pretty(const UserVariableAssignment& assignment) {
    platform::Doc out;
    bool first = true;
    for (const auto& pair : assignment.assignments) {
        // Breaks go between pairs only, leaving none at the end.
        if (!first) out += platform::hardline();
        out += prettyPair(pair);
        first = false;
    }
    return out;
}

platform::Doc pretty(const std::vector<UserVariableAssignment>& assignments) {
    std::vector<platform::Doc> docs;
    docs.reserve(assignments.size());
    for (const auto& a : assignments) docs.push_back(pretty(a));
    return platform::align(platform::list(docs));
}

platform::Json toJson(const UserVariableAssignment& assignment) {
    using platform::Json;
    std::vector<Json> pairs;
    pairs.reserve(assignment.assignments.size());
    for (const auto& [name, value] : assignment.assignments) {
        pairs.push_back(Json::array({Json::string(name), syntax::tensorToJson(value, platform::jsonRational)}));
    }
    return Json::array(std::move(pairs));
}

UserVariableAssignment userVariableAssignmentFromJson(const platform::JsonCursor& cursor) {
    UserVariableAssignment out;
    for (const platform::JsonCursor& element : cursor.elements()) {
        std::vector<platform::JsonCursor> pair = element.elements();
        // Checked before the two elements are indexed below.
        if (pair.size() != 2) {
            element.fail("expected a pair of 2 elements, but encountered an array of length " +
                         std::to_string(pair.size()));
        }
        std::string name = pair[0].asString();
        out.assignments.emplace_back(std::move(name),
                                     syntax::tensorFromJson<mpq_class>(pair[1], platform::asRational));
    }
    return out;
}

}  // namespace quorlan
