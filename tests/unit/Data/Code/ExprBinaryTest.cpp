// The byte encoding of expressions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Code/ExprBinary.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/ToyVocabulary.hpp"
#include "Syntax/Encode.hpp"

namespace quorlan::test {
namespace {

using platform::Bytes;

// Each call uses a fresh writer, so the result holds the bytes of e alone.
Bytes encoded(const E& e) {
  platform::ByteWriter w;
  encodeExpr(w, e);
  return w.take();
}

// The bytes the syntax library writes for a provenance and an identifier.
Bytes provBytes(const Provenance& p) {
  // Taking the expected bytes from the library's own encoder means the tests here fix where a
  // provenance sits, not how it is laid out.
  platform::ByteWriter w;
  syntax::encode(w, p);
  return w.take();
}
Bytes identBytes(const Identifier& id) {
  platform::ByteWriter w;
  syntax::encode(w, id);
  return w.take();
}

// Joins the parts in order; a braced part such as {0x04} is a one-byte Bytes.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Eight bytes, most significant first. int64Bytes(2) is seven zero bytes and then 02; a fill of
// 0xFF gives small negative numbers in two's complement, so (0xFF, 0xFF) is -1 and (0xFE, 0xFF) is
// -2.
Bytes int64Bytes(std::uint8_t last, std::uint8_t fill = 0) {
  Bytes b(8, fill);
  b[7] = last;
  return b;
}

// Decodes exactly the whole input, or gives the failure's message.
std::variant<E, platform::DecodeFailure> decodeAll(const Bytes& bytes) {
  return platform::decodeWhole(bytes, [](platform::ByteReader& r) { return decodeExpr(r); });
}

// A successful decoding gives the marker "<decoded>", so callers can compare strings without
// looking into the variant.
std::string failureOf(const Bytes& bytes) {
  auto r = decodeAll(bytes);
  if (const auto* f = std::get_if<platform::DecodeFailure>(&r)) return f->message;
  return "<decoded>";
}

// In these cases a tag byte comes first, then the provenance, then the constructor's own data. For
// the hole "x" that is tag 06, the provenance, the count 1 and the byte 78.
TEST(ExprBinary, WorkedExamples) {
  Provenance p = prov(3, 4);
  Bytes P = provBytes(p);
  Bytes I = identBytes(ident("R"));
  EXPECT_EQ(encoded(bv(0, p)), cat({{0x04}, P, int64Bytes(0)}));
  EXPECT_EQ(encoded(bv(2, p)), cat({{0x04}, P, int64Bytes(2)}));
  EXPECT_EQ(encoded(type0(p)), cat({{0x00}, P, int64Bytes(0)}));
  EXPECT_EQ(encoded(E::Hole(p, "x")), cat({{0x06}, P, int64Bytes(1), {0x78}}));
  EXPECT_EQ(encoded(E::Meta(p, MetaID(3))), cat({{0x07}, P, int64Bytes(3)}));
  EXPECT_EQ(encoded(E::Record(p, ident("R"), {})), cat({{0x0A}, P, I, int64Bytes(0)}));
}

TEST(ExprBinary, EveryConstructorRoundTripsWithItsProvenances) {
  EBinder b = binder("x", type0(prov(2)), syntax::Implicit(true), Relevance::Irrelevant, prov(3));
  // The order matters: the loop expects entry i to start with tag i, so bv(7) at index 4 must
  // begin with 04 and the record access at index 11 with 0B. An entry inserted in the middle would
  // shift the expected tag of those after it.
  const std::vector<E> cases = {
      E::Universe(prov(1), UniverseLevel(2)),
      normApp(fv("f", prov(1)), {ex(bv(0, prov(2)), prov(3)), im(hole("h"), true)}),
      E::Pi(prov(1), b, bv(0, prov(4))),
      builtin(Builtin(syntax::NatLiteral{-5}), prov(1)),
      bv(7, prov(1)),
      E::FreeVar(prov(1), syntax::stdlibIdentifier("g")),
      E::Hole(prov(1), "\xC3\xA9t\xC3\xA9"),
      E::Meta(prov(1), MetaID(42)),
      E::Let(prov(1), fv("v", prov(2)), b, bv(0, prov(5))),
      E::Lam(prov(1), b, bv(0, prov(6))),
      E::Record(prov(1), ident("R"), {{FieldName{prov(2), "a"}, bv(0)}, {FieldName{prov(3), "b"}, hole("y")}}),
      E::RecordAcc(prov(1), fv("r"), ident("R"), FieldName{prov(2), "a"}),
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Bytes bytes = encoded(cases[i]);
    EXPECT_EQ(bytes.front(), i) << "tag of constructor " << i;
    auto r = decodeAll(bytes);
    // The test must stop here on a failure, because std::get<E> below would throw. The message is
    // evaluated only when the assertion fails, when r does hold a DecodeFailure.
    ASSERT_TRUE(std::holds_alternative<E>(r)) << std::get<platform::DecodeFailure>(r).message;
    EXPECT_EQ(std::get<E>(r), cases[i]);
    // Equality ignores provenances; identical bytes show they were read back too.
    EXPECT_EQ(encoded(std::get<E>(r)), bytes) << "constructor " << i;
  }
}

TEST(ExprBinary, EdgeCasesOfTheFormat) {
  Bytes P = provBytes(noProvenance);
  // An empty record and an empty hole name write a zero count and nothing more.
  EXPECT_EQ(encoded(E::Record(noProvenance, ident("R"), {})), cat({{0x0A}, P, identBytes(ident("R")), int64Bytes(0)}));
  EXPECT_EQ(encoded(E::Hole(noProvenance, "")), cat({{0x06}, P, int64Bytes(0)}));
  // The count of a hole's name is of its UTF-8 bytes.
  EXPECT_EQ(encoded(E::Hole(noProvenance, "\xC3\xA9")), cat({{0x06}, P, int64Bytes(2), {0xC3, 0xA9}}));

  // A negative index is written and read back as it stands.
  Bytes minusOne = cat({{0x04}, P, int64Bytes(0xFF, 0xFF)});
  EXPECT_EQ(encoded(E::BoundVar(noProvenance, Ix::unchecked(-1))), minusOne);
  auto r = decodeAll(minusOne);
  ASSERT_TRUE(std::holds_alternative<E>(r));
  EXPECT_EQ(std::get<E>(r).asBoundVar()->ix.unIx, -1);

  // An application stored nested stays nested.
  E nested = E::UnsafeApp(app(fv("f"), {bv(0)}), {ex(bv(1))});
  E back = std::get<E>(decodeAll(encoded(nested)));
  // The function read back must itself be the application of f to bv(0). Had decoding flattened
  // the two, it would be the plain variable f and asApp() would give null.
  ASSERT_NE(back.asApp()->fun.asApp(), nullptr);
  EXPECT_EQ(back, nested);

  // Two expressions back to back: the first decoding stops at the second's first byte.
  Bytes first = encoded(hole("a"));
  Bytes both = cat({first, encoded(meta(9))});
  // One reader serves both calls, so the second decoding starts where the first stopped.
  platform::ByteReader reader(both);
  EXPECT_EQ(decodeExpr(reader), hole("a"));
  EXPECT_EQ(reader.position(), first.size());
  EXPECT_EQ(decodeExpr(reader), meta(9));
  EXPECT_TRUE(reader.atEnd());
}

TEST(ExprBinary, MalformedInputFailsWithAMessage) {
  Bytes P = provBytes(noProvenance);
  // A complete function expression, so that the application cases below get past it and fail at
  // the argument count or the arguments.
  Bytes fun = encoded(hole("f"));
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;  // empty: any message
  };
  // An application's tag is followed directly by its function, with no provenance between them.
  // Its argument count is written seven bits to a byte, low bits first: C8 01 is 72 + 128 = 200
  // arguments, far more than follow. The ten bytes of the 64-bit case carry 70 bits. Tag 0C is the
  // first one after 0B, the last tag in use.
  const std::vector<Case> cases = {
      {"empty input", {}, "too few bytes"},
      {"tag 0C", {0x0C}, "Failed reading: Unknown encoding for constructor"},
      {"tag FF", cat({{0xFF}, P}), "Failed reading: Unknown encoding for constructor"},
      {"input cut inside an index", cat({{0x04}, P, {0x00, 0x00, 0x00}}), ""},
      {"application without arguments", cat({{0x01}, fun, {0x00}}), ""},
      {"argument count beyond 64 bits", cat({{0x01}, fun, int64Bytes(0xFF, 0xFF), {0xFF, 0x7F}}), ""},
      {"argument count beyond the input", cat({{0x01}, fun, {0xC8, 0x01}, P, {0x00}}), "too few bytes"},
      {"argument flags of no visibility", cat({{0x01}, fun, {0x01}, P, {0x03}, encoded(hole("a"))}),
       "Failed reading: Unknown encoding for constructor"},
      {"negative field count", cat({{0x0A}, P, identBytes(ident("R")), int64Bytes(0xFE, 0xFF)}), ""},
      {"hole name longer than the input", cat({{0x06}, P, int64Bytes(5), {0x61}}), ""},
      {"hole name that is not UTF-8", cat({{0x06}, P, int64Bytes(1), {0xFF}}), ""},
  };
  for (const auto& c : cases) {
    std::string message = failureOf(c.bytes);
    EXPECT_NE(message, "<decoded>") << c.name;
    // Cases with an empty message need only fail; their wording is left open.
    if (!c.message.empty()) {
      EXPECT_EQ(message, c.message) << c.name;
    }
  }
}

TEST(ExprBinary, HostileNestingFailsInsteadOfExhaustingTheStack) {
  onDeepStack([] {
    // Each 01 is read as an application whose function starts at the next byte, so every byte
    // opens one more level. The expected message shows that the depth limit ended the decoding,
    // not the end of the input, which would give "too few bytes".
    Bytes apps(1000000, 0x01);
    EXPECT_EQ(failureOf(apps), "Failed reading: nesting too deep");
  });
}

TEST(ExprBinary, OtherVocabulariesUseTheCallersCodec) {
  // The builtins here are Toy values, so the same codec has to be passed for writing and for
  // reading.
  T e = normApp(T::Builtin(prov(1), Toy::Twice), {syntax::explicitArg(T::Builtin(prov(2), Toy::Id))});
  platform::ByteWriter w;
  encodeExpr(w, e, toyCodec());
  Bytes bytes = w.take();
  EXPECT_NE(std::find(bytes.begin(), bytes.end(), 'T'), bytes.end());
  auto r = platform::decodeWhole(bytes, [](platform::ByteReader& rr) { return decodeExpr(rr, toyCodec()); });
  ASSERT_TRUE(std::holds_alternative<T>(r));
  EXPECT_EQ(std::get<T>(r), e);
}

}  // namespace
}  // namespace quorlan::test
