#pragma once
// The Rocq libraries, modules and notation scopes that generated modules may need, their import
// commands, and the header stage: the import block and the reals preamble put in front of the
// compiled declarations.
//
// A dependency set is a 16-bit mask over the dependencies in import order (bit i is the dependency
// at position i), so union is one OR and the members come out in import order.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Platform/Doc.hpp"

namespace quorlan::rocq {

// In import order; not alphabetical.
enum class Library : std::uint8_t {
  MathcompSsreflectSsrbool,
  MathcompAlgebraSsralg,
  MathcompSsreflectSsrnat,
  MathcompSsreflectEqtype,
  MathcompSsreflectOrder,
  MathcompSsreflectFintype,
  MathcompSsreflectSeq,
  MathcompSsreflectTuple,
  MathcompAlgebraZmodp,
  MathcompRealsReals,
  QuorlanTensor,
  QuorlanUtils,
};
inline constexpr int libraryCount = 12;

// Modules that are imported (made visible), not required.
enum class Module : std::uint8_t { DefaultTupleProdOrder };
inline constexpr int moduleCount = 1;

enum class Scope : std::uint8_t { RingScope, TensorScope, OrderScope };
inline constexpr int scopeCount = 3;

// Every `RequireImport` comes before every `Import`, which come before every `Open`; within a
// kind, the payload's order.
struct Dependency {
  enum class Kind : std::uint8_t { RequireImport, Import, Open };
  Kind kind;
  std::uint8_t value;

  // The position in import order, 0 to 15.
  constexpr int position() const {
    switch (kind) {
      case Kind::RequireImport: return value;
      case Kind::Import: return libraryCount + value;
      case Kind::Open: break;
    }
    return libraryCount + moduleCount + value;
  }
  constexpr auto operator<=>(const Dependency& other) const { return position() <=> other.position(); }
  constexpr bool operator==(const Dependency& other) const { return position() == other.position(); }
};
inline constexpr int dependencyCount = libraryCount + moduleCount + scopeCount;

constexpr Dependency RequireImport(Library l) { return {Dependency::Kind::RequireImport, static_cast<std::uint8_t>(l)}; }
constexpr Dependency Import(Module m) { return {Dependency::Kind::Import, static_cast<std::uint8_t>(m)}; }
constexpr Dependency Open(Scope s) { return {Dependency::Kind::Open, static_cast<std::uint8_t>(s)}; }

// The kinds of operands a comparison compares; they choose its text and its dependencies.
enum class ComparisonDomain : std::uint8_t { CIndex, CNat, CRatTensor };

using DependencySet = std::uint16_t;

constexpr DependencySet dependencyBit(Dependency d) { return static_cast<DependencySet>(1u << d.position()); }
constexpr DependencySet dependencyBit(Library l) { return dependencyBit(RequireImport(l)); }

constexpr DependencySet dependencySet(std::initializer_list<Dependency> ds) {
  DependencySet s = 0;
  for (Dependency d : ds) s |= dependencyBit(d);
  return s;
}

// What a piece of a compiled document needs in scope and how tightly it binds.
struct RocqAnnotation {
  DependencySet dependencies = 0;
  int precedence = 1000;
};

// The union of the dependency sets of every annotation of the laid-out document.
DependencySet collectDependencies(const platform::Doc& d);

// The members of the set in import order.
std::vector<Dependency> dependencyList(DependencySet s);

std::string pretty(Library l);
std::string pretty(Module m);
std::string pretty(Scope s);
// One import command, e.g. "Require Import mathcomp.ssreflect.ssrnat.".
std::string pretty(Dependency d);

// The import lines of the set in import order, one per line; empty for the empty set.
platform::Doc importBlock(DependencySet s);

// The module document of a compiled body: the import block of the dependencies that the laid-out
// body's annotations carry, two line breaks, the reals preamble "Parameter R : realType." when
// the reals library is among them (else nothing), two line breaks, the body; with no annotation
// left.
platform::Doc rocqHeaderStage(const platform::Doc& body);
// The same with the body's dependencies already collected.
platform::Doc rocqHeaderStage(const platform::Doc& body, DependencySet deps);
// What the header stage puts in front of the body, up to and with the two line breaks before it.
platform::Doc rocqHeader(DependencySet deps);

}  // namespace quorlan::rocq
