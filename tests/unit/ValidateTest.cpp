// The validate mode run through the entry on fixture folders: the three statuses in text and JSON,
// the order in which result files are read and decided, and the failures that end the run.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Quorlan.hpp"
#include "Resource/Integrity.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

namespace quorlan::modestest {
namespace {

namespace fs = std::filesystem;
using testing_support::RecordingStdIO;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

// One run of `quorlan validate -c <folder> [-j]` with both process streams captured.
struct ValidateRun {
    // Starts at a value no case expects, so a run whose code was never assigned cannot pass for a
    // 0 or a 1.
    int code = -1;
    std::string out;
    std::string err;  // the process's standard error, then the console's
};

// Runs the program inside the test process. Output can leave by two ways, the process's own
// streams and the console object, so both are collected and joined; a test that expects an empty
// stream covers both ways at once.
ValidateRun runValidate(const fs::path& folder, bool json = false) {
    std::vector<std::string> args{"validate", "-c", folder.string()};
    if (json) args.push_back("-j");
    RecordingStdIO console;
    ValidateRun run;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both captures begin before this call and are taken back right after it. GoogleTest allows
    // one capture of a stream at a time, so a run has to end its captures before the next run
    // starts.
    run.code = mainWithArgsAndExitCode(console, args);
    run.err = ::testing::internal::GetCapturedStderr() + console.err;
    run.out = ::testing::internal::GetCapturedStdout() + console.out;
    return run;
}

// A compiled folder: a specification, a network and a dataset beside it, and an index recording
// them by absolute path with properties `safe` (single) and `robust` (a tensor of two).
class ValidateFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The three files must be written before the index is filled in, because record() hashes
        // what is on disk at that moment. After SetUp the stored hashes and the contents agree,
        // and no result file exists yet.
        writeFile(folder / "spec.qlx", "@property\nsafe : Bool\n");
        writeFile(folder / "net.tnet", "input 2\noutput 1\n");
        // The explicit length keeps the zero bytes: built from the literal alone, the string would
        // end at its first byte and be empty.
        writeFile(folder / "data.idx", std::string("\0\0\x08\x01\0\0\0\x01\x07", 9));
        index.resourcesIntegrityInfo = ResourcesIntegrityInfo{
            record("specification", "spec.qlx"), {record("f", "net.tnet")}, {record("d", "data.idx")}, {{"eps", "0.1"}}};
        auto leaf = [](std::vector<std::int64_t> indices, std::string name, std::int64_t id) {
            return singleProperty(PropertyAddress{id, std::move(name), std::move(indices)}, EmptyPayload{});
        };
        // Both elements of robust share the name and the identifier 1 and differ in their index,
        // which is what tells their result files apart.
        index.properties = {{"safe", leaf({}, "safe", 0)},
                            {"robust", multiProperty<EmptyPayload>({leaf({0}, "robust", 1), leaf({1}, "robust", 1)})}};
        writeIndex();
    }

    ResourceIntegrityInfo record(const std::string& name, const std::string& file) const {
        const std::string path = (folder / file).string();
        return ResourceIntegrityInfo{name, path, hashFileContents(path)};
    }

    // A run reads the index file and not the member, so a test that edits `index` has to call this
    // again before the edit can take effect.
    void writeIndex() {
        RecordingStdIO console;
        writeSpecificationCache(console, folder.path(), index);
    }

    // The result files of safe, robust!0 and robust!1; an absent text writes no file.
    void results(const std::optional<std::string>& safe, const std::optional<std::string>& robust0,
                 const std::optional<std::string>& robust1) {
        // The old file is removed even when a new text follows. Without this, a case with an
        // absent text would still find the file that the case before it had written.
        for (const auto& [name, text] : {std::pair{"safe", safe}, {"robust!0", robust0}, {"robust!1", robust1}}) {
            fs::remove(folder / (std::string(name) + ".qlx-result"));
            if (text) writeFile(folder / (std::string(name) + ".qlx-result"), *text);
        }
    }

    std::string path(const std::string& file) const { return (folder / file).string(); }

    TemporaryFolder folder;
    SpecificationCacheIndex index;
};

TEST_F(ValidateFolder, StoredResultsGiveTheStatusOrEndTheRun) {
    using R = std::optional<std::string>;
    struct Case {
        std::string name;
        R safe, robust0, robust1;
        int code;
        std::string out;
        std::string err;
    };
    // The path appears twice in the report: once in the sentence and once in the system's error
    // below it.
    auto unreadable = [&](const std::string& file) {
        return "Unable to read the verification result from file '" + path(file) + "'\n  error: " + path(file) +
               ": No such file or directory\n";
    };
    // The cases pin two phases. A missing robust!1 ends the run although safe is already False, so
    // the files are read before any is decided. The decision then goes in order and stops at the
    // first False: with False, maybe, True the malformed text is never parsed, while True, maybe,
    // False reaches it and fails.
    const std::vector<Case> cases{
        {"all true", "True", " True\n", "(True)", 0, "Status: verified\n", ""},
        {"one element false", "True", "True", "False\n", 0, "Status: unverified\n", ""},
        {"false before a malformed result", "False", "maybe", "True", 0, "Status: unverified\n", ""},
        {"malformed before a false result", "True", "maybe", "False", 1, "",
         "Unable to parse the verification result in file '" + path("robust!0.qlx-result") +
             "': expected True or False.\n"},
        {"false before a missing result", "False", "True", std::nullopt, 1, "",
         unreadable("robust!1.qlx-result")},
        {"compiled, never verified", std::nullopt, std::nullopt, std::nullopt, 1, "",
         unreadable("safe.qlx-result")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results(c.safe, c.robust0, c.robust1);
        const ValidateRun run = runValidate(folder.path());
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// With no properties there is nothing that could be false, so the status is verified without a
// result file. The parameter summaries are changed in value and number, and neither change makes
// the status unknown.
TEST_F(ValidateFolder, NoPropertiesIsVerifiedAndParametersNeverCount) {
    index.properties.clear();
    index.resourcesIntegrityInfo.parameterSummaries = {{"eps", "edited by hand"}, {"new", "1"}};
    writeIndex();
    const ValidateRun run = runValidate(folder.path());
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "Status: verified\n");

    const ValidateRun json = runValidate(folder.path(), true);
    EXPECT_EQ(json.code, 0);
    EXPECT_EQ(json.out, "{\n  \"tag\": \"Verified\"\n}\n");
    EXPECT_EQ(run.err + json.err, "");
}

// A changed or missing resource gives the status unknown, which is still a successful run: exit
// code 0 and nothing on standard error. The steps build on each other, each starting from the
// folder the one before it left.
TEST_F(ValidateFolder, ChangedResourcesGiveUnknownWithoutReadingResults) {
    // No result file exists: an intact folder would fail, so a status proves none was read.
    writeFile(folder / "net.tnet", "input 2\noutput 1\n# appended\n");
    const ValidateRun altered = runValidate(folder.path());
    EXPECT_EQ(altered.code, 0);
    EXPECT_EQ(altered.err, "");
    EXPECT_EQ(altered.out,
              "Status: unknown\n\nThe following resources have been altered since verification was last run:\n\n  f (" +
                  path("net.tnet") + ")\n\nTo fix this problem, use Quorlan to re-verify the specification.\n");

    const ValidateRun json = runValidate(folder.path(), true);
    EXPECT_EQ(json.code, 0);
    // The hash in the report is the recorded one, taken in SetUp before the network was edited,
    // and not the hash of the file as it is now.
    EXPECT_EQ(json.out, "{\n  \"tag\": \"IntegrityError\",\n  \"contents\": {\n    \"tag\": \"AlteredResources\",\n"
                        "    \"contents\": [\n      {\n        \"name\": \"f\",\n        \"filePath\": \"" +
                            path("net.tnet") + "\",\n        \"fileHash\": " +
                            std::to_string(index.resourcesIntegrityInfo.networkSummaries[0].fileHash) +
                            "\n      }\n    ]\n  }\n}\n");

    // A missing dataset is reported alone, though the network is altered too.
    fs::remove(folder / "data.idx");
    const ValidateRun missing = runValidate(folder.path());
    EXPECT_EQ(missing.code, 0);
    EXPECT_EQ(missing.out, "Status: unknown\n\nThe following resources cannot not be found:\n\n  d (" + path("data.idx") +
                               ")\n\nTo fix this problem, either move the missing files back to the location above or "
                               "use Quorlan to re-compile the specification with the new location.\n");

    // An edited specification names itself.
    writeFile(folder / "data.idx", std::string("\0\0\x08\x01\0\0\0\x01\x07", 9));
    // The network gets back its first bytes, so its hash matches the index again and the
    // specification is the one difference left. One more newline there is enough to change its
    // hash.
    writeFile(folder / "net.tnet", "input 2\noutput 1\n");
    writeFile(folder / "spec.qlx", "@property\nsafe : Bool\n\n");
    const ValidateRun spec = runValidate(folder.path());
    EXPECT_EQ(spec.code, 0);
    EXPECT_NE(spec.out.find("\n  specification (" + path("spec.qlx") + ")\n"), std::string::npos) << spec.out;
}

TEST(ValidateIndex, UnreadableOrUndecodableIndexEndsTheRunWithNothingOnStandardOutput) {
    TemporaryFolder folder;
    const std::string indexPath = (folder.path() / ".qlx-cache-index").string();
    const ValidateRun missing = runValidate(folder.path());
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    // Searching backwards from position 0 can match at the start only, so this checks a prefix.
    // The rest of the message, with the underlying error, is left open.
    EXPECT_EQ(missing.err.rfind("Unable to read the verification cache from file '" + indexPath + "'", 0), 0u)
        << missing.err;

    // This text is well-formed JSON but lacks the integrity record, so the run gets past reading
    // and parsing and fails in decoding.
    writeFile(folder / ".qlx-cache-index", "{\"properties\": []}");
    const ValidateRun undecodable = runValidate(folder.path());
    EXPECT_EQ(undecodable.code, 1);
    EXPECT_EQ(undecodable.out, "");
    EXPECT_EQ(undecodable.err.rfind("Unabled to decode the verification cache from file '" + indexPath + "'", 0), 0u)
        << undecodable.err;
}

}  // namespace
}  // namespace quorlan::modestest
