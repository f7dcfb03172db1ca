#include "Prelude/Number.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "Prelude/Failure.hpp"

namespace quorlan {

namespace {

// An exponent beyond this would make an exact reading allocate without bound (1e999999999).
constexpr std::int64_t maxExponentMagnitude = 100000;

[[noreturn]] void invalidNumber() { throw UnrecoverableError("Invalid number"); }

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isOctDigit(char c) { return c >= '0' && c <= '7'; }
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    mpq_class read() {
        // The accepted forms are '(' ^ k, an optional '-', a number token, ')' ^ k.
        std::size_t open = 0;
        while (skipSpaceAndTake('(')) ++open;
        skipSpace();
        bool negative = take('-');
        skipSpace();
        mpq_class value = numberToken();
        for (std::size_t i = 0; i < open; ++i) {
            if (!skipSpaceAndTake(')')) invalidNumber();
        }
        if (pos_ != text_.size()) invalidNumber();
        return negative ? mpq_class(-value) : value;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    void skipSpace() {
        while (!atEnd() && isWhiteSpace(text_[pos_])) ++pos_;
    }
    bool take(char c) {
        if (!atEnd() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Takes c after any white space; on failure leaves the position where it was.
    bool skipSpaceAndTake(char c) {
        std::size_t start = pos_;
        skipSpace();
        if (take(c)) return true;
        pos_ = start;
        return false;
    }
    template <class Pred>
    std::string takeWhile(Pred pred) {
        std::size_t start = pos_;
        while (!atEnd() && pred(text_[pos_])) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    mpq_class numberToken() {
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X') && isHexDigit(peek(2))) {
            pos_ += 2;
            return mpq_class(mpz_class(takeWhile(isHexDigit), 16));
        }
        if (peek() == '0' && (peek(1) == 'o' || peek(1) == 'O') && isOctDigit(peek(2))) {
            pos_ += 2;
            return mpq_class(mpz_class(takeWhile(isOctDigit), 8));
        }
        std::string digits = takeWhile(isDigit);
        if (digits.empty()) invalidNumber();
        std::int64_t scale = 0;  // the power of ten the digits are multiplied by
        if (peek() == '.') {
            ++pos_;
            std::string fraction = takeWhile(isDigit);
            if (fraction.empty()) invalidNumber();
            digits += fraction;
            scale = -static_cast<std::int64_t>(fraction.size());
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            bool negativeExponent = false;
            if (peek() == '+' || peek() == '-') negativeExponent = text_[pos_++] == '-';
            std::string exponentDigits = takeWhile(isDigit);
            if (exponentDigits.empty()) invalidNumber();
            std::int64_t exponent = 0;
            for (char c : exponentDigits) {
                exponent = exponent * 10 + (c - '0');
                if (exponent > maxExponentMagnitude) invalidNumber();
            }
            scale += negativeExponent ? -exponent : exponent;
        }
        mpz_class mantissa(digits, 10);
        mpz_class power;
        mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(scale < 0 ? -scale : scale));
        mpq_class value = scale < 0 ? mpq_class(mantissa, power) : mpq_class(mantissa * power);
        value.canonicalize();
        return value;
    }
};

}  // namespace

mpq_class readFloatAsRational(std::string_view text) { return Reader(text).read(); }

namespace {

// The shortest decimal digits d1...dn of a finite, positive double and the exponent e with
// value = 0.d1...dn * 10^e. The digits come from the shortest round-trip scientific form. They are
// kept in place rather than in a string: queries print thousands of numbers.
struct DecimalDigits {
    char buffer[24];  // at most 17 significant digits
    std::size_t count = 0;
    long exponent = 0;

    std::string_view digits() const { return {buffer, count}; }
};

DecimalDigits shortestDigits(double magnitude) {
    char scientific[64];
    auto [end, ec] = std::to_chars(scientific, scientific + sizeof scientific, magnitude, std::chars_format::scientific);
    (void)ec;  // 64 characters always hold a double
    DecimalDigits out;
    const char* p = scientific;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') out.buffer[out.count++] = *p;
    }
    long scientificExponent = 0;
    bool negativeExponent = false;
    if (p != end) ++p;  // 'e'
    if (p != end && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
    for (; p != end; ++p) scientificExponent = scientificExponent * 10 + (*p - '0');
    out.exponent = (negativeExponent ? -scientificExponent : scientificExponent) + 1;
    return out;
}

// Appends the digits laid out in fixed notation: "0." and -e zeros before them when e <= 0;
// otherwise the first e digits (padded with zeros), ".", and the rest or "0".
void appendFixedLayout(std::string& out, const DecimalDigits& d) {
    const std::string_view digits = d.digits();
    if (d.exponent <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.exponent), '0');
        out += digits;
        return;
    }
    const auto integerDigits = static_cast<std::size_t>(d.exponent);
    if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
        out += ".0";
    } else {
        out += digits.substr(0, integerDigits);
        out += '.';
        out += digits.substr(integerDigits);
    }
}

std::string signedText(double d, void (*appendMagnitude)(std::string&, double)) {
    if (d == 0.0 || std::isnan(d)) return "0.0";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    std::string out;
    if (d < 0) out += '-';
    appendMagnitude(out, std::fabs(d));
    return out;
}

void appendFixedMagnitude(std::string& out, double magnitude) { appendFixedLayout(out, shortestDigits(magnitude)); }

void appendGeneralMagnitude(std::string& out, double magnitude) {
    const DecimalDigits d = shortestDigits(magnitude);
    if (d.exponent >= 0 && d.exponent <= 7) return appendFixedLayout(out, d);
    const std::string_view digits = d.digits();
    out += digits[0];
    out += '.';
    if (digits.size() > 1) out += digits.substr(1);
    else out += '0';
    out += 'e';
    out += std::to_string(d.exponent - 1);
}

}  // namespace

double nearestDouble(const mpq_class& q) {
    const int sign = sgn(q);
    if (sign == 0) return 0.0;
    // Parts of one limb each (the usual case), read in place.
    if (sizeof(mp_limb_t) == 8 && mpz_size(q.get_num_mpz_t()) == 1 && mpz_size(q.get_den_mpz_t()) == 1) {
        const std::uint64_t numerator = mpz_getlimbn(q.get_num_mpz_t(), 0);
        const std::uint64_t denominator = mpz_getlimbn(q.get_den_mpz_t(), 0);
        // At most 53 bits each: exact doubles, and the division of doubles rounds their quotient to
        // nearest, ties to even: no wider arithmetic is needed.
        constexpr std::uint64_t exact = std::uint64_t(1) << 53;
        if (numerator < exact && denominator < exact) {
            const double magnitude = static_cast<double>(numerator) / static_cast<double>(denominator);
            return sign < 0 ? -magnitude : magnitude;
        }
        // Otherwise the same steps as below in 128-bit integers (the dividend has at most 53 + 64
        // bits).
        using U128 = unsigned __int128;
        const long e = static_cast<long>(std::bit_width(numerator)) - static_cast<long>(std::bit_width(denominator));
        long k = e - 53;
        const U128 twoTo53 = U128(1) << 53;
        U128 m = 0, remainder = 0, divisor = 0;
        auto divide = [&] {
            const U128 dividend = k >= 0 ? U128(numerator) : U128(numerator) << -k;
            divisor = k >= 0 ? U128(denominator) << k : U128(denominator);
            m = dividend / divisor;
            remainder = dividend - m * divisor;
        };
        divide();
        if (m >= twoTo53) {
            ++k;
            divide();
        }
        const U128 twice = remainder << 1;
        if (twice > divisor || (twice == divisor && (m & 1) != 0)) ++m;
        if (m == twoTo53) {
            m >>= 1;
            ++k;
        }
        const double magnitude = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(m)), static_cast<int>(k));
        return sign < 0 ? -magnitude : magnitude;
    }
    const double infinity = sign < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // Queries print thousands of numbers: the integers below are kept per thread and reused, so a
    // conversion allocates nothing once they have grown.
    thread_local mpz_class numerator, m, remainder, divisor, dividend;
    thread_local const mpz_class twoTo53 = mpz_class(1) << 53;
    mpz_abs(numerator.get_mpz_t(), q.get_num_mpz_t());
    const mpz_class& denominator = q.get_den();
    // numerator / denominator lies strictly between 2^(e-1) and 2^(e+1).
    const long e = static_cast<long>(mpz_sizeinbase(numerator.get_mpz_t(), 2)) -
                   static_cast<long>(mpz_sizeinbase(denominator.get_mpz_t(), 2));
    if (e > 1025) return infinity;  // at least 2^1024
    if (e < -1077) return 0.0;      // below 2^-1076, under half the smallest subnormal
    // Significand m = floor(value / 2^k) with 53 bits, or fewer at the subnormal exponent -1074.
    long k = std::max(e - 53, -1074L);
    auto divide = [&] {
        if (k >= 0) {
            mpz_set(dividend.get_mpz_t(), numerator.get_mpz_t());
            mpz_mul_2exp(divisor.get_mpz_t(), denominator.get_mpz_t(), static_cast<mp_bitcnt_t>(k));
        } else {
            mpz_mul_2exp(dividend.get_mpz_t(), numerator.get_mpz_t(), static_cast<mp_bitcnt_t>(-k));
            mpz_set(divisor.get_mpz_t(), denominator.get_mpz_t());
        }
        mpz_tdiv_qr(m.get_mpz_t(), remainder.get_mpz_t(), dividend.get_mpz_t(), divisor.get_mpz_t());
    };
    divide();
    if (m >= twoTo53) {
        ++k;
        divide();
    }
    // Round to nearest, ties to even, from the remainder against half the divisor.
    mpz_mul_2exp(remainder.get_mpz_t(), remainder.get_mpz_t(), 1);
    const int half = mpz_cmp(remainder.get_mpz_t(), divisor.get_mpz_t());
    if (half > 0 || (half == 0 && mpz_odd_p(m.get_mpz_t()))) mpz_add_ui(m.get_mpz_t(), m.get_mpz_t(), 1);
    if (m == twoTo53) {
        mpz_fdiv_q_2exp(m.get_mpz_t(), twoTo53.get_mpz_t(), 1);
        ++k;
    }
    if (k > 971) return infinity;  // (2^53 - 1) * 2^971 is the greatest double
    const double magnitude = std::ldexp(m.get_d(), static_cast<int>(k));  // exact: m < 2^53
    if (magnitude == 0.0) return 0.0;
    return sign < 0 ? -magnitude : magnitude;
}

namespace {

// The fixed texts of recently printed doubles. Query files print the same few hundred bounds over
// and over (the values of a dataset's elements recur within an item and across items), and finding
// the shortest digits is most of a number's cost. Direct-mapped by the double's bits: a slot that
// holds another double is simply overwritten. Plain storage without a destructor, so the process's
// exit pays nothing for it.
struct FixedTextCache {
    static constexpr std::size_t slotCount = 1024;  // a power of two
    static constexpr std::size_t maxLength = 23;
    struct Slot {
        std::uint64_t bits;
        char text[maxLength];
        unsigned char length;  // 0 for an empty slot: every text has at least three characters
    };
    Slot slots[slotCount];
};
static_assert(std::is_trivially_destructible_v<FixedTextCache>);

thread_local FixedTextCache fixedTextCache;

}  // namespace

void appendFixedDoubleText(std::string& out, double d) {
    if (d == 0.0 || !std::isfinite(d)) {
        out += signedText(d, appendFixedMagnitude);
        return;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    FixedTextCache::Slot& slot =
        fixedTextCache.slots[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - std::countr_zero(FixedTextCache::slotCount))];
    if (slot.length != 0 && slot.bits == bits) {
        out.append(slot.text, slot.length);
        return;
    }
    const std::size_t start = out.size();
    if (d < 0) out += '-';
    appendFixedMagnitude(out, std::fabs(d));
    const std::size_t length = out.size() - start;
    if (length <= FixedTextCache::maxLength) {
        slot.bits = bits;
        std::memcpy(slot.text, out.data() + start, length);
        slot.length = static_cast<unsigned char>(length);
    }
}

std::string fixedDoubleText(double d) {
    std::string out;
    appendFixedDoubleText(out, d);
    return out;
}

std::string generalDoubleText(double d) { return signedText(d, appendGeneralMagnitude); }

}  // namespace quorlan
