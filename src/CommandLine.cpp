/*
 * Turns the argument list into typed options, or into a text to print with its stream and exit
 * code. parseCommandLine builds an OptionTable, whose CLI11 options write into plain strings and
 * flags; validators refuse unreadable values during the parse, so optionsOf can afterwards read
 * the same strings again and build the record of the chosen mode. Help is rendered from the same
 * table, so a new option shows up there without further work. A first argument `--complete` skips
 * the parse and walks the table for words that could come next.
 */
#include "CommandLine.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>

#include "CommandLine/RecordText.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/Misc.hpp"

namespace quorlan {

// These are the words that OptionTable registers as modes, in the same order; a new mode has to be
// added in both places.
const std::vector<std::string> modeWords{"check", "compile", "verify", "validate", "export", "list"};

// ---------------------------------------------------------------------------------------------
// Debug texts of the records.

std::string show(const GlobalOptions& options) {
    return RecordText("GlobalOptions")
        .field("version", showBool(options.version))
        .field("logFile", showOptionalText(options.logFile))
        .field("loggingLevel", show(options.loggingLevel))
        .field("noWarnings", showBool(options.noWarnings))
        .str();
}

std::string show(const ModeOptions& options) {
    // Indexed by the variant's index(), so the names must follow the order of the alternatives of
    // ModeOptions. A reordered variant would still compile but print the wrong constructor.
    static const char* const constructors[] = {"Check", "Compile", "Verify", "Validate", "Export", "List"};
    std::string record = std::visit([](const auto& r) { return show(r); }, options);
    return std::string(constructors[options.index()]) + " (" + record + ")";
}

// Without a mode word the mode field prints as "Nothing"; otherwise the record of the mode is
// nested inside it.
std::string show(const Options& options) {
    return RecordText("Options")
        .field("globalOptions", show(options.globalOptions))
        .field("modeOptions", options.modeOptions ? showJust(show(*options.modeOptions)) : "Nothing")
        .str();
}

std::ostream& operator<<(std::ostream& out, const GlobalOptions& options) { return out << show(options); }
std::ostream& operator<<(std::ostream& out, const Options& options) { return out << show(options); }

namespace {

// Widths are counted in bytes, which equals columns as long as the help texts stay ASCII.
constexpr std::size_t helpWidth = 80;
// Option names longer than this push their help text to the next line.
constexpr std::size_t widestNameColumn = 32;

// ---------------------------------------------------------------------------------------------
// Help texts that are generated from the enumerations.

std::vector<std::string> allITPNames() {
    // These names are more than help text: exportTargetReader accepts a value by looking it up in
    // this list, and completion offers the same list.
    std::vector<std::string> names;
    for (ITP itp : allITPs()) names.push_back(show(itp));
    return names;
}

// Lists logics, then query formats, then provers. The constructor of OptionTable fills the
// completion values of the compile target with the same three groups, so a new group belongs in
// both.
std::string compileTargetHelp() {
    std::vector<std::string> names;
    for (DifferentiableLogicID logic : allDifferentiableLogicIDs()) names.push_back(show(logic));
    for (QueryFormatID format : allQueryFormatIDs()) names.push_back(show(format));
    for (const std::string& name : allITPNames()) names.push_back(name);
    return "The target that the specification should be compiled to. " + supportedOptions(names) + ".";
}

std::string exportTargetHelp() {
    std::string help = "The target to export to. Supported options: ";
    std::vector<std::string> names = allITPNames();
    // The separator goes in front of each name but the first, so two names give "A, B" with no
    // trailing comma.
    for (std::size_t i = 0; i < names.size(); ++i) help += (i > 0 ? ", " : "") + names[i];
    return help;
}

// Leaves the test verifier out of the help and the completion. The list is for display:
// verifierReader does not consult it and goes by readVerifierID alone.
std::vector<std::string> advertisedVerifiers() {
    std::vector<std::string> names;
    for (VerifierID verifier : allVerifierIDs()) {
        if (verifier != VerifierID::TestVerifier) names.push_back(show(verifier));
    }
    return names;
}

std::string verifierHelp() {
    std::string help = "Verifier to use. Supported options: ";
    std::vector<std::string> names = advertisedVerifiers();
    for (std::size_t i = 0; i < names.size(); ++i) help += (i > 0 ? ", " : "") + names[i];
    return help;
}

// The help, the completion values and the numbered list take the name from here, so they spell a
// type system alike.
std::string typeSystemName(SecondaryTypeSystem system) { return platform::layoutAsText(pretty(system)); }

std::string typeSystemHelp() {
    // Indexed by fromEnum, so there must be one description per type system, in the order of the
    // enumeration; a new system without one would read past the end.
    static const char* const descriptions[] = {
        "check whether alternating quantifiers are used in the specification.",
        "check whether quantified variables are used linearly in the specification.",
        "check which booleans are decidable and which are undecidable in the context of Quorlan"};
    platform::Doc help = platform::text("Which typing system should be used.") + platform::hardline();
    for (SecondaryTypeSystem system : allSecondaryTypeSystems()) {
        // fromEnum counts from 0 and the list shown to the user from 1.
        std::string number = std::to_string(fromEnum(system) + 1);
        help += platform::hardline() + platform::indent(2, platform::text(number + ". " + typeSystemName(system) +
                                                                          " - " + descriptions[fromEnum(system)]));
    }
    return platform::layoutAsText(help);
}

std::vector<std::string> loggingLevelNames() { return allLoggingLevels(); }

std::vector<std::string> typeSystemNames() {
    std::vector<std::string> names;
    for (SecondaryTypeSystem system : allSecondaryTypeSystems()) names.push_back(typeSystemName(system));
    return names;
}

// ---------------------------------------------------------------------------------------------
// Value readers. Each gives an empty text when the value is readable, else the failure message,
// which the parser reports after the option's name.

std::string cannotParse(const std::string& value) { return "cannot parse value '" + value + "'"; }

// CLI11 takes an empty text from a validator as success and anything else as the failure message.
// The predicate is moved into the lambda, so the validator owns it for as long as the option
// lives. The description is left empty because CLI11 appends a validator's description to the
// option's type name, which optionNames prints.
CLI::Validator reader(std::function<bool(const std::string&)> accepts) {
    return CLI::Validator(
        [accepts = std::move(accepts)](std::string& value) { return accepts(value) ? std::string() : cannotParse(value); },
        "", "");
}

CLI::Validator namePairReader() {
    // Exactly one colon is required: "f:net.onnx" passes, while "f" and "f:a:b" are refused.
    // Either side may be empty, since only the colons are counted.
    return reader([](const std::string& value) { return std::count(value.begin(), value.end(), ':') == 1; });
}

CLI::Validator loggingLevelReader() {
    return reader([](const std::string& value) { return readLoggingLevel(value).has_value(); });
}

CLI::Validator compileTargetReader() {
    // Does not go through reader() because its failure message has a wording of its own. Success
    // means findTarget found a target, which is what lets optionsOf dereference the second lookup.
    return CLI::Validator(
        [](std::string& value) {
            return findTarget(value) ? std::string() : "Could not parse 'target' value '" + value + "'";
        },
        "", "");
}

CLI::Validator exportTargetReader() {
    // Exactly a prover's name: the reading of an ITP from text would also take "(Agda)".
    return reader([](const std::string& value) {
        std::vector<std::string> names = allITPNames();
        return std::find(names.begin(), names.end(), value) != names.end();
    });
}

CLI::Validator verifierReader() {
    return reader([](const std::string& value) { return readVerifierID(value).has_value(); });
}

CLI::Validator typeSystemReader() {
    return reader([](const std::string& value) { return readSecondaryTypeSystem(value).has_value(); });
}

// Splits at the first colon: "f:net.onnx" gives "f" and "net.onnx". The value must hold a colon,
// which namePairReader has checked; without one, find gives npos, npos + 1 wraps to 0, and both
// halves would be the whole text.
std::pair<std::string, std::string> splitNamePair(const std::string& value) {
    std::size_t colon = value.find(':');
    return {value.substr(0, colon), value.substr(colon + 1)};
}

// Later pairs replace earlier ones with the same name.
std::map<std::string, std::string> nameMap(const std::vector<std::string>& values) {
    // The values come in command-line order, so assigning through the index lets the last one win:
    // "f:a" followed by "f:b" leaves f with "b". No error is raised for the repetition.
    std::map<std::string, std::string> map;
    for (const std::string& value : values) {
        auto [name, text] = splitNamePair(value);
        map[name] = text;
    }
    return map;
}

// ---------------------------------------------------------------------------------------------
// The option table.

// The values of the options as given, before they become records.
struct RawValues {
    bool version = false;
    std::string logFile;
    // Has to be a level that readLoggingLevel accepts: optionsOf dereferences its reading even
    // when --logging was not given, and the validator does not run on this default.
    std::string loggingLevel = "NoDetail";
    bool noWarnings = false;

    // The fields from here on are shared between modes: `target` holds a compile target or a
    // prover's name, and `declarations` the values of --declaration or of --property. They do not
    // clash because the parser accepts at most one mode per command line.
    std::string specification;
    std::string typeSystem;
    std::string target;
    std::vector<std::string> declarations;
    std::vector<std::string> networks;
    std::vector<std::string> datasets;
    std::vector<std::string> parameters;
    std::string output;
    std::string moduleName;
    std::string cache;
    bool json = false;
    std::string verifier;
    std::string verifierLocation;
    std::string verifierArgs;
    bool noSatPrint = false;
};

const std::string specificationHelp = "The .qlx file containing the specification.";
const std::string networkHelp =
    "Provide the implementation of a network declared in the  specification. Its value should consist of a "
    "colon-separated  pair of the name of the network in the specification and a file  path. Can be provided "
    "multiple times.";
const std::string datasetHelp =
    "Provide a dataset declared in the specification. Its value should  consist of a colon-separated pair of "
    "the name of the dataset in  the specification and a file path. Can be provided multiple times.";
const std::string parameterHelp =
    "Provide a value for a parameter referenced in the specification. Its value  should consist of a "
    "colon-separated pair of the name of the  parameter in the specification and its value. Can be provided "
    "multiple times.";
const std::string outputHelp = "Output location for compiled file(s). Defaults to stdout if not provided.";
const std::string moduleNameHelp =
    "Override the name of the exported ITP module. For example, compiling with 'Foo.Bar' will result in the "
    "Agda module with the internal name `Foo.Bar.agda`. If not provided then the name will default to the "
    "name of the output file.";
const std::string cacheHelp =
    "The location of the verification cache  that can be used to check the verification status  of the "
    "specification. Should be passed when compiling to an ITP. ";
const std::string jsonHelp = "Output the program as JSON instead of text.";

// The parser with every option bound to the raw values, and what completion needs to know.
struct OptionTable {
    CLI::App app;
    // The options in `app` keep references to these fields, so the table has to stay where it was
    // built while it is in use; a moved or copied RawValues would not receive the parsed values.
    RawValues raw;
    // The subcommands belong to `app`; these pointers and the ones below are set by the
    // constructor and are used to ask which mode was parsed.
    CLI::App* check = nullptr;
    CLI::App* compile = nullptr;
    CLI::App* verify = nullptr;
    CLI::App* validate = nullptr;
    // The trailing underscore is there because `export` is a C++ keyword.
    CLI::App* export_ = nullptr;
    CLI::App* list = nullptr;
    CLI::App* resources = nullptr;
    CLI::App* properties = nullptr;
    // The values completion offers after an option.
    std::map<const CLI::Option*, std::vector<std::string>> advertised;

    // Registers the whole command line. The order of registration is also the order in which help
    // and completion list the entries.
    explicit OptionTable(std::string_view programName);

private:
    CLI::App* mode(CLI::App& parent, const std::string& word, const std::string& description);
    CLI::Option* pathOption(CLI::App* mode, const std::string& names, std::string& value, const std::string& help,
                            const std::string& metavariable = "FILE");
    CLI::Option* namePairs(CLI::App* mode, const std::string& names, std::vector<std::string>& values,
                           const std::string& help, const std::string& metavariable);
    CLI::Option* hiddenJSON(CLI::App* mode);
};

CLI::App* OptionTable::mode(CLI::App& parent, const std::string& word, const std::string& description) {
    CLI::App* sub = parent.add_subcommand(word, description);
    // Options the mode does not know are handed back to its parent, so global options are
    // accepted after the mode word.
    sub->fallthrough();
    return sub;
}

CLI::Option* OptionTable::pathOption(CLI::App* mode, const std::string& names, std::string& value,
                                     const std::string& help, const std::string& metavariable) {
    // The type name is just the word shown in the help. The path itself is not checked here, so a
    // missing file passes the parse.
    return mode->add_option(names, value, help)->type_name(metavariable);
}

CLI::Option* OptionTable::namePairs(CLI::App* mode, const std::string& names, std::vector<std::string>& values,
                                    const std::string& help, const std::string& metavariable) {
    // One value per occurrence; the option may occur any number of times.
    return mode->add_option(names, values, help)
        ->type_name(metavariable)
        ->allow_extra_args(false)
        ->check(namePairReader());
}

// An empty group hides the flag from the help and, through isVisible, from completion; it is still
// parsed.
CLI::Option* OptionTable::hiddenJSON(CLI::App* mode) { return mode->add_flag("-j,--json", raw.json, jsonHelp)->group(""); }

OptionTable::OptionTable(std::string_view programName)
    : app("", std::string(programName)) {
    // At most one mode, and none is allowed as well, so that `--version` can stand alone.
    // optionsOf then leaves modeOptions empty.
    app.require_subcommand(0, 1);
    // `-v` also names --verifier in the verify mode. A mode tries its own options before its
    // parent's, so `-v` means the version before the word `verify` and the verifier after it.
    app.add_flag("-v,--version", raw.version, "Show version information.");
    app.add_option("--redirect-logs", raw.logFile,
                   "Redirects logs to the provided file.  If no argument is provided will default to stdout.")
        ->type_name("FILE")
        ->group("");
    // default_str sets the text that the help shows as the default and not the value itself, which
    // comes from RawValues::loggingLevel. The two have to be changed together.
    CLI::Option* logging = app.add_option("--logging", raw.loggingLevel, loggingLevelHelp())
                               ->type_name("TEXT")
                               ->default_str("NoDetail")
                               ->check(loggingLevelReader());
    // Completion values are keyed by the option's address, so the two options called --target can
    // offer different lists.
    advertised[logging] = loggingLevelNames();
    app.add_flag("--no-warnings", raw.noWarnings, "Suppress the printing of warnings.");

    check = mode(app, "check", "Type-check a .qlx specification file.");
    // A required option of a mode is demanded when that mode is parsed, so it does not affect the
    // other modes.
    pathOption(check, "-s,--specification", raw.specification, specificationHelp)->required();
    CLI::Option* typeSystem = check->add_option("-t,--typeSystem", raw.typeSystem, typeSystemHelp())
                                  ->type_name("TEXT")
                                  ->check(typeSystemReader());
    advertised[typeSystem] = typeSystemNames();

    compile = mode(app, "compile", "Compile a .qlx specification file.");
    CLI::Option* target = compile->add_option("-t,--target", raw.target, compileTargetHelp())
                              ->type_name("TARGET")
                              ->required()
                              ->check(compileTargetReader());
    {
        // The index creates the empty list, and the reference lets the loops append to it in
        // place. Completion prints the names in this order.
        std::vector<std::string>& names = advertised[target];
        for (DifferentiableLogicID logic : allDifferentiableLogicIDs()) names.push_back(show(logic));
        for (QueryFormatID format : allQueryFormatIDs()) names.push_back(show(format));
        for (const std::string& name : allITPNames()) names.push_back(name);
    }
    pathOption(compile, "-s,--specification", raw.specification, specificationHelp)->required();
    // Without allow_extra_args(false) an option bound to a vector would go on taking the words
    // after its value. Now `-e a -e b` collects both, while the `b` in `-e a b` is an unexpected
    // argument.
    compile
        ->add_option("-e,--declaration", raw.declarations,
                     "Declarations in the specification to include during compilation. Can be provided multiple "
                     "times. If not provided then all declarations in the specification will be compiled.")
        ->type_name("NAME")
        ->allow_extra_args(false);
    namePairs(compile, "-n,--network", raw.networks, networkHelp, "NAME:FILE");
    namePairs(compile, "-d,--dataset", raw.datasets, datasetHelp, "NAME:FILE");
    namePairs(compile, "-p,--parameter", raw.parameters, parameterHelp, "NAME:VALUE");
    pathOption(compile, "-o,--output", raw.output, outputHelp);
    pathOption(compile, "-m,--module-name", raw.moduleName, moduleNameHelp, "MODULENAME");
    pathOption(compile, "-c,--cache", raw.cache, cacheHelp);
    hiddenJSON(compile);

    verify = mode(app, "verify", "Verify whether properties in a .qlx specification file are true or false.");
    pathOption(verify, "-s,--specification", raw.specification,
               "Either: i) a .qlx file containing the specification or ii) a folder containing the queries and "
               "verification plan generated bya previous call to `quorlan compile`.")
        ->required();
    // Fills the same field as compile's --declaration; VerifyOptions receives it as the list of
    // properties. An empty list stands for all of them.
    verify
        ->add_option("-y,--property", raw.declarations,
                     "Property in the specification to verify. Can be provided multiple times. If none provided "
                     "then all properties in the specification will be verified.")
        ->type_name("NAME")
        ->allow_extra_args(false);
    namePairs(verify, "-n,--network", raw.networks, networkHelp, "NAME:FILE");
    namePairs(verify, "-d,--dataset", raw.datasets, datasetHelp, "NAME:FILE");
    namePairs(verify, "-p,--parameter", raw.parameters, parameterHelp, "NAME:VALUE");
    pathOption(verify, "-c,--cache", raw.cache,
               "The location that the verification cache for the specification will be generated. If not "
               "provided then no cache will be created.");
    CLI::Option* verifier = verify->add_option("-v,--verifier", raw.verifier, verifierHelp())
                                ->type_name("VERIFIER")
                                ->required()
                                ->check(verifierReader());
    // Taken from the advertised list, so completion offers the same verifiers as the help text.
    advertised[verifier] = advertisedVerifiers();
    pathOption(verify, "-l,--verifier-location", raw.verifierLocation,
               "Location of the executable for the verifier. If not provided then Quorlan will search for it in "
               "the PATH environment variable.");
    verify
        ->add_option("-a,--verifier-args", raw.verifierArgs,
                     "Extra arguments to pass through to the verifier when verifying each query.")
        ->type_name("STRING");
    verify->add_flag("--no-sat-print", raw.noSatPrint,
                     "Suppress the printing of witnesses and counter-examples found during verification.");

    validate = mode(app, "validate", "Validate a verification result to check whether it still holds.");
    pathOption(validate, "-c,--cache", raw.cache,
               "The location of the verification cache to validate.  This is the folder generated via the  "
               "`quorlan verify` command.")
        ->required();
    hiddenJSON(validate);

    export_ = mode(app, "export", "Export a.qlx specification file to an interactive theorem prover.");
    CLI::Option* prover = export_->add_option("-t,--target", raw.target, exportTargetHelp())
                              ->type_name("TARGET")
                              ->required()
                              ->check(exportTargetReader());
    advertised[prover] = allITPNames();
    // Required here but optional when compiling, which is why optionsOf passes the cache to
    // ExportOptions as a plain string and to CompileOptions through given().
    pathOption(export_, "-c,--cache", raw.cache, cacheHelp)->required();
    pathOption(export_, "-o,--output", raw.output, outputHelp);
    pathOption(export_, "-m,--module-name", raw.moduleName, moduleNameHelp, "MODULENAME");

    list = mode(app, "list", "List entities for a .qlx specification file.");
    // Exactly one entity word must follow `list`. optionsOf relies on this when it tests for
    // `properties` and takes the other case to be `resources`.
    list->require_subcommand(1, 1);
    resources = mode(*list, "resources", "List all networks, datasets, and parameters in the specification.");
    properties = mode(*list, "properties", "List all properties in the specification.");
    // Registered on `list` and not on the entity words. These fall through to their parent, so
    // both `list -s f resources` and `list resources -s f` are read.
    pathOption(list, "-s,--specification", raw.specification, specificationHelp)->required();
    hiddenJSON(list);
}

// Whether an option was given is decided by its count and not by its value, since an untouched
// field is also an empty string. The name must be registered for the mode: get_option throws on a
// name it does not know.
std::optional<std::string> given(const CLI::App* mode, const std::string& name, const std::string& value) {
    if (mode->get_option(name)->count() == 0) return std::nullopt;
    return value;
}

// Must run after a parse that succeeded. The readings dereferenced below rely on the validators
// having accepted the same strings, and on the required options having been given.
Options optionsOf(const OptionTable& table) {
    const RawValues& raw = table.raw;
    Options options;
    options.globalOptions.version = raw.version;
    if (table.app.get_option("--redirect-logs")->count() > 0) options.globalOptions.logFile = raw.logFile;
    options.globalOptions.loggingLevel = *readLoggingLevel(raw.loggingLevel);
    options.globalOptions.noWarnings = raw.noWarnings;

    // parsed() holds for the mode named on the command line. Since there is at most one, the order
    // of the branches does not matter; with no mode, none is taken.
    if (table.check->parsed()) {
        std::optional<SecondaryTypeSystem> system;
        if (table.check->get_option("--typeSystem")->count() > 0) system = readSecondaryTypeSystem(raw.typeSystem);
        options.modeOptions = TypeCheckOptions{raw.specification, system};
    } else if (table.compile->parsed()) {
        const CLI::App* m = table.compile;
        options.modeOptions = CompileOptions{*findTarget(raw.target),
                                             raw.specification,
                                             raw.declarations,
                                             nameMap(raw.networks),
                                             nameMap(raw.datasets),
                                             nameMap(raw.parameters),
                                             given(m, "--output", raw.output),
                                             given(m, "--module-name", raw.moduleName),
                                             given(m, "--cache", raw.cache),
                                             raw.json};
    } else if (table.verify->parsed()) {
        const CLI::App* m = table.verify;
        options.modeOptions = VerifyOptions{raw.specification,
                                            raw.declarations,
                                            nameMap(raw.networks),
                                            nameMap(raw.datasets),
                                            nameMap(raw.parameters),
                                            given(m, "--cache", raw.cache),
                                            *readVerifierID(raw.verifier),
                                            given(m, "--verifier-location", raw.verifierLocation),
                                            given(m, "--verifier-args", raw.verifierArgs),
                                            raw.noSatPrint};
    } else if (table.validate->parsed()) {
        options.modeOptions = ValidateOptions{raw.cache, raw.json};
    } else if (table.export_->parsed()) {
        const CLI::App* m = table.export_;
        // exportTargetReader has already limited the target to the exact name of a prover, so the
        // reading is used without a test.
        options.modeOptions = ExportOptions{readITP(raw.target)->value, raw.cache, given(m, "--output", raw.output),
                                            given(m, "--module-name", raw.moduleName)};
    } else if (table.list->parsed()) {
        ListableEntities entities =
            table.properties->parsed() ? ListableEntities::Properties : ListableEntities::ExternalResources;
        options.modeOptions = ListOptions{entities, raw.specification, raw.json};
    }
    return options;
}

// ---------------------------------------------------------------------------------------------
// Help layout.

std::vector<std::string> words(const std::string& text) {
    // Stream extraction splits at whitespace of every kind, so the double spaces and line breaks
    // inside help texts disappear; the numbered list of typeSystemHelp becomes running text in the
    // help.
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string word;
    while (in >> word) result.push_back(word);
    return result;
}

// The words of the text re-flowed to lines of at most `width` columns; a longer word has a line
// of its own.
std::vector<std::string> reflow(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& word : words(text)) {
        // The 1 is the space that would join the word. With width 10, "aa bbbb" has 7 characters,
        // and adding "cccc" would make 7 + 1 + 4 = 12, so "cccc" starts a new line. The test for
        // an empty line keeps an overlong word from pushing out a blank line first.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void appendParagraph(std::string& out, const std::string& text) {
    for (const std::string& line : reflow(text, helpWidth)) out += line + "\n";
}

// Two columns: the names on the left, the help re-flowed on the right.
void appendEntries(std::string& out, const std::vector<std::pair<std::string, std::string>>& entries) {
    // The help column starts two past the longest name, but at 32 at the latest. With names of 20
    // and 40 characters the column is min(42, 32) = 32 and the help gets 80 - 32 = 48 columns: the
    // shorter name shares its line with the help after 12 spaces, and the longer one gets a line
    // to itself.
    std::size_t column = 0;
    for (const auto& [left, help] : entries) column = std::max(column, left.size() + 2);
    column = std::min(column, widestNameColumn);
    for (const auto& [left, help] : entries) {
        std::vector<std::string> lines = reflow(help, helpWidth - column);
        std::string first = left;
        if (left.size() + 2 > column) {
            out += left + "\n";
            // The name is already out, so the first help line must be padded from the left edge
            // like the ones after it.
            first.clear();
        }
        // An entry without help still shows its name, unless the name has just been printed on its
        // own line.
        if (lines.empty()) {
            if (!first.empty()) out += first + "\n";
            continue;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string lead = i == 0 ? first : "";
            // The subtraction cannot wrap: `lead` is either empty or a name that fits the column
            // with two spaces to spare.
            out += lead + std::string(column - lead.size(), ' ') + lines[i] + "\n";
        }
    }
}

// The empty group is how the table marks an option as hidden; help and completion both ask here.
bool isVisible(const CLI::Option* option) { return !option->get_group().empty(); }

// Gives "  -s, --specification FILE", or "      --logging TEXT" when there is no short name, so
// that the long names line up. Just the first short and first long name are shown. A flag has type
// size 0 and gets no metavariable.
std::string optionNames(const CLI::Option* option) {
    std::string names = "  ";
    const auto& shorts = option->get_snames();
    names += shorts.empty() ? "    " : "-" + shorts.front() + ", ";
    const auto& longs = option->get_lnames();
    if (!longs.empty()) names += "--" + longs.front();
    if (option->get_type_size() != 0) names += " " + option->get_type_name();
    return names;
}

std::string renderHelp(const CLI::App& mode, const std::string& commandPath) {
    std::string out;
    bool top = mode.get_parent() == nullptr;
    // With a filter, get_subcommands goes through the registered subcommands; without one, as in
    // chosenCommand, it gives those that were parsed.
    std::vector<const CLI::App*> subcommands = mode.get_subcommands([](const CLI::App*) { return true; });
    if (top) {
        appendParagraph(out, "Quorlan - a program for enforcing neural network specifications");
        out += "\n";
    }
    out += "Usage: " + commandPath + " [OPTIONS]";
    // `list` needs an entity word and shows SUBCOMMAND; the top level can do without a mode and
    // shows [SUBCOMMAND].
    if (!subcommands.empty()) out += mode.get_require_subcommand_min() > 0 ? " SUBCOMMAND" : " [SUBCOMMAND]";
    out += "\n";
    if (!mode.get_description().empty()) {
        out += "\n";
        appendParagraph(out, mode.get_description());
    }
    std::vector<std::pair<std::string, std::string>> options;
    // These are the options of this mode itself. Global options are accepted after the mode word
    // too but are listed in the top-level help.
    for (const CLI::Option* option : mode.get_options()) {
        if (!isVisible(option)) continue;
        std::string help = option->get_description();
        // In this table only --logging sets a default text, so the other options get no such
        // suffix.
        if (!option->get_default_str().empty()) help += " (default: " + option->get_default_str() + ")";
        options.emplace_back(optionNames(option), help);
    }
    out += "\nOptions:\n";
    appendEntries(out, options);
    if (!subcommands.empty()) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const CLI::App* sub : subcommands) entries.emplace_back("  " + sub->get_name(), sub->get_description());
        out += "\nSubcommands:\n";
        appendEntries(out, entries);
    }
    out.pop_back();  // the entry ends the text with its own newline
    return out;
}

// The deepest mode word given, with the words that lead to it.
std::pair<const CLI::App*, std::string> chosenCommand(const CLI::App& app) {
    // Follows the parsed subcommands down from the top, so `list resources --help` ends at
    // `resources` with the path "<program> list resources". front() is enough because each level
    // allows a single subcommand.
    const CLI::App* current = &app;
    std::string path = app.get_name();
    for (;;) {
        std::vector<CLI::App*> chosen = current->get_subcommands();
        if (chosen.empty()) return {current, path};
        current = chosen.front();
        path += " " + current->get_name();
    }
}

// ---------------------------------------------------------------------------------------------
// Completion.

const CLI::Option* findOption(const CLI::App* mode, const std::string& word) {
    // Drops a value attached with '=': "--target=Agda" is looked up as "--target". Without a '=',
    // find gives npos and the whole word is kept.
    std::string name = word.substr(0, word.find('='));
    // Going from the mode up to its parents mirrors the fallthrough of the parser, so `-v` after
    // `verify` finds --verifier before --version.
    for (; mode != nullptr; mode = mode->get_parent()) {
        for (const CLI::Option* option : mode->get_options()) {
            if (option->check_name(name)) return option;
        }
    }
    return nullptr;
}

// The last word is the one being completed, and the words before it decide what fits. For
// "compile", "-t", "A" the first word selects the mode, the second leaves an option waiting for
// its value, and the answer is the compile targets that begin with "A". Nothing is parsed or
// validated, so an unfinished command line causes no error.
std::string complete(const OptionTable& table, std::vector<std::string> typed) {
    // With no words at all, an empty word is completed at the top level.
    if (typed.empty()) typed.emplace_back();
    std::string partial = typed.back();
    typed.pop_back();

    const CLI::App* mode = &table.app;
    const CLI::Option* pending = nullptr;  // an option still waiting for its value
    for (const std::string& word : typed) {
        // The word after a waiting option is its value, even if it starts with '-' or spells a
        // mode.
        if (pending != nullptr) {
            pending = nullptr;
            continue;
        }
        if (!word.empty() && word.front() == '-') {
            const CLI::Option* option = findOption(mode, word);
            // A flag takes no value, and a word with '=' already carries its own, so neither makes
            // the next word a value.
            if (option != nullptr && option->get_type_size() != 0 && word.find('=') == std::string::npos) {
                pending = option;
            }
            continue;
        }
        // Just the subcommands of the current mode are tried, so the walk goes downwards. A word
        // that matches none is ignored and leaves the mode as it is.
        for (const CLI::App* sub : mode->get_subcommands([](const CLI::App*) { return true; })) {
            if (sub->get_name() == word) {
                mode = sub;
                break;
            }
        }
    }

    std::vector<std::string> candidates;
    // An option without advertised values, such as a path, gives no candidates and so an empty
    // text; mode words and option names would be wrong in that place.
    if (pending != nullptr) {
        auto found = table.advertised.find(pending);
        if (found != table.advertised.end()) candidates = found->second;
    } else {
        for (const CLI::App* sub : mode->get_subcommands([](const CLI::App*) { return true; })) {
            candidates.push_back(sub->get_name());
        }
        // An entity word of the list mode takes the options of the mode.
        std::vector<const CLI::App*> levels{mode};
        // Having both a parent and a grandparent is true of `resources` and `properties`, which
        // sit two levels below the top. For `list` and the other modes the grandparent is null, so
        // the global options are not added.
        if (mode->get_parent() != nullptr && mode->get_parent()->get_parent() != nullptr) {
            levels.push_back(mode->get_parent());
        }
        for (const CLI::App* level : levels) {
            for (const CLI::Option* option : level->get_options()) {
                if (!isVisible(option)) continue;
                for (const std::string& name : option->get_snames()) candidates.push_back("-" + name);
                for (const std::string& name : option->get_lnames()) candidates.push_back("--" + name);
            }
        }
    }

    std::string out;
    for (const std::string& candidate : candidates) {
        // A prefix test: a candidate shorter than the partial word compares unequal, and an empty
        // partial word matches them all. Newlines go between candidates, with none at the end.
        if (candidate.compare(0, partial.size(), partial) == 0) out += (out.empty() ? "" : "\n") + candidate;
    }
    return out;
}

}  // namespace

// `args` does not include the program's name, which comes separately and appears in the usage
// line. The table is built anew for each call, so no values carry over from an earlier parse.
ParseResult parseCommandLine(const std::vector<std::string>& args, std::string_view programName) {
    OptionTable table(programName);
    // Recognised as the first argument and before the parser runs. It is not a registered option,
    // so neither the help nor the completion mentions it, and in a later place it is refused like
    // an unknown argument.
    if (!args.empty() && args.front() == "--complete") {
        std::vector<std::string> typed(args.begin() + 1, args.end());
        return ParserOutput{ParserOutput::Stream::Stdout, complete(table, typed), 0};
    }
    // The parser takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // CLI11 reports a help request as an exception that also derives from ParseError. The two
        // help handlers therefore have to come before the general one, or the help would be
        // printed as an error with exit code 1.
        table.app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // The modes read before the help flag stay recorded in the app after the throw, which is
        // how the help of the right mode is found.
        auto [mode, path] = chosenCommand(table.app);
        return ParserOutput{ParserOutput::Stream::Stdout, renderHelp(*mode, path), 0};
    } catch (const CLI::CallForAllHelp&) {
        auto [mode, path] = chosenCommand(table.app);
        return ParserOutput{ParserOutput::Stream::Stdout, renderHelp(*mode, path), 0};
    } catch (const CLI::ParseError& error) {
        std::string message = error.what();
        // The parser lists unexpected arguments last first; name them in command-line order.
        std::vector<std::string> extras = table.app.remaining();
        // Other failures keep CLI11's own message; this one is worded anew from the leftover
        // arguments.
        if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !extras.empty()) {
            message = extras.size() > 1 ? "The following arguments were not expected:"
                                        : "The following argument was not expected:";
            for (const std::string& extra : extras) message += " " + extra;
        }
        return ParserOutput{ParserOutput::Stream::Stderr, message + "\nRun with --help for more information.", 1};
    }
    return optionsOf(table);
}

}  // namespace quorlan
