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

constexpr std::string_view knownAnnotations[] = {"network", "dataset", "parameter", "postulate",
                                                 "property"};

template <class N>
RawExprPtr mk(SrcSpan span, N node) {
  return std::make_shared<const RawExpr>(RawExpr{span, raw::Node{std::move(node)}});
}

// Where a binder list stands; it decides which binder forms are allowed.
enum class BinderPlace { Lambda, ForallT, Definition, Quantifier, Foreach, Let, TypeDecl };

bool allowsBracedBinders(BinderPlace p) {
  return p == BinderPlace::Lambda || p == BinderPlace::ForallT || p == BinderPlace::Definition;
}

struct BinaryOp {
  int level = 0;
  bool arrow = false;
  raw::InfixOp op = raw::InfixOp::And;
};

// Precedence levels, loosest first; binding forms and `if` sit below all of them.
constexpr int arrowLevel = 1;
constexpr int impliesLevel = 2;
constexpr int orLevel = 3;
constexpr int andLevel = 4;
constexpr int notLevel = 5;
constexpr int compareLevel = 6;
constexpr int consLevel = 7;
constexpr int addLevel = 8;
constexpr int mulLevel = 9;
constexpr int negLevel = 10;
constexpr int atLevel = 11;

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

bool isBindingKeyword(const Token& t) {
  if (t.isSymbol("\\")) return true;
  if (t.kind != TokenKind::Keyword) return false;
  return t.text == "forall" || t.text == "exists" || t.text == "foreach" || t.text == "forallT" ||
         t.text == "let" || t.text == "if";
}

bool isPrefixOp(const Token& t) { return t.isKeyword("not") || t.isSymbol("-"); }

class Parser {
 public:
  Parser(const lexer::LexResult& lexed, std::string_view source)
      : tokens_(lexed.tokens), lexError_(lexed.error), source_(source) {}

  RawProg parseProgram();
  RawExprPtr parseWholeExpr();

 private:
  const std::vector<Token>& tokens_;
  const std::optional<lexer::LexError>& lexError_;
  std::string_view source_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;  // one past the last token of the current item
  Token endToken_;       // what `peek` gives past the end of the item
  bool endIsTextEnd_ = true;
  int depth_ = 0;
  int pendingPrefixes_ = 0;

  // ---- Token access -------------------------------------------------------------------------

  void setItem(std::size_t begin, std::size_t end) {
    pos_ = begin;
    end_ = end;
    endIsTextEnd_ = tokens_[end].kind == TokenKind::End;
    endToken_ = Token{};
    endToken_.kind = TokenKind::End;
    // Past the end of an item (or of the text), point just after its last token.
    if (end == begin || tokens_[end - 1].kind == TokenKind::Error) {
      endToken_.span = tokens_[end].span;
    } else {
      const SrcPos after{tokens_[end - 1].span.end.line, tokens_[end - 1].span.end.column + 1};
      endToken_.span = {after, after};
    }
  }

  const Token& peek(std::size_t ahead = 0) const {
    const std::size_t i = pos_ + ahead;
    return i < end_ ? tokens_[i] : endToken_;
  }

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

  [[noreturn]] void lexFailure() const {
    const lexer::LexError& e = *lexError_;
    if (e.unknownSymbol) throw Failure{Failure::Kind::UnknownSymbol, e.symbol, e.span};
    throw Failure{Failure::Kind::Raw, e.message, {e.span.start, e.span.start}};
  }

  [[noreturn]] void fail(const Token& at, const std::string& message) const {
    if (at.kind == TokenKind::Error) lexFailure();
    throw Failure{Failure::Kind::Raw, message, {at.span.start, at.span.start}};
  }

  [[noreturn]] void unexpected(const Token& at, const std::string& expected) const {
    fail(at, "unexpected " + describe(at) + (expected.empty() ? "" : "; expected " + expected));
  }

  const Token& expect(TokenKind kind, const std::string& expected) {
    if (!peek().is(kind)) unexpected(peek(), expected);
    return next();
  }

  const Token& expectSymbol(std::string_view sym) {
    if (!peek().isSymbol(sym)) unexpected(peek(), "'" + std::string(sym) + "'");
    return next();
  }

  const Token& expectKeyword(std::string_view word) {
    if (!peek().isKeyword(word)) unexpected(peek(), "'" + std::string(word) + "'");
    return next();
  }

  void expectItemEnd(const std::string& expected) {
    if (!peek().is(TokenKind::End)) unexpected(peek(), expected);
  }

  // Names of declarations, binders and fields may not be keywords or builtin names.
  void checkDeclarable(const Token& t, const char* what) const {
    if (t.kind == TokenKind::Keyword || lexer::isReservedName(t.text))
      fail(t, "'" + t.text + "' is a reserved word and cannot be " + what);
  }

  // ---- Nesting ------------------------------------------------------------------------------

  struct DepthGuard {
    Parser& parser;
    DepthGuard(Parser& p, const Token& at) : parser(p) {
      if (++parser.depth_ + parser.pendingPrefixes_ > maxNestingDepth) parser.tooDeep(at);
    }
    ~DepthGuard() { --parser.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
  };

  [[noreturn]] void tooDeep(const Token& at) const {
    fail(at, "expression nested too deeply (more than " + std::to_string(maxNestingDepth) +
                 " levels)");
  }

  // An expression inside brackets or inside a construct: one level deeper.
  // Prefix operators still waiting for their operand (`pendingPrefixes_`, over all enclosing
  // expressions) count as nesting too.
  RawExprPtr parseNested() {
    DepthGuard guard(*this, peek());
    return parseExpr();
  }

  // ---- Expressions --------------------------------------------------------------------------

  RawExprPtr parseExpr();
  RawExprPtr parseBinding();
  RawExprPtr parseApplication();
  RawExprPtr parseAtom();
  RawExprPtr parseList();
  RawExprPtr parseRecordLiteral();

  bool isRecordStart(std::size_t at = 0) const {
    return peek(at).is(TokenKind::LBrace) && peek(at + 1).is(TokenKind::Name) &&
           peek(at + 2).isSymbol("=");
  }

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
        return isRecordStart(at);
      case TokenKind::Keyword:
        return t.text == "True" || t.text == "False" || t.text == "Type";
      default:
        return false;
    }
  }

  // ---- Binders ------------------------------------------------------------------------------

  std::optional<RawBinder> tryParseBinder(BinderPlace place);
  std::vector<RawBinder> parseBinderList(BinderPlace place);
  std::vector<RawBinder> parseBindersAfterKeyword(const Token& keyword, BinderPlace place);
  RawBinder bracedBinder(RawVisibility visibility, TokenKind close, const std::string& closeText);

  // ---- Declarations -------------------------------------------------------------------------

  RawAnnotation parseAnnotation();
  RawTypeDecl parseTypeDecl(std::vector<RawAnnotation> annotations);
  RawRecordDecl parseRecordDecl(std::vector<RawAnnotation> annotations);
  RawFunctionDecl parseSignature(std::vector<RawAnnotation> annotations);
  RawFunctionDecl::Definition parseDefinition();
};

// ---- Expressions ------------------------------------------------------------------------------

struct Operand {
  RawExprPtr expr;  // for an instance domain: its type
  bool instance = false;
  SrcSpan span;
};

struct PendingOp {
  bool prefix = false;
  int level = 0;
  bool arrow = false;
  raw::InfixOp infix = raw::InfixOp::And;
  raw::PrefixOp prefixOp = raw::PrefixOp::Not;
  SrcSpan span;
};

RawExprPtr Parser::parseExpr() {
  // Operator precedence by two stacks. Operators of one level are collected, never reduced
  // against each other, so a chain of one level becomes one flat node whatever its length.
  std::vector<Operand> operands;
  std::vector<PendingOp> ops;

  const auto instanceMisplaced = [&](const Operand& x) {
    throw Failure{Failure::Kind::Raw,
                  "an instance argument type '{{...}}' must be followed by '->'",
                  {x.span.start, x.span.start}};
  };

  const auto reduce = [&]() {
    const PendingOp top = ops.back();
    if (top.prefix) {
      ops.pop_back();
      --pendingPrefixes_;
      Operand x = std::move(operands.back());
      operands.pop_back();
      if (x.instance) instanceMisplaced(x);
      const SrcSpan span{top.span.start, x.span.end};
      operands.push_back({mk(span, raw::Prefix{top.prefixOp, top.span, x.expr}), false, span});
      return;
    }
    std::size_t k = 0;
    while (k < ops.size() && !ops[ops.size() - 1 - k].prefix &&
           ops[ops.size() - 1 - k].level == top.level)
      ++k;
    const std::size_t firstOp = ops.size() - k;
    const std::size_t firstOperand = operands.size() - (k + 1);
    const SrcSpan span{operands[firstOperand].span.start, operands.back().span.end};
    RawExprPtr node;
    if (top.arrow) {
      raw::Arrow arrow;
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
      for (std::size_t i = firstOp; i < ops.size(); ++i) infix.ops.push_back({ops[i].infix, ops[i].span});
      node = mk(span, std::move(infix));
    }
    ops.resize(firstOp);
    operands.resize(firstOperand);
    operands.push_back({node, false, span});
  };

  while (true) {
    // An operand, after any prefix operators.
    const Token& t = peek();
    if (isPrefixOp(t)) {
      PendingOp op;
      op.prefix = true;
      op.level = t.isKeyword("not") ? notLevel : negLevel;
      op.prefixOp = t.isKeyword("not") ? raw::PrefixOp::Not : raw::PrefixOp::Neg;
      op.span = t.span;
      if (depth_ + pendingPrefixes_ + 1 > maxNestingDepth) tooDeep(t);
      ++pendingPrefixes_;
      ops.push_back(op);
      next();
      continue;
    }
    Operand operand;
    if (t.is(TokenKind::LInstance)) {
      const Token& open = next();
      RawExprPtr type = parseNested();
      const Token& close = expect(TokenKind::RInstance, "'}}'");
      operand = {type, true, {open.span.start, close.span.end}};
      if (!peek().isSymbol("->")) unexpected(peek(), "'->' after an instance argument type");
    } else if (isBindingKeyword(t)) {
      RawExprPtr e = parseBinding();
      operand = {e, false, e->span};
    } else if (canStartAtom(t, 0)) {
      RawExprPtr e = parseApplication();
      operand = {e, false, e->span};
    } else {
      unexpected(t, "an expression");
    }
    operands.push_back(std::move(operand));

    // A binary operator, or the end of the expression.
    const std::optional<BinaryOp> op = binaryOp(peek());
    if (!op) break;
    while (!ops.empty() && ops.back().level > op->level) reduce();
    PendingOp pending;
    pending.level = op->level;
    pending.arrow = op->arrow;
    pending.infix = op->op;
    pending.span = peek().span;
    ops.push_back(pending);
    next();
  }
  while (!ops.empty()) reduce();
  if (operands.back().instance) instanceMisplaced(operands.back());
  return operands.back().expr;
}

RawExprPtr Parser::parseBinding() {
  raw::Binding binding;
  const SrcPos start = peek().span.start;
  while (isBindingKeyword(peek())) {
    const Token& kw = next();
    raw::BindingHead head;
    head.keywordSpan = kw.span;
    if (kw.isSymbol("\\")) {
      raw::LambdaHead h{parseBindersAfterKeyword(kw, BinderPlace::Lambda)};
      expectSymbol("->");
      head.form = std::move(h);
    } else if (kw.text == "forall" || kw.text == "exists") {
      raw::QuantifierHead h;
      h.exists = kw.text == "exists";
      h.binders = parseBindersAfterKeyword(kw, BinderPlace::Quantifier);
      if (peek().isKeyword("in")) {
        next();
        h.domain = parseNested();
      }
      expectSymbol(".");
      head.form = std::move(h);
    } else if (kw.text == "foreach") {
      raw::ForeachHead h{parseBindersAfterKeyword(kw, BinderPlace::Foreach)};
      expectSymbol(".");
      head.form = std::move(h);
    } else if (kw.text == "forallT") {
      raw::ForallTHead h{parseBindersAfterKeyword(kw, BinderPlace::ForallT)};
      expectSymbol(".");
      head.form = std::move(h);
    } else if (kw.text == "let") {
      std::vector<RawBinder> bs = parseBindersAfterKeyword(kw, BinderPlace::Let);
      expectSymbol("=");
      RawExprPtr value = parseNested();
      expectKeyword("in");
      head.form = raw::LetHead{std::move(bs.front()), value};
    } else {  // if
      RawExprPtr condition = parseNested();
      expectKeyword("then");
      RawExprPtr thenBranch = parseNested();
      expectKeyword("else");
      head.form = raw::IfHead{condition, thenBranch};
    }
    binding.heads.push_back(std::move(head));
  }
  binding.body = parseNested();
  const SrcSpan span{start, binding.body->span.end};
  return mk(span, std::move(binding));
}

RawExprPtr Parser::parseApplication() {
  RawExprPtr head = parseAtom();
  std::vector<raw::Arg> args;
  while (true) {
    const Token& t = peek();
    if (t.is(TokenKind::LInstance)) {
      const Token& open = next();
      RawExprPtr e = parseNested();
      const Token& close = expect(TokenKind::RInstance, "'}}'");
      args.push_back({RawVisibility::Instance, e, {open.span.start, close.span.end}});
    } else if (t.is(TokenKind::LBrace) && !isRecordStart()) {
      const Token& open = next();
      RawExprPtr e = parseNested();
      const Token& close = expect(TokenKind::RBrace, "'}'");
      args.push_back({RawVisibility::Implicit, e, {open.span.start, close.span.end}});
    } else if (canStartAtom(t, 0)) {
      RawExprPtr e = parseAtom();
      args.push_back({RawVisibility::Explicit, e, e->span});
    } else {
      break;
    }
  }
  if (args.empty()) return head;
  const SrcSpan span{head->span.start, args.back().span.end};
  return mk(span, raw::App{head, std::move(args)});
}

RawExprPtr Parser::parseAtom() {
  const Token& t = peek();
  RawExprPtr atom;
  switch (t.kind) {
    case TokenKind::Name:
      next();
      atom = mk(t.span, raw::Name{t.text});
      break;
    case TokenKind::Underscore:
      next();
      atom = mk(t.span, raw::Hole{"_"});
      break;
    case TokenKind::Hole:
      next();
      atom = mk(t.span, raw::Hole{t.text});
      break;
    case TokenKind::Nat:
      next();
      atom = mk(t.span, raw::NatLit{t.natValue});
      break;
    case TokenKind::Rat:
      next();
      atom = mk(t.span, raw::RatLit{t.text});
      break;
    case TokenKind::Keyword:
      if (t.text == "True" || t.text == "False") {
        next();
        atom = mk(t.span, raw::BoolLit{t.text == "True"});
      } else if (t.text == "Type") {
        next();
        atom = mk(t.span, raw::Universe{});
      } else {
        unexpected(t, "an expression");
      }
      break;
    case TokenKind::LParen: {
      const Token& open = next();
      RawExprPtr e = parseNested();
      if (peek().isSymbol(":")) {
        next();
        RawExprPtr type = parseNested();
        const Token& close = expect(TokenKind::RParen, "')'");
        atom = mk({open.span.start, close.span.end}, raw::TypeAnn{e, type});
      } else {
        expect(TokenKind::RParen, "')'");
        atom = e;
      }
      break;
    }
    case TokenKind::LBracket:
      atom = parseList();
      break;
    case TokenKind::LBrace:
      if (!isRecordStart()) unexpected(t, "an expression");
      atom = parseRecordLiteral();
      break;
    default:
      unexpected(t, "an expression");
  }
  // Field accesses: a dot touching the expression and a name on both sides.
  while (peek().isSymbol(".") && !peek().spaceBefore && !peek().spaceAfter &&
         peek(1).is(TokenKind::Name)) {
    next();
    const Token& field = next();
    atom = mk({atom->span.start, field.span.end}, raw::FieldAccess{atom, field.text, field.span});
  }
  return atom;
}

RawExprPtr Parser::parseList() {
  const Token& open = next();
  raw::List list;
  if (!peek().is(TokenKind::RBracket)) {
    while (true) {
      list.elements.push_back(parseNested());
      if (!peek().is(TokenKind::Comma)) break;
      next();
    }
  }
  const Token& close = expect(TokenKind::RBracket, list.elements.empty() ? "']'" : "',' or ']'");
  return mk({open.span.start, close.span.end}, std::move(list));
}

RawExprPtr Parser::parseRecordLiteral() {
  const Token& open = next();
  raw::Record record;
  while (true) {
    const Token& name = expect(TokenKind::Name, "a field name");
    expectSymbol("=");
    RawExprPtr value = parseNested();
    record.fields.push_back({name.text, name.span, value});
    if (!peek().is(TokenKind::Comma)) break;
    next();
  }
  const Token& close = expect(TokenKind::RBrace, "',' or '}'");
  return mk({open.span.start, close.span.end}, std::move(record));
}

// ---- Binders ----------------------------------------------------------------------------------

RawBinder Parser::bracedBinder(RawVisibility visibility, TokenKind close,
                               const std::string& closeText) {
  const Token& open = next();
  const Token& name = peek();
  if (!name.is(TokenKind::Name) && !name.is(TokenKind::Underscore))
    unexpected(name, "a variable name");
  checkDeclarable(name, "bound");
  next();
  RawBinder b;
  b.name = name.text;
  b.nameSpan = name.span;
  b.visibility = visibility;
  if (peek().isSymbol(":")) {
    next();
    b.type = parseNested();
  }
  const Token& closing = expect(close, closeText);
  b.span = {open.span.start, closing.span.end};
  return b;
}

std::optional<RawBinder> Parser::tryParseBinder(BinderPlace place) {
  const Token& t = peek();
  if (t.is(TokenKind::Name) || t.is(TokenKind::Underscore)) {
    checkDeclarable(t, "bound");
    next();
    RawBinder b;
    b.name = t.text;
    b.nameSpan = t.span;
    b.span = t.span;
    return b;
  }
  if (t.is(TokenKind::LParen) && (peek(1).is(TokenKind::Name) || peek(1).is(TokenKind::Underscore)) &&
      peek(2).isSymbol(":")) {
    const Token& open = next();
    const Token& name = next();
    checkDeclarable(name, "bound");
    next();  // ':'
    RawBinder b;
    b.name = name.text;
    b.nameSpan = name.span;
    b.type = parseNested();
    const Token& close = expect(TokenKind::RParen, "')'");
    b.span = {open.span.start, close.span.end};
    return b;
  }
  if (!allowsBracedBinders(place)) return std::nullopt;
  if (t.is(TokenKind::LBrace)) return bracedBinder(RawVisibility::Implicit, TokenKind::RBrace, "'}'");
  if (t.is(TokenKind::LInstance))
    return bracedBinder(RawVisibility::Instance, TokenKind::RInstance, "'}}'");
  return std::nullopt;
}

std::vector<RawBinder> Parser::parseBinderList(BinderPlace place) {
  std::vector<RawBinder> binders;
  while (true) {
    std::optional<RawBinder> b = tryParseBinder(place);
    if (!b) break;
    binders.push_back(std::move(*b));
    if (place == BinderPlace::Let) break;
  }
  return binders;
}

std::vector<RawBinder> Parser::parseBindersAfterKeyword(const Token& keyword, BinderPlace place) {
  std::vector<RawBinder> binders = parseBinderList(place);
  if (!binders.empty()) return binders;
  const Token& t = peek();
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
  std::size_t lastOffset = at.endOffset;
  SrcPos last = at.span.end;
  if (peek().is(TokenKind::LParen)) {
    next();
    a.hasOptionList = true;
    if (!peek().is(TokenKind::RParen)) {
      while (true) {
        const Token& name = expect(TokenKind::Name, "an option name");
        RawAnnotationOption option;
        option.name = name.text;
        option.nameSpan = name.span;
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
  def.name = {name.text, name.span};
  def.args = parseBinderList(BinderPlace::Definition);
  expectSymbol("=");
  def.body = parseNested();
  expectItemEnd("an operator or the end of the declaration");
  return def;
}

RawProg Parser::parseProgram() {
  RawProg prog;
  const std::size_t last = tokens_.size() - 1;  // the End token
  if (last > 0 && tokens_[0].span.start.column != 1 && tokens_[0].kind != TokenKind::Error) {
    setItem(0, last);
    fail(tokens_[0], "unexpected indentation: a declaration starts at column 1");
  }
  std::vector<RawAnnotation> pending;
  // Whether the previous item was a signature waiting for its definition line, or a definition.
  enum class Previous { Other, Signature, Definition } previous = Previous::Other;
  std::size_t begin = 0;
  while (begin < last) {
    std::size_t end = begin + 1;
    while (end < last && tokens_[end].span.start.column != 1) ++end;
    setItem(begin, end);
    const Token& first = peek();
    if (first.kind == TokenKind::Error) lexFailure();

    const bool isDefinition = first.is(TokenKind::Name) && !peek(1).isSymbol(":");
    if (isDefinition && previous == Previous::Signature) {
      checkDeclarable(first, "declared");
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
      previous = Previous::Other;
    } else if (first.isKeyword("type")) {
      prog.decls.emplace_back(parseTypeDecl(std::move(pending)));
      pending.clear();
      previous = Previous::Other;
    } else if (first.isKeyword("record")) {
      prog.decls.emplace_back(parseRecordDecl(std::move(pending)));
      pending.clear();
      previous = Previous::Other;
    } else if (first.is(TokenKind::Name)) {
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
  if (!pending.empty()) prog.decls.emplace_back(RawDanglingAnnotations{std::move(pending)});
  return prog;
}

RawExprPtr Parser::parseWholeExpr() {
  setItem(0, tokens_.size() - 1);
  RawExprPtr e = parseExpr();
  expectItemEnd("an operator or the end of input");
  return e;
}

}  // namespace

ParseResult<RawProg> readAndParseProg(const Origin& origin, std::string_view text) {
  const lexer::LexResult lexed = lexer::lex(text);
  Parser parser(lexed, text);
  try {
    return parser.parseProgram();
  } catch (const Failure& f) {
    return parse_support::toParseError(f, std::make_shared<const Origin>(origin));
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
