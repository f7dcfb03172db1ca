/*
 * Tests a file format that stores a version text and then a payload block, each behind its own
 * length. Most tests write a file, either through the writers under test or byte by byte with the
 * fixture's helpers, then read it back and check which alternative of DecodeResult comes out. The
 * alternatives separate files that cannot be read, payloads that fail to decode under the current
 * version, and payloads that fail under another one. The current version is spelled out as 0.18.0
 * in the expectations, so these tests must change along with it.
 */
#include "Prelude/VersionedFile.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>

namespace quorlan {
namespace {

namespace fs = std::filesystem;
using platform::Bytes;
using platform::ByteReader;
using platform::ByteWriter;

// The payload type of these tests: a text and a list of integers.
struct Payload {
    std::string name;
    std::vector<std::int64_t> numbers;
    friend bool operator==(const Payload&, const Payload&) = default;
};

// The fields must be written in the order decodePayload reads them, name first and then numbers,
// since the bytes carry no field names.
void encodePayload(ByteWriter& w, const Payload& p) {
    w.text(p.name);
    w.list(p.numbers, [](ByteWriter& w2, std::int64_t n) { w2.int64(n); });
}

Payload decodePayload(ByteReader& r) {
    Payload p;
    p.name = r.text();
    p.numbers = r.list<std::int64_t>([](ByteReader& r2) { return r2.int64(); }, 8);
    return p;
}

// Gives each test a folder of its own with a random suffix, so that test processes running side by
// side do not touch each other's files. The destructor removes the folder with everything in it.
class PreludeVersionedFile : public testing::Test {
protected:
    PreludeVersionedFile() {
        std::random_device random;
        folder_ = fs::temp_directory_path() / ("quorlan-versioned-test-" + std::to_string(random()));
        fs::create_directories(folder_);
    }
    ~PreludeVersionedFile() override {
        // The overload taking an error code reports failure without a filesystem_error, which
        // would end the program if it left a destructor.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path file(const std::string& name = "f.bin") const { return folder_ / name; }

    // Reads in binary mode so that no byte is translated. A path that cannot be opened gives an
    // empty result and no error.
    static Bytes readBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void writeBytes(const fs::path& path, const Bytes& bytes) {
        // Truncating matters because tests write file() several times: a shorter case must not
        // keep the tail of a longer one.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // An envelope with the given version text and payload bytes.
    static Bytes envelope(const std::string& version, const Bytes& payload) {
        // Both parts get an eight-byte length in front, so with a six-character version the
        // payload bytes start at offset 8 + 6 + 8 = 22.
        ByteWriter w;
        w.characters(version);
        w.byteBlock(payload);
        return w.take();
    }
    // The bare payload without version or length, for tests that compare it or damage it before
    // wrapping it in an envelope.
    static Bytes encoded(const Payload& p) {
        ByteWriter w;
        encodePayload(w, p);
        return w.take();
    }

    DecodeResult<Payload> read(const fs::path& path,
                               std::chrono::microseconds limit = defaultVersionMismatchDecodingLimit) {
        return readAndDecodeVersioned<Payload>(path, decodePayload, limit);
    }

    const Payload sample{"x", {1, -2}};

private:
    fs::path folder_;
};

TEST_F(PreludeVersionedFile, WritesTheVersionThenTheLengthPrefixedPayload) {
    encodeAndWriteVersioned(file(), sample, encodePayload);
    Bytes payload = encoded(sample);
    // Lengths are eight bytes with the highest byte first. Only the last byte of the payload
    // length is filled in, so sample has to encode to fewer than 256 bytes.
    Bytes expected = {0, 0, 0, 0, 0, 0, 0, 6, '0', '.', '1', '8', '.', '0',
                      0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(payload.size())};
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(readBytes(file()), expected);

    auto result = read(file());
    ASSERT_TRUE(std::holds_alternative<SuccessfulDecoding<Payload>>(result));
    EXPECT_EQ(std::get<SuccessfulDecoding<Payload>>(result).value, sample);

    // Trailing bytes after the payload block are ignored.
    Bytes longer = expected;
    longer.push_back(0xAB);
    writeBytes(file(), longer);
    EXPECT_TRUE(std::holds_alternative<SuccessfulDecoding<Payload>>(read(file())));
}

TEST_F(PreludeVersionedFile, UnreadableFilesAreIOErrors) {
    EXPECT_TRUE(std::holds_alternative<IOError>(read(file("missing"))));
    fs::create_directory(file("folder"));
    // A folder in the file's place is also an IOError, and its code tells it apart from other read
    // failures.
    auto result = read(file("folder"));
    ASSERT_TRUE(std::holds_alternative<IOError>(result));
    EXPECT_EQ(std::get<IOError>(result).code, std::errc::is_a_directory);
}

TEST_F(PreludeVersionedFile, BadEnvelopesAndPayloadsAreDecodingErrors) {
    Bytes good = envelope("0.18.0", encoded(sample));
    // With an empty payload the file is exactly 22 bytes, so its last eight bytes, 14 to 21, are
    // the length field that the helper below overwrites.
    Bytes badLength = envelope("0.18.0", {});
    // Sets only the highest and lowest length bytes. The pair 0 and 99 claims 99 bytes where none
    // follow; 0xFF in the highest byte sets the sign bit, which makes the length negative.
    auto setPayloadLength = [](Bytes bytes, std::uint8_t firstByte, std::uint8_t lastByte) {
        bytes[14] = firstByte;  // the payload length follows the 8 + 6 bytes of the version
        bytes[21] = lastByte;
        return bytes;
    };
    // A version of length 1 whose only byte is 0xFF, a value that never occurs in UTF-8, followed
    // by a payload length of zero.
    Bytes badCharacter = {0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    // The extra zero byte lies inside the block and is counted by its length, so it is an error,
    // unlike bytes that come after the block.
    Bytes leftover = envelope("0.18.0", [&] {
        Bytes p = encoded(sample);
        p.push_back(0);
        return p;
    }());
    struct Case {
        const char* name;
        Bytes bytes;
    };
    for (const Case& c : std::vector<Case>{
             {"empty file", {}},
             {"truncated payload", Bytes(good.begin(), good.end() - 3)},
             {"payload length beyond the file", setPayloadLength(badLength, 0, 99)},
             {"negative payload length", setPayloadLength(badLength, 0xFF, 0xFF)},
             {"invalid UTF-8 in the version", badCharacter},
             {"bytes left inside the payload", leftover},
             {"garbage payload", envelope("0.18.0", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
         }) {
        writeBytes(file(), c.bytes);
        auto result = read(file());
        // Each file here carries the current version or has none that can be read, so the failure
        // must not be reported as a version mismatch.
        ASSERT_TRUE(std::holds_alternative<InexplicableDecodingError>(result)) << c.name;
        EXPECT_FALSE(std::get<InexplicableDecodingError>(result).message.empty()) << c.name;
    }
}

TEST_F(PreludeVersionedFile, OtherVersions) {
    // A payload that decodes is accepted whatever version wrote it.
    writeBytes(file(), envelope("0.18.1", encoded(sample)));
    auto accepted = read(file());
    ASSERT_TRUE(std::holds_alternative<SuccessfulDecoding<Payload>>(accepted));
    EXPECT_EQ(std::get<SuccessfulDecoding<Payload>>(accepted).value, sample);

    // One that does not is a version mismatch, the current version first.
    writeBytes(file(), envelope("0.17.0", {1, 2, 3}));
    auto mismatch = read(file());
    ASSERT_TRUE(std::holds_alternative<VersionMismatchError>(mismatch));
    const auto& error = std::get<VersionMismatchError>(mismatch);
    EXPECT_EQ(error.currentVersion, "0.18.0");
    EXPECT_EQ(error.storedVersion, "0.17.0");
    // The decoder's own text is passed on: three bytes run out before the payload is complete.
    EXPECT_EQ(error.message, "too few bytes");

    // Past the limit, decoding is abandoned.
    writeBytes(file(), envelope("0.18.1", encoded(sample)));
    // The same envelope was accepted above under the default limit, so the limit of zero is the
    // only cause of this failure.
    auto timedOut = read(file(), std::chrono::microseconds(0));
    ASSERT_TRUE(std::holds_alternative<VersionMismatchError>(timedOut));
    const auto& late = std::get<VersionMismatchError>(timedOut);
    EXPECT_EQ(late.currentVersion, "0.18.0");
    EXPECT_EQ(late.storedVersion, "0.18.1");
    EXPECT_EQ(late.message, "Decoding timed out");
}

// A payload written in pieces is the same file as the whole payload written at once, however many
// pieces it passes through; a producer that throws leaves a file no reader accepts.
TEST_F(PreludeVersionedFile, PayloadsWrittenInPieces) {
    // With no numbers flush is never called, with three the payload is tiny, and the large count
    // makes the payload pass through flush 400,000 times.
    for (std::size_t numbers : {std::size_t{0}, std::size_t{3}, std::size_t{400'000}}) {
        Payload large{"pieces", {}};
        // The largest value is 399999 * 7919 = 3167592081, which is too big for a signed 32-bit
        // integer but fits the 64-bit one.
        for (std::size_t i = 0; i < numbers; ++i) large.numbers.push_back(static_cast<std::int64_t>(i * 7919));
        encodeAndWriteVersioned(file("whole"), large, encodePayload);
        writeVersionedInPieces(file("pieces"), [&](ByteWriter& w, const std::function<void()>& flush) {
            w.text(large.name);
            // The count goes before the elements and must match how many follow. Together they
            // have to give the same bytes as the list call in encodePayload.
            w.count(large.numbers.size());
            for (std::int64_t n : large.numbers) {
                w.int64(n);
                flush();
            }
        });
        EXPECT_EQ(readBytes(file("pieces")), readBytes(file("whole"))) << numbers;
    }

    EXPECT_THROW(writeVersionedInPieces(file("cut"),
                                        [&](ByteWriter& w, const std::function<void()>& flush) {
                                            for (int i = 0; i < 300'000; ++i) {
                                                w.int64(i);
                                                flush();
                                            }
                                            throw std::runtime_error("cut off");
                                        }),
                 std::runtime_error);
    // Getting a decoding error and not an IOError shows that the abandoned file exists and can be
    // opened, but does not pass as a complete one.
    EXPECT_TRUE(std::holds_alternative<InexplicableDecodingError>(read(file("cut"))));
    // The producer writes nothing, so the failure comes from the target alone, whose parent folder
    // does not exist.
    EXPECT_THROW(writeVersionedInPieces(file("missing") / "f", [](ByteWriter&, const std::function<void()>&) {}),
                 fs::filesystem_error);
}

TEST_F(PreludeVersionedFile, WritingFailsLoudly) {
    EXPECT_THROW(encodeAndWriteVersioned(file("missing") / "f", sample, encodePayload),
                 fs::filesystem_error);
    // A folder that already has the target's name must make the write throw, just like a missing
    // parent folder.
    fs::create_directory(file("folder"));
    EXPECT_THROW(encodeAndWriteVersioned(file("folder"), sample, encodePayload),
                 fs::filesystem_error);
}

}  // namespace
}  // namespace quorlan
