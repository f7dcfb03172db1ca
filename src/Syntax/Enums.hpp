#pragma once
// Small payload enumerations of the standard builtins. The numeric value of
// each enumerator is its constructor position.

#include <cstdint>
#include <compare>
#include <string>
#include <variant>

namespace quorlan::syntax {

enum class ComparisonOp : std::uint8_t { Le, Lt, Ge, Gt, Eq, Ne };
enum class Quantifier : std::uint8_t { Forall, Exists };

enum class AddDomain : std::uint8_t { AddNat, AddRatTensor };
enum class MulDomain : std::uint8_t { MulNat, MulRatTensor };
enum class NegDomain : std::uint8_t { NegRatTensor };
enum class SubDomain : std::uint8_t { SubRatTensor };
enum class DivDomain : std::uint8_t { DivRatTensor };
enum class MinDomain : std::uint8_t { MinRatTensor };
enum class MaxDomain : std::uint8_t { MaxRatTensor };

enum class FromNatDomain : std::uint8_t { FromNatToNat, FromNatToIndex, FromNatToRat };
enum class FromRatDomain : std::uint8_t { FromRatToRat };

enum class ParameterSort : std::uint8_t { Inferable, NonInferable };

// The comparison that holds exactly when the given one does not.
ComparisonOp neg(ComparisonOp op);
// The comparison that holds when the two sides are swapped.
ComparisonOp flipOrder(ComparisonOp op);
// The operator's text: "<=", "<", ">=", ">", "==", "!=".
std::string comparisonOpName(ComparisonOp op);
// "forall" / "exists".
std::string quantifierText(Quantifier q);
// "inferable" / "noninferable".
std::string parameterSortText(ParameterSort s);

// Debug forms: the constructor names ("Le", "Forall", "AddNat", ...).
std::string showComparisonOp(ComparisonOp op);
std::string showQuantifier(Quantifier q);
std::string showAddDomain(AddDomain d);
std::string showMulDomain(MulDomain d);
std::string showNegDomain(NegDomain d);
std::string showSubDomain(SubDomain d);
std::string showDivDomain(DivDomain d);
std::string showMinDomain(MinDomain d);
std::string showMaxDomain(MaxDomain d);
std::string showFromNatDomain(FromNatDomain d);
std::string showFromRatDomain(FromRatDomain d);
std::string showParameterSort(ParameterSort s);

// Printed forms of operation domains: "Nat" for the natural-number domains,
// "Rat" for every rational-tensor domain.
std::string domainText(AddDomain d);
std::string domainText(MulDomain d);
std::string domainText(NegDomain d);
std::string domainText(SubDomain d);
std::string domainText(DivDomain d);
std::string domainText(MinDomain d);
std::string domainText(MaxDomain d);

// Position of a function's argument or result, used in messages.
struct FunctionInput {
  std::string name;
  std::int64_t index = 0;
  auto operator<=>(const FunctionInput&) const = default;
};
struct FunctionOutput {
  std::string name;
  auto operator<=>(const FunctionOutput&) const = default;
};
using FunctionPosition = std::variant<FunctionInput, FunctionOutput>;

// "(input 0 of f)" / "(output of f)".
std::string functionPositionText(const FunctionPosition& p);
// "FunctionInput \"f\" 0" / "FunctionOutput \"f\"", parenthesised at precedence 11.
std::string showFunctionPosition(const FunctionPosition& p, int prec = 0);

}  // namespace quorlan::syntax
