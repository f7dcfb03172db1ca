/*
 * Instantiates the expression encoder and decoder for the standard vocabulary and gives callers a
 * pair that needs no codec argument.
 */
#include "Data/Code/ExprBinary.hpp"

#include "Data/Code/ExprBinaryImpl.hpp"

namespace quorlan {

namespace detail {
std::size_t minProvenanceBytes() {
  // Measured once by encoding `noProvenance` into a scratch writer, so the minimum follows the
  // syntax library's format instead of a hard-coded number.
  static const std::size_t bytes = [] {
    platform::ByteWriter w;
    syntax::encode(w, noProvenance);
    return w.bytes().size();
  }();
  return bytes;
}
}  // namespace detail

QUORLAN_INSTANTIATE_EXPR_BINARY(Builtin)

namespace {
const BuiltinCodec<Builtin>& standardCodec() {
  // Built on first use and then shared by both directions, so no call rebuilds the `std::function`
  // pair.
  static const BuiltinCodec<Builtin> codec = defaultBuiltinCodec<Builtin>();
  return codec;
}
}  // namespace

void encodeExpr(platform::ByteWriter& w, const Expr<Builtin>& e) { encodeExpr(w, e, standardCodec()); }

Expr<Builtin> decodeExpr(platform::ByteReader& r) { return decodeExpr(r, standardCodec()); }

}  // namespace quorlan
