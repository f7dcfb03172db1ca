// The verification runner on small compiled folders, with the test verifier as the verifier.

#include <gtest/gtest.h>

#include "Verify/Specification/RunnerFixture.hpp"
#include "Platform/Exceptions.hpp"
#include "Verify/Verifier/Marabou.hpp"

namespace quorlan::runnertest {
namespace {

// The progress bar's line, 80 columns: full, or with nothing done.
std::string bar(const std::string& prefix, bool full, const std::string& counts) {
    // The 4 stands for the brackets and the spaces around them. For the prefix "  p" and "0/1
    // queries" this leaves 80 - 3 - 4 - 11 = 62 cells. Sizes are in bytes, so prefixes and counts
    // have to be ASCII for the width to be right.
    const std::size_t cells = 80 - prefix.size() - 4 - counts.size();
    return prefix + " [" + (full ? std::string(cells, '=') : ">" + std::string(cells - 1, '.')) + "] " + counts;
}

// The folder is absent until a reproducer has been made, which counts as none. Directory order is
// unspecified, so callers can rely on the number of entries but not on their sequence.
std::vector<fs::path> reproducers(const fs::path& home) {
    std::vector<fs::path> out;
    if (!fs::exists(home / "reproducers")) return out;
    for (const auto& entry : fs::directory_iterator(home / "reproducers")) out.push_back(entry.path());
    return out;
}

// Both positions belong to one property, so the fixture turns it into a multi-property entry and a
// summary follows the two result lines. No bar is printed, since there are no queries to count.
TEST_F(RunnerFixture, TrivialPositionsRunNothingAndPrintTheirSummary) {
    // Full detail makes the last check meaningful: a "Verifying property" message would be
    // recorded here if one were logged.
    logger = RecordingLogger(LoggingLevel::MaxDetail);
    const PropertyAddress yes = address("t", {0}), no = address("t", {1});
    position("t", yes, PlanStructure::trivial(true));
    position("t", no, PlanStructure::trivial(false));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(console.out, "Verifying properties:\n"
                           "    result: " + green + " - (trivial)\n"
                           "    result: " + red + " - (trivial)\n"
                           "  t:\n"
                           "    verified:  1/2\n"
                           "    falsified: 1/2\n"
                           "    timed-out: 0/2\n"
                           "    errored:   0/2\n");
    EXPECT_EQ(result(yes), "True");
    EXPECT_EQ(result(no), "False");
    // The test verifier creates its log when it runs; with no such file, runs() gives an empty
    // list.
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(console.err, "");
    for (const std::string& message : logger.trimmed()) EXPECT_EQ(message.find("Verifying property"), std::string::npos);
}

// The set is negated, so a SAT answer refutes the property and the witness is called a
// counterexample. The verifier gives f_X[0] = -2, and the reconstruction step of the fixture's
// query turns that into x = -2.
TEST_F(RunnerFixture, FalsifiedPositionWritesAndPrintsItsCounterexample) {
    const PropertyAddress at = address("nonNegative");
    position("nonNegative", at, querySet(true, {query(at, 1, satisfiable)}));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(console.out, "Verifying properties:\n" + bar("  nonNegative", true, "1/1 queries") + "\n" +
                               "    result: " + red + " - TestVerifier found a counterexample\n"
                               "      x: -2.0\n"
                               "\n");
    EXPECT_EQ(result(at), "False");
    // The quotes around x belong to the file name, as witnessFileName produces it.
    const std::string idx = testing_support::readFile(folder / "nonNegative-assignments" / "\"x\"");
    // A scalar: no dimensions, then -2.0 as a big-endian double.
    EXPECT_EQ(idx, std::string("\0\0\x0E\0\xC0\0\0\0\0\0\0\0", 12));

    // With noSatPrint the file is still written and nothing follows the result line.
    fs::remove_all(folder / "nonNegative-assignments");
    settings.noSatPrint = true;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(console.out, "Verifying properties:\n" + bar("  nonNegative", true, "1/1 queries") + "\n" +
                               "    result: " + red + " - TestVerifier found a counterexample\n");
    // The folder was removed before the second run, so the file found here was written by that
    // run.
    EXPECT_TRUE(fs::exists(folder / "nonNegative-assignments" / "\"x\""));
}

// The steps share one cache folder, so each run starts from what the previous one left. The second
// and fourth steps therefore need an existing witness folder to be deleted, and the third needs it
// made again.
TEST_F(RunnerFixture, ReverifyingLeavesAWitnessFolderExactlyWhenTheResultHasOne) {
    const PropertyAddress at = address("nonNegative");
    position("nonNegative", at, querySet(true, {query(at, 1, satisfiable)}));
    const fs::path witness = propertyWitnessFolderName(folder, at);
    // Keeps the fixture's logging arguments, so that each step can start from them and not pile
    // its options onto those of the step before.
    const std::vector<std::string> logging = settings.verifierExtraArgs;
    struct Step {
        std::vector<std::string> arguments;
        std::string result;
        bool witness;
    };
    // A counterexample, then none, then one again, then a run that fails after printing one.
    const std::vector<Step> steps = {{{}, "False", true},
                                     {{"--answer", "unsat"}, "True", false},
                                     {{}, "False", true},
                                     {{"--exit", "3"}, "False", false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.arguments.empty() ? "solved" : step.arguments.front());
        settings.verifierExtraArgs = logging;
        settings.verifierExtraArgs.insert(settings.verifierExtraArgs.end(), step.arguments.begin(), step.arguments.end());
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(result(at), step.result);
        EXPECT_EQ(fs::exists(witness), step.witness);
    }
}

// Truth depends on both the answer and the negation: a plain set holds when SAT, a negated one
// when UnSAT. The wording follows the same pair, saying witness for a plain set and counterexample
// for a negated one.
TEST_F(RunnerFixture, ResultLinesOfDecidedPositions) {
    struct Case {
        bool negated;
        const char* assertions;
        std::string line;
        const char* result;
    };
    const std::vector<Case> cases = {
        {true, unsatisfiable, green + " - TestVerifier proved no counterexample exists", "True"},
        {false, unsatisfiable, red + " - TestVerifier proved no witness exists", "False"},
        {false, satisfiable, green + " - TestVerifier found a witness", "True"},
        {true, satisfiable, red + " - TestVerifier found a counterexample", "False"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PropertyAddress at = address("p" + std::to_string(i));
        // Each case gets a property name of its own, so four separate properties are run and none
        // becomes a further position of another.
        position(at.propertyName, at, querySet(cases[i].negated, {query(at, 1, cases[i].assertions)}));
    }
    ASSERT_EQ(run(), 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PropertyAddress at = address("p" + std::to_string(i));
        EXPECT_NE(console.out.find("    result: " + cases[i].line + "\n"), std::string::npos) << i;
        EXPECT_EQ(result(at), cases[i].result) << i;
    }
    // Each position has one query, and a false property does not keep the next ones from running.
    EXPECT_EQ(runs().size(), 4u);
}

// Eight positions of one property each fail in their own way. These failures belong to a position:
// it is marked as timed out or errored, the report goes to the error stream, and the next position
// is still verified.
TEST_F(RunnerFixture, FailedRunsAreReportedAndTheRunGoesOn) {
    testing_support::writeFile(tmp / "boom.txt", "boom");
    testing_support::writeFile(tmp / "out.txt", "only on stdout\n");
    testing_support::writeFile(tmp / "malformed.txt", "sat\nf_X[0] 1.5\n");
    struct Case {
        std::string options;
        std::string message;  // the start of the error report
    };
    // The message in the third case comes from standard output, because that run leaves standard
    // error empty. Verifier text is indented by two spaces and ends in a newline even where, as in
    // boom.txt, the file has none.
    const std::vector<Case> cases = {
        {"--answer timeout", ""},
        {"--stderr " + (tmp / "boom.txt").string() + " --exit 3",
         "\nError: while verifying query 1 of property 'p!1' the TestVerifier verifier threw the error:\n\n  boom\n"},
        {"--raw " + (tmp / "out.txt").string() + " --exit 1",
         "\nError: while verifying query 1 of property 'p!2' the TestVerifier verifier threw the error:\n\n  only on stdout\n"},
        {"--signal 9", "\nError: TestVerifier was killed with the signal '9'. This is often (but not always) a result of the TestVerifier verifier running out of memory.\n"},
        {"--signal 11", "\nError: TestVerifier was killed with the signal '11'. Please consult the manual on Unix signals to work out what this means.\n"},
        {"--signal 4", "\nError: TestVerifier was killed with the signal '4'. This is an `Illegal Instruction` error and indicates a bug in the TestVerifier verifier itself\n"},
        {"--answer sat --omit f_Y[0]",
         "\nError: The witness provided from the TestVerifier verifier was incomplete. In particular, values for the following variables were not provided:\n  { f_Y[0]\n  }\n"},
        {"--raw " + (tmp / "malformed.txt").string(),
         "\nError: Unexpected output from the TestVerifier verifier. Could not split assignment line 'f_X[0] 1.5' on '=' sign\n"},
    };
    std::string scriptLines;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PropertyAddress at = address("p", {static_cast<std::int64_t>(i)});
        position("p", at, querySet(false, {query(at, 1, satisfiable)}));
        // The script is keyed by query file name, in which a position's index follows an
        // exclamation mark: index 3 gives p!3-query1.txt.
        scriptLines += "p!" + std::to_string(i) + "-query1.txt " + cases[i].options + "\n";
    }
    script(scriptLines);
    ASSERT_EQ(run(), 0);

    // Every position is reported, in order, and counted.
    std::string expectedOut = "Verifying properties:\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string prefix = "  p!" + std::to_string(i);
        // An incomplete witness still counts as a run: the bar is full.
        expectedOut += bar(prefix, i == 6, i == 6 ? "1/1 queries" : "0/1 queries") + "\n";
        expectedOut += "    result: " + (i == 0 ? yellow + " - TestVerifier timed out\n" : yellow + " - TestVerifier errored\n");
        // The result file has no third value: undecided positions are stored as False, and just
        // the console and the summary tell them from falsified ones.
        EXPECT_EQ(result(address("p", {static_cast<std::int64_t>(i)})), "False") << i;
    }
    // The denominator is all eight positions: one timed out and seven errored.
    expectedOut += "  p:\n    verified:  0/8\n    falsified: 0/8\n    timed-out: 1/8\n    errored:   7/8\n";
    EXPECT_EQ(console.out, expectedOut);

    // Each error report in order, each with its own reproducer; nothing for the time-out.
    EXPECT_EQ(console.err.rfind(cases[1].message, 0), 0u);
    // Each search starts behind the previous match, so the reports must appear in the order of the
    // positions. The loop begins at 1 because the time-out has no message.
    std::size_t from = 0;
    for (std::size_t i = 1; i < cases.size(); ++i) {
        const std::size_t at = console.err.find(cases[i].message, from);
        ASSERT_NE(at, std::string::npos) << i << "\n" << console.err;
        from = at + cases[i].message.size();
    }
    // The time-out makes no reproducer, which leaves seven for eight cases.
    EXPECT_EQ(reproducers(home).size(), cases.size() - 1);
    // Eight logged runs show that no failure, not even a killed process, stopped the later
    // positions.
    EXPECT_EQ(runs().size(), cases.size());
}

// A failed run copies its inputs into a fresh folder under the home directory, so the failure can
// be repeated without the cache folder.
TEST_F(RunnerFixture, ReproducerHoldsTheQueryAndNetworkAndAPasteableCommand) {
    testing_support::writeFile(tmp / "boom.txt", "boom\n");
    const PropertyAddress at = address("p");
    position("p", at, querySet(false, {query(at, 1, satisfiable)}));
    // The non-zero exit code makes the run an error. The file ends in a newline here, and the
    // report still shows a single line break after boom.
    settings.verifierExtraArgs.insert(settings.verifierExtraArgs.end(), {"--stderr", (tmp / "boom.txt").string(), "--exit", "3"});
    ASSERT_EQ(run(), 0);
    const std::vector<fs::path> made = reproducers(home);
    ASSERT_EQ(made.size(), 1u);
    const std::string d = made[0].string();
    // The command names the copies in the reproducer folder, not the original paths. The extra
    // arguments, such as --log and --exit, are not part of it.
    EXPECT_EQ(console.err, "\nError: while verifying query 1 of property 'p' the TestVerifier verifier threw the error:\n"
                           "\n"
                           "  boom\n"
                           "A reproducer has been created at:\n"
                           "\n"
                           "  " + d + "\n"
                           "\n"
                           "which can be run using:\n"
                           "\n"
                           "  " + settings.verifierExecutable + " " + d + "/net.tnet " + d + "/p-query1.txt\n");
    // The copies are compared by content: the network with the text it was made from, the query
    // with the file in the cache folder.
    EXPECT_EQ(testing_support::readFile(made[0] / "net.tnet"), identityNetwork);
    EXPECT_EQ(testing_support::readFile(made[0] / "p-query1.txt"), testing_support::readFile(folder / "p-query1.txt"));
}

// Words made of harmless characters stay as they are; others go into single quotes, where a shell
// expands nothing. A single quote cannot stand inside them, so it closes the quotes, adds an
// escaped quote and opens them again: it's becomes 'it'\''s'. An empty argument needs '' or it
// would vanish from the command.
TEST(ShellWord, QuotesOnlyWhatAShellWouldRead) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/u/.quorlan/reproducers/12/net.tnet", "/home/u/.quorlan/reproducers/12/net.tnet"},
        {"a_b.c=d:e,f@g%h+i-j", "a_b.c=d:e,f@g%h+i-j"},
        {"$(rm -rf ~).tnet", "'$(rm -rf ~).tnet'"},
        {"p!0-query1.txt", "'p!0-query1.txt'"},
        {"it's", "'it'\\''s'"},
        {"", "''"},
        {"a b", "'a b'"},
    };
    for (const auto& [argument, word] : cases) EXPECT_EQ(shellWord(argument), word) << argument;
}

// Whether several networks are accepted depends on the verifier: the same query runs with the test
// verifier and is refused for Marabou before a process starts.
TEST_F(RunnerFixture, MultipleNetworks) {
    const fs::path other = tmp / "other.tnet";
    testing_support::writeFile(other, identityNetwork);
    const PropertyAddress at = address("p");
    const MetaNetwork two = {networkEntry("f", networkPath), networkEntry("g", other)};
    position("p", at, querySet(false, {query(at, 1, satisfiable, two)}));

    // The test verifier runs on the first entry's network file.
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(runs().size(), 1u);
    // Only the start of the line is compared: network, query, then the extra arguments. The second
    // network's path does not occur among them.
    EXPECT_EQ(runs()[0].rfind(networkPath.string() + " " + (folder / "p-query1.txt").string() + " --log", 0), 0u) << runs()[0];

    // Marabou cannot take them: the message, no process, no reproducer.
    settings.verifier = marabouVerifier;
    ASSERT_EQ(run(), 0);
    // The executable and its --log argument are still those of the test verifier, so a started
    // process would have added a second line. The one line is from the first run.
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_NE(console.out.find("    result: " + yellow + " - Marabou errored\n"), std::string::npos);
    EXPECT_EQ(console.err, "\nError: The Marabou verifier currently doesn't support properties that involve multiple "
                           "networks. This property involves:\n  the network 'f'\n  the network 'g'\n");
    EXPECT_TRUE(reproducers(home).empty());
}

// Each case fixes the answers by script and counts the processes started, so skipping a query that
// no longer matters shows up as a smaller number of runs.
TEST_F(RunnerFixture, EarlyStopping) {
    const PropertyAddress at = address("p");
    // Every call writes a query file, and all carry the same satisfiable assertions; the script,
    // not the query text, decides the answer.
    auto q = [&](std::int64_t n) { return query(at, n, satisfiable); };
    // Makes one script line per query, for example "p-query1.txt --answer sat".
    auto answers = [&](std::vector<std::pair<int, const char*>> scripted) {
        std::string lines;
        for (auto [n, answer] : scripted) lines += "p-query" + std::to_string(n) + ".txt --answer " + answer + "\n";
        return lines;
    };
    struct Case {
        const char* what;
        // The expression is built by a function so that its query files are written when the
        // case's turn comes, not while the table is set up.
        std::function<Expr()> expr;
        std::string script;
        std::size_t runs;
        std::string line;
    };
    // SAT makes a plain set true and a negated one false. In the last case query 1 is UnSAT in a
    // plain set and query 2 SAT in a negated one, so both children are false; the line then speaks
    // of a counterexample, which comes from the second child. Stopping early needs a deciding
    // child, so that case runs both queries.
    const std::vector<Case> cases = {
        {"a set stops at its first SAT", [&] { return querySet(false, {q(1), q(2), q(3)}); },
         answers({{1, "sat"}, {2, "sat"}, {3, "sat"}}), 1, green + " - TestVerifier found a witness"},
        {"UnSAT, UnSAT, SAT", [&] { return querySet(false, {q(1), q(2), q(3)}); },
         answers({{1, "unsat"}, {2, "unsat"}, {3, "sat"}}), 3, green + " - TestVerifier found a witness"},
        {"UnSAT three times", [&] { return querySet(true, {q(1), q(2), q(3)}); },
         answers({{1, "unsat"}, {2, "unsat"}, {3, "unsat"}}), 3, green + " - TestVerifier proved no counterexample exists"},
        {"a disjunction stops at its first true child",
         [&] { return Disjunct(disjunctAllOf(std::vector<Expr>{querySet(false, {q(1)}), querySet(false, {q(2)})})); },
         answers({{1, "sat"}, {2, "sat"}}), 1, green + " - TestVerifier found a witness"},
        {"a conjunction stops at its first false child",
         [&] { return Conjunct(conjunctAllOf(std::vector<Expr>{querySet(true, {q(1)}), querySet(true, {q(2)})})); },
         answers({{1, "sat"}, {2, "unsat"}}), 1, red + " - TestVerifier found a counterexample"},
        {"a false disjunction reports its last child",
         [&] { return Disjunct(disjunctAllOf(std::vector<Expr>{querySet(false, {q(1)}), querySet(true, {q(2)})})); },
         answers({{1, "unsat"}, {2, "sat"}}), 2, red + " - TestVerifier found a counterexample"},
    };
    for (const Case& c : cases) {
        // Without this, position() would find p already present and add a second entry to it, so
        // that earlier cases would be verified again.
        properties.clear();
        // script() appends to these arguments, so they are reset for each case, or the --script
        // options would accumulate.
        settings.verifierExtraArgs = {"--log", logPath.string()};
        // The log gains a line with each run; leftover lines would spoil the count for this case.
        fs::remove(logPath);
        position("p", at, c.expr());
        script(c.script);
        ASSERT_EQ(run(), 0) << c.what;
        EXPECT_EQ(runs().size(), c.runs) << c.what;
        EXPECT_NE(console.out.find("    result: " + c.line + "\n"), std::string::npos) << c.what << "\n" << console.out;
        // Extra arguments come after the network and the query.
        for (const std::string& line : runs()) EXPECT_EQ(line.rfind(networkPath.string() + " " + folder.string() + "/p-query", 0), 0u);
    }
}

// The first query is SAT and decides the set, so the bar stops at 1 of 4. The runner still has to
// end the line, or the result would be printed right behind the bar.
TEST_F(RunnerFixture, AnUndecidedBarIsEndedByTheRunner) {
    const PropertyAddress at = address("p");
    std::vector<QueryMetaData> four;
    for (std::int64_t n = 1; n <= 4; ++n) four.push_back(query(at, n, satisfiable));
    position("p", at, querySet(false, four));
    ASSERT_EQ(run(), 0);
    // The bar has 62 cells, and a quarter of them is 15.5, rounded down to 15 filled ones. With
    // the arrow and 46 dots that makes 62 again.
    EXPECT_EQ(console.out.substr(0, console.out.find("    result:")),
              "Verifying properties:\n  p [" + std::string(15, '=') + ">" + std::string(46, '.') + "] 1/4 queries\n");
}

// These failures end the whole run with exit code 1, unlike a verifier error, which costs just its
// own position.
TEST_F(RunnerFixture, FailuresOfTheRunItself) {
    const PropertyAddress first = address("p", {0}), second = address("p", {1});
    position("p", first, PlanStructure::trivial(true));
    position("p", second, PlanStructure::trivial(true));

    // An altered network: nothing verified, exit 1.
    writeIndex();
    // The index already holds the integrity information of the first network, so changing the
    // weight from 1 to 2 makes the file differ from what was recorded.
    testing_support::writeFile(networkPath, "input 1\noutput 1\ndense 1\n 2 0\n");
    console.out.clear();
    try {
        // Called directly, because run() would first write a new index from the altered network
        // and the difference would be gone.
        verifySpecification(console, logger, settings, folder);
        ADD_FAILURE() << "no exit request";
    } catch (const platform::ExitRequest& request) {
        EXPECT_EQ(request.code, 1);
    }
    EXPECT_EQ(console.out.rfind("Verifying properties:\nResource error: ", 0), 0u) << console.out;
    // Resources are checked before the first position, so even a trivial one leaves no result
    // file.
    EXPECT_FALSE(fs::exists(propertyResultFileName(folder, first)));
    testing_support::writeFile(networkPath, identityNetwork);

    // A missing plan after a verified position: its report, exit 1, the earlier result stays.
    ASSERT_EQ(run(), 0);
    fs::remove(propertyPlanFileName(folder, second));
    fs::remove(propertyResultFileName(folder, second));
    // A wrong result is planted here on purpose: finding True afterwards proves that the failing
    // run wrote the first position again before it reached the missing plan.
    testing_support::writeFile(propertyResultFileName(folder, first), "False");
    // run() rewrites the index but not the plans, which come from position(), so the deleted plan
    // stays missing.
    EXPECT_EQ(run(), 1);
    const std::string plan = propertyPlanFileName(folder, second).string();
    EXPECT_EQ(console.err, "Unable to read the verification plan from file '" + plan + "'\n  error: " + plan +
                               ": No such file or directory\n");
    EXPECT_EQ(result(first), "True");

    // A plan that does not decode.
    testing_support::writeFile(plan, "{\"queryMetaData\": 3}");
    // The file is readable and holds valid JSON, so this takes the decoding path and gives another
    // message than the missing file did.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(console.err, "Unabled to decode verification plan from file '" + plan + "'.\n");
}

// Here the exception leaves verifySpecification and run() does not turn it into an exit code. The
// messages carry the verifier, the query number and the property, since no result line follows to
// name them.
TEST_F(RunnerFixture, RunEndingVerifierFailuresNameTheVerifierAndTheQuery) {
    const PropertyAddress at = address("p");
    position("p", at, querySet(false, {query(at, 1, satisfiable)}));
    // A path that does not exist and a directory: neither can be started as a program, and both
    // must be reported in the same form.
    for (const fs::path& executable : {tmp / "missing", tmp.path()}) {
        settings.verifierExecutable = executable.string();
        try {
            run();
            ADD_FAILURE() << "the run went on";
        } catch (const UnrecoverableError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Unable to run the TestVerifier executable '" + executable.string() +
                                                          "' on query 1 of property 'p': ",
                                                      0),
                      0u)
                << error.what();
        }
    }
    settings.verifierExecutable = QUORLAN_TEST_VERIFIER;
    // The line splits at its equals sign, so it passes the check that makes a malformed line an
    // ordinary position error. The number 1..5 then fails to parse, and that ends the run.
    testing_support::writeFile(tmp / "bad.txt", "sat\nf_X[0] = 1..5\nf_Y[0] = 0\n");
    settings.verifierExtraArgs = {"--raw", (tmp / "bad.txt").string()};
    try {
        run();
        ADD_FAILURE() << "the run went on";
    } catch (const UnrecoverableError& error) {
        EXPECT_STREQ(error.what(), "Invalid number '1..5' in the output of the TestVerifier verifier for query 1 of property 'p'.");
    }
    // The bar's line was ended before the failure left.
    EXPECT_EQ(console.out, "Verifying properties:\n" + bar("  p", false, "0/1 queries") + "\n");

    // A witness naming a variable the query does not have ends the run, as an invalid number does.
    settings.verifierExtraArgs = {"--answer", "sat", "--extra", "z=1"};
    // Compare a witness that leaves out a declared variable, which marks just its position as
    // errored and lets the run go on.
    try {
        run();
        ADD_FAILURE() << "the run went on";
    } catch (const UnrecoverableError& error) {
        EXPECT_STREQ(error.what(), "The output of the TestVerifier verifier for query 1 of property 'p' gives a value for "
                                   "'z', a variable that the query does not declare.");
    }
}

// Compares the whole log of one query, from the command through the raw output to the rebuilt
// witness. Each level of nesting adds one space of indentation.
TEST_F(RunnerFixture, LogsOfOneQuery) {
    logger = RecordingLogger(LoggingLevel::MidDetail);
    const PropertyAddress at = address("p");
    position("p", at, querySet(false, {query(at, 1, satisfiable)}));
    // Without extra arguments the logged command is just the executable, the network and the query
    // file.
    settings.verifierExtraArgs = {};
    // Writing the query and the plan used the same logger, and run() clears the console but not
    // the logger, so earlier messages have to go first.
    logger.messages.clear();
    ASSERT_EQ(run(), 0);
    std::string log;
    for (const std::string& message : logger.messages) log += message + "\n";
    const std::string queryFile = (folder / "p-query1.txt").string();
    // The witness part follows the fixture's data: the verifier's f_X[0] is shown as f₀[input],
    // and the single reconstruction step x == f₀[input] gives x the value -2.0.
    const std::string expected = "Verifying property 'p'\n"
                                 " Verifying query '(p, 1)'\n"
                                 "  Running verification command: \n"
                                 "    " + settings.verifierExecutable + " " + networkPath.string() + " " + queryFile + "\n"
                                 "\n"
                                 "  Command status: ExitSuccess\n"
                                 "\n"
                                 "  Command stdout:\n"
                                 "    sat\n"
                                 "    f_X[0] = -2.0\n"
                                 "    f_Y[0] = -2.0\n"
                                 "\n"
                                 "\n"
                                 "  Command stderr:\n"
                                 "\n"
                                 "\n"
                                 "  Query is SAT (witness provided)\n"
                                 "\n"
                                 "  Starting calculation of problem space witness\n"
                                 "   Variable assignment:\n"
                                 "     { f₀[input] := -2.0\n"
                                 "     ; f₀[output] := -2.0\n"
                                 "     }\n"
                                 "   x == f₀[input]\n"
                                 "   Result: x = -2.0\n"
                                 "   User variables:\n"
                                 "     (x, -2.0)\n"
                                 "  Finished calculation of problem space witness\n"
                                 "\n"
                                 " \n"
                                 "\n";
    EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace quorlan::runnertest
