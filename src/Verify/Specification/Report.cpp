// Making the outcome of a property position durable and visible: the result file, the result
// line, the witness files, the error report with its reproducer, and the per-property summary.

#include <algorithm>
#include <limits>
#include <variant>

#include "Platform/Idx/Idx.hpp"
#include "Platform/Overloaded.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Number.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Runner.hpp"

namespace quorlan {

namespace fs = std::filesystem;

namespace {

using platform::Doc;
using platform::hardline;
using platform::indent;
using platform::text;

// The verdict and the detail of the result line.
std::pair<std::optional<bool>, std::string> resultLine(const VerifierSettings& settings, const PropertyStatus& status) {
    const std::string verifier = show(settings.verifier.verifierID);
    // Puts the verifier's name first and a single space before each further word, so the detail
    // has no trailing space however many words are passed.
    auto joined = [&](std::initializer_list<std::string_view> words) {
        std::string out = verifier;
        for (std::string_view word : words) {
            out += ' ';
            out += word;
        }
        return out;
    };
    // An errored position has neither verdict, which the empty optional expresses; a timeout
    // arrives as an error too and differs only in its wording.
    if (const auto* errored = std::get_if<PropertyErrored>(&status)) {
        return {std::nullopt, joined({isTimeoutError(errored->error) ? runner_text::timedOut : runner_text::errored})};
    }
    const auto& outcome = std::get<PropertyCompleted>(status).outcome;
    // No query ran for a property that compilation decided, so its line leaves out the verifier's
    // name.
    if (outcome.isTrivial()) return {outcome.trivialValue(), std::string(runner_text::trivial)};
    const auto& [negated, result] = outcome.payload();
    // For a negated query set a satisfying assignment refutes the property, so it is called a
    // counterexample; otherwise it proves the property and is a witness.
    const std::string_view kind = negated ? runner_text::counterexample : runner_text::witness;
    const bool verdict = evaluateQuery(negated, result);
    // The unsatisfiable case returns here, so the last line deals only with satisfiable answers,
    // where the verifier may or may not have supplied an assignment.
    if (!result.sat) return {verdict, joined({runner_text::provedNo, kind, runner_text::exists})};
    return {verdict, joined({result.witness ? runner_text::foundA : runner_text::foundNo, kind})};
}

void writeWitness(StdIO& console, const VerifierSettings& settings, const fs::path& folder, const PropertyAddress& address,
                  const UserVariableAssignment& witness) {
    // Every file is built before the folder is touched, so a value an IDX file cannot hold leaves
    // nothing behind.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    files.reserve(witness.assignments.size());
    for (const auto& [name, value] : witness.assignments) files.emplace_back(witnessFileName(name), witnessFileContents(value));
    const fs::path witnessFolder = propertyWitnessFolderName(folder, address);
    fs::create_directories(witnessFolder);
    for (const auto& [name, bytes] : files) {
        // The length is passed along with the pointer because IDX data contains zero bytes, and a
        // view built from the pointer alone would end at the first one.
        replaceFile(witnessFolder / name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false);
    }
    // The setting silences only the console output; the witness files are already on disk by now.
    if (settings.noSatPrint) return;
    std::vector<Doc> lines;
    lines.reserve(witness.assignments.size());
    for (const auto& entry : witness.assignments) lines.push_back(prettyUserVariableAssignment(entry));
    console.writeStdoutLn(platform::layoutAsText(indent(6, vsep(lines))));
    console.writeStdoutLn(runner_text::empty);
}

// Spelled-out ASCII ranges keep the answer independent of the locale and reject every byte of a
// non-ASCII character, which shellWord then quotes.
bool isShellSafe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("_./=:,@%+-").find(c) != std::string_view::npos;
}

}  // namespace

// Sets exactly one of the four counts to 1, so the sum over a property's positions equals their
// number, which printSummary uses as its total. The question whether the status is verified is put
// only to completed positions.
MultiPropertyStats propertyStatsContribution(const PropertyStatus& status) {
    MultiPropertyStats stats;
    if (const auto* errored = std::get_if<PropertyErrored>(&status)) {
        (isTimeoutError(errored->error) ? stats.numberTimedOut : stats.numberErrored) = 1;
    } else {
        (isVerified(status) ? stats.numberVerified : stats.numberFalsified) = 1;
    }
    return stats;
}

std::string witnessFileName(std::string_view name) {
    // The name's show form, with '/' (which the show form keeps) written as its decimal escape.
    std::string out = "\"";
    std::size_t start = 0;
    // Each round escapes the text up to the next slash; a name without one takes a single round. A
    // trailing slash leaves an empty last piece, so a/ gives "a\47".
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string piece = showStringLiteral(name.substr(start, slash == std::string_view::npos ? name.npos : slash - start));
        // showStringLiteral returns the piece inside its own quotes, which are cut off here
        // because the whole name gets just one pair.
        out.append(piece, 1, piece.size() - 2);
        if (slash == std::string_view::npos) break;
        out += "\\47";
        start = slash + 1;
        // A digit right after the decimal escape would be read as part of it: a/1 would become
        // a\471. The empty escape \& separates them, giving a\47\&1. The bounds test comes first
        // because the slash may be the last character.
        if (start < name.size() && name[start] >= '0' && name[start] <= '9') out += "\\&";
    }
    return out + "\"";
}

std::vector<std::uint8_t> witnessFileContents(const syntax::Tensor<mpq_class>& value) {
    std::vector<std::int64_t> dimensions = value.shape();
    // An element-less tensor comes back from reconstruction without its shape; it is written as
    // an empty list.
    if (dimensions.empty() && value.isDense() && value.storedCount() == 0) dimensions = {0};
    // Must come before the vectors are filled: a constant tensor can declare a huge shape while
    // storing one value, and unsuitable dimensions are rejected here before memory is taken for
    // the elements.
    const std::uint64_t count = platform::checkIdxDimensions(dimensions);
    std::vector<double> doubles;
    // A constant tensor is expanded, since IDX lists each element: a 2 by 3 tensor of 1/2 becomes
    // six doubles of 0.5.
    if (value.isConstant()) {
        doubles.assign(static_cast<std::size_t>(count), nearestDouble(value.constantValue()));
    } else {
        doubles.reserve(static_cast<std::size_t>(value.storedCount()));
        for (std::int64_t i = 0; i < value.storedCount(); ++i) doubles.push_back(nearestDouble(value.stored(i)));
    }
    return platform::encodeIdx(platform::IdxElementType::Float64, dimensions, doubles);
}

std::string shellWord(std::string_view argument) {
    // An empty argument has to reach the quoting below, where it becomes ''; written bare it would
    // vanish from the command line.
    if (!argument.empty() && std::all_of(argument.begin(), argument.end(), isShellSafe)) return std::string(argument);
    std::string out = "'";
    for (char c : argument) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and the quote reopened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

Doc createReproducer(const VerifierSettings& settings, const fs::path& folder, const QueryMetaData& query,
                     std::mt19937_64& random) {
    const fs::path home = getQuorlanPath();
    // The magnitude of a signed 64-bit draw, taken unsigned so that the lowest value has one too.
    const auto draw = static_cast<std::int64_t>(random());
    // Unsigned subtraction wraps modulo 2^64, so -5 gives 5 and the lowest draw gives
    // 9223372036854775808, which signed negation could not represent.
    const std::uint64_t magnitude = draw < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(draw) : static_cast<std::uint64_t>(draw);
    const fs::path reproducer = home / "reproducers" / std::to_string(magnitude);
    fs::create_directories(reproducer);

    const fs::path queryFile = calculateQueryFileName(folder.string(), query.queryAddress);
    const fs::path queryCopy = reproducer / queryFile.filename();
    fs::copy_file(queryFile, queryCopy, fs::copy_options::overwrite_existing);
    MetaNetwork copies;
    copies.reserve(query.metaNetwork.size());
    for (const MetaNetworkEntry& entry : query.metaNetwork) {
        const fs::path source = entry.metaNetworkEntryInfo.networkFilepath;
        const fs::path copy = reproducer / source.filename();
        // Several entries may name the same network file; without overwriting, the second copy
        // would throw.
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        MetaNetworkEntry rebuilt = entry;
        // Only the path changes, so the arguments built below point at the copies while the order
        // and the other details of the entries stay as they were.
        rebuilt.metaNetworkEntryInfo.networkFilepath = copy.string();
        copies.push_back(std::move(rebuilt));
    }
    // The user's extra arguments are not part of the command: it reproduces the verifier's own run.
    std::string command = shellWord(settings.verifierExecutable);
    for (const std::string& argument : settings.verifier.prepareArgs(copies, queryCopy.string())) {
        command += ' ';
        command += shellWord(argument);
    }
    // The notice opens with a line break because the caller appends it directly to the error
    // message.
    return hardline() + text(runner_text::reproducerCreated) + hardline() + hardline() + indent(2, text(reproducer.string())) +
           hardline() + hardline() + text(runner_text::reproducerRun) + hardline() + hardline() + indent(2, text(command));
}

MultiPropertyStats reportPropertyStatus(StdIO& console, const VerifierSettings& settings, const fs::path& folder,
                                        const PropertyAddress& address, const PropertyStatus& status,
                                        std::mt19937_64& random) {
    // The result is stored before anything is printed or copied, so a later failure in the
    // console, reproducer or witness steps does not lose it.
    replaceFile(propertyResultFileName(folder, address), isVerified(status) ? "True" : "False", false);

    const auto [verdict, detail] = resultLine(settings, status);
    console.writeStdoutLn(std::string(runner_text::resultPrefix) + statusSymbol(verdict) + " " +
                          std::string(runner_text::dash) + " " + detail);

    if (const auto* errored = std::get_if<PropertyErrored>(&status)) {
        const VerificationErrorAction action =
            convertVerificationError(settings.verifier, errored->query.queryAddress, errored->error);
        // When no reproducer helps, an empty document stands in, so the concatenation below needs
        // no second case.
        const Doc reproducer =
            action.reproducerIsUseful ? createReproducer(settings, folder, errored->query, random) : platform::empty();
        // A timeout gets no error report; the result line above has already announced it.
        if (!isTimeoutError(errored->error)) {
            console.writeStderrLn(std::string(runner_text::reproducerError) +
                                  platform::layoutAsText(action.verificationErrorMessage + reproducer));
        }
    } else if (const auto& outcome = std::get<PropertyCompleted>(status).outcome; !outcome.isTrivial()) {
        const auto& result = outcome.payload().second;
        // A satisfiable answer without an assignment leaves nothing to write, and the result line
        // has said so.
        if (result.sat && result.witness) writeWitness(console, settings, folder, address, *result.witness);
    }
    return propertyStatsContribution(status);
}

void printSummary(StdIO& console, const std::string& name, const MultiPropertyStats& stats) {
    const std::int64_t total = stats.numberVerified + stats.numberFalsified + stats.numberTimedOut + stats.numberErrored;
    // With one position the result line already tells everything, and an empty tensor of
    // properties has nothing to count.
    if (total < 2) return;
    const std::vector<std::pair<std::string, std::int64_t>> rows = {{"verified", stats.numberVerified},
                                                                     {"falsified", stats.numberFalsified},
                                                                     {"timed-out", stats.numberTimedOut},
                                                                     {"errored", stats.numberErrored}};
    std::vector<std::int64_t> lengths;
    for (const auto& row : rows) lengths.push_back(firstComponentLength(row));
    // The extra column is for the colon: the longest labels have 9 characters, so cells are 10
    // wide and "errored:" is padded with two spaces.
    const std::int64_t width = maximumOf(lengths) + 1;
    std::string out = std::string(runner_text::indentation) + name + std::string(runner_text::colon);
    for (const auto& [label, count] : rows) {
        std::string cell = label + std::string(runner_text::colon);
        // Clamping at zero matters because a negative difference cast to an unsigned size would
        // ask for an enormous padding.
        cell.append(static_cast<std::size_t>(std::max<std::int64_t>(width - codePointLength(cell), 0)), ' ');
        out += "\n    " + cell + " " + decimalText(count) + std::string(runner_text::slash) + decimalText(total);
    }
    console.writeStdoutLn(out);
}

}  // namespace quorlan
