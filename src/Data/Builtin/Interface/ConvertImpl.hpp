#pragma once
// Definitions of the generic conversion; included only by the files that instantiate it.

#include "Data/Builtin/Interface/Convert.hpp"
#include "Data/Code/ExprTraverse.hpp"

namespace quorlan {

template <Vocabulary S, Vocabulary T>
  requires ConvertableBuiltin<S, T>
Expr<T> convertExprBuiltins(const Expr<S>& e) {
  return mapBuiltins<S, T>(
      [](const Provenance& p, const S& b, std::vector<ExprArg<T>> args) -> Expr<T> {
        Expr<T> converted = convertBuiltin<T>(p, b);
        if (args.empty()) return converted;
        // `normApp` appends to the arguments of a converted application instead of nesting it.
        return normApp(converted, std::move(args));
      },
      e);
}

}  // namespace quorlan
