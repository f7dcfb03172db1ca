#include "Verify/QueryFormat/Marabou.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#include "Data/QuantifiedVariable.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Prelude/Number.hpp"
#include "Prelude/Warning.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

std::string compileMarabouVar(const QueryVariableInfo& info) {
    std::string out(1, info.inputOrOutput == InputOrOutput::Input ? 'x' : 'y');
    out += std::to_string(syntax::flattenIndices(info.parentVariableShape, info.parentVariableIndices));
    return out;
}

namespace {

// The texts of recently written rationals whose numerator and denominator are one limb each, as
// most bounds are: the bounds of a dataset's elements recur within an item and across items, and
// working out a number's nearest double and its shortest digits is most of a line's cost. Such a
// rational lies between 2^-64 and 2^64, so its double is finite and normal and Marabou reads it.
// Two slots per key (the one its hash names and the next): a third key overwrites the first slot.
// Plain storage without a destructor, so the process's exit pays nothing for it.
struct LimbTextCache {
    static constexpr std::size_t slotCount = 1024;  // a power of two
    static constexpr std::size_t maxLength = 22;
    struct Slot {
        std::uint64_t numerator;
        std::uint64_t denominator;
        char text[maxLength];
        bool negative;
        unsigned char length;  // 0 for an empty slot
    };
    Slot slots[slotCount];

    static std::size_t home(std::uint64_t numerator, std::uint64_t denominator, bool negative) {
        const std::uint64_t h = (numerator * 0x9E3779B97F4A7C15ULL) ^ (denominator * 0xC2B2AE3D27D4EB4FULL) ^ negative;
        return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ULL) >> (64 - std::countr_zero(slotCount)));
    }
};
static_assert(std::is_trivially_destructible_v<LimbTextCache>);

thread_local LimbTextCache limbTextCache;

// Appends the text of a number (negated when asked) as Marabou reads it, or refuses one it cannot
// read (appending nothing). The nearest double of -q is minus that of q (rounding to nearest is
// symmetric), so a negated number needs no negated copy.
void appendMarabouNumber(std::string& out, const mpq_class& number, bool readWithStod, const QueryAddress& address,
                         bool negate = false) {
    const __mpz_struct* num = number.get_num_mpz_t();
    const __mpz_struct* den = number.get_den_mpz_t();
    if (sizeof(mp_limb_t) == 8 && (num->_mp_size == 1 || num->_mp_size == -1) && den->_mp_size == 1) {
        const std::uint64_t n = num->_mp_d[0];
        const std::uint64_t m = den->_mp_d[0];
        const bool negative = (num->_mp_size < 0) != negate;
        const std::size_t i = LimbTextCache::home(n, m, negative);
        LimbTextCache::Slot* const pair[2] = {&limbTextCache.slots[i], &limbTextCache.slots[(i + 1) & (LimbTextCache::slotCount - 1)]};
        for (const LimbTextCache::Slot* slot : pair)
            if (slot->length != 0 && slot->numerator == n && slot->denominator == m && slot->negative == negative) {
                out.append(slot->text, slot->length);
                return;
            }
        const double d = nearestDouble(number);
        const std::size_t start = out.size();
        appendFixedDoubleText(out, negate ? -d : d);
        const std::size_t length = out.size() - start;
        if (length <= LimbTextCache::maxLength) {
            LimbTextCache::Slot* slot = pair[0]->length == 0 || pair[1]->length != 0 ? pair[0] : pair[1];
            slot->numerator = n;
            slot->denominator = m;
            slot->negative = negative;
            std::memcpy(slot->text, out.data() + start, length);
            slot->length = static_cast<unsigned char>(length);
        }
        return;
    }
    double d = nearestDouble(number);
    if (negate) d = -d;
    const bool subnormal = d != 0.0 && std::fabs(d) < std::numeric_limits<double>::min();
    if (std::isinf(d) || (readWithStod && subnormal)) {
        throw UnreadableQueryNumber(QueryFormatID::MarabouQueries, address, negate ? mpq_class(-number) : number);
    }
    appendFixedDoubleText(out, d);
}

}  // namespace

namespace {

template <class Terms, class Name>
bool writeMarabouLine(std::string& out, const QueryAddress& address, const Terms& terms, QueryRelation rel,
                      const mpq_class& rhs, Name&& name) {
    for (const auto& term : terms) {
        if (term.first == 0) detail::zeroCoefficientInQueryAssertion();
    }
    // The constant is rhs, negated, or divided by the one coefficient: only a division makes a new
    // number.
    std::optional<mpq_class> divided;
    bool negate = false;
    if (terms.size() == 1) {
        const mpq_class& c = terms.front().first;
        // c is not zero; the usual unit coefficients need no division.
        if (c == -1) negate = true;
        else if (c != 1) divided.emplace(rhs / c);
        if (c < 0) rel = flipQueryRel(rel);
        out += name(terms.front().second);
    } else {
        bool first = true;
        for (const auto& [c, v] : terms) {
            if (!first) out += ' ';
            first = false;
            if (c == 1) {
                out += '+';
            } else if (c == -1) {
                out += '-';
            } else {
                appendMarabouNumber(out, c, false, address);
            }
            out += name(v);
        }
    }
    switch (rel) {
        case QueryRelation::EqRel: out += " = "; break;
        case QueryRelation::LeRel:
        case QueryRelation::LtRel: out += " <= "; break;
        case QueryRelation::GeRel:
        case QueryRelation::GtRel: out += " >= "; break;
    }
    appendMarabouNumber(out, divided ? *divided : rhs, true, address, negate);
    return rel == QueryRelation::LtRel || rel == QueryRelation::GtRel;
}

}  // namespace

bool compileMarabouAssertion(std::string& out, const QueryAddress& address, const QueryAssertion<std::string>& assertion) {
    return writeMarabouLine(out, address, assertion.lhs(), assertion.rel(), assertion.rhs(),
                            [](const std::string& v) -> const std::string& { return v; });
}

bool compileMarabouAssertion(std::string& out, const QueryAddress& address,
                             const std::vector<std::pair<mpq_class, NetworkIOElementVariable>>& terms, QueryRelation rel,
                             const mpq_class& rhs, const std::function<const std::string&(NetworkIOElementVariable)>& name) {
    return writeMarabouLine(out, address, terms, rel, rhs, name);
}

void warnMarabouStrictAssertions(Logger& logger, const QueryAddress& address, std::size_t strict) {
    for (std::size_t i = 0; i < strict; ++i) {
        logger.logWarning(UnsoundStrictOrderConversion{QueryFormatID::MarabouQueries, address});
    }
}

std::string compileMarabouQuery(Logger& logger, const QueryAddress& address, const MetaNetwork&,
                                const std::vector<std::string>&, const QueryAssertions& assertions) {
    // Written to one text in order, so the cost is linear in its length. Warnings are raised only
    // once the whole text is written, so a refused number leaves none behind.
    std::string out;
    std::size_t strict = 0;
    bool first = true;
    for (const QueryAssertion<std::string>& a : assertions) {
        if (!first) out += '\n';
        first = false;
        if (compileMarabouAssertion(out, address, a)) ++strict;
    }
    warnMarabouStrictAssertions(logger, address, strict);
    return out;
}

const QueryFormat& marabouQueryFormat() {
    static const QueryFormat format{
        QueryFormatID::MarabouQueries,
        ExternalOutputFormat{pretty(QueryFormatID::MarabouQueries), std::nullopt, LineComment{platform::text("//")}, false},
        false,
        false,
        compileMarabouVar,
        compileMarabouQuery,
    };
    return format;
}

}  // namespace quorlan
