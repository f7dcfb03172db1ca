/*
 * Does the exact rational arithmetic behind the constants of linear expressions and converts those
 * expressions to and from JSON. addConstants forms a*x + b*y elementwise, handing zero sides to
 * scaleConstant and plain sums and differences to sumOfRationals, which stays in 128-bit integers
 * while the operands are small enough. The JSON functions pass the rational tensor converters to
 * the generic linear expression ones, so writing and reading must keep the same layout.
 */
#include "Data/Code/LinearExpr.hpp"

#include "Platform/Exceptions.hpp"
#include "Platform/JsonGmp.hpp"
#include "Prelude/Number.hpp"
#include "Syntax/Pretty.hpp"
#include "Syntax/Rational.hpp"
#include "Syntax/TensorJson.hpp"

namespace quorlan {

namespace {

// __extension__ keeps pedantic builds from warning about the non-standard 128-bit types.
__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

bool fitsInt64(const mpz_t z) { return mpz_fits_slong_p(z) != 0; }

// Both halves pass through unsigned long, so this relies on that type having 64 bits.
void setInt128(mpz_t z, Int128 v) {
    const bool negative = v < 0;
    // Negating in the unsigned type is defined even for the smallest Int128, whose magnitude 2^127
    // has no signed counterpart.
    const UInt128 magnitude = negative ? UInt128(0) - static_cast<UInt128>(v) : static_cast<UInt128>(v);
    const auto high = static_cast<unsigned long>(magnitude >> 64);
    const auto low = static_cast<unsigned long>(magnitude);
    if (high == 0) {
        mpz_set_ui(z, low);
    } else {
        // For 2^64 + 5 the halves are 1 and 5: z becomes 1, is shifted to 2^64, then gains 5.
        mpz_set_ui(z, high);
        mpz_mul_2exp(z, z, 64);
        mpz_add_ui(z, z, low);
    }
    if (negative) mpz_neg(z, z);
}

// Euclid's algorithm; gcd64(a, 0) is a, which sumOfRationals relies on when its remainder is 0.
std::uint64_t gcd64(std::uint64_t a, std::uint64_t b) {
    while (b != 0) {
        const std::uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

}  // namespace

bool isConstantZero(const RationalTensor& x) { return x.isConstant() && x.constantValue() == 0; }

// The value is allocated once and never deleted, so the reference stays usable even while other
// statics are being destroyed at exit.
const mpq_class& rationalOne() {
    static const mpq_class* const value = new mpq_class(1);
    return *value;
}

const mpq_class& rationalMinusOne() {
    static const mpq_class* const value = new mpq_class(-1);
    return *value;
}

const RationalTensor& scalarZeroTensor() {
    static const RationalTensor* const value =
        new RationalTensor(syntax::ConstantTensor<mpq_class>(syntax::TensorShape{}, mpq_class(0)));
    return *value;
}

// Returns p + q or p - q in lowest terms, provided both inputs are already so. Operands too large
// for the fast path go to GMP. For 1/6 + 1/3, g is 3, the raw sum is 3/6, the second gcd is 3 and
// the result is 1/2.
mpq_class sumOfRationals(const mpq_class& p, const mpq_class& q, bool subtract) {
    const mpq_srcptr a = p.get_mpq_t();
    const mpq_srcptr b = q.get_mpq_t();
    if (!(fitsInt64(mpq_numref(a)) && fitsInt64(mpq_denref(a)) && fitsInt64(mpq_numref(b)) && fitsInt64(mpq_denref(b)))) {
        return subtract ? mpq_class(p - q) : mpq_class(p + q);
    }
    // n1/d1 + n2/d2 with g = gcd(d1, d2): (n1 (d2/g) + n2 (d1/g)) / (d1 (d2/g)). Both fractions are
    // in lowest terms, so a common factor of that numerator and denominator divides g: one more gcd
    // with g puts the sum in lowest terms. Every intermediate is below 2^127.
    const Int128 n1 = mpz_get_si(mpq_numref(a));
    // Widened before the negation, because the smallest 64-bit numerator has no 64-bit negative.
    const Int128 n2 = subtract ? -Int128(mpz_get_si(mpq_numref(b))) : Int128(mpz_get_si(mpq_numref(b)));
    const auto d1 = static_cast<std::uint64_t>(mpz_get_si(mpq_denref(a)));
    const auto d2 = static_cast<std::uint64_t>(mpz_get_si(mpq_denref(b)));
    const std::uint64_t g = gcd64(d1, d2);
    const std::uint64_t d1g = d1 / g;
    const std::uint64_t d2g = d2 / g;
    Int128 num = n1 * Int128(d2g) + n2 * Int128(d1g);
    UInt128 den = UInt128(d1) * d2g;
    // Zero must be stored as 0/1, since GMP compares rationals on the assumption that they are in
    // canonical form. With g equal to 1 the fraction is already reduced.
    if (num == 0) {
        den = 1;
    } else if (g != 1) {
        const UInt128 magnitude = num < 0 ? UInt128(0) - static_cast<UInt128>(num) : static_cast<UInt128>(num);
        // 64-bit remainders and quotients where the operands allow: the 128-bit ones are calls.
        const bool narrow = (magnitude >> 64) == 0 && (den >> 64) == 0;
        // gcd(g, magnitude) equals gcd(g, magnitude % g), so after this remainder the second gcd
        // needs only 64 bits.
        const std::uint64_t rest =
            narrow ? static_cast<std::uint64_t>(magnitude) % g : static_cast<std::uint64_t>(magnitude % g);
        const std::uint64_t g2 = gcd64(g, rest);
        if (g2 != 1) {
            if (narrow) {
                const std::uint64_t quotient = static_cast<std::uint64_t>(magnitude) / g2;
                num = num < 0 ? -Int128(quotient) : Int128(quotient);
                den = static_cast<std::uint64_t>(den) / g2;
            } else {
                // Both divisions are exact: g2 divides the numerator, and it divides g, which
                // divides d1 and so the denominator.
                num /= Int128(g2);
                den /= g2;
            }
        }
    }
    mpq_class result;
    setInt128(mpq_numref(result.get_mpq_t()), num);
    // The denominator is below 2^126, so the signed cast keeps its value. Both parts are written
    // directly and need no canonicalize call, as the reduction is done.
    setInt128(mpq_denref(result.get_mpq_t()), static_cast<Int128>(den));
    return result;
}

RationalTensor addConstants(const mpq_class& a, const mpq_class& b, const RationalTensor& x, const RationalTensor& y) {
    // A constant zero side adds nothing: the other side, scaled, is the sum, in the form the
    // elementwise sum would give it. Tensors of different shapes still go to the elementwise sum,
    // which reports them.
    if (x.shape() == y.shape()) {
        // With equal shapes and y constant zero, 2*x + b*y is just scaleConstant(2, x), whatever b
        // is.
        if (isConstantZero(y)) return scaleConstant(a, x);
        if (isConstantZero(x)) return scaleConstant(b, y);
    }
    if (a == 1 && b == 1) {
        return syntax::zipWithTensor([](const mpq_class& p, const mpq_class& q) { return sumOfRationals(p, q, false); }, x, y);
    }
    // l - r, the difference of every comparison's sides: no products to form.
    if (a == 1 && b == -1) {
        return syntax::zipWithTensor([](const mpq_class& p, const mpq_class& q) { return sumOfRationals(p, q, true); }, x, y);
    }
    return syntax::zipWithTensor(
        [&](const mpq_class& p, const mpq_class& q) {
            mpq_class left = a * p;
            mpq_class right = b * q;
            // GMP's operators yield expression objects that refer to their operands; the explicit
            // mpq_class computes the value before left and right go out of scope.
            return mpq_class(left + right);
        },
        x, y);
}

// A factor of 0 has no shortcut: every element is multiplied, and the result keeps the shape of x.
RationalTensor scaleConstant(const mpq_class& a, const RationalTensor& x) {
    if (a == 1) return x;  // storage is shared, nothing is copied
    if (a == -1) return syntax::mapTensor([](const mpq_class& p) { return mpq_class(-p); }, x);
    return syntax::mapTensor([&](const mpq_class& p) { return mpq_class(a * p); }, x);
}

// Reads the stored elements up to the first nonzero one, so it also finds zeros that
// isConstantZero, which asks for a constant tensor, does not report.
bool isZero(const RationalTensor& x) {
    for (std::int64_t i = 0; i < x.storedCount(); ++i) {
        if (x.stored(i) != 0) return false;
    }
    return true;
}

// Both conditions must hold: a tensor of shape [3] is refused even if all its elements are equal.
// The error carries the location passed in and prints the tensor.
mpq_class extractRationalConstant(const RationalTensor& t, std::source_location location) {
    if (t.isConstant() && t.shape().empty()) return t.constantValue();
    platform::developerError(platform::text("Cannot extract constant from multi-dim tensor") + platform::hardline() +
                                 syntax::prettyTensor(t),
                             location);
}

QUORLAN_LINEAR_EXPR_INSTANCES(, TensorVariable)
QUORLAN_LINEAR_EXPR_INSTANCES(, UserVariable)
QUORLAN_LINEAR_EXPR_INSTANCES(, NetworkIOElementVariable)

std::string prettyCoefficient(const mpq_class& magnitude) { return generalDoubleText(nearestDouble(magnitude)); }

namespace detail {

namespace {
const std::string linearExprContext = "parsing Quorlan.Data.Code.LinearExpr.LinearExpr(Sparse) failed, ";
}

// Writes an array of [variable, coefficient] pairs in the order of the vector; no coefficients
// give an empty array.
platform::Json coefficientsToJson(const std::vector<std::pair<TensorVariable, mpq_class>>& coefficients) {
    std::vector<platform::Json> pairs;
    pairs.reserve(coefficients.size());
    for (const auto& [v, c] : coefficients) {
        pairs.push_back(platform::Json::array({variableToJson(v), platform::jsonRational(c)}));
    }
    return platform::Json::array(std::move(pairs));
}

std::vector<std::pair<TensorVariable, mpq_class>> coefficientsFromJson(const platform::JsonCursor& cursor) {
    std::vector<std::pair<TensorVariable, mpq_class>> out;
    for (const platform::JsonCursor& element : cursor.elements()) {
        std::vector<platform::JsonCursor> pair = element.elements();
        // The length is checked before pair[0] and pair[1] are read, and the failure is raised on
        // the pair itself rather than on the whole array.
        if (pair.size() != 2) {
            element.fail("expected a pair of 2 elements, but encountered an array of length " +
                         std::to_string(pair.size()));
        }
        TensorVariable v = variableFromJson<TensorVariable>(pair[0]);
        out.emplace_back(v, platform::asRational(pair[1]));
    }
    return out;
}

// The kind is checked before the keys are looked up. If both keys are absent, coefficients is the
// one reported; additional keys are accepted.
void expectLinearExprObject(const platform::JsonCursor& cursor) {
    if (cursor.kind() != platform::JsonKind::Object) {
        cursor.fail(linearExprContext + "expected Object, but encountered " +
                    std::string(platform::jsonKindName(cursor.kind())));
    }
    for (const char* key : {"coefficients", "constantValue"}) {
        if (cursor.value().find(key) == nullptr) cursor.fail(linearExprContext + "key \"" + key + "\" not found");
    }
}

}  // namespace detail

platform::Json rationalTensorToJson(const RationalTensor& t) { return syntax::tensorToJson(t, platform::jsonRational); }

RationalTensor rationalTensorFromJson(const platform::JsonCursor& cursor) {
    return syntax::tensorFromJson<mpq_class>(cursor, platform::asRational);
}

platform::Json toJson(const TensorLinearExpr& e) { return linearExprToJson(rationalTensorToJson, e); }

TensorLinearExpr tensorLinearExprFromJson(const platform::JsonCursor& cursor) {
    return linearExprFromJson<RationalTensor>(rationalTensorFromJson, cursor);
}

}  // namespace quorlan
