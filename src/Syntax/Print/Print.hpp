#pragma once
// Printing the named tree as documents, in the external (surface) syntax or the internal one.
//
// `printExternal` inverts elaboration: a tree the elaborator built prints as .qlx text that
// elaborates back to an equal tree (operators infix with only the parentheses needed, folded
// binders, literals and list literals as written, declarations with their annotation lines).
// `printInternal` shows the tree as it is, for logs and internal errors: every argument with its
// brackets and "." for an irrelevant one, binders with their types, builtins by their debug form
// without the group, no folding and no sugar.
//
// Both walk the tree with an explicit work list: chains as long as the data make no deep
// recursion. `layoutAsText` (from the document engine) lays a document out at 80 columns.

#include "Platform/Doc.hpp"
#include "Syntax/Decl.hpp"
#include "Syntax/Expr.hpp"

namespace quorlan::syntax {

using platform::Doc;
using platform::layoutAsText;

Doc printExternal(const Expr& e);
Doc printExternal(const NamedArg& a);
Doc printExternal(const NamedBinder& b);
Doc printExternal(const GenericDecl<Expr>& d);

Doc printInternal(const Expr& e);
Doc printInternal(const NamedArg& a);
Doc printInternal(const NamedBinder& b);
Doc printInternal(const GenericDecl<Expr>& d);

}  // namespace quorlan::syntax
