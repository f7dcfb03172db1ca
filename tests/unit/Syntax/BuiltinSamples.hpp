/*
 * Supplies tests with sample builtins to run a check over the whole vocabulary. allBuiltinSamples
 * starts from a written-out list and then adds the comparison builtins in a loop over the
 * operators. Each call returns a new vector, so a caller may alter its own.
 */
#pragma once
// One or more values of every builtin constructor, payloads included.

#include <vector>

#include "Syntax/Builtin.hpp"

namespace quorlan::syntax::testing {

// The numerator is far too large for 64 bits, so code that narrows a rational to a machine number
// cannot reproduce it.
inline mpq_class hundredDigitRational() {
  mpq_class q(mpz_class("1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567891"),
              mpz_class(7));
  // GMP does not reduce a fraction built from two parts, yet its arithmetic and comparisons expect
  // lowest terms.
  q.canonicalize();
  return q;
}

inline std::vector<Builtin> allBuiltinSamples() {
  using enum ComparisonOp;
  using enum Quantifier;
  // Nothing derives this list from the variants, so a new builtin has to be added by hand.
  // Payloads include awkward values: negative numbers, one beyond 32 bits, and a constant tensor
  // of shape 2 by 0, which has no elements although it carries the value 4.
  std::vector<Builtin> out = {
      Nil{}, Cons{}, UnitLiteral{}, IndexLiteral{0}, IndexLiteral{7}, NatLiteral{-5}, NatLiteral{1LL << 62},
      VectorLiteral{},
      BoolTensorLiteral(ConstantTensor({}, true)),
      BoolTensorLiteral(fromVector<bool>({2, 2}, {true, false, false, true})),
      NatTensorLiteral(fromVector<std::int64_t>({3}, {1, -2, 3})),
      NatTensorLiteral(ConstantTensor<std::int64_t>({2, 0}, 4)),
      RatTensorLiteral(ZeroDimTensor(hundredDigitRational())),
      RatTensorLiteral(fromVector<mpq_class>({2}, {mpq_class(-1, 2), mpq_class(3)})),
      RatTensorLiteral(fromVector<mpq_class>({}, {})),
      Not{}, And{}, Or{}, Implies{}, QuantifyRatTensor{Forall}, QuantifyRatTensor{Exists}, If{},
      Add{AddDomain::AddNat}, Add{AddDomain::AddRatTensor}, Mul{MulDomain::MulNat}, Mul{MulDomain::MulRatTensor},
      Neg{}, Sub{}, Div{}, Min{}, Max{}, PowRat{}, ReduceAndTensor{}, ReduceOrTensor{}, ReduceAddRatTensor{},
      ReduceMulRatTensor{}, ReduceMinRatTensor{}, ReduceMaxRatTensor{}, AtTensor{}, StackTensor{}, ConstTensor{},
      Iterate{}, ForeachTensor{}, AtVector{}, ForeachVector{}, FoldList{}, MapList{},
      UnitType{}, BoolType{}, IndexType{}, NatType{}, RatType{}, ListType{}, VectorType{}, TensorType{},
      FromNat{FromNatDomain::FromNatToNat}, FromNat{FromNatDomain::FromNatToIndex}, FromNat{FromNatDomain::FromNatToRat},
      FromRat{}, FromVectorToList{},
      TypeAnn{}, QuantifyIndex{Exists}, QuantifyInList{Forall},
      HasQuantifier{Exists}, HasAdd{}, HasSub{}, HasMul{}, HasDiv{}, HasNeg{}, HasMap{}, HasFold{}, HasAt{},
      HasForeach{}, HasNatLits{}, HasRatLits{}, HasVecLits{}, HasQuantifierIn{Exists}, IsTensorType{},
      ValidParameterType{ParameterSort::Inferable}, ValidParameterType{ParameterSort::NonInferable},
      ValidPropertyType{}, ValidNetworkType{}, ValidNetworkTensorType{}, ValidDatasetType{},
      ValidDatasetListElementType{}, ValidDatasetTensorElementType{},
      FromNatTC{}, FromRatTC{}, VecLiteralTC{}, NegTC{}, AddTC{}, SubTC{}, MulTC{}, DivTC{}, AtTC{}, MapTC{},
      FoldTC{}, ForeachTC{}, QuantifierTC{Exists}, TensorTypeTC{},
      NatInDomainConstraint{},
  };
  // Six operators times six builtins adds 36 entries, keeping every operator paired with every
  // comparison form.
  for (ComparisonOp op : {Le, Lt, Ge, Gt, Eq, Ne}) {
    out.push_back(CompareIndex{op});
    out.push_back(CompareNat{op});
    out.push_back(CompareRatTensorPointwise{op});
    out.push_back(CompareRatTensorReduced{op});
    out.push_back(HasCompare{op});
    out.push_back(CompareTC{op});
  }
  return out;
}

}  // namespace quorlan::syntax::testing
