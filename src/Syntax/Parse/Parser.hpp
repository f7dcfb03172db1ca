#pragma once
// Reading .qlx text into the raw syntax tree.
//
// `readAndParseProg` applies the layout rule (a declaration starts at column 1, its continuation
// lines are indented) and groups annotations with the next signature and a signature with the
// definition line after it. `readExpr` reads one expression with no layout rule. Neither throws:
// bad input gives a `ParseError` (kinds RawParseError, UnknownSymbol or MissingVariableNames).

#include <string_view>

#include "Syntax/Parse/ParseError.hpp"
#include "Syntax/Parse/RawSyntax.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan::syntax {

// The deepest nesting of brackets and of constructs inside operands that the parser accepts.
inline constexpr int maxNestingDepth = 1000;

ParseResult<RawProg> readAndParseProg(const Origin& origin, std::string_view text);

ParseResult<RawExprPtr> readExpr(std::string_view text);

}  // namespace quorlan::syntax
