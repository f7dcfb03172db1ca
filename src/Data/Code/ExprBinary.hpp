#pragma once
// The byte encoding of expressions inside typed object files: one tag byte naming the constructor
// (its position, 0 to 11), then the constructor's fields in order. Provenances, binders,
// arguments, identifiers and field names are written by the syntax library's encoders (compact
// forms that refer back to what the stream already holds), the expressions they hold by this
// encoding; an application's arguments as a variable-length count and the arguments; the builtin
// by the vocabulary's codec; indices, levels, metas and universe levels as 8-byte big-endian
// integers; a hole's name as its UTF-8 byte count (8 bytes) and bytes; a record's fields as an
// 8-byte count and (field name, expression) pairs.
//
// Decoding reads exactly one expression and leaves the rest of the input. It checks the tags, the
// counts and lengths against the bytes left, that an application has arguments, and that a hole's
// name is UTF-8; indices, levels and metas are taken as they stand. A failure throws
// `platform::DecodeError` and no partial expression is returned. Nesting deeper than
// `exprDecodeDepthLimit` fails instead of exhausting the stack.

#include <cstddef>
#include <functional>

#include "Data/Code/Expr.hpp"
#include "Platform/Binary.hpp"

namespace quorlan {

// The vocabulary's part of the encoding, supplied by the caller.
template <Vocabulary B>
struct BuiltinCodec {
  std::function<void(platform::ByteWriter&, const B&)> encode;
  std::function<B(platform::ByteReader&)> decode;
};

// The codec of a vocabulary's `BuiltinTraits`.
template <EncodableVocabulary B>
BuiltinCodec<B> defaultBuiltinCodec() {
  return {[](platform::ByteWriter& w, const B& b) { BuiltinTraits<B>::encode(w, b); },
          [](platform::ByteReader& r) { return BuiltinTraits<B>::decode(r); }};
}

// How deep expressions may nest when decoded: well above the nesting the passes are tested with
// (10,000), and about a third of the default 8 MiB stack at the deepest. The outermost
// `decodeExpr` on a reader (one not inside another nested decoder) sets the reader's depth limit
// to this value.
inline constexpr std::size_t exprDecodeDepthLimit = 15000;

template <Vocabulary B>
void encodeExpr(platform::ByteWriter& w, const Expr<B>& e, const BuiltinCodec<B>& codec);
template <Vocabulary B>
Expr<B> decodeExpr(platform::ByteReader& r, const BuiltinCodec<B>& codec);

// The pair for the standard vocabulary, in the shape the syntax library's encoders call back.
void encodeExpr(platform::ByteWriter& w, const Expr<Builtin>& e);
Expr<Builtin> decodeExpr(platform::ByteReader& r);

}  // namespace quorlan
