#pragma once

// Binary files that the system writes for itself are stored in an envelope that records the
// program version that wrote them:
//
//   version length   8 bytes, unsigned: the number of characters N of the version text
//   version text     the N characters, each in UTF-8
//   payload length   8 bytes, signed: the number of bytes L of the payload
//   payload          L bytes, the value's own binary encoding
//
// all integers big-endian; bytes after the payload are ignored. Reading classifies every outcome,
// so that the caller can fall back to recomputing the content.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "Platform/Binary.hpp"

namespace quorlan {

// The file cannot be read: missing, unreadable, a folder.
struct IOError {
    std::error_code code;
    std::string message;  // the operating system's description, with the path
};

// The envelope does not decode, or the payload of a file of this version does not.
struct InexplicableDecodingError {
    std::string message;
};

// The payload of a file of another version did not decode within the limit.
struct VersionMismatchError {
    std::string currentVersion;
    std::string storedVersion;
    std::string message;  // the decoder's message, or "Decoding timed out"
};

template <class T>
struct SuccessfulDecoding {
    T value;
};

template <class T>
using DecodeResult =
    std::variant<IOError, InexplicableDecodingError, VersionMismatchError, SuccessfulDecoding<T>>;

// How long the payload of a file written by another version may take to decode.
inline constexpr std::chrono::microseconds defaultVersionMismatchDecodingLimit{1'000'000};

// Writes the envelope around the payload bytes with the current version, replacing any file at the
// path. A failure to open, write or close throws std::filesystem::filesystem_error with the path.
void writeVersionedBytes(const std::filesystem::path& path, std::span<const std::uint8_t> payload);

// Writes the envelope around a payload that `produce(writer, flush)` encodes piece by piece: each
// call of `flush()` passes the bytes the writer holds to the file once there are a megabyte or
// more, so a large payload is never held whole. The payload's byte count in front of it is written
// last; until then it reads -1, which no reader accepts. Failures throw as `writeVersionedBytes`.
void writeVersionedInPieces(const std::filesystem::path& path,
                            const std::function<void(platform::ByteWriter&, const std::function<void()>&)>& produce);

// Encodes the value with `encode(writer, value)` and writes it in the envelope.
template <class T, class Encode>
void encodeAndWriteVersioned(const std::filesystem::path& path, const T& value, Encode&& encode) {
    platform::ByteWriter writer;
    encode(writer, value);
    writeVersionedBytes(path, writer.bytes());
}

namespace detail {

// A file read and split into its version and payload.
struct OpenedEnvelope {
    platform::Bytes contents;
    std::string version;
    std::size_t payloadOffset = 0;
    std::size_t payloadLength = 0;

    std::span<const std::uint8_t> payload() const {
        return std::span<const std::uint8_t>(contents).subspan(payloadOffset, payloadLength);
    }
};

// The file's envelope, or the failure to read or decode it.
std::variant<IOError, InexplicableDecodingError, OpenedEnvelope> openEnvelope(
    const std::filesystem::path& path);

bool isCurrentVersion(const std::string& version);
std::string currentVersion();

inline constexpr std::string_view decodingTimedOutMessage = "Decoding timed out";

// Decodes the whole payload; bytes left unread inside it are a failure.
template <class T, class Decode>
T decodePayload(platform::ByteReader& reader, Decode& decode) {
    T value = decode(reader);
    if (!reader.atEnd()) platform::ByteReader::fail("unconsumed bytes at the end of the payload");
    return value;
}

}  // namespace detail

// Reads the file at the path and decodes its payload with `decode(reader)` (which throws
// platform::DecodeError on bad input). Never throws for a bad file: every input/output failure is
// IOError, every decoding failure one of the other outcomes. The payload of a file written by
// another version is accepted when it decodes within `limit`.
template <class T, class Decode>
DecodeResult<T> readAndDecodeVersioned(
    const std::filesystem::path& path, Decode&& decode,
    std::chrono::microseconds limit = defaultVersionMismatchDecodingLimit) {
    auto opened = detail::openEnvelope(path);
    if (auto* error = std::get_if<IOError>(&opened)) return *error;
    if (auto* error = std::get_if<InexplicableDecodingError>(&opened)) return *error;
    const detail::OpenedEnvelope& envelope = std::get<detail::OpenedEnvelope>(opened);

    platform::ByteReader reader(envelope.payload());
    if (detail::isCurrentVersion(envelope.version)) {
        try {
            return SuccessfulDecoding<T>{detail::decodePayload<T>(reader, decode)};
        } catch (const platform::DecodeError& e) {
            return InexplicableDecodingError{e.message()};
        }
    }
    try {
        reader.setDeadline(std::chrono::steady_clock::now() + limit);
        reader.checkDeadline();
        return SuccessfulDecoding<T>{detail::decodePayload<T>(reader, decode)};
    } catch (const platform::DecodeError& e) {
        return VersionMismatchError{detail::currentVersion(), envelope.version, e.message()};
    } catch (const platform::DecodeTimeout&) {
        return VersionMismatchError{detail::currentVersion(), envelope.version,
                                    std::string(detail::decodingTimedOutMessage)};
    }
}

}  // namespace quorlan
