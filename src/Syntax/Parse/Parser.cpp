/*
 * Parses lexed .qlx text into raw declarations or into a single raw expression. parseProgram cuts
 * the token list into items, each starting at a token in column 1, and setItem limits the other
 * methods to one item at a time, so that no declaration reads into the next. Expressions use two
 * operator stacks, while applications, atoms and binding forms are read by recursive descent.
 * Failures are thrown as `Failure` from any depth, and the two entry points at the end turn them
 * into `ParseError` values. The nesting counters are shared by all expressions that are open at
 * the same time.
 */
#include "Syntax/Parse/Parser.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Syntax/Parse/Lexer.hpp"
#include "Syntax/Parse/ParseSupport.hpp"

namespace quorlan::syntax {

namespace {

using lexer::Token;
using lexer::TokenKind;
using parse_support::Failure;

// Written without the "@", which parseAnnotation strips before it compares.
constexpr std::string_view knownAnnotations[] = {"network", "dataset", "parameter", "postulate",
                                                 "property"};

// The node is const once built, so its span must be final here; callers consume the closing token
// before they call this.
template <class N>
RawExprPtr mk(SrcSpan span, N node) {
  return std::make_shared<const RawExpr>(RawExpr{span, raw::Node{std::move(node)}});
}

// Where a binder list stands; it decides which binder forms are allowed.
enum class BinderPlace { Lambda, ForallT, Definition, Quantifier, Foreach, Let, TypeDecl };

// Elsewhere a brace ends the binder list without an error, and the caller then reports it as the
// wrong token after the list.
bool allowsBracedBinders(BinderPlace p) {
  return p == BinderPlace::Lambda || p == BinderPlace::ForallT || p == BinderPlace::Definition;
}

struct BinaryOp {
  int level = 0;
  bool arrow = false;
  // Means nothing when `arrow` is set; the table entry for `->` just fills it with `And`.
  raw::InfixOp op = raw::InfixOp::And;
};

// Precedence levels, loosest first; binding forms and `if` sit below all of them.
constexpr int arrowLevel = 1;
constexpr int impliesLevel = 2;
constexpr int orLevel = 3;
constexpr int andLevel = 4;
// Looser than the comparisons, so `not a == b` negates the whole comparison.
constexpr int notLevel = 5;
// All comparisons share this level, so `a <= b < c` becomes one node with three operands and two
// operators. Which mixtures are allowed is not decided in this parser.
constexpr int compareLevel = 6;
constexpr int consLevel = 7;
constexpr int addLevel = 8;
constexpr int mulLevel = 9;
// Tighter than `*` but looser than `!`: `-a * b` multiplies `-a` by b, while `-x ! i` negates `x !
// i`.
constexpr int negLevel = 10;
constexpr int atLevel = 11;

// An empty result ends the expression in pushBinary. This is how `.`, `=`, `:`, `in`, `then` and
// closing brackets stop an operand chain without being consumed.
std::optional<BinaryOp> binaryOp(const Token& t) {
  using raw::InfixOp;
  if (t.kind == TokenKind::Keyword) {
    if (t.text == "or") return BinaryOp{orLevel, false, InfixOp::Or};
    if (t.text == "and") return BinaryOp{andLevel, false, InfixOp::And};
    return std::nullopt;
  }
  if (t.kind != TokenKind::Symbol) return std::nullopt;
  struct Entry {
    std::string_view text;
    BinaryOp op;
  };
  // The `-` here is subtraction only. Negation is told apart by position: parseExpr asks
  // pushPrefix before an operand and pushBinary after one.
  static const Entry table[] = {
      {"->", {arrowLevel, true, InfixOp::And}},   {"=>", {impliesLevel, false, InfixOp::Implies}},
      {"<=", {compareLevel, false, InfixOp::Le}}, {"<", {compareLevel, false, InfixOp::Lt}},
      {">=", {compareLevel, false, InfixOp::Ge}}, {">", {compareLevel, false, InfixOp::Gt}},
      {"==", {compareLevel, false, InfixOp::Eq}}, {"!=", {compareLevel, false, InfixOp::Ne}},
      {"<=.", {compareLevel, false, InfixOp::PLe}}, {"<.", {compareLevel, false, InfixOp::PLt}},
      {">=.", {compareLevel, false, InfixOp::PGe}}, {">.", {compareLevel, false, InfixOp::PGt}},
      {"==.", {compareLevel, false, InfixOp::PEq}}, {"!=.", {compareLevel, false, InfixOp::PNe}},
      {"::", {consLevel, false, InfixOp::Cons}},  {"+", {addLevel, false, InfixOp::Add}},
      {"-", {addLevel, false, InfixOp::Sub}},     {"*", {mulLevel, false, InfixOp::Mul}},
      {"/", {mulLevel, false, InfixOp::Div}},     {"!", {atLevel, false, InfixOp::At}},
  };
  for (const Entry& e : table)
    if (e.text == t.text) return e.op;
  return std::nullopt;
}

// `if` counts as a binding form because its else branch, like the body of a quantifier, reaches as
// far to the right as it can.
bool isBindingKeyword(const Token& t) {
  if (t.isSymbol("\\")) return true;
  if (t.kind != TokenKind::Keyword) return false;
  return t.text == "forall" || t.text == "exists" || t.text == "foreach" || t.text == "forallT" ||
         t.text == "let" || t.text == "if";
}

bool isPrefixOp(const Token& t) { return t.isKeyword("not") || t.isSymbol("-"); }

// One entry of the operand stack. For an instance domain `span` includes the double braces while
// `expr` covers only the type inside, so the two spans differ.
struct Operand {
  RawExprPtr expr;  // for an instance domain: its type
  bool instance = false;
  SrcSpan span;
};

// An operator waiting for its right operand. `prefixOp` counts only when `prefix` is set, `infix`
// and `arrow` only when it is not.
struct PendingOp {
  bool prefix = false;
  int level = 0;
  bool arrow = false;
  raw::InfixOp infix = raw::InfixOp::And;
  raw::PrefixOp prefixOp = raw::PrefixOp::Not;
  SrcSpan span;
};

// The stacks of one parseExpr call. Right after an operand is pushed there is one operand more
// than there are binary operators; prefix operators do not change that count. reduce relies on
// this when it works out which operands belong to a chain.
struct OperatorStacks {
  std::vector<Operand> operands;
  std::vector<PendingOp> ops;
};

// Holds the position in the token list and the nesting counters for one text. After a thrown
// failure the counters may be left raised, so a parser is not used again; each entry point makes
// its own.
class Parser {
 public:
  Parser(const lexer::LexResult& lexed, std::string_view source)
      : tokens_(lexed.tokens), lexError_(lexed.error), source_(source) {}

  RawProg parseProgram();
  RawExprPtr parseWholeExpr();

 private:
  // A reference, so the `LexResult` must outlive the parser. The list never changes during
  // parsing, which is why methods may keep a `const Token&` to an opening token across nested
  // parses.
  const std::vector<Token>& tokens_;
  const std::optional<lexer::LexError>& lexError_;
  std::string_view source_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;  // one past the last token of the current item
  Token endToken_;       // what `peek` gives past the end of the item
  // Chooses between "end of input" and "end of the declaration" in messages.
  bool endIsTextEnd_ = true;
  // Levels opened by parseNested and not yet closed.
  int depth_ = 0;
  // Prefix operators pushed but not yet reduced, summed over all open operator stacks.
  int pendingPrefixes_ = 0;

  // ---- Token access -------------------------------------------------------------------------

  void setItem(std::size_t begin, std::size_t end) {
    // `end` must be a valid index, since `tokens_[end]` is read below: it is the first token of
    // the next item or the final `End`.
    pos_ = begin;
    end_ = end;
    endIsTextEnd_ = tokens_[end].kind == TokenKind::End;
    endToken_ = Token{};
    endToken_.kind = TokenKind::End;
    // Past the end of an item (or of the text), point just after its last token.
    if (end == begin || tokens_[end - 1].kind == TokenKind::Error) {
      endToken_.span = tokens_[end].span;
    } else {
      // Spans are inclusive, so the place after a token that ends at 3:7 is 3:8. A missing token
      // is thus reported on the line where it is missed, not at the next declaration.
      const SrcPos after{tokens_[end - 1].span.end.line, tokens_[end - 1].span.end.column + 1};
      endToken_.span = {after, after};
    }
  }

  // Looking ahead past the item gives `endToken_`, so callers may look two tokens ahead without
  // checking bounds.
  const Token& peek(std::size_t ahead = 0) const {
    const std::size_t i = pos_ + ahead;
    return i < end_ ? tokens_[i] : endToken_;
  }

  // Stays put at the end of the item, so repeated calls there keep returning the end token. The
  // reference is taken before the position moves and therefore names the consumed token.
  const Token& next() {
    const Token& t = peek();
    if (pos_ < end_) ++pos_;
    return t;
  }

  // ---- Failures -----------------------------------------------------------------------------

  std::string describe(const Token& t) const {
    if (t.kind == TokenKind::End) return endIsTextEnd_ ? "end of input" : "end of the declaration";
    return "'" + t.text + "'";
  }

  // May only be called when the lexer recorded an error, that is, on meeting an `Error` token,
  // because it dereferences the optional unchecked.
  [[noreturn, gnu::noinline]] void lexFailure() const {
    const lexer::LexError& e = *lexError_;
    // An unknown symbol keeps its whole span for the provenance; a raw error needs just the start,
    // which goes into its text.
    if (e.unknownSymbol) throw Failure{Failure::Kind::UnknownSymbol, e.symbol, e.span};
    throw Failure{Failure::Kind::Raw, e.message, {e.span.start, e.span.start}};
  }

  [[noreturn, gnu::noinline]] void fail(const Token& at, const std::string& message) const {
    // Whatever the parser wanted at this place, the lexer's own failure is the one reported. Since
    // all expectation checks end up here, none of them has to test for `Error` itself.
    if (at.kind == TokenKind::Error) lexFailure();
    throw Failure{Failure::Kind::Raw, message, {at.span.start, at.span.start}};
  }

  // A stray bracket gives, for example, "unexpected ')'; expected an expression". `expected` is
  // used as it stands, so callers add quotes around literal tokens themselves or go through
  // unexpectedQuoted.
  [[noreturn, gnu::noinline]] void unexpected(const Token& at, std::string_view expected) const {
    std::string message = "unexpected " + describe(at);
    if (!expected.empty()) message += "; expected " + std::string(expected);
    fail(at, message);
  }

  [[noreturn, gnu::noinline]] void unexpectedQuoted(const Token& at, std::string_view quoted) const {
    unexpected(at, "'" + std::string(quoted) + "'");
  }

  const Token& expect(TokenKind kind, std::string_view expected) {
    if (!peek().is(kind)) unexpected(peek(), expected);
    return next();
  }

  const Token& expectSymbol(std::string_view sym) {
    if (!peek().isSymbol(sym)) unexpectedQuoted(peek(), sym);
    return next();
  }

  const Token& expectKeyword(std::string_view word) {
    if (!peek().isKeyword(word)) unexpectedQuoted(peek(), word);
    return next();
  }

  // Needed after every complete item: the expression parser simply stops at a token it cannot use,
  // and leftover tokens would otherwise be dropped silently.
  void expectItemEnd(std::string_view expected) {
    if (!peek().is(TokenKind::End)) unexpected(peek(), expected);
  }

  // Names of declarations, binders and fields may not be keywords or builtin names.
  void checkDeclarable(const Token& t, const char* what) const {
    // `what` completes the phrase "cannot be", as in "bound" or "declared".
    if (t.kind == TokenKind::Keyword || lexer::isReservedName(t.text)) reservedWord(t, what);
  }

  [[noreturn, gnu::noinline]] void reservedWord(const Token& t, const char* what) const {
    fail(t, "'" + t.text + "' is a reserved word and cannot be " + what);
  }

  // ---- Nesting ------------------------------------------------------------------------------

  struct DepthGuard {
    Parser& parser;
    DepthGuard(Parser& p, const Token& at) : parser(p) {
      // The new level is counted before the test, so exactly `maxNestingDepth` levels pass and one
      // more fails. When this throws, the destructor does not run and `depth_` stays raised, which
      // does no harm because the failure ends the parse.
      if (++parser.depth_ + parser.pendingPrefixes_ > maxNestingDepth) parser.tooDeep(at);
    }
    ~DepthGuard() { --parser.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
  };

  [[noreturn, gnu::noinline]] void tooDeep(const Token& at) const {
    fail(at, "expression nested too deeply (more than " + std::to_string(maxNestingDepth) +
                 " levels)");
  }

  // An expression inside brackets or inside a construct: one level deeper.
  // Prefix operators still waiting for their operand (`pendingPrefixes_`, over all enclosing
  // expressions) count as nesting too.
  [[gnu::noinline]] RawExprPtr parseNested() {
    // The guard lives until the nested expression is complete and lowers the depth on a throw from
    // inside as well.
    DepthGuard guard(*this, peek());
    return parseExpr();
  }

  // ---- Expressions --------------------------------------------------------------------------

  // On the recursive path: each kept to a small frame of its own.
  [[gnu::noinline]] RawExprPtr parseExpr();
  [[gnu::noinline]] void parseOperand(OperatorStacks& st);
  [[gnu::noinline]] RawExprPtr parseBinding();
  [[gnu::noinline]] void parseBindingHead(raw::Binding& binding);
  [[gnu::noinline]] void parseLambdaHead(raw::Binding& binding, const Token& kw);
  [[gnu::noinline]] void parseQuantifierHead(raw::Binding& binding, const Token& kw);
  [[gnu::noinline]] void parseLetHead(raw::Binding& binding, const Token& kw);
  [[gnu::noinline]] void parseIfHead(raw::Binding& binding, const Token& kw);
  [[gnu::noinline]] RawExprPtr parseApplication();
  [[gnu::noinline]] bool parseArgument(std::vector<raw::Arg>& args);
  [[gnu::noinline]] RawExprPtr parseAtom();
  [[gnu::noinline]] RawExprPtr parseParenthesised();
  [[gnu::noinline]] RawExprPtr parseList();
  [[gnu::noinline]] RawExprPtr parseRecordLiteral();

  // Off the recursive path.
  [[gnu::noinline]] static void pushOperand(OperatorStacks& st, RawExprPtr e);
  [[gnu::noinline]] void pushInstanceDomain(OperatorStacks& st, const Token& open, RawExprPtr type);
  [[gnu::noinline]] bool pushPrefix(OperatorStacks& st);
  [[gnu::noinline]] bool pushBinary(OperatorStacks& st);
  [[gnu::noinline]] RawExprPtr finishOperators(OperatorStacks& st);
  [[gnu::noinline]] void reduce(OperatorStacks& st);
  [[noreturn, gnu::noinline]] void instanceMisplaced(const Operand& x) const;
  using HeadForm = decltype(raw::BindingHead::form);
  [[gnu::noinline]] static RawExprPtr makeBinding(SrcPos start, std::unique_ptr<raw::Binding> binding,
                                                  RawExprPtr body);
  [[gnu::noinline]] static void pushHead(raw::Binding& binding, const Token& keyword, HeadForm form);
  [[gnu::noinline]] static void appendElement(std::vector<RawExprPtr>& elements, RawExprPtr e);
  [[gnu::noinline]] static void appendField(raw::Record& record, const Token& name, RawExprPtr value);
  [[gnu::noinline]] void closeBracketedArg(std::vector<raw::Arg>& args, const Token& open, RawExprPtr e);
  [[gnu::noinline]] static void appendExplicitArg(std::vector<raw::Arg>& args, RawExprPtr e);
  [[gnu::noinline]] static RawExprPtr makeApp(RawExprPtr head, std::vector<raw::Arg> args);
  [[gnu::noinline]] RawExprPtr parseLeafAtom();
  [[gnu::noinline]] RawExprPtr parseFieldAccesses(RawExprPtr atom);
  [[gnu::noinline]] RawExprPtr closeTypeAnnotation(const Token& open, RawExprPtr e, RawExprPtr type);
  [[gnu::noinline]] RawExprPtr closeList(const Token& open, raw::List list);
  [[gnu::noinline]] RawExprPtr closeRecordLiteral(const Token& open, raw::Record record);

  // Three tokens decide: `{x = 1}` is a record literal, while `{x}` is left to be an implicit
  // argument. An empty pair of braces is no record.
  bool isRecordStart(std::size_t at = 0) const {
    return peek(at).is(TokenKind::LBrace) && peek(at + 1).is(TokenKind::Name) &&
           peek(at + 2).isSymbol("=");
  }

  // `at` must be the distance of `t` from the current position, because the record test looks at
  // the tokens after it.
  bool canStartAtom(const Token& t, std::size_t at) const {
    switch (t.kind) {
      case TokenKind::Name:
      case TokenKind::Nat:
      case TokenKind::Rat:
      case TokenKind::Hole:
      case TokenKind::Underscore:
      case TokenKind::LParen:
      case TokenKind::LBracket:
        return true;
      case TokenKind::LBrace:
        // A single brace starts an atom only as a record. `{{` is missing from this switch on
        // purpose of form: parseOperand and parseArgument test for it before they ask here.
        return isRecordStart(at);
      case TokenKind::Keyword:
        return t.text == "True" || t.text == "False" || t.text == "Type";
      default:
        return false;
    }
  }

  // ---- Binders ------------------------------------------------------------------------------

  [[gnu::noinline]] bool parseBinderInto(std::vector<RawBinder>& out, BinderPlace place);
  [[gnu::noinline]] std::vector<RawBinder> parseBinderList(BinderPlace place);
  [[gnu::noinline]] std::vector<RawBinder> parseBindersAfterKeyword(const Token& keyword, BinderPlace place);
  [[gnu::noinline]] const Token& binderName();
  [[gnu::noinline]] void simpleBinder(std::vector<RawBinder>& out);
  [[gnu::noinline]] void closeBinder(std::vector<RawBinder>& out, const Token& open, const Token& name,
                                     RawExprPtr type, RawVisibility visibility);

  // ---- Declarations -------------------------------------------------------------------------

  RawAnnotation parseAnnotation();
  RawTypeDecl parseTypeDecl(std::vector<RawAnnotation> annotations);
  RawRecordDecl parseRecordDecl(std::vector<RawAnnotation> annotations);
  RawFunctionDecl parseSignature(std::vector<RawAnnotation> annotations);
  RawFunctionDecl::Definition parseDefinition();
};

// ---- Expressions ------------------------------------------------------------------------------

// The recursive path (parseNested -> parseExpr -> parseOperand -> parseApplication/parseBinding ->
// parseAtom -> parseNested) is kept to small frames: building nodes, reducing the operator stacks
// and composing error texts happen in helpers of their own, so that 1000 levels of nesting fit
// comfortably in the stack even in instrumented builds.

RawExprPtr Parser::parseExpr() {
  // Operator precedence by two stacks. Operators of one level are collected, never reduced
  // against each other, so a chain of one level becomes one flat node whatever its length.
  OperatorStacks stacks;
  // Each round reads any number of prefix operators, one operand and perhaps a binary operator.
  // After a binary operator the loop must run again, so an expression that ends in an operator
  // fails in parseOperand with "expected an expression".
  while (true) {
    if (pushPrefix(stacks)) continue;
    parseOperand(stacks);
    if (!pushBinary(stacks)) break;
  }
  return finishOperators(stacks);
}

void Parser::parseOperand(OperatorStacks& st) {
  const Token& t = peek();
  // Tested first because `{{` in operand position can only open an instance domain; the same token
  // after a function is an argument and is taken by parseArgument.
  if (t.is(TokenKind::LInstance)) {
    const Token& open = next();
    RawExprPtr type = parseNested();
    pushInstanceDomain(st, open, std::move(type));
    return;
  }
  // The body of a binding form takes all operators that follow, so in `a and forall x . p or q`
  // the quantifier covers `p or q`. Such a form is therefore the last operand of its expression.
  if (isBindingKeyword(t)) return pushOperand(st, parseBinding());
  if (canStartAtom(t, 0)) return pushOperand(st, parseApplication());
  unexpected(t, "an expression");
}

void Parser::pushOperand(OperatorStacks& st, RawExprPtr e) {
  // Copied before `e` is moved from.
  const SrcSpan span = e->span;
  st.operands.push_back(Operand{std::move(e), false, span});
}

void Parser::pushInstanceDomain(OperatorStacks& st, const Token& open, RawExprPtr type) {
  const Token& close = expect(TokenKind::RInstance, "'}}'");
  // Catches `{{T}} + x` at the `+`. It does not catch a tighter operator on the left: in `a +
  // {{T}} -> b` the `+` is reduced first and meets the instance operand, which is why `instance`
  // is kept and tested again in reduce.
  if (!peek().isSymbol("->")) unexpected(peek(), "'->' after an instance argument type");
  st.operands.push_back(Operand{std::move(type), true, {open.span.start, close.span.end}});
}

bool Parser::pushPrefix(OperatorStacks& st) {
  const Token& t = peek();
  if (!isPrefixOp(t)) return false;
  PendingOp op;
  op.prefix = true;
  op.level = t.isKeyword("not") ? notLevel : negLevel;
  op.prefixOp = t.isKeyword("not") ? raw::PrefixOp::Not : raw::PrefixOp::Neg;
  op.span = t.span;
  // A run of prefix operators is read by a loop, so DepthGuard does not see it, yet each one adds
  // a level to the tree. The test comes before the count is raised.
  if (depth_ + pendingPrefixes_ + 1 > maxNestingDepth) tooDeep(t);
  ++pendingPrefixes_;
  // Nothing is reduced here, because a prefix operator completes no operand to its left. In `a *
  // not b + c` the `not` then covers `b + c`, as `+` binds tighter than `not`.
  st.ops.push_back(op);
  next();
  return true;
}

// Reduces the operators that bind tighter than the new one, then pushes it. Those of the same
// level stay: in `a + b * c + d` the second `+` reduces `b * c` but leaves the first `+`, and the
// end yields one node with the operands a, `b * c` and d.
bool Parser::pushBinary(OperatorStacks& st) {
  const std::optional<BinaryOp> op = binaryOp(peek());
  if (!op) return false;
  while (!st.ops.empty() && st.ops.back().level > op->level) reduce(st);
  PendingOp pending;
  pending.level = op->level;
  pending.arrow = op->arrow;
  pending.infix = op->op;
  pending.span = peek().span;
  st.ops.push_back(pending);
  next();
  return true;
}

// Exactly one operand is left after the loop: a prefix reduction keeps the number of operands, and
// a chain of k binary operators turns k + 1 of them into one.
RawExprPtr Parser::finishOperators(OperatorStacks& st) {
  while (!st.ops.empty()) reduce(st);
  if (st.operands.back().instance) instanceMisplaced(st.operands.back());
  return st.operands.back().expr;
}

// Throws directly instead of calling fail, since an operand carries a span and no token.
void Parser::instanceMisplaced(const Operand& x) const {
  throw Failure{Failure::Kind::Raw, "an instance argument type '{{...}}' must be followed by '->'",
                {x.span.start, x.span.start}};
}

// Replaces the topmost prefix operator, or the topmost run of binary operators of one level, and
// its operands by a single node. Requires at least one pending operator.
void Parser::reduce(OperatorStacks& st) {
  std::vector<Operand>& operands = st.operands;
  std::vector<PendingOp>& ops = st.ops;
  // A copy, because the entry is removed from the stack before the last use.
  const PendingOp top = ops.back();
  if (top.prefix) {
    ops.pop_back();
    // Balances the increment in pushPrefix; without it, finished operators would go on counting as
    // nesting.
    --pendingPrefixes_;
    Operand x = std::move(operands.back());
    operands.pop_back();
    if (x.instance) instanceMisplaced(x);
    const SrcSpan span{top.span.start, x.span.end};
    operands.push_back({mk(span, raw::Prefix{top.prefixOp, top.span, x.expr}), false, span});
    return;
  }
  // Counts the run at the top. With the operators `->`, `+`, `+` and four operands, k is 2,
  // `firstOp` is 1 and `firstOperand` is 4 - 3 = 1, so the first operand and the arrow stay for a
  // later reduction.
  std::size_t k = 0;
  while (k < ops.size() && !ops[ops.size() - 1 - k].prefix && ops[ops.size() - 1 - k].level == top.level)
    ++k;
  const std::size_t firstOp = ops.size() - k;
  const std::size_t firstOperand = operands.size() - (k + 1);
  const SrcSpan span{operands[firstOperand].span.start, operands.back().span.end};
  RawExprPtr node;
  if (top.arrow) {
    raw::Arrow arrow;
    // Stops one short of the end, as the last operand is the codomain: `a -> {{T}} -> b` gives the
    // domains a and T and the codomain b, in one flat node.
    for (std::size_t i = firstOperand; i + 1 < operands.size(); ++i)
      arrow.domains.push_back({operands[i].instance, operands[i].expr, operands[i].span});
    if (operands.back().instance) instanceMisplaced(operands.back());
    arrow.codomain = operands.back().expr;
    node = mk(span, std::move(arrow));
  } else {
    raw::Infix infix;
    for (std::size_t i = firstOperand; i < operands.size(); ++i) {
      if (operands[i].instance) instanceMisplaced(operands[i]);
      infix.operands.push_back(operands[i].expr);
    }
    // Kept in text order, so operator i of the node stands between its operands i and i + 1.
    for (std::size_t i = firstOp; i < ops.size(); ++i) infix.ops.push_back({ops[i].infix, ops[i].span});
    node = mk(span, std::move(infix));
  }
  // The node holds its own pointers to the operand expressions, so the used entries can be
  // dropped.
  ops.resize(firstOp);
  operands.resize(firstOperand);
  operands.push_back({node, false, span});
}

// Binding forms that follow each other directly share one node: `forall x . exists y . p` gives
// two heads and one body. The run costs one nesting level however many heads it has.
RawExprPtr Parser::parseBinding() {
  auto binding = std::make_unique<raw::Binding>();
  // Read before the heads are consumed, since the span of the node begins at the first keyword.
  const SrcPos start = peek().span.start;
  while (isBindingKeyword(peek())) parseBindingHead(*binding);
  RawExprPtr body = parseNested();
  return makeBinding(start, std::move(binding), std::move(body));
}

RawExprPtr Parser::makeBinding(SrcPos start, std::unique_ptr<raw::Binding> binding, RawExprPtr body) {
  // Taken while `body` is still set; the next line moves it away.
  const SrcSpan span{start, body->span.end};
  binding->body = std::move(body);
  return mk(span, std::move(*binding));
}

void Parser::pushHead(raw::Binding& binding, const Token& keyword, HeadForm form) {
  binding.heads.push_back(raw::BindingHead{keyword.span, std::move(form)});
}

void Parser::parseBindingHead(raw::Binding& binding) {
  const Token& kw = next();
  // The backslash is a symbol and not a keyword. The tests after this one compare text alone,
  // which is enough because parseBinding calls this only on a binding keyword.
  if (kw.isSymbol("\\")) return parseLambdaHead(binding, kw);
  if (kw.text == "forall" || kw.text == "exists") return parseQuantifierHead(binding, kw);
  if (kw.text == "let") return parseLetHead(binding, kw);
  if (kw.text == "if") return parseIfHead(binding, kw);
  // Only `foreach` and `forallT` get this far.
  std::vector<RawBinder> bs =
      parseBindersAfterKeyword(kw, kw.text == "foreach" ? BinderPlace::Foreach : BinderPlace::ForallT);
  expectSymbol(".");
  if (kw.text == "foreach") return pushHead(binding, kw, raw::ForeachHead{std::move(bs)});
  pushHead(binding, kw, raw::ForallTHead{std::move(bs)});
}

void Parser::parseLambdaHead(raw::Binding& binding, const Token& kw) {
  std::vector<RawBinder> bs = parseBindersAfterKeyword(kw, BinderPlace::Lambda);
  expectSymbol("->");
  pushHead(binding, kw, raw::LambdaHead{std::move(bs)});
}

void Parser::parseQuantifierHead(raw::Binding& binding, const Token& kw) {
  std::vector<RawBinder> bs = parseBindersAfterKeyword(kw, BinderPlace::Quantifier);
  // Stays null when there is no `in` part.
  RawExprPtr domain;
  if (peek().isKeyword("in")) {
    next();
    // Ends at a dot that is no field access. In `forall x in xs . p` the spaces matter: `xs.p`
    // would be read as the field p of xs, and the dot of the quantifier would be missing.
    domain = parseNested();
  }
  expectSymbol(".");
  pushHead(binding, kw, raw::QuantifierHead{kw.text == "exists", std::move(bs), std::move(domain)});
}

void Parser::parseLetHead(raw::Binding& binding, const Token& kw) {
  std::vector<RawBinder> bs = parseBindersAfterKeyword(kw, BinderPlace::Let);
  expectSymbol("=");
  RawExprPtr value = parseNested();
  expectKeyword("in");
  // `front` is valid because parseBindersAfterKeyword never returns an empty list, and for `Let`
  // the list stops after one binder.
  pushHead(binding, kw, raw::LetHead{std::move(bs.front()), std::move(value)});
}

// Reads only up to `else`. The else branch becomes the body of the binding or its next head, so
// `if a then b else if c then d else e` is one node with two heads and the body e.
void Parser::parseIfHead(raw::Binding& binding, const Token& kw) {
  RawExprPtr condition = parseNested();
  expectKeyword("then");
  RawExprPtr thenBranch = parseNested();
  expectKeyword("else");
  pushHead(binding, kw, raw::IfHead{std::move(condition), std::move(thenBranch)});
}

// Arguments are atoms, so application binds tighter than all operators: `f -x` subtracts x from f,
// and passing the negation takes parentheses.
RawExprPtr Parser::parseApplication() {
  RawExprPtr head = parseAtom();
  std::vector<raw::Arg> args;
  while (parseArgument(args)) {
  }
  // An atom without arguments gets no node around it, and makeApp can rely on a nonempty list.
  if (args.empty()) return head;
  return makeApp(std::move(head), std::move(args));
}

bool Parser::parseArgument(std::vector<raw::Arg>& args) {
  const Token& t = peek();
  // `f {x}` passes x implicitly, whereas `f {x = 1}` passes a record as an ordinary argument.
  if (t.is(TokenKind::LInstance) || (t.is(TokenKind::LBrace) && !isRecordStart())) {
    const Token& open = next();
    RawExprPtr e = parseNested();
    closeBracketedArg(args, open, std::move(e));
    return true;
  }
  // Binding keywords are not accepted either, so a lambda or an `if` used as an argument needs
  // parentheses.
  if (!canStartAtom(t, 0)) return false;
  appendExplicitArg(args, parseAtom());
  return true;
}

void Parser::closeBracketedArg(std::vector<raw::Arg>& args, const Token& open, RawExprPtr e) {
  const bool instance = open.is(TokenKind::LInstance);
  // The closing token must match the opening one; the argument's span covers both, unlike the span
  // of the expression inside.
  const Token& close = instance ? expect(TokenKind::RInstance, "'}}'") : expect(TokenKind::RBrace, "'}'");
  args.push_back(raw::Arg{instance ? RawVisibility::Instance : RawVisibility::Implicit, std::move(e),
                          {open.span.start, close.span.end}});
}

void Parser::appendExplicitArg(std::vector<raw::Arg>& args, RawExprPtr e) {
  const SrcSpan span = e->span;
  args.push_back(raw::Arg{RawVisibility::Explicit, std::move(e), span});
}

RawExprPtr Parser::makeApp(RawExprPtr head, std::vector<raw::Arg> args) {
  // Needs at least one argument and has to come before the moves below.
  const SrcSpan span{head->span.start, args.back().span.end};
  return mk(span, raw::App{std::move(head), std::move(args)});
}

RawExprPtr Parser::parseAtom() {
  RawExprPtr atom;
  switch (peek().kind) {
    case TokenKind::LParen:
      atom = parseParenthesised();
      break;
    case TokenKind::LBracket:
      atom = parseList();
      break;
    case TokenKind::LBrace:
      if (!isRecordStart()) unexpected(peek(), "an expression");
      atom = parseRecordLiteral();
      break;
    default:
      atom = parseLeafAtom();
  }
  // Field accesses: a dot touching the expression and a name on both sides.
  if (peek().isSymbol(".")) atom = parseFieldAccesses(std::move(atom));
  return atom;
}

RawExprPtr Parser::parseLeafAtom() {
  // Refers to the entry in the token list, so it still names this token after next has moved on.
  const Token& t = peek();
  switch (t.kind) {
    case TokenKind::Name:
      next();
      return mk(t.span, raw::Name{t.text});
    case TokenKind::Underscore:
      next();
      // A plain underscore in an expression is a hole with the text "_"; in a binder the same
      // token is a name instead.
      return mk(t.span, raw::Hole{"_"});
    case TokenKind::Hole:
      next();
      return mk(t.span, raw::Hole{t.text});
    case TokenKind::Nat:
      next();
      return mk(t.span, raw::NatLit{t.natValue});
    case TokenKind::Rat:
      next();
      // Kept as written; the number is not computed here.
      return mk(t.span, raw::RatLit{t.text});
    case TokenKind::Keyword:
      if (t.text == "True" || t.text == "False") {
        next();
        return mk(t.span, raw::BoolLit{t.text == "True"});
      }
      if (t.text == "Type") {
        next();
        return mk(t.span, raw::Universe{});
      }
      break;
    default:
      break;
  }
  // Does not return, so the function needs no value after it.
  unexpected(t, "an expression");
}

RawExprPtr Parser::parseFieldAccesses(RawExprPtr atom) {
  // Space on either side makes the dot a separator, which is how `.` can also end a binder list.
  // Each round wraps the result so far, so `r.x.y` is the field y of `r.x`.
  while (peek().isSymbol(".") && !peek().spaceBefore && !peek().spaceAfter && peek(1).is(TokenKind::Name)) {
    next();
    const Token& field = next();
    atom = mk({atom->span.start, field.span.end}, raw::FieldAccess{atom, field.text, field.span});
  }
  return atom;
}

RawExprPtr Parser::parseParenthesised() {
  const Token& open = next();
  RawExprPtr e = parseNested();
  if (peek().isSymbol(":")) {
    next();
    RawExprPtr type = parseNested();
    return closeTypeAnnotation(open, std::move(e), std::move(type));
  }
  expect(TokenKind::RParen, "')'");
  // Plain parentheses leave no node, and the span of `e` does not include them. The grouping still
  // shows: `(a + b) + c` has the inner sum as its first operand, because only operators on the
  // same stack are merged into one chain.
  return e;
}

RawExprPtr Parser::closeTypeAnnotation(const Token& open, RawExprPtr e, RawExprPtr type) {
  const Token& close = expect(TokenKind::RParen, "')'");
  // Here the span does include the parentheses, as they are part of the annotation form.
  return mk({open.span.start, close.span.end}, raw::TypeAnn{std::move(e), std::move(type)});
}

RawExprPtr Parser::parseList() {
  const Token& open = next();
  raw::List list;
  // `[]` is allowed, but a comma must be followed by another element: `[1, ]` fails at the bracket
  // with "expected an expression".
  if (!peek().is(TokenKind::RBracket)) {
    while (true) {
      appendElement(list.elements, parseNested());
      if (!peek().is(TokenKind::Comma)) break;
      next();
    }
  }
  return closeList(open, std::move(list));
}

RawExprPtr Parser::closeList(const Token& open, raw::List list) {
  // A comma is offered in the message only when an element came before it.
  const Token& close = expect(TokenKind::RBracket, list.elements.empty() ? "']'" : "',' or ']'");
  return mk({open.span.start, close.span.end}, std::move(list));
}

// Called when isRecordStart holds, so the first name and `=` are known to be there; the checks
// matter for the later fields. Fields keep the order in which they are written.
RawExprPtr Parser::parseRecordLiteral() {
  const Token& open = next();
  raw::Record record;
  while (true) {
    const Token& name = expect(TokenKind::Name, "a field name");
    expectSymbol("=");
    RawExprPtr value = parseNested();
    appendField(record, name, std::move(value));
    if (!peek().is(TokenKind::Comma)) break;
    next();
  }
  return closeRecordLiteral(open, std::move(record));
}

void Parser::appendElement(std::vector<RawExprPtr>& elements, RawExprPtr e) { elements.push_back(std::move(e)); }

void Parser::appendField(raw::Record& record, const Token& name, RawExprPtr value) {
  record.fields.push_back({name.text, name.span, std::move(value)});
}

RawExprPtr Parser::closeRecordLiteral(const Token& open, raw::Record record) {
  const Token& close = expect(TokenKind::RBrace, "',' or '}'");
  return mk({open.span.start, close.span.end}, std::move(record));
}

// ---- Binders ----------------------------------------------------------------------------------

const Token& Parser::binderName() {
  const Token& name = peek();
  // `_` may be bound like a name and is stored with that text.
  if (!name.is(TokenKind::Name) && !name.is(TokenKind::Underscore)) unexpected(name, "a variable name");
  checkDeclarable(name, "bound");
  return next();
}

void Parser::closeBinder(std::vector<RawBinder>& out, const Token& open, const Token& name, RawExprPtr type,
                         RawVisibility visibility) {
  TokenKind close = TokenKind::RParen;
  std::string_view closeText = "')'";
  // The closing token follows from the visibility, because parseBinderInto derived the visibility
  // from the opening one.
  if (visibility == RawVisibility::Implicit) close = TokenKind::RBrace, closeText = "'}'";
  if (visibility == RawVisibility::Instance) close = TokenKind::RInstance, closeText = "'}}'";
  const Token& closing = expect(close, closeText);
  out.push_back(RawBinder{name.text, name.span, std::move(type), visibility, {open.span.start, closing.span.end}});
}

void Parser::simpleBinder(std::vector<RawBinder>& out) {
  const Token& t = binderName();
  // The null type marks a binder written without one.
  out.push_back(RawBinder{t.text, t.span, nullptr, RawVisibility::Explicit, t.span});
}

bool Parser::parseBinderInto(std::vector<RawBinder>& out, BinderPlace place) {
  const Token& t = peek();
  if (t.is(TokenKind::Name) || t.is(TokenKind::Underscore)) {
    simpleBinder(out);
    return true;
  }
  RawVisibility visibility = RawVisibility::Explicit;
  if (t.is(TokenKind::LParen)) {
    // `(x : T)`; a parenthesis that starts no such binder ends the list.
    if (!(peek(1).is(TokenKind::Name) || peek(1).is(TokenKind::Underscore)) || !peek(2).isSymbol(":")) return false;
  } else if (allowsBracedBinders(place) && t.is(TokenKind::LBrace)) {
    visibility = RawVisibility::Implicit;
  } else if (allowsBracedBinders(place) && t.is(TokenKind::LInstance)) {
    visibility = RawVisibility::Instance;
  } else {
    return false;
  }
  const Token& open = next();
  // After `{` or `{{` nothing further has been looked at, so a missing name is an error here and
  // does not end the list.
  const Token& name = binderName();
  RawExprPtr type;
  // Parentheses require a type, and the lookahead has already seen their colon. Braces may leave
  // it out: `{x}` and `{{x}}` both bind x with a null type.
  if (visibility == RawVisibility::Explicit || peek().isSymbol(":")) {
    expectSymbol(":");
    type = parseNested();
  }
  closeBinder(out, open, name, std::move(type), visibility);
  return true;
}

std::vector<RawBinder> Parser::parseBinderList(BinderPlace place) {
  std::vector<RawBinder> binders;
  while (parseBinderInto(binders, place)) {
    // A second name is left in place, so `let x y = 1 in x` fails at y, where `=` is expected.
    if (place == BinderPlace::Let) break;
  }
  return binders;
}

std::vector<RawBinder> Parser::parseBindersAfterKeyword(const Token& keyword, BinderPlace place) {
  std::vector<RawBinder> binders = parseBinderList(place);
  if (!binders.empty()) return binders;
  const Token& t = peek();
  // A token that could rightly follow the list means that the names are missing, and the error
  // points at the keyword: `forall . p`. Any other token is itself the mistake: `forall 3 . p` is
  // reported at the 3.
  const bool endsList = t.is(TokenKind::End) || t.isSymbol(".") || t.isSymbol("->") ||
                        t.isSymbol("=") || t.isKeyword("in");
  if (endsList) throw Failure{Failure::Kind::MissingVariableNames, keyword.text, keyword.span};
  unexpected(t, "a variable name");
}

// ---- Declarations -----------------------------------------------------------------------------

RawAnnotation Parser::parseAnnotation() {
  const Token& at = next();
  RawAnnotation a;
  a.name = at.text.substr(1);
  bool known = false;
  for (std::string_view k : knownAnnotations) known = known || k == a.name;
  if (!known) fail(at, "unknown annotation '" + at.text + "'");
  // `lastOffset` is one past the last byte while `last` is the inclusive position; both move to
  // the closing parenthesis if there is an option list.
  std::size_t lastOffset = at.endOffset;
  SrcPos last = at.span.end;
  if (peek().is(TokenKind::LParen)) {
    next();
    // Keeps `@name()` apart from `@name`, as both have no options.
    a.hasOptionList = true;
    if (!peek().is(TokenKind::RParen)) {
      while (true) {
        const Token& name = expect(TokenKind::Name, "an option name");
        RawAnnotationOption option;
        option.name = name.text;
        option.nameSpan = name.span;
        // An option without `=` is accepted by the grammar and keeps the default value of its
        // field.
        if (peek().isSymbol("=")) {
          next();
          option.value = parseNested();
        }
        a.options.push_back(std::move(option));
        if (!peek().is(TokenKind::Comma)) break;
        next();
      }
    }
    const Token& close = expect(TokenKind::RParen, a.options.empty() ? "')'" : "',' or ')'");
    lastOffset = close.endOffset;
    last = close.span.end;
  }
  a.span = {at.span.start, last};
  // Cut from the source by byte offsets, so the spacing inside the option list is preserved.
  // `source_` must be the very text that was lexed.
  a.text = std::string(source_.substr(at.offset, lastOffset - at.offset));
  expectItemEnd("a line break: an annotation stands alone on its line");
  return a;
}

RawTypeDecl Parser::parseTypeDecl(std::vector<RawAnnotation> annotations) {
  next();  // type
  const Token& name = expect(TokenKind::Name, "the name of the type");
  checkDeclarable(name, "declared");
  RawTypeDecl d;
  d.annotations = std::move(annotations);
  d.name = {name.text, name.span};
  // May be empty. Braced binders are not allowed here, so `{` after the name is reported where `=`
  // is expected.
  d.args = parseBinderList(BinderPlace::TypeDecl);
  expectSymbol("=");
  d.body = parseNested();
  expectItemEnd("an operator or the end of the declaration");
  return d;
}

RawRecordDecl Parser::parseRecordDecl(std::vector<RawAnnotation> annotations) {
  next();  // record
  const Token& name = expect(TokenKind::Name, "the name of the record");
  checkDeclarable(name, "declared");
  RawRecordDecl d;
  d.annotations = std::move(annotations);
  d.name = {name.text, name.span};
  expectSymbol("=");
  expect(TokenKind::LBrace, "'{'");
  // At least one field is required: an empty pair of braces fails at `}` with "expected a field
  // name", and so does a comma before the closing brace.
  while (true) {
    const Token& field = expect(TokenKind::Name, "a field name");
    checkDeclarable(field, "declared");
    expectSymbol(":");
    RawExprPtr type = parseNested();
    d.fields.push_back({{field.text, field.span}, type});
    if (!peek().is(TokenKind::Comma)) break;
    next();
  }
  expect(TokenKind::RBrace, "',' or '}'");
  expectItemEnd("the end of the declaration");
  return d;
}

RawFunctionDecl Parser::parseSignature(std::vector<RawAnnotation> annotations) {
  // parseProgram has already seen a name followed by a colon, so both tokens are consumed
  // unchecked.
  const Token& name = next();
  next();  // ':'
  RawFunctionDecl d;
  d.annotations = std::move(annotations);
  d.name = {name.text, name.span};
  d.type = parseNested();
  expectItemEnd("an operator or the end of the declaration");
  return d;
}

RawFunctionDecl::Definition Parser::parseDefinition() {
  const Token& name = next();
  RawFunctionDecl::Definition def;
  // The definition keeps its own name and span; whether the name equals that of the signature is
  // not compared here.
  def.name = {name.text, name.span};
  def.args = parseBinderList(BinderPlace::Definition);
  expectSymbol("=");
  def.body = parseNested();
  expectItemEnd("an operator or the end of the declaration");
  return def;
}

RawProg Parser::parseProgram() {
  RawProg prog;
  // Cannot underflow, because the list always contains at least the `End` token.
  const std::size_t last = tokens_.size() - 1;  // the End token
  // Only the first token needs this test: any later indented token continues the item before it.
  // An `Error` token is let through so that the loop reports the lexer's failure instead.
  if (last > 0 && tokens_[0].span.start.column != 1 && tokens_[0].kind != TokenKind::Error) {
    setItem(0, last);
    fail(tokens_[0], "unexpected indentation: a declaration starts at column 1");
  }
  std::vector<RawAnnotation> pending;
  // Whether the previous item was a signature waiting for its definition line, or a definition.
  enum class Previous { Other, Signature, Definition } previous = Previous::Other;
  std::size_t begin = 0;
  while (begin < last) {
    // An item runs to the next token in column 1, so continuation lines must be indented. A
    // closing `}` in column 1 would begin a new item, and the record before it would fail with
    // "unexpected end of the declaration".
    std::size_t end = begin + 1;
    while (end < last && tokens_[end].span.start.column != 1) ++end;
    setItem(begin, end);
    const Token& first = peek();
    if (first.kind == TokenKind::Error) lexFailure();

    // A name directly followed by a colon starts a signature; any other item that starts with a
    // name is a definition.
    const bool isDefinition = first.is(TokenKind::Name) && !peek(1).isSymbol(":");
    if (isDefinition && previous == Previous::Signature) {
      checkDeclarable(first, "declared");
      // The last declaration is the matching signature, since `previous` is `Signature` only
      // directly after one was appended. The `get` therefore finds the right alternative.
      std::get<RawFunctionDecl>(prog.decls.back()).definition = parseDefinition();
      previous = Previous::Definition;
    } else if (isDefinition) {
      // The line is read first, so that an error inside it is reported as such.
      checkDeclarable(first, "declared");
      parseDefinition();
      if (previous == Previous::Definition) {
        const auto& prev = std::get<RawFunctionDecl>(prog.decls.back());
        fail(first, "a second definition line for '" + prev.name.name +
                        "': a declaration has at most one");
      }
      fail(first, "the definition of '" + first.text + "' has no signature before it");
    } else if (first.is(TokenKind::Annotation)) {
      pending.push_back(parseAnnotation());
      // An annotation also breaks the link to a signature above it, so a definition line after the
      // annotation is reported as having no signature.
      previous = Previous::Other;
    } else if (first.isKeyword("type")) {
      prog.decls.emplace_back(parseTypeDecl(std::move(pending)));
      // A moved-from vector has no guaranteed content; clearing it ensures that the next
      // declaration does not inherit these annotations.
      pending.clear();
      previous = Previous::Other;
    } else if (first.isKeyword("record")) {
      prog.decls.emplace_back(parseRecordDecl(std::move(pending)));
      pending.clear();
      previous = Previous::Other;
    } else if (first.is(TokenKind::Name)) {
      // The definition branches above took the other names, so a colon follows here, as
      // parseSignature requires.
      checkDeclarable(first, "declared");
      prog.decls.emplace_back(parseSignature(std::move(pending)));
      pending.clear();
      previous = Previous::Signature;
    } else if (first.kind == TokenKind::Keyword || first.is(TokenKind::Underscore)) {
      fail(first, "'" + first.text + "' is a reserved word and cannot be declared");
    } else {
      unexpected(first, "a declaration");
    }
    begin = end;
  }
  // Annotations with no declaration after them become a last entry of their own and are not a
  // grammar failure here.
  if (!pending.empty()) prog.decls.emplace_back(RawDanglingAnnotations{std::move(pending)});
  return prog;
}

RawExprPtr Parser::parseWholeExpr() {
  // The whole text is one item, so column 1 has no special meaning for a single expression.
  setItem(0, tokens_.size() - 1);
  // Called without parseNested, so the outermost level is not counted; the body of a declaration,
  // by contrast, starts at depth one.
  RawExprPtr e = parseExpr();
  expectItemEnd("an operator or the end of input");
  return e;
}

}  // namespace

ParseResult<RawProg> readAndParseProg(const Origin& origin, std::string_view text) {
  // Must be declared before the parser and live as long, since the parser keeps references into
  // it. A lexing failure does not end the call here: it surfaces when the parser reaches the
  // `Error` token, so an earlier grammar error is reported first.
  const lexer::LexResult lexed = lexer::lex(text);
  Parser parser(lexed, text);
  try {
    return parser.parseProgram();
  } catch (const Failure& f) {
    // The origin is needed for errors only; the parsed program carries plain spans.
    return parse_support::toParseError(f, mkOrigin(origin));
  }
}

ParseResult<RawExprPtr> readExpr(std::string_view text) {
  const lexer::LexResult lexed = lexer::lex(text);
  Parser parser(lexed, text);
  try {
    return parser.parseWholeExpr();
  } catch (const Failure& f) {
    return parse_support::toParseError(f, nullptr);
  }
}

}  // namespace quorlan::syntax
