/*
 * Tests how files used by a run are fingerprinted and later compared with their records. Hashes of
 * file contents are stored in ResourceIntegrityInfo records, one for each specification, network
 * or dataset. The check hashes the file at the stored path again and reports it as unchanged,
 * altered or missing. Most tests create real files in a temporary folder, make records from them,
 * then change or remove the files and check again. The last tests turn records back into plain
 * resources.
 */
#include "Resource/Integrity.hpp"

#include <gtest/gtest.h>

#include "Backend/Prelude/TestServices.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Hash.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;
using testing_support::RecordingStdIO;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

// These values are stored in cache indexes: they must never change.
TEST(ResourceHash, PinnedValues) {
    TemporaryFolder folder;
    const std::vector<std::pair<std::string, std::int64_t>> cases{
        {"", 5558979605539197941},
        {"a", -1964608642901874691},
        {"std", -9102264040525091503},
    };
    for (const auto& [contents, expected] : cases) {
        // The same path is rewritten for each case, so the results can differ through the contents
        // alone.
        writeFile(folder / "f", contents);
        EXPECT_EQ(hashFileContents(folder / "f"), expected) << contents;
    }
}

TEST(ResourceHash, ChunkedReadingEqualsTheHashOfTheWholeContent) {
    TemporaryFolder folder;
    std::string contents;
    // Since 7 is odd, every run of 256 bytes holds each byte value once, including zero and line
    // ends. A reader that stops at a zero or translates line ends would give another hash.
    for (int i = 0; i < 200000; ++i) contents += static_cast<char>(i * 7 % 256);
    writeFile(folder / "big.onnx", contents);
    EXPECT_EQ(hashFileContents(folder / "big.onnx"), platform::fileHash(contents));
}

TEST(ResourceHash, UnreadableFilesThrow) {
    TemporaryFolder folder;
    EXPECT_THROW(hashFileContents(folder / "none"), fs::filesystem_error);
    EXPECT_THROW(hashFileContents(folder.path()), fs::filesystem_error);
}

class ResourceIntegrityCheck : public testing::Test {
protected:
    // Writes the file before hashing it, so the returned record matches the disk until the test
    // touches the file.
    ResourceIntegrityInfo record(const std::string& name, const std::string& contents) {
        fs::path path = folder / (name + ".bin");
        writeFile(path, contents);
        return ResourceIntegrityInfo{name, path.string(), hashFileContents(path)};
    }
    TemporaryFolder folder;
};

TEST_F(ResourceIntegrityCheck, StatusOfOneFile) {
    ResourceIntegrityInfo same = record("same", "abc");
    EXPECT_EQ(checkResourceIntegrity(same), ResourceIntegrityStatus::Unchanged);

    // An empty file has a valid hash like any other, so going from no content to one byte counts
    // as a change.
    ResourceIntegrityInfo altered = record("altered", "");
    writeFile(altered.filePath, "x");
    EXPECT_EQ(checkResourceIntegrity(altered), ResourceIntegrityStatus::Altered);

    ResourceIntegrityInfo deleted = record("deleted", "abc");
    fs::remove(deleted.filePath);
    EXPECT_EQ(checkResourceIntegrity(deleted), ResourceIntegrityStatus::Missing);

    // Something other than a file at the stored path counts as missing and does not raise an
    // error, although hashFileContents throws for a folder.
    ResourceIntegrityInfo folderInTheWay = record("folder", "abc");
    fs::remove(folderInTheWay.filePath);
    fs::create_directory(folderInTheWay.filePath);
    EXPECT_EQ(checkResourceIntegrity(folderInTheWay), ResourceIntegrityStatus::Missing);

    // Records are found by their stored path only: the same bytes elsewhere do not count.
    ResourceIntegrityInfo moved = record("moved", "abc");
    fs::rename(moved.filePath, folder / "elsewhere.bin");
    EXPECT_EQ(checkResourceIntegrity(moved), ResourceIntegrityStatus::Missing);

    // The name plays no part.
    ResourceIntegrityInfo renamed = same;
    renamed.name = "other";
    EXPECT_EQ(checkResourceIntegrity(renamed), ResourceIntegrityStatus::Unchanged);
}

TEST_F(ResourceIntegrityCheck, MissingWinsOverAlteredAndKeepsTheOrder) {
    ResourcesIntegrityInfo info{record("specification", "spec"),
                                {record("f", "f"), record("g", "g")},
                                {record("d", "d")},
                                {{"p", "1"}}};
    EXPECT_EQ(checkIntegrityOfResources(info), std::nullopt);

    // One altered file and nothing missing: the error lists just that record.
    writeFile(info.networkSummaries[0].filePath, "changed");
    EXPECT_EQ(checkIntegrityOfResources(info), (ResourceIntegrityError{AlteredResources{{info.networkSummaries[0]}}}));

    // Now f is altered and g is gone. Only the missing file is reported, and the altered one is
    // left out of the error.
    fs::remove(info.networkSummaries[1].filePath);
    EXPECT_EQ(checkIntegrityOfResources(info), (ResourceIntegrityError{MissingResources{{info.networkSummaries[1]}}}));

    // The dataset is removed before the specification, yet the expected list starts with the
    // specification. The order follows the kinds of resource, not the order in which files
    // vanished.
    fs::remove(info.datasetSummaries[0].filePath);
    fs::remove(info.specificationSummary.filePath);
    EXPECT_EQ(checkIntegrityOfResources(info),
              (ResourceIntegrityError{MissingResources{
                  {info.specificationSummary, info.networkSummaries[1], info.datasetSummaries[0]}}}));

    // The underlying check returns both lists at once. Each keeps the order of the input, so d
    // comes before g among the missing while f stands alone as altered.
    auto [missing, altered] = checkResourcesIntegrity(
        {info.datasetSummaries[0], info.networkSummaries[0], info.networkSummaries[1]});
    EXPECT_EQ(missing, (std::vector{info.datasetSummaries[0], info.networkSummaries[1]}));
    EXPECT_EQ(altered, (std::vector{info.networkSummaries[0]}));
    EXPECT_EQ(checkResourcesIntegrity({}), (std::pair<std::vector<ResourceIntegrityInfo>, std::vector<ResourceIntegrityInfo>>{}));
}

TEST_F(ResourceIntegrityCheck, ParametersAreNeverLookedAt) {
    // The value reads like a path that does not exist and the other one is empty; neither may be
    // looked up on disk.
    ResourcesIntegrityInfo info{record("specification", "spec"), {}, {}, {{"p", "no such file"}, {"q", ""}}};
    EXPECT_EQ(checkIntegrityOfResources(info), std::nullopt);
}

TEST_F(ResourceIntegrityCheck, MakingRecordsHashesEveryFileInOrder) {
    fs::path spec = folder / "s.qlx";
    writeFile(spec, "spec text");
    writeFile(folder / "b.onnx", "b");
    writeFile(folder / "a.onnx", "a");
    writeFile(folder / "d.idx", "");
    // Networks are listed as b and then a, but the records come out sorted by name, as does the
    // expected value below.
    Resources resources{spec.string(),
                        {{"b", (folder / "b.onnx").string()}, {"a", (folder / "a.onnx").string()}},
                        {{"d", (folder / "d.idx").string()}},
                        {{"eps", "0.5"}}};
    RecordingStdIO io;
    ResourcesIntegrityInfo info = generateResourcesIntegrityInfo(io, resources);
    EXPECT_EQ(info, (ResourcesIntegrityInfo{{"specification", spec.string(), platform::fileHash("spec text")},
                                            {{"a", (folder / "a.onnx").string(), platform::fileHash("a")},
                                             {"b", (folder / "b.onnx").string(), platform::fileHash("b")}},
                                            {{"d", (folder / "d.idx").string(), platform::fileHash("")}},
                                            {{"eps", "0.5"}}}));
    EXPECT_EQ(io.err, "");
    // Fresh records must pass the check at once, and turning them back must give the resources
    // they were made from, parameters included.
    EXPECT_EQ(checkIntegrityOfResources(info), std::nullopt);
    EXPECT_EQ(reparseResources(info), resources);
}

TEST_F(ResourceIntegrityCheck, AnUnreadableResourceEndsTheRunWithOneMessage) {
    fs::path spec = folder / "s.qlx";
    writeFile(spec, "spec");
    // Both the network and the dataset are unreadable, but the run ends at the first failure, so
    // only the network may appear in the message.
    Resources resources{spec.string(),
                        {{"a", "does-not-exist.onnx"}},
                        {{"d", (folder / "also-missing.idx").string()}},
                        {}};
    RecordingStdIO io;
    try {
        // The failure leaves as an ExitRequest carrying the exit code, and the explanation has
        // already been written to io by then.
        generateResourcesIntegrityInfo(io, resources);
        FAIL() << "expected an exit request";
    } catch (const platform::ExitRequest& request) {
        EXPECT_EQ(request.code, 1);
    }
    EXPECT_EQ(io.err,
              "Error occured while reading 'does-not-exist.onnx':\n"
              "  does-not-exist.onnx: No such file or directory\n");
    EXPECT_EQ(io.out, "");
}

TEST(ResourceIntegrity, RebuildingResources) {
    // When a name occurs twice the first record wins: n keeps first.onnx, and second.onnx is
    // dropped. The hashes 1, 2 and 3 play no part in the result.
    EXPECT_EQ(reparseResourceType({{"n", "first.onnx", 1}, {"m", "m.onnx", 2}, {"n", "second.onnx", 3}}),
              (std::map<std::string, std::string>{{"m", "m.onnx"}, {"n", "first.onnx"}}));
    EXPECT_TRUE(reparseResourceType({}).empty());

    // No file is created for these paths and the hashes are made up, so the rebuild has to work
    // from the records alone.
    ResourcesIntegrityInfo info{{"specification", "dir/s.qlx", 1},
                                {{"f", "f.onnx", 2}},
                                {{"d", "d.idx", 3}},
                                {{"eps", "0.1"}}};
    EXPECT_EQ(reparseResources(info), (Resources{"dir/s.qlx", {{"f", "f.onnx"}}, {{"d", "d.idx"}}, {{"eps", "0.1"}}}));
}

TEST(ResourceIntegrity, SupportedFileFormatsInKindOrder) {
    EXPECT_EQ(supportedFileFormats(ExternalResource::Network), std::vector<std::string>{".onnx"});
    EXPECT_EQ(supportedFileFormats(ExternalResource::Dataset), std::vector<std::string>{".idx"});
    // Parameters are given as values and not as files, so they have no file format to offer.
    EXPECT_TRUE(supportedFileFormats(ExternalResource::Parameter).empty());
}

}  // namespace
}  // namespace quorlan
