// Expansion over hand-built core programs: the declarations a type-checked specification would give.

#include "Compile/ExpandResources/ExpandResources.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Backend/Prelude/TestServices.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Idx/Idx.hpp"
#include "ResourceFixture.hpp"

namespace quorlan::resourcetest {
namespace {

using platform::IdxElementType;
using E = Expr<Builtin>;
using Decl = syntax::GenericDecl<E>;

// Records debug messages and warnings.
class WarningLogger final : public Logger {
 public:
  // The depth is stored but does not affect what is recorded.
  void setCallDepth(std::int64_t d) override { depth = d; }
  std::int64_t getCallDepth() override { return depth; }
  void incrCallDepth() override { ++depth; }
  void decrCallDepth() override { --depth; }
  // Reporting full detail makes the expansion issue its inference message too.
  LoggingLevel getDebugLevel() override { return LoggingLevel::MaxDetail; }
  void logMessage(const DebugMessage& m) override {
    // Strips the indentation, so tests can compare whole messages. For a blank text the search
    // returns npos; the minimum turns that into the length, where substr gives an empty string
    // instead of throwing.
    messages.push_back(m.text.substr(std::min(m.text.find_first_not_of(' '), m.text.size())));
  }
  void logWarning(const CompileWarning& w) override { warnings.push_back(w); }

  // Compares whole messages, not parts of them.
  bool logged(const std::string& text) const { return std::find(messages.begin(), messages.end(), text) != messages.end(); }

  std::int64_t depth = 0;
  std::vector<std::string> messages;
  std::vector<CompileWarning> warnings;
};

// The tests build types as values, while declarations hold expressions. Level 0 fits because these
// types stand under no binder.
E expr(const SV& v) { return quote<Builtin>(noProvenance, Lv(0), v); }
// A location one column wide. Giving declarations different lines lets a test see which of them a
// location was taken from.
Provenance at(std::int32_t line) { return syntax::mkProvenance({line, 1}, {line, 2}); }

// The resource helpers and postulate all go through this one, so they differ only in their sort
// and type.
Decl abstractDecl(const std::string& name, syntax::DefAbstractSort sort, const E& type, std::int64_t line = 1) {
  return syntax::DefAbstract<E>{at(line), syntax::userIdentifier(name), sort, type};
}
// Takes a line because an inferred parameter carries the location of the dataset that fixed it.
Decl dataset(const std::string& name, const SV& type, std::int64_t line = 1) {
  return abstractDecl(name, syntax::DatasetDef{}, expr(type), line);
}
Decl parameter(const std::string& name, const SV& type) { return abstractDecl(name, syntax::ParameterDef{}, expr(type)); }
// The type is always Nat, since the value is the size of a dataset.
Decl inferable(const std::string& name) {
  return abstractDecl(name, syntax::ParameterDef{syntax::ParameterSort::Inferable}, expr(natType()));
}
// A network's type is a function type with an explicit, unnamed binder. The output is quoted at
// level 0 although it stands under that binder, so it must not refer to the input.
Decl network(const std::string& name, const SV& input, const SV& output) {
  syntax::Binder<E> binder{noProvenance, syntax::mkDefaultBinderDisplayForm(std::nullopt), syntax::Explicit,
                           syntax::Relevant, expr(input)};
  return abstractDecl(name, syntax::NetworkDef{}, E::Pi(noProvenance, binder, expr(output)));
}
// An ordinary definition, 1 of type Nat, which expansion should leave in the program.
Decl function(const std::string& name) {
  return syntax::DefFunction<E>{noProvenance, syntax::userIdentifier(name), {}, expr(natType()), expr(nat(1))};
}
// Abstract like the resources but of another sort, so it should be kept.
Decl postulate(const std::string& name) { return abstractDecl(name, syntax::PostulateDef{}, expr(natType())); }

// An empty list gives a tensor without dimensions. The tests use that as the type of epsilon,
// whose value then matches a plain rational literal.
SV ratT(std::vector<std::int64_t> d) { return ratTensor(dims(d)); }

class ExpandResourcesTest : public ::testing::Test {
 protected:
  testing_support::TemporaryFolder folder;
  testing_support::RecordingStdIO io;
  WarningLogger logger;
  Resources resources;

  void SetUp() override {
    // The content is not parsed, as the declarations are built by hand, but the file must exist to
    // be hashed.
    resources.specification = file("spec.qlx", {'x'});
    resources.networks["classifier"] = file("net.onnx", {1, 2, 3});
    // Five rows of four match the element type ratT({4}) and fix n as 5.
    resources.datasets["images"] = idx("images.idx", IdxElementType::Float32, {5, 4});
    // Five labels agree with the five images, and 9 is the largest value that Index 10 admits.
    resources.datasets["labels"] = ints("labels.idx", {5}, {0, 1, 2, 3, 9});
    // Two rows of three. The type is a list, which carries no size, so the 2 does not clash with n
    // = 5.
    resources.datasets["pairs"] = ints("pairs.idx", {2, 3}, {1, 2, 3, 4, 5, 6});
    resources.parameters["epsilon"] = "0.1";
  }

  std::string file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // The number of values is the product of the dimensions: {5, 4} gives 20 values of 0.5.
  std::string idx(const std::string& name, IdxElementType t, std::vector<std::int64_t> d) {
    std::int64_t n = 1;
    for (std::int64_t x : d) n *= x;
    return file(name, platform::encodeIdx(t, d, std::vector<double>(static_cast<std::size_t>(n), 0.5)));
  }
  // There must be as many values as the product of the dimensions, and each must fit an unsigned
  // byte.
  std::string ints(const std::string& name, std::vector<std::int64_t> d, std::vector<std::int64_t> values) {
    return file(name, platform::encodeIdx(IdxElementType::UnsignedByte, d, values));
  }

  // The robustness example's resources: a network, two datasets sized by n, and epsilon.
  std::vector<Decl> program(bool networkUsesN = false) {
    // The order matters. The network stands at index 5, after the datasets that fix n, and
    // NetworkSizedByAnInferredParameter moves it by that index.
    return {inferable("n"),
            dataset("images", vectorType(ratT({4}), param("n")), 7),
            dataset("labels", vectorType(indexType(10), param("n")), 8),
            dataset("pairs", listType(natTensor(dims(std::vector<std::int64_t>{3})))),
            function("helper"),
            network("classifier", networkUsesN ? ratTensor(dims(std::vector<SV>{param("n")})) : ratT({4}), ratT({10})),
            parameter("epsilon", ratT({})),
            postulate("axiom")};
  }

  ExpandedResources expand(const std::vector<Decl>& decls) { return expandResources(logger, io, resources, decls); }
  std::optional<CompileError> failure(const std::vector<Decl>& decls) {
    return compileErrorOf([&] { expand(decls); });
  }
};

TEST_F(ExpandResourcesTest, TheWholeRoad) {
  ExpandedResources out = expand(program());
  // Of the eight declarations six are resources and are taken out; the function and the postulate
  // remain in their order.
  ASSERT_EQ(out.program.size(), 2u);
  EXPECT_EQ(syntax::nameOf(out.program[0]), "helper");
  EXPECT_EQ(syntax::nameOf(out.program[1]), "axiom");

  ASSERT_EQ(out.networkContext.size(), 1u);
  EXPECT_EQ(out.networkContext.at("classifier"),
            (NetworkContextInfo{resources.networks["classifier"],
                                NetworkType{{NetworkBaseType::NetworkRatType, {4}}, {NetworkBaseType::NetworkRatType, {10}}}}));

  // Looks up the value of a resource; the result is empty when there is no entry or the entry is
  // not a function definition.
  auto body = [&](const std::string& name) -> std::optional<SV> {
    const DeclCtxEntry<Builtin>* e = out.declarationContext.find(syntax::userIdentifier(name));
    if (!e) return std::nullopt;
    const auto* f = std::get_if<syntax::DefFunction<SV>>(&e->evaluated);
    if (!f) return std::nullopt;
    return f->body;
  };
  ASSERT_TRUE(body("epsilon"));
  EXPECT_EQ(matchIRatLiteral(*body("epsilon")), mpq_class(1, 10));
  ASSERT_TRUE(body("n"));
  EXPECT_EQ(matchINatLiteral(*body("n")), 5);
  EXPECT_EQ(syntax::provenanceOf(out.declarationContext.find(syntax::userIdentifier("n"))->decl), at(7));
  ASSERT_TRUE(body("images") && body("labels"));
  EXPECT_EQ(matchIVecLiteral(*body("labels"))->vecLitElements.size(), 5u);
  // The definitions as written are the read-backs of their values.
  for (const char* name : {"images", "labels", "pairs", "epsilon", "n"}) {
    const DeclCtxEntry<Builtin>* e = out.declarationContext.find(syntax::userIdentifier(name));
    EXPECT_EQ(std::get<syntax::DefFunction<E>>(e->decl).body, quote<Builtin>(noProvenance, Lv(0), *body(name))) << name;
  }
  EXPECT_TRUE(out.declarationContext.find(syntax::userIdentifier("classifier")));
  // The declaration context holds the resources. A kept declaration such as helper appears in the
  // program and not here.
  EXPECT_FALSE(out.declarationContext.find(syntax::userIdentifier("helper")));

  EXPECT_EQ(out.integrityInfo.networkSummaries.size(), 1u);
  EXPECT_EQ(out.integrityInfo.datasetSummaries.size(), 3u);
  // The inferred n is not listed, as no value was supplied for it.
  EXPECT_EQ(out.integrityInfo.parameterSummaries, (std::map<std::string, std::string>{{"epsilon", "0.1"}}));

  EXPECT_TRUE(logger.warnings.empty());
  EXPECT_EQ(logger.messages.front(), "Starting expansion of external resources");
  // The logger strips the indentation of the first line alone, so the two spaces after the break
  // are those of the listing itself.
  EXPECT_EQ(logger.messages.at(1).rfind("Resources:\n  ", 0), 0u) << logger.messages.at(1);
  EXPECT_TRUE(logger.logged("Inferred 'User.n' as '5'"));
  EXPECT_FALSE(logger.logged("No networks found in program"));
}

TEST_F(ExpandResourcesTest, InferenceAndUnusedResources) {
  // All six values are valid for Index 10, so only the size disagrees with the five images.
  resources.datasets["labels"] = ints("labels6.idx", {6}, {0, 1, 2, 3, 4, 5});
  auto e = failure(program());
  ASSERT_TRUE(e && e->as<errors::InferableParameterContradictory>());
  const auto& c = *e->as<errors::InferableParameterContradictory>();
  EXPECT_EQ(std::tuple(c.parameter, c.first.site.identifier, c.first.value, c.second.site.identifier, c.second.value),
            std::tuple(syntax::userIdentifier("n"), syntax::userIdentifier("images"), std::int64_t{5},
                       syntax::userIdentifier("labels"), std::int64_t{6}));
  EXPECT_TRUE(io.err.empty());  // nothing hashed

  SetUp();
  // Differs from the inferred 5, so the result shows that the supplied value is ignored.
  resources.parameters["n"] = "3";
  // Declared, though as a network: not unused. Every supplied file is hashed, so it exists.
  resources.datasets["classifier"] = file("x.idx", {});
  ExpandedResources out = expand(program());
  EXPECT_EQ(matchINatLiteral(std::get<syntax::DefFunction<SV>>(
                                 out.declarationContext.find(syntax::userIdentifier("n"))->evaluated)
                                 .body),
            5);
  // The logger is not cleared between the two runs, so a count of one also shows that the failed
  // run gave no warning.
  ASSERT_EQ(logger.warnings.size(), 1u);
  EXPECT_EQ(logger.warnings[0], CompileWarning(UnusedResources{ExternalResource::Parameter, {"n"}}));
}

TEST_F(ExpandResourcesTest, NothingDeclared) {
  // The fields are, in order, the specification, networks, datasets and parameters. An undeclared
  // network is the sole resource supplied.
  resources = Resources{file("spec.qlx", {'x'}), {{"extra", file("x.onnx", {})}}, {}, {}};
  ExpandedResources out = expand({function("f")});
  EXPECT_EQ(out.program.size(), 1u);
  std::vector<std::string> noneFound;
  for (const std::string& m : logger.messages)
    if (m.rfind("No ", 0) == 0) noneFound.push_back(m);
  EXPECT_EQ(noneFound, (std::vector<std::string>{"No networks found in program", "No datasets found in program",
                                                 "No parameters found in program"}));
  ASSERT_EQ(logger.warnings.size(), 1u);
  EXPECT_EQ(logger.warnings[0], CompileWarning(UnusedResources{ExternalResource::Network, {"extra"}}));
}

TEST_F(ExpandResourcesTest, UninferrableReportsTheSmallestIdentifier) {
  // q comes first in the program, so an answer of p cannot come from declaration order. The value
  // of epsilon is supplied by SetUp, so the walk reaches its end.
  std::vector<Decl> decls{inferable("q"), inferable("p"), parameter("epsilon", ratT({}))};
  auto e = failure(decls);
  ASSERT_TRUE(e && e->as<errors::InferableParameterUninferrable>());
  EXPECT_EQ(e->as<errors::InferableParameterUninferrable>()->site.identifier, syntax::userIdentifier("p"));
}

TEST_F(ExpandResourcesTest, NetworkSizedByAnInferredParameter) {
  // Declared after the dataset that fixes n: it takes the size.
  ExpandedResources out = expand(program(true));
  // The declared size is n, and the five images fix it.
  EXPECT_EQ(out.networkContext.at("classifier").networkType.inputTensor.dimensions, std::vector<std::int64_t>{5});

  // Declared before it: rejected.
  std::vector<Decl> early = program(true);
  // Rotates the range from index 1 up to but not including 6, which moves the network from 5 to 1
  // and shifts images, labels, pairs and helper up by one. The inferable n stays first.
  std::rotate(early.begin() + 1, early.begin() + 5, early.begin() + 6);
  // Guards the fixed indices above: if program() is reordered, the test stops here and does not go
  // on to check the wrong declaration.
  ASSERT_EQ(syntax::nameOf(early[1]), "classifier");
  auto e = failure(early);
  ASSERT_TRUE(e && e->as<errors::NetworkTypeHasImplicitSizeTensor>());
  EXPECT_EQ(e->as<errors::NetworkTypeHasImplicitSizeTensor>()->side, InputOrOutput::Input);
}

TEST_F(ExpandResourcesTest, MissingAndUnreadableNetworks) {
  resources.networks.clear();
  // The file exists and the name is right, but it is supplied as a dataset, which must not satisfy
  // a network.
  resources.datasets["classifier"] = (folder / "net.onnx").string();
  auto e = failure(program());
  ASSERT_TRUE(e && e->as<errors::ResourceNotProvided>());
  EXPECT_EQ(e->as<errors::ResourceNotProvided>()->resource, ExternalResource::Network);
  EXPECT_TRUE(io.err.empty());

  // Brings back the supplied network and removes the dataset of the same name, so the missing file
  // is the only thing wrong in the second half.
  SetUp();
  resources.networks["classifier"] = "missing.onnx";
  try {
    expand(program());
    ADD_FAILURE() << "no exit request";
  } catch (const platform::ExitRequest& exit) {
    // An unreadable file ends the run through an exit request and not a compile error, which is
    // why failure() is not used here.
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(io.err.rfind("Error occured while reading 'missing.onnx':", 0), 0u) << io.err;
}

TEST_F(ExpandResourcesTest, LongListIsReadBackAndReleasedOnTheDefaultStack) {
  // With 100000 elements, a read-back or release that made one nested call per element would go
  // that deep on the stack.
  resources = Resources{file("spec.qlx", {'x'}), {}, {{"big", idx("big.idx", IdxElementType::Float64, {100000, 2})}}, {}};
  {
    // The block ends the life of the result inside the test, so its release is covered too.
    ExpandedResources out = expand({dataset("big", listType(ratT({2})))});
    const DeclCtxEntry<Builtin>* entry = out.declarationContext.find(syntax::userIdentifier("big"));
    ASSERT_TRUE(entry);
    const E& readBack = std::get<syntax::DefFunction<E>>(entry->decl).body;
    // The type is spelled out to show that index 0 is the vector of elements, which the assertion
    // confirms before it is taken.
    auto walk = std::variant<std::vector<E>, E>(getDimsExprs(readBack));
    ASSERT_EQ(walk.index(), 0u);
    EXPECT_EQ(std::get<0>(walk).size(), 100000u);
  }
}

}  // namespace
}  // namespace quorlan::resourcetest
