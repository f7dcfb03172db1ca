// The verify mode's folder road end to end: a compiled folder (index, plans and queries written by
// hand) verified by the real runner with the test verifier, then validated.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Data/DeBruijn.hpp"
#include "Quorlan.hpp"
#include "Resource/Integrity.hpp"
#include "Verify/Core.hpp"
#include "Verify/Specification.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

namespace quorlan::modestest {
namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::RecordingLogger;
using testing_support::RecordingStdIO;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

// Runs the program's verify and validate commands in process on a folder that the fixture writes
// by hand, then checks exit codes, captured text and result files. compileFor writes the query
// files, the plans and the index against a chosen network; verify and validate then pass that
// folder to runEntry, which gathers the output into an EntryOutcome. compileFor has to come before
// verify, because it records the hashes of the resource files as they stand at that moment.
struct EntryOutcome {
    // Starts outside the codes the tests expect, 0 and 1, so a code that was never stored cannot
    // pass for a real one.
    int code = -1;
    std::string out;
    std::string err;
};

// Text can leave by two routes, the process's own streams and the StdIO object passed in, so both
// are collected. The process text comes first in each string, whatever the order of writing was.
EntryOutcome runEntry(const std::vector<std::string>& args) {
    RecordingStdIO console;
    EntryOutcome run;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run.code = mainWithArgsAndExitCode(console, args);
    // Fetching the text also ends the capture, which the next call needs: GoogleTest allows one
    // capture per stream at a time.
    run.err = ::testing::internal::GetCapturedStderr() + console.err;
    run.out = ::testing::internal::GetCapturedStdout() + console.out;
    return run;
}

// The two properties of the verify example over f : Tensor Rat [2] -> Tensor Rat [1], on the box
// [0, 1]^2: nonNegative (f x ! 0 >= 0 everywhere, checked through its negation) and reachesOne
// (f x ! 0 >= 1 somewhere). Each is one query set of one query.
class CompiledFolder : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(work / "spec.qlx", "@network\nf : Tensor Rat [2] -> Tensor Rat [1]\n");
        // Read as two weights and a bias, this is 2*x0 - x1 - 0.5: -0.5 at (0, 0), so nonNegative
        // fails, and 1.5 at (1, 0), so reachesOne holds.
        writeFile(work / "affine.tnet", "input 2\noutput 1\ndense 1\n  2 -1 -0.5\n");
        // Here x0 + x1 is at least 0 on the whole box and 2 at (1, 1), so both properties hold.
        writeFile(work / "sum.tnet", "input 2\noutput 1\ndense 1\n  1 1 0\n");
        fs::create_directories(folder);
    }

    // Compiles the example by hand against the network file.
    void compileFor(const std::string& network) {
        const std::string networkPath = (work / network).string();
        // Both queries share these bounds. The text has this form whatever format says; format
        // changes just what the index records.
        const std::string box =
            "(declare-network f (declare-input f_X Real [2]) (declare-output f_Y Real [1]))\n"
            "(assert (>= f_X[0] 0.0))\n(assert (<= f_X[0] 1.0))\n(assert (>= f_X[1] 0.0))\n(assert (<= f_X[1] 1.0))\n";
        RecordingStdIO console;
        RecordingLogger logger;
        SpecificationCacheIndex index;
        // The hashes are taken now, so a later edit of either file makes it differ from the index.
        index.resourcesIntegrityInfo = ResourcesIntegrityInfo{
            {"specification", (work / "spec.qlx").string(), hashFileContents(work / "spec.qlx")},
            {{"f", networkPath, hashFileContents(networkPath)}},
            {},
            {}};
        // The flag says whether the query is the property's negation. A solution of f_Y[0] < 0 is
        // a counterexample and makes nonNegative False, while a solution of f_Y[0] >= 1 is a
        // witness and makes reachesOne True.
        const std::vector<std::pair<std::string, std::pair<bool, std::string>>> properties{
            {"nonNegative", {true, "(assert (< f_Y[0] 0.0))\n"}},
            {"reachesOne", {false, "(assert (>= f_Y[0] 1.0))\n"}},
        };
        std::int64_t id = 0;
        for (const auto& [name, query] : properties) {
            // The ids follow the list, 0 for nonNegative and 1 for reachesOne; the test of the log
            // rebuilds the same addresses from them.
            const PropertyAddress address{id++, name, {}};
            QueryMetaData meta;
            meta.queryAddress = {address, 1};
            // The answer's names stand for the network's input and output elements; no user
            // variable is rebuilt, so witnesses are empty.
            meta.variableStore.queryVariableMapping = {{"f_X[0]", NetworkIOElementVariable(Lv(0))},
                                                       {"f_X[1]", NetworkIOElementVariable(Lv(1))},
                                                       {"f_Y[0]", NetworkIOElementVariable(Lv(2))}};
            meta.metaNetwork = {MetaNetworkEntry{"f", NetworkContextInfo{networkPath, NetworkType{{{}, {2}}, {{}, {1}}}}}};
            writeFile(calculateQueryFileName(folder.string(), meta.queryAddress), box + query.second);
            writePropertyVerificationPlan(
                console, logger, folder, address,
                PropertyVerificationPlan{NonTrivial(Query(
                    QuerySet<QueryMetaData>{query.first, disjunctAllOf(std::vector<QueryMetaData>{meta})}))});
            index.properties.push_back({name, singleProperty(address, EmptyPayload{})});
        }
        index.queryFormat = format;
        // Written after the loop, which fills the index's list of properties.
        writeSpecificationCache(console, folder, index);
    }

    // The location is given outright, so the PATH plays no part; extra goes last, after the fixed
    // options.
    EntryOutcome verify(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"verify", "-s", folder.string(), "-v", "TestVerifier", "-l", QUORLAN_TEST_VERIFIER};
        args.insert(args.end(), extra.begin(), extra.end());
        return runEntry(args);
    }
    EntryOutcome validate() { return runEntry({"validate", "-c", folder.string()}); }
    std::string result(const std::string& name) { return readFile(folder / (name + ".qlx-result")); }

    TemporaryFolder work;
    // Must stay below work, since members are initialised in the order of declaration and this one
    // reads work.
    fs::path folder = work / "c";
    // The query format that the index records.
    std::optional<QueryFormatID> format = QueryFormatID::VNNLibQueries;
};

// Two runs over one folder: the first must leave a falsified property, the second must replace
// that result after compiling for the other network.
TEST_F(CompiledFolder, FalsifiedAndProvedPropertiesAreStoredAndValidated) {
    compileFor("affine.tnet");
    EntryOutcome run = verify();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("Verifying properties:\n")) << run.out;
    EXPECT_EQ(result("nonNegative"), "False");
    EXPECT_EQ(result("reachesOne"), "True");
    // One False among the results is enough for this status, though reachesOne is True.
    EXPECT_EQ(validate().out, "Status: unverified\n");

    // The extra arguments come after the network and the query, split at the blanks.
    compileFor("sum.tnet");
    const std::string log = (work / "runs.txt").string();
    // The blanks before, between and after the words, a tab among them, must vanish: two arguments
    // reach the verifier.
    run = verify({"-a", "  --log \t" + log + "   "});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string net = (work / "sum.tnet").string();
    auto query = [&](std::int64_t id, const std::string& name) {
        return calculateQueryFileName(folder.string(), QueryAddress{PropertyAddress{id, name, {}}, 1});
    };
    // One line for each verifier call, in the order of the properties in the index. The verifier
    // joins its arguments with single spaces.
    EXPECT_EQ(readFile(log), net + " " + query(0, "nonNegative") + " --log " + log + "\n" + net + " " +
                                 query(1, "reachesOne") + " --log " + log + "\n");
    EXPECT_EQ(result("nonNegative"), "True");
    EXPECT_EQ(result("reachesOne"), "True");
    EXPECT_EQ(validate().out, "Status: verified\n");
}

TEST_F(CompiledFolder, AlteredNetworkStopsTheRunBeforeAnyVerifierRuns) {
    compileFor("sum.tnet");
    // The added line leaves the weights alone, so it is the changed file contents that stop the
    // run.
    writeFile(work / "sum.tnet", "input 2\noutput 1\ndense 1\n  1 1 0\n# edited\n");
    const EntryOutcome run = verify();
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find("Resource error: The following resources have been altered"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(folder / "nonNegative.qlx-result"));
    EXPECT_FALSE(fs::exists(folder / "reachesOne.qlx-result"));
    const EntryOutcome status = validate();
    // For validate an altered resource is a status to report, not a failure.
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(status.out.starts_with("Status: unknown\n")) << status.out;
}

TEST_F(CompiledFolder, AVerifierThatCannotReadTheFolderStopsTheRunBeforeAnything) {
    const std::string absent = (work / "no-verifier-here").string();
    // Builds the whole expected message. The last two arguments offer the two ways out: a verifier
    // that reads this folder, or the target that suits the chosen verifier.
    auto refusal = [&](const std::string& folderFormat, const std::string& target, const std::string& verifier,
                       const std::string& reader, const std::string& suited) {
        return "The verification folder '" + folder.string() + "' holds queries in the " + folderFormat +
               " (compiled with `-t " + target + "`), which the " + verifier +
               " verifier cannot read. Verify it with `-v " + reader +
               "`, or compile the specification again with `-t " + suited + "` to verify it with " + verifier + ".\n";
    };
    struct Case {
        std::optional<QueryFormatID> format;
        std::string verifier;
        std::string refusal;  // empty: the run goes on
    };
    // The Marabou cases that go on also start the test verifier's executable.
    const std::vector<Case> cases = {
        {QueryFormatID::VNNLibQueries, "TestVerifier", ""},
        {QueryFormatID::MarabouQueries, "Marabou", ""},
        {QueryFormatID::VNNLibQueries, "Marabou",
         refusal("VNNLib query format", "VNNLibQueries", "Marabou", "TestVerifier", "MarabouQueries")},
        {QueryFormatID::MarabouQueries, "TestVerifier",
         refusal("Marabou query format", "MarabouQueries", "TestVerifier", "Marabou", "VNNLibQueries")},
        // A folder from before the index recorded its format is not checked.
        {std::nullopt, "Marabou", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verifier + (c.format ? " on " + show(*c.format) : " on an older index"));
        // Has to be set before compileFor, which copies it into the index.
        format = c.format;
        compileFor("sum.tnet");
        const std::string log = (work / "runs.txt").string();
        // The cases share one folder, so the log and the result of an earlier case must go, or the
        // existence checks below would see them.
        fs::remove(log);
        fs::remove(folder / "reachesOne.qlx-result");
        // A refused folder is refused before the verifier is looked for, which is not there.
        const EntryOutcome run =
            runEntry({"verify", "-s", folder.string(), "-v", c.verifier, "-l",
                      c.refusal.empty() ? QUORLAN_TEST_VERIFIER : absent, "-a", "--log " + log});
        if (c.refusal.empty()) {
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_TRUE(fs::exists(log));
            EXPECT_TRUE(fs::exists(folder / "reachesOne.qlx-result"));
        } else {
            EXPECT_EQ(run.code, 1);
            // Compared whole, with nothing on standard output: the refusal is the run's entire
            // text.
            EXPECT_EQ(run.err, c.refusal);
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(fs::exists(log));
            EXPECT_FALSE(fs::exists(folder / "reachesOne.qlx-result"));
        }
    }
}

}  // namespace
}  // namespace quorlan::modestest
