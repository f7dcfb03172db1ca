/*
 * Runs the environment, file and console helpers against the real file system and the real process
 * environment. Most of the file tests work inside a TempFolder, whose destructor clears the folder
 * again, so paths such as "missing" or "plan" start out absent. Console output is observed in two
 * ways: RecordingConsole collects what StdIO passes on, and gtest's capture catches what the
 * direct printers send to the process streams. The FileReplacement tests follow one path,
 * construct, write, then commit or abandon, and look at the folder after each outcome.
 */
#include "Prelude/IO.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

#include "Platform/Exceptions.hpp"
#include "Prelude/Failure.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        // A random number in the name keeps test processes that run at the same time out of each
        // other's folders.
        std::random_device random;
        path_ = fs::temp_directory_path() / ("quorlan-io-test-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // The error_code overload reports failure without throwing. A destructor is noexcept by
        // default, so an exception from the removal would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(PreludeIO, HomeFolderFromQuorlanPath) {
    TempFolder temp;
    fs::path home = temp.path() / "home";
    // HOME is not consulted when QUORLAN_PATH is set; the folder is created, the value unchanged.
    Environment env = {{"HOME", (temp.path() / "elsewhere").string()},
                       {"QUORLAN_PATH", home.string()}};
    EXPECT_EQ(getQuorlanPath(env), home);
    EXPECT_TRUE(fs::is_directory(home));
    EXPECT_FALSE(fs::exists(temp.path() / "elsewhere"));
    // An existing folder is fine.
    EXPECT_EQ(getQuorlanPath(env), home);
}

TEST(PreludeIO, HomeFolderUnderHome) {
    TempFolder temp;
    std::string home = temp.path().string();
    EXPECT_EQ(getQuorlanPath({{"HOME", home}}).string(), home + "/.quorlan");
    // A slash at the end of HOME must not be doubled: home + "/" still gives home + "/.quorlan".
    // This call also meets the folder that the call before it created.
    EXPECT_EQ(getQuorlanPath({{"HOME", home + "/"}}).string(), home + "/.quorlan");
    EXPECT_TRUE(fs::is_directory(temp.path() / ".quorlan"));
}

TEST(PreludeIO, HomeFolderFailures) {
    TempFolder temp;
    // The operating system's failures pass on unchanged.
    EXPECT_THROW(getQuorlanPath({{"QUORLAN_PATH", ""}}), fs::filesystem_error);
    // Two levels are absent here, "missing" and "q" below it. The parent is not created along the
    // way, so a mistyped path fails instead of growing a new tree.
    EXPECT_THROW(getQuorlanPath({{"QUORLAN_PATH", (temp.path() / "missing" / "q").string()}}),
                 fs::filesystem_error);
    fs::path file = temp.path() / "file";
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is used as a home folder.
    std::ofstream(file) << "x";
    EXPECT_THROW(getQuorlanPath({{"QUORLAN_PATH", file.string()}}), fs::filesystem_error);

    try {
        getQuorlanPath({{"A", "1"}, {"B", "2"}, {"Q\"\\", "3"}});
        FAIL() << "expected a failure";
    } catch (const UnrecoverableError& e) {
        EXPECT_STREQ(e.what(),
                     "Could not find home directory via path variable HOME. But could find "
                     "environment variables: [\"A\",\"B\",\"Q\\\"\\\\\"]");
    }
    try {
        getQuorlanPath({});
        FAIL() << "expected a failure";
    } catch (const UnrecoverableError& e) {
        EXPECT_STREQ(e.what(),
                     "Could not find home directory via path variable HOME. But could find "
                     "environment variables: []");
    }
}

TEST(PreludeIO, CurrentEnvironmentKeepsTheProcessOrder) {
    Environment env = currentEnvironment();
    // Stops the test here when PATH is not set, because the comparison below would otherwise read
    // text through a null pointer.
    ASSERT_NE(std::getenv("PATH"), nullptr);
    bool found = false;
    for (const auto& [name, value] : env) {
        if (name == "PATH") {
            EXPECT_EQ(value, std::getenv("PATH"));
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(PreludeIO, RemoveFileIfExists) {
    TempFolder temp;
    fs::path file = temp.path() / "f";
    std::ofstream(file) << "x";
    removeFileIfExists(file);
    EXPECT_FALSE(fs::exists(file));
    // The file is already gone, so this second call covers the missing case, which counts as
    // success.
    EXPECT_NO_THROW(removeFileIfExists(file));
    fs::path folder = temp.path() / "d";
    fs::create_directory(folder);
    // The folder is empty on purpose: fs::remove would delete an empty folder without complaint,
    // so the helper has to refuse folders itself.
    EXPECT_THROW(removeFileIfExists(folder), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(folder));
}

// A console that records what reaches it.
struct RecordingConsole : StdIO {
    std::string out;
    std::string err;
    void writeStdout(std::string_view text) override { out += text; }
    void writeStderr(std::string_view text) override { err += text; }
};

TEST(PreludeIO, LineWritesDefaultToTheTextAndALineFeed) {
    RecordingConsole console;
    // RecordingConsole overrides just the two plain writes, so "a\n" can reach out only if the
    // inherited line form passes its text on to writeStdout.
    console.writeStdoutLn("a");
    console.writeStderrLn("b");
    console.writeStdout("c");
    EXPECT_EQ(console.out, "a\nc");
    EXPECT_EQ(console.err, "b\n");
}

TEST(PreludeIO, DirectWholeDocumentPrinters) {
    using namespace platform;
    // On one line this would take 50 + 1 + 50 = 101 columns. The expected break shows that
    // programOutput lays out to a narrower width, and it adds a line feed at the end.
    Doc wide = group(text(std::string(50, 'a')) + line() + text(std::string(50, 'b')));
    testing::internal::CaptureStdout();
    programOutput(wide);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string(50, 'a') + "\n" + std::string(50, 'b') + "\n");

    testing::internal::CaptureStderr();
    // fatalError prints and then throws ExitRequest instead of ending the process, which leaves
    // the exit to its caller and lets the test go on to read the captured text.
    try {
        fatalError(text("bad"));
        ADD_FAILURE() << "fatalError returned";
    } catch (const ExitRequest& request) {
        EXPECT_EQ(request.code, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad\n");
}

// A file written piece by piece replaces its target only at the commit; an abandoned or failed
// write leaves the earlier file and no temporary file behind.
TEST(PreludeIO, FileReplacementCommitsOrLeavesTheTargetAlone) {
    TempFolder temp;
    const fs::path target = temp.path() / "plan";
    replaceFile(target, "old", false);
    // Opens the path anew on each call, so it sees whichever file holds the name at that moment,
    // also after a replacement.
    auto contents = [&] {
        std::ifstream in(target);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Lists the folder itself, so a temporary file left beside the target would show up as a
    // second name.
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(temp.path())) out.push_back(entry.path().filename().string());
        return out;
    };
    try {
        FileReplacement file(target, false);
        file.write("half");
        // Leaving the block destroys the FileReplacement before the handler runs, without a
        // commit. That is the abandoned case.
        throw std::runtime_error("producing the rest failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(contents(), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"plan"});

    {
        FileReplacement file(target, true);
        file.write("new ");
        file.write("");
        file.write("text");
        // The pieces are written but not committed, so a reader of the target still gets the old
        // text.
        EXPECT_EQ(contents(), "old");
        file.commit();
    }
    EXPECT_EQ(contents(), "new text");
    EXPECT_EQ(names(), std::vector<std::string>{"plan"});

    // Nothing is written or committed here, so the failure for a missing folder comes from the
    // constructor, before a caller has produced any content.
    EXPECT_THROW(FileReplacement(temp.path() / "missing" / "plan", false), fs::filesystem_error);
}

}  // namespace
}  // namespace quorlan

namespace quorlan::firstplantest {
namespace {

namespace fs = std::filesystem;

// Pieces written with one call land in their order, empty ones and lists longer than one system
// call takes among them.
TEST(PreludeIO, FileReplacementWritesPiecesInOrder) {
    const fs::path folder = fs::temp_directory_path() / ("quorlan-pieces-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path target = folder / "plan";
    std::vector<std::string> texts;
    // Piece i is its number followed by 37 * i copies of a letter: piece 1 is "1" and 37 times
    // 'b', piece 149 has 5513 letters. Indexes divisible by 7 give empty pieces. Differing numbers
    // and lengths make a lost or swapped piece visible.
    for (int i = 0; i < 150; ++i) texts.push_back(i % 7 == 0 ? std::string() : std::to_string(i) + std::string(static_cast<std::size_t>(i) * 37, static_cast<char>('a' + i % 26)));
    // The views point into the strings of texts, so texts must stay unchanged until the write is
    // done.
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    std::string expected;
    for (const std::string& t : texts) expected += t;
    {
        FileReplacement file(target, false);
        file.write("head;");
        file.write(std::span<const std::string_view>(pieces));
        // An empty list of pieces adds nothing and leaves the replacement usable for the commit.
        file.write(std::span<const std::string_view>());
        file.commit();
    }
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "head;" + expected);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace quorlan::firstplantest
