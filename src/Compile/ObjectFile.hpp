#pragma once

// Typed object files: the type-checked program of a specification stored beside it, with the hash
// of the text it was checked from, and reused while that hash still matches the text.
//
// The file is the versioned envelope (Prelude/VersionedFile.hpp) around this payload:
//
//   fileHash            8 bytes, big-endian two's complement
//   program header      the syntax library's magic and format number ("QLXSYN", 8 bytes), which
//                       a file of an earlier layout lacks, so that it fails to decode
//   declaration count   a variable-length integer
//   declarations        each in the syntax library's declaration encoding, whose expressions are
//                       in the core expression encoding with builtins stored by name
//                       (Compile/ObjectFileBuiltin.hpp)
//
// Provenances, identifiers and builtin names refer back to their first occurrence in the payload
// (Syntax/Encode.hpp), so the payload is read front to back by one reader.
//
// The payload is decoded strictly: every count is checked against the bytes left before anything
// is allocated, unknown tags and names fail, nesting is bounded, the payload block must be
// consumed exactly and the reader's deadline is polled between declarations. A file that decodes
// that way and whose hash matches the text is reused, whichever version wrote it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "Data/Code/Expr.hpp"
#include "Platform/Binary.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

class Logger;

// A type-checked program over the standard builtins.
using TypedProg = syntax::GenericProg<Expr<Builtin>>;

struct ObjectFileContents {
    std::int64_t fileHash = 0;  // hash of the specification text the program was checked from
    TypedProg typeResult;
};

// The specification's path with the extension of its file name (from the name's last dot, so
// ".qlx" is all extension) replaced by ".qlxo", or ".qlxo" appended when the name has no dot.
// Dots in folder names never count.
std::filesystem::path objectFilePath(const std::filesystem::path& specification);

// How deeply expressions of an object file may nest. Deeper ones fail to decode, so that hostile
// or corrupt bytes cannot exhaust the stack.
inline constexpr std::size_t objectFileNestingLimit = 1000;

// `afterDeclaration`, when given, is called after each declaration is encoded.
void encodeObjectFileContents(platform::ByteWriter& writer, const ObjectFileContents& contents,
                              const std::function<void()>& afterDeclaration = {});
// Throws platform::DecodeError on malformed input (and platform::DecodeTimeout once the reader's
// deadline has passed).
ObjectFileContents decodeObjectFileContents(platform::ByteReader& reader);

// The stored program when the object file beside the specification decodes and was made from a
// text with the same hash as `text`; otherwise nothing. Never fails: every outcome is logged at
// MinDetail, naming the specification's path.
std::optional<TypedProg> readObjectFile(Logger& logger, const std::filesystem::path& specification,
                                        std::string_view text);

// Whether the object file beside the specification was written by this version from a text with
// the same hash as `text`, read from its envelope, the hash and the program's header, the program
// itself not decoded. Logs "Loaded interface file for '<path>'" at MinDetail when it was; logs nothing
// otherwise (`readObjectFile` then tells why). An object file is only written once its text has
// checked, so such a file stands for a successful check of that text.
bool objectFileIsCurrent(Logger& logger, const std::filesystem::path& specification, std::string_view text);

// Stores the program with the hash of `text` beside the specification, replacing any earlier
// object file. A failure to write throws std::filesystem::filesystem_error.
void writeObjectFile(const std::filesystem::path& specification, std::string_view text, const TypedProg& program);

}  // namespace quorlan
