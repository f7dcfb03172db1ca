// The files of a verification folder: names, writing plans, the index and query files through a
// temporary file, reading the index and result files, and the reports of their failures.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Backend/Prelude/ResultWriter.hpp"
#include "Backend/Prelude/TestServices.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Failure.hpp"
#include "Verify/QueryFormat.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonCursor;
using testing_support::readFile;
using testing_support::RecordingLogger;
using testing_support::RecordingStdIO;
using testing_support::TemporaryFolder;
using testing_support::writeFile;
using TV = TensorVariable;

// The names in the folder, hidden ones included.
std::set<std::string> listing(const fs::path& folder) {
    // A set makes comparisons independent of the order in which the system lists a directory.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The exit code of the action, with what it wrote to standard error; nothing when it returned.
std::optional<int> exitCode(const std::function<void()>& action) {
    // Any exception other than an exit request passes through and fails the test, so an error that
    // escapes unreported is not mistaken for an exit.
    try {
        action();
    } catch (const platform::ExitRequest& request) {
        return request.code;
    }
    return std::nullopt;
}

using Plan = PropertyVerificationPlan;
using PlanExpr = BooleanExpr<QuerySet<QueryMetaData>>;

// A plan already decided as true, with no queries. Its text is short and fixed, which lets a test
// compare the whole file.
const Plan provedPlan{Trivial<PlanExpr>(true)};

// A query set of two queries whose traces hold all three kinds of step.
Plan planWithSteps() {
    // The coefficient 2^80/3 fits neither a 64-bit integer nor a floating-point number exactly, so
    // a round trip succeeds only if rationals are stored as exact numerators and denominators.
    const TensorLinearExpr e = Sparse(std::vector<std::pair<TV, mpq_class>>{{TV(Lv(1)), mpq_class(mpz_class(1) << 80, 3)}},
                                      syntax::fromVector<mpq_class>({2}, {mpq_class(1, 2), mpq_class(-5)}));
    // Builds the data of one query; the two queries made from it differ in their query number
    // alone.
    auto meta = [&](std::int64_t number) {
        QueryMetaData q;
        q.queryAddress = {PropertyAddress{3, "p", {2, 0}}, number};
        q.variableStore.queryVariableMapping = {{"x0", NetworkIOElementVariable(Lv(3))}};
        q.variableStore.quorlanVariableCtx = {"x"};
        q.variableStore.userVariables = {UserVariable(Lv(0))};
        // The steps include the edge cases of their kinds: bounds with one of the two lists empty,
        // and a tensor of shape {0} with no elements beside one of shape {2} with two.
        q.variableCompilationTrace.reconstructionSteps = {
            SolveEquality{TV(Lv(0)), {TV(Lv(1)), TV(Lv(2))}, e},
            SolveInequalities{UserVariable(Lv(5)), TensorBounds{{makeBound(InequalityRelation::Strict, e)}, {}}},
            makeReconstructTensorVariable(TV(Lv(4)), syntax::Tensor<TV>::denseUnchecked({2}, {TV(Lv(5)), TV(Lv(6))})),
            makeReconstructTensorVariable(TV(Lv(7)), syntax::Tensor<TV>::denseUnchecked({0}, {})),
        };
        return q;
    };
    return Plan{NonTrivial(Query(QuerySet<QueryMetaData>{true, disjunctAllOf(std::vector<QueryMetaData>{meta(1), meta(2)})}))};
}

// An index with a negative hash, an empty dataset list, one single property and one tensor of two,
// so that a round trip meets each of these forms.
SpecificationCacheIndex sampleIndex() {
    auto leaf = [](std::string name, std::vector<std::int64_t> indices, std::int64_t id) {
        return singleProperty(PropertyAddress{id, std::move(name), std::move(indices)}, EmptyPayload{});
    };
    return SpecificationCacheIndex{
        ResourcesIntegrityInfo{{"specification", "spec.qlx", 12345}, {{"f", "f.onnx", -7}}, {}, {{"eps", "0.1"}}},
        {{"safe", leaf("safe", {}, 0)}, {"robust", multiProperty<EmptyPayload>({leaf("robust", {0}, 1), leaf("robust", {1}, 1)})}}};
}

TEST(VerificationFolderNames, JoinAndRenderAddresses) {
    struct Case {
        std::string folder;
        PropertyAddress address;
        std::string plan, result, index;
    };
    // Extensions are added to the end of the name and replace nothing: v1.0 with index 10 becomes
    // v1.0!10.qlx-plan, where treating .0!10 as an extension would lose it. As with query files,
    // identifiers stay out of the name, and a folder with or without a final slash gives the same
    // path.
    const std::vector<Case> cases{
        {"out", {0, "p", {}}, "out/p.qlx-plan", "out/p.qlx-result", "out/.qlx-cache-index"},
        {"out/", {9, "p", {2, 0}}, "out/p!2!0.qlx-plan", "out/p!2!0.qlx-result", "out/.qlx-cache-index"},
        {"", {0, "p", {}}, "p.qlx-plan", "p.qlx-result", ".qlx-cache-index"},
        {"/a/b", {7, "v1.0", {10}}, "/a/b/v1.0!10.qlx-plan", "/a/b/v1.0!10.qlx-result", "/a/b/.qlx-cache-index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        EXPECT_EQ(propertyPlanFileName(c.folder, c.address).string(), c.plan);
        EXPECT_EQ(propertyResultFileName(c.folder, c.address).string(), c.result);
        EXPECT_EQ(specificationCacheIndexFileName(c.folder).string(), c.index);
    }
}

TEST(VerificationFolderWriting, PlansAndIndexHaveExactBytesAndReplaceEarlierFiles) {
    TemporaryFolder folder;
    RecordingStdIO console;
    RecordingLogger logger(LoggingLevel::MinDetail);
    const PropertyAddress p{0, "p", {}};

    // The long plan is written first and the short one over it, so leftover bytes of the first
    // would show in the exact comparison that follows.
    writePropertyVerificationPlan(console, logger, folder.path(), p, planWithSteps());
    writePropertyVerificationPlan(console, logger, folder.path(), p, provedPlan);
    EXPECT_EQ(readFile(folder / "p.qlx-plan"),
              "{\n  \"queryMetaData\": {\n    \"tag\": \"Trivial\",\n    \"contents\": true\n  }\n}");
    const std::string path = (folder.path() / "p.qlx-plan").string();
    // One line is logged for each write, so the path appears twice, and it is the final path and
    // not that of a temporary file.
    EXPECT_EQ(logger.trimmed(), (std::vector<std::string>{"Creating file: " + path, "Creating file: " + path}));

    // A plan of two queries with every kind of step comes back from its file unchanged.
    const PropertyAddress element{3, "p", {2, 0}};
    // Joining an empty name adds a final slash to the folder, so this write also covers a folder
    // given in that form.
    writePropertyVerificationPlan(console, logger, folder.path() / "", element, planWithSteps());
    const std::string written = readFile(folder / "p!2!0.qlx-plan");
    // The file ends with its closing brace and without a newline.
    EXPECT_NE(written.back(), '\n');
    const Json back = platform::parseJson(written);
    // The decoded plan is compared through its JSON form. The next check writes the parsed text
    // again with the same settings and expects the same bytes, which fixes the layout and the
    // order of keys.
    EXPECT_EQ(toJson(decodePropertyVerificationPlan(JsonCursor(back))), toJson(planWithSteps()));
    EXPECT_EQ(platform::writeJson(back, platform::prettyJSONConfig), written);

    // The index file reads back equal; the second write replaced the first.
    writeSpecificationCache(console, folder.path(), SpecificationCacheIndex{});
    writeSpecificationCache(console, folder.path(), sampleIndex());
    EXPECT_EQ(readSpecificationCacheIndex(console, specificationCacheIndexFileName(folder.path())), sampleIndex());

    // Nothing but the three files, no temporary file, nothing on the console; no log line below
    // MinDetail.
    EXPECT_EQ(listing(folder.path()), (std::set<std::string>{"p.qlx-plan", "p!2!0.qlx-plan", ".qlx-cache-index"}));
    EXPECT_EQ(console.err, "");
    EXPECT_EQ(console.out, "");
    RecordingLogger quiet(LoggingLevel::NoDetail);
    writePropertyVerificationPlan(console, quiet, folder.path(), p, provedPlan);
    EXPECT_TRUE(quiet.messages.empty());
}

TEST(VerificationFolderWriting, FailuresReportExitAndLeaveNothingBehind) {
    TemporaryFolder folder;
    writeFile(folder / "file", "x");
    // A folder stands where the plan for "taken" would go. Renaming a file onto a folder fails, so
    // this write breaks at its last step, after the temporary file has been written.
    fs::create_directories(folder / "taken.qlx-plan" / "inside");
    const std::string dir = folder.path().string();
    // Three parts of 100 characters make a long path while each part stays under the usual limit
    // of 255 for one name. The failure is therefore a missing folder and not an overlong name.
    const std::string longName = std::string(100, 'n') + "/" + std::string(100, 'o') + "/" + std::string(100, 'p');
    const PropertyAddress p{0, "p", {}};
    const PropertyAddress taken{0, "taken", {}};
    struct Case {
        std::string name;
        // One signature serves both writers; the cases for the index ignore the logger, as that
        // writer takes none.
        std::function<void(StdIO&, Logger&)> write;
        std::string report;
    };
    // The reports name the target file and never the temporary one, although the temporary file is
    // what the writer creates first.
    const std::vector<Case> cases{
        {"plan into a missing folder",
         [&](StdIO& c, Logger& l) { writePropertyVerificationPlan(c, l, folder / "nope", p, provedPlan); },
         "Unable to write the verification plan to file '" + dir + "/nope/p.qlx-plan'\n  error: " + dir +
             "/nope/p.qlx-plan: No such file or directory\n"},
        {"index into a missing folder", [&](StdIO& c, Logger&) { writeSpecificationCache(c, folder / "nope", sampleIndex()); },
         "Unable to write the verification cache to file '" + dir + "/nope/.qlx-cache-index'\n  error: " + dir +
             "/nope/.qlx-cache-index: No such file or directory\n"},
        {"index into a file", [&](StdIO& c, Logger&) { writeSpecificationCache(c, folder / "file", sampleIndex()); },
         "Unable to write the verification cache to file '" + dir + "/file/.qlx-cache-index'\n  error: " + dir +
             "/file/.qlx-cache-index: Not a directory\n"},
        // The write succeeds and the rename fails: the temporary file must still go.
        {"plan over a folder", [&](StdIO& c, Logger& l) { writePropertyVerificationPlan(c, l, folder.path(), taken, provedPlan); },
         "Unable to write the verification plan to file '" + dir + "/taken.qlx-plan'\n  error: " + dir +
             "/taken.qlx-plan: Is a directory\n"},
        {"a long path stays on one line",
         [&](StdIO& c, Logger& l) { writePropertyVerificationPlan(c, l, folder / longName, p, provedPlan); },
         "Unable to write the verification plan to file '" + dir + "/" + longName + "/p.qlx-plan'\n  error: " + dir + "/" +
             longName + "/p.qlx-plan: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStdIO console;
        RecordingLogger logger;
        EXPECT_EQ(exitCode([&] { c.write(console, logger); }), 1);
        EXPECT_EQ(console.err, c.report);
        EXPECT_EQ(console.out, "");
        // The folder is shared by the cases, so a leftover from one of them would also fail the
        // ones after it.
        EXPECT_EQ(listing(folder.path()), (std::set<std::string>{"file", "taken.qlx-plan"}));
        EXPECT_EQ(listing(folder / "taken.qlx-plan"), (std::set<std::string>{"inside"}));
    }
}

TEST(VerificationFolderReading, IndexFailuresAreReportedWithExitStatusOne) {
    TemporaryFolder folder;
    fs::create_directories(folder / "dir");
    // A valid integrity record, built by the encoder. With it in place, the cases that use it can
    // fail only because of their properties or their query format.
    const std::string integrityText = platform::writeJsonCompact(toJson(sampleIndex().resourcesIntegrityInfo));
    struct Case {
        std::string name;
        std::optional<std::string> contents;  // nothing: no file at the path
        std::string file;
        // The report is a function because it contains the full path, which is put together in the
        // loop below.
        std::function<std::string(const std::string&)> report;
    };
    auto unreadable = [](const std::string& why) {
        return [why](const std::string& path) {
            return "Unable to read the verification cache from file '" + path + "'\n  error: " + path + ": " + why + "\n";
        };
    };
    auto undecodable = [](const std::string& path) {
        return "Unabled to decode the verification cache from file '" + path + "'.\n";
    };
    // Failures to read carry the system's reason, while failures to decode give one fixed sentence
    // without details, whether the text is empty, cut short, or wrong deep inside. In the deep
    // case the array [1, []] stands where an address object belongs.
    const std::vector<Case> cases{
        {"a missing file", std::nullopt, "missing", unreadable("No such file or directory")},
        {"a folder", std::nullopt, "dir", unreadable("Is a directory")},
        {"no properties", R"({"resourcesIntegrityInfo": )" + integrityText + "}", "a", undecodable},
        {"properties as an object", R"({"resourcesIntegrityInfo": )" + integrityText + R"(, "properties": {}})", "b",
         undecodable},
        {"not JSON", "{\"properties\": [", "c", undecodable},
        {"an empty file", "", "d", undecodable},
        {"a bad element deep inside", R"({"resourcesIntegrityInfo": )" + integrityText +
                                          R"(, "properties": [["p", {"tag": "MultiProperty", "contents": [{"tag": "SingleProperty", "contents": [1, []]}]}]]})",
         "e", undecodable},
        {"an unknown query format", R"({"resourcesIntegrityInfo": )" + integrityText +
                                        R"(, "properties": [], "queryFormat": "AgdaQueries"})",
         "f", undecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.file;
        // For the first two cases nothing is written: "missing" stays absent and "dir" was made a
        // folder above.
        if (c.contents) writeFile(path, *c.contents);
        RecordingStdIO console;
        EXPECT_EQ(exitCode([&] { readSpecificationCacheIndex(console, path); }), 1);
        EXPECT_EQ(console.err, c.report(path.string()));
    }
}

TEST(VerificationFolderReading, TheIndexKeepsItsQueryFormatAndReadsIndexesWithoutOne) {
    TemporaryFolder folder;
    RecordingStdIO console;
    // The three indexes go to the same file in turn, starting with the one that has no format.
    for (std::optional<QueryFormatID> format :
         {std::optional<QueryFormatID>(), std::optional(QueryFormatID::MarabouQueries), std::optional(QueryFormatID::VNNLibQueries)}) {
        SpecificationCacheIndex index = sampleIndex();
        index.queryFormat = format;
        writeSpecificationCache(console, folder.path(), index);
        const std::string text = readFile(specificationCacheIndexFileName(folder.path()));
        // An index without a format leaves the key out instead of writing null, which gives it the
        // form of indexes that never had the key.
        EXPECT_EQ(text.find("queryFormat") != std::string::npos, format.has_value());
        EXPECT_EQ(readSpecificationCacheIndex(console, specificationCacheIndexFileName(folder.path())), index);
    }
}

// A process number that names no running process: a child's, once it has been reaped.
pid_t finishedProcess() {
    const pid_t pid = ::fork();
    // The child leaves through _exit, which skips exit handlers and does not flush the stdio
    // buffers it copied from the parent. With a plain exit, pending test output could be printed
    // twice.
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Until the child is waited for, its number still belongs to a zombie process and a check for
    // life would find it. After that the number is free, though the system may hand it out again
    // later.
    return pid;
}

TEST(VerificationFolderCleaning, OnlyTheProgramsStaleFilesAreRemoved) {
    TemporaryFolder root;
    const fs::path folder = root / "out";
    // This folder lies beside the one being cleaned and holds a file with a temporary name, the
    // target of the link made below. It shows that cleaning does not follow links.
    const fs::path outside = root / "outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    writeFile(outside / "\"x\"", "theirs");
    writeFile(outside / ".p.qlx-plan.tmp-1-1", "theirs");
    const std::string dead = std::to_string(finishedProcess());
    // The parent of the test process serves as a writer that is still running, so a file bearing
    // its number must be kept.
    const std::string alive = std::to_string(::getppid());
    // A temporary name is a dot, the final name, ".tmp-", the writer's process number, a dash and
    // a counter. The index file's own name begins with a dot, so its temporary name begins with
    // two.
    const std::set<std::string> removed{
        "." + std::string(".qlx-cache-index") + ".tmp-" + dead + "-0",
        ".p!0.qlx-plan.tmp-" + dead + "-12",
        ".p!0.qlx-result.tmp-" + dead + "-3",
        ".p!0-query17.txt.tmp-" + dead + "-4",
        ".linked.qlx-plan.tmp-" + dead + "-5",  // a link: removed itself, its target kept
    };
    // Each name misses one condition for removal: the temporary form, a dead writer, a final name
    // the program itself uses, an address before the suffix, a purely numeric counter, or being a
    // file and not a folder.
    const std::set<std::string> kept{
        "p!0.qlx-plan",                                // no temporary file
        ".p!0.qlx-plan.tmp-" + alive + "-1",           // its writer still runs
        ".notes.txt.tmp-" + dead + "-1",               // not a name of the program's
        ".p!0-queryX.txt.tmp-" + dead + "-1",
        ".qlx-plan.tmp-" + dead + "-1",                // a suffix with no address
        ".p!0.qlx-plan.tmp-" + dead,                   // no counter
        ".p!0.qlx-plan.tmp-" + dead + "-1x",
        ".p!0.qlx-result.tmp-" + dead + "-2.d",        // a folder below
    };
    for (const std::string& name : removed) writeFile(folder / name, "");
    // The loop above made each name an empty file. This one has to go first, since a link cannot
    // be created where something already exists; the folder below is swapped in for the same
    // reason.
    fs::remove(folder / (".linked.qlx-plan.tmp-" + dead + "-5"));
    fs::create_symlink(outside / ".p.qlx-plan.tmp-1-1", folder / (".linked.qlx-plan.tmp-" + dead + "-5"));
    for (const std::string& name : kept) writeFile(folder / name, "");
    fs::remove(folder / (".p!0.qlx-result.tmp-" + dead + "-2.d"));
    fs::create_directories(folder / (".p!0.qlx-result.tmp-" + dead + "-2.d"));

    removeStaleTemporaryFiles(folder);
    // Comparing the whole listing catches both mistakes at once: a stale file left behind and a
    // kept file removed.
    EXPECT_EQ(listing(folder), kept);
    EXPECT_EQ(listing(outside), (std::set<std::string>{"\"x\"", ".p.qlx-plan.tmp-1-1"}));
}

// Removing an outcome takes away the result file and the witness folder of an address, but nothing
// the program would not have put there.
TEST(VerificationFolderCleaning, APositionsOutcomeGoesWithOnlyItsOwnFiles) {
    TemporaryFolder root;
    const fs::path folder = root / "out";
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    writeFile(outside / "\"x\"", "theirs");
    // The four share the identifier 0, so what is removed has to be found by name and indices.
    // That matters for p and p!1 in particular, whose names begin alike.
    const PropertyAddress plain{0, "p", {}}, nested{0, "p", {1}}, linked{0, "q", {}}, foreign{0, "r", {}};
    EXPECT_EQ(propertyWitnessFolderName(folder, nested).string(), (folder / "p!1-assignments").string());
    fs::create_directories(folder / "p-assignments");
    fs::create_directories(folder / "p!1-assignments");
    // A result and a witness folder of witness files and a temporary one: all go.
    writeFile(propertyResultFileName(folder, plain), "False");
    writeFile(folder / "p-assignments" / "\"x\"", "");
    // On disk this name has a single backslash and includes the quote marks: "y\47z". A witness
    // file is recognised in this quoted and escaped form.
    writeFile(folder / "p-assignments" / "\"y\\47z\"", "");
    writeFile(folder / "p-assignments" / ".\"x\".tmp-1-2", "");
    // A witness folder that also holds something else keeps that, and so stays.
    writeFile(folder / "p!1-assignments" / "\"x\"", "");
    writeFile(folder / "p!1-assignments" / "notes.txt", "mine");
    // The name has the form of a witness file, but it belongs to a folder with something in it, so
    // it must be kept along with its contents.
    fs::create_directories(folder / "p!1-assignments" / "\"sub\"" / "deeper");
    // A link in the witness folder's place goes itself; what it points to stays.
    fs::create_directory_symlink(outside, folder / "q-assignments");
    // Another kind of thing under the witness folder's name is left alone.
    writeFile(folder / "r-assignments", "a file");
    // Nothing there at all is no error.
    const PropertyAddress absent{0, "s", {}};

    for (const PropertyAddress& address : {plain, nested, linked, foreign, absent}) removePropertyOutcome(folder, address);
    // For p both the result and the witness folder are gone, and so is the link for q. What stays
    // is the folder that still holds other things and the plain file that has a witness folder's
    // name.
    EXPECT_EQ(listing(folder), (std::set<std::string>{"p!1-assignments", "r-assignments"}));
    // The witness file "x" was removed from the folder that stays: the cleaning goes as far as it
    // can and does not give up when it meets a name it does not know.
    EXPECT_EQ(listing(folder / "p!1-assignments"), (std::set<std::string>{"notes.txt", "\"sub\""}));
    EXPECT_TRUE(fs::exists(folder / "p!1-assignments" / "\"sub\"" / "deeper"));
    EXPECT_EQ(listing(outside), (std::set<std::string>{"\"x\""}));
}

TEST(VerificationFolderReading, ResultFilesAreReadThenParsed) {
    TemporaryFolder folder;
    const PropertyAddress p{5, "p", {1}};
    const fs::path path = folder / "p!1.qlx-result";
    // Accepted is the exact word True or False with ASCII white space around it and any number of
    // balanced parentheses. Case matters, empty parentheses and unbalanced ones are refused, and
    // so is trailing text such as "Truex". The last case starts with a UTF-8 no-break space, which
    // does not count as white space.
    const std::vector<std::pair<std::string, std::optional<bool>>> cases{
        {"True", true},          {"False", false},     {"True\n", true},      {"(( True ))", true},
        {" ( False ) ", false},  {"\t\r\n(\n(True)\n)\n", true},
        {"true", std::nullopt},  {"True False", std::nullopt}, {"(True", std::nullopt}, {"True)", std::nullopt},
        {"", std::nullopt},      {"()", std::nullopt},  {"(True))", std::nullopt}, {"Truex", std::nullopt},
        {"\xC2\xA0True", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        writeFile(path, text);
        // Reading gives back the raw text, malformed or not. Being a step of its own, it lets a
        // caller read several files before judging any of them.
        EXPECT_EQ(readPropertyResultText(folder.path(), p), text);
        if (expected) {
            EXPECT_EQ(readPropertyResult(folder.path(), p), *expected);
            continue;
        }
        // A malformed text throws an error with the finished message instead of ending the
        // program, so the caller decides how to report it.
        try {
            readPropertyResult(folder.path(), p);
            ADD_FAILURE() << "parsed";
        } catch (const UnrecoverableError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Unable to parse the verification result in file '" + path.string() + "': expected True or False.");
        }
    }

    // Deep nesting is counted, not recursed into.
    writeFile(path, std::string(1000000, '(') + "False" + std::string(1000000, ')'));
    EXPECT_FALSE(readPropertyResult(folder.path(), p));

    // A missing file fails in the read step with its input/output error.
    fs::remove(path);
    const std::string display = "Unable to read the verification result from file '" + path.string() + "'\n  error: " +
                                path.string() + ": No such file or directory";
    // A failed read has a different type from a failed parse, which lets callers tell the two
    // apart. The path and the error code stay available beside the message.
    try {
        readPropertyResult(folder.path(), p);
        ADD_FAILURE() << "read";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(std::string(e.what()), display);
        EXPECT_EQ(e.path1(), path);
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
}

TEST(VerificationFolderReading, AFolderIsValidOnlyWithARegularIndexFile) {
    TemporaryFolder folder;
    const fs::path base = folder.path();
    fs::create_directories(base / "none");
    // Query files and plans do not make a folder valid when the index is missing.
    writeFile(base / "none" / "p-query1.txt", "q");
    writeFile(base / "none" / "p.qlx-plan", "{}");
    fs::create_directories(base / "dir" / ".qlx-cache-index");
    fs::create_directories(base / "good");
    // The contents {} would not decode as an index, yet the folder counts as valid: the check
    // looks at the kind of file and not at what it holds.
    writeFile(base / "good" / ".qlx-cache-index", "{}");
    fs::create_directories(base / "linked");
    // A link to a regular file is followed and accepted, in contrast to a folder that has the
    // index's name.
    fs::create_symlink(base / "good" / ".qlx-cache-index", base / "linked" / ".qlx-cache-index");
    EXPECT_FALSE(isValidQueryFolder(base / "none"));
    EXPECT_FALSE(isValidQueryFolder(base / "dir"));
    EXPECT_FALSE(isValidQueryFolder(base / "missing"));
    EXPECT_TRUE(isValidQueryFolder(base / "good"));
    EXPECT_TRUE(isValidQueryFolder(base / "good/"));
    EXPECT_TRUE(isValidQueryFolder(base / "linked"));
}

// Query files are compared with the output of the general result writer, so the header's exact
// text need not be repeated here.
TEST(VerificationFolderWriting, QueryFilesCarryTheFormatHeader) {
    TemporaryFolder folder;
    const QueryFormat& format = queryFormats(QueryFormatID::MarabouQueries);
    RecordingLogger logger(LoggingLevel::MinDetail);
    QueryMetaData meta;
    meta.queryAddress = {PropertyAddress{0, "p", {}}, 3};
    const std::string query = "x0 >= 0\ny0 <= 1";

    // The same bytes as the in-place writer, in a folder that did not exist.
    writeVerificationQuery(logger, format, folder / "new" / "deeper", {meta, query});
    RecordingStdIO console;
    RecordingLogger unused;
    // This writes the same query with the format's own output settings. The two files must agree
    // byte for byte although they are written in different ways and under different names.
    writeResultToFile(console, unused, format.queryOutputFormat, folder / "expected.txt", platform::text(query));
    const fs::path path = folder / "new" / "deeper" / "p-query3.txt";
    EXPECT_EQ(readFile(path), readFile(folder / "expected.txt"));
    EXPECT_NE(readFile(path).find("Quorlan"), std::string::npos);
    EXPECT_EQ(logger.trimmed(), (std::vector<std::string>{"Creating file: " + path.string()}));
    // The listing shows that the temporary file was renamed and not copied, as nothing else is
    // left in the folder.
    EXPECT_EQ(listing(folder / "new" / "deeper"), (std::set<std::string>{"p-query3.txt"}));

    meta.queryAddress = {PropertyAddress{0, "p", {1, 2}}, 10};
    // The folder already exists now and has a final slash, and the address has indices, so the
    // name must come out as p!1!2-query10.txt.
    writeVerificationQuery(logger, format, folder / "new/", {meta, query});
    EXPECT_TRUE(fs::is_regular_file(calculateQueryFileName((folder / "new/").string(), meta.queryAddress)));

    // An input/output error reaches the caller.
    writeFile(folder / "file", "x");
    // The target folder is a regular file here. Unlike the writers for plans and the index, this
    // one throws and neither reports nor exits.
    EXPECT_THROW(writeVerificationQuery(logger, format, folder / "file", {meta, query}), fs::filesystem_error);
}

// ---- Hostile input -----------------------------------------------------------------------------------

// A decoder either returns a value or throws JsonError: nothing else escapes.
template <class Decode>
void expectValueOrJsonError(const std::string& text, Decode&& decode) {
    // Parsing is inside the try block, since edited texts are often no longer JSON. Handlers are
    // tried in order, so the one for JsonError has to come before the general one, which reports
    // the type of exception and the text that caused it.
    try {
        const Json json = platform::parseJson(text);
        decode(JsonCursor(json));
    } catch (const platform::JsonError&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected " << typeid(e).name() << ": " << e.what() << "\non: " << text;
    }
}

TEST(VerificationFolderHostileInput, RandomEditsGiveAValueOrADecodingFailure) {
    const std::string index = platform::writeJson(toJson(sampleIndex()), platform::prettyJSONConfig);
    const std::string plan = platform::writeJson(toJson(planWithSteps()), platform::prettyJSONConfig);
    // The seed is fixed and the C++ standard defines this generator's sequence, so a failing round
    // comes back on the next run.
    std::mt19937_64 rng(20261216);
    // Even rounds edit the index and odd rounds the plan, which makes 1500 of each.
    for (int round = 0; round < 3000; ++round) {
        const bool ofIndex = round % 2 == 0;
        std::string text = ofIndex ? index : plan;
        const int edits = 1 + static_cast<int>(rng() % 4);
        // An earlier edit may have erased the last byte. Without the check for empty text, the
        // remainder by its size would divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            // An edit flips one bit, erases up to 8 bytes, or repeats up to 16 bytes in place.
            // Near the end of the text, erase and substr take what is left, so the lengths need no
            // check.
            switch (rng() % 3) {
                case 0: text[at] = static_cast<char>(text[at] ^ (1 << (rng() % 8))); break;
                case 1: text.erase(at, 1 + rng() % 8); break;
                default: text.insert(at, text.substr(at, 1 + rng() % 16)); break;
            }
        }
        if (ofIndex) {
            expectValueOrJsonError(text, [](const JsonCursor& c) { decodeSpecificationCacheIndex(c); });
        } else {
            expectValueOrJsonError(text, [](const JsonCursor& c) { decodePropertyVerificationPlan(c); });
        }
    }
}

TEST(VerificationFolderHostileInput, MalformedNumbersAndRangesAreDecodingFailures) {
    // Puts a step into a plan that is valid otherwise, so a refusal can come only from the step.
    auto planWithStep = [](const std::string& step) {
        return R"({"queryMetaData": {"tag": "NonTrivial", "contents": {"tag": "Query", "contents": {"negated": true,
          "queries": {"unDisjunctAll": [{"variableStore": {"userVariables": [], "quorlanVariableCtx": [],
          "queryVariableMapping": {}}, "variableCompilationTrace": {"reconstructionSteps": [)" +
               step + R"(]}, "queryAddress": [{"propertyName": "p", "propertyIndices": [], "propertyID": 0}, 1],
          "metaNetwork": []}]}}}}})";
    };
    // The contents pair a variable with a shape and the first and last of a run of variables: [0,
    // [[2], 5, 3]] has shape {2} and runs from 5 to 3.
    auto reconstruct = [](const std::string& contents) {
        return R"({"tag": "InternalReconstructTensorVariable", "contents": )" + contents + "}";
    };
    // A real step is encoded and its text edited, which keeps everything around the denominator in
    // the form the decoder expects.
    std::string zeroDenominator = platform::writeJsonCompact(toJson(CompilationStep{SolveEquality{
        TV(Lv(0)), {}, Sparse(std::vector<std::pair<TV, mpq_class>>{{TV(Lv(1)), mpq_class(1, 3)}}, syntax::ConstantTensor<mpq_class>({}, 0))}}));
    const std::size_t third = zeroDenominator.find("\"denominator\":3");
    // The test has to stop here if the text is not found, because replacing at npos throws. The
    // length 15 below covers the quoted key, the colon and the digit.
    ASSERT_NE(third, std::string::npos);
    zeroDenominator.replace(third, 15, "\"denominator\":0");
    // In the first case 4294967296 is 2^32, so the product of the dimensions is 2^64 and would
    // wrap to 0 in 64 bits. Writing out 1e999999999 as an integer would take a billion digits, so
    // it has to be refused without being expanded. The deep plan opens three levels for each step
    // up to the limit, which is about three times too many.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"a huge shape", planWithStep(reconstruct("[0, [[4294967296, 4294967296], 0, 5]]"))},
        {"last below first with elements", planWithStep(reconstruct("[0, [[2], 5, 3]]"))},
        {"a negative dimension", planWithStep(reconstruct("[0, [[-2], 0, 1]]"))},
        {"a huge exponent as an integer", planWithStep(reconstruct("[1e999999999, null]"))},
        {"2^63 as a variable", planWithStep(reconstruct("[9223372036854775808, null]"))},
        {"a fractional variable", planWithStep(reconstruct("[1.5, null]"))},
        {"a zero denominator", planWithStep(zeroDenominator)},
        {"a nested plan beyond the depth limit", [] {
             std::string open, close;
             for (int i = 0; i < platform::maxJsonDepth; ++i) {
                 open += R"({"tag": "Disjunct", "contents": {"unDisjunctAll": [)";
                 close += "]}}";
             }
             return R"({"queryMetaData": {"tag": "NonTrivial", "contents": )" + open + "null" + close + "}}";
         }()},
    };
    for (const auto& [name, text] : refused) {
        SCOPED_TRACE(name);
        // Reading and decoding nested JSON may recurse once or more for each level, so these calls
        // run on a larger stack than the test's own.
        test::onDeepStack([&] {
            const Json json = [&] {
                try {
                    return platform::parseJson(text);
                } catch (const platform::JsonError&) {
                    return Json();
                }
            }();
            // The reader may refuse a text before the decoder sees it, as it may with deep
            // nesting, and that counts as refused. A new case has to be well-formed JSON, or it
            // ends here without testing the decoder.
            if (json.isNull()) return;  // refused by the reader itself
            EXPECT_THROW(decodePropertyVerificationPlan(JsonCursor(json)), platform::JsonError);
        });
    }

    // Nested just within the reader's limit, a plan decodes.
    std::string open, close;
    const std::string atom = R"({"tag": "Query", "contents": {"negated": false, "queries": {"unDisjunctAll": [{"variableStore": {"userVariables": [], "quorlanVariableCtx": [], "queryVariableMapping": {}}, "variableCompilationTrace": {"reconstructionSteps": []}, "queryAddress": [{"propertyName": "p", "propertyIndices": [], "propertyID": 0}, 1], "metaNetwork": []}]}}})";
    // One layer opens three levels: an object, its contents and an array. The two objects outside
    // and the eight levels within the innermost query make ten, so holding back 12 leaves a small
    // margin below the limit.
    for (int i = 0; i < (platform::maxJsonDepth - 12) / 3; ++i) {
        open += R"({"tag": "Conjunct", "contents": {"unConjunctAll": [)";
        close += "]}}";
    }
    test::onDeepStack([&] {
        const Json json = platform::parseJson(R"({"queryMetaData": {"tag": "NonTrivial", "contents": )" + open + atom + close + "}}");
        // Each layer has a single member, so the size is that of the one query inside, however
        // deep it lies.
        EXPECT_EQ(propertySize(decodePropertyVerificationPlan(JsonCursor(json))), 1);
    });
}

}  // namespace
}  // namespace quorlan
