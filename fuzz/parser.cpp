// The .qlx reader: lexer, parser and elaborator, on a whole program and on a lone expression.
// Neither throws: every failure is a returned ParseError, whose message is built here too.

#include <memory>
#include <string>
#include <variant>

#include "Syntax/Parse/Elaborate.hpp"
#include "Syntax/Parse/Parser.hpp"
#include "Target.hpp"

namespace quorlan::fuzz {
namespace {

int parseText(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = asText(data, size);
  static const syntax::Origin* const origin = syntax::mkOrigin({syntax::User{}}, "spec.qlx");

  // The debug form reads every field of an error, so a message built from freed or unset data shows.
  const auto show = [](const auto& result) {
    if (const auto* error = std::get_if<syntax::ParseError>(&result)) syntax::showParseError(*error);
  };
  const syntax::ParseResult<syntax::RawProg> prog = syntax::readAndParseProg(*origin, text);
  show(prog);
  if (const auto* raw = std::get_if<syntax::RawProg>(&prog)) {
    show(syntax::traverseDecls([&](const syntax::RawDecl& decl) { return syntax::elaborateDecl(*origin, decl); },
                               *raw));
  }
  const syntax::ParseResult<syntax::RawExprPtr> expr = syntax::readExpr(text);
  show(expr);
  if (const auto* raw = std::get_if<syntax::RawExprPtr>(&expr)) show(syntax::elabExpr(*origin, *raw));
  return 0;
}

}  // namespace
}  // namespace quorlan::fuzz

QUORLAN_FUZZ_TARGET("parser", quorlan::fuzz::parseText)
