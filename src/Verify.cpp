/*
 * Verifies either a folder of compiled queries or a specification file that is compiled into such
 * a folder first. The specification's path decides the road, and the file road joins the folder
 * road once compilation has filled its folder. There the recorded query format is compared with
 * the chosen verifier's before the executable is located, and the run starts last. Compiling and
 * running are reached through the services passed in, so the same road works with other
 * implementations; the public mode supplies the real ones. Failures leave by exception, which lets
 * a temporary folder be removed on the way out.
 */
#include "Verify.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <system_error>
#include <utility>

#include "Backend/Prelude/Target.hpp"
#include "CommandLine/RecordText.hpp"
#include "Compile.hpp"
#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/StopSignals.hpp"
#include "Platform/Utf8.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Runner.hpp"
#include "Verify/Specification/VerifierSettings.hpp"
#include "Verify/Verifier.hpp"
#include "VerifyMode.hpp"

namespace quorlan {

namespace fs = std::filesystem;
using platform::Doc;

std::string show(const VerifyOptions& options) {
    return RecordText("VerifyOptions")
        .field("specification", showText(options.specification))
        .field("properties", showTexts(options.properties))
        .field("networkLocations", showTextMap(options.networkLocations))
        .field("datasetLocations", showTextMap(options.datasetLocations))
        .field("parameterValues", showTextMap(options.parameterValues))
        .field("verificationCache", showOptionalText(options.verificationCache))
        .field("verifierID", show(options.verifierID))
        .field("verifierLocation", showOptionalText(options.verifierLocation))
        .field("verifierExtraArgs", showOptionalText(options.verifierExtraArgs))
        .field("noSatPrint", showBool(options.noSatPrint))
        .str();
}

std::ostream& operator<<(std::ostream& out, const VerifyOptions& options) { return out << show(options); }

// ---- Choosing the road -----------------------------------------------------------------------------

std::string_view pathExtension(std::string_view path) {
    // The dot is looked for after the last slash only, so "a.b/c" has no extension. The result
    // keeps its dot and starts at the last one: "x/a.tar.gz" gives ".gz", and ".hidden" gives
    // ".hidden".
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : last.substr(dot);
}

VerifyRoad chooseVerifyRoad(const std::string& specification) {
    // The folder test comes first, so a valid query folder whose name ends in the specification
    // extension is still taken as a folder.
    if (isValidQueryFolder(specification)) return VerifyRoad::Folder;
    if (pathExtension(specification) == specificationFileExtension) return VerifyRoad::File;
    return VerifyRoad::Invalid;
}

// ---- Verifier arguments ----------------------------------------------------------------------------

namespace {

// The white space of assignment lines: ASCII blanks and the Unicode space separators.
bool isBlank(std::uint32_t c) {
    // The range from tab to carriage return includes the line feed, so arguments may be spread
    // over several lines.
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point at `at` and its length in bytes; an ill-formed byte is one non-blank byte.
std::pair<std::uint32_t, std::size_t> codePointAt(std::string_view s, std::size_t at) {
    const std::size_t length = platform::utf8CharLength(s, at);
    // Going through unsigned char keeps bytes from 0x80 upwards from being sign-extended where
    // char is signed.
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])); };
    switch (length) {
        case 1: return {byte(0), 1};
        // The lead byte gives the high bits and each later byte six more: C2 A0 becomes (0x02 <<
        // 6) | 0x20 = 0xA0, the no-break space, which isBlank accepts.
        case 2: return {((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F), 2};
        case 3: return {((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F), 3};
        case 4:
            return {((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F),
                    4};
        // U+FFFD is not blank, so the byte stays part of its word, and the length of 1 keeps the
        // loop in splitVerifierArgs moving forward.
        default: return {0xFFFD, 1};
    }
}

}  // namespace

// Splits at blanks only; quotes and backslashes are ordinary characters, so --a "b c" gives the
// three words --a, "b and c". A run of blanks counts as one separator, and empty or blank text
// gives no words.
std::vector<std::string> splitVerifierArgs(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = codePointAt(text, at);
        if (isBlank(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            word.clear();
        } else {
            // The original bytes are copied, not the decoded value, so ill-formed input reaches
            // the verifier unchanged.
            word.append(text.substr(at, length));
        }
        at += length;
    }
    // A last word with no blank after it is still pending here.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// ---- Locating the verifier -------------------------------------------------------------------------

std::optional<std::string> searchExecutable(std::string_view name, const char* searchPath) {
    // An unset variable arrives as null and, like an empty one, means that nothing is searched,
    // not even the current folder.
    if (searchPath == nullptr) return std::nullopt;
    const std::string_view entries(searchPath);
    if (entries.empty()) return std::nullopt;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = entries.find(':', start);
        const std::string_view entry =
            entries.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        // An empty entry stands for the current folder, so "/bin::/opt" tries /bin/, ./ and /opt/
        // in that order. A colon at the end likewise adds one last empty entry.
        std::string candidate(entry.empty() ? std::string_view(".") : entry);
        if (!candidate.ends_with('/')) candidate += '/';
        candidate += name;
        struct stat info {};
        // The regular-file test is needed because folders usually pass X_OK too, where it means
        // permission to search them. stat follows links, so a link to an executable counts.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        start = colon + 1;
    }
}

// Makes the path absolute by its text alone. From /work, "./bin//v" becomes "/work/bin/v", while
// "../v" becomes "/work/../v": the ".." stays, because dropping it together with the part before
// it could lead elsewhere when that part is a link.
std::string absoluteLocation(const std::string& location) {
    std::error_code ignored;
    fs::path absolute = fs::absolute(location, ignored);
    // With an error code, fs::absolute reports failure as an empty path instead of throwing.
    if (absolute.empty()) absolute = fs::current_path(ignored) / location;
    // relative_path leaves out the leading slash, so the rebuilt path has to start from the root.
    fs::path cleaned = absolute.root_path();
    for (const fs::path& part : absolute.relative_path()) {
        // A trailing slash shows up as an empty part, and skipping it drops the slash.
        if (part.empty() || part == ".") continue;
        cleaned /= part;
    }
    return cleaned.string();
}

namespace {

// Exists and is not a folder, after following links; any failure to look counts as nothing there.
bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Each identifier other than Marabou gets the second name, so a further verifier needs its own
// case here.
std::string verifierName(VerifierID verifier) {
    return verifier == VerifierID::Marabou ? "Marabou" : "TestVerifier";
}

[[noreturn]] void invalidTarget(const std::string& specification) {
    fatalError(platform::text("The target '" + specification + "' is not a valid value. It must either be:\n  i) a " +
                              std::string(specificationFileExtension) + "\n  ii) a folder containing a " +
                              std::string(specificationCacheIndexFileExtension) +
                              " file generated via a `quorlan compile` command."));
}

std::string locateVerifier(const VerifyOptions& options, const Verifier& verifier) {
    // A given location replaces the search: if nothing is found there, the run ends without trying
    // PATH.
    if (options.verifierLocation) {
        const std::string& location = *options.verifierLocation;
        if (!fileExists(location)) {
            fatalError(platform::text("No " + verifierName(options.verifierID) +
                                      " executable found at the provided location '" + location + "'."));
        }
        return absoluteLocation(location);
    }
    std::optional<std::string> found = searchExecutable(verifier.verifierExecutableName, std::getenv("PATH"));
    if (!found) {
        fatalError(platform::text("Could not locate the executable '" + verifier.verifierExecutableName +
                                  "' via the PATH environment variable.\nPlease either provide it using the "
                                  "`--verifier-location` command line option or add it to the PATH environment "
                                  "variable."));
    }
    return *found;
}

// A folder whose queries the chosen verifier cannot read would fail every run: the run stops before
// anything (even the search for the verifier), naming the verifiers that read the folder and the
// target that suits the chosen one.
void checkQueryFormat(StdIO& console, const Verifier& chosen, const fs::path& folder) {
    const std::optional<QueryFormatID> format = recordedQueryFormat(folder);
    // A folder with no recorded format is let through, since there is nothing to compare.
    if (!format || *format == chosen.verifierQueryFormatID) return;
    std::string readers;
    for (VerifierID id : allVerifierIDs()) {
        // The separator depends on whether a reader is already listed: readers A and B give "`-v
        // A` or `-v B`".
        if (verifiers(id).verifierQueryFormatID == *format) readers += (readers.empty() ? "`-v " : " or `-v ") + show(id) + "`";
    }
    std::string message = "The verification folder '" + folder.string() + "' holds queries in the " +
                          platform::layoutAsText(pretty(*format)) + " (compiled with `-t " + show(*format) +
                          "`), which the " + verifierName(chosen.verifierID) + " verifier cannot read. ";
    // Without any reader the sentence starts directly with "Compile"; otherwise compiling again is
    // offered as the second choice.
    message += readers.empty() ? "Compile" : "Verify it with " + readers + ", or compile";
    message += " the specification again with `-t " + show(chosen.verifierQueryFormatID) + "` to verify it with " +
               verifierName(chosen.verifierID) + ".";
    console.writeStderrLn(message);
    // Thrown rather than exiting on the spot, so that unwinding destroys the temporary folder of
    // the file road.
    throw platform::ExitRequest{1};
}

void verifyFolder(StdIO& console, const LoggingSettings& settings, const VerifyOptions& options,
                  const VerifyServices& services, const fs::path& folder) {
    const Verifier& verifier = verifiers(options.verifierID);
    checkQueryFormat(console, verifier, folder);
    VerifierSettings verifierSettings{verifier, locateVerifier(options, verifier),
                                      options.verifierExtraArgs ? splitVerifierArgs(*options.verifierExtraArgs)
                                                                : std::vector<std::string>{},
                                      options.noSatPrint};
    services.run(console, settings, verifierSettings, folder);
}

void verifyFile(StdIO& console, const LoggingSettings& settings, const VerifyOptions& options,
                const VerifyServices& services) {
    // Declared first, so that it outlives the whole road and goes on every way out of it.
    std::optional<TemporaryVerificationFolder> temporary;
    fs::path folder;
    if (options.verificationCache) {
        // A folder named by the user is used directly and is not removed afterwards.
        folder = *options.verificationCache;
    } else {
        temporary.emplace();
        folder = temporary->path();
    }
    // The target is the chosen verifier's own query format, the one checkQueryFormat compares with
    // afterwards. The cache option is passed on as given, so it stays empty when the folder is
    // temporary.
    CompileOptions compileOptions{Target(verifiers(options.verifierID).verifierQueryFormatID),
                                  options.specification,
                                  options.properties,
                                  options.networkLocations,
                                  options.datasetLocations,
                                  options.parameterValues,
                                  folder.string(),
                                  std::nullopt,
                                  options.verificationCache,
                                  false};
    services.compile(console, settings, compileOptions);
    // Reached only when compiling has not thrown, so a failed compilation starts no verifier.
    verifyFolder(console, settings, options, services, folder);
}

}  // namespace

// ---- The temporary folder --------------------------------------------------------------------------

TemporaryVerificationFolder::TemporaryVerificationFolder() {
    const char* variable = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string base = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    if (!base.ends_with('/')) base += '/';
    std::string name = base + "specificationXXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the writable buffer of name, and
    // it creates the folder with access for its owner only.
    if (::mkdtemp(name.data()) == nullptr) {
        // Saved at once, because building the path and the exception may change errno.
        const int error = errno;
        throw fs::filesystem_error("cannot create a temporary folder", fs::path(name),
                                   std::error_code(error, std::generic_category()));
    }
    // Set only after success; when the constructor throws, the destructor does not run and nothing
    // is removed.
    path_ = name;
}

TemporaryVerificationFolder::~TemporaryVerificationFolder() {
    // The destructor may run while another exception is unwinding, and one escaping from here
    // would end the program. The error code covers file system failures, but remove_all can still
    // throw when memory runs out.
    try {
        // remove_all deletes a link itself, never what it points to.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    } catch (...) {
    }
}

// ---- The mode --------------------------------------------------------------------------------------

void verifyWith(StdIO& console, const LoggingSettings& settings, const VerifyOptions& options,
                const VerifyServices& services) {
    switch (chooseVerifyRoad(options.specification)) {
        case VerifyRoad::Folder: return verifyFolder(console, settings, options, services, options.specification);
        case VerifyRoad::File: return verifyFile(console, settings, options, services);
        // invalidTarget does not return, so no case falls out of the switch.
        case VerifyRoad::Invalid: invalidTarget(options.specification);
    }
}

void verify(StdIO& console, const LoggingSettings& settings, const VerifyOptions& options) {
    VerifyServices services{quorlan::compile,
                            [](StdIO& io, const LoggingSettings& logging, const VerifierSettings& verifierSettings,
                               const fs::path& folder) {
                                // A stop signal ends the verifier run under way with all it
                                // started, and then the run (see platform::runProcess).
                                platform::StopSignalScope stopSignals;
                                runLoggerT(logging, [&](Logger& logger) {
                                    verifySpecification(io, logger, verifierSettings, folder);
                                });
                                // Read after the logging runner has returned and while the signal
                                // scope is still alive. Zero means that no stop signal came;
                                // otherwise the exit code is derived from the signal, even though
                                // the run itself returned normally.
                                if (const int signal = platform::receivedStopSignal()) {
                                    throw platform::ExitRequest{platform::stopSignalExitCode(signal)};
                                }
                            }};
    verifyWith(console, settings, options, services);
}

}  // namespace quorlan
