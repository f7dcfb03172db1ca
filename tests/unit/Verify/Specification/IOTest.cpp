/*
 * Runs readSpecification over a table of files laid out in a temporary folder and checks both of
 * its outcomes. An accepted file comes back byte for byte with nothing on either stream; a refused
 * one ends in platform::ExitRequest with code 1 and an exact message on the error stream. Each
 * case first prepares its own path, then gets a fresh recording console, so output from one case
 * cannot leak into the next.
 */
#include "Verify/Specification/IO.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;
using testing_support::RecordingStdIO;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

// The extension is quoted with its leading dot, or as '' when the path has none; the text must
// match to the final newline.
std::string extensionReport(const fs::path& path, const std::string& extension) {
    return "Specification '" + path.string() + "' has unsupported extension '" + extension +
           "'. Only files with a '.qlx' extension are supported.\n";
}

std::string readReport(const fs::path& path, const std::string& description) {
    return "Error occured while reading specification '" + path.string() + "':\n  " + description + "\n";
}

TEST(ReadSpecificationTest, AcceptsExactlyReadableUtf8QlxFiles) {
    TemporaryFolder folder;
    struct Case {
        std::string name;
        std::string path;                         // relative to the folder
        std::function<void(const fs::path&)> setUp;  // prepares the path
        std::optional<std::string> text;          // the text returned, or nothing for a report
        std::function<std::string(const fs::path&)> report;
    };
    // Captures the contents by value because the returned function runs later, in the loop, when
    // the parameter is gone.
    auto file = [](std::string contents) { return [contents](const fs::path& p) { writeFile(p, contents); }; };
    auto nothing = [](const fs::path&) {};
    // Standard path::extension() is empty for a file named just ".qlx", yet that case must be
    // accepted. The UTF-8 offset counts from zero: "x : Nat\n" fills bytes 0 to 7, "-- " bytes 8
    // to 10, so the broken \xC3 is byte 11.
    const std::vector<Case> cases{
        {"upper-case extension", "spec.QLX", file("x : Nat\n"), std::nullopt,
         [](const fs::path& p) { return extensionReport(p, ".QLX"); }},
        {"no extension", "spec", file("x : Nat\n"), std::nullopt, [](const fs::path& p) { return extensionReport(p, ""); }},
        {"dot only in a folder name", "dir.qlx/spec",
         [](const fs::path& p) {
             fs::create_directories(p.parent_path());
             writeFile(p, "x : Nat\n");
         },
         std::nullopt, [](const fs::path& p) { return extensionReport(p, ""); }},
        {"a file named .qlx", ".qlx", file("x : Nat\n"), "x : Nat\n", nullptr},
        {"byte-order mark and all bytes kept", "bom.qlx", file("\xEF\xBB\xBFx : Nat\r\n"), "\xEF\xBB\xBFx : Nat\r\n",
         nullptr},
        {"a folder", "folder.qlx", [](const fs::path& p) { fs::create_directories(p); }, std::nullopt,
         [](const fs::path& p) { return readReport(p, p.string() + ": Is a directory"); }},
        {"invalid UTF-8", "bad.qlx", file("x : Nat\n-- \xC3(\n"), std::nullopt,
         [](const fs::path& p) { return readReport(p, "invalid UTF-8 at byte 11"); }},
        {"a missing file", "missing.qlx", nothing, std::nullopt,
         [](const fs::path& p) { return readReport(p, p.string() + ": No such file or directory"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = folder.path() / c.path;
        c.setUp(path);
        RecordingStdIO console;
        // Accepting cases leave report null, so it may be called only in the other branch.
        if (c.text) {
            EXPECT_EQ(readSpecification(console, path), *c.text);
            EXPECT_EQ(console.err, "");
        } else {
            try {
                readSpecification(console, path);
                ADD_FAILURE() << "no report";
            } catch (const platform::ExitRequest& request) {
                EXPECT_EQ(request.code, 1);
            }
            // Checked after the try block, so the message is compared even when the call wrongly
            // returned.
            EXPECT_EQ(console.err, c.report(path));
        }
        EXPECT_EQ(console.out, "");
    }
}

}  // namespace
}  // namespace quorlan
