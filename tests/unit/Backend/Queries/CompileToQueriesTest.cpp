// The property walk over hand-built programs: numbering, splitting of boolean tensors into positions,
// the files of an output folder (plans, the index written last, stale results removed), and failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Backend/Queries/CompileToQueries.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Data/Code/TypedView.hpp"
#include "Data/Builtin/Interface/EvalFixtures.hpp"
#include "Verify/QueryFormat.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

namespace quorlan::drivertest {
namespace {

namespace ev = quorlan::evaltest;
namespace fs = std::filesystem;
using E = Expr<Builtin>;
using Decl = syntax::GenericDecl<E>;
using testing_support::RecordingLogger;
using testing_support::RecordingStdIO;
using testing_support::TemporaryFolder;

// Programs hold expressions while the fixtures build values, so each value is quoted back. Level 0
// means that no binder surrounds it; named constants such as z may still occur.
E expr(const ev::V& v) { return quote<Builtin>(noProvenance, Lv(0), v); }

// Only the annotation makes a declaration a property. The type is the same boolean one for every
// body, even a tensor, so the positions expected below come from the body's shape.
Decl function(const std::string& name, const ev::V& body, bool property) {
  std::vector<syntax::Annotation> annotations;
  if (property) annotations.push_back(syntax::AnnProperty);
  return syntax::DefFunction<E>{noProvenance, syntax::userIdentifier(name), annotations, expr(ev::boolType()), expr(body)};
}

struct Fixture {
  TemporaryFolder tmp;
  RecordingLogger logger{LoggingLevel::MinDetail};
  RecordingStdIO console;
  Resources resources;
  fs::path out;

  Fixture() {
    resources.specification = (tmp.path() / "spec.qlx").string();
    std::ofstream(resources.specification) << "x";
    // Neither "out" nor "nested" is made here, so the compile has to create the missing parents as
    // well.
    out = tmp.path() / "out" / "nested";
  }
  void compile(const CoreProg& program, bool toFolder = true) {
    compileToQueries(logger, console, queryFormats(QueryFormatID::MarabouQueries), program, resources,
                     toFolder ? std::optional<fs::path>(out) : std::nullopt);
  }
  // Messages of inner passes are indented, so the prefix is matched on the trimmed text; the order
  // of logging is kept.
  std::vector<std::string> passes(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& m : logger.trimmed())
      if (m.rfind(prefix, 0) == 0) found.push_back(m);
    return found;
  }
};

TEST(CompileToQueries, NoPropertyIsAnErrorAfterTheFolderIsMade) {
  Fixture fx;
  try {
    // The only declaration lacks the property annotation. The error is raised after the folder is
    // made but before anything is put into it.
    fx.compile({function("f", ev::boolean(true), false)});
    ADD_FAILURE() << "no error";
  } catch (const CompileError& e) {
    EXPECT_NE(e.as<errors::NoPropertiesFound>(), nullptr);
  }
  ASSERT_TRUE(fs::is_directory(fx.out));
  EXPECT_TRUE(fs::is_empty(fx.out));
}

TEST(CompileToQueries, PropertiesAreNumberedAndTensorsSplitInnermostFirst) {
  Fixture fx;
  // A stale index and result of an earlier run.
  fs::create_directories(fx.out);
  std::ofstream(specificationCacheIndexFileName(fx.out)) << "stale";
  std::ofstream(fx.out / "p.qlx-result") << "True";

  // Two rows of three give six positions. Names put the innermost index first, so 'q!2!1' is
  // column 2 of row 1, and the columns run fastest.
  ev::V grid = ev::bools({2, 3}, {true, false, true, false, true, false});
  fx.compile({function("p", ev::boolean(true), true), function("f", ev::boolean(false), false), function("q", grid, true),
              function("empty", ev::bools({0}, {}), true)});

  // A result left by an earlier run would not belong to the new plan, so compiling must remove it.
  EXPECT_FALSE(fs::exists(fx.out / "p.qlx-result"));
  EXPECT_EQ(fx.passes("Starting property 'q!"),
            (std::vector<std::string>{"Starting property 'q!0!0'", "Starting property 'q!1!0'", "Starting property 'q!2!0'",
                                      "Starting property 'q!0!1'", "Starting property 'q!1!1'", "Starting property 'q!2!1'"}));
  EXPECT_EQ(fx.passes("Starting compilation of properties").size(), 1u);
  // The declaration's pass (its identifier as printed), then inside it the position's (the bare name).
  std::vector<std::string> properties = fx.passes("Starting property ");
  ASSERT_GE(properties.size(), 2u);
  EXPECT_THAT(properties[0], testing::EndsWith("p'"));
  EXPECT_EQ(properties[1], "Starting property 'p'");
  EXPECT_TRUE(fs::exists(fx.out / "p.qlx-plan"));
  EXPECT_TRUE(fs::exists(fx.out / "q!2!1.qlx-plan"));
  // One warning for p, six for q and none for the empty vector; f is no property and adds nothing.
  EXPECT_EQ(fx.logger.warnings.size(), 7u);  // every position is decided

  SpecificationCacheIndex index = readSpecificationCacheIndex(fx.console, specificationCacheIndexFileName(fx.out));
  ASSERT_EQ(index.properties.size(), 3u);
  EXPECT_EQ(index.properties[0].first, "p");
  const auto& p = std::get<SingleProperty<EmptyPayload>>(index.properties[0].second.value);
  EXPECT_EQ(p.address.propertyID, 0);
  const auto& q = std::get<MultiPropertyEntries<EmptyPayload>>(index.properties[1].second.value);
  // The index nests from the outermost dimension, unlike the names: entries[1] is row 1 and
  // entries[2] within it is column 2, whose address is {2, 1}.
  ASSERT_EQ(q.entries.size(), 2u);
  const auto& row1 = std::get<MultiPropertyEntries<EmptyPayload>>(q.entries[1].value);
  ASSERT_EQ(row1.entries.size(), 3u);
  const auto& q21 = std::get<SingleProperty<EmptyPayload>>(row1.entries[2].value);
  // q has number 1 although f stands between it and p, so only properties advance the counter.
  EXPECT_EQ(q21.address.propertyID, 1);
  EXPECT_EQ(q21.address.propertyIndices, (std::vector<std::int64_t>{2, 1}));
  // An empty vector is still a property, with no position, and advances the counter.
  EXPECT_TRUE(std::get<MultiPropertyEntries<EmptyPayload>>(index.properties[2].second.value).entries.empty());
}

TEST(CompileToQueries, WithoutAFolderNothingIsWritten) {
  Fixture fx;
  // Without a folder the property is still compiled, but no output directory may appear.
  fx.compile({function("p", ev::boolean(true), true)}, false);
  EXPECT_FALSE(fs::exists(fx.out));
}

TEST(CompileToQueries, AFailureLeavesEarlierPlansAndNoIndex) {
  Fixture fx;
  fs::create_directories(fx.out);
  std::ofstream(specificationCacheIndexFileName(fx.out)) << "stale";
  // The second position is a pointwise comparison with an unknown constant, which cannot be compiled.
  Decl z = syntax::DefAbstract<E>{noProvenance, syntax::userIdentifier("z"), syntax::PostulateDef{}, expr(ev::ratType())};
  // This is the scalar comparison 1 <= z. As z is declared without a value, the comparison cannot
  // be decided, and z is neither a quantified variable nor a network output.
  ev::V bad = fromBoolValue(VCompareRatTensorPointwise{
      syntax::ComparisonOp::Le, TensorOp2Args<ev::V>{ev::dims({}), ev::rat(1), ev::V::VFreeVar(syntax::userIdentifier("z"))}});
  // The good element comes first, so its plan is already on disk when the second one fails.
  ev::V vec = ev::stackOf(ev::boolType(), 2, {}, {ev::boolean(true), bad});
  EXPECT_ANY_THROW(fx.compile({z, function("p", vec, true)}));
  EXPECT_TRUE(fs::exists(fx.out / "p!0.qlx-plan"));
  EXPECT_FALSE(fs::exists(fx.out / "p!1.qlx-plan"));
  // The stale index has to go before the new files are written; otherwise a failed run would leave
  // an old index beside new plans.
  EXPECT_FALSE(fs::exists(specificationCacheIndexFileName(fx.out)));
}

}  // namespace
}  // namespace quorlan::drivertest
