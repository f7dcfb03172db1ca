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

// The common part of a node takes 16 bytes, so that the commonest nodes (applications, variables,
// metas over their context) fall into the allocator's 48- and 64-byte classes.
static_assert(sizeof(ExprNode<Builtin>) == 16);
static_assert(sizeof(ExprNodeOf<Builtin, node::UnsafeApp<Builtin>>) == 48);
static_assert(sizeof(ExprNodeOf<Builtin, node::BoundVar<Builtin>>) == 48);
static_assert(sizeof(ExprNodeOf<Builtin, node::Meta<Builtin>>) == 64);

}  // namespace quorlan
