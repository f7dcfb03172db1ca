/*
 * Checks the command-line parser from the outside: argument lists go in, and the result is
 * compared either as an Options value or as the text, stream and exit code of a ParserOutput.
 * Small builders supply the expected records, so that table rows state little beyond what differs
 * from the defaults. Rows that should yield options call parse directly, while help, completion
 * and error cases pass through outputOf, which turns an unexpected success into a test failure.
 * Help is mostly compared after its whitespace is collapsed, so wrapping does not matter, except
 * where line widths themselves are under test.
 */
#include "CommandLine.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quorlan {
namespace {

using Args = std::vector<std::string>;

// The arguments exclude the program name, which is fixed here and comes back in the usage line
// that the help tests look for.
ParseResult parse(const Args& args) { return parseCommandLine(args, "quorlan"); }

// Stream extraction skips every run of blanks and line breaks, so wrapped and indented help
// becomes one line: "a\n   b" gives "a b". The result has no leading or trailing blank, and blank
// input gives an empty string.
std::string collapse(const std::string& text) {
    std::istringstream in(text);
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

// The direct output of a parse that is expected not to yield options.
ParserOutput outputOf(const Args& args) {
    ParseResult result = parse(args);
    if (const auto* options = std::get_if<Options>(&result)) {
        // Prints the options that came back, so the failure shows how the arguments were
        // understood.
        ADD_FAILURE() << "parsed to " << *options;
        // A default output lets the calling test run on to its remaining rows after the failure is
        // recorded.
        return {};
    }
    return std::get<ParserOutput>(result);
}

// Asking for help counts as success, hence standard output and exit code 0. The checks are
// non-fatal, so the text is returned even when one of them fails.
std::string helpOf(const Args& args) {
    ParserOutput output = outputOf(args);
    EXPECT_EQ(output.stream, ParserOutput::Stream::Stdout);
    EXPECT_EQ(output.exitCode, 0);
    return output.text;
}

// Shared by the rows that give -v before and after the mode word, and extended with noWarnings for
// the row that sets both flags.
GlobalOptions versionOnly() {
    GlobalOptions global;
    global.version = true;
    return global;
}

// Filled by position, so the order must follow the fields of CompileOptions: the seven empty
// braces stand for declarations, networks, datasets, parameters, output, module name and cache,
// and the last value is outputAsJSON. Empty braces fit many types, so a reordering of the fields
// may still compile.
CompileOptions compileOf(Target target) { return CompileOptions{target, "a.qlx", {}, {}, {}, {}, {}, {}, {}, false}; }

// Sets fields by name and leaves the rest at their defaults, so the rows also pin what an omitted
// verify option yields.
VerifyOptions verifyOf(VerifierID verifier) {
    VerifyOptions options;
    options.specification = "a.qlx";
    options.verifierID = verifier;
    return options;
}

// The expectation is the complete Options, global part included, so a row also states what its
// arguments must leave alone.
struct ParseCase {
    Args args;
    Options expected;
};

std::vector<ParseCase> parseCases() {
    std::vector<ParseCase> cases;
    // No arguments at all is a successful parse with no mode chosen, not an error and not a help
    // request.
    cases.push_back({{}, Options{defaultGlobalOptions, std::nullopt}});

    GlobalOptions maxDetail;
    maxDetail.loggingLevel = LoggingLevel::MaxDetail;
    cases.push_back({{"--logging", "MaxDetail"}, Options{maxDetail, std::nullopt}});

    // Both flags are set whichever comes first; the row gives them in the opposite order to the
    // assignments here.
    GlobalOptions both = versionOnly();
    both.noWarnings = true;
    cases.push_back({{"--no-warnings", "--version"}, Options{both, std::nullopt}});

    // This option still parses although the top-level help and the completions leave it out.
    GlobalOptions logged;
    logged.logFile = "logs/out.txt";
    cases.push_back({{"--redirect-logs", "logs/out.txt"}, Options{logged, std::nullopt}});

    // One expectation serves several spellings: the flag before the mode, the flag after it, and
    // the long option name. The second field stays empty because no type system is asked for.
    TypeCheckOptions check{"a.qlx", std::nullopt};
    cases.push_back({{"-v", "check", "-s", "a.qlx"}, Options{versionOnly(), check}});
    // check has no -v of its own: it is handed back to the global --version.
    cases.push_back({{"check", "-s", "a.qlx", "-v"}, Options{versionOnly(), check}});
    cases.push_back({{"check", "--specification", "a.qlx"}, Options{defaultGlobalOptions, check}});
    // The word typed is not the enumerator's name: Linearity selects LinearityTypes. In this mode
    // -t is the short form of --typeSystem, whereas in compile and export it names the target.
    cases.push_back({{"check", "-s", "a.qlx", "--typeSystem", "Linearity"},
                     Options{defaultGlobalOptions, TypeCheckOptions{"a.qlx", SecondaryTypeSystem::LinearityTypes}}});
    cases.push_back({{"check", "-s", "a.qlx", "-t", "Decidability"},
                     Options{defaultGlobalOptions, TypeCheckOptions{"a.qlx", SecondaryTypeSystem::DecidabilityTypes}}});

    // A target can be built from a query format, as here, or from a differentiable logic, as in
    // the next case.
    cases.push_back({{"compile", "-t", "MarabouQueries", "-s", "a.qlx"},
                     Options{defaultGlobalOptions, compileOf(Target(QueryFormatID::MarabouQueries))}});
    // This case sets every field of the record, so each compile option is seen to reach its own
    // field.
    CompileOptions full = compileOf(Target(DifferentiableLogicID::DL2Loss));
    // Repeated -e values keep their order and their duplicates.
    full.declarationsToCompile = {"b", "a", "b"};
    // A later location for the same name replaces the earlier one: n:a.onnx followed by n:b.onnx
    // leaves b.onnx. The name before the colon may be empty, as in ":x".
    full.networkLocations = {{"n", "b.onnx"}, {"", "x"}};
    full.datasetLocations = {{"d", "data.idx"}};
    // The text after the colon may be empty, and a value such as -1 is not taken for an option
    // because it arrives inside "k:-1".
    full.parameterValues = {{"eps", ""}, {"k", "-1"}};
    full.output = "out.json";
    full.moduleName = "Foo.Bar";
    full.verificationCache = "cache";
    full.outputAsJSON = true;
    // The flag stands at the very end, after the compile options, and must still land in the
    // global part.
    GlobalOptions quiet;
    quiet.noWarnings = true;
    // Also covers values attached to their option: "--target=DL2Loss" for a long name and
    // "-sa.qlx" for a short one.
    cases.push_back({{"compile", "--target=DL2Loss", "-sa.qlx", "-e", "b", "-e", "a", "-e", "b", "-n", "n:a.onnx",
                      "-n", "n:b.onnx", "-n", ":x", "-d", "d:data.idx", "-p", "eps:", "-p", "k:-1", "-o", "out.json",
                      "-m", "Foo.Bar", "-c", "cache", "-j", "--no-warnings"},
                     Options{quiet, full}});

    // Here -v belongs to verify and takes a verifier, so the global version flag must stay false.
    cases.push_back(
        {{"verify", "-s", "a.qlx", "-v", "Marabou"}, Options{defaultGlobalOptions, verifyOf(VerifierID::Marabou)}});
    // This verifier is accepted when typed although the verify help does not mention it.
    VerifyOptions verify = verifyOf(VerifierID::TestVerifier);
    verify.properties = {"p", "q"};
    verify.networkLocations = {{"n", "a.onnx"}};
    verify.verificationCache = "cache";
    verify.verifierLocation = "/bin/tv";
    // The whole string is one argument. It is stored unsplit, and its leading dashes do not make
    // the parser read it as an option.
    verify.verifierExtraArgs = "--timeout 10";
    verify.noSatPrint = true;
    cases.push_back({{"verify", "-s", "a.qlx", "-y", "p", "--property", "q", "-n", "n:a.onnx", "-c", "cache", "-v",
                      "TestVerifier", "-l", "/bin/tv", "-a", "--timeout 10", "--no-sat-print"},
                     Options{defaultGlobalOptions, verify}});

    // The two rows differ in -j, in its place before the cache option, and in the short and long
    // spelling of that option.
    cases.push_back({{"validate", "-c", "cache"}, Options{defaultGlobalOptions, ValidateOptions{"cache", false}}});
    cases.push_back({{"validate", "-j", "--cache", "cache"}, Options{defaultGlobalOptions, ValidateOptions{"cache", true}}});

    // The positional fields are target, cache, output and module name; the last two stay empty
    // when not given.
    cases.push_back({{"export", "-t", "Rocq", "-c", "cache"},
                     Options{defaultGlobalOptions, ExportOptions{ITP::Rocq, "cache", std::nullopt, std::nullopt}}});
    cases.push_back({{"export", "-t", "Agda", "-c", "cache", "-o", "A.agda", "-m", "A"},
                     Options{defaultGlobalOptions, ExportOptions{ITP::Agda, "cache", "A.agda", "A"}}});

    // The word after list picks the entity. These rows place -s after and before that word, and
    // the last one puts -j before it, so options of list are accepted on both sides.
    cases.push_back({{"list", "resources", "-s", "a.qlx"},
                     Options{defaultGlobalOptions, ListOptions{ListableEntities::ExternalResources, "a.qlx", false}}});
    cases.push_back({{"list", "-s", "a.qlx", "properties"},
                     Options{defaultGlobalOptions, ListOptions{ListableEntities::Properties, "a.qlx", false}}});
    cases.push_back({{"list", "-j", "properties", "-s", "a.qlx"},
                     Options{defaultGlobalOptions, ListOptions{ListableEntities::Properties, "a.qlx", true}}});
    return cases;
}

TEST(CommandLine, ParsesIntoOptions) {
    for (const ParseCase& c : parseCases()) {
        ParseResult result = parse(c.args);
        std::string args;
        // Brackets around each argument keep empty ones and those containing blanks visible in a
        // failure message.
        for (const std::string& a : c.args) args += " [" + a + "]";
        // A row that fails to parse is reported and skipped; std::get on the wrong alternative
        // would throw and end the test before the later rows ran.
        if (const auto* failure = std::get_if<ParserOutput>(&result)) {
            ADD_FAILURE() << "args:" << args << "\n" << failure->text;
            continue;
        }
        EXPECT_EQ(std::get<Options>(result), c.expected) << "args:" << args;
    }
}

TEST(CommandLine, ParseFailuresGoToStandardErrorWithOne) {
    struct Case {
        Args args;
        // A fragment that must occur somewhere in the message, so the wording around it may change
        // freely.
        std::string expectedPart;
    };
    // The rows pin several rules. Enumeration values match by exact case, so "maxdetail" and
    // "marabou" fail. A name and its value are separated by exactly one colon, so "nocolon" and
    // "a:b:c" both fail. Long options cannot be shortened, a specification may be given once, and
    // a second mode word is refused. An option that belongs to another mode is an error, and the
    // message names it.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"frobnicate"}, "frobnicate"},
        {{"--logging", "maxdetail"}, "--logging: cannot parse value 'maxdetail'"},
        {{"compile", "-t", "marabouqueries", "-s", "a.qlx"}, "Could not parse 'target' value 'marabouqueries'"},
        {{"compile", "-t", "Agda", "-s", "a.qlx", "-n", "n:dir/c:x.onnx"}, "cannot parse value 'n:dir/c:x.onnx'"},
        {{"compile", "-t", "Agda", "-s", "a.qlx", "-n", "nocolon"}, "cannot parse value 'nocolon'"},
        {{"compile", "-t", "Agda", "-s", "a.qlx", "-p", "a:b:c"}, "cannot parse value 'a:b:c'"},
        {{"compile", "-s", "a.qlx"}, "--target"},
        {{"list", "-s", "a.qlx"}, "subcommand"},
        {{"list", "resources"}, "--specification"},
        {{"export", "-t", "Agda"}, "--cache"},
        {{"export", "-t", "Coq", "-c", "d"}, "cannot parse value 'Coq'"},
        {{"export", "-t", "(Agda)", "-c", "d"}, "cannot parse value '(Agda)'"},
        {{"export", "-t", "Agda", "-c", "d", "-j"}, "-j"},
        {{"check", "-s", "a.qlx", "-j"}, "-j"},
        {{"verify", "-s", "a.qlx", "-v", "Marabou", "-j"}, "-j"},
        {{"verify", "-s", "a.qlx", "-v", "marabou"}, "cannot parse value 'marabou'"},
        {{"verify", "-s", "a.qlx", "-v", "Marabou", "-a", "x", "-a", "y"}, "--verifier-args"},
        {{"check", "-s", "a.qlx", "--typeSystem", "linearity"}, "cannot parse value 'linearity'"},
        {{"check", "-s", "a.qlx", "-s", "b.qlx"}, "--specification"},
        {{"check", "--spec", "a.qlx"}, "--spec"},
        {{"check", "-s"}, "--specification"},
        {{"compile", "-t", "Agda", "-s", "a.qlx", "-a", "x"}, "-a"},
        {{"check", "-s", "a.qlx", "compile"}, "compile"},
    };
    for (const Case& c : cases) {
        std::string args;
        for (const std::string& a : c.args) args += " [" + a + "]";
        ParserOutput output = outputOf(c.args);
        EXPECT_EQ(output.stream, ParserOutput::Stream::Stderr) << args;
        EXPECT_EQ(output.exitCode, 1) << args;
        // The search covers the whole message, which is printed on failure next to the arguments.
        EXPECT_NE(output.text.find(c.expectedPart), std::string::npos) << args << "\n" << output.text;
        // The hint must be the very last text, with no line break after it.
        EXPECT_TRUE(output.text.ends_with("\nRun with --help for more information.")) << args << "\n" << output.text;
    }
}

TEST(CommandLineHelp, TopLevelListsVisibleOptionsAndModesInOrder) {
    std::string help = collapse(helpOf({"--help"}));
    EXPECT_TRUE(help.starts_with("Quorlan - a program for enforcing neural network specifications")) << help;
    // Each fragment is searched for on its own, so these checks say nothing about order; the loop
    // over the mode words does that.
    for (const char* part : {"-v, --version", "--logging TEXT", "Supported options: NoDetail, MinDetail, MidDetail, MaxDetail",
                             "(default: NoDetail)", "--no-warnings", "-h, --help",
                             "Export a.qlx specification file to an interactive theorem prover."}) {
        EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
    }
    // The hidden option has no entry of its own.
    EXPECT_EQ(help.find("--redirect-logs FILE"), std::string::npos) << help;
    // The description is looked for separately, so it may not turn up under some other heading
    // either.
    EXPECT_EQ(help.find("Redirects logs"), std::string::npos) << help;
    // Each search starts where the previous word was found, which forces the modes to appear in
    // the order of modeWords.
    std::size_t last = 0;
    for (const std::string& word : modeWords) {
        // The blanks on both sides stop a mode word from matching inside a longer one, and they
        // rely on collapse having left single blanks between words.
        std::size_t at = help.find(" " + word + " ", last);
        EXPECT_NE(at, std::string::npos) << word;
        // After a miss this holds npos, from which the remaining searches miss as well, so one
        // absent mode reports every later one too.
        last = at;
    }
    // Compared without collapsing, so both spellings must give identical text, layout included.
    EXPECT_EQ(helpOf({"-h"}), helpOf({"--help"}));
}

TEST(CommandLineHelp, ModeHelpsCarryTheGeneratedTexts) {
    std::string compile = collapse(helpOf({"compile", "--help"}));
    EXPECT_NE(compile.find("The target that the specification should be compiled to. Supported options: QuorlanLoss, "
                           "DL2Loss, GodelLoss, LukasiewiczLoss, ProductLoss, YagerLoss, STLLoss, MarabouQueries, "
                           "VNNLibQueries, Agda, Rocq."),
              std::string::npos)
        << compile;
    // compile accepts -j, as the parse table shows, but its help must not reveal the option.
    EXPECT_EQ(compile.find("json"), std::string::npos) << compile;
    EXPECT_NE(compile.find("Compile a .qlx specification file."), std::string::npos) << compile;

    std::string verify = collapse(helpOf({"verify", "-h"}));
    EXPECT_NE(verify.find("Verifier to use. Supported options: Marabou"), std::string::npos) << verify;
    // The verifier is left out of the listed choices even though the parser takes it.
    EXPECT_EQ(verify.find("TestVerifier"), std::string::npos) << verify;

    std::string check = collapse(helpOf({"check", "--help"}));
    // The numbered choices are matched as one sentence, which works because collapse removed the
    // breaks between them.
    EXPECT_NE(check.find("Which typing system should be used. 1. Polarity - check whether alternating quantifiers "
                         "are used in the specification. 2. Linearity - check whether quantified variables are used "
                         "linearly in the specification. 3. Decidability - check which booleans are decidable and "
                         "which are undecidable in the context of Quorlan"),
              std::string::npos)
        << check;

    std::string exportHelp = collapse(helpOf({"export", "--help"}));
    EXPECT_NE(exportHelp.find("The target to export to. Supported options: Agda, Rocq"), std::string::npos);

    // Left uncollapsed, since the usage line sits on one line and must name the nested command in
    // full.
    std::string resources = helpOf({"list", "resources", "--help"});
    EXPECT_NE(resources.find("Usage: quorlan list resources"), std::string::npos) << resources;
    // Help wins over a missing required option.
    EXPECT_NE(helpOf({"list", "--help"}).find("SUBCOMMAND"), std::string::npos);
}

// Works on the raw help, because collapsing would remove the line breaks being measured. The limit
// counts bytes, which equal columns as long as the text is plain ASCII.
TEST(CommandLineHelp, EveryHelpFitsEightyColumns) {
    const Args helps[] = {{"--help"},           {"check", "--help"},    {"compile", "--help"},
                          {"verify", "--help"}, {"validate", "--help"}, {"export", "--help"},
                          {"list", "--help"},   {"list", "properties", "--help"}};
    for (const Args& args : helps) {
        std::istringstream lines(helpOf(args));
        std::string line;
        while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << args.front() << ": " << line;
    }
}

TEST(CommandLineCompletion, OffersWhatMayFollow) {
    struct Case {
        // The last element is the word still being typed, possibly empty; those before it are
        // complete.
        Args typed;
        // Candidates are separated by line breaks with none at the end, and nothing to offer means
        // empty text.
        std::string expected;
    };
    // An option that awaits a value completes from its choices, filtered by the prefix typed: "M"
    // drops NoDetail. An empty word offers every visible choice, so TestVerifier is absent after
    // verify -v. A free-form value such as a file name gets no suggestions.
    const Case cases[] = {
        {{"comp"}, "compile"},
        {{"--"}, "--help\n--version\n--logging\n--no-warnings"},
        {{"--logging", "M"}, "MinDetail\nMidDetail\nMaxDetail"},
        {{"compile", "--t"}, "--target"},
        {{"compile", "-t", "V"}, "VNNLibQueries"},
        {{"compile", "--target", "A"}, "Agda"},
        {{"verify", "-s", "a.qlx", "-v", ""}, "Marabou"},
        {{"check", "--typeSystem", ""}, "Polarity\nLinearity\nDecidability"},
        {{"export", "-t", ""}, "Agda\nRocq"},
        {{"list", "p"}, "properties"},
        {{"list", "resources", "--s"}, "--specification"},
        {{"check", "-s", ""}, ""},
    };
    for (const Case& c : cases) {
        // The completion flag comes first and the typed words follow it unchanged, including an
        // empty last one.
        Args args{"--complete"};
        args.insert(args.end(), c.typed.begin(), c.typed.end());
        ParserOutput output = outputOf(args);
        EXPECT_EQ(output.stream, ParserOutput::Stream::Stdout);
        EXPECT_EQ(output.exitCode, 0);
        EXPECT_EQ(output.text, c.expected) << c.typed.back();
    }
    std::string top = outputOf({"--complete", ""}).text;
    EXPECT_TRUE(top.starts_with("check\ncompile\nverify\nvalidate\nexport\nlist\n")) << top;
    EXPECT_EQ(top.find("redirect"), std::string::npos);
    // A bare dash asks for the options of compile, and the one hidden from its help must stay
    // hidden here too.
    EXPECT_EQ(outputOf({"--complete", "compile", "-"}).text.find("json"), std::string::npos);
}

TEST(OptionRecords, DebugTextNamesEveryFieldInOrder) {
    // An absent optional prints as Nothing and a present one as Just, with strings in quotes.
    EXPECT_EQ(show(ExportOptions{ITP::Agda, "d", std::nullopt, "M"}),
              "ExportOptions {target = Agda, verificationCache = \"d\", output = Nothing, moduleName = Just \"M\"}");
    EXPECT_EQ(show(ValidateOptions{"d", true}), "ValidateOptions {verificationCache = \"d\", outputAsJSON = True}");
    // Nested values are put in parentheses, the mode's record is wrapped in its constructor name
    // Check, and a quote inside a string comes out with a backslash before it.
    EXPECT_EQ(show(Options{defaultGlobalOptions, TypeCheckOptions{"a\"b", SecondaryTypeSystem::PolarityTypes}}),
              "Options {globalOptions = GlobalOptions {version = False, logFile = Nothing, loggingLevel = NoDetail, "
              "noWarnings = False}, modeOptions = Just (Check (TypeCheckOptions {specification = \"a\\\"b\", "
              "secondaryTypeSystem = Just PolarityTypes}))}");
    std::string compile = show(compileOf(Target(DifferentiableLogicID::STLLoss)));
    // Just the first two fields and the last one are pinned, so the fields between them are not
    // checked here.
    EXPECT_TRUE(compile.starts_with("CompileOptions {target = STLLoss, specification = \"a.qlx\", ")) << compile;
    EXPECT_TRUE(compile.ends_with(", outputAsJSON = False}")) << compile;
}

}  // namespace
}  // namespace quorlan
