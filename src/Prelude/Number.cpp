#include "Prelude/Number.hpp"

#include <cstdint>
#include <string>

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

}  // namespace quorlan
