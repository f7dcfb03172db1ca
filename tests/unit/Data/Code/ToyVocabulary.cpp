/*
 * Instantiates the expression, substitution and binary templates for the toy vocabulary, and
 * defines the codec that turns each builtin into one byte and back.
 */
#include "ToyVocabulary.hpp"

#include "Data/Code/ExprBinaryImpl.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Data/Code/ExprSubstImpl.hpp"

namespace quorlan {

QUORLAN_INSTANTIATE_EXPR(test::Toy)
QUORLAN_INSTANTIATE_EXPR_SUBST(test::Toy)
QUORLAN_INSTANTIATE_EXPR_BINARY(test::Toy)

}  // namespace quorlan

namespace quorlan::test {

BuiltinCodec<Toy> toyCodec() {
  // The letters follow the enumerators: Twice has value 1 and gives 'T'. Reordering either one
  // would break the match with the reader.
  return {[](platform::ByteWriter& w, const Toy& b) { w.byte(static_cast<std::uint8_t>("PTI"[static_cast<int>(b)])); },
          [](platform::ByteReader& r) {
            switch (r.byte()) {
              case 'P':
                return Toy::Plus;
              case 'T':
                return Toy::Twice;
              case 'I':
                return Toy::Id;
              default:
                platform::ByteReader::fail("not a toy builtin");
            }
          }};
}

}  // namespace quorlan::test
