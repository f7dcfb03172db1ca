#include "Data/Code/Expr.hpp"

#include "Data/Code/ExprImpl.hpp"
#include "Syntax/Encode.hpp"
#include "Syntax/Hash.hpp"

namespace quorlan {

namespace detail {
std::uint64_t identifierHash(const Identifier& id) { return syntax::hashOf(id); }
}  // namespace detail

std::uint64_t BuiltinTraits<Builtin>::hash(const Builtin& b) { return syntax::hashOf(b); }
std::string BuiltinTraits<Builtin>::show(const Builtin& b, int prec) { return syntax::showBuiltin(b, prec); }
void BuiltinTraits<Builtin>::encode(platform::ByteWriter& w, const Builtin& b) { syntax::encode(w, b); }
Builtin BuiltinTraits<Builtin>::decode(platform::ByteReader& r) { return syntax::decodeBuiltin(r); }

QUORLAN_INSTANTIATE_EXPR(Builtin)

}  // namespace quorlan
