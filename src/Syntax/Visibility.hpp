#pragma once
// Visibility and relevance of arguments and binders.

#include <cstdint>
#include <string>

namespace quorlan::syntax {

enum class VisibilityKind : std::uint8_t { Explicit, Implicit, Instance };

// `Implicit` and `Instance` carry a flag meaning "inserted by the system, not
// written by the user". `==` compares kind and flag; argument and binder
// equality compare visibilities by kind only (`sameVisibilityKind`).
struct Visibility {
  VisibilityKind kind = VisibilityKind::Explicit;
  bool inserted = false;
  bool operator==(const Visibility&) const = default;
};

inline constexpr Visibility Explicit{VisibilityKind::Explicit, false};
constexpr Visibility Implicit(bool inserted) { return {VisibilityKind::Implicit, inserted}; }
constexpr Visibility Instance(bool inserted) { return {VisibilityKind::Instance, inserted}; }

// The visibility the library gives the implicit arguments it builds
// (`implicit1`): implicit, marked as inserted.
inline constexpr Visibility implicitArgVisibility{VisibilityKind::Implicit, true};

constexpr bool isExplicit(Visibility v) { return v.kind == VisibilityKind::Explicit; }
constexpr bool isImplicit(Visibility v) { return v.kind == VisibilityKind::Implicit; }
constexpr bool isInstance(Visibility v) { return v.kind == VisibilityKind::Instance; }
constexpr bool sameVisibilityKind(Visibility a, Visibility b) { return a.kind == b.kind; }

// Sets the inserted flag of `Implicit` and `Instance`; `Explicit` is unchanged.
constexpr Visibility markInserted(Visibility v) {
  if (v.kind != VisibilityKind::Explicit) v.inserted = true;
  return v;
}

enum class Relevance : std::uint8_t { Relevant, Irrelevant };
inline constexpr Relevance Relevant = Relevance::Relevant;
inline constexpr Relevance Irrelevant = Relevance::Irrelevant;

// Printed forms: "explicit", "implicit", "instance"; "relevant", "irrelevant".
std::string visibilityText(Visibility v);
std::string relevanceText(Relevance r);
// Debug forms: "Explicit", "Implicit True", "Instance False"; "Relevant".
std::string showVisibility(Visibility v, int prec = 0);
std::string showRelevance(Relevance r);

}  // namespace quorlan::syntax
