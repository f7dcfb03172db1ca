#pragma once
// Elaboration: the raw syntax tree to the named tree and declarations that scope checking takes.
//
// Overloaded surface forms become type-class operations applied to their explicit operands
// (the type checker inserts the rest); sugar (chains of comparisons, folded binders, list
// literals, definitions with arguments) is unfolded. Nothing throws: a bad declaration gives a
// `ParseError`. Long chains are folded in loops.

#include "Syntax/Decl.hpp"
#include "Syntax/Expr.hpp"
#include "Syntax/Parse/ParseError.hpp"
#include "Syntax/Parse/RawSyntax.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan::syntax {

// One declaration, under the origin of its text. Checks, in this order: annotation options,
// sort annotations, the definition's name, the presence of a definition, then the expressions.
ParseResult<GenericDecl<Expr>> elaborateDecl(const Origin& origin, const RawDecl& decl);

// One expression, with the origin stamped on every provenance.
ParseResult<Expr> elabExpr(const Origin& origin, const RawExpr& expr);
ParseResult<Expr> elabExpr(const Origin& origin, const RawExprPtr& expr);

// `traverseDecls` over the declarations of a raw program, in order: when f returns a
// std::variant<D, Err> (such as `elaborateDecl`'s result) the first failure stops the walk and is
// returned, otherwise the results are collected.
template <class F>
auto traverseDecls(F&& f, const RawProg& prog) {
  using Res = std::decay_t<decltype(f(prog.decls.front()))>;
  using SR = detail::StepResult<Res>;
  if constexpr (SR::failable) {
    using D = typename SR::Value;
    using Out = typename SR::template Lift<std::vector<D>>;
    std::vector<D> out;
    out.reserve(prog.decls.size());
    for (const RawDecl& d : prog.decls) {
      Res r = f(d);
      if (SR::failed(r)) return Out{SR::failure(r)};
      out.push_back(SR::take(r));
    }
    return Out{std::move(out)};
  } else {
    std::vector<Res> out;
    out.reserve(prog.decls.size());
    for (const RawDecl& d : prog.decls) out.push_back(f(d));
    return out;
  }
}

}  // namespace quorlan::syntax
