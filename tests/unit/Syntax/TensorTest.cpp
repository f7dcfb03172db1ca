/*
 * Exercises tensor operations on the two forms a tensor can take: dense, with a list of elements,
 * and constant, with one value for the whole shape. The tests fix which form an operation returns,
 * because equality tells the forms apart even when their elements agree. Many inputs come from
 * iota, where an element equals its row-major position, so an expected list shows directly which
 * elements were picked. Further tests cover shape and index checks, which raise DeveloperError,
 * and printing.
 */
#include <gtest/gtest.h>

#include "Platform/Exceptions.hpp"
#include "Syntax/Pretty.hpp"
#include "Syntax/Rational.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan::syntax {
namespace {

using I = std::int64_t;

Tensor<I> iota(TensorShape shape) {
  std::vector<I> xs;
  // Starting the product at 1 gives the empty shape one element, while a zero dimension gives
  // none: {2, 3} holds 0 to 5, {0, 4} holds nothing.
  I n = 1;
  for (I d : shape) n *= d;
  for (I i = 0; i < n; ++i) xs.push_back(i);
  return fromVector(std::move(shape), std::move(xs));
}

// The form is checked first, so constantValue is read from constant tensors alone.
bool isScalar(const Tensor<I>& t, I v) { return t.isConstant() && t.rank() == 0 && t.constantValue() == v; }

TEST(Tensor, ScalarResultsStayConstantScalars) {
  Tensor<I> s = ZeroDimTensor<I>(3);
  EXPECT_TRUE(isScalar(mapTensor([](I x) { return x + 1; }, s), 4));
  EXPECT_TRUE(isScalar(zipWithTensor([](I x, I y) { return x * y; }, s, ZeroDimTensor<I>(5)), 15));
  EXPECT_TRUE(isScalar(foldTensor([](I acc, I x) { return acc + x; }, ZeroDimTensor<I>(10), s), 13));
  // The result is constant even though the element was taken out of a dense tensor.
  EXPECT_TRUE(isScalar(at(iota({3}), 2), 2));
  EXPECT_TRUE(isScalar(fromVector<I>({}, {7}), 7));
}

TEST(Tensor, ConstantFormIsKeptWhenAllInputsAreConstant) {
  Tensor<I> c = ConstantTensor<I>({3, 2}, 4);
  // Indexing drops the first dimension, so a row of shape {3, 2} has shape {2}.
  Tensor<I> row = at(c, 1);
  EXPECT_TRUE(row.isConstant());
  EXPECT_EQ(row.shape(), (TensorShape{2}));
  EXPECT_TRUE(mapTensor([](I x) { return -x; }, c).isConstant());
  EXPECT_TRUE(zipWithTensor([](I x, I y) { return x + y; }, c, c).isConstant());
  // A constant meets a dense tensor: dense result, constant repeated.
  Tensor<I> mixed = zipWithTensor([](I x, I y) { return x + y; }, c, iota({3, 2}));
  EXPECT_TRUE(mixed.isDense());
  EXPECT_EQ(toVector(mixed), (std::vector<I>{4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(stack({2}, std::vector<Tensor<I>>{at(c, 0), at(c, 1)}).isConstant());
  // Both parts are constant but hold 1 and 2, so no single value could stand for the stack.
  EXPECT_TRUE(stack<I>({}, {ZeroDimTensor<I>(1), ZeroDimTensor<I>(2)}).isDense());
  // Folding a constant tensor counts every element it stands for.
  EXPECT_TRUE(isScalar(foldTensor([](I acc, I x) { return acc + x; }, ZeroDimTensor<I>(0), c), 24));
}

TEST(Tensor, UnstackThenStackIsIdentityOnDenseTensors) {
  for (TensorShape shape : {TensorShape{2, 3}, TensorShape{0, 4}, TensorShape{3}}) {
    Tensor<I> t = iota(shape);
    std::vector<Tensor<I>> parts = unstack(t);
    ASSERT_EQ(parts.size(), static_cast<std::size_t>(shape[0]));
    // The sub-shape is passed separately because {0, 4} unstacks into an empty list, which leaves
    // no part to read {4} from.
    TensorShape sub(shape.begin() + 1, shape.end());
    EXPECT_EQ(stack(sub, parts), t) << showTensor(t);
  }
  // Sub-tensors of a dense tensor are views of its storage.
  Tensor<I> big = iota({2, 3});
  Tensor<I> second = at(big, 1);
  EXPECT_EQ(second.storage(), big.storage());
  EXPECT_EQ(toVector(second), (std::vector<I>{3, 4, 5}));
  // Indices into a view count from its own start: the second row begins at element 3, so index 2
  // is element 5.
  EXPECT_EQ(at(second, 2).constantValue(), 5);
}

TEST(Tensor, FoldMapVisitsRowMajorAndCombinesLevelsInOrder) {
  std::string visited;
  // The combining function receives the shape of the parts it joins. Joining the scalars of a row
  // gives rank 0, `(0:012)`, and joining the two rows gives rank 1.
  std::string folded = foldMapTensor(
      [&](I x) {
        visited += std::to_string(x);
        return std::to_string(x);
      },
      [](const TensorShape& sub, std::vector<std::string> parts) {
        std::string out = "(";
        out += std::to_string(sub.size());
        out += ":";
        for (const auto& p : parts) out += p;
        return out + ")";
      },
      iota({2, 3}));
  EXPECT_EQ(visited, "012345");
  EXPECT_EQ(folded, "(1:(0:012)(0:345))");
  // A scalar has no level to combine, so the function returning -1 has no effect and 9 comes
  // through.
  EXPECT_EQ(foldMapTensor([](I x) { return x; }, [](const TensorShape&, std::vector<I>) { return I(-1); },
                          ZeroDimTensor<I>(9)),
            9);
}

TEST(Tensor, TraverseStopsAtTheFirstFailure) {
  int calls = 0;
  auto half = [&](I x) -> std::optional<I> {
    ++calls;
    if (x % 2) return std::nullopt;
    return x / 2;
  };
  EXPECT_FALSE(traverseTensor(half, iota({4})).has_value());
  // Element 0 is halved, element 1 is odd and fails, and 2 and 3 are not visited.
  EXPECT_EQ(calls, 2);
  auto ok = traverseTensor(half, fromVector<I>({2}, {2, 4}));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(toVector(*ok), (std::vector<I>{1, 2}));
}

TEST(Tensor, EqualityAndOrderingAreStructural) {
  EXPECT_EQ(iota({2, 2}), iota({2, 2}));
  EXPECT_NE(iota({4}), iota({2, 2}));
  // Same elements, different form: unequal; dense orders first.
  EXPECT_NE(fromVector<I>({2}, {1, 1}), ConstantTensor<I>({2}, 1));
  EXPECT_LT(fromVector<I>({2}, {1, 1}), ConstantTensor<I>({2}, 1));
  EXPECT_LT(fromVector<I>({2}, {1, 2}), fromVector<I>({2}, {1, 3}));
  // Shapes are compared before elements: {1} comes before {2} although 9 is greater than 0.
  EXPECT_LT(fromVector<I>({1}, {9}), fromVector<I>({2}, {0, 0}));
}

TEST(Tensor, IndicesFlattenAndShow) {
  // Row-major position: 1 * 3 + 2 = 5.
  EXPECT_EQ(flattenIndices({2, 3}, {1, 2}), 5);
  EXPECT_EQ(flattenIndices({}, {}), 0);
  EXPECT_EQ(showTensorIndices({0, 1}), "!0!1");
  EXPECT_EQ(showTensorIndices({}), "");
  // The mark before each index keeps `!1!11` and `!11!1` apart; without it both would read 111.
  EXPECT_NE(showTensorIndices({1, 11}), showTensorIndices({11, 1}));
}

TEST(Tensor, EmptyShapeWithoutElementIsTheEmptyTensor) {
  // One element with the empty shape makes a constant scalar; no element makes this separate,
  // dense value.
  Tensor<I> e = fromVector<I>({}, {});
  EXPECT_TRUE(e.isDense());
  EXPECT_TRUE(toVector(e).empty());
  EXPECT_EQ(e, fromVector<I>({}, {}));
  EXPECT_EQ(layoutAsText(prettyTensor(e)), "[]");
}

TEST(Tensor, BrokenInvariantsAreDeveloperErrors) {
  // Just DeveloperError is caught; another exception would escape and fail the test. Matching a
  // fragment leaves the rest of the message free to change.
  auto raises = [](auto&& f, const std::string& fragment) {
    try {
      f();
      ADD_FAILURE() << "no error for " << fragment;
    } catch (const platform::DeveloperError& e) {
      EXPECT_NE(e.displayText().find(fragment), std::string::npos) << e.displayText();
    }
  };
  raises([] { fromVector<I>({2, 2}, {1, 2, 3}); }, "fromVector: shape [2, 2] needs 4 elements, got 3");
  raises([] { zipWithTensor([](I a, I b) { return a + b; }, iota({2}), iota({3})); }, "zipWithTensor");
  raises([] { at(iota({3}), 3); }, "at: index 3");
  raises([] { at(iota({3}), -1); }, "at: index -1");
  raises([] { unstack(ZeroDimTensor<I>(1)); }, "unstack");
  raises([] { flattenIndices({2, 3}, {1}); }, "flattenIndices");
  raises([] { flattenIndices({2, 3}, {1, 3}); }, "flattenIndices: index 3");
  // The element count would be 2^80, beyond 64 bits. The constant form needs one value whatever
  // its shape, but a list of elements needs that count.
  raises([] { toVector(ConstantTensor<I>({I(1) << 40, I(1) << 40}, 0)); }, "overflows");
  raises([] { stack<I>({2}, {iota({3})}); }, "stack");
}

TEST(TensorPrinting, NestedListsAndRationals) {
  Tensor<bool> b = fromVector<bool>({2, 2}, {true, false, false, true});
  EXPECT_EQ(layoutAsText(prettyTensor(b)), "[[True, False], [False, True]]");
  EXPECT_EQ(layoutAsText(prettyTensor(ZeroDimTensor(false))), "False");
  struct Row {
    mpq_class q;
    const char* text;
  };
  // A denominator with no prime factors but 2 and 5 gives a finite decimal, as 1/80 = 0.0125;
  // others stay fractions, as 1/3. Whole numbers keep a `.0`.
  for (const Row& r : {Row{mpq_class(1, 2), "0.5"}, Row{mpq_class(3), "3.0"}, Row{mpq_class(-5, 4), "-1.25"},
                       Row{mpq_class(1, 3), "1/3"}, Row{mpq_class(-2, 3), "-2/3"}, Row{mpq_class(0), "0.0"},
                       Row{mpq_class(1, 80), "0.0125"}, Row{mpq_class(-1, 1000), "-0.001"}}) {
    EXPECT_EQ(layoutAsText(prettyRational(r.q)), r.text);
  }
  EXPECT_EQ(showTensor(fromVector<I>({2}, {1, 2})), "Tensor [2] [1,2]");
  EXPECT_EQ(showTensor(ZeroDimTensor(true)), "ConstantTensor [] True");
  // With 11 as second argument the whole text is wrapped in parentheses, which the two calls above
  // do without.
  EXPECT_EQ(showTensor(ZeroDimTensor(mpq_class(-1, 2)), 11), "(ConstantTensor [] (-1/2))");
  // A long tensor breaks into the list layout, commas under the bracket.
  std::vector<mpq_class> many(30, mpq_class(1, 3));
  std::string laid = layoutAsText(prettyTensor(fromVector<mpq_class>({30}, many)));
  EXPECT_EQ(laid.substr(0, 6), "[ 1/3\n");
  EXPECT_NE(laid.find("\n, 1/3"), std::string::npos);
}

}  // namespace
}  // namespace quorlan::syntax
