/*
 * Drives checkNetwork with hand-built function types and compares either the path and shape it
 * returns or the compile error it throws. networkType and rat build a declared type as a value,
 * declared pairs it with an expression, and the fixture's check passes that on together with its
 * logger, state and postulate context. failure wraps check for the types that must be rejected.
 * The fixture's state outlives a single check, so a parameter noted or solved early in a test
 * changes what later checks in that test see.
 */
#include "Compile/ExpandResources/Network.hpp"

#include <gtest/gtest.h>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Context/Free.hpp"
#include "ResourceFixture.hpp"

namespace quorlan::resourcetest {
namespace {

using Networks = std::map<std::string, std::string>;

// The function type from `input` to `output`; `output` is read back under the input's binder.
SV networkType(const SV& input, const SV& output, syntax::Visibility visibility = syntax::Explicit) {
  ValueBinder<Builtin> binder{noProvenance, syntax::mkDefaultBinderDisplayForm(std::nullopt), visibility,
                              syntax::Relevant, input};
  // The body of a closure sits under the binder, so the output is quoted at level 1 rather than 0.
  // The environment can be empty because the outputs used here mention no enclosing variable.
  return SV::VPi(binder, Closure<Builtin>{emptyBoundEnv<Builtin>(), quote<Builtin>(noProvenance, Lv(1), output)});
}

SV rat(std::vector<std::int64_t> d) { return ratTensor(dims(d)); }

// A network of two arguments: the result is itself a function type.
SV twoArgumentNetwork() {
  // The tensor type has no variables, so this one expression, quoted at level 0, serves both as
  // the inner binder's type and as the final result without any index shifting.
  const Expr<Builtin> tensor = quote<Builtin>(noProvenance, Lv(0), rat({1}));
  ExprBinder<Builtin> inner{noProvenance, syntax::mkDefaultBinderDisplayForm(std::nullopt), syntax::Explicit,
                            syntax::Relevant, tensor};
  ValueBinder<Builtin> outer{noProvenance, syntax::mkDefaultBinderDisplayForm(std::nullopt), syntax::Explicit,
                             syntax::Relevant, rat({1})};
  return SV::VPi(outer, Closure<Builtin>{emptyBoundEnv<Builtin>(), Expr<Builtin>::Pi(noProvenance, inner, tensor)});
}

// The declared type as its value; the expression beside it only travels into errors.
GluedExpr<Builtin> declared(const SV& type) {
  return Glued(Expr<Builtin>::Universe(noProvenance, UniverseLevel(0)), type);
}

class NetworkTest : public ::testing::Test {
 protected:
  testing_support::RecordingLogger logger;
  // Each test gets a new fixture object, so parameters noted here do not leak from one test into
  // another.
  ResourceExpansionState state;

  // The postulates m and q, sizes that are neither literals nor inferable parameters.
  FreeCtx<Builtin> postulates = [this] {
    // This runs as a member initialiser and captures this to reach logger, so logger has to stay
    // declared above postulates. Each round evaluates its declaration in the context built so far
    // and then extends it.
    FreeCtx<Builtin> ctx;
    for (const char* name : {"m", "q"}) {
      syntax::DefAbstract<Expr<Builtin>> decl{noProvenance, syntax::userIdentifier(name), syntax::PostulateDef{},
                                              INatType<Expr<Builtin>>()};
      ctx = addDeclEntry(ctx, mkDeclCtxEntry<Builtin>(logger, FreeEnv<Builtin>(ctx), decl));
    }
    return ctx;
  }();

  // The default path contains a space, which has to come back unchanged in the result.
  NetworkContextInfo check(const SV& type, const Networks& networks = {{"f", "nets/a b.onnx"}}) {
    return checkNetwork(logger, FreeEnv<Builtin>(postulates), state, networks, site("f"), declared(type));
  }
  // compileErrorOf records a test failure and gives nullopt when nothing is thrown, so callers
  // test the optional before looking inside it.
  std::optional<CompileError> failure(const SV& type, const Networks& networks = {{"f", "nets/a b.onnx"}}) {
    return compileErrorOf([&] { check(type, networks); });
  }
};

TEST_F(NetworkTest, RecordsPathAndShape) {
  // The file does not exist: it is not looked at.
  EXPECT_EQ(check(networkType(rat({1, 28, 28}), rat({10}))),
            (NetworkContextInfo{"nets/a b.onnx", NetworkType{{NetworkBaseType::NetworkRatType, {1, 28, 28}},
                                                              {NetworkBaseType::NetworkRatType, {10}}}}));
  // An empty dimension list is a valid scalar shape; with both sides empty the result equals a
  // default-constructed NetworkType.
  EXPECT_EQ(check(networkType(rat({}), rat({}))).networkType, NetworkType{});
}

TEST_F(NetworkTest, PathIsLookedUpFirst) {
  // The second type is no function at all, yet the result is still ResourceNotProvided, which
  // shows that the lookup under "f" comes before any look at the type.
  for (const SV& type : {networkType(rat({1}), rat({1})), natType()}) {
    auto e = failure(type, {{"g", "x.onnx"}});
    ASSERT_TRUE(e && e->as<errors::ResourceNotProvided>());
    EXPECT_EQ(e->as<errors::ResourceNotProvided>()->resource, ExternalResource::Network);
  }
}

TEST_F(NetworkTest, InferableAndVariableSizes) {
  const Identifier p = syntax::userIdentifier("p");
  // Noted but not yet solved: p is known to be inferable and has no value, which is what separates
  // the implicit-size error from the variable-size one.
  state.noteInferableParameter(noProvenance, p, glued(natType()));
  const SV withP = networkType(ratTensor(dims(std::vector<SV>{nat(2), param("p")})), rat({1}));

  auto implicit = failure(withP);
  ASSERT_TRUE(implicit && implicit->as<errors::NetworkTypeHasImplicitSizeTensor>());
  EXPECT_EQ(implicit->as<errors::NetworkTypeHasImplicitSizeTensor>()->parameter, p);
  EXPECT_EQ(implicit->as<errors::NetworkTypeHasImplicitSizeTensor>()->side, InputOrOutput::Input);

  // Once a dataset supplies 7 for p, the same type that failed above is accepted and its input
  // dimensions [2, p] are read as [2, 7].
  state.addPossibleInferableParameterSolution(p, noProvenance, glued(natType()),
                                              InferredParameterValue{site("d"), ExternalResource::Dataset, 7});
  EXPECT_EQ(check(withP).networkType.inputTensor.dimensions, (std::vector<std::int64_t>{2, 7}));

  struct Case {
    SV type;
    InputOrOutput side;
  };
  const SV postulateSize = ratTensor(dims(std::vector<SV>{param("m")}));
  // 1 + m cannot reduce to a literal while m is a postulate, so a compound size must be refused
  // just as the bare m is.
  const SV sum = ratTensor(dims(std::vector<SV>{fromNatValue(VNatAdd{Op2Args<SV>{nat(1), param("m")}})}));
  const std::vector<Case> cases{
      {networkType(postulateSize, rat({1})), InputOrOutput::Input},
      {networkType(sum, rat({1})), InputOrOutput::Input},
      {networkType(rat({1}), postulateSize), InputOrOutput::Output},
      // Both sides bad: the input is reported and the output never examined.
      {networkType(postulateSize, ratTensor(dims(std::vector<SV>{param("q")}))), InputOrOutput::Input},
  };
  for (const Case& c : cases) {
    auto e = failure(c.type);
    ASSERT_TRUE(e && e->as<errors::NetworkTypeHasVariableSizeTensor>());
    EXPECT_EQ(e->as<errors::NetworkTypeHasVariableSizeTensor>()->side, c.side);
  }
  // A dimension list that is a bound variable.
  const SV boundDims = networkType(ratTensor(SV::VBoundVar(Lv(0))), rat({1}));
  // Calls checkNetwork directly with an empty free context: here the whole dimension list is a
  // variable, not one of its entries, and no postulate is involved.
  auto e = compileErrorOf([&] { checkNetwork(logger, {}, state, {{"f", "f.onnx"}}, site("f"), declared(boundDims)); });
  ASSERT_TRUE(e && e->as<errors::NetworkTypeHasVariableSizeTensor>());
}

TEST_F(NetworkTest, TypesTheCheckerExcludesAreInternalErrors) {
  EXPECT_EQ(devErrorText(failure(rat({1}))),
            "Should have caught the fact that the network type is not a function during type-checking");
  // One departure per entry: an implicit argument, an output that is again a function, an input
  // that is not a tensor, and an output tensor whose elements are naturals instead of rationals.
  const std::vector<SV> invalid{
      networkType(rat({1}), rat({1}), syntax::Visibility{syntax::VisibilityKind::Implicit, false}),
      twoArgumentNetwork(),
      networkType(natType(), rat({1})),
      networkType(rat({1}), natTensor(dims(std::vector<std::int64_t>{1}))),
  };
  for (const SV& type : invalid) {
    const std::string text = devErrorText(failure(type));
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // printed type in the middle of the message is left unchecked.
    EXPECT_EQ(text.rfind("Invalid network type '", 0), 0u) << text;
    EXPECT_NE(text.find("' should have been caught during type-checking"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quorlan::resourcetest
