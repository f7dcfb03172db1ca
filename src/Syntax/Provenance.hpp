#pragma once
// Source positions and where a piece of syntax came from.

#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "Syntax/Module.hpp"

namespace quorlan::syntax {


// 1-based line and column as editors show them; line 0 column 0 in the empty provenance.
struct Position {
  std::int32_t posLine = 0;
  std::int32_t posColumn = 0;
  auto operator<=>(const Position&) const = default;
};

// The largest line or column a position holds. The lexer fails on a text whose lines or columns
// go beyond it, and an object file holding a larger one cannot be read.
inline constexpr std::int32_t maxPositionNumber = std::numeric_limits<std::int32_t>::max();

// Start and end, the end inclusive.
struct Range {
  Position start;
  Position end;
  auto operator<=>(const Range&) const = default;
};

// The module path and file a provenance belongs to. `mkOrigin` makes one per distinct pair for the
// whole process and never frees it, so a provenance holds a plain pointer, equal origins have
// equal addresses, and the memory taken is bounded by the number of files read.
struct Origin {
  ModulePath modulePath;
  std::string filePath;
  bool operator==(const Origin&) const = default;
};

struct Provenance {
  Range range;
  // Null means the empty origin; otherwise one `mkOrigin` made (or one that outlives every
  // provenance holding it). Copying a provenance copies the pointer alone.
  const Origin* origin = nullptr;

  bool isEmpty() const;  // true exactly for noProvenance
  // Structural equality (range and origin contents). Expressions never
  // compare provenances; this is for the provenance as a value.
  friend bool operator==(const Provenance& a, const Provenance& b);
};

// Held in every expression node, argument and binder: kept to two positions and a pointer.
static_assert(sizeof(Provenance) == 24);

inline const Provenance noProvenance{};

Provenance mkProvenance(Position start, Position end, const Origin* origin = nullptr);
// The process's one origin of this module path and file path, made on first request (safe from
// any thread); null when both are empty.
const Origin* mkOrigin(ModulePath modulePath, std::string filePath);
// The process's one origin equal to `origin` (which may be a copy held elsewhere).
const Origin* mkOrigin(const Origin& origin);

// (p's start, q's end, p's origin); noProvenance on either side is the identity.
Provenance mergeProvenance(const Provenance& p, const Provenance& q);
// The span of a list of provenances: from the first non-empty one's start to
// the last non-empty one's end; noProvenance for a list of empty ones.
Provenance listProvenance(const std::vector<Provenance>& ps);
// One provenance from a list (the merge of all of them); a single element is
// returned as it is.
Provenance fillInProvenance(const std::vector<Provenance>& ps);

// "file:L:C", "file:L:C-C2" or "file:L:C-L2:C2"; no file part for an empty
// origin; "<no location>" for noProvenance.
std::string provenanceText(const Provenance& p);

// The debug form of a provenance: empty.
inline std::string showProvenance(const Provenance&) { return {}; }

// Anything that knows where it came from.
template <class T>
concept HasProvenance = requires(const T& t) {
  { provenanceOf(t) } -> std::convertible_to<Provenance>;
};

inline const Provenance& provenanceOf(const Provenance& p) { return p; }

}  // namespace quorlan::syntax
