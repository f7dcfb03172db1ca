// The compile mode's common road over specifications checked by the standard type checker: which
// requested names are missing, what monomorphisation keeps, options the query targets ignore, and
// targets whose back ends are not built, and the loss road.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Backend/LossFunction/Core.hpp"
#include "Backend/Prelude/TestServices.hpp"
#include "Compile.hpp"
#include "CompileRoad.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Failure.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "TypeCheck/FrontEnd.hpp"
#include "TypeCheck/StandardChecking.hpp"

namespace quorlan::compilemodetest {
namespace {

namespace fs = std::filesystem;
using testing_support::RecordingLogger;
using testing_support::RecordingStdIO;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;

// Drops the log text, so tests that use it judge a run by its files, its console text and its
// exceptions.
const LoggingSettings quiet{[](const std::string&) {}, LoggingLevel::NoDetail, false};

// `f` maps two inputs to one output, and `p` holds both inputs between 0 and 1. The text ends with
// a newline because a later test appends further declarations straight after it.
const std::string specText = R"(@network
f : Tensor Rat [2] -> Tensor Rat [1]

score : Tensor Rat [2] -> Rat
score x = f x ! 0

@property
p : Bool
p = forall x . 0 <= x ! 0 <= 1 and 0 <= x ! 1 <= 1 => score x >= 0
)";

// A working folder with its own library store, the specification above and a network file.
struct Workspace {
    // Must stay ahead of the other members: members are initialised in declaration order, and
    // `home` and `spec` both call `folder.path()`.
    TemporaryFolder folder;
    ScopedEnvironment home{"QUORLAN_PATH", (folder.path() / "home").string()};
    RecordingStdIO console;
    fs::path spec = folder.path() / "spec.qlx";

    Workspace() {
        testing_support::writeFile(spec, specText);
        // These bytes are no real ONNX model. The tests here need a file at this path that can be
        // read, not a network that can be evaluated.
        testing_support::writeFile(folder.path() / "f.onnx", "placeholder");
    }

    CompileOptions options(Target target, const std::string& output) const {
        // The values are matched by position, so they must follow the order in which
        // `CompileOptions` takes them. The specification path and the location of `f` are filled
        // in; a test sets whatever else it needs by name.
        CompileOptions o{target, spec.string(), {}, {{"f", (folder.path() / "f.onnx").string()}}, {}, {}, {}, {}, {}, false};
        // The output is placed below the temporary folder. Query targets treat it as a folder,
        // while the loss and prover tests give a file name such as `out/loss.json` or `Out.agda`.
        o.output = (folder.path() / output).string();
        return o;
    }
};

// Every file below the folder, by relative path, with its bytes.
std::map<std::string, std::string> contents(const fs::path& folder) {
    // A sorted map makes two folders comparable with `==`, since the order of directory iteration
    // is unspecified.
    std::map<std::string, std::string> out;
    // The iterator throws when the folder does not exist, so callers must pass one that does.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders get no entry of their own, so an empty subfolder does not show up in a
        // comparison.
        if (!entry.is_regular_file()) continue;
        // Binary mode keeps line endings as they are on disk, so equal maps mean equal bytes.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        out[fs::relative(entry.path(), folder).string()] = bytes.str();
    }
    return out;
}

TEST(CompileMode, MissingRequestedNamesAreTheUsersOnlyEachOnceInAscendingOrder) {
    Workspace ws;
    RecordingLogger logger{LoggingLevel::NoDetail};
    // Checked once and shared: the cases below differ in what they request, not in the program.
    FrontEndResult checked = typeCheckUserProg(FrontEnd{ws.console, logger, standardTypeChecking()}, ws.spec);

    struct Case {
        std::vector<std::string> requested;
        std::vector<std::string> missing;
    };
    // Third case: `p` is declared and drops out, the repeated `zeta` and `alpha` collapse to one
    // each, and the rest is sorted, giving `alpha`, `zeta`. The second case shows that a network,
    // a function and a property all count as declarations.
    const std::vector<Case> cases{
        {{}, {}},
        {{"p", "score", "f"}, {}},
        {{"zeta", "p", "zeta", "alpha", "alpha"}, {"alpha", "zeta"}},
        // Declared by the standard library only: not a declaration of the specification.
        {{"implies", "p"}, {"implies"}},
    };
    for (const Case& c : cases) {
        CompileOptions options = ws.options(Target(QueryFormatID::MarabouQueries), "out");
        options.declarationsToCompile = c.requested;
        EXPECT_EQ(missingRequestedDeclarations(requestedNames(options), checked.program), c.missing)
            << ::testing::PrintToString(c.requested);
    }
}

TEST(CompileMode, UnusedDeclarationsAreKeptWhenNothingOrExactlyThemIsRequested) {
    const Identifier p = syntax::userIdentifier("p");
    const Identifier score = syntax::userIdentifier("score");
    const Identifier implies = syntax::stdlibIdentifier("implies");
    // An empty request places no restriction, so even a standard library name is kept.
    EXPECT_TRUE(keepUnusedDeclaration({}, p));
    EXPECT_TRUE(keepUnusedDeclaration({}, implies));
    EXPECT_TRUE(keepUnusedDeclaration({"p"}, p));
    // `score` is refused although `p` uses it: the function receives just the request and one
    // identifier, so it cannot see uses. Its answer is about the name alone.
    EXPECT_FALSE(keepUnusedDeclaration({"p"}, score));
    EXPECT_FALSE(keepUnusedDeclaration({"p"}, implies));
}

TEST(CompileMode, QueryTargetsIgnoreTheModuleNameAndTheCache) {
    for (QueryFormatID format : {QueryFormatID::MarabouQueries, QueryFormatID::VNNLibQueries}) {
        // A fresh workspace for each format, so that `plain`, `prover` and `cache` do not exist
        // before the runs.
        Workspace ws;
        compile(ws.console, quiet, ws.options(Target(format), "plain"));
        CompileOptions withProverOptions = ws.options(Target(format), "prover");
        withProverOptions.moduleName = "Spec";
        // Nothing creates this path in the test, so its absence after the run shows that the
        // option had no effect.
        withProverOptions.verificationCache = (ws.folder.path() / "cache").string();
        compile(ws.console, quiet, withProverOptions);

        const auto plain = contents(ws.folder.path() / "plain");
        EXPECT_TRUE(plain.contains("p.qlx-plan"));
        EXPECT_TRUE(plain.contains(".qlx-cache-index"));
        // Compares file names and bytes together. The two runs write to differently named folders,
        // so the output must not mention its own folder either.
        EXPECT_EQ(plain, contents(ws.folder.path() / "prover"));
        EXPECT_FALSE(fs::exists(ws.folder.path() / "cache"));
        EXPECT_EQ(ws.console.out + ws.console.err, "");
    }
}

// The loss road logs the thirteen tensor fields of the logic in order and the file before writing
// it; a logic that fails (STL, after its pass starts) leaves an existing file as it was.
TEST(CompileMode, LossTargetsLogTheirPassesAndWriteOnlyWhenEverythingSucceeded) {
    // A log entry without its colour codes and indentation.
    auto trimmed = [](const std::string& entry) {
        std::string plain;
        for (std::size_t i = 0; i < entry.size(); ++i) {
            // An escape sequence runs from the escape character to the next `m`. The index is left
            // on that `m` and the loop's increment steps past it, so an escape, `[31m` and then `
            // Done` come out as `Done`.
            if (entry[i] == '\x1b') {
                i = entry.find('m', i);
                // Without this exit the increment would wrap `npos` round to 0 and the loop would
                // start again without end.
                if (i == std::string::npos) break;
            } else {
                plain += entry[i];
            }
        }
        // An entry with nothing but spaces has no start position and becomes an empty string.
        std::size_t start = plain.find_first_not_of(' ');
        return start == std::string::npos ? std::string() : plain.substr(start);
    };
    Workspace ws;
    std::vector<std::string> lines;
    const LoggingSettings mid{[&](const std::string& line) { lines.push_back(trimmed(line)); }, LoggingLevel::MidDetail,
                              false};
    // The workspace has no `out` folder yet, so this run also relies on `compile` making the
    // parent folder.
    CompileOptions options = ws.options(Target(DifferentiableLogicID::QuorlanLoss), "out/loss.json");
    options.outputAsJSON = true;
    compile(ws.console, mid, options);

    const std::string fieldPrefix = "Starting compiling tensor-field '";
    std::vector<std::string> fields;
    for (const std::string& line : lines)
        if (line.starts_with(fieldPrefix)) fields.push_back(line.substr(fieldPrefix.size()));
    std::vector<std::string> expected;
    // The closing quote is added because `fields` keeps everything after the prefix, including the
    // quote that ends the log entry.
    for (TensorDifferentiableLogicField f : allTensorFields()) expected.push_back(platform::layoutAsText(pretty(f)) + "'");
    EXPECT_EQ(fields, expected);
    // `expected` is itself built from `allTensorFields()`, so a field lost from that list would
    // shorten both sides alike. The fixed count catches this.
    EXPECT_EQ(expected.size(), 13u);
    const std::string creating = "Creating file: " + options.output.value();
    EXPECT_NE(std::find(lines.begin(), lines.end(), creating), lines.end());
    // `contents` returns a temporary, so the string is copied out here and not bound by reference.
    // It is also the reference text for the failing run below.
    const std::string written = contents(ws.folder.path() / "out").at("loss.json");
    EXPECT_TRUE(written.starts_with("{\n  \"tag\": \"Main\",\n  \"contents\": [\n")) << written;
    EXPECT_TRUE(written.ends_with("\n  ]\n}")) << written;
    EXPECT_EQ(ws.console.out, "");

    // The first run logged the `creating` line, so the old entries must go before the search for
    // it after the STL run.
    lines.clear();
    const LoggingSettings min{[&](const std::string& line) { lines.push_back(trimmed(line)); }, LoggingLevel::MinDetail,
                              false};
    // Uses the same path as the successful run, so that any early write would damage a file whose
    // bytes are known.
    CompileOptions stl = ws.options(Target(DifferentiableLogicID::STLLoss), "out/loss.json");
    // A developer error: the executable's guard prints its text.
    try {
        compile(ws.console, min, stl);
        ADD_FAILURE() << "the STL logic compiled";
    } catch (const platform::DeveloperError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("STL logic not yet implemented")) << e.what();
    }
    // Shows that the failure came after the pass had begun, not while the options were being
    // handled.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Starting compiling logic 'STLLoss'"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), creating), lines.end());
    EXPECT_EQ(contents(ws.folder.path() / "out").at("loss.json"), written);
}

// The JSON text spans several chunks: on standard output and in a file it is the same text, and a
// property failing after it leaves an existing file as it was.
TEST(CompileMode, LossTextOfSeveralChunksIsWrittenWholeOrNotAtAll) {
    // Builds six properties `p0` to `p5` with 50 conjuncts each; `p1` begins `x ! 0 <= 1 and x ! 1
    // <= 1`. The index `j % 8` stays inside the eight elements, so the last conjunct, with `j` at
    // 49, reads element 1.
    std::string properties;
    for (int p = 0; p < 6; ++p) {
        const std::string name = "p" + std::to_string(p);
        properties += "@property\n" + name + " : Bool\n" + name + " = exists (x : Tensor Rat [8]) .";
        for (int j = 0; j < 50; ++j)
            properties += std::string(j == 0 ? "" : " and") + " x ! " + std::to_string(j % 8) + " <= " + std::to_string(p);
        properties += "\n\n";
    }
    Workspace ws;
    // Shadows the file-level `quiet` and differs from it in the last field.
    const LoggingSettings quiet{[](const std::string&) {}, LoggingLevel::NoDetail, true};
    testing_support::writeFile(ws.spec, properties);
    CompileOptions options = ws.options(Target(DifferentiableLogicID::QuorlanLoss), "out/loss.json");
    options.outputAsJSON = true;
    compile(ws.console, quiet, options);
    const std::string written = contents(ws.folder.path() / "out").at("loss.json");
    // The text has to exceed 1048576 bytes, or the test would no longer cover a text of several
    // chunks.
    EXPECT_GT(written.size(), std::size_t{1} << 20);  // chunks are of about a megabyte
    // With no output path the text goes to standard output.
    options.output.reset();
    compile(ws.console, quiet, options);
    // The console has collected both runs, so equality also shows that the run writing to a file
    // printed nothing. Standard output gets one extra newline at the end.
    EXPECT_EQ(ws.console.out, written + "\n");

    // The failing property comes last, after the six that are known to compile and to fill more
    // than one chunk.
    testing_support::writeFile(ws.spec, properties + "@property\nlast : Bool\nlast = exists (x : Rat) . if x <= 0 then x >= -1 else x <= 1\n");
    options.output = (ws.folder.path() / "out/loss.json").string();
    EXPECT_ANY_THROW(compile(ws.console, quiet, options));
    EXPECT_EQ(contents(ws.folder.path() / "out").at("loss.json"), written);
}

// The prover targets run the common steps (their errors come first) and write one module.
TEST(CompileMode, ProverTargetsWriteAModuleAfterTheCommonSteps) {
    // The expected texts start with a newline, so they match just at the beginning of a line.
    const std::vector<std::tuple<ITP, std::string, std::string>> targets{
        {ITP::Agda, "Out.agda", "\nmodule Out where\n"},
        {ITP::Rocq, "Out.v", "\nAxiom p : forall x, "},
    };
    for (const auto& [itp, file, expected] : targets) {
        SCOPED_TRACE(file);
        Workspace ws;
        compile(ws.console, quiet, ws.options(Target(itp), file));
        std::ifstream in(ws.folder.path() / file);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(expected), std::string::npos) << text.str();

        CompileOptions misspelt = ws.options(Target(itp), "Other");
        misspelt.declarationsToCompile = {"q"};
        ::testing::internal::CaptureStderr();
        // The message is looked for on the process's own standard error, not in `ws.console`, so
        // the capture has to surround this call.
        EXPECT_THROW(compile(ws.console, quiet, misspelt), platform::ExitRequest);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("Requested to compile the declaration 'q'"),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(ws.folder.path() / "Other"));
    }
}

// A resource that cannot be read ends the run before any output is made: no folder is left behind,
// and a folder the user already had is kept as it was, an earlier run's index included.
TEST(CompileMode, AResourceFailureMakesNoOutputFolderAndKeepsAnExistingOne) {
    // The appended text opens with a newline of its own, and `q` uses both the dataset `d` and,
    // through `score`, the network.
    const std::string datasetSpec = specText + R"(
@dataset
d : Tensor Rat [2]

@property
q : Bool
q = forall x . x == d => score x >= 0
)";
    struct Case {
        std::string name;
        bool networkPresent;
        std::optional<std::string> datasetBytes;  // nothing: the file is missing
    };
    const std::vector<Case> cases{
        {"missing network", false, "unused"},
        {"missing dataset", true, std::nullopt},
        {"unreadable dataset", true, "not an idx file"},
    };
    for (const Case& c : cases) {
        for (bool existing : {false, true}) {
            SCOPED_TRACE(c.name + (existing ? ", existing folder" : ", no folder"));
            Workspace ws;
            // Replaces the specification that the workspace constructor wrote.
            testing_support::writeFile(ws.spec, datasetSpec);
            if (!c.networkPresent) fs::remove(ws.folder.path() / "f.onnx");
            if (c.datasetBytes) testing_support::writeFile(ws.folder.path() / "d.idx", *c.datasetBytes);
            const fs::path out = ws.folder.path() / "out";
            if (existing) {
                fs::create_directories(out);
                // Has the name of the index that a successful query run writes, so it stands for
                // the result of an earlier run.
                testing_support::writeFile(out / ".qlx-cache-index", "{}");
                testing_support::writeFile(out / "notes.txt", "the user's");
            }
            // The snapshot is taken before the run, and `contents` is skipped when there is no
            // folder because it would throw.
            const auto before = existing ? contents(out) : std::map<std::string, std::string>{};

            CompileOptions options = ws.options(Target(QueryFormatID::MarabouQueries), "out");
            options.datasetLocations = {{"d", (ws.folder.path() / "d.idx").string()}};
            ::testing::internal::CaptureStderr();
            // The exception type is left open because the cases fail on different resources; what
            // counts is the state of the folder afterwards.
            EXPECT_ANY_THROW(compile(ws.console, quiet, options));
            ::testing::internal::GetCapturedStderr();

            // Covers both directions: a folder that was absent stays absent, and one that was
            // there is not removed.
            EXPECT_EQ(fs::exists(out), existing);
            if (existing) {
                EXPECT_EQ(contents(out), before);
            }
        }
    }
}

}  // namespace
}  // namespace quorlan::compilemodetest
