/*
 * Gives the two field enumerations their names, their printed form and, for the tensor fields, the
 * operations of an ordered enumeration. Names are looked up by constructor position, so the tables
 * here must follow the order of the enumerators in the header. The enumeration functions hand the
 * type's name and size to shared helpers. Each tensor field is also mapped to the scalar field it
 * comes from.
 */
#include "Backend/LossFunction/Core.hpp"

#include <array>

#include "Backend/Prelude/Enumeration.hpp"

namespace quorlan {

namespace {

using Scalar = BooleanDifferentiableLogicField;
using TensorField = TensorDifferentiableLogicField;

constexpr const char* tensorType = "TensorDifferentiableLogicField";
// Serves both as the length of the name table and as the bound for the position checks, so it has
// to change together with the enumeration.
constexpr int tensorCount = 13;

// A missing entry would still compile and leave a null pointer at the end, which show would then
// turn into a string.
constexpr std::array<const char*, 11> scalarNames{"Truthity",    "Falsity",     "Conjunction", "Disjunction",
                                                  "Negation",    "LessThan",    "LessEqual",   "GreaterThan",
                                                  "GreaterEqual", "Equal",      "NotEqual"};
constexpr std::array<const char*, tensorCount> tensorNames{
    "TruthityElement", "FalsityElement", "PointwiseConjunction", "PointwiseDisjunction", "PointwiseNegation",
    "PointwiseLe",     "PointwiseLt",    "PointwiseGe",          "PointwiseGt",          "PointwiseEq",
    "PointwiseNe",     "ReduceConjunction", "ReduceDisjunction"};

template <class F>
platform::Doc prettyAll(const std::vector<F>& fields) {
  std::vector<platform::Doc> items;
  items.reserve(fields.size());
  for (F f : fields) items.push_back(pretty(f));
  return platform::list(items);
}

}  // namespace

std::string show(Scalar field) { return scalarNames.at(static_cast<std::size_t>(field)); }
std::string show(TensorField field) { return tensorNames.at(static_cast<std::size_t>(field)); }
platform::Doc pretty(Scalar field) { return platform::text(show(field)); }
platform::Doc pretty(TensorField field) { return platform::text(show(field)); }
platform::Doc pretty(const std::vector<Scalar>& fields) { return prettyAll(fields); }
platform::Doc pretty(const std::vector<TensorField>& fields) { return prettyAll(fields); }

// The product is formed before the low bit is set. Adding 1 to the position keeps the first
// constructor from giving a zero product: position 0 gives the multiplier itself.
std::uint64_t hash(Scalar field) {
  // Distinct odd constants, one per constructor.
  return 0x9e3779b97f4a7c15ull * (static_cast<std::uint64_t>(field) + 1) | 1u;
}

int fromEnum(TensorField field) { return static_cast<int>(field); }
TensorField tensorFieldFromEnum(int position) {
  return enumeration::toEnum<TensorField>(tensorType, tensorCount, position);
}
TensorField succ(TensorField field) { return enumeration::successor(tensorType, tensorCount, field); }
TensorField pred(TensorField field) { return enumeration::predecessor(tensorType, field); }
// The end is written out as the last constructor, here and in enumFromThen; a constructor added
// after it needs both changed.
std::vector<TensorField> enumFrom(TensorField from) {
  return enumeration::rangeFromTo(from, TensorField::ReduceDisjunction);
}
std::vector<TensorField> enumFromThen(TensorField from, TensorField then) {
  // The direction of the first step picks the end. From position 1 then 3 the limit is position
  // 12, from 4 then 2 it is position 0; two equal positions count as ascending.
  TensorField last = then >= from ? TensorField::ReduceDisjunction : TensorField::TruthityElement;
  return enumeration::rangeFromThenTo(tensorType, from, then, last);
}
std::vector<TensorField> enumFromTo(TensorField from, TensorField to) { return enumeration::rangeFromTo(from, to); }
std::vector<TensorField> enumFromThenTo(TensorField from, TensorField then, TensorField to) {
  return enumeration::rangeFromThenTo(tensorType, from, then, to);
}
const std::vector<TensorField>& allTensorFields() {
  // Built on the first call and shared by later ones, so the returned reference stays valid.
  static const std::vector<TensorField> all = enumFrom(TensorField::TruthityElement);
  return all;
}

// The mapping is written out because positions do not agree: PointwiseLe is at position 5, where
// the scalar fields have LessThan. Conjunction and Disjunction each serve a pointwise field and a
// reduction.
Scalar scalarSource(TensorField field) {
  switch (field) {
    case TensorField::TruthityElement:
      return Scalar::Truthity;
    case TensorField::FalsityElement:
      return Scalar::Falsity;
    case TensorField::PointwiseConjunction:
    case TensorField::ReduceConjunction:
      return Scalar::Conjunction;
    case TensorField::PointwiseDisjunction:
    case TensorField::ReduceDisjunction:
      return Scalar::Disjunction;
    case TensorField::PointwiseNegation:
      return Scalar::Negation;
    case TensorField::PointwiseLe:
      return Scalar::LessEqual;
    case TensorField::PointwiseLt:
      return Scalar::LessThan;
    case TensorField::PointwiseGe:
      return Scalar::GreaterEqual;
    case TensorField::PointwiseGt:
      return Scalar::GreaterThan;
    case TensorField::PointwiseEq:
      return Scalar::Equal;
    case TensorField::PointwiseNe:
      return Scalar::NotEqual;
  }
  // Reached only by a value that is none of the enumerators, such as one made by a cast.
  enumeration::fault(tensorType, "scalarSource: bad argument");
}

}  // namespace quorlan
