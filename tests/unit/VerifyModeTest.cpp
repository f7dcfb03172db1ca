// The verify mode's own work: choosing the road, locating the verifier, splitting the verifier
// arguments, the temporary folder of a run without a cache folder, and the settings and options it
// hands to the compile mode and the runner (both replaced here by recording stand-ins).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Backend/Prelude/Target.hpp"
#include "Backend/Prelude/TestServices.hpp"
#include "Compile.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Verify.hpp"
#include "Verify/Specification/VerifierSettings.hpp"
#include "VerifyMode.hpp"

namespace quorlan::modestest {
namespace {

namespace fs = std::filesystem;
using testing_support::RecordingStdIO;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

// Checks how a verify run is steered, from the choice of road by path to the settings the runner
// receives. The first tests call the mode's helper functions directly, several of them on small
// file trees; the VerifyModeRun fixture then calls verifyWith with two recording lambdas, so that
// what would be compiled or run lands in compiles and runs. Many tests change process-wide state,
// the current folder and environment variables, through scoped objects. Relative paths such as
// bin/testVerifier therefore refer to the test's own temporary folder.
void makeExecutable(const fs::path& path, bool executable = true) {
    writeFile(path, "#!/bin/sh\n");
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// Runs the rest of the test in another current folder, and returns to the old one.
class ScopedCurrentFolder {
public:
    // old_ is read in the initialiser list, before the body changes the folder.
    explicit ScopedCurrentFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
    // Declared after the TemporaryFolder it enters, this object is destroyed first, so the process
    // has left the folder before that one's destructor runs.
    ~ScopedCurrentFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

// The names in the folder, sorted.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// An index inside the folder decides first, so x.qlx with an index is a Folder in spite of its
// extension. Without one the extension alone decides: missing.qlx is a File although nothing
// exists there.
TEST(VerifyRoadChoice, IndexFirstThenExactExtension) {
    TemporaryFolder folder;
    ScopedCurrentFolder here(folder.path());
    fs::create_directories("compiled");
    writeFile("compiled/.qlx-cache-index", "{}");
    fs::create_directories("x.qlx");
    writeFile("x.qlx/.qlx-cache-index", "{}");
    // A folder that bears the index's name does not count as an index.
    fs::create_directories("indexIsFolder/.qlx-cache-index");
    // A folder without an index, but with the right extension, still takes the file road; written
    // as empty.qlx/ it has no extension and is Invalid.
    fs::create_directories("empty.qlx");
    fs::create_directories("dir");
    const std::vector<std::pair<std::string, VerifyRoad>> cases{
        {"compiled", VerifyRoad::Folder},
        {"compiled/", VerifyRoad::Folder},
        {"x.qlx", VerifyRoad::Folder},
        {"empty.qlx", VerifyRoad::File},
        {"missing.qlx", VerifyRoad::File},
        {"a/b.qlx", VerifyRoad::File},
        {".qlx", VerifyRoad::File},
        {"indexIsFolder", VerifyRoad::Invalid},
        {"dir", VerifyRoad::Invalid},
        {"dir/", VerifyRoad::Invalid},
        {"empty.qlx/", VerifyRoad::Invalid},
        {"notes.txt", VerifyRoad::Invalid},
        {"spec.QLX", VerifyRoad::Invalid},
        {"spec.qlx.bak", VerifyRoad::Invalid},
        {"", VerifyRoad::Invalid},
    };
    for (const auto& [path, road] : cases) EXPECT_EQ(chooseVerifyRoad(path), road) << "'" << path << "'";
}

// The rule differs from std::filesystem::path::extension, which gives nothing for a name such as
// .qlx or .hidden whose single dot comes first. A trailing slash leaves an empty last component,
// hence no extension.
TEST(VerifyRoadChoice, ExtensionIsTheLastDotSuffixOfTheLastComponent) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a/b.qlx", ".qlx"}, {".qlx", ".qlx"}, {"a.qlx/", ""},      {"a.b/c", ""},
        {"a.tar.gz", ".gz"}, {"noext", ""},    {"a/.hidden", ".hidden"}, {"end.", "."},
    };
    for (const auto& [path, extension] : cases) EXPECT_EQ(pathExtension(path), extension) << path;
}

// Besides blanks, tabs and newlines, the no-break, em and ideographic spaces also separate words.
// Quotes are ordinary characters, so "a b" in quotes becomes two words that each keep one quote.
TEST(VerifierArgs, SplitAtRunsOfWhiteSpaceWithoutQuoting) {
    // The last row holds a two-byte letter and a byte that is not valid UTF-8; both must come
    // through unchanged, as parts of words.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"  x   y ", {"x", "y"}},
        {"", {}},
        {"  ", {}},
        {"a\tb\nc", {"a", "b", "c"}},
        {"a\u00A0b\u2003c\u3000", {"a", "b", "c"}},
        {"--log runs.txt", {"--log", "runs.txt"}},
        {"\"a b\"", {"\"a", "b\""}},
        {"caf\u00E9 \xff", {"caf\u00E9", "\xff"}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(splitVerifierArgs(text), words) << text;
}

// The search goes through the entries from left to right and returns the entry joined with the
// name, so a relative entry gives a relative result.
TEST(VerifierSearch, FirstExecutableRegularFileAlongThePath) {
    TemporaryFolder folder;
    ScopedCurrentFolder here(folder.path());
    fs::create_directories("bin");
    fs::create_directories("other");
    fs::create_directories("noexec");
    // A folder usually carries execute permission too, so a check of permissions alone would take
    // this for the program.
    fs::create_directories("dirbin/testVerifier");
    makeExecutable("bin/testVerifier");
    makeExecutable("other/testVerifier");
    makeExecutable("noexec/testVerifier", false);
    fs::create_directories("links");
    // The target is absolute because a relative one would be resolved from links, not from the
    // current folder.
    fs::create_symlink(folder.path() / "other/testVerifier", "links/testVerifier");
    const std::string absolute = (folder.path() / "other").string();

    // Traced for the first row: noexec has the file without execute permission, dirbin has a
    // folder of that name, bin matches, and other is not needed. The links row returns the link's
    // own path, not its target.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {"noexec:dirbin:bin:other", "bin/testVerifier"},
        {absolute + ":bin", absolute + "/testVerifier"},
        {"links:bin", "links/testVerifier"},
        {"/nonexistent:noexec", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // Runs before testVerifier is put in the current folder, where the row with the empty PATH
    // might otherwise find it. An absent value is passed as a null pointer, as getenv gives for an
    // unset variable.
    for (const auto& [path, found] : cases) {
        EXPECT_EQ(searchExecutable("testVerifier", path ? path->c_str() : nullptr), found) << path.value_or("unset");
    }

    // An empty entry, first, last or in the middle, is the current folder.
    makeExecutable("testVerifier");
    // In the middle case bin also holds the program, but the empty entry stands before it and
    // wins. The result is spelled with ./ in front.
    for (const char* path : {":bin", "noexec::bin", "noexec:"}) {
        EXPECT_EQ(searchExecutable("testVerifier", path), "./testVerifier") << path;
    }
}

// Works on the text of the path: a relative location gets the current folder in front, then single
// dots and doubled slashes go.
TEST(VerifierLocation, AbsoluteFormDropsDotComponents) {
    TemporaryFolder folder;
    ScopedCurrentFolder here(folder.path());
    // Asked from the system, not taken from folder.path(), since the two can be spelled
    // differently when a link leads to the temporary folder.
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(absoluteLocation("./bin/testVerifier"), cwd + "/bin/testVerifier");
    EXPECT_EQ(absoluteLocation("bin//./testVerifier"), cwd + "/bin/testVerifier");
    // The two dots stay: after a symbolic link, x/.. need not lead back to where x stands, so
    // cutting them out could name another file.
    EXPECT_EQ(absoluteLocation("../x/testVerifier"), cwd + "/../x/testVerifier");
    EXPECT_EQ(absoluteLocation("/opt/./bin/Marabou"), "/opt/bin/Marabou");
}

// Each ending leaves the block that owns the folder in its own way, and afterwards the folder and
// its contents must be gone.
TEST(TemporaryFolderLifetime, RemovedOnReturnExitRequestAndException) {
    TemporaryFolder tmp;
    // A private TMPDIR makes the last check possible: whatever remains in it was left by this
    // test.
    ScopedEnvironment tmpdir("TMPDIR", tmp.path().string());
    const std::vector<std::pair<std::string, std::function<void()>>> endings{
        {"return", [] {}},
        {"exit request", [] { throw platform::ExitRequest{1}; }},
        {"exception", [] { throw std::runtime_error("boom"); }},
    };
    for (const auto& [name, finish] : endings) {
        // Declared outside the try block, so the path can still be checked once the folder object
        // is destroyed.
        fs::path seen;
        try {
            TemporaryVerificationFolder folder;
            seen = folder.path();
            EXPECT_EQ(seen.parent_path(), tmp.path()) << name;
            EXPECT_TRUE(seen.filename().string().starts_with("specification")) << name;
            EXPECT_TRUE(fs::is_directory(seen)) << name;
            // The contents make the removal a recursive one; an empty folder would not test that.
            writeFile(seen / "query.vnnlib", "x");
            fs::create_directories(seen / "sub");
            // A link inside is removed, never followed.
            fs::create_directory_symlink(tmp.path(), seen / "sub" / "outside");
            // A throw from here unwinds the stack, which destroys the folder object before the
            // handler is entered.
            finish();
        } catch (...) {
        }
        EXPECT_FALSE(fs::exists(seen)) << name;
        // Also shows that the parent survived, link or no link, because listing a missing folder
        // would throw.
        EXPECT_TRUE(entries(tmp.path()).empty()) << name;
    }
}

// The parent folder does not exist, so creation fails, and the error must carry the system's code
// and the path that was tried.
TEST(TemporaryFolderLifetime, CreationFailureIsTheSystemsError) {
    ScopedEnvironment tmpdir("TMPDIR", "/nonexistent/quorlan");
    try {
        TemporaryVerificationFolder folder;
        // Reached just when creation succeeds; FAIL records the failure and returns from the test.
        FAIL() << "created " << folder.path();
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(error.what()).find("/nonexistent/quorlan/specification"), std::string::npos);
    }
}

// A run of verifyWith against recording stand-ins of the compile mode and the runner, with the
// process's standard error captured.
class VerifyModeRun : public ::testing::Test {
protected:
    // here is initialised before the body runs, so the relative paths below land in work. TMPDIR
    // names the tmp folder before it exists, which does no harm because no run starts until the
    // body has made it.
    VerifyModeRun() : here(work.path()), tmpdir("TMPDIR", (work.path() / "tmp").string()) {
        fs::create_directories("tmp");
        fs::create_directories("bin");
        makeExecutable("bin/testVerifier");
        makeExecutable("bin/Marabou");
        fs::create_directories("compiled");
        writeFile("compiled/.qlx-cache-index", "{}");
    }

    // The exit code of an exit request, or nothing when the mode returned.
    std::optional<int> run(const VerifyOptions& options) {
        // The lambdas take the places of the compile mode and the runner. They record what they
        // are given and do no work, so a test sees exactly what the mode handed over.
        VerifyServices services{
            [&](StdIO&, const LoggingSettings&, const CompileOptions& compiled) {
                compiles.push_back(compiled);
                // Must be looked at during the call: a temporary folder is gone by the time
                // verifyWith returns.
                compiledFolderExisted = compiled.output && fs::is_directory(*compiled.output);
                // Comes after the recording, so a compile that fails still counts in compiles.
                if (compileFailure) compileFailure();
            },
            [&](StdIO&, const LoggingSettings&, const VerifierSettings& settings, const fs::path& folder) {
                runs.push_back({settings, folder});
            }};
        ::testing::internal::CaptureStderr();
        std::optional<int> code;
        try {
            verifyWith(console, settings, options, services);
        } catch (const platform::ExitRequest& request) {
            code = request.code;
        } catch (...) {
            // The capture has to end before the exception leaves, or the next run could not start
            // its own.
            err = ::testing::internal::GetCapturedStderr();
            throw;
        }
        err = ::testing::internal::GetCapturedStderr();
        return code;
    }

    static VerifyOptions options(std::string specification, VerifierID verifier = VerifierID::TestVerifier) {
        VerifyOptions o;
        o.specification = std::move(specification);
        o.verifierID = verifier;
        return o;
    }

    TemporaryFolder work;
    // Must stay between work and the members that rely on the current folder: it needs work to
    // exist, and it returns to the old folder before work is destroyed.
    ScopedCurrentFolder here;
    ScopedEnvironment tmpdir;
    RecordingStdIO console;
    LoggingSettings settings{[](const std::string&) {}, LoggingLevel::NoDetail, false};
    std::vector<CompileOptions> compiles;
    std::vector<std::pair<VerifierSettings, fs::path>> runs;
    std::function<void()> compileFailure;
    bool compiledFolderExisted = false;
    std::string err;
};

TEST_F(VerifyModeRun, FolderRoadHandsTheRunnerTheLocatedVerifierAndTheSplitArguments) {
    ScopedEnvironment path("PATH", "bin");
    VerifyOptions o = options("compiled");
    // Ignored on this road.
    o.properties = {"p"};
    o.networkLocations = {{"f", "f.tnet"}};
    o.verificationCache = "elsewhere";
    o.verifierExtraArgs = "  --log   runs.txt ";
    o.noSatPrint = true;
    // No value means that verifyWith returned without an exit request.
    EXPECT_EQ(run(o), std::nullopt);
    EXPECT_TRUE(compiles.empty());
    ASSERT_EQ(runs.size(), 1u);
    // These are references into runs. The second run below appends to that vector and may move its
    // elements, so they must not be used after it; the later checks go through runs[1].
    const auto& [s, folder] = runs[0];
    EXPECT_EQ(folder, "compiled");
    EXPECT_EQ(s.verifier.verifierID, VerifierID::TestVerifier);
    EXPECT_EQ(s.verifierExecutable, "bin/testVerifier");
    EXPECT_EQ(s.verifierExtraArgs, (std::vector<std::string>{"--log", "runs.txt"}));
    EXPECT_TRUE(s.noSatPrint);
    // The ignored cache option must not create its folder either.
    EXPECT_FALSE(fs::exists("elsewhere"));

    // A relative location becomes absolute; Marabou is looked for under its own name.
    o = options("compiled", VerifierID::Marabou);
    o.verifierLocation = "./bin/Marabou";
    EXPECT_EQ(run(o), std::nullopt);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].first.verifier.verifierID, VerifierID::Marabou);
    EXPECT_EQ(runs[1].first.verifierExecutable, (work.path() / "bin/Marabou").string());
    EXPECT_TRUE(runs[1].first.verifierExtraArgs.empty());
    EXPECT_EQ(err, "");
}

// Each of these mistakes must end in exit code 1 with its exact text on standard error, before
// anything is compiled or run.
TEST_F(VerifyModeRun, ModeMessagesEndTheRunWithoutRunningAnything) {
    ScopedEnvironment path("PATH", "bin");
    fs::create_directories("somefolder");
    // The common end of both target messages. It starts with the quote that closes the path.
    const std::string target =
        "' is not a valid value. It must either be:\n  i) a .qlx\n  ii) a folder containing a .qlx-cache-index file "
        "generated via a `quorlan compile` command.\n";
    struct Case {
        VerifyOptions options;
        std::string err;
    };
    // The target itself is valid here, so the given location is what the mode refuses.
    auto located = [](std::string location, VerifierID verifier = VerifierID::TestVerifier) {
        VerifyOptions o = options("compiled", verifier);
        o.verifierLocation = std::move(location);
        return o;
    };
    const std::vector<Case> cases{
        {options("notes.txt"), "The target 'notes.txt" + target},
        {options("dir/"), "The target 'dir/" + target},
        {located("/nonexistent"), "No TestVerifier executable found at the provided location '/nonexistent'.\n"},
        {located("somefolder", VerifierID::Marabou),
         "No Marabou executable found at the provided location 'somefolder'.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.options), 1) << c.err;
        EXPECT_EQ(err, c.err);
    }

    // No location is given now, so the search goes along this PATH. The message names the program,
    // testVerifier, where the ones above name the verifier, TestVerifier.
    ScopedEnvironment nowhere("PATH", "/nonexistent");
    EXPECT_EQ(run(options("compiled")), 1);
    EXPECT_EQ(err,
              "Could not locate the executable 'testVerifier' via the PATH environment variable.\nPlease either provide "
              "it using the `--verifier-location` command line option or add it to the PATH environment variable.\n");
    EXPECT_TRUE(compiles.empty());
    EXPECT_TRUE(runs.empty());
    // The mode writes its messages to the process's standard error, which run captures, and
    // nothing to the console object.
    EXPECT_EQ(console.out + console.err, "");
}

// The verifier chosen decides the target of the compile: Marabou leads to MarabouQueries. The
// other options must reach the compile mode as they were given.
TEST_F(VerifyModeRun, FileRoadCompilesIntoTheCacheFolderAndKeepsIt) {
    ScopedEnvironment path("PATH", "bin");
    VerifyOptions o = options("spec.qlx", VerifierID::Marabou);
    o.properties = {"reachesOne"};
    o.networkLocations = {{"f", "affine.tnet"}};
    o.datasetLocations = {{"d", "d.idx"}};
    o.parameterValues = {{"eps", "0.5"}};
    o.verificationCache = "c";
    EXPECT_EQ(run(o), std::nullopt);
    ASSERT_EQ(compiles.size(), 1u);
    // The cache folder fills two of these fields, and the runner below must be given that same
    // folder.
    CompileOptions expected{Target(QueryFormatID::MarabouQueries),
                            "spec.qlx",
                            {"reachesOne"},
                            {{"f", "affine.tnet"}},
                            {{"d", "d.idx"}},
                            {{"eps", "0.5"}},
                            "c",
                            std::nullopt,
                            "c",
                            false};
    EXPECT_EQ(compiles[0], expected);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].second, "c");
    EXPECT_EQ(runs[0].first.verifierExecutable, "bin/Marabou");
    // With a cache folder given, no temporary folder may remain.
    EXPECT_TRUE(entries("tmp").empty());
}

// Goes through a normal end, a missing verifier and two kinds of compile failure; after each stage
// tmp is checked or must still be empty at the last check.
TEST_F(VerifyModeRun, FileRoadWithoutCacheUsesATemporaryFolderRemovedOnEveryWayOut) {
    ScopedEnvironment path("PATH", "bin");
    // Normal end: the runner is given the folder the compile mode wrote into.
    EXPECT_EQ(run(options("spec.qlx")), std::nullopt);
    ASSERT_EQ(compiles.size(), 1u);
    // The value was noted during the compile call, since the folder no longer exists here.
    EXPECT_TRUE(compiledFolderExisted);
    EXPECT_EQ(compiles[0].target, Target(QueryFormatID::VNNLibQueries));
    // A copy, because later runs append to compiles and may move its elements.
    const fs::path temporary = *compiles[0].output;
    EXPECT_EQ(temporary.parent_path(), work.path() / "tmp");
    EXPECT_TRUE(temporary.filename().string().starts_with("specification"));
    EXPECT_EQ(compiles[0].verificationCache, std::nullopt);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].second, temporary);
    EXPECT_TRUE(entries("tmp").empty());

    // The verifier is looked for only after compiling; its absence ends the run inside the road.
    {
        ScopedEnvironment nowhere("PATH", "/nonexistent");
        EXPECT_EQ(run(options("spec.qlx")), 1);
        // The count went from one to two, so this run did compile before it failed to find the
        // verifier.
        EXPECT_EQ(compiles.size(), 2u);
        EXPECT_NE(err.find("Could not locate the executable 'testVerifier'"), std::string::npos);
        EXPECT_TRUE(entries("tmp").empty());
    }

    // A failing compile passes through unchanged; the verifier is never looked for.
    compileFailure = [] { throw std::runtime_error("no such specification"); };
    EXPECT_THROW(run(options("missing.qlx")), std::runtime_error);
    compileFailure = [] { throw platform::ExitRequest{3}; };
    // The request's own code must come out, not the 1 that the mode uses for its own messages.
    EXPECT_EQ(run(options("missing.qlx")), 3);
    // Still the run from the normal end: none of the three failures got as far as the runner.
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_TRUE(entries("tmp").empty());
    // The current folder holds just what the fixture made, so no run wrote beside the temporary
    // folder.
    EXPECT_EQ(entries("."), (std::vector<std::string>{"bin", "compiled", "tmp"}));
}

// Calls verify instead of verifyWith, so the recording lambdas take no part.
TEST_F(VerifyModeRun, FileRoadOfTheRealModeFailsCleanly) {
    // Whatever the compile mode makes of a missing specification, the run fails and leaves nothing.
    std::optional<int> code;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    try {
        verify(console, settings, options("missing.qlx"));
        code = 0;
    } catch (const platform::ExitRequest& request) {
        code = request.code;
    } catch (const std::exception&) {
        // An ordinary exception counts as failure as well; the test does not depend on which of
        // the two kinds comes.
        code = 1;
    }
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(code, 0);
    EXPECT_TRUE(entries("tmp").empty());
}

}  // namespace
}  // namespace quorlan::modestest
