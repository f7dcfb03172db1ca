#include "Platform/Json.hpp"

#include "Platform/Exceptions.hpp"
#include "Platform/JsonGmp.hpp"
#include "Platform/JsonStream.hpp"
#include "Platform/Utf8.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quorlan::platform {

// ---- Values -----------------------------------------------------------------------------------

struct Json::Rep {
  explicit Rep(JsonKind k) : kind(k) {}
  Rep(const Rep&) = delete;
  Rep& operator=(const Rep&) = delete;
  ~Rep();

  JsonKind kind;
  bool boolean = false;
  std::string text; // number lexeme or string
  std::vector<Json> items;
  std::vector<Member> members; // unique keys, ascending
};

// Deeply nested values are released in a loop, not by recursion.
Json::Rep::~Rep() {
  if (items.empty() && members.empty()) return;
  std::vector<std::shared_ptr<const Rep>> pending;
  // When the list cannot grow (memory has run out, and this may run while a failed allocation
  // unwinds), the child is freed on the spot: that recurses, but never throws.
  auto detach = [&pending](Json& child) noexcept {
    if (!child.rep_ || child.rep_.use_count() != 1) return;
    try {
      pending.push_back(std::move(child.rep_));
    } catch (...) {
      child.rep_.reset();
    }
  };
  auto detachAll = [&detach](Rep& rep) {
    for (Json& item : rep.items) detach(item);
    for (Member& member : rep.members) detach(member.second);
  };
  detachAll(*this);
  while (!pending.empty()) {
    std::shared_ptr<const Rep> rep = std::move(pending.back());
    pending.pop_back();
    // Sole owner: the node is ours to dismantle (reps are never created const).
    detachAll(const_cast<Rep&>(*rep));
  }
}

std::string_view jsonKindName(JsonKind kind) {
  switch (kind) {
  case JsonKind::Null: return "Null";
  case JsonKind::Boolean: return "Boolean";
  case JsonKind::Number: return "Number";
  case JsonKind::String: return "String";
  case JsonKind::Array: return "Array";
  case JsonKind::Object: return "Object";
  }
  return "?";
}

namespace {

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumberLexeme(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

bool keyLess(const Json::Member& a, const Json::Member& b) { return a.first < b.first; }

} // namespace

Json::Json() = default;

Json Json::boolean(bool b) {
  auto rep = std::make_shared<Rep>(JsonKind::Boolean);
  rep->boolean = b;
  return Json(std::move(rep));
}

Json Json::integer(std::int64_t v) {
  auto rep = std::make_shared<Rep>(JsonKind::Number);
  rep->text = std::to_string(v);
  return Json(std::move(rep));
}

Json Json::number(std::string lexeme) {
  if (!isJsonNumberLexeme(lexeme)) throw std::invalid_argument("not a JSON number: " + lexeme);
  auto rep = std::make_shared<Rep>(JsonKind::Number);
  rep->text = std::move(lexeme);
  return Json(std::move(rep));
}

Json Json::string(std::string s) {
  auto rep = std::make_shared<Rep>(JsonKind::String);
  rep->text = std::move(s);
  return Json(std::move(rep));
}

Json Json::array(std::vector<Json> items) {
  auto rep = std::make_shared<Rep>(JsonKind::Array);
  rep->items = std::move(items);
  return Json(std::move(rep));
}

Json Json::object(std::vector<Member> members) {
  // Stable sort keeps members with equal keys in their given order; the last of each run wins.
  std::stable_sort(members.begin(), members.end(), keyLess);
  std::vector<Member> unique;
  unique.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
    unique.push_back(std::move(members[i]));
  }
  auto rep = std::make_shared<Rep>(JsonKind::Object);
  rep->members = std::move(unique);
  return Json(std::move(rep));
}

JsonKind Json::kind() const { return rep_ ? rep_->kind : JsonKind::Null; }

namespace {
[[noreturn]] void wrongKind(JsonKind wanted, JsonKind found, std::source_location where = std::source_location::current()) {
  developerError(text("Json: a value of kind " + std::string(jsonKindName(found)) + " used as " +
                      std::string(jsonKindName(wanted))),
                 where);
}
} // namespace

bool Json::asBoolean() const {
  if (kind() != JsonKind::Boolean) wrongKind(JsonKind::Boolean, kind());
  return rep_->boolean;
}

const std::string& Json::numberLexeme() const {
  if (kind() != JsonKind::Number) wrongKind(JsonKind::Number, kind());
  return rep_->text;
}

const std::string& Json::asString() const {
  if (kind() != JsonKind::String) wrongKind(JsonKind::String, kind());
  return rep_->text;
}

std::span<const Json> Json::items() const {
  if (kind() != JsonKind::Array) wrongKind(JsonKind::Array, kind());
  return rep_->items;
}

std::span<const Json::Member> Json::members() const {
  if (kind() != JsonKind::Object) wrongKind(JsonKind::Object, kind());
  return rep_->members;
}

const Json* Json::find(std::string_view key) const {
  if (kind() != JsonKind::Object) return nullptr;
  const auto& ms = rep_->members;
  auto it = std::lower_bound(ms.begin(), ms.end(), key,
                             [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
  if (it == ms.end() || it->first != key) return nullptr;
  return &it->second;
}

bool operator==(const Json& a, const Json& b) {
  std::vector<std::pair<const Json*, const Json*>> work{{&a, &b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->rep_ == y->rep_) continue;
    if (x->kind() != y->kind()) return false;
    const Json::Rep& p = *x->rep_;
    const Json::Rep& q = *y->rep_;
    switch (p.kind) {
    case JsonKind::Null:
      break;
    case JsonKind::Boolean:
      if (p.boolean != q.boolean) return false;
      break;
    case JsonKind::Number:
    case JsonKind::String:
      if (p.text != q.text) return false;
      break;
    case JsonKind::Array:
      if (p.items.size() != q.items.size()) return false;
      for (std::size_t i = 0; i < p.items.size(); ++i) work.emplace_back(&p.items[i], &q.items[i]);
      break;
    case JsonKind::Object:
      if (p.members.size() != q.members.size()) return false;
      for (std::size_t i = 0; i < p.members.size(); ++i) {
        if (p.members[i].first != q.members[i].first) return false;
        work.emplace_back(&p.members[i].second, &q.members[i].second);
      }
      break;
    }
  }
  return true;
}

// ---- Errors -----------------------------------------------------------------------------------

JsonError::JsonError(std::string path, std::string reason)
    : std::runtime_error(path.empty() ? reason : "Error in " + path + ": " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

// ---- Reading ----------------------------------------------------------------------------------

namespace {

// Builds values from parser events with an explicit stack, so nesting costs no recursion.
class JsonBuilder {
public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  explicit JsonBuilder(std::vector<std::string> lexemes) : lexemes_(std::move(lexemes)) {}

  bool null() { return add(Json()); }
  bool boolean(bool b) { return add(Json::boolean(b)); }
  // Every number of the input reaches the parser as a placeholder; its own lexeme comes from the
  // list taken out beforehand, in document order.
  bool number_integer(number_integer_t) { return number(); }
  bool number_unsigned(number_unsigned_t) { return number(); }
  bool number_float(number_float_t, const string_t&) { return number(); }
  bool string(string_t& s) { return add(Json::string(std::move(s))); }
  bool binary(binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(true); }
  bool key(string_t& k) {
    frames_.back().key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    std::string message = e.what();
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    if (!message.empty() && message.front() == '[') {
      std::size_t end = message.find("] ");
      if (end != std::string::npos) message.erase(0, end + 2);
    }
    // The text last read may show number placeholders instead of the input's numbers: drop it.
    std::size_t lastRead = message.find("; last read: '");
    if (lastRead != std::string::npos) {
      std::size_t end = message.find("'; expected", lastRead);
      message.erase(lastRead, end == std::string::npos ? std::string::npos : end + 1 - lastRead);
    }
    return fail(message);
  }

  const std::string& error() const { return error_; }
  bool usedAllNumbers() const { return nextLexeme_ == lexemes_.size(); }
  Json result() { return std::move(root_); }

private:
  struct Frame {
    bool isObject;
    std::vector<Json> items;
    std::vector<Json::Member> members;
    std::string key;
  };

  bool number() {
    // A number the scan left alone is malformed; the parser reports it at the next token.
    if (nextLexeme_ >= lexemes_.size()) return add(Json::integer(0));
    return add(Json::number(std::move(lexemes_[nextLexeme_++])));
  }

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  bool open(bool isObject) {
    if (frames_.size() >= static_cast<std::size_t>(maxJsonDepth))
      return fail("nesting deeper than " + std::to_string(maxJsonDepth) + " levels");
    frames_.push_back(Frame{isObject, {}, {}, {}});
    return true;
  }

  bool close() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    return add(frame.isObject ? Json::object(std::move(frame.members)) : Json::array(std::move(frame.items)));
  }

  bool add(Json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
    } else if (frames_.back().isObject) {
      frames_.back().members.emplace_back(std::move(frames_.back().key), std::move(value));
    } else {
      frames_.back().items.push_back(std::move(value));
    }
    return true;
  }

  std::vector<std::string> lexemes_;
  std::size_t nextLexeme_ = 0;
  std::vector<Frame> frames_;
  Json root_;
  std::string error_;
};

} // namespace

// Takes every well-formed number token out of the text, leaving "0" padded with spaces in its
// place (so positions in error messages stay right). The parser would otherwise convert large
// numbers to double and reject those beyond its range; this way no number passes through double
// and integers of any length stay exact.
std::string withNumberPlaceholders(std::string_view text, std::vector<std::string>& lexemes) {
  std::string out(text);
  bool inString = false;
  for (std::size_t i = 0; i < out.size();) {
    char c = out[i];
    if (inString) {
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (c == '"') inString = false;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = true;
      ++i;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i;
      while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == '-' ||
                                  out[end] == '+' || out[end] == '.' || out[end] == 'e' || out[end] == 'E'))
        ++end;
      std::string_view token(out.data() + i, end - i);
      if (isJsonNumberLexeme(token)) {
        lexemes.emplace_back(token);
        out[i] = '0';
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(i) + 1, out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
      }
      i = end;
      continue;
    }
    ++i;
  }
  return out;
}

Json parseJson(std::string_view text) {
  std::vector<std::string> lexemes;
  std::string prepared = withNumberPlaceholders(text, lexemes);
  JsonBuilder builder(std::move(lexemes));
  bool ok = nlohmann::json::sax_parse(prepared.begin(), prepared.end(), &builder);
  if (!ok) throw JsonError("", "Invalid JSON: " + (builder.error().empty() ? "unreadable input" : builder.error()));
  if (!builder.usedAllNumbers()) throw JsonError("", "Invalid JSON: malformed number");
  return builder.result();
}

// ---- Writing ----------------------------------------------------------------------------------

std::string jsonStringLiteral(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendJsonStringLiteral(out, s);
  return out;
}

namespace {

// The high bit of each byte of the eight that a literal may not take as it is: a byte of a
// multi-byte character, a control character, the quote or the backslash. Borrows spread only above
// a byte that matches, so the lowest bit set marks the first such byte exactly; bits above it may
// be spurious.
std::uint64_t careBits(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  const std::uint64_t quote = w ^ (ones * '"');
  const std::uint64_t backslash = w ^ (ones * '\\');
  return (w | ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & highs;
}

// The length of the run from `at` that a literal takes as it is: printable ASCII other than the
// quote and the backslash, and well-formed multi-byte characters. Eight bytes are looked at at
// once, and the scan jumps to the first that needs a look.
std::size_t plainRun(std::string_view s, std::size_t at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t size = s.size();
  std::size_t i = at;
  while (i < size) {
    std::uint64_t word;
    const std::size_t left = size - i;
    if (left >= 8) {
      std::memcpy(&word, bytes + i, sizeof word);
    } else {
      // The tail, padded with plain bytes (never taken: the run stops at the end).
      word = 0x6161616161616161u;
      std::memcpy(&word, bytes + i, left);
    }
    const std::uint64_t care = careBits(word);
    if (care == 0) {
      i += std::min<std::size_t>(left, 8);
      continue;
    }
    i += static_cast<std::size_t>(__builtin_ctzll(care)) / 8;
    const unsigned char u = bytes[i];
    if (u < 0x80) return i - at;  // a control character, the quote or the backslash
    // Three-byte characters whose second byte may be any continuation byte (the subscript digits
    // of generated names among them) are checked here; the others by `utf8CharLength`.
    if (u >= 0xE1 && u <= 0xEF && u != 0xED && size - i >= 3 && (bytes[i + 1] & 0xC0) == 0x80 &&
        (bytes[i + 2] & 0xC0) == 0x80) {
      i += 3;
      continue;
    }
    const std::size_t n = utf8CharLength(s, i);
    if (n <= 1) return i - at;
    i += n;
  }
  return i - at;
}

}  // namespace

char* writeJsonStringLiteral(char* out, std::string_view s) { return writeJsonStringLiteral(out, s, 0); }

char* writeJsonStringLiteral(char* out, std::string_view s, std::size_t plainPrefix) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  *out++ = '"';
  if (plainPrefix > 0) {
    std::memcpy(out, s.data(), plainPrefix);
    out += plainPrefix;
  }
  for (std::size_t i = plainPrefix; i < s.size();) {
    // Runs of printable ASCII other than the quote and the backslash, and of well-formed
    // multi-byte characters, are copied whole.
    if (const std::size_t plain = plainRun(s, i); plain > 0) {
      std::memcpy(out, s.data() + i, plain);
      out += plain;
      i += plain;
      continue;
    }
    // A byte that starts no well-formed character stands for U+FFFD.
    if (static_cast<unsigned char>(s[i]) >= 0x80) {
      std::memcpy(out, "\xEF\xBF\xBD", 3);
      out += 3;
      ++i;
      continue;
    }
    const char c = s[i++];
    char escaped = 0;
    switch (c) {
    case '"': escaped = '"'; break;
    case '\\': escaped = '\\'; break;
    case '\b': escaped = 'b'; break;
    case '\f': escaped = 'f'; break;
    case '\n': escaped = 'n'; break;
    case '\r': escaped = 'r'; break;
    case '\t': escaped = 't'; break;
    default: break;
    }
    *out++ = '\\';
    if (escaped != 0) {
      *out++ = escaped;
    } else {
      std::memcpy(out, "u00", 3);
      out[3] = hexDigits[(c >> 4) & 0xF];
      out[4] = hexDigits[c & 0xF];
      out += 5;
    }
  }
  *out++ = '"';
  return out;
}

void appendJsonStringLiteral(std::string& out, std::string_view s) {
  const std::size_t before = out.size();
  out.resize(before + jsonStringLiteralBound(s.size()));
  char* const end = writeJsonStringLiteral(out.data() + before, s);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

namespace {

bool isEmptyContainer(const Json& v) {
  return (v.kind() == JsonKind::Array && v.items().empty()) || (v.kind() == JsonKind::Object && v.members().empty());
}

void writeScalar(std::string& out, const Json& v) {
  switch (v.kind()) {
  case JsonKind::Null: out += "null"; break;
  case JsonKind::Boolean: out += v.asBoolean() ? "true" : "false"; break;
  case JsonKind::Number: out += v.numberLexeme(); break;
  case JsonKind::String: appendJsonStringLiteral(out, v.asString()); break;
  case JsonKind::Array: out += "[]"; break;
  case JsonKind::Object: out += "{}"; break;
  }
}

// Iterative, so values of any depth are written without recursion. `indent` < 0: compact. Lines
// after the first are indented as if the value stood `baseDepth` levels deep.
void writeJsonInto(std::string& out, const Json& root, int indent, JsonKeyOrder order, bool finalNewline,
                   std::size_t baseDepth) {
  struct Frame {
    const Json* value;
    std::size_t next;
  };
  std::vector<Frame> stack;
  auto newline = [&](std::size_t depth) {
    if (indent < 0) return;
    out += '\n';
    out.append((baseDepth + depth) * static_cast<std::size_t>(indent), ' ');
  };
  auto begin = [&](const Json& v) {
    if (isEmptyContainer(v) || (v.kind() != JsonKind::Array && v.kind() != JsonKind::Object)) {
      writeScalar(out, v);
      return;
    }
    out += v.kind() == JsonKind::Array ? '[' : '{';
    stack.push_back({&v, 0});
  };

  begin(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Json& v = *frame.value;
    bool isObject = v.kind() == JsonKind::Object;
    std::size_t size = isObject ? v.members().size() : v.items().size();
    if (frame.next == size) {
      stack.pop_back();
      newline(stack.size());
      out += isObject ? '}' : ']';
      continue;
    }
    if (frame.next > 0) out += ',';
    newline(stack.size());
    std::size_t index = frame.next++;
    const Json* child;
    if (isObject) {
      const Json::Member& m = v.members()[order == JsonKeyOrder::Ascending ? index : size - 1 - index];
      out += jsonStringLiteral(m.first);
      out += indent < 0 ? ":" : ": ";
      child = &m.second;
    } else {
      child = &v.items()[index];
    }
    begin(*child); // may invalidate `frame`
  }
  if (finalNewline) out += '\n';
}

std::string writeJsonWith(const Json& root, int indent, JsonKeyOrder order, bool finalNewline) {
  std::string out;
  writeJsonInto(out, root, indent, order, finalNewline, 0);
  return out;
}

} // namespace

void appendJson(std::string& out, const Json& value, const JsonWriteConfig& config, std::size_t depth) {
  writeJsonInto(out, value, config.indent, config.keyOrder, false, depth);
}

std::string writeJson(const Json& value, const JsonWriteConfig& config) {
  return writeJsonWith(value, std::max(config.indent, 0), config.keyOrder, config.finalNewline);
}

std::string writeJsonCompact(const Json& value, JsonKeyOrder keyOrder) {
  return writeJsonWith(value, -1, keyOrder, false);
}

// ---- Decoding ---------------------------------------------------------------------------------

struct JsonCursor::Step {
  std::shared_ptr<const Step> parent;
  bool isIndex;
  std::string key;
  std::size_t index;
};

JsonCursor::JsonCursor(const Json& value) : value_(&value) {}

namespace {
bool isPlainKey(std::string_view key) {
  if (key.empty()) return false;
  auto c0 = static_cast<unsigned char>(key.front());
  if (!(std::isalpha(c0) || c0 == '_')) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || u == '_';
  });
}
} // namespace

std::string JsonCursor::path() const {
  std::vector<const Step*> steps;
  for (const Step* s = step_.get(); s != nullptr; s = s->parent.get()) steps.push_back(s);
  std::string out = "$";
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const Step& s = **it;
    if (s.isIndex) {
      out += '[';
      out += std::to_string(s.index);
      out += ']';
    } else if (isPlainKey(s.key)) {
      out += '.';
      out += s.key;
    } else {
      std::string quoted;
      for (char c : s.key) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
      }
      out += "['";
      out += quoted;
      out += "']";
    }
  }
  return out;
}

void JsonCursor::fail(std::string reason) const { throw JsonError(path(), std::move(reason)); }

void JsonCursor::expect(JsonKind kind) const {
  if (value_->kind() != kind)
    fail("expected " + std::string(jsonKindName(kind)) + ", but encountered " +
         std::string(jsonKindName(value_->kind())));
}

std::optional<JsonCursor> JsonCursor::optionalField(std::string_view key) const {
  expect(JsonKind::Object);
  const Json* child = value_->find(key);
  if (child == nullptr) return std::nullopt;
  return JsonCursor(*child, std::make_shared<const Step>(Step{step_, false, std::string(key), 0}));
}

JsonCursor JsonCursor::field(std::string_view key) const {
  std::optional<JsonCursor> child = optionalField(key);
  if (!child) fail("key \"" + std::string(key) + "\" not found");
  return *child;
}

std::vector<JsonCursor> JsonCursor::elements() const {
  expect(JsonKind::Array);
  std::vector<JsonCursor> out;
  auto items = value_->items();
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    out.push_back(JsonCursor(items[i], std::make_shared<const Step>(Step{step_, true, {}, i})));
  return out;
}

std::vector<std::pair<std::string, JsonCursor>> JsonCursor::members() const {
  expect(JsonKind::Object);
  std::vector<std::pair<std::string, JsonCursor>> out;
  for (const auto& [key, value] : value_->members())
    out.emplace_back(key, JsonCursor(value, std::make_shared<const Step>(Step{step_, false, key, 0})));
  return out;
}

bool JsonCursor::asBoolean() const {
  expect(JsonKind::Boolean);
  return value_->asBoolean();
}

const std::string& JsonCursor::asString() const {
  expect(JsonKind::String);
  return value_->asString();
}

namespace {

// A number lexeme as sign, digits and a power of ten: value = ±digits × 10^exponent, `digits`
// without leading zeros (empty for zero). The exponent saturates far beyond any usable range.
struct Decimal {
  bool negative = false;
  std::string digits;
  long long exponent = 0;
  long long writtenExponent = 0; // the lexeme's own exponent part
};

Decimal decimalOf(std::string_view lexeme) {
  Decimal d;
  std::size_t i = 0;
  if (i < lexeme.size() && lexeme[i] == '-') {
    d.negative = true;
    ++i;
  }
  long long fractionDigits = 0;
  bool inFraction = false;
  for (; i < lexeme.size() && lexeme[i] != 'e' && lexeme[i] != 'E'; ++i) {
    if (lexeme[i] == '.') {
      inFraction = true;
      continue;
    }
    if (!(d.digits.empty() && lexeme[i] == '0')) d.digits += lexeme[i];
    if (inFraction) ++fractionDigits;
  }
  long long exponent = 0;
  if (i < lexeme.size()) {
    ++i;
    bool negativeExponent = false;
    if (i < lexeme.size() && (lexeme[i] == '+' || lexeme[i] == '-')) negativeExponent = lexeme[i++] == '-';
    constexpr long long cap = 1000000000000LL;
    for (; i < lexeme.size(); ++i) exponent = std::min(cap, exponent * 10 + (lexeme[i] - '0'));
    if (negativeExponent) exponent = -exponent;
  }
  d.writtenExponent = exponent;
  d.exponent = exponent - fractionDigits;
  // Move trailing zeros of the digits into the exponent.
  while (!d.digits.empty() && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.exponent;
  }
  if (d.digits.empty()) d.exponent = 0;
  return d;
}

} // namespace

std::int64_t JsonCursor::asInt64() const {
  expect(JsonKind::Number);
  const std::string& lexeme = value_->numberLexeme();
  Decimal d = decimalOf(lexeme);
  if (d.digits.empty()) return 0;
  if (d.exponent < 0) fail("expected a whole number, but encountered " + lexeme);
  auto outOfRange = [&] { fail("expected a whole number within the 64-bit range, but encountered " + lexeme); };
  if (static_cast<long long>(d.digits.size()) + d.exponent > 19) outOfRange();
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  auto push = [&](unsigned digit) {
    if (magnitude > (limit - digit) / 10) outOfRange();
    magnitude = magnitude * 10 + digit;
  };
  for (char c : d.digits) push(static_cast<unsigned>(c - '0'));
  for (long long k = 0; k < d.exponent; ++k) push(0);
  if (!d.negative && magnitude == limit) outOfRange();
  return d.negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// ---- Big integers and rationals ---------------------------------------------------------------

Json jsonInteger(const mpz_class& v) { return Json::number(v.get_str()); }

mpz_class asInteger(const JsonCursor& c) {
  c.expect(JsonKind::Number);
  const std::string& lexeme = c.value().numberLexeme();
  Decimal d = decimalOf(lexeme);
  if (d.digits.empty()) return 0;
  if (d.exponent < 0) c.fail("expected a whole number, but encountered " + lexeme);
  // Only the written exponent needs a bound: the digits themselves are already in memory.
  if (d.writtenExponent > maxJsonExponent || d.writtenExponent < -maxJsonExponent)
    c.fail("number exponent too large: " + lexeme);
  mpz_class v(d.digits, 10);
  if (d.exponent > 0) {
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(d.exponent));
    v *= power;
  }
  return d.negative ? mpz_class(-v) : v;
}

Json jsonRational(const mpq_class& v) {
  return Json::object({{"numerator", jsonInteger(v.get_num())}, {"denominator", jsonInteger(v.get_den())}});
}

mpq_class asRational(const JsonCursor& c) {
  mpz_class numerator = asInteger(c.field("numerator"));
  JsonCursor denominatorField = c.field("denominator");
  mpz_class denominator = asInteger(denominatorField);
  // Checked before GMP sees the pair: a zero denominator would abort the process.
  if (denominator == 0) denominatorField.fail("expected a non-zero denominator, but encountered 0");
  mpq_class v(numerator, denominator);
  v.canonicalize();
  return v;
}

} // namespace quorlan::platform
