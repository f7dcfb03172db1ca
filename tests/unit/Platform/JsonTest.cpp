/*
 * Pins down the exact behaviour of the JSON code: the text the writer emits, what the reader
 * accepts, and how JsonCursor turns parsed values into numbers or into errors that carry a path.
 * Values are built with small helpers or parsed from literals, then written, read back or decoded
 * and compared with spelled-out results, so a change of one space or one word of a message fails.
 * Whole and rational numbers go through GMP to show that no digit is lost on the way. Decoding
 * failures are a table of cases run by one parameterised test. The closing part compares the
 * string writer with a slow byte-by-byte version of the same rules.
 */
#include "Platform/Json.hpp"
#include "Platform/JsonGmp.hpp"
#include "Platform/Utf8.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using namespace quorlan::platform;

namespace {

Json str(const char* s) { return Json::string(s); }
// Without contents the object has the single member "tag"; there is no null or empty "contents"
// beside it.
Json tagged(const char* tag) { return Json::object({{"tag", str(tag)}}); }
Json tagged(const char* tag, Json contents) { return Json::object({{"tag", str(tag)}, {"contents", std::move(contents)}}); }
// The four numbers become one plain array under "contents", in argument order.
Json provenance(int l1, int c1, int l2, int c2) {
  return tagged("Provenance", Json::array({Json::integer(l1), Json::integer(c1), Json::integer(l2), Json::integer(c2)}));
}

TEST(JsonWriter, MembersDescendingTwoSpacesNoFinalNewline) {
  // The members are given as name, version, tags and expected as version, tags, name, so the
  // output order comes from comparing keys and not from insertion.
  Json v = Json::object({{"name", str("x")}, {"version", Json::integer(1)}, {"tags", Json::array({})}});
  EXPECT_EQ(writeJson(v), "{\n  \"version\": 1,\n  \"tags\": [],\n  \"name\": \"x\"\n}");
  // "ab" and "a" share a prefix: the shorter key compares lower, so descending order gives b, ab,
  // a and ascending order gives a, ab, b.
  Json keys = Json::object({{"a", Json::integer(1)}, {"b", Json::integer(2)}, {"ab", Json::integer(3)}});
  EXPECT_EQ(writeJson(keys), "{\n  \"b\": 2,\n  \"ab\": 3,\n  \"a\": 1\n}");
  EXPECT_EQ(writeJson(keys, libraryInfoJSONConfig), "{\n    \"a\": 1,\n    \"ab\": 3,\n    \"b\": 2\n}");
  // An empty object stays on one line even in the indented layout; the true in the config is what
  // adds the final newline here.
  EXPECT_EQ(writeJson(Json::object({}), JsonWriteConfig{2, JsonKeyOrder::Descending, true}), "{}\n");
  EXPECT_EQ(writeJsonCompact(keys), "{\"b\":2,\"ab\":3,\"a\":1}");
}

TEST(JsonWriter, LossProgramExample) {
  // Descending key order is also what puts "tag" before "contents" throughout the expected text
  // below.
  Json ratTensor = tagged("TensorType", tagged("RatType"));
  Json decl = tagged(
      "DefFunction",
      Json::array({provenance(2, 1, 2, 24), str("negate"), tagged("Pi", Json::array({ratTensor, ratTensor})),
                   tagged("Lam", Json::array({tagged("Binder", Json::array({provenance(2, 10, 2, 11), str("x"), ratTensor})),
                                              tagged("NegRatTensor", tagged("Var", Json::array({str("x"), Json::array({})})))}))}));
  // The raw string is compared byte for byte, so its indentation and the absence of a newline
  // after the last brace are part of the test. Reformatting it breaks the comparison.
  const char* expected = R"({
  "tag": "Main",
  "contents": [
    {
      "tag": "DefFunction",
      "contents": [
        {
          "tag": "Provenance",
          "contents": [
            2,
            1,
            2,
            24
          ]
        },
        "negate",
        {
          "tag": "Pi",
          "contents": [
            {
              "tag": "TensorType",
              "contents": {
                "tag": "RatType"
              }
            },
            {
              "tag": "TensorType",
              "contents": {
                "tag": "RatType"
              }
            }
          ]
        },
        {
          "tag": "Lam",
          "contents": [
            {
              "tag": "Binder",
              "contents": [
                {
                  "tag": "Provenance",
                  "contents": [
                    2,
                    10,
                    2,
                    11
                  ]
                },
                "x",
                {
                  "tag": "TensorType",
                  "contents": {
                    "tag": "RatType"
                  }
                }
              ]
            },
            {
              "tag": "NegRatTensor",
              "contents": {
                "tag": "Var",
                "contents": [
                  "x",
                  []
                ]
              }
            }
          ]
        }
      ]
    }
  ]
})";
  EXPECT_EQ(writeJson(tagged("Main", Json::array({decl}))), expected);
  // An empty array is written as [] on the line of its key, not opened and closed on two lines.
  EXPECT_EQ(writeJson(tagged("Main", Json::array({}))), "{\n  \"tag\": \"Main\",\n  \"contents\": []\n}");
}

TEST(JsonWriter, StringEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The control-character case passes its length, 3, because its first byte is NUL and would
  // otherwise end the string at once. The last case splits its literals before the b, since b is a
  // hex digit and would be swallowed by the \x escape. DEL (0x7f), the slash and é are expected
  // unescaped, while the stray 0xFF becomes U+FFFD.
  for (const auto& [in, out] : {Case{"a\"b\\c", R"("a\"b\\c")"}, Case{"\b\f\n\r\t", R"("\b\f\n\r\t")"},
                                Case{std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
                                Case{"é/\x7f", "\"é/\x7f\""}, Case{"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""}})
    EXPECT_EQ(jsonStringLiteral(in), out) << in;
}

TEST(JsonReader, KeepsNumbersExactAndRoundTrips) {
  // Forty digits, far more than 64 bits or a double can hold, so any detour through a built-in
  // number type would show up as changed digits.
  std::string big = "1234567890123456789012345678901234567890";
  Json v = parseJson(" {\"n\": " + big + ", \"neg\": -" + big + ", \"f\": 1.50, \"e\": 2E+3, \"s\": \"\\u00e9\\n\"} ");
  EXPECT_EQ(v.find("n")->numberLexeme(), big);
  // The lexeme keeps its spelling: 1.50 is not shortened to 1.5, nor is 2E+3 expanded to 2000.
  EXPECT_EQ(v.find("f")->numberLexeme(), "1.50");
  EXPECT_EQ(v.find("e")->numberLexeme(), "2E+3");
  EXPECT_EQ(v.find("s")->asString(), "é\n");
  JsonCursor c(v);
  EXPECT_EQ(asInteger(c.field("n")), mpz_class(big));
  EXPECT_EQ(asInteger(c.field("neg")), -mpz_class(big));
  // Far beyond the range of double.
  std::string huge = "-" + std::string(400, '7');
  // The parsed temporary lives until the end of the full expression, so the cursor made from it is
  // still usable while asInteger runs.
  EXPECT_EQ(asInteger(JsonCursor(parseJson("[" + huge + "]")).elements()[0]), mpz_class(huge));
  EXPECT_EQ(parseJson("1e999").numberLexeme(), "1e999");
  EXPECT_EQ(parseJson(writeJson(v)), v);

  Json written = Json::object({{"n", jsonInteger(mpz_class(big))}});
  EXPECT_EQ(writeJson(written), "{\n  \"n\": " + big + "\n}");
  Json back = parseJson(writeJson(written));
  EXPECT_EQ(asInteger(JsonCursor(back).field("n")), mpz_class(big));
}

TEST(JsonReader, RepeatedKeyLaterWins) {
  Json v = parseJson(R"({"a": 1, "b": 2, "a": 3})");
  // The repeated "a" replaces the earlier value instead of adding a third member, so both lookup
  // and the member count see one entry per key.
  EXPECT_EQ(v.members().size(), 2u);
  EXPECT_EQ(v.find("a")->numberLexeme(), "3");
}

TEST(JsonReader, NestingLimit) {
  // Builds balanced empty arrays: depth 2 gives [[]]. The limit itself must parse and one level
  // more must throw, which fixes the boundary exactly.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  Json deep = parseJson(nested(maxJsonDepth));
  EXPECT_EQ(writeJsonCompact(deep), nested(maxJsonDepth));
  EXPECT_THROW(parseJson(nested(maxJsonDepth + 1)), JsonError);
  // A million open brackets must end in a JsonError; a recursive parser that did not stop at the
  // limit would run out of stack first.
  EXPECT_THROW(parseJson(std::string(1000000, '[')), JsonError);
}

TEST(JsonReader, RejectsWhatIsNotOneJsonValue) {
  // Some of these are near misses: 1 2 and [1]x hold a complete value followed by more text, and
  // in the last one the backslash escapes the closing quote, so the string never ends. A raw 0xFF
  // is refused here, although the writer replaces such a byte.
  for (const char* bad : {"", "  ", "{", "[1,]", "{\"a\" 1}", "1 2", "nul", "01", "-", "1.", "1e+", "--1", "1-2", "\"\xFF\"", "NaN", "[1]x", "\"a", "[\"\\\"]"})
    EXPECT_THROW(parseJson(bad), JsonError) << bad;
}

// One failing decode: the document is parsed, decode is run on a cursor at its root, and the
// JsonError it throws must carry exactly this message.
struct DecodeCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  const char* json;
  std::function<void(const JsonCursor&)> decode;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in reports instead
// of the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class JsonDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(JsonDecoding, FailsWithPathAndKinds) {
  const DecodeCase& c = GetParam();
  // Parsed outside the try block, so a syntax error in the table's own JSON is not mistaken for
  // the decoding error under test.
  Json v = parseJson(c.json);
  try {
    c.decode(JsonCursor(v));
    // Reached when decode returns normally. FAIL records the failure and leaves the test, so a
    // case that stops throwing cannot pass unnoticed.
    FAIL() << "decoded";
  } catch (const JsonError& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Accessors, JsonDecoding,
    ::testing::Values(
        DecodeCase{"wrongKindAtRoot", "[]", [](const JsonCursor& c) { c.field("a"); },
                   "Error in $: expected Object, but encountered Array"},
        DecodeCase{"missingKey", R"({"a": {}})", [](const JsonCursor& c) { c.field("a").field("b"); },
                   "Error in $.a: key \"b\" not found"},
        DecodeCase{"pathWithIndex", R"({"xs": [1, "two"]})",
                   [](const JsonCursor& c) {
                     // Element 0 is the number 1 and decodes, so the loop gets as far as "two" and
                     // the path ends in [1].
                     for (const auto& e : c.field("xs").elements()) e.asInt64();
                   },
                   "Error in $.xs[1]: expected Number, but encountered String"},
        DecodeCase{"oddKeyQuoted", R"({"a b": null})", [](const JsonCursor& c) { c.field("a b").asString(); },
                   "Error in $['a b']: expected String, but encountered Null"},
        DecodeCase{"notWhole", "1.5", [](const JsonCursor& c) { c.asInt64(); },
                   "Error in $: expected a whole number, but encountered 1.5"},
        DecodeCase{"aboveInt64", "9223372036854775808", [](const JsonCursor& c) { c.asInt64(); },
                   "Error in $: expected a whole number within the 64-bit range, but encountered 9223372036854775808"},
        DecodeCase{"belowInt64", "-9223372036854775809", [](const JsonCursor& c) { c.asInt64(); },
                   "Error in $: expected a whole number within the 64-bit range, but encountered -9223372036854775809"},
        DecodeCase{"hugeExponentInt64", "1e999999999999999999", [](const JsonCursor& c) { c.asInt64(); },
                   "Error in $: expected a whole number within the 64-bit range, but encountered 1e999999999999999999"},
        DecodeCase{"hugeExponentInteger", "1e100001", [](const JsonCursor& c) { asInteger(c); },
                   "Error in $: number exponent too large: 1e100001"},
        DecodeCase{"zeroDenominator", R"({"numerator": 1, "denominator": 0})",
                   [](const JsonCursor& c) { asRational(c); },
                   "Error in $.denominator: expected a non-zero denominator, but encountered 0"},
        DecodeCase{"rationalNotObject", "0.5", [](const JsonCursor& c) { asRational(c); },
                   "Error in $: expected Object, but encountered Number"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(JsonDecodingValues, WholeNumbersInAnyNotation) {
  struct Case {
    const char* lexeme;
    std::int64_t value;
  };
  // Wholeness is judged by value, not by spelling: 20e-1 is 2, and -92233720368547758.08e2 moves
  // the point two places to give exactly INT64_MIN. Zero is accepted with an enormous exponent,
  // because no power of ten changes it.
  for (auto [lexeme, value] : {Case{"0", 0}, Case{"-0", 0}, Case{"2.0", 2}, Case{"20e-1", 2}, Case{"1E2", 100},
                               Case{"0.0e99999999999", 0}, Case{"9223372036854775807", INT64_MAX},
                               Case{"-9223372036854775808", INT64_MIN}, Case{"-92233720368547758.08e2", INT64_MIN}}) {
    Json v = parseJson(lexeme);
    EXPECT_EQ(JsonCursor(v).asInt64(), value) << lexeme;
    // The expected value goes through decimal text, which works whichever built-in type int64_t
    // is; mpz_class has no constructor from long long.
    EXPECT_EQ(asInteger(JsonCursor(v)), mpz_class(std::to_string(value))) << lexeme;
  }
}

TEST(JsonDecodingValues, Rationals) {
  Json v = parseJson(R"({"numerator": -2, "denominator": 4})");
  // GMP compares rationals on the assumption that both are in lowest terms, so -2/4 has to come
  // back reduced to -1/2 for this to hold.
  EXPECT_EQ(asRational(JsonCursor(v)), mpq_class(-1, 2));
  // This constructor does not reduce the fraction. None is needed here, since a power of two and 3
  // share no factor.
  mpq_class big(mpz_class(1) << 100, 3);
  Json written = jsonRational(big);
  // The outer mpz_class turns GMP's lazy shift expression into a number that has get_str.
  EXPECT_EQ(writeJsonCompact(written), "{\"numerator\":" + mpz_class(mpz_class(1) << 100).get_str() + ",\"denominator\":3}");
  Json back = parseJson(writeJson(written));
  EXPECT_EQ(asRational(JsonCursor(back)), big);
}

TEST(JsonValue, NumberLexemeValidated) {
  EXPECT_NO_THROW(Json::number("-0.5e+3"));
  // A bad lexeme passed by the program is an invalid_argument, unlike bad text given to parseJson,
  // which is a JsonError.
  for (const char* bad : {"", "+1", ".5", "1.", "01", "1e", "NaN", "0x10"})
    EXPECT_THROW(Json::number(bad), std::invalid_argument) << bad;
}

} // namespace

namespace quorlan::allocfasttest {
namespace {

// The literal a byte at a time: the plain reading of the escaping rules, against which the writer's
// word-at-a-time scan is checked.
std::string literalByBytes(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    // A length of 0 marks a malformed sequence. One byte is then skipped and replaced by U+FFFD,
    // and reading resumes at the very next byte, so a run of bad bytes yields one replacement for
    // each.
    const std::size_t n = platform::utf8CharLength(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    const char c = s[i++];
    // Runs parallel to specials below: the position found there picks the escape here, so the two
    // must keep the same order. Newline is at index 4 in both.
    const char* escapes[] = {"\\\"", "\\\\", "\\b", "\\f", "\\n", "\\r", "\\t"};
    const std::string_view specials = "\"\\\b\f\n\r\t";
    if (std::size_t at = specials.find(c); at != std::string_view::npos) {
      out += escapes[at];
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Every special byte or character at every position of texts around the 8-byte words the writer
// scans, including the edges of well-formed three-byte characters and malformed sequences.
TEST(JsonWriter, StringLiteralsAtEveryPosition) {
  // NUL is built with a count because the literal "\0" would convert to an empty string. Among the
  // malformed entries, E0 80 80 is an overlong form, ED A0 80 a surrogate, F4 90 80 80 lies above
  // U+10FFFF and E2 82 is cut short.
  const std::vector<std::string> specials = {
      "\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\x7f", "\xE2\x82\x81",  // a subscript digit
      "\xE0\xA0\x80", "\xE0\x80\x80", "\xED\x9F\xBF", "\xED\xA0\x80",  // edges of E0 and ED
      "\xEF\xBF\xBF", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xFF"};
  for (std::size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 25}) {
    // Going up to and including length also puts the special at the very end, where a truncated
    // sequence has no byte after it.
    for (std::size_t at = 0; at <= length; ++at) {
      for (const std::string& special : specials) {
        std::string text(length, 'a');
        // Varying letters make a skipped, repeated or swapped stretch visible, which a run of one
        // letter would hide.
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
        text.insert(at, special);
        EXPECT_EQ(platform::jsonStringLiteral(text), literalByBytes(text)) << length << " " << at;
      }
    }
  }
  // Names as the plan writes them.
  for (const std::string name : {"classifier\xE2\x82\x81\xE2\x82\x87[input]!783", "x", "k\xE2\x82\x80"}) {
    EXPECT_EQ(platform::jsonStringLiteral(name), "\"" + name + "\"");
  }
}

}  // namespace
}  // namespace quorlan::allocfasttest
