/*
 * Turns a dependency mask into the import lines at the top of a generated Agda module. The mask is
 * unpacked into a list by ascending bit, each member is mapped to its module text, and an opening
 * keyword goes in front. Because position in the enumeration fixes bit order, the same set gives
 * the same text however it was collected. The functions share no state, and the aliases written
 * here are the qualifier constants from the header.
 */
#include "Backend/Agda/Dependency.hpp"

namespace quorlan::agda {

// Scans bits from low to high, so mask 0b101 gives `QuorlanCore` then `DataTensor`, and an empty
// mask gives an empty list. Bits at or above `dependencyCount` are ignored.
std::vector<Dependency> dependencyList(DependencySet s) {
  std::vector<Dependency> out;
  // The shifted one has to be a `DependencySet`: positions run up to 33, past the width of a
  // 32-bit `int`.
  for (int i = 0; i < dependencyCount; ++i)
    if (s & (DependencySet{1} << i)) out.push_back(static_cast<Dependency>(i));
  return out;
}

namespace {

std::string aliased(std::string_view module, std::string_view alias) {
  return std::string(module) + " as " + std::string(alias);
}

// `names` is pasted in unchanged, so callers separate several names with semicolons themselves, as
// the `Data.Bool` case does.
std::string aliasedUsing(std::string_view module, std::string_view alias, std::string_view names) {
  return aliased(module, alias) + " using (" + std::string(names) + ")";
}

}  // namespace

std::string dependencyModuleText(Dependency d) {
  // There is no `default`, so a compiler that checks enumeration switches can report a new
  // enumerator without a case. The last member breaks out to the final return, which gives every
  // path a value.
  switch (d) {
    case Dependency::QuorlanCore: return "Quorlan";
    case Dependency::QuorlanUtils: return "Quorlan.Utils";
    case Dependency::DataTensor: return "Quorlan.Data.Tensor";
    case Dependency::DataTensorInstances: return "Quorlan.Data.Tensor.Instances";
    case Dependency::DataTensorAll: return aliased("Quorlan.Data.Tensor.Relation.Unary.All", tensorQualifier);
    case Dependency::DataTensorAny: return aliased("Quorlan.Data.Tensor.Relation.Unary.Any", tensorQualifier);
    case Dependency::DataUnit: return "Data.Unit using (⊤; tt)";
    case Dependency::DataEmpty: return "Data.Empty";
    case Dependency::DataProduct: return "Data.Product";
    case Dependency::DataSum: return "Data.Sum";
    case Dependency::DataNat: return aliasedUsing("Data.Nat", natQualifier, natQualifier);
    case Dependency::DataNatInstances: return "Data.Nat.Instances";
    case Dependency::DataNatDivMod: return aliased("Data.Nat.DivMod", natQualifier);
    case Dependency::DataInteger: return aliasedUsing("Data.Integer", intQualifier, intQualifier);
    case Dependency::DataIntegerInstances: return "Data.Integer.Instances";
    case Dependency::DataIntegerDivMod: return aliased("Data.Int.DivMod", intQualifier);
    case Dependency::DataRat: return aliasedUsing("Data.Rational", ratQualifier, ratQualifier);
    case Dependency::DataRatInstances: return "Data.Rational.Instances";
    case Dependency::DataBool: return aliasedUsing("Data.Bool", boolQualifier, "Bool; true; false; if_then_else_");
    case Dependency::DataBoolInstances: return "Data.Bool.Instances";
    case Dependency::DataFin: return aliasedUsing("Data.Fin", finQualifier, "Fin; #_");
    case Dependency::DataFinAll: return aliased("Data.Vec.Functional.Relation.Unary.All", finQualifier);
    case Dependency::DataFinAny: return aliased("Data.Vec.Functional.Relation.Unary.Any", finQualifier);
    case Dependency::DataList: return "Data.List.Base";
    case Dependency::DataListInstances: return "Data.List.Instances";
    case Dependency::DataListAll: return aliasedUsing("Data.List.Relation.Unary.All", listQualifier, "All");
    case Dependency::DataListAny: return aliasedUsing("Data.List.Relation.Unary.Any", listQualifier, "Any");
    // `Data.List.Base` is opened under its own names too, so the vector constructors are renamed
    // to keep `[]` and `_∷_` for lists. The new names must match those printed for vector
    // literals.
    case Dependency::DataVector: return "Data.Vec.Functional renaming ([] to []ᵥ; _∷_ to _∷ᵥ_)";
    case Dependency::DataVectorInstances: return "Data.Vec.Functional.Instances";
    case Dependency::DataProductNary: return "Data.Product.Nary.NonDependent";
    case Dependency::FunctionBase: return "Function.Base";
    case Dependency::PropEquality: return "Relation.Binary.PropositionalEquality";
    case Dependency::RelNullary: return "Relation.Nullary";
    case Dependency::RelNullaryDecidable: break;
  }
  return "Relation.Nullary.Decidable";
}

std::string importLine(Dependency d) {
  // The list relations are imported without opening them: with `using`, the alias `List` then holds
  // only `All` or `Any`, so their own `map`, `all` and `any` do not make the support library's
  // `List.map`, `List.all` and `List.any` ambiguous (an opened import aliases the whole module).
  bool opened = d != Dependency::DataListAll && d != Dependency::DataListAny;
  return (opened ? "open import " : "import ") + dependencyModuleText(d);
}

// `QuorlanCore` is added by OR, so it appears once whether or not `s` already holds it, and the
// block is never empty: a zero mask gives `open import Quorlan`. Newlines go only between lines,
// leaving the caller to add the spacing after the block.
platform::Doc importBlock(DependencySet s) {
  std::string text;
  for (Dependency d : dependencyList(s | dependencyBit(Dependency::QuorlanCore))) {
    if (!text.empty()) text += '\n';
    text += importLine(d);
  }
  return platform::text(text);
}

}  // namespace quorlan::agda
