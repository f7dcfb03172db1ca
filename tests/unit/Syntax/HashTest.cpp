// Structural hashes of rationals: the texts of the canonical fraction's numerator and denominator
// in base 16, whatever the size of the numbers.

#include <gtest/gtest.h>

#include <string>

#include "Syntax/Hash.hpp"

namespace quorlan::syntax::hashtest {
namespace {

TEST(RationalHash, TheTextsOfTheCanonicalFraction) {
  mpz_class big;
  mpz_ui_pow_ui(big.get_mpz_t(), 7, 400);  // more than 128 base-16 digits
  // Numbers of one limb take a short road: its edges (0, 15, 16, the largest limb and one past
  // it, with either sign) must give the same texts as the long one.
  const mpz_class largestLimb("ffffffffffffffff", 16);
  const mpz_class twoLimbs("10000000000000000", 16);
  const mpq_class cases[] = {mpq_class(0),          mpq_class(1, 255),
                             mpq_class(-3, 4),      mpq_class(6, 8),
                             mpq_class(big, 3),     mpq_class(-1, big),
                             mpq_class(15, 16),     mpq_class(-16, 15),
                             mpq_class(largestLimb), mpq_class(-largestLimb, largestLimb - 2),
                             mpq_class(twoLimbs, 3), mpq_class(-twoLimbs, largestLimb)};
  for (const mpq_class& q : cases) {
    StructuralHasher fromTexts;
    fromTexts.text(q.get_num().get_str(16)).text(q.get_den().get_str(16));
    StructuralHasher hashed;
    hashInto(hashed, q);
    EXPECT_EQ(hashed.value(), fromTexts.value()) << q.get_str();
  }
}

}  // namespace
}  // namespace quorlan::syntax::hashtest
