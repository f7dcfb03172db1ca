/*
 * Checks how the built-in standard library is installed in a home folder and when a later lookup
 * installs it again. The store tests point an environment variable at a temporary folder, damage
 * or replace the installed files, and run the lookup again. They judge it by the path it returns,
 * its log messages and the files on disk. The information file decides whether an installation
 * counts as current, so most cases vary that file and then look at what became of the text beside
 * it.
 */
#include "Libraries/Library.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "Backend/Prelude/TestServices.hpp"
#include "Libraries/StandardLibrary.hpp"
#include "Platform/Hash.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::RecordingLogger;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

// The exact bytes expected in the information file: indented by four spaces, name before version,
// no newline at the end.
const std::string currentInfo = "{\n    \"libraryName\": \"std\",\n    \"libraryVersion\": \"0.18.0\"\n}";

TEST(StandardLibrary, TheBuiltInText) {
    const Library& std = standardLibrary();
    EXPECT_EQ(std.libraryInfo, (LibraryInfo{"std", "0.18.0"}));
    const std::string& text = std.libraryContent;
    // Size, line count and ending are checked ahead of the hash because they hint at what changed,
    // while a hash mismatch only tells that something did.
    EXPECT_EQ(text.size(), 2030u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 52);
    EXPECT_TRUE(text.ends_with("foreach i . f i)\n"));
    // The hash pins every byte.
    EXPECT_EQ(platform::fileHash(text), 4632821115002845632);
    EXPECT_EQ(libraryInfoFileContents(std.libraryInfo), currentInfo);
}

// Every test of the store runs against a fresh home folder.
class LibraryStore : public testing::Test {
protected:
    // The variable is set from the path of the temporary folder, so home has to be declared before
    // environment_: members are constructed in declaration order, whatever the order written here.
    // They are destroyed in reverse, so the folder outlives the setting that names it.
    LibraryStore() : environment_("QUORLAN_PATH", home.path().string()) {}

    fs::path folder() const { return home.path() / "libraries" / "std"; }
    fs::path info() const { return folder() / ".qlxlib"; }
    fs::path text() const { return folder() / "std.qlx"; }

    // Runs the lookup at MaxDetail and gives its log.
    std::vector<std::string> find() {
        // A new logger for each lookup keeps the messages of earlier lookups in the same test out
        // of the comparison.
        RecordingLogger logger(LoggingLevel::MaxDetail);
        EXPECT_EQ(findLibraryContentFile(logger, standardLibrary()), text());
        return logger.messages;
    }

    // An installation logs two messages in this order: the reason, which differs from case to
    // case, and then the installation itself.
    std::vector<std::string> installLog(const std::string& first) {
        return {first, "Installing library 'std'"};
    }

    // Besides the contents of both files, the folder may hold no other entry, so a temporary file
    // left by the installation fails the test.
    void expectInstalled() {
        EXPECT_EQ(readFile(info()), currentInfo);
        EXPECT_EQ(readFile(text()), standardLibrary().libraryContent);
        for (const auto& entry : fs::directory_iterator(folder())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == ".qlxlib" || name == "std.qlx") << "left behind: " << name;
        }
    }

    TemporaryFolder home;

private:
    ScopedEnvironment environment_;
};

TEST_F(LibraryStore, InstallsOnFirstUseAndThenLeavesTheFilesAlone) {
    EXPECT_EQ(find(), installLog("Unable to find or read '" + info().string() + "'"));
    expectInstalled();

    // Equal contents would not reveal a rewrite. Replacing the file by another gives a new inode,
    // and writing in place moves the modification time, so the text file is compared on both, down
    // to the nanosecond.
    struct stat before {};
    ASSERT_EQ(::stat(text().c_str(), &before), 0);
    struct stat infoBefore {};
    ASSERT_EQ(::stat(info().c_str(), &infoBefore), 0);

    EXPECT_EQ(find(), std::vector<std::string>{"Found up-to-date installed version of 'std' at '" +
                                                folder().string() + "'"});
    struct stat after {};
    ASSERT_EQ(::stat(text().c_str(), &after), 0);
    struct stat infoAfter {};
    ASSERT_EQ(::stat(info().c_str(), &infoAfter), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(infoBefore.st_ino, infoAfter.st_ino);
}

TEST_F(LibraryStore, AnotherVersionIsReinstalled) {
    // Installs first, so that the folder exists and both files can be overwritten. The text is
    // spoiled too, to show that a reinstall replaces it and not just the version.
    find();
    writeFile(info(), R"({"libraryName": "std", "libraryVersion": "0.0.1"})");
    writeFile(text(), "old text");
    EXPECT_EQ(find(), installLog("Installed version of 'std' (0.0.1) does not match latest version (0.18.0)"));
    expectInstalled();
}

TEST_F(LibraryStore, UndecodableInformationIsReinstalled) {
    // Each of these can be read from disk but not decoded, including valid JSON followed by
    // garbage, values of the wrong type and an empty file, so the log says "decode" and not "find
    // or read".
    const std::vector<std::string> damaged{
        "{}",
        "not JSON",
        R"({"libraryName": "std", "libraryVersion": "0.18.0"} garbage)",
        R"({"libraryName": 1, "libraryVersion": "0.18.0"})",
        R"({"libraryName": "std", "libraryVersion": 18})",
        R"(["std", "0.18.0"])",
        "",
    };
    for (const std::string& contents : damaged) {
        // Installs in the first pass; later passes start from the files repaired by the pass
        // before.
        find();
        writeFile(info(), contents);
        EXPECT_EQ(find(), installLog("Unable to decode contents of '" + info().string() + "'")) << contents;
        expectInstalled();
    }
}

TEST_F(LibraryStore, OnlyTheVersionIsCompared) {
    find();
    for (const std::string& contents :
         {std::string(R"( {"libraryName": "foo", "libraryVersion": "0.18.0"} )"),
          std::string(R"({"libraryVersion": "0.18.0", "libraryName": "std", "extra": [1, 2]})")}) {
        writeFile(info(), contents);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix of the first message.
        EXPECT_EQ(find().front().rfind("Found up-to-date installed version of 'std'", 0), 0u) << contents;
        EXPECT_EQ(readFile(info()), contents);
    }
    // A hand-edited text beside a current information file is kept.
    writeFile(text(), "-- edited");
    // The information file is still the last one written by the loop, whose version is current, so
    // the edited text is not replaced.
    find();
    EXPECT_EQ(readFile(text()), "-- edited");
}

TEST_F(LibraryStore, NothingIsLoggedBelowMaxDetail) {
    RecordingLogger logger(LoggingLevel::MidDetail);
    EXPECT_EQ(findLibraryContentFile(logger, standardLibrary()), text());
    EXPECT_TRUE(logger.messages.empty());
    expectInstalled();
}

TEST_F(LibraryStore, AFailedInstallLeavesNoInformationFile) {
    // A folder that is not empty stands where the text file belongs, so the text cannot be put in
    // place and the installation throws.
    fs::create_directories(text() / "inside");
    RecordingLogger logger(LoggingLevel::MaxDetail);
    EXPECT_THROW(findLibraryContentFile(logger, standardLibrary()), fs::filesystem_error);
    // Had the information file been written before the text, the next lookup would take this
    // broken installation for a current one.
    EXPECT_FALSE(fs::exists(info()));
    // The one entry left is the obstructing folder itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);

    fs::remove_all(text());
    EXPECT_EQ(find(), installLog("Unable to find or read '" + info().string() + "'"));
    expectInstalled();
}

TEST_F(LibraryStore, AFolderInPlaceOfTheInformationFileCannotBeRead) {
    // The lookup treats this like a missing file and begins to install; the exception comes after
    // both messages have been logged.
    fs::create_directories(info());
    RecordingLogger logger(LoggingLevel::MaxDetail);
    EXPECT_THROW(findLibraryContentFile(logger, standardLibrary()), fs::filesystem_error);
    EXPECT_EQ(logger.messages, installLog("Unable to find or read '" + info().string() + "'"));
}

TEST_F(LibraryStore, PathsOfTheStore) {
    EXPECT_EQ(getLibraryPath("std"), folder());
    EXPECT_EQ(getLibraryInfoFile(folder()), info());
    EXPECT_EQ(getLibraryContentFile(folder(), "std"), text());
}

}  // namespace
}  // namespace quorlan
