/*
 * Runs the fenced examples of docs/language.md through the parser and elaborator, so that the
 * reference and the implementation have to agree. Each block is collected with its line number and
 * expected error kind, then parsed; it must succeed or fail with that kind. The kinds met are
 * gathered and checked against the alternatives of ParseError, so a new error kind needs an
 * example in the reference.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Syntax/Parse/SyntaxTestSupport.hpp"

namespace quorlan::syntax {
namespace {

using testing::describe;
using testing::parseProgram;
using testing::readSourceFile;

struct Block {
  int line = 0;           // where the block starts in the file
  std::string expected;   // the error kind it must fail with, or empty
  std::string text;
};

// The fenced `qlx` blocks of the reference; "```qlx error=Kind" marks a failing example.
std::vector<Block> qlxBlocks(const std::string& markdown) {
  std::vector<Block> blocks;
  std::istringstream in(markdown);
  std::string line;
  int number = 0;
  Block* open = nullptr;
  while (std::getline(in, line)) {
    ++number;
    if (open) {
      if (line == "```") {
        open = nullptr;
      } else {
        open->text += line + "\n";
      }
    } else if (line.rfind("```qlx", 0) == 0) {
      blocks.push_back(Block{number, "", ""});
      const std::string info = line.substr(6);
      const std::size_t at = info.find("error=");
      // The kind is everything after the equals sign up to the end of the line, so trailing text
      // or blanks would become part of it.
      if (at != std::string::npos) blocks.back().expected = info.substr(at + 6);
      // This pointer into the vector stays valid because a new block is pushed only while no block
      // is open.
      open = &blocks.back();
    }
  }
  EXPECT_EQ(open, nullptr) << "unterminated block";
  return blocks;
}

TEST(LanguageReference, EveryExampleBehavesAsMarked) {
  const std::vector<Block> blocks = qlxBlocks(readSourceFile("docs/language.md"));
  ASSERT_FALSE(blocks.empty());
  std::set<std::string> kinds;
  for (const Block& b : blocks) {
    const ParseResult<GenericProg<Expr>> r = parseProgram(b.text);
    if (b.expected.empty()) {
      EXPECT_EQ(r.index(), 0u) << "docs/language.md:" << b.line << ": " << describe(r);
    } else {
      ASSERT_EQ(r.index(), 1u) << "docs/language.md:" << b.line << " should fail with " << b.expected;
      EXPECT_EQ(parseErrorKindName(parseErrorKind(std::get<1>(r))), b.expected)
          << "docs/language.md:" << b.line << ": " << describe(r);
      kinds.insert(b.expected);
    }
  }
  // Every kind of error has its example.
  for (std::size_t k = 0; k < std::variant_size_v<ParseError>; ++k)
    EXPECT_TRUE(kinds.count(parseErrorKindName(k))) << "no example of " << parseErrorKindName(k);
}

}  // namespace
}  // namespace quorlan::syntax
