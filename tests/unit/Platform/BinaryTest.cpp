/*
 * Fixes the byte layouts of the binary writer and checks that the reader takes them back and
 * rejects malformed input. Values are written one after another without separators, so reading
 * depends on making the matching calls in the same order. Bad input is driven through a table of
 * cases, each naming a read call and the exact message it must fail with. Further tests cover
 * output handed on in pieces, state kept per stream, and the limits on nesting depth and time that
 * stop a reader on garbage.
 */
#include "Platform/Binary.hpp"
#include "Platform/BinaryGmp.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

using namespace quorlan::platform;

namespace {

// Taking ints lets number and character literals stand side by side in one list; each value keeps
// its low eight bits.
Bytes hex(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// Integers and counts take eight bytes with the most significant first, while tags and booleans
// take one byte.
TEST(BinaryWriter, PrimitiveLayouts) {
  ByteWriter w;
  w.tag(6);
  w.int64(-1);
  w.text("é");
  // This count is in characters and not in bytes: "0.é" is written with count 3 although four
  // bytes follow, whereas text above counts the two bytes of "é".
  w.characters("0.é");
  w.byteBlock(hex({0xAB}));
  w.boolean(true);
  // The list writes its count and leaves the layout of an element to the callback, here a single
  // byte.
  w.list(std::vector<int>{1}, [](ByteWriter& out, int v) { out.byte(static_cast<std::uint8_t>(v)); });
  EXPECT_EQ(w.bytes(), hex({0x06,                                                              //
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                    //
                            0, 0, 0, 0, 0, 0, 0, 2, 0xC3, 0xA9,                                // byte count
                            0, 0, 0, 0, 0, 0, 0, 3, '0', '.', 0xC3, 0xA9,                      // character count
                            0, 0, 0, 0, 0, 0, 0, 1, 0xAB,                                      //
                            0x01,                                                              //
                            0, 0, 0, 0, 0, 0, 0, 1, 0x01}));
}

// A spilling writer hands its bytes on in order, a piece each time a constructor begins with at
// least the threshold held: the pieces and what is left are the plain writer's bytes.
TEST(BinaryWriter, SpillsInOrderAtConstructors) {
  // Each round writes 19 bytes: one for the tag, eight for the integer, eight for the text's count
  // and two for the text. Forty rounds make 760.
  auto write = [](ByteWriter& w) {
    for (int i = 0; i < 40; ++i) {
      w.tag(static_cast<std::uint8_t>(i));
      w.int64(i);
      w.text("ab");
    }
  };
  ByteWriter plain;
  write(plain);
  ByteWriter spilling;
  std::vector<Bytes> pieces;
  // Has to be set before anything is written, or the early bytes would stay with the writer. The
  // callback copies each piece, so the test can join them after writing has ended.
  spilling.spillTo(50, [&](std::span<const std::uint8_t> piece) { pieces.emplace_back(piece.begin(), piece.end()); });
  write(spilling);
  Bytes joined;
  for (const Bytes& piece : pieces) {
    EXPECT_GE(piece.size(), 50u);
    EXPECT_LT(piece.size(), 50u + 19u);  // a constructor's bytes at most past the threshold
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  // Three rounds hold 57 bytes, the first total to reach 50, so the fourth tag sends them on. This
  // repeats thirteen times and leaves the last round's 19 bytes. Asking for more than ten pieces
  // shows that output left along the way and not in one lump.
  EXPECT_GT(pieces.size(), 10u);
  EXPECT_LT(spilling.bytes().size(), 50u + 19u);
  // What stayed below the threshold at the end is not handed to the callback, so the caller must
  // take it and append it last.
  const Bytes rest = spilling.take();
  joined.insert(joined.end(), rest.begin(), rest.end());
  EXPECT_EQ(joined, plain.bytes());
}

// Each value must give its own length, since nothing marks where it ends; one that reads too
// little or too much spoils those after it. The integers cover zero, both signs, the step past one
// byte and a number beyond 64 bits.
TEST(BinaryRoundTrip, ValuesWrittenBackToBackReadInOrder) {
  ByteWriter w;
  w.int64(INT64_MIN);
  w.text("");
  w.text("naïve");
  w.characters("𝓲x");
  w.boolean(false);
  for (const char* s : {"0", "-1", "255", "-256", "1234567890123456789012345678901234567890"})
    writeBigInteger(w, mpz_class(s));
  writeRational(w, mpq_class(-1, 3));
  Bytes bytes = w.take();

  ByteReader r(bytes);
  EXPECT_EQ(r.int64(), INT64_MIN);
  EXPECT_EQ(r.text(), "");
  EXPECT_EQ(r.text(), "naïve");
  EXPECT_EQ(r.characters(), "𝓲x");
  EXPECT_FALSE(r.boolean());
  for (const char* s : {"0", "-1", "255", "-256", "1234567890123456789012345678901234567890"})
    EXPECT_EQ(readBigInteger(r), mpz_class(s));
  EXPECT_EQ(readRational(r), mpq_class(-1, 3));
  // Shows that the last value did not stop short.
  EXPECT_TRUE(r.atEnd());
}

// Variable-length integers: 7 bits a byte from the least significant, signed ones zigzagged; each
// layout read back, and the extremes of both.
TEST(BinaryVarInt, LayoutsAndRoundTrips) {
  // For 300 the low seven bits are 44, written as 0xAC with the top bit set because more follows;
  // the remaining bits give 2. The largest value fills nine groups of seven bits, 63 in all, and
  // leaves a single bit for the tenth byte.
  const std::pair<std::uint64_t, Bytes> unsignedRows[] = {
      {0, hex({0x00})},
      {127, hex({0x7F})},
      {128, hex({0x80, 0x01})},
      {300, hex({0xAC, 0x02})},
      {UINT64_MAX, hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
  };
  // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so small negative numbers stay short. Thus -64 becomes
  // 127 and fits in one byte, while 64 becomes 128 and needs two. The smallest value maps to the
  // largest unsigned one and shares its bytes.
  const std::pair<std::int64_t, Bytes> signedRows[] = {
      {0, hex({0x00})},
      {-1, hex({0x01})},
      {1, hex({0x02})},
      {-64, hex({0x7F})},
      {64, hex({0x80, 0x01})},
      {INT64_MAX, hex({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
      {INT64_MIN, hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
  };
  // Checks the bytes before reading them back: a round trip alone would pass if writer and reader
  // shared the same mistake.
  auto expectLayout = [](auto value, const Bytes& bytes, auto write, auto read) {
    ByteWriter w;
    write(w, value);
    EXPECT_EQ(w.bytes(), bytes) << value;
    ByteReader r(w.bytes());
    EXPECT_EQ(read(r), value);
    EXPECT_TRUE(r.atEnd());
  };
  for (const auto& [value, bytes] : unsignedRows)
    expectLayout(value, bytes, [](ByteWriter& w, std::uint64_t v) { w.varUint(v); }, [](ByteReader& r) { return r.varUint(); });
  for (const auto& [value, bytes] : signedRows)
    expectLayout(value, bytes, [](ByteWriter& w, std::int64_t v) { w.varInt(v); }, [](ByteReader& r) { return r.varInt(); });
  ByteWriter w;
  // The count is itself of variable length and counts bytes: five characters, but 6 because "ï"
  // takes two.
  w.varText("naïve");
  EXPECT_EQ(w.bytes(), hex({6, 'n', 'a', 0xC3, 0xAF, 'v', 'e'}));
  ByteReader r(w.bytes());
  EXPECT_EQ(r.varText(), "naïve");
}

// Each writer and reader has its own state of a type, made on first use and kept between values.
TEST(BinaryStreamState, OnePerStreamAndType) {
  // The two types look alike on purpose: state is found by type, not by shape.
  struct Counter {
    int n = 0;
  };
  struct Other {
    int n = 0;
  };
  ByteWriter a;
  ByteWriter b;
  // The second call must return the same object as the first, 2 and 1 adding up to 3; the other
  // writer still starts from 0.
  a.state<Counter>().n += 2;
  a.state<Counter>().n += 1;
  a.state<Other>().n = 7;
  EXPECT_EQ(a.state<Counter>().n, 3);
  EXPECT_EQ(a.state<Other>().n, 7);
  EXPECT_EQ(b.state<Counter>().n, 0);
  const Bytes none;
  // State can be had even from a reader without any input.
  ByteReader r(none);
  EXPECT_EQ(r.state<Counter>().n, 0);
}

// One malformed input, the read call that has to refuse it, and the message expected. The value
// read is thrown away, so reads of differing types fit one signature.
struct FailureCase {
  const char* name;
  Bytes input;
  std::function<void(ByteReader&)> read;
  std::string message;
};

// GoogleTest calls this to show a parameter; without it a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class BinaryFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BinaryFailures, GiveAFailureWithMessage) {
  const FailureCase& c = GetParam();
  // decodeWhole turns a failure into a result instead of letting an exception out, and also fails
  // when bytes remain after the read. The 0 returned is a dummy value.
  auto result = decodeWhole(c.input, [&](ByteReader& r) {
    c.read(r);
    return 0;
  });
  // Has to stop the test, since the get on the next line would throw if a value were held.
  ASSERT_TRUE(std::holds_alternative<DecodeFailure>(result));
  EXPECT_EQ(std::get<DecodeFailure>(result).message, c.message);
}

const Bytes eight = hex({0, 0, 0, 0, 0, 0, 0});

// Counts are checked against the bytes left: two elements of eight bytes need 16, so 9 are too
// few, and a huge count fails in the same way. A count of all ones is "negative length" for a byte
// block but "too few bytes" for characters. Tag 12 is refused because the argument is the number
// of constructors, so 0 to 11 are valid. Values with a second spelling are refused too: a leading
// zero byte, 2/4 for 1/2, or 0x81 0x00 for 1.
INSTANTIATE_TEST_SUITE_P(
    Reader, BinaryFailures,
    ::testing::Values(
        FailureCase{"emptyTag", {}, [](ByteReader& r) { r.tag(12); }, "too few bytes"},
        FailureCase{"unknownTag", hex({12}), [](ByteReader& r) { r.tag(12); },
                    "Failed reading: Unknown encoding for constructor"},
        FailureCase{"tag255", hex({255}), [](ByteReader& r) { r.tag(12); },
                    "Failed reading: Unknown encoding for constructor"},
        FailureCase{"truncatedInt", hex({0, 0, 0}), [](ByteReader& r) { r.int64(); }, "too few bytes"},
        FailureCase{"textLongerThanInput", hex({0, 0, 0, 0, 0, 0, 0, 5, 'a'}), [](ByteReader& r) { r.text(); },
                    "too few bytes"},
        FailureCase{"hugeCount", hex({0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}),
                    [](ByteReader& r) { r.list<int>([](ByteReader& in) { return in.byte(); }); }, "too few bytes"},
        FailureCase{"countBeyondElementSize", hex({0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
                    [](ByteReader& r) { r.list<std::int64_t>([](ByteReader& in) { return in.int64(); }, 8); },
                    "too few bytes"},
        FailureCase{"negativeCount", hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                    [](ByteReader& r) { r.byteBlock(); }, "Failed reading: negative length"},
        FailureCase{"invalidUtf8Text", hex({0, 0, 0, 0, 0, 0, 0, 1, 0xC3}), [](ByteReader& r) { r.text(); },
                    "Failed reading: invalid UTF-8"},
        FailureCase{"surrogateText", hex({0, 0, 0, 0, 0, 0, 0, 3, 0xED, 0xA0, 0x80}),
                    [](ByteReader& r) { r.text(); }, "Failed reading: invalid UTF-8"},
        FailureCase{"invalidCharacter", hex({0, 0, 0, 0, 0, 0, 0, 1, 0xFF}), [](ByteReader& r) { r.characters(); },
                    "Failed reading: invalid UTF-8 character"},
        FailureCase{"characterCountBeyondInput", hex({0, 0, 0, 0, 0, 0, 0, 2, 'a'}),
                    [](ByteReader& r) { r.characters(); }, "too few bytes"},
        FailureCase{"characterCountHuge", hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                    [](ByteReader& r) { r.characters(); }, "too few bytes"},
        FailureCase{"booleanTwo", hex({2}), [](ByteReader& r) { r.boolean(); }, "Failed reading: invalid boolean byte"},
        FailureCase{"bigIntegerSign", hex({2, 0, 0, 0, 0, 0, 0, 0, 0}), [](ByteReader& r) { readBigInteger(r); },
                    "Failed reading: invalid sign byte"},
        FailureCase{"bigIntegerLeadingZero", hex({0, 0, 0, 0, 0, 0, 0, 0, 1, 0}),
                    [](ByteReader& r) { readBigInteger(r); }, "Failed reading: non-canonical integer"},
        FailureCase{"zeroDenominator",
                    hex({0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                    [](ByteReader& r) { readRational(r); }, "Failed reading: denominator not positive"},
        FailureCase{"unreducedFraction",
                    hex({0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 4}),
                    [](ByteReader& r) { readRational(r); }, "Failed reading: fraction not in lowest terms"},
        FailureCase{"varUintCut", hex({0x80}), [](ByteReader& r) { r.varUint(); }, "too few bytes"},
        FailureCase{"varUintEleventhByte", hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x00}),
                    [](ByteReader& r) { r.varUint(); }, "Failed reading: variable-length integer beyond 64 bits"},
        FailureCase{"varUintBeyond64Bits", hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}),
                    [](ByteReader& r) { r.varUint(); }, "Failed reading: variable-length integer beyond 64 bits"},
        FailureCase{"varUintTrailingZeroGroup", hex({0x81, 0x00}), [](ByteReader& r) { r.varUint(); },
                    "Failed reading: variable-length integer not in its shortest form"},
        FailureCase{"varCountBeyondInput", hex({0x05, 'a'}), [](ByteReader& r) { r.varText(); }, "too few bytes"},
        FailureCase{"varTextNotUtf8", hex({0x01, 0xFF}), [](ByteReader& r) { r.varText(); },
                    "Failed reading: invalid UTF-8"},
        FailureCase{"leftoverBytes", hex({1, 2}), [](ByteReader& r) { r.byte(); },
                    "Failed reading: unconsumed bytes after the value"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A recursive decoder of "node = tag 1, node | tag 0" over a long run of 1s.
int decodeChain(ByteReader& r) {
  // The returned object must stay alive for the whole call, since it holds this level's place in
  // the depth count; letting go of it at once would leave the recursion unlimited.
  auto nesting = r.nest();
  // A 1 adds one and goes a level deeper, a 0 ends the chain, so the result is the number of 1s.
  return r.tag(2) == 0 ? 0 : 1 + decodeChain(r);
}

// Without a limit, a million 1s would mean a million nested calls and could exhaust the stack. The
// reader has to give up with an ordinary decoding error well before that.
TEST(BinaryReader, NestingLimitStopsDeepGarbage) {
  Bytes ones(1000000, 1);
  ByteReader r(ones);
  try {
    decodeChain(r);
    // Reached only if decoding returns without an error.
    FAIL();
  } catch (const DecodeError& e) {
    EXPECT_EQ(e.message(), "Failed reading: nesting too deep");
  }
  // A hundred 1s and the closing 0 stay within the limit, so ordinary nesting still decodes.
  Bytes fine(100, 1);
  fine.push_back(0);
  ByteReader ok(fine);
  EXPECT_EQ(decodeChain(ok), 100);
  // Leaving the nested calls must give back each level, or a long run of shallow values would hit
  // the limit as well.
  EXPECT_EQ(ok.depth(), 0u);
}

TEST(BinaryReader, PassedDeadlineTimesOutDuringReading) {
  Bytes zeros(100000, 0);
  ByteReader r(zeros);
  // The deadline already lies a second in the past, so the result does not depend on how fast the
  // machine runs.
  r.setDeadline(std::chrono::steady_clock::now() - std::chrono::seconds(1));
  EXPECT_THROW(r.checkDeadline(), DecodeTimeout);
  // The loop does not ask for a check, so the timeout has to come from the reads themselves.
  EXPECT_THROW(
      {
        while (!r.atEnd()) r.byte();
      },
      DecodeTimeout);
  EXPECT_LT(r.position(), 1000u); // noticed within a few hundred reads
}

} // namespace
