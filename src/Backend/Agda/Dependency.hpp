#pragma once
// The Agda library modules that generated modules may import, their import lines, the module
// aliases written in front of operator names, and the import block of a module.
//
// A dependency set is a 64-bit mask over the values of `Dependency` (bit i is the value at
// position i), so union is one OR and the members come out in import order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Doc.hpp"

namespace quorlan::agda {

// In import order: `QuorlanCore` is least and always imported first, `RelNullaryDecidable` greatest.
enum class Dependency : std::uint8_t {
  QuorlanCore,
  QuorlanUtils,
  DataTensor,
  DataTensorInstances,
  DataTensorAll,
  DataTensorAny,
  DataUnit,
  DataEmpty,
  DataProduct,
  DataSum,
  DataNat,
  DataNatInstances,
  DataNatDivMod,
  DataInteger,
  DataIntegerInstances,
  DataIntegerDivMod,
  DataRat,
  DataRatInstances,
  DataBool,
  DataBoolInstances,
  DataFin,
  DataFinAll,
  DataFinAny,
  DataList,
  DataListInstances,
  DataListAll,
  DataListAny,
  DataVector,
  DataVectorInstances,
  DataProductNary,
  FunctionBase,
  PropEquality,
  RelNullary,
  RelNullaryDecidable,
};

inline constexpr int dependencyCount = 34;

// The module aliases.
inline constexpr std::string_view boolQualifier = "𝔹";
inline constexpr std::string_view finQualifier = "Fin";
inline constexpr std::string_view natQualifier = "ℕ";
inline constexpr std::string_view intQualifier = "ℤ";
inline constexpr std::string_view ratQualifier = "ℚ";
inline constexpr std::string_view listQualifier = "List";
inline constexpr std::string_view tensorQualifier = "𝕋";

using DependencySet = std::uint64_t;

constexpr DependencySet dependencyBit(Dependency d) { return DependencySet{1} << static_cast<unsigned>(d); }

constexpr DependencySet dependencySet(std::initializer_list<Dependency> ds) {
  DependencySet s = 0;
  for (Dependency d : ds) s |= dependencyBit(d);
  return s;
}

// The members of the set in import order.
std::vector<Dependency> dependencyList(DependencySet s);

// The module text, e.g. "Data.Nat as ℕ using (ℕ)".
std::string dependencyModuleText(Dependency d);
// "open import " and the module text ("import " for the list relations, which are not opened).
std::string importLine(Dependency d);
// The import lines of `QuorlanCore` and of the members of `s` in import order, one per line.
platform::Doc importBlock(DependencySet s);

}  // namespace quorlan::agda
