/*
 * Turns expressions and declarations into layout documents in two notations. The external one uses
 * operators, folded binder chains, list brackets and only those parentheses that precedence calls
 * for; the internal one writes each binder with its type and marks visibility and relevance. A
 * planner looks at one node and returns the children to print and a closure that joins their
 * results, and run drives the planners with an explicit stack, children first. Each closure reads
 * its results by position, so the order in which a planner lists children and the order in which
 * its closure consumes them must change together. Plans hold pointers into the tree, which must
 * outlive the run.
 */
#include "Syntax/Print/Print.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Syntax/Parse/Lexer.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan::syntax {

namespace {

using platform::cat;
using platform::group;
using platform::hardline;
using platform::line;
using platform::nest;
using platform::text;

// ---- Precedence and placement -----------------------------------------------------------------

// Loosest first: binding forms (binders, `if`, `let`) extend as far right as they can.
constexpr int pBinding = 0;
// These values are compared with each other and also used as level + 1 to ask for something
// strictly tighter, so a new level needs its own whole number between its neighbours.
constexpr int pArrow = 1;
constexpr int pImplies = 2;
constexpr int pOr = 3;
constexpr int pAnd = 4;
constexpr int pNot = 5;
constexpr int pCompare = 6;
constexpr int pCons = 7;
constexpr int pAdd = 8;
constexpr int pMul = 9;
constexpr int pNeg = 10;
constexpr int pAt = 11;
constexpr int pApp = 12;
// Has to stay the highest level: an Atomic place puts parentheses around whatever is below it.
constexpr int pAtom = 13;

// A printed sub-expression with what its surroundings need to know to place it.
struct Printed {
  Doc doc;
  // The loosest construct left outside brackets in doc; a larger number binds tighter.
  int prec = pAtom;
  bool binding = false;   // a binding form not in brackets: it takes everything after it
  bool endsOpen = false;  // it ends with such a binding form
  // Read by implicitArgDoc and prefixPlan to stop two characters from joining into another token.
  // Zero means unknown or empty and triggers neither check.
  char first = 0;         // its first character
};

// A text without inner structure. The precedence matters for texts such as a negative number,
// which need parentheses as an argument.
Printed leaf(const std::string& s, int prec = pAtom) {
  return Printed{text(s), prec, false, false, s.empty() ? '\0' : s[0]};
}

// Where a sub-expression goes: inside brackets or before a closing keyword (anything fits);
// as an argument or a head (an atom is needed); or as an operand of an operator, which needs at
// least a precedence and may hold a trailing binding form only when nothing follows it.
struct Place {
  enum Kind { Enclosed, Atomic, Operand } kind = Enclosed;
  int required = pBinding;
  bool rightmost = true;
};
constexpr Place enclosed{Place::Enclosed, pBinding, true};
constexpr Place atomic{Place::Atomic, pAtom, false};
constexpr Place operand(int required, bool rightmost) { return {Place::Operand, required, rightmost}; }

// Decides from the precedence and the open end of a result whether it can stand bare in a given
// place.
bool needsParens(const Printed& p, const Place& at) {
  switch (at.kind) {
    case Place::Enclosed:
      return false;
    case Place::Atomic:
      return p.prec < pAtom;
    case Place::Operand:
      // Must come before the precedence test. A binding form has the lowest precedence, yet it may
      // stand bare as the last operand, as in `a and forall x . p`, because nothing follows that
      // it could take in.
      if (p.binding) return !at.rightmost;
      // Precedence alone is not enough. `a * if c then d else e` has level 9 and would pass as
      // left operand of `+`, which asks for 8, but the else branch would then take in the `+ b`
      // that follows, so endsOpen forces parentheses.
      return p.prec < at.required || (p.endsOpen && !at.rightmost);
  }
  return false;
}

// Parentheses close off whatever was open inside, so the result is an atom with both binding flags
// cleared and a new first character.
Printed parenthesised(const Printed& p) {
  return Printed{text("(") + p.doc + text(")"), pAtom, false, false, '('};
}

Printed placed(const Printed& p, const Place& at) {
  return needsParens(p, at) ? parenthesised(p) : p;
}

// Past this depth of the work list, sub-documents are laid out on one line: indenting every
// level of a very deep tree would make the text grow with the square of its depth.
constexpr std::size_t maxLayoutDepth = 100;

// The combining closures build their layout through these helpers rather than with line, nest and
// group directly, so that one flag turns a whole sub-document into a single line with plain
// spaces.
struct Style {
  bool breaks = true;
  Doc brk() const { return breaks ? line() : text(" "); }
  Doc nested(const Doc& d) const { return breaks ? nest(2, d) : d; }
  Doc grouped(const Doc& d) const { return breaks ? group(d) : d; }
};

// ---- The work list ----------------------------------------------------------------------------

// How to print one node: the sub-expressions to print first, then how to combine their results.
struct Plan {
  // Borrowed pointers into the printed tree, in the order in which combine expects the results.
  std::vector<const Expr*> children;
  // Receives one result for each child, at the same index, and may change the vector, since the
  // frame is dropped right afterwards.
  std::function<Printed(std::vector<Printed>&, const Style&)> combine;
};

using Planner = Plan (*)(const Expr&);

// Prints bottom-up with an explicit stack, so the depth of the tree never reaches the C++ stack.
Printed run(const Expr& root, Planner planner) {
  // One node in progress: next is the index of the child to visit next, and done holds the results
  // of the children already visited.
  struct Frame {
    Plan plan;
    std::size_t next = 0;
    std::vector<Printed> done;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{planner(root), 0, {}});
  while (true) {
    // This reference lasts only until the stack is pushed or popped, so each path below finishes
    // with it before that happens.
    Frame& top = stack.back();
    if (top.next < top.plan.children.size()) {
      // The child pointer is copied out and next advanced before the push, which may move the
      // frames and leave top dangling.
      const Expr* child = top.plan.children[top.next++];
      stack.push_back(Frame{planner(*child), 0, {}});
      continue;
    }
    // The root has depth 1, so nodes down to depth 100 may break and those from 101 on are flat.
    // The children's frames are gone by now, so the size is this node's own depth.
    const Style style{stack.size() <= maxLayoutDepth};
    // The result has to be complete before pop_back, which destroys both the closure and the child
    // results it reads.
    Printed result = top.plan.combine(top.done, style);
    stack.pop_back();
    if (stack.empty()) return result;
    // Children finish in the order they were pushed, so appending keeps done lined up with the
    // parent's children.
    stack.back().done.push_back(std::move(result));
  }
}

// With no children, run calls combine on its next pass and gets the stored result back unchanged.
Plan leafPlan(Printed p) {
  return Plan{{}, [p = std::move(p)](std::vector<Printed>&, const Style&) { return p; }};
}

// ---- Recognising builtins ---------------------------------------------------------------------

template <class Group, class T>
const T* memberOf(const Builtin& b) {
  // Builtins are variants nested two deep: the group first, then the member in it. A mismatch at
  // either level gives null. The pointer refers into b and is valid as long as b is.
  if (const auto* g = std::get_if<Group>(&b)) return std::get_if<T>(g);
  return nullptr;
}

// Null unless the expression is a bare builtin; an applied builtin has to be looked up through the
// fun of its application.
const Builtin* builtinOf(const Expr& e) {
  if (const auto* b = e.as<named::Builtin>()) return &b->builtin;
  return nullptr;
}

// True for an empty list, so callers check the size as well. Operators, binder applications, `if`,
// scalar types and overloaded literals ask this first, so that an application with an implicit or
// instance argument keeps that argument in plain application form.
bool allExplicit(const std::vector<NamedArg>& args) {
  for (const NamedArg& a : args)
    if (!isExplicit(a.visibility)) return false;
  return true;
}

std::size_t explicitCount(const std::vector<NamedArg>& args) {
  std::size_t n = 0;
  for (const NamedArg& a : args) n += isExplicit(a.visibility) ? 1 : 0;
  return n;
}

// The level is one of the precedence constants. The associativity says which side may hold the
// same level without parentheses, and None means neither side may.
struct Operator {
  bool prefix = false;
  int level = 0;
  enum Assoc { Left, Right, None } assoc = None;
  std::string text;
};

// The table of operator spellings; a builtin without one gives nullopt and is printed as an
// ordinary name. Operators that share a level here also share an associativity, and operatorPlan
// relies on this when it flattens a chain by comparing levels alone.
std::optional<Operator> operatorOf(const Builtin& b) {
  using O = Operator;
  if (const auto* f = std::get_if<BuiltinFunction>(&b)) {
    return std::visit(
        [](const auto& x) -> std::optional<Operator> {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, And>) return O{false, pAnd, O::Right, "and"};
          if constexpr (std::is_same_v<X, Or>) return O{false, pOr, O::Right, "or"};
          if constexpr (std::is_same_v<X, Implies>) return O{false, pImplies, O::Right, "=>"};
          if constexpr (std::is_same_v<X, Not>) return O{true, pNot, O::None, "not"};
          if constexpr (std::is_same_v<X, Add>) return O{false, pAdd, O::Left, "+"};
          if constexpr (std::is_same_v<X, Sub>) return O{false, pAdd, O::Left, "-"};
          if constexpr (std::is_same_v<X, Mul>) return O{false, pMul, O::Left, "*"};
          if constexpr (std::is_same_v<X, Div>) return O{false, pMul, O::Left, "/"};
          if constexpr (std::is_same_v<X, Neg>) return O{true, pNeg, O::None, "-"};
          if constexpr (std::is_same_v<X, AtTensor> || std::is_same_v<X, AtVector>)
            return O{false, pAt, O::Left, "!"};
          if constexpr (std::is_same_v<X, CompareNat> || std::is_same_v<X, CompareIndex>)
            return O{false, pCompare, O::None, comparisonOpName(x.op)};
          // The pointwise comparison carries a trailing dot, so a comparison named `<=` is written
          // `<=.` and stays distinct from the plain one.
          if constexpr (std::is_same_v<X, CompareRatTensorPointwise>)
            return O{false, pCompare, O::None, comparisonOpName(x.op) + "."};
          return std::nullopt;
        },
        *f);
  }
  if (memberOf<BuiltinConstructor, Cons>(b)) return O{false, pCons, O::Right, "::"};
  // The type-class operators repeat the levels and texts of their counterparts above, so an
  // expression reads the same with either kind. A change to one table needs the same change in the
  // other.
  if (const auto* t = std::get_if<TypeClassOp>(&b)) {
    return std::visit(
        [](const auto& x) -> std::optional<Operator> {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, AddTC>) return O{false, pAdd, O::Left, "+"};
          if constexpr (std::is_same_v<X, SubTC>) return O{false, pAdd, O::Left, "-"};
          if constexpr (std::is_same_v<X, MulTC>) return O{false, pMul, O::Left, "*"};
          if constexpr (std::is_same_v<X, DivTC>) return O{false, pMul, O::Left, "/"};
          if constexpr (std::is_same_v<X, NegTC>) return O{true, pNeg, O::None, "-"};
          if constexpr (std::is_same_v<X, AtTC>) return O{false, pAt, O::Left, "!"};
          if constexpr (std::is_same_v<X, CompareTC>)
            return O{false, pCompare, O::None, comparisonOpName(x.op)};
          return std::nullopt;
        },
        *t);
  }
  return std::nullopt;
}

// An application of an operator builtin to exactly its explicit operands.
struct OperatorApp {
  Operator op;
  // Points into the tree. operatorApp has checked the argument count, so the plans index args[0],
  // and args[1] for an infix operator, without testing again.
  const named::UnsafeApp* app;
};

std::optional<OperatorApp> operatorApp(const Expr& e) {
  const auto* a = e.as<named::UnsafeApp>();
  if (!a || !allExplicit(a->args)) return std::nullopt;
  const Builtin* b = builtinOf(a->fun);
  if (!b) return std::nullopt;
  std::optional<Operator> op = operatorOf(*b);
  // A partly applied or over-applied operator is refused here and printed by applicationPlan, with
  // the operator as its head.
  if (!op || a->args.size() != (op->prefix ? 1u : 2u)) return std::nullopt;
  return OperatorApp{*op, a};
}

// An application of one of these prints as a bracketed list of its explicit arguments.
bool isListBuiltin(const Builtin& b) {
  return memberOf<TypeClassOp, VecLiteralTC>(b) || memberOf<BuiltinConstructor, VectorLiteral>(b) ||
         memberOf<BuiltinFunction, StackTensor>(b) || memberOf<BuiltinCast, FromVectorToList>(b);
}

// The binder keyword of a quantifier or foreach builtin.
std::optional<std::string> binderKeyword(const Builtin& b) {
  // QuantifyInList is left out because it also takes a domain; binderApp handles it before calling
  // this.
  if (const auto* q = memberOf<TypeClassOp, QuantifierTC>(b)) return quantifierText(q->quantifier);
  if (const auto* q = memberOf<BuiltinFunction, QuantifyRatTensor>(b)) return quantifierText(q->quantifier);
  if (const auto* q = memberOf<DerivedFunction, QuantifyIndex>(b)) return quantifierText(q->quantifier);
  if (memberOf<TypeClassOp, ForeachTC>(b) || memberOf<BuiltinFunction, ForeachTensor>(b) ||
      memberOf<BuiltinFunction, ForeachVector>(b))
    return std::string("foreach");
  return std::nullopt;
}

// `TensorType` of `BoolType` or `RatType` over `Nil`: the scalar types `Bool` and `Rat`.
std::optional<std::string> scalarTypeName(const named::UnsafeApp& a) {
  // Exactly two explicit arguments are required, the element type and the dimensions; with any
  // other shape the application is printed in full.
  const Builtin* head = builtinOf(a.fun);
  if (!head || !memberOf<BuiltinType, TensorType>(*head)) return std::nullopt;
  if (a.args.size() != 2 || !allExplicit(a.args)) return std::nullopt;
  const Builtin* element = builtinOf(a.args[0].expr);
  std::optional<std::string> name;
  if (element && memberOf<BuiltinType, BoolType>(*element)) name = "Bool";
  if (element && memberOf<BuiltinType, RatType>(*element)) name = "Rat";
  if (!name) return std::nullopt;
  const Expr& dims = a.args[1].expr;
  const Builtin* nil = builtinOf(dims);
  // Nil may appear bare or applied to arguments that are not explicit. A single explicit argument
  // means this is something else, and the short name is given up.
  if (const auto* app = dims.as<named::UnsafeApp>()) {
    if (explicitCount(app->args) != 0) return std::nullopt;
    nil = builtinOf(app->fun);
  }
  // Without this check a tensor type with real dimensions would be shortened to its element type.
  if (!nil || !memberOf<BuiltinConstructor, Nil>(*nil)) return std::nullopt;
  return name;
}

std::string rationalText(const mpq_class& q) { return prettyRationalText(q); }

// A rational's text reads as a division when it has a slash, as a negation when it has a sign.
int rationalPrec(const std::string& s) {
  // The slash is tested first because it binds looser than the sign: `-1/2` gets the level of a
  // division, `-3` that of a negation, and `3` is an atom. As an argument the first two get
  // parentheses, as in `f (-3)`.
  if (s.find('/') != std::string::npos) return pMul;
  return !s.empty() && s[0] == '-' ? pNeg : pAtom;
}

template <class E, class F>
std::optional<Printed> scalarLiteral(const Tensor<E>& t, F&& show) {
  // Gives nothing for a tensor with dimensions or without stored elements, and the callers then
  // print the tensor as a whole. The count is checked so that stored(0) exists.
  if (t.rank() != 0 || t.storedCount() == 0) return std::nullopt;
  return show(t.stored(0));
}

// A builtin on its own. Literals print their value; names print as themselves; operator and
// keyword spellings go in parentheses.
Printed builtinExternal(const Builtin& b) {
  // A negative value is a negation to its surroundings, so `f (-2)` keeps its parentheses and
  // cannot be read as a subtraction.
  const auto natural = [](std::int64_t v) { return leaf(std::to_string(v), v < 0 ? pNeg : pAtom); };
  if (const auto* n = memberOf<BuiltinConstructor, NatLiteral>(b)) return natural(n->value);
  if (const auto* n = memberOf<BuiltinConstructor, IndexLiteral>(b)) return natural(n->value);
  if (const auto* t = memberOf<BuiltinConstructor, BoolTensorLiteral>(b)) {
    if (auto p = scalarLiteral(t->value(), [](bool v) { return leaf(v ? "True" : "False"); })) return *p;
    // A tensor that is not a scalar is recorded as an atom starting with a bracket, so it can be
    // an argument as it stands.
    return Printed{prettyTensor(t->value()), pAtom, false, false, '['};
  }
  if (const auto* t = memberOf<BuiltinConstructor, NatTensorLiteral>(b)) {
    if (auto p = scalarLiteral(t->value(), natural)) return *p;
    return Printed{prettyTensor(t->value()), pAtom, false, false, '['};
  }
  if (const auto* t = memberOf<BuiltinConstructor, RatTensorLiteral>(b)) {
    const auto rational = [](const mpq_class& q) {
      const std::string s = rationalText(q);
      return leaf(s, rationalPrec(s));
    };
    if (auto p = scalarLiteral(t->value(), rational)) return *p;
    return Printed{prettyTensor(t->value()), pAtom, false, false, '['};
  }
  const std::string s = builtinText(b);
  // Only a nonempty text of letters, digits, underscores and apostrophes that is not a keyword may
  // stand bare. The loop below casts each character to unsigned char because isalnum is undefined
  // for negative values.
  bool plainName = !s.empty() && !lexer::isKeyword(s);
  for (char c : s)
    plainName = plainName && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '\'');
  // Both outcomes are atoms, so a builtin can be the head of an application without further
  // brackets.
  return plainName ? leaf(s) : leaf("(" + s + ")");
}

// The literal that `FromNatTC`/`FromRatTC` of a literal prints as.
std::optional<Printed> overloadedLiteral(const named::UnsafeApp& a) {
  // Hides the conversion around a literal, so FromNatTC applied to 3 prints as `3`. The literal's
  // own precedence is passed on, which keeps negative and fractional values correctly bracketed.
  const Builtin* head = builtinOf(a.fun);
  if (!head || a.args.size() != 1 || !allExplicit(a.args)) return std::nullopt;
  const Builtin* lit = builtinOf(a.args[0].expr);
  if (!lit) return std::nullopt;
  if (memberOf<TypeClassOp, FromNatTC>(*head) && memberOf<BuiltinConstructor, NatLiteral>(*lit))
    return builtinExternal(*lit);
  if (memberOf<TypeClassOp, FromRatTC>(*head)) {
    const auto* r = memberOf<BuiltinConstructor, RatTensorLiteral>(*lit);
    // Only a scalar is shortened; a tensor literal with dimensions keeps its conversion visible.
    if (r && r->value().rank() == 0) return builtinExternal(*lit);
  }
  return std::nullopt;
}

// ---- Binders ----------------------------------------------------------------------------------

bool typeShown(const NamedBinder& b) { return !std::holds_alternative<OnlyName>(b.displayForm.namingForm); }

// The counterpart of typeShown: OnlyName hides the type, OnlyType hides the name, and any other
// form shows both.
bool isNamed(const NamedBinder& b) {
  return !std::holds_alternative<OnlyType>(b.displayForm.namingForm);
}

// A binder as written in a binder list: x, (x : T), {x}, {x : T}, {{x}}, {{x : T}}; an unnamed
// one shows "_" for its name.
Doc binderDoc(const NamedBinder& b, const Printed* type) {
  // A null type means that the annotation is left out; the name is still written, or the
  // underscore in its place.
  const std::string name = nameOf(b).value_or("_");
  const Doc inner = type ? text(name + " : ") + type->doc : text(name);
  switch (b.visibility.kind) {
    case VisibilityKind::Implicit:
      return text("{") + inner + text("}");
    case VisibilityKind::Instance:
      return text("{{") + inner + text("}}");
    case VisibilityKind::Explicit:
      break;
  }
  // An explicit binder needs parentheses only when it has a type, to mark where the type ends and
  // the next binder starts.
  return type ? text("(") + inner + text(")") : inner;
}

// An implicit argument in braces; a space keeps `{-` from opening a comment and `{ {` from
// reading as an instance bracket.
Doc implicitArgDoc(const Printed& p) {
  if (p.first == '{' || p.first == '-') return text("{ ") + p.doc + text(" }");
  return text("{") + p.doc + text("}");
}

Doc instanceArgDoc(const Printed& p) { return text("{{") + p.doc + text("}}"); }

// ---- External syntax --------------------------------------------------------------------------

Plan planExternal(const Expr& e);

// The head of one binding form in a chain of them.
struct Head {
  // The keyword is filled in for ForallT, both quantifier kinds and Foreach; Lambda, Let and If
  // are spelled out where they are printed. The binder pointers refer into the tree.
  enum Kind { Lambda, ForallT, Quantifier, QuantifierIn, Foreach, Let, If } kind;
  std::string keyword;
  std::vector<const NamedBinder*> binders;
};

// A function type whose binder shows only its type is written as an arrow. An implicit one is
// excluded and goes to the forallT form, while an instance one stays and gets double braces in
// arrowPlan.
bool isArrowPi(const Expr& e) {
  const auto* pi = e.as<named::Pi>();
  return pi && std::holds_alternative<OnlyType>(pi->binder.displayForm.namingForm) &&
         !isImplicit(pi->binder.visibility);
}

// Whether a binder may join the previous one under a single keyword. An unnamed binder cannot,
// whatever its foldable flag says.
bool foldable(const NamedBinder& b) { return isNamed(b) && b.displayForm.foldable; }

// A quantifier or foreach builtin applied to exactly one explicit lambda.
struct BinderApp {
  std::string keyword;
  // Kept along with the keyword because folding compares the whole builtin, and several builtins
  // share one keyword.
  const Builtin* builtin;
  const named::Lam* lam;
  // Null for the other quantifiers and for foreach.
  const Expr* domain;  // for `QuantifyInList`
};

std::optional<BinderApp> binderApp(const Expr& e) {
  const auto* a = e.as<named::UnsafeApp>();
  if (!a || !allExplicit(a->args)) return std::nullopt;
  const Builtin* b = builtinOf(a->fun);
  if (!b) return std::nullopt;
  // Tested before the general case since this one takes two arguments, the lambda and then the
  // list to range over, while those found by binderKeyword take the lambda alone.
  if (const auto* q = memberOf<DerivedFunction, QuantifyInList>(*b)) {
    if (a->args.size() != 2) return std::nullopt;
    const auto* lam = a->args[0].expr.as<named::Lam>();
    if (!lam) return std::nullopt;
    return BinderApp{quantifierText(q->quantifier), b, lam, &a->args[1].expr};
  }
  std::optional<std::string> kw = binderKeyword(*b);
  if (!kw || a->args.size() != 1) return std::nullopt;
  const auto* lam = a->args[0].expr.as<named::Lam>();
  if (!lam) return std::nullopt;
  return BinderApp{*kw, b, lam, nullptr};
}

// An `if` with fewer or more than three arguments is not matched and is printed as an ordinary
// application.
bool isIfApp(const Expr& e) {
  const auto* a = e.as<named::UnsafeApp>();
  if (!a || a->args.size() != 3 || !allExplicit(a->args)) return false;
  const Builtin* b = builtinOf(a->fun);
  return b && memberOf<BuiltinFunction, If>(*b);
}

// This is the loop condition of bindingPlan, and the last branch there assumes a binder
// application. A form added here therefore needs its own branch there.
bool isBindingForm(const Expr& e) {
  if (e.is<named::Lam>() || e.is<named::Let>()) return true;
  if (e.is<named::Pi>()) return !isArrowPi(e);
  return binderApp(e).has_value() || isIfApp(e);
}

// Walks down a chain of nested binding forms and makes a single plan of it, so the chain counts as
// one level of the work list and its heads line up in the layout. Children are listed as the text
// will need them: for each head its shown binder types and then its other parts, and last of all
// the final body.
Plan bindingPlan(const Expr& start) {
  std::vector<Head> heads;
  std::vector<const Expr*> children;
  const auto addBinder = [&](Head& h, const NamedBinder& b) {
    h.binders.push_back(&b);
    // The closure asks typeShown again before it takes a type; both tests must agree, or every
    // later result shifts by one.
    if (typeShown(b)) children.push_back(&b.type);
  };
  const Expr* cur = &start;
  while (isBindingForm(*cur)) {
    Head h{};
    if (const auto* lam = cur->as<named::Lam>()) {
      h.kind = Head::Lambda;
      addBinder(h, lam->binder);
      cur = &lam->body;
      while (const auto* inner = cur->as<named::Lam>()) {
        // The lambda that stops the folding starts a new head in the outer loop, giving `\x -> \y
        // -> b` instead of `\x y -> b`.
        if (!foldable(inner->binder)) break;
        addBinder(h, inner->binder);
        cur = &inner->body;
      }
    } else if (const auto* pi = cur->as<named::Pi>()) {
      h.kind = Head::ForallT;
      h.keyword = "forallT";
      addBinder(h, pi->binder);
      cur = &pi->body;
      while (const auto* inner = cur->as<named::Pi>()) {
        // An arrow ends the chain here. It is not a binding form, so the outer loop stops too and
        // the arrow becomes the body.
        if (isArrowPi(*cur) || !foldable(inner->binder)) break;
        addBinder(h, inner->binder);
        cur = &inner->body;
      }
    } else if (const auto* let = cur->as<named::Let>()) {
      h.kind = Head::Let;
      addBinder(h, let->binder);
      // The bound value follows the binder's type, if shown, matching `let x : T = v in`.
      children.push_back(&let->bound);
      cur = &let->body;
    } else if (isIfApp(*cur)) {
      const auto& a = cur->as<named::UnsafeApp>()->args;
      h.kind = Head::If;
      children.push_back(&a[0].expr);
      children.push_back(&a[1].expr);
      // Only the else branch continues the chain, so nested conditionals come out as a flat run of
      // `if ... then ... else` heads. The condition and the then branch are separate children.
      cur = &a[2].expr;
    } else {
      // The dereference relies on isBindingForm: lambda, function type, let and `if` were handled
      // above, so binderApp must have matched.
      const BinderApp first = *binderApp(*cur);
      h.kind = first.domain ? Head::QuantifierIn : (first.keyword == "foreach" ? Head::Foreach : Head::Quantifier);
      h.keyword = first.keyword;
      addBinder(h, first.lam->binder);
      cur = &first.lam->body;
      // Fold the same binder builtin over the same domain: forall x y . p, forall x y in xs . p.
      while (std::optional<BinderApp> inner = binderApp(*cur)) {
        // Compares the builtin itself rather than its keyword, so two kinds of `forall` stay in
        // separate heads.
        if (!(*inner->builtin == *first.builtin) || !foldable(inner->lam->binder)) break;
        // Both must have a domain or both lack one; this also guards the dereference of
        // inner->domain on the next line.
        if ((inner->domain == nullptr) != (first.domain == nullptr)) break;
        if (first.domain && !(*inner->domain == *first.domain)) break;
        addBinder(h, inner->lam->binder);
        cur = &inner->lam->body;
      }
      // Added after the types of all folded binders because the domain is written behind them, and
      // only once, since the folded ones have an equal domain.
      if (first.domain) children.push_back(first.domain);
    }
    heads.push_back(std::move(h));
  }
  children.push_back(cur);

  return Plan{std::move(children), [heads = std::move(heads)](std::vector<Printed>& done, const Style& style) {
                std::size_t next = 0;
                // Hands out the results strictly in sequence, so each branch below must take
                // exactly the children that its counterpart above listed.
                const auto take = [&](const Place& at) { return placed(done[next++], at); };
                const auto binders = [&](const Head& h) {
                  Doc d;
                  for (std::size_t i = 0; i < h.binders.size(); ++i) {
                    std::optional<Printed> type;
                    // A type inside a binder is followed by a closing bracket, so it needs no
                    // parentheses of its own.
                    if (typeShown(*h.binders[i])) type = take(enclosed);
                    d += (i == 0 ? Doc() : text(" ")) + binderDoc(*h.binders[i], type ? &*type : nullptr);
                  }
                  return d;
                };
                std::vector<Doc> parts;
                char first = 0;
                for (const Head& h : heads) {
                  Doc d;
                  switch (h.kind) {
                    case Head::Lambda:
                      d = text("\\") + binders(h) + text(" ->");
                      break;
                    case Head::ForallT:
                    case Head::Quantifier:
                    case Head::Foreach:
                      d = text(h.keyword + " ") + binders(h) + text(" .");
                      break;
                    case Head::QuantifierIn: {
                      // The binders are consumed in a statement of their own. The operands of an
                      // overloaded + have no fixed order of evaluation, so two takes within one
                      // expression could swap the results. Let and If use a local for the same
                      // reason.
                      Doc bs = binders(h);
                      d = text(h.keyword + " ") + bs + text(" in ") + take(enclosed).doc + text(" .");
                      break;
                    }
                    case Head::Let: {
                      Doc b = binders(h);
                      d = text("let ") + b + text(" = ") + take(enclosed).doc + text(" in");
                      break;
                    }
                    case Head::If: {
                      Doc c = take(enclosed).doc;
                      d = text("if ") + c + text(" then ") + take(enclosed).doc + text(" else");
                      break;
                    }
                  }
                  // Only the outermost head determines the first character of the whole text.
                  if (parts.empty()) {
                    if (h.kind == Head::Lambda) first = '\\';
                    else if (h.kind == Head::Let) first = 'l';
                    else if (h.kind == Head::If) first = 'i';
                    else first = h.keyword.empty() ? '\0' : h.keyword[0];
                  }
                  // The breaks between heads are not nested, so when the group breaks each head
                  // starts in the same column and only the body is indented.
                  if (!parts.empty()) parts.push_back(style.brk());
                  parts.push_back(d);
                }
                const Printed body = take(enclosed);
                parts.push_back(style.nested(style.brk() + body.doc));
                // Marked as binding and open at the end, so needsParens brackets it wherever
                // something follows.
                return Printed{style.grouped(cat(parts)), pBinding, true, true, first};
              }};
}

// Flattens `a -> b -> c` into one plan: the domains in order and then the final codomain. The
// children are therefore one longer than instance, and done[i] is a domain for each index of
// instance.
Plan arrowPlan(const Expr& start) {
  std::vector<const Expr*> children;
  std::vector<bool> instance;
  const Expr* cur = &start;
  while (isArrowPi(*cur)) {
    const auto* pi = cur->as<named::Pi>();
    children.push_back(&pi->binder.type);
    instance.push_back(isInstance(pi->binder.visibility));
    cur = &pi->body;
  }
  children.push_back(cur);
  return Plan{std::move(children), [instance = std::move(instance)](std::vector<Printed>& done, const Style& style) {
                std::vector<Doc> parts;
                char first = 0;
                for (std::size_t i = 0; i < instance.size(); ++i) {
                  // An instance domain brings its own braces. The others must bind tighter than an
                  // arrow, which keeps the parentheses in `(a -> b) -> c`.
                  Printed d = instance[i] ? Printed{instanceArgDoc(done[i]), pAtom, false, false, '{'}
                                          : placed(done[i], operand(pArrow + 1, false));
                  if (i == 0) first = d.first;
                  parts.push_back(i == 0 ? d.doc : style.brk() + d.doc);
                  parts.push_back(text(" ->"));
                }
                // Nothing follows the codomain within the arrow, so a binding form may stand bare,
                // as in `a -> forallT x . b`; its open end is then passed on to the caller.
                const Printed codomain = placed(done.back(), operand(pArrow, true));
                Doc body = cat(parts);
                return Printed{style.grouped(body + style.nested(style.brk() + codomain.doc)), pArrow, false,
                               codomain.endsOpen, first};
              }};
}

// A chain of one operator level, flattened along its associative side.
Plan operatorPlan(const OperatorApp& top) {
  const Operator op = top.op;
  std::vector<const Expr*> children;
  std::vector<std::string> texts;
  // For `a and (b and c)` this collects the children a, b, c and the texts `and`, `and`. Each link
  // keeps its own text, since operators of one level may be spelled differently.
  if (op.assoc == Operator::Right) {
    const named::UnsafeApp* cur = top.app;
    std::string curText = op.text;
    while (true) {
      children.push_back(&cur->args[0].expr);
      texts.push_back(curText);
      std::optional<OperatorApp> next = operatorApp(cur->args[1].expr);
      // A prefix operator has a single argument, so stepping into one would read past its args.
      if (!next || next->op.prefix || next->op.level != op.level) {
        children.push_back(&cur->args[1].expr);
        break;
      }
      cur = next->app;
      curText = next->op.text;
    }
  } else if (op.assoc == Operator::Left) {
    // The walk goes from the outermost right operand inwards, so everything is gathered backwards.
    // For `a - b + c` it collects c, b with the texts `+`, `-`, and then finds a as the innermost
    // left operand.
    std::vector<const Expr*> rights;
    const named::UnsafeApp* cur = top.app;
    std::string curText = op.text;
    while (true) {
      rights.push_back(&cur->args[1].expr);
      texts.push_back(curText);
      std::optional<OperatorApp> next = operatorApp(cur->args[0].expr);
      if (!next || next->op.prefix || next->op.level != op.level) {
        children.push_back(&cur->args[0].expr);
        break;
      }
      cur = next->app;
      curText = next->op.text;
    }
    // Puts the operands back in reading order behind the leftmost one: a, b, c with the texts `-`,
    // `+`.
    children.insert(children.end(), rights.rbegin(), rights.rend());
    std::reverse(texts.begin(), texts.end());
  } else {
    // Comparisons do not chain: a nested one stays a single child and gets parentheses on either
    // side.
    children = {&top.app->args[0].expr, &top.app->args[1].expr};
    texts = {op.text};
  }
  return Plan{std::move(children), [op, texts = std::move(texts)](std::vector<Printed>& done, const Style& style) {
                const std::size_t n = done.size();
                const auto placeAt = [&](std::size_t i) {
                  const bool last = i + 1 == n;
                  // Every operand must bind tighter than the operator, except the one on its
                  // associative side. In `a - (b - c)` the right operand has level 8 where 9 is
                  // needed and keeps its parentheses.
                  int required = op.level + 1;
                  if (op.assoc == Operator::Right && last) required = op.level;
                  // The first operand can still have this level after flattening when it is a
                  // fraction: `1/2 * x` stays bare, whereas `x * (1/2)` is bracketed.
                  if (op.assoc == Operator::Left && i == 0) required = op.level;
                  return placed(done[i], operand(required, last));
                };
                const Printed first = placeAt(0);
                std::vector<Doc> rest;
                // Holds the final operand when the loop ends, because its open end is that of the
                // whole chain.
                Printed last = first;
                for (std::size_t i = 1; i < n; ++i) {
                  last = placeAt(i);
                  // texts[i - 1] stands between operands i - 1 and i. The operator follows the
                  // break, so a continuation line begins with it.
                  rest.push_back(style.brk() + text(texts[i - 1] + " ") + last.doc);
                }
                return Printed{style.grouped(first.doc + style.nested(cat(rest))), op.level, false,
                               last.endsOpen, first.first};
              }};
}

Plan prefixPlan(const OperatorApp& top) {
  const Operator op = top.op;
  return Plan{{&top.app->args[0].expr}, [op](std::vector<Printed>& done, const Style&) {
                // Asking for the operator's own level lets `not not a` go without parentheses, and
                // as the last operand a binding form may stay bare after `not`. Negation is
                // stricter below: `-(-x)` needs its parentheses.
                Printed x = placed(done[0], operand(op.level, true));
                if (op.text == "not") {
                  return Printed{text("not ") + x.doc, pNot, false, x.endsOpen, 'n'};
                }
                // `--` would open a comment, and `-\` would lex as one symbol.
                if (x.first == '-' || x.first == '\\' || x.binding) x = parenthesised(x);
                return Printed{text("-") + x.doc, pNeg, false, x.endsOpen, '-'};
              }};
}

// The head is child 0, so the result for argument i is at done[i + 1].
Plan applicationPlan(const named::UnsafeApp& a) {
  std::vector<const Expr*> children{&a.fun};
  std::vector<Visibility> visibilities;
  for (const NamedArg& arg : a.args) {
    children.push_back(&arg.expr);
    visibilities.push_back(arg.visibility);
  }
  return Plan{std::move(children), [visibilities = std::move(visibilities)](std::vector<Printed>& done, const Style& style) {
                // An application used as head has level 12 and is bracketed, as in `(f x) y`.
                const Printed head = placed(done[0], atomic);
                std::vector<Doc> args;
                for (std::size_t i = 0; i < visibilities.size(); ++i) {
                  const Printed& x = done[i + 1];
                  Doc d;
                  switch (visibilities[i].kind) {
                    case VisibilityKind::Explicit:
                      d = placed(x, atomic).doc;
                      break;
                    case VisibilityKind::Implicit:
                      // Braces already delimit the argument, so no parentheses are added, whatever
                      // its precedence.
                      d = implicitArgDoc(x);
                      break;
                    case VisibilityKind::Instance:
                      d = instanceArgDoc(x);
                      break;
                  }
                  args.push_back(style.brk() + d);
                }
                // Not open at the end, since each argument is either an atom or in brackets of its
                // own.
                return Printed{style.grouped(head.doc + style.nested(cat(args))), pApp, false, false, head.first};
              }};
}

// Arguments that are not explicit are left out of the text. Items are delimited by commas and
// brackets, so none needs parentheses.
Plan listPlan(const named::UnsafeApp& a) {
  std::vector<const Expr*> children;
  for (const NamedArg& arg : a.args)
    if (isExplicit(arg.visibility)) children.push_back(&arg.expr);
  return Plan{std::move(children), [](std::vector<Printed>& done, const Style& style) {
                std::vector<Doc> items;
                for (const Printed& p : done) items.push_back(p.doc);
                // The library's list layout may break, so past the depth limit the list is
                // assembled by hand on one line; with no items that gives `[]`.
                if (style.breaks) return Printed{platform::list(items), pAtom, false, false, '['};
                Doc d = text("[");
                for (std::size_t i = 0; i < items.size(); ++i) d += (i ? text(", ") : Doc()) + items[i];
                return Printed{d + text("]"), pAtom, false, false, '['};
              }};
}

// Shared by both notations; the planner in use decides how the field values are printed.
Plan recordPlan(const named::Record& r) {
  std::vector<const Expr*> children;
  std::vector<std::string> names;
  // Bound by reference because the address of value is stored; a copy would be gone by the time
  // run visits the child.
  for (const auto& [field, value] : r.fields) {
    children.push_back(&value);
    names.push_back(field.name);
  }
  return Plan{std::move(children), [names = std::move(names)](std::vector<Printed>& done, const Style& style) {
                std::vector<Doc> parts;
                for (std::size_t i = 0; i < names.size(); ++i) {
                  if (i) parts.push_back(text(",") + style.brk());
                  parts.push_back(text(names[i] + " = ") + done[i].doc);
                }
                return Printed{style.grouped(text("{") + style.nested(cat(parts)) + text("}")), pAtom, false, false, '{'};
              }};
}

// The order of the tests matters for applications: binder forms, scalar types, literals, lists and
// annotations are recognised before operators, and plain application takes whatever is left.
Plan planExternal(const Expr& e) {
  if (e.is<named::Universe>()) return leafPlan(leaf("Type"));
  if (const auto* v = e.as<named::Var>()) return leafPlan(leaf(v->name));
  if (const auto* h = e.as<named::Hole>()) return leafPlan(leaf(h->name));
  if (const auto* b = e.as<named::Builtin>()) return leafPlan(builtinExternal(b->builtin));
  if (const auto* r = e.as<named::Record>()) return recordPlan(*r);
  if (const auto* acc = e.as<named::RecordAcc>()) {
    const std::string field = acc->field.name;
    return Plan{{&acc->record}, [field](std::vector<Printed>& done, const Style&) {
                  // The record must be an atom, so `(f x).y` keeps its parentheses, while `r.x.y`
                  // needs none because an access is itself an atom.
                  const Printed r = placed(done[0], atomic);
                  return Printed{r.doc + text("." + field), pAtom, false, false, r.first};
                }};
  }
  if (isArrowPi(e)) return arrowPlan(e);
  if (isBindingForm(e)) return bindingPlan(e);
  // Variables, builtins, records, function types, lambdas and lets have all returned by now, so
  // the node is taken to be an application without a check.
  const auto& a = *e.as<named::UnsafeApp>();
  if (std::optional<std::string> scalar = scalarTypeName(a)) return leafPlan(leaf(*scalar));
  if (std::optional<Printed> literal = overloadedLiteral(a)) return leafPlan(*literal);
  if (const Builtin* head = builtinOf(a.fun)) {
    if (isListBuiltin(*head)) return listPlan(a);
    if (memberOf<DerivedFunction, TypeAnn>(*head) && a.args.size() == 2 && allExplicit(a.args)) {
      // The children are swapped: the builtin takes the type first, but the text is `(value :
      // type)`, so done[0] is the second argument.
      return Plan{{&a.args[1].expr, &a.args[0].expr}, [](std::vector<Printed>& done, const Style&) {
                    return Printed{text("(") + done[0].doc + text(" : ") + done[1].doc + text(")"), pAtom,
                                   false, false, '('};
                  }};
    }
  }
  // The two plans differ in how many arguments they read, so the prefix flag must choose between
  // them.
  if (std::optional<OperatorApp> op = operatorApp(e)) return op->op.prefix ? prefixPlan(*op) : operatorPlan(*op);
  return applicationPlan(a);
}

// ---- Internal syntax --------------------------------------------------------------------------

// A builtin by its debug form without the group; literals by their value.
std::string builtinInternalText(const Builtin& b) {
  if (const auto* n = memberOf<BuiltinConstructor, NatLiteral>(b)) return std::to_string(n->value);
  if (const auto* n = memberOf<BuiltinConstructor, IndexLiteral>(b)) return std::to_string(n->value);
  if (memberOf<BuiltinConstructor, BoolTensorLiteral>(b) || memberOf<BuiltinConstructor, NatTensorLiteral>(b) ||
      memberOf<BuiltinConstructor, RatTensorLiteral>(b))
    return layoutAsText(builtinExternal(b).doc);
  const int p = 11;
  return std::visit(
      [&](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, BuiltinConstructor>) return showBuiltinConstructor(x, p);
        if constexpr (std::is_same_v<X, BuiltinFunction>) return showBuiltinFunction(x, p);
        if constexpr (std::is_same_v<X, BuiltinType>) return showBuiltinType(x, p);
        if constexpr (std::is_same_v<X, BuiltinCast>) return showBuiltinCast(x, p);
        if constexpr (std::is_same_v<X, DerivedFunction>) return showDerivedFunction(x, p);
        if constexpr (std::is_same_v<X, TypeClass>) return showTypeClass(x, p);
        if constexpr (std::is_same_v<X, TypeClassOp>) return showTypeClassOp(x, p);
        // The fallback for any group not tested above; a group added to the variant would also
        // print as this text until it gets its own test.
        return "NatInDomainConstraint";
      },
      b);
}

Doc relevanceMark(Relevance r) { return r == Relevance::Irrelevant ? text(".") : Doc(); }

// A binder in full: (x : T), {x : T}, {{x : T}}; an unnamed one is its type alone, in the
// brackets of its visibility; "." in front of an irrelevant one.
Printed internalBinder(const NamedBinder& b, const Printed& type, bool inLambda) {
  // In a lambda or let an unnamed binder is written `(_ : T)`. Elsewhere it is its type alone, in
  // which case inner stays empty and the branches below use type.doc.
  const std::optional<Name> name = nameOf(b);
  Doc inner;
  if (name) inner = text(*name + " : ") + type.doc;
  else if (inLambda) inner = text("_ : ") + type.doc;
  Doc d;
  switch (b.visibility.kind) {
    case VisibilityKind::Implicit:
      d = text("{") + (name || inLambda ? inner : type.doc) + text("}");
      break;
    case VisibilityKind::Instance:
      d = text("{{") + (name || inLambda ? inner : type.doc) + text("}}");
      break;
    case VisibilityKind::Explicit:
      // A bare type stands in front of an arrow, so an application may stay as it is, but a
      // function type, a lambda or a let gets parentheses.
      d = name || inLambda ? text("(") + inner + text(")") : placed(type, operand(pApp, false)).doc;
      break;
  }
  return Printed{relevanceMark(b.relevance) + d, pAtom, false, false, 0};
}

// Writes the tree as it is built: no operators, lists or folded binders, and one frame for each
// nested binder.
Plan planInternal(const Expr& e) {
  if (e.is<named::Universe>()) return leafPlan(leaf("Type"));
  if (const auto* v = e.as<named::Var>()) return leafPlan(leaf(v->name));
  if (const auto* h = e.as<named::Hole>()) return leafPlan(leaf(h->name));
  if (const auto* b = e.as<named::Builtin>()) {
    const std::string s = builtinInternalText(b->builtin);
    // A debug text with a space reads like an application, so it needs parentheses as an argument
    // unless it already starts with a bracket. Finding a space also proves that s[0] exists.
    return leafPlan(leaf(s, s.find(' ') != std::string::npos && s[0] != '(' && s[0] != '[' ? pApp : pAtom));
  }
  if (const auto* r = e.as<named::Record>()) return recordPlan(*r);
  if (const auto* acc = e.as<named::RecordAcc>()) {
    const std::string field = acc->field.name;
    return Plan{{&acc->record}, [field](std::vector<Printed>& done, const Style&) {
                  return Printed{placed(done[0], atomic).doc + text("." + field), pAtom, false, false, 0};
                }};
  }
  if (const auto* a = e.as<named::UnsafeApp>()) {
    std::vector<const Expr*> children{&a->fun};
    std::vector<std::pair<Visibility, Relevance>> marks;
    for (const NamedArg& arg : a->args) {
      children.push_back(&arg.expr);
      marks.emplace_back(arg.visibility, arg.relevance);
    }
    return Plan{std::move(children), [marks = std::move(marks)](std::vector<Printed>& done, const Style& style) {
                  std::vector<Doc> args;
                  for (std::size_t i = 0; i < marks.size(); ++i) {
                    const Printed& x = done[i + 1];
                    Doc d;
                    switch (marks[i].first.kind) {
                      case VisibilityKind::Explicit:
                        d = placed(x, atomic).doc;
                        break;
                      case VisibilityKind::Implicit:
                        d = text("{") + x.doc + text("}");
                        break;
                      case VisibilityKind::Instance:
                        d = text("{{") + x.doc + text("}}");
                        break;
                    }
                    // The relevance dot goes outside the brackets, as in `.{x}`.
                    args.push_back(style.brk() + relevanceMark(marks[i].second) + d);
                  }
                  return Printed{style.grouped(placed(done[0], atomic).doc + style.nested(cat(args))), pApp, false,
                                 false, 0};
                }};
  }
  const NamedBinder* binder = nullptr;
  const Expr* body = nullptr;
  const Expr* bound = nullptr;
  int prec = pBinding;
  std::string before;
  // What remains is a function type, lambda or let. One of these three tests has to match, as
  // binder and body are dereferenced below without a check.
  if (const auto* pi = e.as<named::Pi>()) binder = &pi->binder, body = &pi->body, prec = pArrow;
  if (const auto* lam = e.as<named::Lam>()) binder = &lam->binder, body = &lam->body, before = "\\";
  if (const auto* let = e.as<named::Let>()) binder = &let->binder, body = &let->body, bound = &let->bound, before = "let ";
  // The order is the binder's type, the bound value for a let only, and then the body. The closure
  // reads done[0], done[1] when bound is set, and done.back().
  std::vector<const Expr*> children{&binder->type};
  if (bound) children.push_back(bound);
  children.push_back(body);
  // Only a function type has this level here, so the flag is set for let as well as for lambda.
  const bool inLambda = prec != pArrow;
  return Plan{std::move(children), [binder, bound, prec, before, inLambda](std::vector<Printed>& done, const Style& style) {
                Doc head = text(before) + internalBinder(*binder, done[0], inLambda).doc;
                if (bound) head += text(" = ") + done[1].doc + text(" in");
                else head += text(" ->");
                // The binding flag is not needed here: both levels are below what an explicit
                // argument, a head or a bare binder type requires, so parentheses follow from
                // precedence alone.
                return Printed{style.grouped(head + style.nested(style.brk() + done.back().doc)), prec, false, false, 0};
              }};
}

// ---- Declarations -----------------------------------------------------------------------------

std::string sortAnnotationLine(const DefAbstractSort& s) {
  // Only an inferable parameter is spelled out here; other sorts use the shared text.
  if (const auto* p = std::get_if<ParameterDef>(&s); p && p->sort == ParameterSort::Inferable)
    return "@parameter(infer=True)";
  return abstractSortText(s);
}

// One line of a declaration: every continuation line is indented by 2, so the text re-parses.
Doc declLine(const Doc& d) { return nest(2, group(d)); }

// Hard line breaks go between the entries and not after the last, so the caller decides what
// follows the declaration.
Doc joinLines(const std::vector<Doc>& lines) {
  Doc out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? hardline() : Doc()) + lines[i];
  return out;
}

// The type moves to an indented line of its own when it does not fit behind the colon.
Doc signature(const std::string& name, const Doc& type) {
  return declLine(text(name + " :") + line() + type);
}

}  // namespace

Doc printExternal(const Expr& e) { return run(e, planExternal).doc; }

// An explicit argument comes back bare, even if it is an operator or a binding form;
// applicationPlan, by contrast, brackets it as an atom.
Doc printExternal(const NamedArg& a) {
  const Printed p = run(a.expr, planExternal);
  switch (a.visibility.kind) {
    case VisibilityKind::Implicit:
      return implicitArgDoc(p);
    case VisibilityKind::Instance:
      return instanceArgDoc(p);
    case VisibilityKind::Explicit:
      break;
  }
  return p.doc;
}

Doc printExternal(const NamedBinder& b) {
  // The type is not printed at all when the display form hides it.
  if (!typeShown(b)) return binderDoc(b, nullptr);
  const Printed type = run(b.type, planExternal);
  // An unnamed explicit binder reads as its type alone instead of `(_ : T)`.
  if (!isNamed(b) && isExplicit(b.visibility)) return type.doc;
  return binderDoc(b, &type);
}

// The lines are built separately, each with its own layout group, so a long type does not force
// the definition below it to break.
Doc printExternal(const GenericDecl<Expr>& d) {
  std::vector<Doc> lines;
  if (const auto* a = std::get_if<DefAbstract<Expr>>(&d)) {
    lines.push_back(text(sortAnnotationLine(a->sort)));
    lines.push_back(signature(a->identifier.name, printExternal(a->type)));
  } else if (const auto* f = std::get_if<DefFunction<Expr>>(&d)) {
    for (Annotation ann : f->annotations) lines.push_back(text(annotationText(ann)));
    const std::string& name = f->identifier.name;
    lines.push_back(signature(name, printExternal(f->type)));
    // Leading named lambdas become the arguments of the definition line.
    Doc head = text(name);
    const Expr* body = &f->body;
    while (const auto* lam = body->as<named::Lam>()) {
      // An unnamed lambda has no argument name to offer, so it and everything inside it stay in
      // the body.
      if (!isNamed(lam->binder)) break;
      // Turns a body `\x (y : T) -> b` into `f x (y : T) = b`. Each binder is printed by its own
      // run.
      head += text(" ") + printExternal(lam->binder);
      body = &lam->body;
    }
    lines.push_back(declLine(head + text(" =") + line() + printExternal(*body)));
  } else {
    const auto& r = std::get<DefRecord<Expr>>(d);
    std::vector<Doc> fields;
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
      // The separator comes before every field but the first, so a record without fields leaves
      // only the braces.
      if (i) fields.push_back(text(",") + line());
      fields.push_back(text(r.fields[i].first.name + " : ") + printExternal(r.fields[i].second));
    }
    lines.push_back(declLine(text("record " + r.identifier.name + " =") + line() + text("{ ") +
                             nest(2, cat(fields)) + text(" }")));
  }
  return joinLines(lines);
}

Doc printInternal(const Expr& e) { return run(e, planInternal).doc; }

// As in the external form, an explicit argument is returned without parentheses; the relevance dot
// goes in front of any brackets.
Doc printInternal(const NamedArg& a) {
  const Printed p = run(a.expr, planInternal);
  Doc d;
  switch (a.visibility.kind) {
    case VisibilityKind::Implicit:
      d = text("{") + p.doc + text("}");
      break;
    case VisibilityKind::Instance:
      d = text("{{") + p.doc + text("}}");
      break;
    case VisibilityKind::Explicit:
      d = p.doc;
      break;
  }
  return relevanceMark(a.relevance) + d;
}

Doc printInternal(const NamedBinder& b) {
  // The type is printed even when the display form hides it. Passing false makes an unnamed binder
  // appear as its type alone.
  return internalBinder(b, run(b.type, planInternal), false).doc;
}

Doc printInternal(const GenericDecl<Expr>& d) {
  std::vector<Doc> lines;
  // The identifier is laid out to a plain string first because it is joined into the fixed text of
  // the lines below.
  const std::string name = layoutAsText(prettyIdentifier(identifierOf(d)));
  if (const auto* a = std::get_if<DefAbstract<Expr>>(&d)) {
    lines.push_back(text(sortAnnotationLine(a->sort)));
    lines.push_back(signature(name, printInternal(a->type)));
  } else if (const auto* f = std::get_if<DefFunction<Expr>>(&d)) {
    for (Annotation ann : f->annotations) lines.push_back(prettyAnnotation(ann));
    lines.push_back(signature(name, printInternal(f->type)));
    // The lambdas stay in the body here instead of becoming arguments of the definition line.
    lines.push_back(declLine(text(name + " =") + line() + printInternal(f->body)));
  } else {
    const auto& r = std::get<DefRecord<Expr>>(d);
    std::vector<Doc> fields;
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
      if (i) fields.push_back(text(",") + line());
      fields.push_back(text(r.fields[i].first.name + " : ") + printInternal(r.fields[i].second));
    }
    // The record's own type is written as well, giving `record R : T = {...}`, which the external
    // form leaves out.
    lines.push_back(declLine(text("record " + name + " : ") + printInternal(r.type) + text(" =") + line() +
                             text("{") + nest(2, cat(fields)) + text("}")));
  }
  return joinLines(lines);
}

}  // namespace quorlan::syntax
