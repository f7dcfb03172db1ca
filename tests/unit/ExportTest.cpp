// The compile options that the export mode builds from a cache index written by a compile run.

#include <gtest/gtest.h>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile.hpp"
#include "Export.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

namespace quorlan {
namespace {

using testing_support::RecordingStdIO;
using testing_support::TemporaryFolder;

// The index is written to a temporary folder and read back before the options are built from it,
// so a field lost or altered in the cache file shows up as a difference from the expected options.
TEST(ExportTest, CompileOptionsFromTheIndex) {
  SpecificationCacheIndex index;
  index.resourcesIntegrityInfo.specificationSummary = {"specification", "specs/spec.qlx", 7};
  // Two records of one name: the first wins.
  index.resourcesIntegrityInfo.networkSummaries = {{"f", "f1.onnx", 1}, {"f", "f2.onnx", 2}, {"g", "g.onnx", 3}};
  index.resourcesIntegrityInfo.datasetSummaries = {{"d", "d.idx", 4}};
  index.resourcesIntegrityInfo.parameterSummaries = {{"eps", "0.1"}, {"n", "3"}};
  // "second" comes twice and ahead of "first" so that sorting or removing duplicates would be
  // noticed: the three names are expected as recorded, unlike the networks, where the second "f"
  // is dropped.
  for (const char* name : {"second", "first", "second"})
    index.properties.push_back({name, singleProperty(PropertyAddress{0, name, {}}, EmptyPayload{})});
  // The expected target is Rocq, taken from the export options; this format does not appear in the
  // expected value.
  index.queryFormat = QueryFormatID::MarabouQueries;

  TemporaryFolder folder;
  RecordingStdIO console;
  writeSpecificationCache(console, folder.path(), index);
  const SpecificationCacheIndex read =
      readSpecificationCacheIndex(console, specificationCacheIndexFileName(folder.path()));

  // A path with "..", a space and a trailing slash must come out character for character, so it
  // may not be normalised on the way.
  const ExportOptions options{ITP::Rocq, "some/../cache dir/", std::string("out/M.v"), std::string("M")};
  const CompileOptions expected{Target(ITP::Rocq),
                                "specs/spec.qlx",
                                {"second", "first", "second"},
                                {{"f", "f1.onnx"}, {"g", "g.onnx"}},
                                {{"d", "d.idx"}},
                                {{"eps", "0.1"}, {"n", "3"}},
                                std::string("out/M.v"),
                                std::string("M"),
                                std::string("some/../cache dir/"),
                                false};
  EXPECT_EQ(exportCompileOptions(read, options), expected);

  // No recorded property: every declaration is compiled; no output: standard output.
  index.properties.clear();
  // This call takes the index in memory, since the copy read above still holds its three
  // properties.
  const CompileOptions all = exportCompileOptions(index, ExportOptions{ITP::Agda, "c", std::nullopt, std::nullopt});
  EXPECT_TRUE(all.declarationsToCompile.empty());
  EXPECT_EQ(all.target, Target(ITP::Agda));
  EXPECT_EQ(all.output, std::nullopt);
  EXPECT_EQ(all.verificationCache, std::string("c"));
}

}  // namespace
}  // namespace quorlan
