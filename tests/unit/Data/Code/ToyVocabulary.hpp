#pragma once
// A toy builtin vocabulary of three builtins, to exercise expressions over a vocabulary other than
// the standard one. Its expressions are instantiated in ToyVocabulary.cpp.

#include <cstdint>
#include <string>

#include "Data/Code/Expr.hpp"
#include "Data/Code/ExprBinary.hpp"

namespace quorlan::test {

enum class Toy : std::uint8_t { Plus, Twice, Id };

}  // namespace quorlan::test

namespace quorlan {

template <>
struct BuiltinTraits<test::Toy> {
  static std::uint64_t hash(const test::Toy& b) { return 1000 + static_cast<std::uint64_t>(b); }
  static std::string show(const test::Toy& b, int) {
    switch (b) {
      case test::Toy::Plus:
        return "Plus";
      case test::Toy::Twice:
        return "Twice";
      case test::Toy::Id:
        return "Id";
    }
    return "?";
  }
};

static_assert(Vocabulary<test::Toy>);
static_assert(!EncodableVocabulary<test::Toy>);
static_assert(EncodableVocabulary<Builtin>);

}  // namespace quorlan

namespace quorlan::test {

using T = Expr<Toy>;

// The toy codec: one byte per builtin, 'P', 'T' or 'I'.
BuiltinCodec<Toy> toyCodec();

}  // namespace quorlan::test
