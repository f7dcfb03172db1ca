// The standard vocabulary's cast accessors, its small expression builders and its printing
// interface: which builtins are derived functions and how coercions are shown.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Data/Builtin/Standard/Core.hpp"
#include "Data/Builtin/Standard/Printable.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/DSL.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using V = Value<Builtin>;

// The three FromNat casts differ only in their domain, which makes them the closest neighbours for
// the recogniser tests below.
const s::BuiltinCast toNat{s::FromNat{s::FromNatDomain::FromNatToNat}};
const s::BuiltinCast toIndex{s::FromNat{s::FromNatDomain::FromNatToIndex}};
const s::BuiltinCast toRat{s::FromNat{s::FromNatDomain::FromNatToRat}};
const s::BuiltinCast fromRat{s::FromRat{s::FromRatDomain::FromRatToRat}};
// Unlike the others, this cast has no domain to compare.
const s::BuiltinCast vectorToList{s::FromVectorToList{}};

// An accessor is made for one complete cast, domain included. Accepting each FromNat would be
// wrong: toRat and toNat share the constructor of toIndex and must still be refused.
TEST(CastAccessor, RecognisesExactlyItsOwnCast) {
  const Accessor<Builtin, Unit>& index = castAccessor(toIndex);
  EXPECT_TRUE(index.getExpr(Builtin{toIndex}));
  EXPECT_FALSE(index.getExpr(Builtin{toRat}));
  EXPECT_FALSE(index.getExpr(Builtin{toNat}));
  // Something that is not a cast at all has to be refused too, not only casts of another kind.
  EXPECT_FALSE(index.getExpr(Builtin{s::BuiltinFunction{s::Add{s::AddDomain::AddNat}}}));
  EXPECT_EQ(index.mkExpr(unit), Builtin{toIndex});

  // The rational cast has a one-value domain: any two are the same cast.
  EXPECT_TRUE(castAccessor(fromRat).getExpr(Builtin{s::BuiltinCast{s::FromRat{}}}));
  // A cast without a domain is recognised by its constructor alone.
  EXPECT_TRUE(castAccessor(vectorToList).getExpr(Builtin{vectorToList}));
  EXPECT_FALSE(castAccessor(vectorToList).getExpr(Builtin{fromRat}));
  // No function accessor reaches a cast.
  EXPECT_FALSE(accessBuiltinFunction<Builtin>().getExpr(Builtin{toRat}));
}

// Two overloads with one name let the templates below display either kind of term without knowing
// which one they have.
std::string shown(const E& e) { return showExpr(e); }
std::string shown(const V& v) { return showValue(v); }

// Arguments compared by kind of visibility, relevance and the debug display of their terms (values
// have no equality of their own).
template <class T>
void expectSameArg(const Arg<T>& a, const Arg<T>& b) {
  // Expectations rather than assertions, so one failing argument reports every part that differs.
  EXPECT_TRUE(s::sameVisibilityKind(a.visibility, b.visibility));
  EXPECT_EQ(a.relevance, b.relevance);
  // Provenance is compared exactly. The sample arguments carry different ones, so two swapped
  // arguments are noticed even where their terms print alike.
  EXPECT_EQ(a.provenance, b.provenance);
  // Terms that print the same count as equal here, which is weaker than real equality; the test
  // over expressions adds a direct comparison.
  EXPECT_EQ(shown(a.expr), shown(b.expr));
}

// Each argument-record accessor over one kind of term: it recognises the application it builds,
// gives back the same record, rebuilds the same term, and rejects the other casts' applications.
template <class E>
void expectCastRecordsRoundTrip(const E& a, const E& b, const E& c) {
  using A = Arg<E>;
  // The two sample arguments differ in provenance, in visibility and in the term they hold, so a
  // record that exchanges its fields cannot pass.
  const A size{prov(1), s::Implicit(true), s::Irrelevant, a};
  const A domain{prov(2), s::Instance(true), s::Irrelevant, c};

  // The value being converted goes in as a bare term, while the index size and the domain are
  // whole arguments. It is therefore checked below by its display alone.
  E index = accessFromNatToIndex<E>().mkExpr(FromNatToIndexArgs<E>{size, b, domain});
  std::optional<FromNatToIndexArgs<E>> indexArgs = accessFromNatToIndex<E>().getExpr(index);
  // Stops the helper before an empty record is dereferenced. It leaves only this helper; the
  // calling test goes on with its next statement.
  ASSERT_TRUE(indexArgs);
  expectSameArg(indexArgs->indexSize, size);
  expectSameArg(indexArgs->fromNatInDomain, domain);
  EXPECT_EQ(shown(indexArgs->fromNatArg), shown(b));
  // Rebuilding from the record shows that nothing the display reveals was lost on the way out.
  EXPECT_EQ(shown(accessFromNatToIndex<E>().mkExpr(*indexArgs)), shown(index));
  // Both applications have a FromNat cast at their head, so the domain must be looked at here as
  // well.
  EXPECT_FALSE(accessFromNatToRat<E>().getExpr(index));

  // The simple record has no index size, only the value and the domain. The value is covered by
  // the rebuilt term below.
  E rat = accessFromNatToRat<E>().mkExpr(FromNatToSimpleArgs<E>{b, domain});
  std::optional<FromNatToSimpleArgs<E>> ratArgs = accessFromNatToRat<E>().getExpr(rat);
  ASSERT_TRUE(ratArgs);
  expectSameArg(ratArgs->fromNatInDomain, domain);
  EXPECT_EQ(shown(accessFromNatToRat<E>().mkExpr(*ratArgs)), shown(rat));
  EXPECT_FALSE(accessFromNatToIndex<E>().getExpr(rat));
  EXPECT_FALSE(accessFromVectorToList<E>().getExpr(rat));

  // The roles come from position, not from the variable names: size serves as the element type
  // here and domain as the vector size, followed by a list of elements of free length.
  E list = accessFromVectorToList<E>().mkExpr(VectorToListArgs<E>{size, domain, {a, b}});
  std::optional<VectorToListArgs<E>> listArgs = accessFromVectorToList<E>().getExpr(list);
  ASSERT_TRUE(listArgs);
  expectSameArg(listArgs->vectorToListElementType, size);
  expectSameArg(listArgs->vectorToListSize, domain);
  // Counts the elements only. If the two leading arguments were taken for elements as well, this
  // would be 4.
  EXPECT_EQ(listArgs->vectorToListArgs.size(), 2u);
  EXPECT_EQ(shown(accessFromVectorToList<E>().mkExpr(*listArgs)), shown(list));
  EXPECT_FALSE(accessFromNatToRat<E>().getExpr(list));
}

// Expressions have an equality of their own, so the rebuilt term can be compared directly and not
// only through its display.
TEST(CastAccessor, ArgumentRecordsOverExpressions) {
  expectCastRecordsRoundTrip<E>(bv(0), INatLiteral<E>(3), fv("d"));
  E index = accessFromNatToIndex<E>().mkExpr(FromNatToIndexArgs<E>{ex(bv(0)), INatLiteral<E>(3), ex(fv("d"))});
  E same = accessFromNatToIndex<E>().mkExpr(*accessFromNatToIndex<E>().getExpr(index));
  EXPECT_EQ(same, index);
  // The cast sits in function position of an ordinary application, as a plain builtin node.
  EXPECT_EQ(same.asApp()->fun, builtin(Builtin{toIndex}));
}

// Values are compared by display. The builtin is read from the value node itself, where an
// expression keeps it as the function of an application.
TEST(CastAccessor, ArgumentRecordsOverValues) {
  expectCastRecordsRoundTrip<V>(V::VBoundVar(Lv(0)), INatLiteral<V>(3), V::VFreeVar(ident("d")));
  V rat = accessFromNatToRat<V>().mkExpr(FromNatToSimpleArgs<V>{INatLiteral<V>(3), s::explicitArg(V::VBoundVar(Lv(1)))});
  V same = accessFromNatToRat<V>().mkExpr(*accessFromNatToRat<V>().getExpr(rat));
  EXPECT_EQ(showValue(same), showValue(rat));
  EXPECT_EQ(same.asVBuiltin()->builtin, Builtin{toRat});
}

// Every node of a built expression carries the builder's provenance.
TEST(StandardBuilders, CarryTheGivenProvenance) {
  // The builders take no provenance themselves; fromDSL supplies it when the expression is made. A
  // distinctive position shows that it is this one that arrives.
  const Provenance p = prov(7, 3);
  E cast = dsl::fromDSL(p, builtinCast(toRat));
  ASSERT_TRUE(cast.asBuiltin());
  EXPECT_EQ(cast.asBuiltin()->builtin, Builtin{toRat});
  EXPECT_EQ(cast.asBuiltin()->provenance, p);

  const s::DerivedFunction typeAnn{s::TypeAnn{}};
  // The same path for a derived function, which is a different alternative of Builtin than a cast.
  E derived = dsl::fromDSL(p, builtinDerivedFunction(typeAnn));
  ASSERT_TRUE(derived.asBuiltin());
  EXPECT_EQ(derived.asBuiltin()->builtin, Builtin{typeAnn});
  EXPECT_EQ(derived.asBuiltin()->provenance, p);
}

// The element type and the dimensions have to be two arguments of a single application, not one
// application nested in another.
TEST(StandardBuilders, IsTensorTypeIsOneApplicationOfTheClass) {
  const Provenance p = prov(4, 2);
  E c = dsl::fromDSL(p, isTensorType(dsl::tRat<Builtin>(), dsl::dimNil<Builtin>()));
  const auto* app = c.asApp();
  ASSERT_TRUE(app);
  ASSERT_TRUE(app->fun.asBuiltin());
  EXPECT_EQ(app->fun.asBuiltin()->builtin, Builtin{s::TypeClass{s::IsTensorType{}}});
  EXPECT_EQ(app->fun.asBuiltin()->provenance, p);
  // An assertion, because the lines below index both arguments.
  ASSERT_EQ(app->args.size(), 2u);
  EXPECT_EQ(app->args[0].visibility, s::Explicit);
  EXPECT_EQ(app->args[0].relevance, s::Relevant);
  EXPECT_EQ(app->args[0].expr, builtin(Builtin{s::BuiltinType{s::RatType{}}}));
  EXPECT_EQ(app->args[1].visibility, s::Explicit);
  // The arguments differ in relevance: the element type is relevant, the dimensions are not.
  EXPECT_EQ(app->args[1].relevance, s::Irrelevant);
  EXPECT_EQ(app->args[1].expr, dsl::fromDSL(p, dsl::dimNil<Builtin>()));
  // An argument and the term inside it carry separate provenances, so both are checked.
  for (const EArg& a : app->args) {
    EXPECT_EQ(a.provenance, p);
    EXPECT_EQ(provenanceOf(a.expr), p);
  }
}

// ---- Printing interface -------------------------------------------------------------------------

TEST(StandardPrinting, DerivedFunctionsAreShownByTheirDefinition) {
  // The list includes the reduced comparison, whose pointwise counterpart is refused further down.
  const std::vector<s::DerivedFunction> derived{
      s::TypeAnn{}, s::QuantifyIndex{s::Quantifier::Exists}, s::QuantifyInList{s::Quantifier::Forall},
      s::CompareRatTensorReduced{s::ComparisonOp::Ge}};
  for (const s::DerivedFunction& d : derived) {
    // The answer is an optional identifier rather than a yes or no: the name of the definition to
    // show, or nothing for a builtin that is not derived.
    std::optional<Identifier> id = isDerivedBuiltin(Builtin{d});
    ASSERT_TRUE(id) << s::showDerivedFunction(d);
    EXPECT_EQ(*id, s::identifierOf(d));
  }
  EXPECT_EQ(isDerivedBuiltin(Builtin{s::DerivedFunction{s::TypeAnn{}}}), s::identifierOf(s::TypeAnn{}));
  EXPECT_FALSE(isDerivedBuiltin(Builtin{s::BuiltinFunction{s::And{}}}));
  // Pointwise and reduced comparison differ here: the pointwise one is an ordinary function and
  // has no definition to be shown by.
  EXPECT_FALSE(isDerivedBuiltin(Builtin{s::BuiltinFunction{s::CompareRatTensorPointwise{s::ComparisonOp::Ge}}}));
  EXPECT_FALSE(isDerivedBuiltin(Builtin{toNat}));
}

// The numeric conversions are shown as their last argument, the vector literal operation as a
// whole application, and the remaining rows are no coercions.
TEST(StandardPrinting, CoercionArgumentsTable) {
  using s::TypeClassOp;
  const EArg a1{prov(1), s::Implicit(true), s::Irrelevant, INatLiteral<E>(5)};
  const EArg a2{prov(2), s::Explicit, s::Relevant, fv("x")};
  // The term stands at prov(4) and the argument around it at prov(3), so the provenance check in
  // the loop can tell which of the two was kept.
  const E two = builtin(Builtin{s::BuiltinConstructor{s::NatLiteral{2}}}, prov(4));
  // The last argument counts by position, whatever its visibility: this one is an irrelevant
  // instance argument, and the explicit a2 before it is not the one shown.
  const EArg a3{prov(3), s::Instance(true), s::Irrelevant, two};
  const std::vector<EArg> three{a1, a2, a3};

  struct Row {
    std::string name;
    Builtin builtin;
    std::optional<E> shown;  // for the three arguments; nothing when no coercion
  };
  // FromVectorToList belongs to the non-coercions although it is a cast, so being a cast does not
  // settle the question.
  const std::vector<Row> rows{
      {"FromNatToIndex", Builtin{toIndex}, two},
      {"FromNatToNat", Builtin{toNat}, two},
      {"FromNatToRat", Builtin{toRat}, two},
      {"FromRatToRat", Builtin{fromRat}, two},
      {"FromNatTC", Builtin{TypeClassOp{s::FromNatTC{}}}, two},
      {"FromRatTC", Builtin{TypeClassOp{s::FromRatTC{}}}, two},
      {"VecLiteralTC", Builtin{TypeClassOp{s::VecLiteralTC{}}},
       E::UnsafeApp(builtin(Builtin{TypeClassOp{s::VecLiteralTC{}}}), three)},
      {"FromVectorToList", Builtin{vectorToList}, std::nullopt},
      {"CompareTC Eq", Builtin{TypeClassOp{s::CompareTC{s::ComparisonOp::Eq}}}, std::nullopt},
      {"AddTC", Builtin{TypeClassOp{s::AddTC{}}}, std::nullopt},
      {"NatInDomainConstraint", Builtin{s::NatInDomainConstraint{}}, std::nullopt},
      {"TypeClass HasAdd", Builtin{s::TypeClass{s::HasAdd{}}}, std::nullopt},
      {"NatLiteral", Builtin{s::BuiltinConstructor{s::NatLiteral{2}}}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The choice depends on the builtin alone; the arguments are only given to the returned
    // function afterwards.
    std::optional<CoercionArgs<Builtin>> f = coercionArgs(row.builtin);
    // A mismatch ends the whole test, so the rows after it are not run; the trace above names the
    // row that stopped it.
    ASSERT_EQ(f.has_value(), row.shown.has_value());
    // The test on a whole application must agree with the lookup by builtin, or printing could
    // treat one expression in two ways.
    EXPECT_EQ(isCoercionExpr(E::UnsafeApp(builtin(row.builtin, prov(9)), three)), row.shown.has_value());
    // Rows without a coercion have no function to call.
    if (!f) continue;
    E shown = (*f)(three);
    EXPECT_EQ(shown, *row.shown);
    // The converted value is shown as it was written, with its own provenance.
    if (row.shown->sameNode(two)) {
      // Holds for the rows that expect the converted value itself and leaves out the vector
      // literal, whose result is a new application.
      EXPECT_EQ(provenanceOf(shown), prov(4));
    }
  }
}

// coercionArgs receives only a builtin, not the expression it came from, so the operation it puts
// back has no source position to carry.
TEST(StandardPrinting, TheVectorLiteralOperationKeepsItsArgumentsAndLosesItsProvenance) {
  const Builtin vecLit{s::TypeClassOp{s::VecLiteralTC{}}};
  CoercionArgs<Builtin> f = *coercionArgs(vecLit);

  // With no arguments the result is the bare builtin, not an application to an empty list.
  E bare = f({});
  ASSERT_TRUE(bare.asBuiltin());
  EXPECT_EQ(bare.asBuiltin()->builtin, vecLit);
  EXPECT_EQ(bare.asBuiltin()->provenance, noProvenance);

  const EArg a1{prov(1), s::Implicit(true), s::Relevant, fv("A")};
  const EArg a2{prov(2), s::Explicit, s::Relevant, INatLiteral<E>(1)};
  E applied = f({a1, a2});
  const auto* app = applied.asApp();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->fun.asBuiltin()->provenance, noProvenance);
  // Each argument is passed on with its own provenance and visibility; only the operation in front
  // of them loses its position.
  ASSERT_EQ(app->args.size(), 2u);
  EXPECT_EQ(app->args[0].provenance, a1.provenance);
  EXPECT_EQ(app->args[0].visibility, a1.visibility);
  EXPECT_EQ(app->args[1].provenance, a2.provenance);
  EXPECT_EQ(app->args[1].expr, a2.expr);
}

// The numeric coercions pick the last argument, and an empty list has none. The vector literal
// above accepts an empty list because it picks nothing out.
TEST(StandardPrinting, TheLastArgumentOfNoArgumentsIsADeveloperError) {
  CoercionArgs<Builtin> f = *coercionArgs(Builtin{toIndex});
  // The compared text is the marker for a call that raised nothing, so any developer error passes,
  // whatever its wording.
  EXPECT_NE(developerErrorText([&] { f({}); }), "<no developer error>");
}

// Layouts are compared after rendering, so the two sides need to agree only in the text they
// produce.
TEST(StandardPrinting, BuiltinsPrintAsTheSyntaxLibraryPrintsThem) {
  const Builtin b{s::BuiltinFunction{s::Add{s::AddDomain::AddNat}}};
  EXPECT_EQ(platform::layoutAsText(PrintableBuiltinTraits<Builtin>::pretty(b)),
            platform::layoutAsText(s::prettyBuiltin(b)));
}

}  // namespace
}  // namespace quorlan::test
