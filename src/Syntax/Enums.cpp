/*
 * Maps the payload enumerations to text and computes the negated and mirrored forms of comparison
 * operators. Two kinds of text stand side by side: the show functions give constructor names for
 * debugging, the others give the symbols and words of printed output and messages. The functions
 * share no state and can be called in any order. The switches name each enumerator, while the name
 * tables are indexed by its numeric value and so depend on the order of declaration.
 */
#include "Syntax/Enums.hpp"

#include "Syntax/ShowUtil.hpp"

namespace quorlan::syntax {

// Its own inverse: Le gives Gt, and Gt gives Le again. The result is the exact opposite only for
// operands that are totally ordered.
ComparisonOp neg(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::Le: return ComparisonOp::Gt;
    case ComparisonOp::Lt: return ComparisonOp::Ge;
    case ComparisonOp::Ge: return ComparisonOp::Lt;
    case ComparisonOp::Gt: return ComparisonOp::Le;
    case ComparisonOp::Eq: return ComparisonOp::Ne;
    case ComparisonOp::Ne: return ComparisonOp::Eq;
  }
  // Reached only by a value that is none of the enumerators, which comes back unchanged.
  return op;
}

// 2 <= 3 becomes 3 >= 2: the direction turns but the strictness stays, whereas neg turns Le into
// Gt. Eq and Ne are symmetric and map to themselves.
ComparisonOp flipOrder(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::Le: return ComparisonOp::Ge;
    case ComparisonOp::Lt: return ComparisonOp::Gt;
    case ComparisonOp::Ge: return ComparisonOp::Le;
    case ComparisonOp::Gt: return ComparisonOp::Lt;
    case ComparisonOp::Eq: return ComparisonOp::Eq;
    case ComparisonOp::Ne: return ComparisonOp::Ne;
  }
  return op;
}

std::string comparisonOpName(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::Le: return "<=";
    case ComparisonOp::Lt: return "<";
    case ComparisonOp::Ge: return ">=";
    case ComparisonOp::Gt: return ">";
    case ComparisonOp::Eq: return "==";
    case ComparisonOp::Ne: return "!=";
  }
  return "";
}

std::string quantifierText(Quantifier q) { return q == Quantifier::Forall ? "forall" : "exists"; }

std::string parameterSortText(ParameterSort s) {
  return s == ParameterSort::Inferable ? "inferable" : "noninferable";
}

std::string showComparisonOp(ComparisonOp op) {
  // Indexed by the enumerator's value, so the entries must keep the order of the declaration: Ge
  // is 2 and picks the third.
  static const char* names[] = {"Le", "Lt", "Ge", "Gt", "Eq", "Ne"};
  return names[static_cast<int>(op)];
}
std::string showQuantifier(Quantifier q) { return q == Quantifier::Forall ? "Forall" : "Exists"; }
std::string showAddDomain(AddDomain d) { return d == AddDomain::AddNat ? "AddNat" : "AddRatTensor"; }
std::string showMulDomain(MulDomain d) { return d == MulDomain::MulNat ? "MulNat" : "MulRatTensor"; }
// A domain with a single enumerator needs no look at its argument; adding a second one calls for a
// choice here and in domainText.
std::string showNegDomain(NegDomain) { return "NegRatTensor"; }
std::string showSubDomain(SubDomain) { return "SubRatTensor"; }
std::string showDivDomain(DivDomain) { return "DivRatTensor"; }
std::string showMinDomain(MinDomain) { return "MinRatTensor"; }
std::string showMaxDomain(MaxDomain) { return "MaxRatTensor"; }
std::string showFromNatDomain(FromNatDomain d) {
  static const char* names[] = {"FromNatToNat", "FromNatToIndex", "FromNatToRat"};
  return names[static_cast<int>(d)];
}
std::string showFromRatDomain(FromRatDomain) { return "FromRatToRat"; }
std::string showParameterSort(ParameterSort s) {
  return s == ParameterSort::Inferable ? "Inferable" : "NonInferable";
}

// Coarser than the show functions: AddRatTensor prints as Rat, without mention of the tensor.
std::string domainText(AddDomain d) { return d == AddDomain::AddNat ? "Nat" : "Rat"; }
std::string domainText(MulDomain d) { return d == MulDomain::MulNat ? "Nat" : "Rat"; }
std::string domainText(NegDomain) { return "Rat"; }
std::string domainText(SubDomain) { return "Rat"; }
std::string domainText(DivDomain) { return "Rat"; }
std::string domainText(MinDomain) { return "Rat"; }
std::string domainText(MaxDomain) { return "Rat"; }

std::string functionPositionText(const FunctionPosition& p) {
  if (const auto* in = std::get_if<FunctionInput>(&p))
    return "(input " + std::to_string(in->index) + " of " + in->name + ")";
  return "(output of " + std::get<FunctionOutput>(p).name + ")";
}

std::string showFunctionPosition(const FunctionPosition& p, int prec) {
  if (const auto* in = std::get_if<FunctionInput>(&p))
    return show::con("FunctionInput", {show::quoted(in->name), show::integer(in->index, show::appPrec)},
                     prec);
  return show::con("FunctionOutput", {show::quoted(std::get<FunctionOutput>(p).name)}, prec);
}

}  // namespace quorlan::syntax
