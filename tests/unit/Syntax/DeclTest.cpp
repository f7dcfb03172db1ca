/*
 * Checks the operations on generic declarations and on record fields, with plain ints as the
 * payload so that a visit leaves a readable trace. Three shared constants, one for each kind of
 * declaration, go through the accessors, the traversals and folds, and a walk over a program that
 * can stop early. The traversals return new declarations and leave the constants alone, so the
 * tests do not depend on each other's order. The last two tests cover the printed sorts and a
 * field map with two ways to look up a name.
 */
#include <gtest/gtest.h>

#include "Syntax/Decl.hpp"
#include "Syntax/Error.hpp"
#include "Syntax/Expr.hpp"
#include "Syntax/Pretty.hpp"
#include "Syntax/Record.hpp"

namespace quorlan::syntax {
namespace {

// A tiny payload for the generic declarations.
using D = GenericDecl<int>;

// The payloads 1 to 6 are all different, so a number seen in a test names its slot: 1, 2 and 4 are
// types, 3 is the function's body, 5 and 6 are the record's fields.
const D abstractDecl = DefAbstract<int>{noProvenance, userIdentifier("net"), NetworkDef{}, 1};
const D functionDecl = DefFunction<int>{noProvenance, userIdentifier("p"), {AnnProperty}, 2, 3};
const D recordDecl =
    DefRecord<int>{noProvenance, userIdentifier("R"), 4, {{FieldName{noProvenance, "a"}, 5}, {FieldName{noProvenance, "b"}, 6}}};

TEST(Decl, AccessorsAndPositions) {
  EXPECT_EQ(abstractDecl.index(), 0u);
  EXPECT_EQ(functionDecl.index(), 1u);
  EXPECT_EQ(recordDecl.index(), 2u);
  EXPECT_EQ(identifierOf(functionDecl), userIdentifier("p"));
  EXPECT_EQ(nameOf(recordDecl), "R");
  EXPECT_TRUE(isProperty(functionDecl));
  EXPECT_FALSE(isProperty(abstractDecl));
  EXPECT_EQ(DefAbstractSort(NetworkDef{}).index(), 0u);
  EXPECT_EQ(DefAbstractSort(DatasetDef{}).index(), 1u);
  EXPECT_EQ(DefAbstractSort(ParameterDef{}).index(), 2u);
  EXPECT_EQ(DefAbstractSort(PostulateDef{}).index(), 3u);
}

TEST(Decl, TraversalsVisitTypeThenBodyOrFieldsInOrder) {
  for (const D& d : {abstractDecl, functionDecl, recordDecl}) {
    std::vector<int> seen;
    // The callback does two jobs: it records the visit order in seen and returns a changed payload
    // for the rebuilt declaration.
    D out = traverseDecl(
        [&](int e) {
          seen.push_back(e);
          return e * 10;
        },
        d);
    std::vector<int> folded = foldDecl(
        [](std::vector<int> acc, int e) {
          acc.push_back(e);
          return acc;
        },
        std::vector<int>{}, d);
    // The fold appends what it meets to its accumulator, so its result is its visit order, which
    // must match the traversal's for every kind.
    EXPECT_EQ(seen, folded);
    EXPECT_EQ(declType(out), declType(d) * 10);
  }
  std::vector<int> seen;
  // The comma expression records e and then hands it back unchanged; the returned declaration is
  // ignored because only the order is of interest here.
  traverseDecl([&](int e) { return seen.push_back(e), e; }, recordDecl);
  EXPECT_EQ(seen, (std::vector<int>{4, 5, 6}));
  // A map may change the payload type: the int declaration becomes one over std::string, and body
  // 3 becomes "3".
  auto toText = mapDecl([](int e) { return std::to_string(e); }, functionDecl);
  EXPECT_EQ(std::get<DefFunction<std::string>>(toText).body, "3");
}

TEST(Decl, TypeAndExprTraversalLeavesRecordFields) {
  // The two offsets differ so that the result tells which callback ran: type 2 gives 102 and body
  // 3 gives 1003.
  auto onType = [](int e) { return e + 100; };
  auto onBody = [](int e) { return e + 1000; };
  D fd = traverseDeclTypeAndExpr(onType, onBody, functionDecl);
  const auto& f = std::get<DefFunction<int>>(fd);
  EXPECT_EQ(f.type, 102);
  EXPECT_EQ(f.body, 1003);
  D rd = traverseDeclTypeAndExpr(onType, onBody, recordDecl);
  const auto& r = std::get<DefRecord<int>>(rd);
  EXPECT_EQ(r.type, 104);
  // Neither callback reached the field: with onType it would be 105, with onBody 1005.
  EXPECT_EQ(r.fields[0].second, 5);
  EXPECT_EQ(std::get<DefAbstract<int>>(traverseDeclTypeAndExpr(onType, onBody, abstractDecl)).type, 101);
}

TEST(Decl, TraverseDeclsStopsAtTheFirstFailure) {
  GenericProg<int> prog{abstractDecl, functionDecl, recordDecl};
  int calls = 0;
  auto failOnFunction = [&](const D& d) -> std::variant<D, std::string> {
    ++calls;
    // Index 1 is the function, second in prog, so the walk ends after two calls and the record is
    // not visited.
    if (d.index() == 1) return std::string("bad ") + nameOf(d);
    return d;
  };
  auto result = traverseDecls(failOnFunction, prog);
  ASSERT_EQ(result.index(), 1u);
  EXPECT_EQ(std::get<1>(result), "bad p");
  EXPECT_EQ(calls, 2);
  // The same walk works with std::optional, where an empty result plays the part of the error
  // alternative.
  auto ok = traverseDecls([](const D& d) -> std::optional<D> { return d; }, prog);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->size(), 3u);
  auto none = traverseDecls([](const D&) -> std::optional<D> { return std::nullopt; }, prog);
  EXPECT_FALSE(none.has_value());
}

TEST(Decl, PrintedSortsAndAnnotation) {
  EXPECT_EQ(layoutAsText(prettyAnnotation(AnnProperty)), "@property");
  struct Row {
    DefAbstractSort s;
    const char* text;
  };
  for (const Row& r : {Row{NetworkDef{}, "@network"}, Row{DatasetDef{}, "@dataset"},
                       Row{ParameterDef{ParameterSort::Inferable}, "@parameter"},
                       Row{ParameterDef{ParameterSort::NonInferable}, "@parameter"}, Row{PostulateDef{}, "@postulate"}}) {
    EXPECT_EQ(layoutAsText(prettyDefAbstractSort(r.s)), r.text);
    // The prefix and the piece, printed separately, must join to the same text as the whole.
    EXPECT_EQ(layoutAsText(abstractSortPrefixDoc() + abstractSortPieceDoc(r.s)), r.text);
  }
  EXPECT_EQ(layoutAsText(prettyQuantifier(Quantifier::Forall)), "forall");
  // Precedence 11 asks for the form used as a constructor argument, hence the parentheses.
  EXPECT_EQ(showDefAbstractSort(ParameterDef{ParameterSort::Inferable}, 11), "(ParameterDef Inferable)");
}

TEST(Records, FieldsTraverseInOrderAndLookUpByName) {
  std::vector<std::pair<FieldName, int>> fields{{FieldName{noProvenance, "x"}, 1}, {FieldName{noProvenance, "y"}, 2}};
  std::string order;
  auto out = traverseRecordFields(
      [&](int v) {
        order += std::to_string(v);
        return v * 2;
      },
      fields);
  EXPECT_EQ(order, "12");
  EXPECT_EQ(out[1].second, 4);
  EXPECT_EQ(out[1].first.name, "y");

  FieldMap<int> map(fields);
  map.insert(FieldName{noProvenance, "x"}, 9);  // replaces in place
  EXPECT_EQ(map.entries().front().second, 9);
  EXPECT_EQ(lookupRecordField(map, FieldName{noProvenance, "y"}), 2);
  EXPECT_FALSE(lookupRecordField(map, FieldName{noProvenance, "z"}).has_value());
  // Unlike lookupRecordField, this one returns the value itself and throws when the name is
  // absent.
  EXPECT_EQ(lookupRecordFieldS(map, FieldName{noProvenance, "x"}), 9);
  try {
    lookupRecordFieldS(map, FieldName{noProvenance, "z"});
    ADD_FAILURE();
  } catch (const platform::DeveloperError& e) {
    // The list in the message also shows that inserting x again added no second entry and kept x
    // ahead of y.
    EXPECT_NE(e.displayText().find("record field z not found among fields [x, y]"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorlan::syntax
