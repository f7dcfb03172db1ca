/*
 * Two separate techniques are used. Integers and booleans are scanned as Unicode code points
 * inside a shared wrapper that deals with white space and parentheses; the inner reader leaves the
 * cursor just after its value, and the wrapper rejects whatever should not follow. Rationals are
 * read straight from the bytes into a string of digits and a power of ten, which are combined
 * exactly at the end.
 */
#include "Compile/ExpandResources/ParameterText.hpp"

#include <unicode/uchar.h>

#include <vector>

#include "Platform/Utf8.hpp"

namespace quorlan {

namespace {

// A cursor over the code points of a text.
class Scanner {
 public:
  explicit Scanner(std::vector<std::uint32_t> cps) : cps_(std::move(cps)) {}

  bool atEnd() const { return pos_ == cps_.size(); }
  std::uint32_t peek(std::size_t ahead = 0) const {
    // The value past the end is no Unicode code point and so matches no expected character, which
    // lets callers look ahead without testing the length.
    return pos_ + ahead < cps_.size() ? cps_[pos_ + ahead] : 0xFFFFFFFFu;
  }
  // There is no bounds check, and `atEnd` tests for equality, so callers may skip only what they
  // have already seen with `peek`.
  void advance(std::size_t n = 1) { pos_ += n; }
  bool accept(std::uint32_t c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  void skipWhiteSpace() {
    while (!atEnd() && u_isUWhiteSpace(static_cast<UChar32>(peek()))) ++pos_;
  }

 private:
  std::vector<std::uint32_t> cps_;
  std::size_t pos_ = 0;
};

std::optional<Scanner> scannerOf(std::string_view text) {
  // The text is validated before it is decoded, so malformed bytes make the whole value
  // unreadable.
  if (!platform::isValidUtf8(text)) return std::nullopt;
  return Scanner(platform::codePoints(text));
}

int digitValue(std::uint32_t c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = static_cast<int>(c - '0');
  else if (c >= 'a' && c <= 'f') v = static_cast<int>(c - 'a') + 10;
  else if (c >= 'A' && c <= 'F') v = static_cast<int>(c - 'A') + 10;
  // A digit outside the base counts as no digit: in "0o19" the 9 ends the number after 1, and the
  // wrapper then refuses the leftover.
  return v >= 0 && v < base ? v : -1;
}

// Reads the opening parentheses (with white space around them), then `inner`, then the same number
// of closing ones; the whole text must be consumed.
template <class T, class Inner>
std::optional<T> readParenthesised(std::string_view text, Inner&& inner) {
  std::optional<Scanner> s = scannerOf(text);
  if (!s) return std::nullopt;
  s->skipWhiteSpace();
  // Only the count is needed to match the parentheses: "((5))" reaches 2 and needs two closing
  // ones, so "((5)" fails in the loop below and "(5))" fails at the final end test.
  std::size_t depth = 0;
  while (s->accept('(')) {
    ++depth;
    s->skipWhiteSpace();
  }
  std::optional<T> value = inner(*s);
  if (!value) return std::nullopt;
  s->skipWhiteSpace();
  for (; depth > 0; --depth) {
    if (!s->accept(')')) return std::nullopt;
    s->skipWhiteSpace();
  }
  if (!s->atEnd()) return std::nullopt;
  return value;
}

// Decimal, hexadecimal or octal digits, with an optional "-" before them; exact, range-checked.
std::optional<std::int64_t> readSignedInteger(Scanner& s) {
  // The sign belongs to the innermost value, so "(- 5)" is read as -5 while "-(5)" is refused.
  const bool negative = s.accept('-');
  if (negative) s.skipWhiteSpace();
  int base = 10;
  if (s.peek() == '0' && (s.peek(1) == 'x' || s.peek(1) == 'X')) {
    base = 16;
    s.advance(2);
  } else if (s.peek() == '0' && (s.peek(1) == 'o' || s.peek(1) == 'O')) {
    base = 8;
    s.advance(2);
  }
  // The magnitude may reach 2^63 for a negative value.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  std::size_t digits = 0;
  for (int d; (d = digitValue(s.peek(), base)) >= 0; ++digits) {
    const auto digit = static_cast<std::uint64_t>(d);
    // Testing before multiplying keeps the arithmetic from wrapping. With the positive limit
    // 9223372036854775807 and 922337203685477580 read so far, a next digit 7 allows exactly that
    // magnitude and passes, while 8 allows one less and is refused.
    if (magnitude > (limit - digit) / static_cast<std::uint64_t>(base)) return std::nullopt;
    magnitude = magnitude * static_cast<std::uint64_t>(base) + digit;
    s.advance();
  }
  // Catches a bare sign or a prefix with nothing after it, such as "0x".
  if (digits == 0) return std::nullopt;
  // Two's complement negation on the unsigned value: 2^63 becomes the smallest int64.
  return negative ? static_cast<std::int64_t>(~magnitude + 1) : static_cast<std::int64_t>(magnitude);
}

std::optional<bool> readBoolWord(Scanner& s) {
  auto word = [&](std::string_view w) {
    // The cursor moves only after the whole word has matched, so a failed try at "True" leaves it
    // in place for "False".
    for (std::size_t i = 0; i < w.size(); ++i) {
      if (s.peek(i) != static_cast<std::uint32_t>(w[i])) return false;
    }
    s.advance(w.size());
    return true;
  };
  if (word("True")) return true;
  if (word("False")) return false;
  return std::nullopt;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::int64_t> readParameterInteger(std::string_view text) {
  return readParenthesised<std::int64_t>(text, readSignedInteger);
}

std::optional<bool> readParameterBool(std::string_view text) {
  return readParenthesised<bool>(text, readBoolWord);
}

std::optional<mpq_class> readParameterRational(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  // Either sign is stepped over, but only "-" sets the flag.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t intStart = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i == intStart) return std::nullopt;
  std::string digits(text.substr(intStart, i - intStart));
  std::size_t fractionDigits = 0;
  // The point is consumed only when a digit follows. In "3." it stays for the test of the
  // remainder, which allows it; "3.e5" leaves ".e5" and is refused.
  if (i + 1 < text.size() && text[i] == '.' && isDigit(text[i + 1])) {
    const std::size_t fracStart = ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
    fractionDigits = i - fracStart;
    digits.append(text.substr(fracStart, fractionDigits));
  }
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool negativeExponent = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
    const std::size_t expStart = j;
    while (j < text.size() && isDigit(text[j])) ++j;
    // Without digits the "e" is not consumed, so "5e" fails at the test of the remainder.
    if (j > expStart) {
      // Any exponent beyond the bound is refused, so a magnitude past 10^6 need not be read exactly.
      std::int64_t magnitude = 0;
      for (std::size_t k = expStart; k < j; ++k) {
        magnitude = magnitude * 10 + (text[k] - '0');
        // Checking after each digit also rules out overflow, since the magnitude is at most 100000
        // before it is multiplied again.
        if (magnitude > maxParameterExponent) return std::nullopt;
      }
      exponent = negativeExponent ? -magnitude : magnitude;
      i = j;
    }
  }
  const std::string_view rest = text.substr(i);
  if (!rest.empty() && rest != ".") return std::nullopt;

  // The string holds at least one digit and nothing but digits, so the conversion cannot throw.
  // The explicit base makes "010" ten, where automatic detection would read it as octal.
  mpz_class mantissa(digits, 10);
  if (negative) mantissa = -mantissa;
  // Each fraction digit lowers the power by one: "12.50e1" has mantissa 1250 and scale 1 - 2 = -1,
  // giving 1250/10 = 125.
  const std::int64_t scale = exponent - static_cast<std::int64_t>(fractionDigits);
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(scale < 0 ? -scale : scale));
  mpq_class value;
  if (scale >= 0) {
    value = mpq_class(mantissa * power);
  } else {
    value = mpq_class(mantissa, power);
    // GMP's rational arithmetic and comparison expect lowest terms, which this constructor does
    // not establish: "12.50" starts as 1250/100 and becomes 25/2.
    value.canonicalize();
  }
  return value;
}

}  // namespace quorlan
