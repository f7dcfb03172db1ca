#pragma once
// The raw (concrete) syntax tree: what the parser reads off the text, before elaboration.
//
// Chains of one precedence level, binder chains, `let` chains and `else if` chains are kept flat
// (one node with a list), so that no tree depth grows with their length; the elaborator folds
// them in loops. Positions are line/column spans without an origin: the elaborator adds the
// origin when it builds provenances.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Syntax/Parse/Lexer.hpp"

namespace quorlan::syntax {

using lexer::SrcPos;
using lexer::SrcSpan;

struct RawExpr;
using RawExprPtr = std::shared_ptr<const RawExpr>;

enum class RawVisibility : std::uint8_t { Explicit, Implicit, Instance };

// A binder as written: `x`, `_`, `(x : T)`, `{x}`, `{x : T}`, `{{x}}`, `{{x : T}}`.
struct RawBinder {
  std::string name;  // "_" for a wildcard
  SrcSpan nameSpan;
  RawExprPtr type;  // null when no type is written
  RawVisibility visibility = RawVisibility::Explicit;
  SrcSpan span;  // the whole binder, brackets included
};

namespace raw {

struct Name {
  std::string name;  // also the builtin names
};
struct Universe {};  // `Type`
struct Hole {
  std::string name;  // "_" or "?x"
};
struct NatLit {
  std::int64_t value = 0;
};
struct RatLit {
  std::string text;  // as written: digits with a fraction, an exponent or both
};
struct BoolLit {
  bool value = false;
};
struct TypeAnn {  // (e : T)
  RawExprPtr expr;
  RawExprPtr type;
};
struct List {
  std::vector<RawExprPtr> elements;
};
struct RecordField {
  std::string name;
  SrcSpan nameSpan;
  RawExprPtr value;
};
struct Record {
  std::vector<RecordField> fields;
};
struct FieldAccess {
  RawExprPtr record;
  std::string field;
  SrcSpan fieldSpan;
};
struct Arg {
  RawVisibility visibility = RawVisibility::Explicit;
  RawExprPtr expr;
  SrcSpan span;  // brackets included
};
struct App {
  RawExprPtr fun;
  std::vector<Arg> args;  // not empty
};

enum class InfixOp : std::uint8_t {
  Implies, Or, And,
  Le, Lt, Ge, Gt, Eq, Ne,  // reduced comparisons
  PLe, PLt, PGe, PGt, PEq, PNe,  // pointwise comparisons
  Cons, Add, Sub, Mul, Div, At,
};

struct OpToken {
  InfixOp op;
  SrcSpan span;
};

// Operands joined by operators of one precedence level, as written (ops.size() + 1 operands).
struct Infix {
  std::vector<RawExprPtr> operands;
  std::vector<OpToken> ops;
};

struct ArrowDomain {
  bool instance = false;  // `{{C}} -> B`
  RawExprPtr type;
  SrcSpan span;  // brackets included
};
struct Arrow {  // domains -> ... -> codomain
  std::vector<ArrowDomain> domains;
  RawExprPtr codomain;
};

enum class PrefixOp : std::uint8_t { Not, Neg };
struct Prefix {
  PrefixOp op;
  SrcSpan opSpan;
  RawExprPtr operand;
};

// The heads of binding forms; each extends over everything after it.
struct LambdaHead {  // \ binders ->
  std::vector<RawBinder> binders;
};
struct QuantifierHead {  // forall/exists binders [in domain] .
  bool exists = false;
  std::vector<RawBinder> binders;
  RawExprPtr domain;  // null without `in`
};
struct ForeachHead {  // foreach binders .
  std::vector<RawBinder> binders;
};
struct ForallTHead {  // forallT binders .
  std::vector<RawBinder> binders;
};
struct LetHead {  // let binder = value in
  RawBinder binder;
  RawExprPtr value;
};
struct IfHead {  // if cond then branch else
  RawExprPtr condition;
  RawExprPtr thenBranch;
};
struct BindingHead {
  SrcSpan keywordSpan;
  std::variant<LambdaHead, QuantifierHead, ForeachHead, ForallTHead, LetHead, IfHead> form;
};
// head_1 (head_2 (... (head_n body))).
struct Binding {
  std::vector<BindingHead> heads;
  RawExprPtr body;
};

using Node = std::variant<Name, Universe, Hole, NatLit, RatLit, BoolLit, TypeAnn, List, Record,
                          FieldAccess, App, Infix, Arrow, Prefix, Binding>;

}  // namespace raw

struct RawExpr {
  SrcSpan span;
  raw::Node node;
};

// ---- Declarations -----------------------------------------------------------------------------

struct RawAnnotationOption {
  std::string name;
  SrcSpan nameSpan;
  RawExprPtr value;  // null when written without `=value`
};

struct RawAnnotation {
  std::string name;  // without "@"
  std::string text;  // as written, from "@" to the end of the option list
  SrcSpan span;
  bool hasOptionList = false;
  std::vector<RawAnnotationOption> options;
};

// A name with its position, as in a signature or a definition line.
struct RawName {
  std::string name;
  SrcSpan span;
};

// A signature with the annotations above it and the definition line after it, if any.
struct RawFunctionDecl {
  std::vector<RawAnnotation> annotations;
  RawName name;
  RawExprPtr type;
  struct Definition {
    RawName name;
    std::vector<RawBinder> args;
    RawExprPtr body;
  };
  std::optional<Definition> definition;
};

// `type T args = t`; annotations above it are kept to be reported.
struct RawTypeDecl {
  std::vector<RawAnnotation> annotations;
  RawName name;
  std::vector<RawBinder> args;
  RawExprPtr body;
};

// `record R = { f : A, ... }`.
struct RawRecordDecl {
  std::vector<RawAnnotation> annotations;
  RawName name;
  struct Field {
    RawName name;
    RawExprPtr type;
  };
  std::vector<Field> fields;
};

// Annotations at the end of the text, with no declaration after them.
struct RawDanglingAnnotations {
  std::vector<RawAnnotation> annotations;
};

using RawDecl = std::variant<RawFunctionDecl, RawTypeDecl, RawRecordDecl, RawDanglingAnnotations>;

struct RawProg {
  std::vector<RawDecl> decls;
};

}  // namespace quorlan::syntax
