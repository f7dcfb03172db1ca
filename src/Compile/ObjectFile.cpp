#include "Compile/ObjectFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <span>
#include <string>
#include <utility>
#include <variant>

#include "Compile/ObjectFileBuiltin.hpp"
#include "Data/Code/ExprBinary.hpp"
#include "Platform/Hash.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Prelude/VersionedFile.hpp"
#include "Syntax/Encode.hpp"

namespace quorlan {

namespace fs = std::filesystem;
using platform::Doc;
using platform::text;

fs::path objectFilePath(const fs::path& specification) {
    std::string name = specification.filename().string();
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    name += quorlanObjectFileExtension;
    return specification.parent_path() / name;
}

namespace {

void encodeStoredExpr(platform::ByteWriter& w, const Expr<Builtin>& e) { encodeExpr(w, e, objectFileBuiltinCodec()); }

Expr<Builtin> decodeStoredExpr(platform::ByteReader& r) { return decodeExpr(r, objectFileBuiltinCodec()); }

}  // namespace

void encodeObjectFileContents(platform::ByteWriter& w, const ObjectFileContents& contents,
                              const std::function<void()>& afterDeclaration) {
    w.int64(contents.fileHash);
    syntax::writeProgHeader(w);
    w.varCount(contents.typeResult.size());
    for (const auto& declaration : contents.typeResult) {
        syntax::encodeDecl(w, declaration, encodeStoredExpr);
        if (afterDeclaration) afterDeclaration();
    }
}

ObjectFileContents decodeObjectFileContents(platform::ByteReader& r) {
    // The expression decoder recurses once per level of nesting and takes the reader's depth limit
    // as it finds it when called inside another nested decoder. Its own default is deeper than a
    // default 8 MB stack holds, so the object file sets a bound of its own; a program nested more
    // deeply than that is simply checked again instead of being reused.
    auto outer = r.nest();
    r.setDepthLimit(r.depth() + objectFileNestingLimit);
    ObjectFileContents contents;
    contents.fileHash = r.int64();
    // A file of an earlier layout, whose program did not start with the header, fails here.
    syntax::expectProgHeader(r);
    const std::uint64_t count = r.varUint();
    // Checked before anything is allocated: a hostile count fails here, not in the allocator.
    if (count > r.remaining() / syntax::minDeclBytes) {
        platform::ByteReader::fail("Failed reading: " + std::to_string(count) + " declarations cannot fit in " +
                                   std::to_string(r.remaining()) + " bytes");
    }
    contents.typeResult.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        r.checkDeadline();
        contents.typeResult.push_back(syntax::decodeDecl<Expr<Builtin>>(r, decodeStoredExpr));
    }
    return contents;
}

namespace {

// The given text with every line indented by two columns.
Doc indented(const std::string& message) { return platform::indent(2, text(message)); }

// The path between single quotes.
Doc quotedPath(const fs::path& path) { return text("'") + text(path.string()) + text("'"); }

Doc unableToRestore(const fs::path& specification) {
    return text("Unable to restore interface file") + platform::space() + quotedPath(specification);
}

Doc describeFailure(const fs::path& specification, const DecodeResult<ObjectFileContents>& result) {
    if (const auto* error = std::get_if<IOError>(&result)) {
        // The operating system's reason alone: the messages name the specification, not the
        // object file beside it.
        return unableToRestore(specification) + platform::space() + text("as the following IO error was thrown:") +
               platform::hardline() + indented(error->code.message()) + platform::hardline();
    }
    if (const auto* error = std::get_if<InexplicableDecodingError>(&result)) {
        return unableToRestore(specification) + platform::space() +
               text("as it was unreadable for the unexpected reason:") + platform::hardline() +
               indented(error->message) + platform::hardline();
    }
    const auto& mismatch = std::get<VersionMismatchError>(result);
    return unableToRestore(specification) + platform::space() + text("as it was written with Quorlan version") +
           platform::space() + text(mismatch.storedVersion) + platform::space() +
           text("which is apparently unreadable with the current Quorlan version") + platform::space() +
           text(mismatch.currentVersion) + text(".") + platform::space() +
           text("In particular decoding threw the error:") + platform::hardline() + indented(mismatch.message) +
           platform::hardline();
}

}  // namespace

std::optional<TypedProg> readObjectFile(Logger& logger, const fs::path& specification, std::string_view specText) {
    DecodeResult<ObjectFileContents> result =
        readAndDecodeVersioned<ObjectFileContents>(objectFilePath(specification), decodeObjectFileContents);
    auto* decoded = std::get_if<SuccessfulDecoding<ObjectFileContents>>(&result);
    if (decoded == nullptr) {
        logDebugM(logger, LoggingLevel::MinDetail, [&] { return describeFailure(specification, result); });
        return std::nullopt;
    }
    if (decoded->value.fileHash != platform::fileHash(specText)) {
        logDebugM(logger, LoggingLevel::MinDetail, [&] {
            return text("Outdated interface file found for") + platform::space() + quotedPath(specification) + platform::hardline();
        });
        return std::nullopt;
    }
    logDebugM(logger, LoggingLevel::MinDetail,
              [&] { return text("Loaded interface file for") + platform::space() + quotedPath(specification); });
    return std::move(decoded->value.typeResult);
}

namespace {

// The hash stored in front of the program, read from the head of the object file, when the file
// is a regular one whose envelope holds this version and a payload that fits in the file and
// starts with a hash; nothing otherwise (the full reading then tells why). Only the head is read:
// the program behind it is not needed.
std::optional<std::int64_t> currentStoredHash(const fs::path& objectFile) {
    const int fd = ::open(objectFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::uint8_t head[256];
    std::size_t filled = 0;
    while (filled < sizeof head) {
        const ssize_t n = ::read(fd, head + filled, sizeof head - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    try {
        platform::ByteReader reader(std::span<const std::uint8_t>(head, filled));
        if (!detail::isCurrentVersion(reader.characters())) return std::nullopt;
        const std::int64_t payloadLength = reader.int64();
        const auto fileSize = static_cast<std::uint64_t>(info.st_size);
        const std::uint64_t payloadStart = reader.position();
        if (payloadLength < static_cast<std::int64_t>(sizeof(std::int64_t)) || payloadStart > fileSize ||
            static_cast<std::uint64_t>(payloadLength) > fileSize - payloadStart) {
            return std::nullopt;
        }
        const std::int64_t hash = reader.int64();
        // The program behind the hash must be of this layout too: a file of an earlier one is
        // for the full reading to reject.
        syntax::expectProgHeader(reader);
        return hash;
    } catch (const platform::DecodeError&) {
        return std::nullopt;
    }
}

}  // namespace

bool objectFileIsCurrent(Logger& logger, const fs::path& specification, std::string_view specText) {
    const std::optional<std::int64_t> stored = currentStoredHash(objectFilePath(specification));
    if (!stored || *stored != platform::fileHash(specText)) return false;
    logDebugM(logger, LoggingLevel::MinDetail,
              [&] { return text("Loaded interface file for") + platform::space() + quotedPath(specification); });
    return true;
}

void writeObjectFile(const fs::path& specification, std::string_view specText, const TypedProg& program) {
    // Passed to the file a declaration at a time, and a large declaration in pieces: the encoded
    // program of a large specification is tens of megabytes, never held whole.
    ObjectFileContents contents{platform::fileHash(specText), program};
    writeVersionedInPieces(objectFilePath(specification),
                           [&](platform::ByteWriter& w, const std::function<void()>& flush) {
                               encodeObjectFileContents(w, contents, flush);
                           });
}

}  // namespace quorlan
