// The decidability vocabulary's identity (equality, ordering, hashing), its display and printed
// forms, and its conversion to the standard vocabulary for printing.

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "Compile/Type/Decidability/InstanceTable.hpp"
#include "Data/Builtin/Decidability/DecidabilityFixture.hpp"
#include "Data/Builtin/Decidability/Printable.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Platform/Doc.hpp"

namespace quorlan::test::dec {
namespace {

std::string printed(const D& b) { return platform::layoutAsText(prettyBuiltin(b)); }

TEST(DecidabilityVocabularyTest, EqualityAndOrderingFollowAlternativeThenField) {
  // The two conjunctions belong to different alternatives of the vocabulary, so they stay unequal.
  EXPECT_NE(standardFunction(s::And{}), fn(PropAnd{}));
  EXPECT_EQ(fn(PropCompareNat{ComparisonOp::Lt}), fn(PropCompareNat{ComparisonOp::Lt}));

  // Declared with the variant type so that `<` compares the alternative first and the operator
  // second. `FieldCompareNat Lt` therefore comes before `FieldCompareIndex Le`, although `Le`
  // comes before `Lt` within one alternative.
  TensorTypeClassField natLe = FieldCompareNat{ComparisonOp::Le};
  TensorTypeClassField natLt = FieldCompareNat{ComparisonOp::Lt};
  TensorTypeClassField indexLe = FieldCompareIndex{ComparisonOp::Le};
  EXPECT_LT(natLe, natLt);
  EXPECT_LT(natLt, indexLe);
  EXPECT_NE(natLe, natLt);
  // `PropImplies` has no field to compare. Trying two operators on the other side shows that the
  // field plays no part once the alternatives differ.
  for (ComparisonOp o : {ComparisonOp::Le, ComparisonOp::Ne})
    EXPECT_LT(DecidabilityBuiltinFunction{PropImplies{}}, DecidabilityBuiltinFunction{PropCompareNat{o}});

  // The tensors are built separately from equal contents, so equality and the hash both have to
  // look at the elements.
  s::Tensor<bool> a = boolTensor({2}, {true, false});
  EXPECT_EQ(DecBoolTensor{a}, DecBoolTensor{boolTensor({2}, {true, false})});
  EXPECT_NE(DecBoolTensor{a}, DecBoolTensor{boolTensor({2}, {true, true})});
  EXPECT_EQ(hashDecBoolTensor(DecBoolTensor{a}), hashDecBoolTensor(DecBoolTensor{boolTensor({2}, {true, false})}));
}

TEST(DecidabilityVocabularyTest, EveryClassOfTheInstanceTableIsADistinctHashKey) {
  std::vector<D> classes;
  for (const auto& c : decidabilityInstanceCandidates()) {
    // A candidate is a chain of Pi types that ends in the class, usually applied to arguments. The
    // loop strips the Pis to reach that final result.
    const DE* head = &c.candidateExpr;
    while (const auto* pi = head->asPi()) head = &pi->result;
    // An application gives its function, and a class without arguments is already the head. The
    // next line needs this head to be a builtin.
    const DE* fun = head->asApp() ? &head->asApp()->fun : head;
    classes.push_back(fun->asBuiltin()->builtin);
  }
  // The set merges equal classes, provided that they also hash alike; equal classes with different
  // hashes could both stay and make the count too large. For example, ten candidates would give
  // (10 - 2) / 2 + 2 = 6 keys.
  std::unordered_set<D, typecheck::BuiltinHash<D>> keys(classes.begin(), classes.end());
  // Every class has two candidates but the two validity classes, which have one each.
  EXPECT_EQ(keys.size(), (classes.size() - 2) / 2 + 2);
  for (const D& c : classes) {
    EXPECT_TRUE(keys.contains(c));
    // `D(c)` is a copy, so the hash must depend on the value and not on the address.
    EXPECT_EQ(BuiltinTraits<D>::hash(c), BuiltinTraits<D>::hash(D(c)));
  }
  // Hash functions may collide in general, but here the operator has to contribute to the result,
  // or all comparisons of one field would share a hash.
  EXPECT_NE(BuiltinTraits<D>::hash(tensorClass(FieldCompareNat{ComparisonOp::Le})),
            BuiltinTraits<D>::hash(tensorClass(FieldCompareNat{ComparisonOp::Lt})));
}

TEST(DecidabilityVocabularyTest, DisplayForms) {
  struct Row {
    D builtin;
    std::string shown;
  };
  // Brackets go only around a payload that has a field of its own: `PropQuantifyIndex Forall` is
  // bracketed, while `PropType` and `FieldNot` stand bare.
  const std::vector<Row> rows = {
      {fn(PropQuantifyIndex{Quantifier::Forall}), "DecidabilityBuiltinFunction (PropQuantifyIndex Forall)"},
      {fn(PropType{}), "DecidabilityBuiltinFunction PropType"},
      {tensorClass(FieldCompareNat{ComparisonOp::Le}),
       "DecidabilityBuiltinTypeClass (HasTensorTypeClassField (FieldCompareNat Le))"},
      {tensorClass(FieldNot{}), "DecidabilityBuiltinTypeClass (HasTensorTypeClassField FieldNot)"},
      {standardFunction(s::And{}), "StandardBuiltinFunction And"},
  };
  for (const Row& row : rows) EXPECT_EQ(showBuiltin(row.builtin), row.shown);
  // These two omit the outer alternative name that `showBuiltin` puts in front.
  EXPECT_EQ(showFunction(PropCompareNat{ComparisonOp::Le}), "PropCompareNat Le");
  EXPECT_EQ(showTypeClass(HasTensorTypeClassField{FieldNot{}}), "HasTensorTypeClassField FieldNot");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the tensor's own form open.
  EXPECT_EQ(showDecBoolTensor(DecBoolTensor{s::ZeroDimTensor(true)}).rfind("DecBoolTensor (", 0), 0u);
  // The shown list separates its elements by a bare comma, unlike the printed list further down,
  // which has a space after it.
  EXPECT_EQ(showBuiltins({fn(PropTrue{}), fn(PropFalse{})}),
            "[DecidabilityBuiltinFunction PropTrue,DecidabilityBuiltinFunction PropFalse]");
}

TEST(DecidabilityVocabularyTest, PrintedForms) {
  struct Row {
    D builtin;
    std::string text;
  };
  // Proposition functions print a name, with the marker on all but the first three. Classes and
  // class operations print their display form without the outer alternative, and a standard
  // builtin prints as it does in its own vocabulary. The `PropTrue` row spells the marker as
  // bytes, which ties the other rows to the UTF-8 encoding.
  const std::vector<Row> rows = {
      {fn(PropType{}), "Prop"},
      {fn(BoolTensorToProp{}), "boolTensorToProp"},
      {fn(BoolVectorToProp{}), "boolVectorToProp"},
      {fn(PropTrue{}), "true\xE1\xB5\x96"},
      {fn(PropFalse{}), "falseᵖ"},
      {fn(PropNot{}), "notᵖ"},
      {fn(PropAnd{}), "andᵖ"},
      {fn(PropOr{}), "orᵖ"},
      {fn(PropImplies{}), "=>ᵖ"},
      {fn(PropCompareNat{ComparisonOp::Le}), "<=Natᵖ"},
      {fn(PropCompareIndex{ComparisonOp::Ne}), "!=Indexᵖ"},
      {fn(PropCompareRatTensorPointwise{ComparisonOp::Lt}), "<.ᵖ"},
      {fn(PropNaryProduct{}), "tupleᵖ"},
      {fn(PropNaryProductAt{}), "tupleAtᵖ"},
      {fn(PropNaryProductForeach{}), "tupleForeachᵖ"},
      {fn(PropQuantifyIndex{Quantifier::Forall}), "forallIndexᵖ"},
      {fn(PropQuantifyInList{Quantifier::Exists}), "existsInListᵖ"},
      {tensorClass(FieldCompareIndex{ComparisonOp::Ge}), "HasTensorTypeClassField (FieldCompareIndex Ge)"},
      {tensorClass(FieldNot{}), "HasTensorTypeClassField FieldNot"},
      {vectorClass(VectorTypeClassField::FieldAtVector), "HasVectorTypeClassField FieldAtVector"},
      {op(VectorTypeClassFieldTC{VectorTypeClassField::FieldAtVector}), "VectorTypeClassFieldTC FieldAtVector"},
      {op(TensorTypeClassFieldTC{FieldQuantifyInList{Quantifier::Forall}}),
       "TensorTypeClassFieldTC (FieldQuantifyInList Forall)"},
      {cls(IsTensorType{}), "IsTensorType"},
      {op(TensorTypeTC{}), "TensorTypeTC"},
      {standardFunction(s::And{}), platform::layoutAsText(s::prettyBuiltinFunction(s::And{}))},
  };
  for (const Row& row : rows) {
    // Names the row in a failure message, since the loop runs all rows through the same assertion.
    SCOPED_TRACE(showBuiltin(row.builtin));
    EXPECT_EQ(printed(row.builtin), row.text);
  }
  // The marker is U+1D56, and only the three names without it lack it.
  EXPECT_EQ(platform::layoutAsText(propMarkerDoc()), "\xE1\xB5\x96");
  EXPECT_EQ(platform::layoutAsText(platform::list({prettyBuiltin(fn(PropAnd{})), prettyBuiltin(fn(PropOr{}))})),
            "[andᵖ, orᵖ]");
  EXPECT_EQ(platform::layoutAsText(prettyDecBoolTensor(DecBoolTensor{boolTensor({2}, {true, false})})),
            "[True, False]");
}

TEST(DecidabilityVocabularyTest, ConversionForPrinting) {
  const Provenance p = prov(3);
  // The standard vocabulary has no such proposition, so the conversion gives a free variable in
  // the standard library's namespace, named by the printed text and keeping the provenance.
  Expr<Builtin> falseProp = convertBuiltin<Builtin>(p, fn(PropFalse{}));
  ASSERT_NE(falseProp.asFreeVar(), nullptr);
  EXPECT_EQ(falseProp.asFreeVar()->identifier, s::stdlibIdentifier("falseᵖ"));
  EXPECT_EQ(falseProp.asFreeVar()->provenance, p);

  // A standard builtin loses only its wrapper and stays a builtin node, again at the given
  // provenance.
  Expr<Builtin> andStd = convertBuiltin<Builtin>(p, standardFunction(s::And{}));
  ASSERT_NE(andStd.asBuiltin(), nullptr);
  EXPECT_EQ(andStd.asBuiltin()->builtin, Builtin{s::BuiltinFunction{s::And{}}});
  EXPECT_EQ(andStd.asBuiltin()->provenance, p);

  // For a class the whole printed text becomes the name, spaces and brackets included, so the
  // result serves printing and isn't an identifier a user could write.
  Expr<Builtin> field = convertBuiltin<Builtin>(p, tensorClass(FieldCompareIndex{ComparisonOp::Ge}));
  EXPECT_EQ(field.asFreeVar()->identifier.name, "HasTensorTypeClassField (FieldCompareIndex Ge)");
  EXPECT_FALSE(coercionArgs(fn(PropAnd{})).has_value());
  EXPECT_FALSE(isDerivedBuiltin(standardDerivedFunction(s::TypeAnn{})).has_value());
}

}  // namespace
}  // namespace quorlan::test::dec
