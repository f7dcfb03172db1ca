#pragma once
// Source positions and where a piece of syntax came from.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Syntax/Module.hpp"

namespace quorlan::syntax {


// 1-based line and column as editors show them.
struct Position {
  std::int64_t posLine = 0;
  std::int64_t posColumn = 0;
  auto operator<=>(const Position&) const = default;
};

// Start and end, the end inclusive.
struct Range {
  Position start;
  Position end;
  auto operator<=>(const Range&) const = default;
};

// The module path and file a provenance belongs to. Shared between all
// provenances of one file.
struct Origin {
  ModulePath modulePath;
  std::string filePath;
  bool operator==(const Origin&) const = default;
};

struct Provenance {
  Range range;
  // Null means the empty origin.
  std::shared_ptr<const Origin> origin;

  bool isEmpty() const;  // true exactly for noProvenance
  // Structural equality (range and origin contents). Expressions never
  // compare provenances; this is for the provenance as a value.
  friend bool operator==(const Provenance& a, const Provenance& b);
};

inline const Provenance noProvenance{};

Provenance mkProvenance(Position start, Position end,
                        std::shared_ptr<const Origin> origin = nullptr);
std::shared_ptr<const Origin> mkOrigin(ModulePath modulePath, std::string filePath);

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
