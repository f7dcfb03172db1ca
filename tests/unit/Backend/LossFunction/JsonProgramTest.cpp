// JSON loss programs: their shown forms and their JSON text.

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "Backend/LossFunction/JSON/Core.hpp"
#include "Backend/LossFunction/JSON/Encoding.hpp"
#include "Platform/Json.hpp"
#include "Platform/Stack.hpp"
#include "Syntax/Rational.hpp"

namespace quorlan {
namespace {

namespace s = syntax;
using platform::prettyJSONConfig;
using platform::writeJson;
using platform::writeJsonCompact;

// No origin is passed, so these ranges belong to no file. The JSON text holds only the four
// numbers in any case.
s::Provenance range(std::int32_t l1, std::int32_t c1, std::int32_t l2, std::int32_t c2) {
  return s::mkProvenance({l1, c1}, {l2, c2});
}
JType ratTensorType() { return JType::TensorType(JType::RatType()); }
// The empty shape is why the encodings below show "[]" in front of the number.
JExpr scalar(long n) { return JExpr::RatTensor(s::ConstantTensor(s::TensorShape{}, mpq_class(n))); }

std::string readFile(const std::string& path) {
  // Binary mode keeps line endings as they are stored, which a comparison byte for byte needs.
  std::ifstream in(path, std::ios::binary);
  // The fatal ASSERT macros of GoogleTest work only in functions that return void, so this one
  // records the failure and goes on. The caller then compares against an empty text and fails as
  // well.
  EXPECT_TRUE(in) << "cannot open " << path;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(JsonLossProgramText, WorkedExampleIsWrittenByteForByte) {
  // The ranges are part of the text, so they must agree with the stored file just as the names and
  // types do.
  JProg prog = JProg::Main({JDecl::DefFunction(
      range(2, 1, 2, 24), "negate", JType::Pi(ratTensorType(), ratTensorType()),
      JExpr::Lam(JBinder::Binder(range(2, 10, 2, 11), "x", ratTensorType()),
                 JExpr::NegRatTensor(JExpr::Var("x", {}))))});
  // QUORLAN_SOURCE_DIR has to be defined by the build as the path of the source tree, so the test
  // does not depend on the working directory. A change to the layout or to the encoding means that
  // the stored file must change too.
  EXPECT_EQ(writeJson(toJSON(prog), prettyJSONConfig),
            readFile(std::string(QUORLAN_SOURCE_DIR) + "/tests/loss-json/worked-example.json"));
}

TEST(JsonLossProgramText, EmptyProgramIsFourLines) {
  // The empty list stays on one line, and no line break follows the closing brace.
  EXPECT_EQ(writeJson(toJSON(JProg::Main({})), prettyJSONConfig), "{\n  \"tag\": \"Main\",\n  \"contents\": []\n}");
  EXPECT_EQ(toEncodingList(std::vector<JExpr>{}), "[]");
}

// Each value is encoded in two ways, by building a Json value and by toEncoding directly. The
// first is compared with the literal text and the second with the first, so a failure shows which
// of them went astray.
TEST(JsonLossProgramText, EncodingOfEachShape) {
  struct Row {
    const char* what;
    platform::Json value;
    std::string encoding;
    std::string compact;  // toEncoding, which must equal the compact text of the value
  };
  // The parameter is generic because the rows mix types, programs, expressions, provenances and
  // positions. It needs only toJSON and toEncoding to accept the value.
  auto row = [](const char* what, const auto& v, std::string expected) {
    return Row{what, toJSON(v), expected, toEncoding(v)};
  };
  // A quote, a backslash, a line break, a control character and a two-byte UTF-8 character. The
  // first four must be escaped, and the last must pass through as raw bytes.
  const std::string esc = "a\"b\\c\nd\x1f\xc3\xa9";
  // A constructor without fields has no "contents" key, one field is stored there directly, and
  // several fields become an array. A single list field is itself the array, as in "Main []",
  // whereas Var has two fields and gives ["x",[]]. Position is the exception, with its fields
  // named beside the tag. A provenance is flattened to four numbers and loses its origin, and a
  // whole number such as -3 is still written with the denominator 1.
  std::vector<Row> rows{
      row("RatType", JType::RatType(), R"({"tag":"RatType"})"),
      row("DimensionNil", JExpr::DimensionNil(), R"({"tag":"DimensionNil"})"),
      row("DimensionsType", JType::DimensionsType(), R"({"tag":"DimensionsType"})"),
      row("TensorType", ratTensorType(), R"({"tag":"TensorType","contents":{"tag":"RatType"}})"),
      row("NegRatTensor", JExpr::NegRatTensor(JExpr::DimensionNil()),
          R"({"tag":"NegRatTensor","contents":{"tag":"DimensionNil"}})"),
      row("Main []", JProg::Main({}), R"({"tag":"Main","contents":[]})"),
      row("StackTensor []", JExpr::StackTensor({}), R"({"tag":"StackTensor","contents":[]})"),
      row("Var", JExpr::Var("x", {}), R"({"tag":"Var","contents":["x",[]]})"),
      row("TypeVar", JType::TypeVar("x", {}), R"({"tag":"TypeVar","contents":["x",[]]})"),
      row("Var applied", JExpr::Var("f", {JExpr::Dimension(3)}),
          R"({"tag":"Var","contents":["f",[{"tag":"Dimension","contents":3}]]})"),
      row("Dimension -1", JExpr::Dimension(-1), R"({"tag":"Dimension","contents":-1})"),
      row("DimensionIndex max", JExpr::DimensionIndex(INT64_MAX),
          R"({"tag":"DimensionIndex","contents":9223372036854775807})"),
      row("Provenance", range(1, 2, 3, 4), R"({"tag":"Provenance","contents":[1,2,3,4]})"),
      row("Provenance with an origin", s::mkProvenance({1, 2}, {3, 4}, s::mkOrigin({s::User{}}, "a/b.qlx")),
          R"({"tag":"Provenance","contents":[1,2,3,4]})"),
      row("Position", s::Position{5, 7}, R"({"tag":"Position","posLine":5,"posColumn":7})"),
      row("dense tensor", JExpr::RatTensor(s::fromVector(s::TensorShape{2}, std::vector<mpq_class>{mpq_class(1, 2), -3})),
          R"({"tag":"RatTensor","contents":{"tag":"Tensor","contents":[[2],[{"numerator":1,"denominator":2},)"
          R"({"numerator":-3,"denominator":1}]]}})"),
      row("escaped name", JExpr::Var(esc, {}), "{\"tag\":\"Var\",\"contents\":[\"a\\\"b\\\\c\\nd\\u001f\xc3\xa9\",[]]}"),
      row("Lam", JExpr::Lam(JBinder::Binder(s::noProvenance, "e", JType::DimensionIndexType()), JExpr::Var("e", {})),
          R"({"tag":"Lam","contents":[{"tag":"Binder","contents":[{"tag":"Provenance","contents":[0,0,0,0]},"e",)"
          R"({"tag":"DimensionIndexType"}]},{"tag":"Var","contents":["e",[]]}]})"),
      row("SearchRatTensor", JExpr::SearchRatTensor(scalar(0), scalar(0), scalar(0), JExpr::DimensionNil()),
          R"({"tag":"SearchRatTensor","contents":[)"
          R"({"tag":"RatTensor","contents":{"tag":"ConstantTensor","contents":[[],{"numerator":0,"denominator":1}]}},)"
          R"({"tag":"RatTensor","contents":{"tag":"ConstantTensor","contents":[[],{"numerator":0,"denominator":1}]}},)"
          R"({"tag":"RatTensor","contents":{"tag":"ConstantTensor","contents":[[],{"numerator":0,"denominator":1}]}},)"
          R"({"tag":"DimensionNil"}]})"),
  };
  for (const Row& r : rows) {
    EXPECT_EQ(writeJsonCompact(r.value), r.encoding) << r.what;
    EXPECT_EQ(r.compact, writeJsonCompact(r.value)) << r.what;
  }
  // List elements are separated by a bare comma, the same compact form as a single value has.
  EXPECT_EQ(toEncodingList(std::vector<JExpr>{JExpr::Dimension(1), JExpr::DimensionNil()}),
            R"([{"tag":"Dimension","contents":1},{"tag":"DimensionNil"}])");
}

TEST(JsonLossProgramText, ScalarRationalTensorLayout) {
  // Empty arrays stay on one line, while filled arrays and objects open a new line with two more
  // spaces. The numerator is written out in digits, without an exponent.
  EXPECT_EQ(writeJson(toJSON(scalar(-100000)), prettyJSONConfig),
            "{\n"
            "  \"tag\": \"RatTensor\",\n"
            "  \"contents\": {\n"
            "    \"tag\": \"ConstantTensor\",\n"
            "    \"contents\": [\n"
            "      [],\n"
            "      {\n"
            "        \"numerator\": -100000,\n"
            "        \"denominator\": 1\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}");
}

// The compile mode writes the text piece by piece: the same bytes as the value laid out, for every
// constructor, escaped names, a text of several chunks and a deep chain.
TEST(JsonLossProgramText, StreamedTextEqualsTheValueLaidOut) {
  // The reference text: the complete Json value is built first and then laid out. lossProgramText
  // must give the same bytes without going that way.
  auto valueRoad = [](const JProg& p) { return writeJson(toJSON(p), prettyJSONConfig); };
  auto binder = [](const std::string& name, JType t) { return JBinder::Binder(range(3, 4, 5, 6), name, std::move(t)); };
  const std::string esc = "a\"b\\c\nd\x1f\xc3\xa9";
  std::vector<JExpr> operations;
  // The braced list needs one common element type, so only constructors that take exactly two
  // expressions can be listed. Those with other parameters are added one by one below.
  for (auto op : {JExpr::AddRatTensor, JExpr::SubRatTensor, JExpr::MulRatTensor, JExpr::DivRatTensor,
                  JExpr::MinRatTensor, JExpr::MaxRatTensor, JExpr::ReduceAddRatTensor, JExpr::ReduceMulRatTensor,
                  JExpr::ReduceMinRatTensor, JExpr::ReduceMaxRatTensor, JExpr::DimensionCons, JExpr::DimensionLookup,
                  JExpr::ConstTensor})
    operations.push_back(op(scalar(-3), JExpr::Var(esc, {JExpr::Dimension(-1)})));
  operations.push_back(JExpr::SearchRatTensor(scalar(0), scalar(0), JExpr::DimensionIndex(INT64_MAX),
                                              JExpr::NegRatTensor(JExpr::DimensionNil())));
  operations.push_back(JExpr::RatTensor(s::fromVector(s::TensorShape{2}, std::vector<mpq_class>{mpq_class(1, 2), -3})));
  operations.push_back(JExpr::StackTensor({}));
  const JType type = JType::Pi(JType::DimensionType(),
                               JType::Pi(JType::DimensionsType(), JType::Pi(JType::DimensionIndexType(),
                                                                            JType::TypeVar(esc, {JExpr::Dimension(2)}))));
  // The awkward name is used for the declaration, the binder, a variable and a type variable, so
  // escaping is checked at each place where a name is written. The second declaration brings in
  // the separator between list elements.
  const JProg shapes = JProg::Main(
      {JDecl::DefFunction(range(1, 1, 1, 9), esc, type,
                          JExpr::Lam(binder(esc, ratTensorType()), JExpr::StackTensor(std::move(operations)))),
       JDecl::DefFunction(s::noProvenance, "t", ratTensorType(), scalar(7))});
  EXPECT_EQ(lossProgramText(shapes), valueRoad(shapes));
  EXPECT_EQ(lossProgramText(JProg::Main({})), valueRoad(JProg::Main({})));

  std::vector<JExpr> many;
  // Distinct numbers make a lost, repeated or reordered piece of the text visible in the
  // comparison.
  for (long k = 0; k < 20000; ++k) many.push_back(scalar(k));
  const JProg large = JProg::Main({JDecl::DefFunction(s::noProvenance, "many", ratTensorType(), JExpr::StackTensor(many))});
  const std::string largeText = lossProgramText(large);
  // The bound is 3 MiB, about 157 bytes for each of the 20000 elements. It guards the purpose of
  // this case: if the text became shorter, the check would fail instead of quietly no longer
  // covering several chunks.
  EXPECT_GT(largeText.size(), std::size_t{3} << 20);
  EXPECT_EQ(largeText, valueRoad(large));

  platform::runWithLargeStack([&] {
    JExpr chain = scalar(1);
    // Each level is indented further than the last, so the text grows with the square of the
    // depth. A depth of 1000 keeps it small enough to build twice.
    for (int i = 0; i < 1000; ++i) chain = JExpr::NegRatTensor(std::move(chain));
    const JProg deep = JProg::Main({JDecl::DefFunction(s::noProvenance, "deep", ratTensorType(), std::move(chain))});
    EXPECT_EQ(lossProgramText(deep), valueRoad(deep));
  });
}

// Negative numbers are put in brackets, and so is a compound argument of a constructor. The 11
// passed for the arrow asks for the form of an argument, which adds the outer brackets. The range
// of a Binder shows as nothing, which leaves two spaces after the word.
TEST(JsonLossProgram, ShownForms) {
  EXPECT_EQ(show(JExpr::Var("x", {})), "Var \"x\" []");
  EXPECT_EQ(show(JExpr::Dimension(-1)), "Dimension (-1)");
  EXPECT_EQ(show(ratTensorType()), "TensorType RatType");
  EXPECT_EQ(show(JType::Pi(ratTensorType(), JType::DimensionType()), 11), "(Pi (TensorType RatType) DimensionType)");
  EXPECT_EQ(show(JExpr::Lam(JBinder::Binder(range(1, 1, 1, 2), "x", JType::RatType()),
                            JExpr::StackTensor({JExpr::DimensionNil(), JExpr::Var("x", {JExpr::DimensionIndex(0)})}))),
            "Lam (Binder  \"x\" RatType) (StackTensor [DimensionNil,Var \"x\" [DimensionIndex 0]])");
}

// Names are compared as written, so a different binder name alone makes two lambdas unequal. The
// constructor counts as well: Dimension 1 and DimensionIndex 1 hold the same number and still
// differ.
TEST(JsonLossProgram, EqualityIsStructural) {
  auto lam = [](const char* name) {
    return JExpr::Lam(JBinder::Binder(s::noProvenance, name, JType::RatType()), JExpr::Var("x", {}));
  };
  EXPECT_EQ(lam("x"), lam("x"));
  EXPECT_NE(lam("x"), lam("y"));
  EXPECT_NE(JExpr::Dimension(1), JExpr::DimensionIndex(1));
  EXPECT_NE(scalar(1), scalar(2));
}

}  // namespace
}  // namespace quorlan
