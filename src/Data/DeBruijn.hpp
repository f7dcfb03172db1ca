#pragma once
// De Bruijn indices (expressions count binders inward from the use site) and levels (values count
// binders outward from the root), their conversions, printed, debug, hash and JSON forms.
//
// An index is never negative: `Ix(n)` checks and raises the developer error "malformed ix n".
// Plain arithmetic on indices and levels does not check the sign, but an overflow of the 64-bit
// integer raises a developer error instead of being undefined behaviour.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "Data/Hashing.hpp"
#include "Platform/Doc.hpp"
#include "Platform/Json.hpp"

namespace quorlan {

namespace detail {
// Raises the developer error for an arithmetic overflow of the named operation.
[[noreturn]] void integerOverflow(const char* operation, std::int64_t a, std::int64_t b);
// Raises the developer error "malformed ix n".
[[noreturn]] void malformedIx(std::int64_t n);

std::int64_t checkedAdd(std::int64_t a, std::int64_t b);
std::int64_t checkedSub(std::int64_t a, std::int64_t b);
std::int64_t checkedMul(std::int64_t a, std::int64_t b);
std::int64_t checkedNeg(std::int64_t a);
}  // namespace detail

// A De Bruijn index: 0 names the nearest enclosing binder. The debug form names its wrapper
// `InnerIx`.
class Ix {
 public:
  // The checked builder: a negative number is the developer error "malformed ix n".
  explicit Ix(std::int64_t n) : unIx(n) {
    if (n < 0) detail::malformedIx(n);
  }
  // Unchecked: only for indices read from stored expressions and for the decrement of
  // `substDBIntoAtLevel`, whose result is checked when the depth is added to it.
  static Ix unchecked(std::int64_t n) { return Ix(n, UncheckedTag{}); }

  std::int64_t unIx;

  friend auto operator<=>(const Ix&, const Ix&) = default;

  // Integer arithmetic of the underlying number: not checked for sign.
  friend Ix operator+(Ix a, Ix b) { return unchecked(detail::checkedAdd(a.unIx, b.unIx)); }
  friend Ix operator-(Ix a, Ix b) { return unchecked(detail::checkedSub(a.unIx, b.unIx)); }
  friend Ix operator*(Ix a, Ix b) { return unchecked(detail::checkedMul(a.unIx, b.unIx)); }
  friend Ix operator-(Ix a) { return unchecked(detail::checkedNeg(a.unIx)); }
  Ix succ() const { return unchecked(detail::checkedAdd(unIx, 1)); }
  Ix pred() const { return unchecked(detail::checkedSub(unIx, 1)); }

 private:
  struct UncheckedTag {};
  Ix(std::int64_t n, UncheckedTag) : unIx(n) {}
};

// A De Bruijn level: 0 names the outermost binder. Built unchecked.
struct Lv {
  std::int64_t unLv = 0;

  constexpr Lv() = default;
  constexpr explicit Lv(std::int64_t n) : unLv(n) {}

  friend auto operator<=>(const Lv&, const Lv&) = default;

  friend Lv operator+(Lv a, Lv b) { return Lv(detail::checkedAdd(a.unLv, b.unLv)); }
  friend Lv operator-(Lv a, Lv b) { return Lv(detail::checkedSub(a.unLv, b.unLv)); }
  friend Lv operator*(Lv a, Lv b) { return Lv(detail::checkedMul(a.unLv, b.unLv)); }
  friend Lv operator-(Lv a) { return Lv(detail::checkedNeg(a.unLv)); }
  Lv succ() const { return Lv(detail::checkedAdd(unLv, 1)); }
  Lv pred() const { return Lv(detail::checkedSub(unLv, 1)); }
};

// Level d - i - 1 of index i at depth d; unchecked (an index free at depth d gives a negative
// level).
Lv dbIndexToLevel(Lv depth, Ix index);
// Index d - l - 1 of level l at depth d; checked ("malformed ix" when l >= d).
Ix dbLevelToIndex(Lv depth, Lv level);
// Index i + n; checked.
Ix shiftDBIndex(Ix index, Lv amount);

// Printed forms: "𝓲" or "𝓵" immediately followed by the number.
platform::Doc pretty(Ix ix);
platform::Doc pretty(Lv lv);
platform::Doc prettyList(const std::vector<Ix>& ixs);
platform::Doc prettyList(const std::vector<Lv>& lvs);

// Debug forms: "InnerIx {unIx = 2}", "Lv {unLv = 4}"; parenthesised at precedence 11 or more.
std::string showIx(Ix ix, int prec = 0);
std::string showLv(Lv lv, int prec = 0);

// Both hash as their integer.
template <FeedHasher H>
void hashInto(H& h, Ix ix) {
  h.integer(ix.unIx);
}
template <FeedHasher H>
void hashInto(H& h, Lv lv) {
  h.integer(lv.unLv);
}

// JSON: a level is a JSON integer; as the key of an object, the decimal text of the number.
platform::Json lvToJson(Lv lv);
Lv lvFromJson(const platform::JsonCursor& json);
std::string lvToJsonKey(Lv lv);
// Fails with a `JsonError` at the cursor's path when the key is not a decimal integer.
Lv lvFromJsonKey(const platform::JsonCursor& object, const std::string& key);

}  // namespace quorlan
