/*
 * Converts between De Bruijn indices and levels using overflow-checked 64-bit arithmetic, and
 * renders both as printed, debug and JSON text. The conversions and the header's operators go
 * through the checked helpers, which end in a developer error rather than hand back a wrapped
 * result. The sign is tested only where the checked `Ix` constructor runs, so a level may be
 * negative throughout.
 */
#include "Data/DeBruijn.hpp"

#include <charconv>
#include <limits>
#include <system_error>

#include "Platform/Exceptions.hpp"

namespace quorlan {

namespace detail {

// Must not return: the checked helpers would otherwise carry on and return the wrapped number.
void integerOverflow(const char* operation, std::int64_t a, std::int64_t b) {
  platform::developerError(platform::text(std::string("integer overflow in ") + operation + " of " +
                                          std::to_string(a) + " and " + std::to_string(b)));
}

void malformedIx(std::int64_t n) {
  platform::developerError(platform::text("malformed ix " + std::to_string(n)));
}

std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) integerOverflow("addition", a, b);
  return r;
}

std::int64_t checkedSub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) integerOverflow("subtraction", a, b);
  return r;
}

std::int64_t checkedMul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) integerOverflow("multiplication", a, b);
  return r;
}

std::int64_t checkedNeg(std::int64_t a) {
  // The minimum has no positive counterpart in 64 bits, so `-a` would overflow. The 0 only fills
  // the second operand of the message.
  if (a == std::numeric_limits<std::int64_t>::min()) integerOverflow("negation", a, 0);
  return -a;
}

}  // namespace detail

Lv dbIndexToLevel(Lv depth, Ix index) {
  // Depth 5 and index 1 give level 3; index 5 at that depth gives -1, which `Lv` accepts.
  return Lv(detail::checkedSub(detail::checkedSub(depth.unLv, index.unIx), 1));
}

Ix dbLevelToIndex(Lv depth, Lv level) {
  // The same formula undoes `dbIndexToLevel`: depth 5 and level 3 give index 1.
  return Ix(detail::checkedSub(detail::checkedSub(depth.unLv, level.unLv), 1));
}

// A negative amount is fine while the sum stays at 0 or above: index 2 shifted by -3 raises the
// malformed ix error.
Ix shiftDBIndex(Ix index, Lv amount) { return Ix(detail::checkedAdd(index.unIx, amount.unLv)); }

namespace {
platform::Doc prefixed(const char* prefix, std::int64_t n) {
  std::string s = prefix;
  s += std::to_string(n);
  return platform::text(s);
}
}  // namespace

platform::Doc pretty(Ix ix) { return prefixed("\U0001D4F2", ix.unIx); }
platform::Doc pretty(Lv lv) { return prefixed("\U0001D4F5", lv.unLv); }

platform::Doc prettyList(const std::vector<Ix>& ixs) {
  std::vector<platform::Doc> docs;
  for (Ix ix : ixs) docs.push_back(pretty(ix));
  return platform::list(docs);
}

platform::Doc prettyList(const std::vector<Lv>& lvs) {
  std::vector<platform::Doc> docs;
  for (Lv lv : lvs) docs.push_back(pretty(lv));
  return platform::list(docs);
}

namespace {
std::string recordForm(const char* con, const char* field, std::int64_t v, int prec) {
  std::string s = std::string(con) + " {" + field + " = " + std::to_string(v) + "}";
  return prec >= 11 ? "(" + s + ")" : s;
}
}  // namespace

std::string showIx(Ix ix, int prec) { return recordForm("InnerIx", "unIx", ix.unIx, prec); }
std::string showLv(Lv lv, int prec) { return recordForm("Lv", "unLv", lv.unLv, prec); }

platform::Json lvToJson(Lv lv) { return platform::Json::integer(lv.unLv); }

Lv lvFromJson(const platform::JsonCursor& json) { return Lv(json.asInt64()); }

std::string lvToJsonKey(Lv lv) { return std::to_string(lv.unLv); }

Lv lvFromJsonKey(const platform::JsonCursor& object, const std::string& key) {
  std::int64_t v = 0;
  const char* begin = key.data();
  const char* end = key.data() + key.size();
  auto [ptr, ec] = std::from_chars(begin, end, v);
  // `from_chars` stops at the first character it can't use, so "12x" parses as 12 and only the
  // `ptr != end` test rejects it. A number beyond 64 bits is caught through `ec`, while "-3" is
  // accepted.
  if (key.empty() || ec != std::errc() || ptr != end)
    object.fail("expected a level as an object key, but encountered \"" + key + "\"");
  return Lv(v);
}

}  // namespace quorlan
