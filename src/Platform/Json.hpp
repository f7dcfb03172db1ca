#pragma once
// JSON values, reading, writing and decoding with located failures.
//
// `Json` is an immutable value (a cheap handle). Numbers keep their exact lexeme, so integers of
// any size pass through unchanged (big integers and rationals: "Platform/JsonGmp.hpp"). Object
// members are held with unique keys in ascending order of their UTF-8 bytes; the writer orders
// them as its configuration asks.
//
// Decoding goes through `JsonCursor`, a value together with its path from the root; every failing
// accessor throws `JsonError` naming the path (keys and indices), what was expected and what was
// found.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlan::platform {

enum class JsonKind { Null, Boolean, Number, String, Array, Object };

// "Null", "Boolean", "Number", "String", "Array", "Object".
std::string_view jsonKindName(JsonKind kind);

class Json {
public:
  using Member = std::pair<std::string, Json>;

  // null
  Json();

  static Json null() { return Json(); }
  static Json boolean(bool b);
  static Json integer(std::int64_t v);
  // A number given by its JSON lexeme, kept exactly; throws `std::invalid_argument` when the text
  // is not a JSON number.
  static Json number(std::string lexeme);
  static Json string(std::string s);
  static Json array(std::vector<Json> items);
  // Members with the same key: the later one wins.
  static Json object(std::vector<Member> members);

  JsonKind kind() const;
  bool isNull() const { return kind() == JsonKind::Null; }

  // Direct access; each is a developer error on a value of another kind.
  bool asBoolean() const;
  const std::string& numberLexeme() const;
  const std::string& asString() const;
  std::span<const Json> items() const;
  // Ascending by key.
  std::span<const Member> members() const;
  // The member's value, or nullptr (also for a value that is not an object).
  const Json* find(std::string_view key) const;

  // Structural; numbers compare by lexeme.
  friend bool operator==(const Json& a, const Json& b);

  struct Rep;

private:
  explicit Json(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  std::shared_ptr<const Rep> rep_; // null for JSON null
};

// A failure reading or decoding JSON. `what()` is "Error in <path>: <reason>" (only the reason
// when there is no path, as for text that is not JSON at all).
class JsonError : public std::runtime_error {
public:
  JsonError(std::string path, std::string reason);
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

private:
  std::string path_;
  std::string reason_;
};

// Reads one JSON value, optionally surrounded by white space. Numbers keep their lexeme; nesting
// deeper than `maxJsonDepth` fails; a repeated key: the later one wins.
Json parseJson(std::string_view text);
inline constexpr int maxJsonDepth = 10000;

enum class JsonKeyOrder { Ascending, Descending };

struct JsonWriteConfig {
  int indent;              // spaces per nesting level
  JsonKeyOrder keyOrder;   // order of object members, by the UTF-8 bytes of their keys
  bool finalNewline;       // a line break after the outermost value
};

// The system's usual layout: two spaces, keys descending, no final newline.
inline constexpr JsonWriteConfig prettyJSONConfig{2, JsonKeyOrder::Descending, false};
// The layout of the library information file: four spaces, keys ascending, no final newline.
inline constexpr JsonWriteConfig libraryInfoJSONConfig{4, JsonKeyOrder::Ascending, false};

// Objects and arrays over several lines, one member or element per line, `"key": value`, commas
// at line ends; empty ones inline as `{}` and `[]`.
std::string writeJson(const Json& value, const JsonWriteConfig& config = prettyJSONConfig);

// On one line with no spaces: `{"b":1,"a":[1,2]}`.
std::string writeJsonCompact(const Json& value, JsonKeyOrder keyOrder = JsonKeyOrder::Descending);

// The JSON string literal of a text, quotes included: `"` and `\` and U+0000..U+001F escaped
// (`\b \f \n \r \t`, else `\u00XX`), every other character as UTF-8, an invalid byte as U+FFFD.
std::string jsonStringLiteral(std::string_view s);
// The same literal, appended to `out`.
void appendJsonStringLiteral(std::string& out, std::string_view s);
// The most bytes the literal of a text of `size` bytes takes: six per byte (`\u00XX`), and the
// quotes.
constexpr std::size_t jsonStringLiteralBound(std::size_t size) { return 6 * size + 2; }
// The same literal, written from `out`, which must have room for `jsonStringLiteralBound(s.size())`
// bytes; returns the end of what was written.
char* writeJsonStringLiteral(char* out, std::string_view s);

// The value as `writeJson` lays it out, appended to `out` as a value standing `depth` levels deep
// in a larger document: lines after the first carry the indentation of that depth. No final
// newline; a negative indent gives the compact layout. For writers that stream a document and
// render only its small parts as values.
void appendJson(std::string& out, const Json& value, const JsonWriteConfig& config, std::size_t depth);

class JsonCursor {
public:
  // The root of a document; `value` must outlive the cursor and everything made from it.
  explicit JsonCursor(const Json& value);

  const Json& value() const { return *value_; }
  JsonKind kind() const { return value_->kind(); }
  // "$", "$.key", "$.items[3]", "$['odd key']".
  std::string path() const;

  // Throws `JsonError` at this value's path.
  [[noreturn]] void fail(std::string reason) const;
  // Fails with "expected <kind>, but encountered <kind>" unless the value is of the kind.
  void expect(JsonKind kind) const;

  // Object member; fails when not an object or the key is missing (`key "k" not found`).
  JsonCursor field(std::string_view key) const;
  // Object member, or nothing when the key is missing; fails when not an object.
  std::optional<JsonCursor> optionalField(std::string_view key) const;
  // Array elements; fails when not an array.
  std::vector<JsonCursor> elements() const;
  // Object members in ascending key order; fails when not an object.
  std::vector<std::pair<std::string, JsonCursor>> members() const;

  bool asBoolean() const;
  const std::string& asString() const;
  // A number whose exact value is a whole number in the 64-bit range ("2", "2.0", "2e0", "20e-1").
  std::int64_t asInt64() const;

private:
  struct Step;
  JsonCursor(const Json& value, std::shared_ptr<const Step> step) : value_(&value), step_(std::move(step)) {}
  const Json* value_;
  std::shared_ptr<const Step> step_; // null at the root
};

} // namespace quorlan::platform
