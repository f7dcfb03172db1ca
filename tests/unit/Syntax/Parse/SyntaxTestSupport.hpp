#pragma once
// Helpers shared by the tests of the lexer, parser, elaborator and printers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>

#include "Syntax/Parse/Elaborate.hpp"
#include "Syntax/Parse/Parser.hpp"
#include "Syntax/Print/Print.hpp"

namespace quorlan::syntax::testing {

inline Origin userOrigin() { return Origin{{User{}}, "spec.qlx"}; }
inline Origin stdOrigin() { return Origin{{StdLib{}}, "std.qlx"}; }

// A file of the source tree, by its path from the repository root.
inline std::string readSourceFile(const std::string& relative) {
  const std::filesystem::path root =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path().parent_path();
  std::ifstream in(root / relative, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

template <class T>
std::string describe(const ParseResult<T>& r) {
  return r.index() == 1 ? showParseError(std::get<1>(r)) : "success";
}

// The whole road from text to declarations: parse, then elaborate each declaration in order.
inline ParseResult<GenericProg<Expr>> parseProgram(std::string_view text,
                                                   const Origin& origin = userOrigin()) {
  ParseResult<RawProg> raw = readAndParseProg(origin, text);
  if (raw.index() == 1) return std::get<1>(raw);
  return traverseDecls([&](const RawDecl& d) { return elaborateDecl(origin, d); }, std::get<0>(raw));
}

// One expression: read, then elaborate.
inline ParseResult<Expr> parseExpr(std::string_view text, const Origin& origin = userOrigin()) {
  ParseResult<RawExprPtr> raw = readExpr(text);
  if (raw.index() == 1) return std::get<1>(raw);
  return elabExpr(origin, std::get<0>(raw));
}

// The expression, or a test failure.
inline Expr exprOf(std::string_view text) {
  ParseResult<Expr> r = parseExpr(text);
  if (r.index() == 1) {
    ADD_FAILURE() << "could not read '" << text << "': " << describe(r);
    return mkHoleExpr(noProvenance, "<failed>");
  }
  return std::get<0>(r);
}

inline std::string externalText(const Expr& e) { return layoutAsText(printExternal(e)); }
inline std::string internalText(const Expr& e) { return layoutAsText(printInternal(e)); }

}  // namespace quorlan::syntax::testing
