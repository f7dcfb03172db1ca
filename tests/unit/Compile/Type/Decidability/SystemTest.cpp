// The decidability type system: the conversion of standard-typed expressions, the holes given to
// uses of declarations, the builtins monomorphisation should have removed, the restriction of
// declaration types, and the constant slots.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Context/Free.hpp"
#include "Compile/Type/Decidability/InstanceTable.hpp"
#include "Compile/Type/Decidability/Instances.hpp"
#include "Data/Builtin/Decidability/DecidabilityFixture.hpp"
#include "Data/Code/ExprFixture.hpp"

namespace quorlan::test::dec {
namespace {

using namespace quorlan::typecheck;
using SE = Expr<Builtin>;
using SArg = ExprArg<Builtin>;
using Checker = TypeChecker<D>;

SE sb(const Builtin& b, Provenance p = noProvenance) { return SE::Builtin(std::move(p), b); }
SArg sx(SE e) { return SArg{noProvenance, s::Explicit, s::Relevant, std::move(e)}; }
// Builds the application directly from the function and the argument list, so the tests fix the
// exact shape that the conversion receives.
SE sapp(SE f, std::vector<SArg> args) { return SE::UnsafeApp(std::move(f), std::move(args)); }

DE nat(Provenance p = noProvenance) { return node(standardType(s::NatType{}), std::move(p)); }

// A postulate of the given type, in the user's module.
syntax::GenericDecl<DE> postulate(const std::string& name, DE type) {
  return syntax::DefAbstract<DE>{prov(1), ident(name), syntax::PostulateDef{}, std::move(type)};
}

// Bundles a logger, a checker and the declarations it knows, with the same instance table that the
// real check uses. The constructor runs context(), which uses the logger, so logger must stay
// declared before checker: members are initialised in declaration order, whatever the initialiser
// list says.
struct Checking {
  explicit Checking(std::vector<syntax::GenericDecl<DE>> decls = {}) : checker(logger, context(decls), decidabilityBuiltinInstances(), emptyTypeCheckerState<D>()) {}
  FreeCtx<D> context(const std::vector<syntax::GenericDecl<DE>>& decls) {
    FreeCtx<D> ctx;
    // Each entry is made in the environment of the entries before it, so a declaration has to come
    // after the ones its type refers to.
    for (const auto& d : decls) ctx = addDeclEntry(ctx, mkDeclCtxEntry<D>(logger, getFreeEnv(ctx), d));
    return ctx;
  }
  // The checker is passed as it is and not copied, so a Checking used for several conversions
  // shares one state between them.
  DE convert(const SE& e) { return TypeSystem<D>::convertFromStandardBuiltins(checker, e); }
  testing_support::RecordingLogger logger{LoggingLevel::NoDetail};
  Checker checker;
};

TEST(DecidabilityTypeSystemTest, ConversionOfStandardBuiltins) {
  const Provenance p = prov(2);
  // A converted operation needs a representation that the standard program never wrote. The
  // conversion leaves a hole for it, placed at the use site p so that it can be traced back to the
  // source.
  const DE hole = DE::Hole(p, "_");
  const DArg h{noProvenance, s::implicitArgVisibility, s::Relevant, hole};
  const s::BoolTensorLiteral literal{boolTensor({2}, {true, false})};
  const SE boolType = sb(s::BuiltinType{s::BoolType{}});
  const SE dims = sb(s::BuiltinConstructor{s::Nil{}});
  const DE dBool = node(standardType(s::BoolType{}));
  const DE dDims = node(standardConstructor(s::Nil{}));
  const DE x = DE::BoundVar(noProvenance, Ix(0));
  const SE sxv = SE::BoundVar(noProvenance, Ix(0));
  struct Row {
    std::string name;
    SE standard;
    DE expected;
  };
  // The rows cover three outcomes. Overloaded functions become a class operation with the hole h
  // put in front of the arguments already there, so `And x x` turns into the operation applied to
  // h, x, x. Boolean literals, vector literals and the tensor and vector types become operations
  // that take explicit arguments and no hole. Everything else, such as If, Add or NatType, keeps
  // its standard builtin and provenance.
  const std::vector<Row> rows = {
      {"Not alone", sb(s::BuiltinFunction{s::Not{}}, p), applied(op(TensorTypeClassFieldTC{FieldNot{}}), {h}, p)},
      {"And applied", sapp(sb(s::BuiltinFunction{s::And{}}, p), {sx(sxv), sx(sxv)}),
       applied(op(TensorTypeClassFieldTC{FieldAnd{}}), {h, explicitArg(x), explicitArg(x)}, p)},
      {"If alone", sb(s::BuiltinFunction{s::If{}}, p), node(standardFunction(s::If{}), p)},
      {"QuantifyRatTensor", sb(s::BuiltinFunction{s::QuantifyRatTensor{Quantifier::Exists}}, p),
       node(standardFunction(s::QuantifyRatTensor{Quantifier::Exists}), p)},
      {"bare boolean literal", sb(s::BuiltinConstructor{literal}, p),
       applied(op(TensorTypeClassFieldTC{FieldFromBoolTensorLiteral{}}), {explicitArg(node(standardConstructor(literal), p))}, p)},
      {"vector literal", sapp(sb(s::BuiltinConstructor{s::VectorLiteral{}}, p), {sx(boolType)}),
       applied(op(VectorTypeClassFieldTC{VectorTypeClassField::FieldFromVectorLiteral}),
               {explicitArg(applied(standardConstructor(s::VectorLiteral{}), {explicitArg(dBool)}, p))}, p)},
      {"tensor type", sapp(sb(s::BuiltinType{s::TensorType{}}, p), {sx(boolType), sx(dims)}),
       applied(op(TensorTypeTC{}), {explicitArg(dBool), explicitArg(dDims)}, p)},
      {"vector type", sapp(sb(s::BuiltinType{s::VectorType{}}, p), {sx(boolType)}),
       applied(op(VectorTypeTC{}), {explicitArg(dBool)}, p)},
      {"other type", sb(s::BuiltinType{s::NatType{}}, p), nat(p)},
      {"other constructor", sb(s::BuiltinConstructor{s::NatLiteral{3}}, p), node(standardConstructor(s::NatLiteral{3}), p)},
      {"reduce", sb(s::BuiltinFunction{s::ReduceOrTensor{}}, p), applied(op(TensorTypeClassFieldTC{FieldReduceOr{}}), {h}, p)},
      {"comparison", sb(s::BuiltinFunction{s::CompareIndex{ComparisonOp::Gt}}, p),
       applied(op(TensorTypeClassFieldTC{FieldCompareIndex{ComparisonOp::Gt}}), {h}, p)},
      {"tensor indexing", sb(s::BuiltinFunction{s::AtTensor{}}, p), applied(op(TensorTypeClassFieldTC{FieldAtTensor{}}), {h}, p)},
      {"vector foreach", sb(s::BuiltinFunction{s::ForeachVector{}}, p),
       applied(op(VectorTypeClassFieldTC{VectorTypeClassField::FieldForeachVector}), {h}, p)},
      {"other function", sb(s::BuiltinFunction{s::Add{s::AddDomain::AddNat}}, p),
       node(standardFunction(s::Add{s::AddDomain::AddNat}), p)},
      {"index quantifier", sb(s::DerivedFunction{s::QuantifyIndex{Quantifier::Exists}}, p),
       applied(op(TensorTypeClassFieldTC{FieldQuantifyIndex{Quantifier::Exists}}), {h}, p)},
      {"reduced comparison", sb(s::DerivedFunction{s::CompareRatTensorReduced{ComparisonOp::Eq}}, p),
       applied(op(TensorTypeClassFieldTC{FieldCompareRatTensorReduced{ComparisonOp::Eq}}), {h}, p)},
      {"type annotation", sb(s::DerivedFunction{s::TypeAnn{}}, p), node(standardDerivedFunction(s::TypeAnn{}), p)},
  };
  Checking sys;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(sys.convert(row.standard), row.expected);
  }

  // The hole argument itself: no provenance, implicit and inserted, relevant, a hole at p named "_".
  DE notOp = sys.convert(sb(s::BuiltinFunction{s::Not{}}, p));
  const DArg& arg = notOp.asApp()->args.front();
  EXPECT_EQ(arg.provenance, noProvenance);
  EXPECT_TRUE(s::isImplicit(arg.visibility) && arg.visibility.inserted);
  EXPECT_EQ(arg.relevance, s::Relevant);
  EXPECT_EQ(arg.expr.asHole()->provenance, p);
  EXPECT_EQ(arg.expr.asHole()->name, "_");
  // The operation keeps the position of the builtin it replaces, the same p that its hole carries.
  EXPECT_EQ(notOp.asApp()->fun.asBuiltin()->provenance, p);
}

TEST(DecidabilityTypeSystemTest, BuiltinsMonomorphisationShouldHaveRemovedAreDeveloperErrors) {
  Checking sys;
  // One representative of each kind: a cast, a type class, a class operation and a domain
  // constraint.
  for (const Builtin& b : {Builtin{s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToIndex}}},
                           Builtin{s::TypeClass{s::HasAdd{}}}, Builtin{s::TypeClassOp{s::AddTC{}}},
                           Builtin{s::NatInDomainConstraint{}}}) {
    SCOPED_TRACE(BuiltinTraits<Builtin>::show(b, 0));
    // The builtin is converted alone, so the argument list in the message is empty, and the
    // expected text has two spaces between its brackets.
    EXPECT_EQ(developerErrorText([&] { sys.convert(sb(b)); }),
              "Monomorphisation should have got rid of '" + BuiltinTraits<Builtin>::show(b, 0) +
                  "'s but found applied to args '[  ]'");
  }
}

TEST(DecidabilityTypeSystemTest, UsesOfDeclarationsGetHolesForTheirInsertedImplicitBinders) {
  const Provenance p = prov(6);
  // Wraps a result in one binder named "a" with the given visibility. Every binder sits at
  // prov(9), away from the use site prov(6), so the test can tell which of the two positions a
  // generated argument copies.
  auto piOf = [](Visibility v, DE result) {
    return DE::Pi(prov(9), ExprBinder<D>{prov(9), s::mkDefaultBinderDisplayForm("a"), v, s::Relevant, DE::Universe(noProvenance, UniverseLevel(0))},
                  std::move(result));
  };
  DE natToNat = DE::Pi(noProvenance, ExprBinder<D>{noProvenance, s::mkDefaultBinderDisplayForm(std::nullopt), s::Explicit, s::Relevant, nat()}, nat());
  // The three types differ in their first binder: inserted implicit, inserted instance, and an
  // implicit that the user wrote. Only a run of inserted implicits at the very front earns holes.
  Checking sys({postulate("twoHoles", piOf(s::Implicit(true), piOf(s::Implicit(true), natToNat))),
           postulate("instanceFirst", piOf(s::Instance(true), piOf(s::Implicit(true), natToNat))),
           postulate("notInserted", piOf(s::Implicit(false), natToNat))});
  const SE one = sb(s::BuiltinConstructor{s::NatLiteral{1}});
  const DE dOne = node(standardConstructor(s::NatLiteral{1}));
  // Two positions meet here: the argument takes the binder's provenance and visibility, while the
  // hole inside it takes the provenance of the use.
  const DArg hole{prov(9), s::Implicit(true), s::Relevant, DE::Hole(p, "_")};

  // Two leading inserted implicits give two holes, placed before the explicit 1, so the
  // application ends up with three arguments.
  DE twoHoles = sys.convert(sapp(SE::FreeVar(p, ident("twoHoles")), {sx(one)}));
  EXPECT_EQ(twoHoles, DE::UnsafeApp(DE::FreeVar(p, ident("twoHoles")), {hole, hole, explicitArg(dOne)}));
  EXPECT_EQ(twoHoles.asApp()->args.front().provenance, prov(9));
  // The instance binder comes first and stops the search at once, so the inserted implicit behind
  // it gets no hole either and the variable stays bare.
  EXPECT_EQ(sys.convert(SE::FreeVar(p, ident("instanceFirst"))), DE::FreeVar(p, ident("instanceFirst")));
  EXPECT_EQ(sys.convert(SE::FreeVar(p, ident("notInserted"))), DE::FreeVar(p, ident("notInserted")));
  // The declared type is needed to count the binders, so a name absent from the context is a
  // developer error and not a plain variable.
  EXPECT_THROW(sys.convert(SE::FreeVar(p, ident("missing"))), platform::DeveloperError);
}

TEST(DecidabilityTypeSystemTest, PropertiesAndNetworksAddOneValidityConstraint) {
  struct Case {
    RestrictedDecl sort;
    std::optional<D> validity;
  };
  // Parameters and datasets have no validity class, so restricting them must leave no constraint
  // behind.
  const std::vector<Case> cases = {
      {RestrictedParameter{s::ParameterSort::NonInferable}, std::nullopt},
      {RestrictedDataset{}, std::nullopt},
      {RestrictedProperty{}, cls(ValidPropertyType{})},
      {RestrictedNetwork{}, cls(ValidNetworkType{})},
  };
  // The two positions differ in their second component, so mixing up declaration and type in the
  // constraint would show.
  const Provenance declProv = prov(3, 1);
  const Provenance typeProv = prov(3, 5);
  for (const Case& c : cases) {
    // A new checker for each case, since constraints gather in its state and a shared one would
    // carry the property's constraint into the network's case.
    Checking sys;
    DE type = nat(typeProv);
    // The type comes back unchanged; the restriction acts solely through the constraint stored in
    // the checker.
    EXPECT_EQ(TypeSystem<D>::restrictDeclType(sys.checker, c.sort, {ident("x"), declProv}, type), type);
    auto stored = getActiveInstanceConstraints(sys.checker);
    EXPECT_TRUE(getActiveAuxiliaryInstanceConstraints(sys.checker).empty());
    if (!c.validity) {
      EXPECT_TRUE(stored.empty());
      continue;
    }
    // An assertion and not an expectation, because front() below needs an element; a failure here
    // ends the whole test and not just this case.
    ASSERT_EQ(stored.size(), 1u);
    const auto& k = stored.front();
    EXPECT_TRUE(k.contextOf.boundContext.empty());
    // The constraint is created at the declaration, while the origin checked below pairs the name
    // with the position of the type.
    EXPECT_EQ(k.contextOf.creationProvenance, declProv);
    // The instance serves as a check alone, so its solution is irrelevant to the program.
    EXPECT_EQ(k.objectIn.instanceRelevance, s::Irrelevant);
    EXPECT_EQ(k.objectIn.instanceGoal.goalHead, *c.validity);
    ASSERT_EQ(k.objectIn.instanceGoal.goalSpine.size(), 1u);
    // The lookup yields null if the constraint has another kind of origin, so it is asserted
    // before the fields are read.
    const auto* origin = typecheck::typeRestrictionOf<D>(k.objectIn.instanceOrigin.get());
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->origin.restrictedDeclProv.first, ident("x"));
    EXPECT_EQ(origin->origin.restrictedDeclProv.second, typeProv);
    EXPECT_EQ(origin->origin.restrictedDeclSort.value(), c.sort);
    EXPECT_EQ(origin->origin.restrictedDeclType, type);
  }
}

TEST(DecidabilityTypeSystemTest, TheOtherSlotsAreConstants) {
  Checking sys;
  syntax::GenericDecl<DE> decl = postulate("n", nat());
  // The declaration must pass through with its name and type intact; the last expectation of this
  // test confirms that no constraint was added on the way.
  auto same = TypeSystem<D>::addAuxiliaryInputOutputConstraints(sys.checker, decl);
  EXPECT_EQ(syntax::declType(same), nat());
  EXPECT_EQ(syntax::identifierOf(same), ident("n"));
  EXPECT_FALSE(TypeSystem<D>::generateDefaultAuxiliaryConstraint(sys.checker));
  // Even a class of this type system does not count as auxiliary.
  EXPECT_FALSE(TypeSystem<D>::isAuxiliaryConstraint(applied(cls(IsTensorType{}), {})));
  EXPECT_TRUE(getActiveInstanceConstraints(sys.checker).empty());
}

}  // namespace
}  // namespace quorlan::test::dec
