#pragma once

// The encoding of standard builtins inside typed object files: by stable name, never by position
// in the enumeration, so that a reordered or extended enumeration can never make old bytes mean
// another builtin.
//
//   a builtin without literal payload   its debug name, e.g. "BuiltinFunction (Add AddNat)"
//   a literal                           "BuiltinConstructor IndexLiteral" (or NatLiteral,
//                                       BoolTensorLiteral, NatTensorLiteral, RatTensorLiteral),
//                                       then the value: an index or natural as a variable-length
//                                       integer, a tensor in the syntax library's encoding
//
// A name is written out once per stream, as 0 and its byte-counted UTF-8 text, and joins the
// stream's table of names; later it is its number in that table plus one (a variable-length
// integer). An unknown name, or a number not yet in the table, fails to decode.

#include <span>
#include <string_view>
#include <vector>

#include "Data/Code/ExprBinary.hpp"
#include "Platform/Binary.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan {

// A builtin whose name is not in the table (an enumeration extended without this table) is a
// developer error, so that the writer never stores a name the reader cannot read back.
void encodeBuiltinByName(platform::ByteWriter& writer, const syntax::Builtin& builtin);
syntax::Builtin decodeBuiltinByName(platform::ByteReader& reader);

// Every builtin without literal payload, each once: the names the reader accepts.
const std::vector<syntax::Builtin>& builtinsStoredByName();

// The stored name of each builtin of `builtinsStoredByName`, in the same order.
std::span<const std::string_view> builtinStoredNames();

// The expression codec that stores builtins by name.
const BuiltinCodec<syntax::Builtin>& objectFileBuiltinCodec();

}  // namespace quorlan
