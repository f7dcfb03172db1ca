// The streaming JSON writer against the document writer: same bytes in every layout, whether a
// part is streamed piece by piece or handed over as a whole value, and whatever the chunk size.

#include "Platform/JsonStream.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace quorlan::compileperftest {
namespace {

using platform::Json;
using platform::JsonKeyOrder;
using platform::JsonStreamWriter;
using platform::JsonWriteConfig;

// Streams the value: containers down to `streamDepth` piece by piece, deeper ones whole.
void replay(JsonStreamWriter& out, const Json& v, const JsonWriteConfig& config, int streamDepth) {
  if (streamDepth <= 0) return out.value(v);
  switch (v.kind()) {
  case platform::JsonKind::Object: {
    out.beginObject();
    auto members = v.members();
    for (std::size_t i = 0; i < members.size(); ++i) {
      const Json::Member& m = members[config.keyOrder == JsonKeyOrder::Ascending ? i : members.size() - 1 - i];
      out.key(m.first);
      replay(out, m.second, config, streamDepth - 1);
    }
    return out.endObject();
  }
  case platform::JsonKind::Array:
    out.beginArray();
    for (const Json& item : v.items()) replay(out, item, config, streamDepth - 1);
    return out.endArray();
  case platform::JsonKind::String: return out.string(v.asString());
  case platform::JsonKind::Boolean: return out.boolean(v.asBoolean());
  default: return out.value(v);
  }
}

TEST(JsonStreamWriter, SameBytesAsTheDocumentWriter) {
  const std::vector<Json> documents = {
      Json::object({}),
      Json::array({}),
      Json::string("lone \"scalar\"\x01"),
      Json::object({{"b", Json::array({})},
                    {"a", Json::object({})},
                    {"ab", Json::array({Json::integer(-3), Json::boolean(false), Json::null(), Json::number("1.5e3")})},
                    {"names", Json::array({Json::string("f\xE2\x82\x80[input]!1"), Json::string("\n\t\\")})}}),
      Json::array({Json::array({Json::array({Json::object({{"k", Json::object({{"z", Json::integer(1)}})}})}), Json::array({})}),
                   Json::object({{"tag", Json::string("Query")}, {"contents", Json::array({Json::integer(7)})}})}),
  };
  const std::vector<JsonWriteConfig> configs = {platform::prettyJSONConfig, platform::libraryInfoJSONConfig,
                                                JsonWriteConfig{2, JsonKeyOrder::Descending, true},
                                                JsonWriteConfig{-1, JsonKeyOrder::Descending, false}};
  for (const JsonWriteConfig& config : configs) {
    for (const Json& document : documents) {
      const std::string expected = config.indent < 0 ? platform::writeJsonCompact(document, config.keyOrder)
                                                     : platform::writeJson(document, config);
      for (int streamDepth : {0, 1, 2, 10}) {
        for (std::size_t chunk : {std::size_t{0}, std::size_t{1} << 20}) {
          SCOPED_TRACE(expected + " streamed to depth " + std::to_string(streamDepth) + ", chunk " + std::to_string(chunk));
          std::string text;
          std::size_t pieces = 0;
          JsonStreamWriter out(config, [&](std::string_view piece) { text += piece, ++pieces; }, chunk);
          replay(out, document, config, streamDepth);
          out.finish();
          EXPECT_EQ(text, expected);
          if (chunk > 0) {
            EXPECT_EQ(pieces, 1u);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorlan::compileperftest

namespace quorlan::compilefasttest {
namespace {

using platform::Json;
using platform::JsonStreamWriter;

// A writer started at a base depth gives the text `appendJson` gives at that depth, so that it can
// be placed at that depth of another writer with `rendered`.
TEST(JsonStreamWriter, BaseDepthTextIsPlacedAtThatDepth) {
  const Json part = Json::array({Json::integer(3), Json::object({{"b", Json::array({Json::string("x")})}, {"a", Json::null()}}),
                                 Json::array({})});
  const Json whole = Json::object({{"outer", Json::array({part, part})}});
  for (std::size_t baseDepth : {std::size_t{0}, std::size_t{3}}) {
    for (int streamDepth : {0, 1, 3}) {
      SCOPED_TRACE("base depth " + std::to_string(baseDepth) + ", streamed to depth " + std::to_string(streamDepth));
      std::string text;
      JsonStreamWriter inner(platform::prettyJSONConfig, [&](std::string_view piece) { text += piece; }, 0, baseDepth);
      compileperftest::replay(inner, part, platform::prettyJSONConfig, streamDepth);
      inner.finish();
      std::string expected;
      platform::appendJson(expected, part, platform::prettyJSONConfig, baseDepth);
      EXPECT_EQ(text, expected);
    }
  }

  // The same rendered text written twice into a document is the document's own text.
  std::string rendered;
  std::string text;
  JsonStreamWriter out(platform::prettyJSONConfig, [&](std::string_view piece) { text += piece; });
  out.beginObject();
  out.key("outer");
  out.beginArray();
  for (int i = 0; i < 2; ++i) {
    if (rendered.empty()) {
      JsonStreamWriter inner(platform::prettyJSONConfig, [&](std::string_view piece) { rendered += piece; }, 0,
                             out.depth());
      compileperftest::replay(inner, part, platform::prettyJSONConfig, 2);
      inner.finish();
    }
    out.rendered(rendered);
  }
  out.endArray();
  out.endObject();
  out.finish();
  EXPECT_EQ(text, platform::writeJson(whole, platform::prettyJSONConfig));
}

}  // namespace
}  // namespace quorlan::compilefasttest

namespace quorlan::allocfasttest {
namespace {

using platform::JsonStreamWriter;

// Long rendered text reaches the sink whole, after the pending text, and the bytes are those of a
// writer that never flushes early.
TEST(JsonStreamWriter, LongRenderedTextPassesWholeToTheSink) {
  const std::string part = "[\n    \"" + std::string(300, 'n') + "\"\n  ]";
  auto write = [&](std::size_t chunk, std::vector<std::string>& pieces) {
    JsonStreamWriter out(platform::prettyJSONConfig, [&](std::string_view piece) { pieces.emplace_back(piece); },
                         chunk);
    out.beginArray();
    out.string("before");
    out.rendered(part);
    out.rendered(part);
    out.integer(7);
    out.endArray();
    out.finish();
  };
  std::vector<std::string> whole;
  write(std::size_t{1} << 20, whole);
  ASSERT_EQ(whole.size(), 1u);
  // Under a sixteenth of the chunk and with room left, it is copied into the buffer as any text.
  // Longer than the room left (chunk 100), or a sixteenth of the chunk or more (chunk 4096).
  for (std::size_t chunk : {std::size_t{100}, std::size_t{4096}}) {
    SCOPED_TRACE(chunk);
    std::vector<std::string> pieces;
    write(chunk, pieces);
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    EXPECT_EQ(joined, whole[0]);
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[1], part);
    EXPECT_EQ(pieces[3], part);
  }
}

}  // namespace
}  // namespace quorlan::allocfasttest

namespace quorlan::firstplantest {
namespace {

using platform::Json;
using platform::JsonStreamWriter;
using platform::JsonWriteConfig;

// A string is written from the plain string before it where they begin alike, and a number from
// the one before it when it is its successor: the bytes stay those of the document writer, also
// where the common beginning ends inside a character, where either text needs escapes or holds a
// byte that is not UTF-8, where a number carries into a new digit, and after the pending text was
// handed to the sink (a chunk of 0 hands it over after every string).
TEST(JsonStreamWriter, ValuesWrittenFromTheTextBefore) {
  const std::string euro = "\xE2\x82\xAC";
  const std::string sub1 = "\xE2\x82\x81";
  const std::vector<std::vector<Json>> sequences = {
      {Json::string("classifier" + sub1 + "7[input]!783"), Json::string("classifier" + sub1 + "7[input]!782"),
       Json::string("classifier" + sub1 + "7[input]"), Json::string("classifier" + sub1 + "7[input]!0"),
       Json::string("classifier" + sub1 + "8[output]!9")},
      // The common part ends inside a character; the later text breaks off inside it or goes on
      // with a different continuation byte.
      {Json::string("ab" + euro), Json::string("ab\xE2\x82"), Json::string("ab" + euro + "c"),
       Json::string("ab\xE2\x82\x81"), Json::string("ab\xE2\x82\x81\x81"), Json::string("ab\xE2")},
      // Escapes and a stray byte before and after the common part; texts that hold escapes are not
      // a model.
      {Json::string("abcdefgh\"ijk"), Json::string("abcdefgh\"ijl"), Json::string("abcdefghijklmnop"),
       Json::string("abcdefghijklmnoq\n"), Json::string("abcdefghijklmnoq"), Json::string("abcdefghijklmnoq\xFF"),
       Json::string("abcdefghijklmnoqr"), Json::string(""), Json::string("a"), Json::string("a\\")},
      {Json::string("longer than eight bytes"), Json::string("long"), Json::string("longer than eight bytes, and more"),
       Json::string("x"), Json::string("longer than eight bytes" + euro)},
      // Same lengths as the text before, differing only within the last eight bytes: by digits, by
      // a quote, a backslash, a control character, a stray or cut character, or not at all.
      {Json::string("classifier" + sub1 + "7[input]!783"), Json::string("classifier" + sub1 + "7[input]!783"),
       Json::string("classifier" + sub1 + "7[input]!7\"3"), Json::string("classifier" + sub1 + "7[input]!773"),
       Json::string("classifier" + sub1 + "7[input]!7\\3"), Json::string("classifier" + sub1 + "7[input]!763"),
       Json::string("classifier" + sub1 + "7[input]!\x01" "53"), Json::string("classifier" + sub1 + "7[input]!753"),
       Json::string("classifier" + sub1 + "7[input]!\xFF" "43"), Json::string("classifier" + sub1 + "7[input]!743"),
       Json::string("abcdefg" + euro), Json::string("abcdefg\xE2\x82x"), Json::string("abcdefg" + euro),
       Json::string("abcdefgh" + sub1), Json::string("abcdefgh" + euro), Json::string("12345678"),
       Json::string("1234567\""), Json::string("12345679")},
      // Lengths around those of the fixed-size copies (8, 16 and 32 bytes).
      {Json::string("1234567"), Json::string("12345678"), Json::string("123456789abcdef"),
       Json::string("123456789abcdefg"), Json::string("123456789abcdefghijklmnopqrstuv"),
       Json::string("123456789abcdefghijklmnopqrstuvw"), Json::string("123456789abcdefghijklmnopqrstuvwx")},
      // Runs of numbers across new digits, around zero, at the end of the range, broken by other
      // values.
      {Json::integer(7), Json::integer(8), Json::integer(9), Json::integer(10), Json::integer(11), Json::integer(99),
       Json::integer(100), Json::integer(1999), Json::integer(2000), Json::integer(2001)},
      {Json::integer(-2), Json::integer(-1), Json::integer(0), Json::integer(1), Json::integer(2), Json::integer(2),
       Json::integer(3), Json::string("9"), Json::integer(4), Json::integer(5), Json::boolean(true), Json::integer(6),
       Json::integer(5), Json::integer(6)},
      {Json::integer(INT64_MAX - 2), Json::integer(INT64_MAX - 1), Json::integer(INT64_MAX),
       Json::integer(INT64_MIN), Json::integer(INT64_MIN + 1), Json::integer(399999), Json::integer(400000)},
  };
  for (const std::vector<Json>& items : sequences) {
    const Json document = Json::array(items);
    const std::string expected = platform::writeJson(document, platform::prettyJSONConfig);
    for (std::size_t chunk : {std::size_t{0}, std::size_t{20}, std::size_t{1} << 20}) {
      SCOPED_TRACE(expected + ", chunk " + std::to_string(chunk));
      std::string text;
      JsonStreamWriter out(platform::prettyJSONConfig, [&](std::string_view piece) { text += piece; }, chunk);
      out.beginArray();
      for (const Json& item : items) {
        if (item.kind() == platform::JsonKind::String) {
          out.string(item.asString());
        } else if (item.kind() == platform::JsonKind::Number) {
          out.integer(std::stoll(item.numberLexeme()));
        } else {
          out.value(item);
        }
      }
      out.endArray();
      out.finish();
      EXPECT_EQ(text, expected);
    }
  }
}

// A run of consecutive numbers gives the bytes of the numbers written one by one: across new
// digits, from a number that is not positive, at any depth (also beyond the fixed-size separator
// copy) and in the compact layout, with the pending text handed over at any point, and the number
// after the run is still written from the run's last.
TEST(JsonStreamWriter, RunOfNumbersAsOneByOne) {
  struct Run {
    std::int64_t first;
    std::size_t count;
  };
  const std::vector<std::vector<Run>> cases = {
      {{1, 12}, {13, 1}, {14, 2}},
      {{95, 10}, {105, 3}},
      {{7, 0}, {998, 1005}, {5, 2}},
      {{-3, 6}, {0, 2}},
      {{INT64_MAX - 3, 4}},
      {{999999, 2}, {99, 1}, {100, 1}},
  };
  for (const JsonWriteConfig& config : {platform::prettyJSONConfig, JsonWriteConfig{-1, platform::JsonKeyOrder::Descending, false}}) {
    for (std::size_t depth : {std::size_t{0}, std::size_t{40}}) {
      for (const std::vector<Run>& runs : cases) {
        std::vector<Json> items;
        std::int64_t last = 0;
        for (const Run& r : runs) {
          for (std::size_t k = 0; k < r.count; ++k) {
            last = r.first + static_cast<std::int64_t>(k);
            items.push_back(Json::integer(last));
          }
        }
        const std::int64_t after = last == INT64_MAX ? 1 : last + 1;
        items.push_back(Json::integer(after));
        std::string expected;
        platform::appendJson(expected, Json::array(items), config, depth);
        for (std::size_t chunk : {std::size_t{0}, std::size_t{20}, std::size_t{1} << 20}) {
          SCOPED_TRACE(expected + ", chunk " + std::to_string(chunk));
          std::string text;
          JsonStreamWriter out(JsonWriteConfig{config.indent, config.keyOrder, false},
                               [&](std::string_view piece) { text += piece; }, chunk, depth);
          out.beginArray();
          for (const Run& r : runs) out.integerRun(r.first, r.count);
          out.integer(after);
          out.endArray();
          out.finish();
          EXPECT_EQ(text, expected);
        }
      }
    }
  }
}

// A text rendered for later placing, again and again into the same `JsonText` (whose storage the
// writer takes over), whatever the size hint: each time the text of that rendering alone.
TEST(JsonStreamWriter, TextRenderedAgainInItsOwnStorage) {
  platform::JsonText text;
  const std::vector<std::pair<Json, std::size_t>> renderings = {
      {Json::array({Json::string("a"), Json::integer(1)}), 0},
      {Json::array({Json::string(std::string(5000, 'b')), Json::integer(2)}), 10},
      {Json::array({}), 0},
      {Json::array({Json::string(std::string(70000, 'c')), Json::integer(3)}), 70100},
      {Json::array({Json::string("d")}), 1 << 20},
  };
  for (const auto& [value, hint] : renderings) {
    platform::JsonWriteConfig config = platform::prettyJSONConfig;
    JsonStreamWriter w(config, text, 2, hint);
    compileperftest::replay(w, value, config, 2);
    w.finish();
    std::string expected;
    platform::appendJson(expected, value, config, 2);
    EXPECT_EQ(std::string(text.view()), expected);
  }
}

// A writer with a gathering sink: the bytes of the document writer whatever the chunk; long
// rendered texts handed over as they are, not copied, and held no longer than `settle` allows.
TEST(JsonStreamWriter, GatheringSinkHandsOverPiecesInOrder) {
  const std::string longText = "[\n    \"" + std::string(300, 'n') + "\"\n  ]";
  for (std::size_t chunk : {std::size_t{0}, std::size_t{100}, std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE(chunk);
    std::string text;
    std::vector<std::vector<std::string_view>> lists;
    JsonStreamWriter out(platform::prettyJSONConfig, JsonStreamWriter::GatherSink([&](std::span<const std::string_view> pieces) {
                           lists.emplace_back(pieces.begin(), pieces.end());
                           for (std::string_view piece : pieces) text += piece;
                         }),
                         chunk);
    std::vector<Json> items;
    out.beginArray();
    for (int i = 0; i < 40; ++i) {
      out.string("classifier[input]!" + std::to_string(i));
      items.push_back(Json::string("classifier[input]!" + std::to_string(i)));
      out.integer(i);
      items.push_back(Json::integer(i));
      if (i % 10 == 0) {
        out.rendered(longText);
        items.push_back(Json::array({Json::string(std::string(300, 'n'))}));
      }
    }
    out.endArray();
    // Nothing of `longText` is left to hand over after `settle`, whatever else is.
    out.settle(longText);
    const std::size_t before = text.size();
    std::string other = "unrelated";
    out.settle(other);
    EXPECT_EQ(text.size(), before);
    out.finish();
    EXPECT_EQ(text, platform::writeJson(Json::array(items), platform::prettyJSONConfig));
    bool passedWhole = false;
    for (const auto& list : lists) {
      for (std::string_view piece : list) passedWhole = passedWhole || piece.data() == longText.data();
    }
    EXPECT_EQ(passedWhole, longText.size() >= chunk / 16);
    if (chunk == (std::size_t{1} << 20)) {
      EXPECT_EQ(lists.size(), 1u);
    }
  }
}

// With a sink that writes in the background, a long rendered text is handed over as soon as it
// is placed, with the writer's own text before it. Here the "background" writes happen at the
// latest moment allowed, when the writer waits for them: the bytes are still the document's, so
// nothing handed over (the own text copied out of the buffer, a rendered text changed after
// `settle`) was written over before then.
TEST(JsonStreamWriter, BackgroundSinkTakesLongRenderedTextsAtOnce) {
  for (std::size_t chunk : {std::size_t{64}, std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE(chunk);
    std::string text;
    std::vector<std::string_view> handedOver;
    std::size_t lists = 0;
    std::size_t listsBeforeFinish = 0;
    std::string rendered = "[\n    \"" + std::string(300, 'a') + "\"\n  ]";
    std::vector<Json> items;
    {
      JsonStreamWriter out(
          platform::prettyJSONConfig,
          JsonStreamWriter::GatherSink([&](std::span<const std::string_view> pieces) {
            ++lists;
            handedOver.insert(handedOver.end(), pieces.begin(), pieces.end());
          }),
          [&] {
            for (std::string_view piece : handedOver) text += piece;
            handedOver.clear();
          },
          chunk);
      out.beginArray();
      for (int i = 0; i < 30; ++i) {
        out.string("classifier[input]!" + std::to_string(i));
        items.push_back(Json::string("classifier[input]!" + std::to_string(i)));
        out.integer(i);
        items.push_back(Json::integer(i));
        if (i % 7 == 3) {
          // The rendered text changes, as a part rendered again does, once the writer is done with it.
          const char letter = static_cast<char>('a' + i % 26);
          out.settle(rendered);
          rendered = "[\n    \"" + std::string(300, letter) + "\"\n  ]";
          out.rendered(rendered);
          items.push_back(Json::array({Json::string(std::string(300, letter))}));
        }
    }
    out.endArray();
    listsBeforeFinish = lists;
    out.finish();
    }
    // The writer waited for the writes when it was done.
    EXPECT_EQ(text, platform::writeJson(Json::array(items), platform::prettyJSONConfig));
    // Each of the four long texts (a sixteenth of a chunk or more) was handed over when placed,
    // before the end of the document.
    if (rendered.size() >= chunk / 16) {
      EXPECT_GE(listsBeforeFinish, 4u);
    }
  }
}

}  // namespace
}  // namespace quorlan::firstplantest
