/*
 * Writes files into a temporary folder, parses them with parseDataset against a declared type, and
 * checks the value or the compile error that results. The ints and doubles helpers encode IDX data
 * and return a path, which read parses and failure parses for its error. The logger and the
 * expansion state belong to the fixture, so a size inferred by one read is still there for later
 * reads in the same test, and gone in the next test. Several tests also compare storage pointers,
 * because rows cut from one dataset are expected to share a single array.
 */
#include "Compile/ExpandResources/Dataset.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <set>
#include <thread>

#include "Backend/Prelude/TestServices.hpp"
#include "Platform/Idx/Idx.hpp"
#include "Prelude/VersionedFile.hpp"
#include "ResourceFixture.hpp"

namespace quorlan::resourcetest {
namespace {

using platform::IdxElementType;

// GoogleTest builds a new fixture for each test, so folder, log and inferred sizes start out empty
// every time.
class DatasetTest : public ::testing::Test {
 protected:
  testing_support::TemporaryFolder folder;
  testing_support::RecordingLogger logger;
  ResourceExpansionState state;

  // The stream is closed when the function returns, so the bytes are on file before the caller
  // opens the path. Binary mode keeps them unchanged.
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (folder / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // The default name is shared with doubles. A second call in the same test overwrites the first
  // file, so tests that need several files at once pass their own names.
  std::string ints(IdxElementType t, std::vector<std::int64_t> dims, std::vector<std::int64_t> values,
                   const std::string& name = "d.idx") {
    return write(name, platform::encodeIdx(t, dims, values));
  }
  // Values are given as doubles whatever the element type, so with Float32 the file holds the
  // rounded value, not the one passed in.
  std::string doubles(IdxElementType t, std::vector<std::int64_t> dims, std::vector<double> values,
                      const std::string& name = "d.idx") {
    return write(name, platform::encodeIdx(t, dims, values));
  }
  // The name serves both as the key of the path map and as the declaration site, so the lookup
  // succeeds. Tests of a missing entry call parseDataset directly.
  SV read(const std::string& path, const SV& type, const std::string& name = "d") {
    return parseDataset(logger, state, {{name, path}}, site(name), glued(type));
  }
  // Callers must test the optional before looking inside; they do so in the same assertion that
  // checks the kind of error.
  std::optional<CompileError> failure(const std::string& path, const SV& type, const std::string& name = "d") {
    return compileErrorOf([&] { read(path, type, name); });
  }
};

SV vectorOf(SV elem, std::int64_t n) { return vectorType(std::move(elem), nat(n)); }
SV ratT(std::vector<std::int64_t> d) { return ratTensor(dims(d)); }
SV natT(std::vector<std::int64_t> d) { return natTensor(dims(d)); }

TEST_F(DatasetTest, LocationChecksInOrder) {
  // The extension is case-sensitive, and a dot in a directory name doesn't count as one. None of
  // these files exists, so getting a format error also proves that the extension is checked before
  // the file is opened.
  for (const std::string name : {"d.IDX", "d", "dir.v1/d"}) {
    // Without this the log would build up over the loop and the comparison with a single message
    // would fail from the second name on.
    logger.messages.clear();
    auto e = failure((folder / name).string(), ratT({1}));
    ASSERT_TRUE(e && e->as<errors::UnsupportedResourceFormat>()) << name;
    EXPECT_EQ(e->as<errors::UnsupportedResourceFormat>()->extension, name == "d.IDX" ? ".IDX" : "");
    // The message is logged even though the file is then refused, so logging comes before the
    // format check.
    EXPECT_EQ(logger.trimmed(), std::vector<std::string>{"Reading 'User.d'"});
  }
  // The map has an entry, but under x rather than d: the lookup goes by declaration name and
  // doesn't fall back on the only path given.
  auto missing = compileErrorOf([&] { parseDataset(logger, state, {{"x", "x.idx"}}, site("d"), glued(ratT({1}))); });
  ASSERT_TRUE(missing && missing->as<errors::ResourceNotProvided>());
  EXPECT_EQ(missing->as<errors::ResourceNotProvided>()->resource, ExternalResource::Dataset);

  // ".idx" alone is a file named with the extension: it passes that check and then fails to open.
  const std::string hidden = (folder / ".idx").string();
  auto e = failure(hidden, ratT({1}));
  ASSERT_TRUE(e && e->as<errors::ResourceIOError>());
  EXPECT_EQ(e->as<errors::ResourceIOError>()->error->message, hidden + ": No such file or directory");

  // On Linux a directory can be opened for reading and fails only at the read, so this covers a
  // later failure than the missing file above.
  std::filesystem::create_directory(folder / "dir.idx");
  auto dir = failure((folder / "dir.idx").string(), ratT({1}));
  ASSERT_TRUE(dir && dir->as<errors::ResourceIOError>());
  EXPECT_NE(dir->as<errors::ResourceIOError>()->error->message.find("Is a directory"), std::string::npos);

  // The superuser may read a file whatever its permission bits, so the denial can't be provoked
  // when running as root.
  if (::geteuid() != 0) {
    const std::string locked = ints(IdxElementType::UnsignedByte, {1}, {1}, "locked.idx");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    auto denied = failure(locked, natT({1}));
    ASSERT_TRUE(denied && denied->as<errors::ResourceIOError>());
  }

  const std::string text = write("x.idx", {'h', 'e', 'l', 'l', 'o', '\n'});
  auto bad = failure(text, ratT({1}));
  ASSERT_TRUE(bad && bad->as<errors::UnableToParseResource>());
  // Here text is the path returned by write, not the file's contents: the error message names the
  // file.
  EXPECT_EQ(bad->as<errors::UnableToParseResource>()->message, text);
}

TEST_F(DatasetTest, VectorOfTensorsTakesConsecutiveSlices) {
  // Six values in two rows: elements 0 to 2 form the first tensor and 3 to 5 the second.
  const std::string path = doubles(IdxElementType::Float64, {2, 3}, {0.5, -0.25, 0.1, -0.0, 1, 2});
  SV v = read(path, vectorOf(ratT({3}), 2));
  auto vec = matchIVecLiteral(v);
  ASSERT_TRUE(vec);
  EXPECT_EQ(matchINatLiteral(vec->vecLitDim), 2);
  ASSERT_EQ(vec->vecLitElements.size(), 2u);
  auto first = matchIRatTensor(vec->vecLitElements[0]);
  auto second = matchIRatTensor(vec->vecLitElements[1]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->shape(), (syntax::TensorShape{3}));
  // The double nearest to 0.1 is not 1/10 but 3602879701896397 / 2^55, and the exact value is what
  // must come out.
  EXPECT_EQ(syntax::toVector(*first),
            (std::vector<mpq_class>{mpq_class(1, 2), mpq_class(-1, 4),
                                    mpq_class(mpz_class("3602879701896397"), mpz_class("36028797018963968"))}));
  // Rationals have no signed zero, so -0.0 becomes plain 0.
  EXPECT_EQ(syntax::toVector(*second), (std::vector<mpq_class>{0, 1, 2}));
}

TEST_F(DatasetTest, ExactConversionOfFloats) {
  // 2^-149 is the smallest positive 32-bit float, a subnormal, so it survives the Float32 encoding
  // exactly.
  const double subnormal = std::ldexp(1.0, -149);
  const std::string path = doubles(IdxElementType::Float32, {3}, {0.1, subnormal, -0.0});
  auto t = matchIRatTensor(read(path, ratT({3})));
  ASSERT_TRUE(t);
  mpz_class two149;
  // 2^149 is too large for a machine integer, so the denominator is built with GMP.
  mpz_ui_pow_ui(two149.get_mpz_t(), 2, 149);
  // As a 32-bit float 0.1 is 13421773 / 2^27, a different rational from the one its 64-bit form
  // gives.
  EXPECT_EQ(syntax::toVector(*t), (std::vector<mpq_class>{mpq_class(13421773, 134217728), mpq_class(mpz_class(1), two149), 0}));

  // NaN and the infinities denote no rational. The bad value comes second, after a good one, so
  // checking only the first element would not be enough.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    auto e = failure(doubles(IdxElementType::Float32, {2}, {1.0, bad}), ratT({2}));
    ASSERT_TRUE(e && e->as<errors::UnableToParseResource>());
  }

  // No dimensions: one element, a rank-0 literal.
  auto scalar = matchIRatTensor(read(doubles(IdxElementType::Float64, {}, {2.5}), ratT({})));
  ASSERT_TRUE(scalar);
  EXPECT_EQ(scalar->rank(), 0);
  EXPECT_EQ(syntax::toVector(*scalar), std::vector<mpq_class>{mpq_class(5, 2)});
}

// Every double must become the rational it denotes, in lowest terms: GMP's own conversion is the
// reference. The values cover zeros, integers, powers of two on both sides of the limb width,
// subnormals, the extremes and a spread of bit patterns; the rows of the dataset share one array.
TEST_F(DatasetTest, RationalsAreExactWhateverTheDouble) {
  std::vector<double> values{0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             3.0,
                             1e300,
                             -DBL_MAX,
                             DBL_MIN,
                             std::ldexp(1.0, -1074),
                             -std::ldexp(3.0, -1074),
                             std::ldexp(1.0, -63),
                             std::ldexp(1.0, -64),
                             std::ldexp(1.0, 63),
                             std::ldexp(1.0, 64),
                             std::ldexp(1.0, 52) + 1,
                             std::ldexp(1.0, 53),
                             0.1,
                             -2.5,
                             1.0 / 255.0};
  // A fixed seed gives the same values on every run. It must not be zero, since the xor and shift
  // steps would then yield zero for ever.
  std::uint64_t state = 88172645463325252u;
  // Stops at the first multiple of 8 that is at least 4000. One value at most is added per round,
  // so that is exactly 4000, or 500 full rows.
  while (values.size() % 8 != 0 || values.size() < 4000) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double d = std::bit_cast<double>(state);
    // Random bit patterns include NaNs and infinities, which the reader refuses; one of them would
    // make the whole read fail.
    if (std::isfinite(d)) values.push_back(d);
  }
  const auto rows = static_cast<std::int64_t>(values.size() / 8);
  SV v = read(doubles(IdxElementType::Float64, {rows, 8}, values), vectorOf(ratT({8}), rows));
  auto vec = matchIVecLiteral(v);
  ASSERT_TRUE(vec);
  ASSERT_EQ(vec->vecLitElements.size(), static_cast<std::size_t>(rows));
  for (std::int64_t r = 0; r < rows; ++r) {
    auto row = matchIRatTensor(vec->vecLitElements[static_cast<std::size_t>(r)]);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->shape(), (syntax::TensorShape{8}));
    for (std::int64_t c = 0; c < 8; ++c) {
      // Values lie row by row: row 2, column 3 is values[2 * 8 + 3] = values[19].
      const double d = values[static_cast<std::size_t>(r * 8 + c)];
      const mpq_class& q = row->stored(c);
      // mpq_equal assumes lowest terms, so a value left unreduced compares unequal here.
      ASSERT_EQ(q, mpq_class(d)) << d;
      // GMP's canonical form also requires a positive denominator, with the sign held in the
      // numerator.
      ASSERT_GT(sgn(q.get_den()), 0) << d;
    }
  }
  auto first = matchIRatTensor(vec->vecLitElements.front());
  auto last = matchIRatTensor(vec->vecLitElements.back());
  // Compares the storage itself, not its contents: the first and last rows must be views of one
  // array, not copies.
  EXPECT_EQ(first->storage(), last->storage());

  // Leaves of rank 0 (a vector of rationals) are single values.
  const std::string three = doubles(IdxElementType::Float32, {3}, {0.5, -0.0, 0.1}, "three.idx");
  auto scalars = matchIVecLiteral(read(three, vectorOf(ratType(), 3)));
  ASSERT_TRUE(scalars);
  ASSERT_EQ(scalars->vecLitElements.size(), 3u);
  std::vector<mpq_class> got;
  for (const SV& e : scalars->vecLitElements) {
    auto t = matchIRatTensor(e);
    // The rank must be 0 here; a one-element tensor of rank 1 would also hold a single value but
    // has another type.
    ASSERT_TRUE(t && t->rank() == 0);
    got.push_back(syntax::toVector(*t).at(0));
  }
  EXPECT_EQ(got, (std::vector<mpq_class>{mpq_class(1, 2), 0, mpq_class(13421773, 134217728)}));
}

// An image-like file repeats few values: the rows hold each distinct value once (0.0 and -0.0 are
// one), and they read as the same tensors as rows holding one rational per element.
TEST_F(DatasetTest, RepeatedRationalsAreStoredOnce) {
  const std::int64_t rows = 40;
  const std::int64_t columns = 16;
  std::vector<double> values;
  std::uint64_t state = 2463534242u;
  for (std::int64_t i = 0; i < rows * columns; ++i) {
    // Unsigned arithmetic wraps modulo 2^64, which this generator relies on.
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The low bits of such a generator repeat after short periods, so the high ones are used.
    const auto k = static_cast<int>((state >> 33) % 40);
    // Of the 40 outcomes, 32 to 39 give 0.0, 24 to 31 give -0.0 and 0 to 23 give k / 255. As k = 0
    // is zero as well, at most 24 distinct rationals occur among the 640 elements.
    values.push_back(k >= 32 ? 0.0 : k >= 24 ? -0.0 : k / 255.0);
  }
  SV v = read(doubles(IdxElementType::Float32, {rows, columns}, values), vectorOf(ratT({columns}), rows));
  auto vec = matchIVecLiteral(v);
  ASSERT_TRUE(vec);
  ASSERT_EQ(vec->vecLitElements.size(), static_cast<std::size_t>(rows));
  std::set<mpq_class> distinct;
  std::vector<syntax::Tensor<mpq_class>> rowsRead;
  // Holds the same rows built one rational per element, as the reference for equality, printing
  // and ordering.
  std::vector<syntax::Tensor<mpq_class>> plain;
  for (std::int64_t r = 0; r < rows; ++r) {
    auto row = matchIRatTensor(vec->vecLitElements[static_cast<std::size_t>(r)]);
    ASSERT_TRUE(row);
    std::vector<mpq_class> expected;
    for (std::int64_t c = 0; c < columns; ++c) {
      // The file stores 32-bit floats, so the expected value must be rounded to float first; k /
      // 255.0 as a double is mostly a different rational.
      expected.emplace_back(static_cast<double>(static_cast<float>(values[static_cast<std::size_t>(r * columns + c)])));
      distinct.insert(expected.back());
    }
    rowsRead.push_back(*row);
    plain.push_back(syntax::fromVector({columns}, expected));
    EXPECT_EQ(rowsRead.back(), plain.back()) << r;
    EXPECT_EQ(syntax::showTensor(rowsRead.back()), syntax::showTensor(plain.back()));
    // A row taken apart still reads its own elements.
    EXPECT_EQ(syntax::at(*row, columns - 1).constantValue(), expected.back());
  }
  // Rows that share storage order as their elements do.
  for (std::size_t r = 0; r + 1 < rowsRead.size(); ++r) {
    // Equality alone would not catch an ordering that compares how values are stored instead of
    // the values, so neighbouring rows are compared in both forms.
    EXPECT_EQ(syntax::compareTensors(rowsRead[r], rowsRead[r + 1]), syntax::compareTensors(plain[r], plain[r + 1])) << r;
  }
  EXPECT_EQ(rowsRead.front().storage(), rowsRead.back().storage());
  // The shared array has one entry per distinct value in the whole dataset, not per row and not
  // per element.
  EXPECT_EQ(rowsRead.front().storage()->size(), distinct.size());

  // Read whole as one tensor, its rows are views of the same kind.
  auto whole = matchIRatTensor(read(doubles(IdxElementType::Float32, {rows, columns}, values, "whole.idx"),
                                    ratT({rows, columns})));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->storage()->size(), distinct.size());
  EXPECT_EQ(syntax::unstack(*whole), plain);
  // The way back: stacking plain rows, which don't share storage, must give a tensor equal to the
  // compact one.
  EXPECT_EQ(syntax::stack({columns}, plain), *whole);
}

// A file that announces no size (a pipe) is read to its end, across several reads.
TEST_F(DatasetTest, FileOfUnknownSizeIsReadToItsEnd) {
  const std::int64_t rows = 200;
  const std::int64_t columns = 300;
  std::vector<double> values;
  // Quarters from 0 to 1.5 are exact in 32 bits, so the expected values below need no rounding to
  // float.
  for (std::int64_t i = 0; i < rows * columns; ++i) values.push_back(static_cast<double>(i % 7) / 4.0);
  const std::vector<std::uint8_t> bytes = platform::encodeIdx(IdxElementType::Float32, {rows, columns}, values);
  // The 60000 floats take 240000 bytes. The check keeps the data above two blocks of 64 KiB, so
  // that one read can't deliver it all.
  ASSERT_GT(bytes.size(), 2u * 65536u);
  const std::string path = (folder / "pipe.idx").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // Opening a pipe for writing blocks until a reader opens it, so the writer needs its own thread.
  // The jthread joins when it goes out of scope, before path and bytes, which it holds by
  // reference, are destroyed. The temporary stream closes after the write, and that is what gives
  // the reader its end of file.
  std::jthread writer([&] {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  });
  auto t = matchIRatTensor(read(path, ratT({rows, columns})));
  ASSERT_TRUE(t);
  std::vector<mpq_class> expected;
  for (double d : values) expected.emplace_back(d);
  EXPECT_EQ(syntax::toVector(*t), expected);
}

TEST_F(DatasetTest, ShapeAndKindMismatches) {
  const std::string f23 = doubles(IdxElementType::Float64, {2, 3}, {1, 2, 3, 4, 5, 6}, "f23.idx");
  auto size = failure(f23, ratT({2, 4}));
  ASSERT_TRUE(size && size->as<errors::DatasetDimensionSizeMismatch>());
  const auto& s = *size->as<errors::DatasetDimensionSizeMismatch>();
  // The first dimension agrees, so the error names dimension 1, counted from zero: 4 expected, 3
  // in the file.
  EXPECT_EQ(std::tuple(s.expectedSize, s.actualSize, s.dimension), std::tuple(4, 3, 1));
  EXPECT_EQ(s.filePath, f23);

  const std::string f2 = doubles(IdxElementType::Float64, {2}, {1, 2}, "f2.idx");
  struct Case {
    std::string path;
    SV type;
    std::vector<std::int64_t> carried;
  };
  // Covers a file with too few or too many dimensions for its type, and a type whose dimensions
  // are a variable. The error carries all the file's dimensions, even where an outer list had
  // already accounted for the first.
  const std::vector<Case> dimsCases{
      {f2, ratT({2, 3}), {2}},
      {f23, ratT({2}), {2, 3}},
      {ints(IdxElementType::UnsignedByte, {3, 2}, {1, 2, 3, 4, 5, 6}, "u32.idx"), listType(natType()), {3, 2}},
      {ints(IdxElementType::Int32, {3, 2}, {1, 2, 3, 4, 5, 6}, "i32.idx"), listType(indexType(10)), {3, 2}},
      {f2, vectorOf(vectorOf(ratT({}), 2), 2), {2}},
      {f2, ratTensor(SV::VBoundVar(Lv(0))), {2}},
  };
  for (const Case& c : dimsCases) {
    // Calls the parser directly because read has no way to pass the second argument of glued; the
    // last case has a bound variable in its type.
    auto e = compileErrorOf([&] { parseDataset(logger, state, {{"d", c.path}}, site("d"), glued(c.type, 1)); });
    ASSERT_TRUE(e && e->as<errors::DatasetDimensionsMismatch>()) << c.path << " " << (e ? show(*e) : "");
    EXPECT_EQ(e->as<errors::DatasetDimensionsMismatch>()->actualDims, c.carried);
  }

  const std::string u3 = ints(IdxElementType::UnsignedByte, {3}, {1, 2, 3}, "u3.idx");
  const std::string f3 = doubles(IdxElementType::Float32, {3}, {1, 2, 3}, "f3.idx");
  const std::string i3 = ints(IdxElementType::Int32, {3}, {1, 2, 3}, "i3.idx");
  struct KindCase {
    std::string path;
    SV type;
    std::string found;
  };
  // The file's element type decides, not its values: 1, 2, 3 stored as floats are refused as
  // naturals, and stored as integers they are refused as rationals. In the last case the index
  // size is a parameter instead of a number.
  const std::vector<KindCase> kindCases{
      {u3, ratT({3}), "Int"},
      {f3, natT({3}), "Rat"},
      {u3, boolTensor(dims(std::vector<std::int64_t>{3})), "Int"},
      {f3, boolTensor(dims(std::vector<std::int64_t>{3})), "Rat"},
      {i3, indexTensor(nat(10), dims(std::vector<std::int64_t>{3})), "Int"},
      {i3, vectorOf(indexType(param("m")), 3), "Int"},
  };
  for (const KindCase& c : kindCases) {
    auto e = failure(c.path, c.type);
    ASSERT_TRUE(e && e->as<errors::DatasetTypeMismatch>()) << c.path << " " << (e ? show(*e) : "");
    EXPECT_EQ(platform::layoutAsText(e->as<errors::DatasetTypeMismatch>()->actualElementType), c.found);
  }
  // Dimensions are checked before the element kind.
  auto first = failure(u3, boolTensor(dims(std::vector<std::int64_t>{4})));
  // This file is wrong in both ways, with 3 elements for 4 and integers for booleans, and the size
  // error is the one reported.
  ASSERT_TRUE(first && first->as<errors::DatasetDimensionSizeMismatch>());
}

TEST_F(DatasetTest, NaturalsAndIndices) {
  auto neg = failure(ints(IdxElementType::Int16, {3}, {3, -1, -7}), natT({3}));
  ASSERT_TRUE(neg && neg->as<errors::DatasetInvalidNat>());
  // Both -1 and -7 are invalid; the error reports the first in file order.
  EXPECT_EQ(neg->as<errors::DatasetInvalidNat>()->value, -1);

  // With size 10 the valid indices run from 0 to 9, and both ends are present.
  SV idx = read(ints(IdxElementType::Int32, {3}, {0, 4, 9}), vectorOf(indexType(10), 3));
  auto vec = matchIVecLiteral(idx);
  ASSERT_TRUE(vec);
  std::vector<std::optional<std::int64_t>> got;
  for (const SV& e : vec->vecLitElements) got.push_back(matchIIndexLiteral(e));
  EXPECT_EQ(got, (std::vector<std::optional<std::int64_t>>{0, 4, 9}));
  // The first bad value is one past the largest index and sits last in the file; the second is
  // below zero and sits first.
  for (auto [values, bad] : {std::pair{std::vector<std::int64_t>{0, 4, 10}, 10}, std::pair{std::vector<std::int64_t>{-1, 0, 0}, -1}}) {
    auto e = failure(ints(IdxElementType::Int32, {3}, values), vectorOf(indexType(10), 3));
    ASSERT_TRUE(e && e->as<errors::DatasetInvalidIndex>());
    EXPECT_EQ(e->as<errors::DatasetInvalidIndex>()->value, bad);
    EXPECT_EQ(e->as<errors::DatasetInvalidIndex>()->size, 10);
  }

  // A vector of naturals gives natural literals, not rank-0 tensors.
  auto nats = matchIVecLiteral(read(ints(IdxElementType::UnsignedByte, {3}, {7, 8, 9}), vectorOf(natType(), 3)));
  ASSERT_TRUE(nats);
  EXPECT_EQ(matchINatLiteral(nats->vecLitElements[2]), 9);
}

TEST_F(DatasetTest, EmptyAndTopLevelShapes) {
  // No rows, but the file still declares a row size of 3, which agrees with the element type.
  // Nothing is left to convert.
  const std::string empty = doubles(IdxElementType::Float64, {0, 3}, {});
  SV list = read(empty, listType(ratT({3})));
  // A list of length zero is the empty list constructor, while a vector of length zero below is a
  // literal with no elements.
  EXPECT_TRUE(matchINil(list));
  auto vec = matchIVecLiteral(read(empty, vectorOf(ratT({3}), 0)));
  ASSERT_TRUE(vec);
  EXPECT_TRUE(vec->vecLitElements.empty());

  // The parameter noted is n, but the type uses m. Only a noted parameter can take its size from
  // the file, so m is refused even though another one is inferable.
  state.noteInferableParameter(noProvenance, syntax::userIdentifier("n"), glued(natType()));
  auto variable = failure(empty, vectorType(ratType(), param("m")));
  ASSERT_TRUE(variable && variable->as<errors::DatasetVariableSizeTensor>());
  // A bare natural is not a container. That is reported as a developer error, since type-checking
  // should have refused it before any file was read.
  EXPECT_EQ(devErrorText(failure(empty, natType())),
            "Invalid dataset type 'NatType' should have been caught during type-checking");
}

TEST_F(DatasetTest, InferableSizesAreRecordedThenCompared) {
  const Identifier n = syntax::userIdentifier("n");
  state.noteInferableParameter(noProvenance, n, glued(natType()));
  const SV type = vectorType(ratT({}), param("n"));
  const std::vector<double> five(5, 1.0), six(6, 1.0);
  // Nothing is known about n yet, so this read records 5 with a as its source.
  read(doubles(IdxElementType::Float64, {5}, five, "a.idx"), type, "a");
  // The same size again is accepted and doesn't replace the record: the source checked below is
  // still a.
  read(doubles(IdxElementType::Float64, {5}, five, "b.idx"), type, "b");
  const auto& solution = state.getInferableParameterContext().at(n).solution;
  ASSERT_TRUE(solution);
  EXPECT_EQ(solution->site.identifier, syntax::userIdentifier("a"));
  EXPECT_EQ(solution->value, 5);

  // A size of 6 contradicts the recorded 5. The error names both datasets with their values, the
  // earlier one first.
  auto e = failure(doubles(IdxElementType::Float64, {6}, six, "c.idx"), type, "c");
  ASSERT_TRUE(e && e->as<errors::InferableParameterContradictory>());
  const auto& c = *e->as<errors::InferableParameterContradictory>();
  EXPECT_EQ(c.parameter, n);
  EXPECT_EQ(std::tuple(c.first.site.identifier, c.first.resource, c.first.value),
            std::tuple(syntax::userIdentifier("a"), ExternalResource::Dataset, std::int64_t{5}));
  EXPECT_EQ(std::tuple(c.second.site.identifier, c.second.value), std::tuple(syntax::userIdentifier("c"), std::int64_t{6}));
}

TEST_F(DatasetTest, NaturalLeavesShareOneArray) {
  const std::int64_t rows = 5000, cols = 784;
  std::vector<std::int64_t> values(static_cast<std::size_t>(rows * cols));
  // Keeps each value between 0 and 255, the range of an unsigned byte.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int64_t>(i % 256);
  SV v = read(ints(IdxElementType::UnsignedByte, {rows, cols}, values), vectorOf(natT({cols}), rows));
  auto vec = matchIVecLiteral(v);
  ASSERT_TRUE(vec);
  ASSERT_EQ(vec->vecLitElements.size(), static_cast<std::size_t>(rows));
  auto first = matchINatTensor(vec->vecLitElements.front());
  auto last = matchINatTensor(vec->vecLitElements.back());
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->storage(), last->storage());
  // The index counts within the row, not within the shared array. The last of the 3920000 values
  // is 3919999 % 256 = 127, while position 783 of the whole data would give 15.
  EXPECT_EQ(last->stored(783), values.back());
}

}  // namespace
}  // namespace quorlan::resourcetest
