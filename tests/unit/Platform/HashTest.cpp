#include "Platform/EditDistance.hpp"
#include "Platform/Hash.hpp"
#include "Platform/Utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorlan::platform;

namespace {

TEST(FileHash, PinnedValues) {
  EXPECT_EQ(fileHash(""), 5558979605539197941);
  EXPECT_EQ(fileHash("a"), -1964608642901874691);
  EXPECT_EQ(fileHash("abc"), -9115746252107565630);
  EXPECT_EQ(fileHash("é"), -2888063028494676949);
  // Longer than a block of eight bytes, with a rest.
  EXPECT_EQ(fileHash("The quick brown fox jumps over the lazy dog"), 9172442867402324687);
}

TEST(FileHash, PiecewiseEqualsWhole) {
  std::string text(70000, 'q'); // longer than 16 bits, so more than one length unit is non-zero
  Fnv1Hasher h(text.size());
  h.update(std::string_view(text).substr(0, 123));
  h.update(std::string_view(text).substr(123));
  EXPECT_EQ(h.finish(), fileHash(text));
  EXPECT_EQ(fnv1Hash(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())), fileHash(text));
}

TEST(StructuralHasher, DeterministicAndStepsDistinguished) {
  auto textHash = [](std::string_view s) { return StructuralHasher().text(s).value(); };
  EXPECT_EQ(textHash("abc"), textHash("abc"));
  EXPECT_NE(textHash("abc"), textHash("abd"));
  // Lengths are mixed in: ("ab", "c") differs from ("a", "bc").
  EXPECT_NE(StructuralHasher().text("ab").text("c").value(), StructuralHasher().text("a").text("bc").value());
  // Step kinds are mixed in.
  EXPECT_NE(StructuralHasher().integer(3).value(), StructuralHasher().constructor(3).value());
  const std::uint8_t a = 'a';
  EXPECT_NE(StructuralHasher().bytes({&a, 1}).value(), textHash("a"));
  // The value is fixed (no per-run seed).
  EXPECT_EQ(StructuralHasher().value(), 14695981039346656037ull ^ 0x51756f726c616e21ull);
}

// Each step is FNV-1a over a kind byte and the word's eight bytes, most significant first (then a
// text's bytes); the hasher takes shortcuts, so it is compared with that definition stepped byte
// by byte, on words with every number of leading zero bytes.
TEST(StructuralHasher, StepsAreFnv1aOverTheirBytes) {
  struct Reference {
    std::uint64_t state = 14695981039346656037ull ^ 0x51756f726c616e21ull;
    void byte(std::uint8_t b) { state = (state ^ b) * 1099511628211ull; }
    Reference& word(std::uint8_t kind, std::uint64_t v) {
      byte(kind);
      for (int shift = 56; shift >= 0; shift -= 8) byte(static_cast<std::uint8_t>(v >> shift));
      return *this;
    }
  };
  std::vector<std::uint64_t> words{0, 1, 2, 255, 256, 0xFFFF, 0x10000, ~0ull, 1ull << 63};
  for (int k = 0; k < 64; k += 7) words.push_back(0x9E3779B97F4A7C15ull >> k);
  for (std::uint64_t v : words) {
    EXPECT_EQ(StructuralHasher().integer(static_cast<std::int64_t>(v)).value(), Reference().word(1, v).state) << v;
    EXPECT_EQ(StructuralHasher().unsignedInteger(v).value(), Reference().word(1, v).state) << v;
    EXPECT_EQ(StructuralHasher().combine(v).constructor(7).value(), Reference().word(5, v).word(2, 7).state) << v;
    if (v <= 0xFFFFFFFFu) {
      EXPECT_EQ(StructuralHasher().constructor(static_cast<std::uint32_t>(v)).value(), Reference().word(2, v).state) << v;
    }
  }
  Reference text;
  text.word(4, 3);
  for (char c : std::string_view("abc")) text.byte(static_cast<std::uint8_t>(c));
  EXPECT_EQ(StructuralHasher().text("abc").value(), text.state);
  EXPECT_EQ(StructuralHasher().constructor(3).value(), 0xf2bab095b69e79bfull);
}

TEST(EditDistance, CountsCodePoints) {
  struct Case {
    const char* a;
    const char* b;
    std::size_t d;
  };
  for (auto [a, b, d] : {Case{"", "", 0}, Case{"", "abc", 3}, Case{"kitten", "sitting", 3}, Case{"flaw", "lawn", 2},
                         Case{"é", "e", 1}, Case{"naïve", "naive", 1}, Case{"abc", "abc", 0}, Case{"ab", "ba", 2}})
    EXPECT_EQ(editDistance(a, b), d) << a << " / " << b;
}

TEST(Utf8, ValidationAndSanitising) {
  EXPECT_TRUE(isValidUtf8("aé𝓲"));
  for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xFF"})
    EXPECT_FALSE(isValidUtf8(bad)) << bad;
  EXPECT_EQ(sanitiseUtf8("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

} // namespace
