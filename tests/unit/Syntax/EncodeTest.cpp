/*
 * Checks the binary encoding of syntax values: it writes them to a ByteWriter, reads them back
 * with the matching decode function and compares, then feeds malformed bytes and expects exact
 * failure messages. Origins and identifiers already met in a stream are referred to by number, so
 * values must be read from the start and in the order they were written. Expression equality
 * ignores provenance, which is why some tests also compare ranges, origins or re-encoded bytes.
 * The last test uses the same round trip to check that hashes agree with equality.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "BuiltinSamples.hpp"
#include "Syntax/Encode.hpp"
#include "Syntax/Error.hpp"
#include "Syntax/Hash.hpp"

namespace quorlan::syntax {
namespace {

using platform::Bytes;
using platform::DecodeFailure;
using platform::decodeWhole;

// Encodes into a fresh writer and decodes those bytes. A decode failure is recorded with its
// message and the input is returned, so T needs no default constructor and the caller's comparison
// does not fail a second time for the same cause.
template <class T, class Dec>
T roundTrip(const T& value, Dec&& decode) {
  ByteWriter w;
  encode(w, value);
  auto result = decodeWhole(w.bytes(), decode);
  if (auto* f = std::get_if<DecodeFailure>(&result)) {
    ADD_FAILURE() << f->message;
    return value;
  }
  return std::get<0>(std::move(result));
}

// Shared by every provenance that at() makes, so one stream of them refers to a single origin.
const Origin* const origin = mkOrigin({User{}}, "spec.qlx");
Provenance at(std::int32_t l, std::int32_t c1, std::int32_t c2) { return mkProvenance({l, c1}, {l, c2}, origin); }

TEST(Encode, EveryBuiltinRoundTrips) {
  for (const Builtin& b : testing::allBuiltinSamples()) {
    Builtin back = roundTrip(b, [](ByteReader& r) { return decodeBuiltin(r); });
    EXPECT_EQ(back, b) << showBuiltin(b);
    EXPECT_EQ(showBuiltin(back), showBuiltin(b));  // also the tensor form
  }
}

// A stream of provenances from several origins, empty ones between them, positions of every
// size and sign and ends before, at and after their starts: each read back field by field. An
// origin is written out once per stream, however many addresses hold it, and read back as the
// process's one origin of its paths.
TEST(Encode, ProvenancesInOneStreamKeepTheirOwnOriginsAndPositions) {
  // Provenance holds a plain pointer to its origin, so these two must outlive every provenance
  // that points at them; static storage sees to that.
  static const Origin emptyButNotNull{{}, ""};
  static const Origin copyOfA{{User{}}, "a.qlx"};  // equal to an origin made, at another address
  // Entry i is paired with ranges[i] below, so the two lists must stay equally long, 13 each.
  // Later checks name entries 0, 2, 5, 8, 9 and 12 by number; inserting an origin in the middle
  // means adjusting those too.
  const std::vector<const Origin*> origins{
      mkOrigin({User{}}, "a.qlx"),
      mkOrigin({User{}}, "a.qlx"),
      mkOrigin({StdLib{}}, "a.qlx"),
      mkOrigin({User{}}, "b.qlx"),
      nullptr,
      &copyOfA,
      mkOrigin({User{}, RecordModule{"R"}}, "a.qlx"),
      mkOrigin({User{}, RecordModule{"S"}}, "a.qlx"),
      mkOrigin({User{}, RecordModule{"S"}, RecordModule{"T\xC3\xA9"}}, "a.qlx"),
      &emptyButNotNull,
      mkOrigin({}, "a.qlx"),
      mkOrigin({User{}}, ""),
      mkOrigin({StdLib{}}, "a.qlx"),
  };
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  const std::int32_t small = std::numeric_limits<std::int32_t>::min();
  // Some ranges end before they start, and two jump between the smallest and largest int32. A
  // difference between such positions does not fit in 32 bits, for example 2147483647 -
  // (-2147483648) = 4294967295.
  const std::vector<Range> ranges{
      {{1, 1}, {1, 2}},          {{1, 1}, {1, 2}},     {{1, 5}, {1, 5}},     {{3, 2}, {1, 9}},
      {{0, 0}, {0, 0}},          {{0, 0}, {7, 0}},     {{big, big}, {small, small}},
      {{small, 1}, {big, -1}},   {{2, 4}, {2, 1}},     {{0, 0}, {0, 0}},     {{2, 4}, {5, 1}},
      {{9, 9}, {5, 1}},          {{-3, -4}, {-3, -4}},
  };
  // One writer takes all the values, so later ones can refer back to origins written earlier; a
  // writer for each value would not exercise that.
  ByteWriter w;
  std::vector<Provenance> written;
  for (std::size_t i = 0; i < origins.size(); ++i) {
    written.push_back(Provenance{ranges[i], origins[i]});
    encode(w, written.back());
  }
  encode(w, noProvenance);
  ByteReader r(w.bytes());
  std::vector<Provenance> read;
  for (std::size_t i = 0; i < origins.size(); ++i) read.push_back(decodeProvenance(r));
  EXPECT_TRUE(decodeProvenance(r).isEmpty());
  // Being at the end shows that the reads together consumed exactly the bytes written, with
  // nothing left over from a value read too short.
  EXPECT_TRUE(r.atEnd());
  for (std::size_t i = 0; i < origins.size(); ++i) {
    EXPECT_EQ(read[i].range, written[i].range) << "provenance " << i;
    // This holds at entry 5, where the pointers differ, and at entry 9, where one is null and the
    // other points to an empty origin, so provenance equality does not go by address.
    EXPECT_EQ(read[i], written[i]) << "provenance " << i;
    // An empty origin comes back as none.
    EXPECT_EQ(read[i].origin == nullptr, origins[i] == nullptr || i == 9) << "provenance " << i;
  }
  // From here on pointers are compared, not contents. Entry 5 was written from copyOfA, yet it
  // must come back as the pointer that mkOrigin gave for the same paths.
  EXPECT_EQ(read[0].origin, origins[0]);
  EXPECT_EQ(read[5].origin, origins[0]);
  EXPECT_EQ(read[2].origin, origins[12]);
  EXPECT_EQ(read[8].origin, origins[8]);
  // Six distinct origins are in "a.qlx": each written out once.
  const std::string bytes(w.bytes().begin(), w.bytes().end());
  std::size_t times = 0;
  // Searching from at + 1 finds every occurrence. Entries 0, 1 and 5 share one origin, 2 and 12
  // share another, and 6, 7, 8 and 10 are one each, which makes 2 + 4 = 6. Entry 3 has another
  // path and 11 an empty one.
  for (std::size_t at = bytes.find("a.qlx"); at != std::string::npos; at = bytes.find("a.qlx", at + 1)) ++times;
  EXPECT_EQ(times, 6u);
}

// A value's bytes depend on what its stream already holds: the same provenance or identifier
// written again takes one or two bytes, and a fresh writer writes it out in full again.
TEST(Encode, RepeatsReferBackWithinAStreamOnly) {
  const Provenance p = at(12, 3, 40);
  const Identifier id = Identifier{{StdLib{}, RecordModule{"R"}}, "someLongName"};
  ByteWriter w;
  encode(w, p);
  encode(w, id);
  // The size after the first, full copies; what is added beyond it is the cost of the repeats
  // alone.
  const std::size_t first = w.bytes().size();
  encode(w, p);
  encode(w, id);
  // Two values in at most two bytes leaves one byte for each, however long the name or path is.
  EXPECT_LE(w.bytes().size() - first, 2u);
  ByteWriter fresh;
  encode(fresh, p);
  encode(fresh, id);
  EXPECT_EQ(fresh.bytes().size(), first);
  ByteReader r(w.bytes());
  // The second pass reads the short forms, which can be resolved only because the same reader
  // decoded the full ones in the first pass.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(decodeProvenance(r), p);
    EXPECT_EQ(decodeIdentifier(r), id);
  }
  EXPECT_TRUE(r.atEnd());
}

TEST(Encode, SmallTypesRoundTripWithProvenance) {
  Provenance p = at(3, 1, 9);
  Provenance back = roundTrip(p, [](ByteReader& r) { return decodeProvenance(r); });
  EXPECT_EQ(back, p);
  // The path is checked through the pointer, since the decoded provenance must carry an origin of
  // its own and not just equal positions.
  EXPECT_EQ(back.origin->filePath, "spec.qlx");
  EXPECT_TRUE(roundTrip(noProvenance, [](ByteReader& r) { return decodeProvenance(r); }).isEmpty());
  for (const Identifier& id : {userIdentifier("f"), stdlibIdentifier("typeAnn"),
                               Identifier{{StdLib{}, RecordModule{"R\xC3\xA9"}}, "x"}, Identifier{{}, ""}})
    EXPECT_EQ(roundTrip(id, [](ByteReader& r) { return decodeIdentifier(r); }), id);
  FieldName f{p, "field"};
  FieldName fb = roundTrip(f, [](ByteReader& r) { return decodeFieldName(r); });
  // The provenance is compared by itself, so that the check does not depend on what FieldName's
  // equality takes in.
  EXPECT_EQ(fb.provenance, p);
  // Five visibilities, with the inserted flag both ways, times two relevances: all ten
  // combinations must fit in one byte and come back unchanged.
  for (Visibility v : {Explicit, Implicit(true), Implicit(false), Instance(true), Instance(false)}) {
    for (Relevance rel : {Relevant, Irrelevant}) {
      ByteWriter w;
      encodeFlags(w, v, rel);
      ASSERT_EQ(w.bytes().size(), 1u);
      ByteReader r(w.bytes());
      EXPECT_EQ(decodeFlags(r), std::make_pair(v, rel));
    }
  }
  for (const BinderDisplayForm& d : {BinderDisplayForm{OnlyName{"x"}, true}, BinderDisplayForm{NameAndType{"y"}, false},
                                     BinderDisplayForm{OnlyType{}, false}})
    EXPECT_EQ(roundTrip(d, [](ByteReader& r) { return decodeBinderDisplayForm(r); }), d);
  for (const FunctionPosition& fp : {FunctionPosition{FunctionInput{"f", 3}}, FunctionPosition{FunctionOutput{"g"}}})
    EXPECT_EQ(roundTrip(fp, [](ByteReader& r) { return decodeFunctionPosition(r); }), fp);
  for (const DefAbstractSort& s : {DefAbstractSort{NetworkDef{}}, DefAbstractSort{ParameterDef{ParameterSort::Inferable}},
                                   DefAbstractSort{PostulateDef{}}})
    EXPECT_EQ(roundTrip(s, [](ByteReader& r) { return decodeDefAbstractSort(r); }), s);
}

// A small program over the named tree, every constructor used once.
GenericProg<Expr> sampleProg() {
  Expr type = mkUniverse(at(1, 5, 8));
  Binder<Expr> x{at(2, 3, 3), BinderDisplayForm{OnlyName{"x"}, true}, Implicit(true), Irrelevant, type};
  Expr body = mkUnsafeApp(mkBuiltin(at(2, 1, 1), Add{AddDomain::AddNat}),
                          {Arg<Expr>{at(2, 5, 5), Instance(false), Relevant, mkVar(at(2, 5, 5), "x")},
                           explicitArg(mkHoleExpr(at(2, 7, 7), "_h\xC3\xA9"))});
  Expr lam = mkLam(at(2, 1, 9), x, body);
  Expr let = mkLet(at(3, 1, 9), lam, x, mkPi(at(3, 2, 2), x, mkVar(noProvenance, "x")));
  Expr rec = mkRecord(at(4, 1, 4), {{FieldName{at(4, 2, 2), "a"}, let}});
  Expr acc = mkRecordAcc(at(5, 1, 3), rec, FieldName{at(5, 3, 3), "a"});
  // One declaration of each kind, in the order of the variant's alternatives. The function is
  // back[1] in the round-trip test, which expects its provenance to be at(2, 1, 9).
  return {
      DefAbstract<Expr>{at(1, 1, 9), userIdentifier("net"), NetworkDef{}, type},
      DefFunction<Expr>{at(2, 1, 9), userIdentifier("p"), {AnnProperty}, type, acc},
      DefRecord<Expr>{at(4, 1, 9), userIdentifier("R"), type, {{FieldName{at(4, 5, 5), "f"}, type}}},
  };
}

Bytes progBytes(const GenericProg<Expr>& prog) {
  ByteWriter w;
  encodeNamedProg(w, prog);
  return w.take();
}

// Provenance-sensitive comparison: equality ignores provenance, the display
// does not show it, so compare the re-encoded bytes.
TEST(Encode, ProgramRoundTripsWithProvenancesIntact) {
  GenericProg<Expr> prog = sampleProg();
  Bytes bytes = progBytes(prog);
  auto result = decodeWhole(bytes, [](ByteReader& r) { return decodeNamedProg(r); });
  // The message after << is evaluated only when the assertion fails, so std::get<1> does not throw
  // for a successful decode.
  ASSERT_EQ(result.index(), 0u) << std::get<1>(result).message;
  const GenericProg<Expr>& back = std::get<0>(result);
  EXPECT_EQ(back, prog);
  // Encoding the decoded program again must give identical bytes, so a provenance lost or moved
  // anywhere in the tree shows up here even though the line above would still pass.
  EXPECT_EQ(progBytes(back), bytes);
  EXPECT_EQ(provenanceOf(back[1]), at(2, 1, 9));
}

TEST(Encode, ValuesWrittenBackToBackDecodeInTurn) {
  ByteWriter w;
  encode(w, Builtin(NatLiteral{3}));
  encode(w, userIdentifier("f"));
  encode(w, mkVar(at(1, 1, 1), "v"));
  ByteReader r(w.bytes());
  EXPECT_EQ(decodeBuiltin(r), Builtin(NatLiteral{3}));
  EXPECT_EQ(decodeIdentifier(r), userIdentifier("f"));
  // The variable was written with a position but is compared with one that has none; this passes
  // because expression equality skips provenance.
  EXPECT_EQ(decodeExpr(r), mkVar(noProvenance, "v"));
  EXPECT_TRUE(r.atEnd());
}

// Joins byte pieces so that a malformed input can be put together from named parts.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Uses the writer's own int64, so the rows below do not depend on its byte order.
Bytes int64Bytes(std::int64_t v) {
  ByteWriter w;
  w.int64(v);
  return w.take();
}

TEST(Encode, GarbageGivesFailures) {
  Bytes tensorGroup = {0, 6};  // BuiltinConstructor, BoolTensorLiteral
  Bytes ratGroup = {0, 8};     // BuiltinConstructor, RatTensorLiteral
  struct Row {
    const char* what;
    Bytes bytes;
    const char* message;
  };
  // Each row should fail at the one place its name describes, and the message is compared in full,
  // so a failure for another reason does not pass. In the overflow row the two dimensions multiply
  // to 2^40 * 2^40 = 2^80, which no 64-bit integer holds, so the product has to be checked before
  // it is used.
  const Row rows[] = {
      {"empty input", {}, "too few bytes"},
      {"unknown group tag", {8}, "Failed reading: Unknown encoding for constructor"},
      {"unknown member tag", {1, 32}, "Failed reading: Unknown encoding for constructor"},
      {"bad enumeration payload", {1, 6, 6}, "Failed reading: Unknown encoding for constructor"},
      {"end inside a field", {0, 4, 0, 0, 0}, "too few bytes"},
      {"count beyond the bytes left", concat({tensorGroup, {0}, int64Bytes(1000000)}), "too few bytes"},
      {"negative count", concat({tensorGroup, {0}, int64Bytes(-1)}), "Failed reading: negative length"},
      {"boolean byte 2", concat({tensorGroup, {1}, int64Bytes(0), {2}}), "Failed reading: invalid boolean byte"},
      {"element count differs from shape",
       concat({tensorGroup, {0}, int64Bytes(1), int64Bytes(3), int64Bytes(2), {1, 0}}),
       "Failed reading: tensor of shape [3] holds 2 elements"},
      {"shape product overflows",
       concat({tensorGroup, {0}, int64Bytes(2), int64Bytes(1LL << 40), int64Bytes(1LL << 40), int64Bytes(0)}),
       "Failed reading: tensor shape too large"},
      {"negative dimension", concat({tensorGroup, {0}, int64Bytes(1), int64Bytes(-1), int64Bytes(0)}),
       "Failed reading: negative tensor dimension"},
      {"zero denominator",
       concat({ratGroup, {1}, int64Bytes(0), {0}, int64Bytes(1), {1}, {0}, int64Bytes(0)}),
       "Failed reading: denominator not positive"},
  };
  for (const Row& r : rows) {
    auto result = decodeWhole(r.bytes, [](ByteReader& rd) { return decodeBuiltin(rd); });
    // An assertion and not an expectation, because std::get<1> on the next line would throw if the
    // bytes had decoded to a value.
    ASSERT_EQ(result.index(), 1u) << r.what;
    EXPECT_EQ(std::get<1>(result).message, r.message) << r.what;
  }
  // A program of another format number.
  Bytes prog = progBytes(sampleProg());
  // The flipped byte, seven past the magic, holds the low bits of the format number: 2 ^ 1 = 3,
  // which is the number the message reports. Moving or widening the number means changing this
  // offset.
  prog[progMagic.size() + 7] ^= 1;
  auto old = decodeWhole(prog, [](ByteReader& rd) { return decodeNamedProg(rd); });
  ASSERT_EQ(old.index(), 1u);
  EXPECT_EQ(std::get<1>(old).message, "Failed reading: program format 3, expected 2");
}

// Bad bytes in the forms that refer back, or pack several fields in a byte: each fails with its
// message, never with a value or a crash. A provenance header is origin (bits 0-1), start (2-3)
// and end (4-5); 0x0C starts at the zero position.
TEST(Encode, BadNamesAndHeadsFail) {
  // Encoding one provenance gives a valid prefix that puts one origin in a reader's table, for the
  // row that needs a table with something in it.
  ByteWriter oneOrigin;
  encode(oneOrigin, at(1, 1, 1));
  const Bytes known = oneOrigin.bytes();  // the table then holds origin 0
  using Decode = std::function<void(ByteReader&)>;
  const Decode provenance = [](ByteReader& r) { decodeProvenance(r); };
  const Decode identifier = [](ByteReader& r) { decodeIdentifier(r); };
  const Decode argHead = [](ByteReader& r) { decodeArgHead(r); };
  const Decode binderHead = [](ByteReader& r) { decodeBinderHead(r); };
  // A provenance header and the varInts after it.
  const auto withVarInts = [](std::uint8_t header, std::initializer_list<std::int64_t> ns) {
    ByteWriter w;
    w.byte(header);
    for (std::int64_t n : ns) w.varInt(n);
    return w.bytes();
  };
  // The nearest values outside int32, 2147483648 and -2147483649, held in 64 bits so that
  // computing them does not itself overflow.
  const std::int64_t beyond = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  const std::int64_t below = std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1;
  struct Row {
    const char* what;
    Bytes bytes;
    Decode decode;
    const char* message;
  };
  // The out-of-range rows reach the limit in two ways, by a number written out and by a
  // difference. A difference in a fresh reader counts from 0, so moving the column by -2147483649
  // gives exactly that column in the message. The check therefore has to come after the addition
  // and before narrowing to 32 bits.
  const Row rows[] = {
      {"no header", {}, provenance, "too few bytes"},
      {"header with bit 6 set", {0x40}, provenance, "Failed reading: invalid provenance header"},
      {"header FF", {0xFF}, provenance, "Failed reading: invalid provenance header"},
      {"origin not yet written", {0x0E, 0x00}, provenance, "Failed reading: origin 0 not yet written"},
      {"origin beyond the table", concat({known, {0x0E, 0x01}}), provenance, "Failed reading: origin 1 not yet written"},
      {"empty origin written out", {0x0F, 0x00, 0x00}, provenance, "Failed reading: an empty origin written out"},
      {"file path not UTF-8", {0x0F, 0x01, 0x00, 0x02, 'a', 0xFF}, provenance, "Failed reading: invalid UTF-8"},
      {"unknown module tag", {0x0F, 0x01, 0x03, 0x00}, provenance, "Failed reading: Unknown encoding for constructor"},
      {"module count beyond the input", {0x0F, 0x09, 0x00}, provenance, "too few bytes"},
      {"cut inside a column difference", {0x04, 0x80}, provenance, "too few bytes"},
      {"cut before the end's line", {0x2C}, provenance, "too few bytes"},
      // Lines and columns no position holds, written out or reached by a difference.
      {"start line beyond the limit", withVarInts(0x08, {beyond, 1}), provenance, "Failed reading: line 2147483648 out of range"},
      {"start column beyond the limit", withVarInts(0x08, {1, beyond}), provenance,
       "Failed reading: column 2147483648 out of range"},
      {"column moved below the limit", withVarInts(0x04, {below}), provenance, "Failed reading: column -2147483649 out of range"},
      {"end line moved beyond the limit", withVarInts(0x2C, {beyond, 1}), provenance,
       "Failed reading: line 2147483648 out of range"},
      {"identifier not yet written", {0x01}, identifier, "Failed reading: identifier 0 not yet written"},
      {"identifier name not UTF-8", {0x00, 0x01, 0x00, 0x01, 0xFF}, identifier, "Failed reading: invalid UTF-8"},
      {"visibility kind 3", {0x00, 0x03}, argHead, "Failed reading: Unknown encoding for constructor"},
      {"explicit marked inserted", {0x00, 0x04}, argHead, "Failed reading: Unknown encoding for constructor"},
      {"flag bit 4", {0x00, 0x11}, argHead, "Failed reading: Unknown encoding for constructor"},
      {"display form 3", {0x00, 0x03}, binderHead, "Failed reading: Unknown encoding for constructor"},
      {"display form bit 3", {0x00, 0x0A, 0x00}, binderHead, "Failed reading: Unknown encoding for constructor"},
      {"binder name cut", {0x00, 0x00, 0x05, 'x'}, binderHead, "too few bytes"},
  };
  for (const Row& row : rows) {
    auto result = decodeWhole(row.bytes, [&](ByteReader& rd) {
      // Values before the row's own bytes, as the row's bytes assume.
      if (row.bytes.size() > known.size() && std::equal(known.begin(), known.end(), row.bytes.begin())) {
        // Only a row that is longer than known and begins with it gets here. Reading that prefix
        // fills slot 0 of the origin table, so index 1 is then the first one missing; without this
        // call the row's decoder would read the valid prefix instead of the bad header.
        decodeProvenance(rd);
      }
      row.decode(rd);
      // Decode returns nothing, so a placeholder int serves as the success value of decodeWhole.
      return 0;
    });
    ASSERT_EQ(result.index(), 1u) << row.what;
    EXPECT_EQ(std::get<1>(result).message, row.message) << row.what;
  }
}

TEST(Encode, TruncationsAndByteFlipsNeverCrash) {
  Bytes bytes = progBytes(sampleProg());
  auto decode = [](const Bytes& b) { return decodeWhole(b, [](ByteReader& rd) { return decodeNamedProg(rd); }); };
  // The full length is left out because it decodes. Every shorter prefix must fail, including the
  // empty one at n = 0.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(decode(cut).index(), 1u) << "truncated at " << n;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Flips the lowest bit, the highest bit and all eight bits in turn, one byte at a time. The
    // outcome is not asserted, since a changed byte can still spell another valid program.
    for (std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
      Bytes changed = bytes;
      changed[i] ^= flip;
      (void)decode(changed);  // a value or a failure, never a crash
    }
  }
}

TEST(Encode, DeepTreesRoundTrip) {
  // Deep, but well inside what a sanitizer build's stack holds.
  Expr e = mkVar(noProvenance, "x");
  // Every step wraps the tree in one more application of Not, so the depth grows with i while the
  // nodes stay simple.
  for (std::size_t i = 0; i < 2000; ++i)
    e = mkUnsafeApp(mkBuiltin(noProvenance, Not{}), {explicitArg(std::move(e))});
  EXPECT_EQ(roundTrip(e, [](ByteReader& r) { return decodeExpr(r); }), e);
}

TEST(Encode, TreesTooDeepToReadBackAreRefused) {
  Expr e = mkVar(noProvenance, "x");
  // Goes just past the reader's default depth limit. The writer must raise the error itself, so
  // that no bytes are produced which a reader with that limit would then reject.
  for (std::size_t i = 0; i < ByteReader::defaultDepthLimit + 5; ++i)
    e = mkUnsafeApp(mkBuiltin(noProvenance, Not{}), {explicitArg(std::move(e))});
  ByteWriter w;
  EXPECT_THROW(encode(w, e), platform::DeveloperError);
}

TEST(Hash, AgreesWithEqualityOnBuiltins) {
  auto samples = testing::allBuiltinSamples();
  for (const Builtin& a : samples) {
    // A decoded copy shares nothing with the original.
    Builtin copy = roundTrip(a, [](ByteReader& r) { return decodeBuiltin(r); });
    // Equal values must have equal hashes even when they share no memory, so a hash that took in
    // an address would fail here.
    EXPECT_EQ(hashOf(a), hashOf(copy)) << showBuiltin(a);
  }
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < samples.size(); ++i)
    for (std::size_t j = i + 1; j < samples.size(); ++j)
      if (hashOf(samples[i]) != hashOf(samples[j])) ++distinct;
  // With n samples there are n * (n - 1) / 2 pairs, for example 6 for 4 samples, and all must
  // differ in hash. A new sample that equals an existing one, or collides with it, breaks this
  // check.
  EXPECT_EQ(distinct, samples.size() * (samples.size() - 1) / 2);
  // Constant tensors hash by shape and value.
  EXPECT_NE(hashOf(ConstantTensor<std::int64_t>({2}, 1)), hashOf(ConstantTensor<std::int64_t>({3}, 1)));
  // Both tensors hold the elements 1, 1, but one is stored as a constant and the other as a list,
  // and the hash keeps the two forms apart.
  EXPECT_NE(hashOf(ConstantTensor<std::int64_t>({2}, 1)), hashOf(fromVector<std::int64_t>({2}, {1, 1})));
  EXPECT_EQ(hashOf(userIdentifier("f")), hashOf(userIdentifier("f")));
  // The name is the same and only the module path differs, so the path must take part in the hash.
  EXPECT_NE(hashOf(userIdentifier("f")), hashOf(stdlibIdentifier("f")));
}

}  // namespace
}  // namespace quorlan::syntax
