/*
 * Turns the parser's raw tree into the named expression tree, and raw declarations into generic
 * ones. An expression enters at `elab`; a leaf is built at once, while a compound node has its
 * comparison chain checked, its children listed and elaborated, and its own node built from the
 * results. Declarations first have their annotations checked and then send their types and bodies
 * through the same path. The first error is thrown as `ElabFailure`, which unwinds the recursion,
 * and the entry functions at the end turn it into an error result. The listing of children and the
 * builders share one order of sub-expressions and must be changed together.
 */
#include "Syntax/Parse/Elaborate.hpp"

#include <gmpxx.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/EditDistance.hpp"
#include "Syntax/Parse/ParseSupport.hpp"

namespace quorlan::syntax {

namespace {

using parse_support::toProvenance;

// Carries a `ParseError` from `raise` up to the entry functions, which catch it, so the recursive
// code needs no error results of its own.
struct ElabFailure {
  ParseError error;
};

// The argument takes over the span of its expression; the provenance is read before `e` is moved
// away.
NamedArg explicitOf(Expr e) {
  Provenance p = provenanceOf(e);
  return NamedArg{std::move(p), Explicit, Relevant, std::move(e)};
}

// An argument the user did not write: implicit, marked as inserted.
NamedArg insertedOf(Expr e) {
  Provenance p = provenanceOf(e);
  return NamedArg{std::move(p), Implicit(true), Relevant, std::move(e)};
}

// The flag is false because the user wrote these arguments or binders, unlike the ones made by
// `insertedOf`.
Visibility visibilityOf(RawVisibility v) {
  switch (v) {
    case RawVisibility::Implicit:
      return Implicit(false);
    case RawVisibility::Instance:
      return Instance(false);
    case RawVisibility::Explicit:
      break;
  }
  return Explicit;
}

// The exact value of a rational literal: digits with a fraction, an exponent or both.
mpq_class rationalOfLiteral(const std::string& text) {
  // Digits on both sides of the point are gathered into one integer, and the point is made good by
  // the power of ten. For "1.25e1" the digits are 125 with two fraction digits and exponent 1, so
  // the shift is -1 and the value 125/10, reduced to 25/2.
  std::string digits;
  std::size_t fractionDigits = 0;
  long exponent = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits += text[i++], ++fractionDigits;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The lexer has checked the exponent against its limit.
    exponent = std::stol(text.substr(i + 1));
  }
  // At least one digit is required: the GMP constructor throws on an empty text.
  const mpz_class mantissa(digits, 10);
  const long shift = exponent - static_cast<long>(fractionDigits);
  mpz_class power;
  // The power function takes an unsigned exponent, so it gets the size of the shift; the sign then
  // decides between dividing and multiplying.
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(shift < 0 ? -shift : shift));
  mpq_class q = shift < 0 ? mpq_class(mantissa, power) : mpq_class(mantissa * power);
  // GMP expects rationals in lowest terms for comparison and arithmetic, and building one from two
  // integers does not reduce it.
  q.canonicalize();
  return q;
}

// The options each annotation knows.
std::vector<std::string_view> knownOptions(const std::string& annotation) {
  // An annotation not named here has an empty list, so `checkOptions` rejects any option given to
  // it.
  if (annotation == "parameter") return {"infer"};
  return {};
}

// The known option closest to `option`, within half its length (rounded down).
std::optional<std::string> suggestOption(const std::string& option,
                                         const std::vector<std::string_view>& known) {
  // The distance to the empty text serves as the length. For "infr" the threshold is 2 and "infer"
  // is one edit away, so it is suggested; a one-letter option has threshold 0 and gets no
  // suggestion unless it matches exactly.
  const std::size_t threshold = platform::editDistance(option, "") / 2;
  std::optional<std::string> best;
  // Starts just above the threshold so that the first acceptable candidate wins, and the strict
  // comparison below keeps the earlier one on a tie.
  std::size_t bestDistance = threshold + 1;
  for (std::string_view k : known) {
    const std::size_t d = platform::editDistance(option, k);
    if (d <= threshold && d < bestDistance) best = std::string(k), bestDistance = d;
  }
  return best;
}

// Relies on the comparison operators standing together in `InfixOp`, from `Le` to `PNe`.
bool isComparison(raw::InfixOp op) { return op >= raw::InfixOp::Le && op <= raw::InfixOp::PNe; }

OrderOperator orderOf(raw::InfixOp op) {
  // The operators are taken as two runs of six, the plain ones and then the pointwise ones, each
  // in the order of `ComparisonOp`. Offset 7 thus gives the comparison with value 1, pointwise.
  // Reordering either enumeration breaks this mapping.
  const int i = static_cast<int>(op) - static_cast<int>(raw::InfixOp::Le);
  return OrderOperator{static_cast<ComparisonOp>(i % 6), i >= 6};
}

bool rightAssociative(raw::InfixOp op) {
  return op == raw::InfixOp::Implies || op == raw::InfixOp::Or || op == raw::InfixOp::And ||
         op == raw::InfixOp::Cons;
}

Builtin infixBuiltin(raw::InfixOp op) {
  using raw::InfixOp;
  switch (op) {
    case InfixOp::Implies: return Implies{};
    case InfixOp::Or: return Or{};
    case InfixOp::And: return And{};
    case InfixOp::Cons: return Cons{};
    case InfixOp::Add: return AddTC{};
    case InfixOp::Sub: return SubTC{};
    case InfixOp::Mul: return MulTC{};
    case InfixOp::Div: return DivTC{};
    case InfixOp::At: return AtTC{};
    default: break;
  }
  // Whatever the switch does not name is taken for a comparison, so a new operator that is not one
  // needs its own case above.
  const OrderOperator o = orderOf(op);
  if (o.pointwise) return CompareRatTensorPointwise{o.op};
  return CompareTC{o.op};
}

// Two neighbouring comparisons may chain when both are reduced and both point the same way.
bool chainable(const OrderOperator& a, const OrderOperator& b) {
  // Operators other than the four tested below chain with nothing, not even with themselves.
  if (a.pointwise || b.pointwise) return false;
  const auto lower = [](ComparisonOp op) { return op == ComparisonOp::Le || op == ComparisonOp::Lt; };
  const auto upper = [](ComparisonOp op) { return op == ComparisonOp::Ge || op == ComparisonOp::Gt; };
  return (lower(a.op) && lower(b.op)) || (upper(a.op) && upper(b.op));
}

// Elaboration recurses along the raw tree, whose depth the parser bounds. The recursive path is
// `elab` (a small switch) and `compound` (a small loop): a compound node first lists its
// sub-expressions in the order of the text, they are elaborated in that order, and a separate
// builder makes the node from the results. Building, and the chains folded there, stay off the
// recursive path, so deep nesting fits in the stack even in instrumented builds.
class Elaborator {
 public:
  // `origin` outlives the elaborator.
  explicit Elaborator(const Origin& origin) : origin_(mkOrigin(origin)), modulePath_(origin.modulePath) {}

  // Kept out of line so that the locals of the helpers do not enlarge the stack frame repeated at
  // each nesting level.
  [[gnu::noinline]] Expr elab(const RawExpr& e);
  GenericDecl<Expr> decl(const RawDecl& d);

 private:
  const Origin* origin_;  // null for the empty origin
  // Refers into the caller's `Origin`; `identifier` copies it into each declaration name.
  const ModulePath& modulePath_;

  Provenance prov(const SrcSpan& span) const { return toProvenance(span, origin_); }

  [[noreturn]] static void raise(ParseError e) { throw ElabFailure{std::move(e)}; }

  Expr builtin(const SrcSpan& span, Builtin b) const { return mkBuiltin(prov(span), std::move(b)); }

  // Goes through `normAppList`, so applying something that is already an application extends its
  // argument list instead of nesting, and an empty argument list gives `fun` back.
  static Expr app(Expr fun, std::vector<NamedArg> args) { return normAppList(std::move(fun), std::move(args)); }

  // Scalars are zero-dimensional tensors here, which matches the `ZeroDimTensor` literals made by
  // `leaf`.
  Expr scalarType(const SrcSpan& span, BuiltinType element) const {
    // A tensor of no dimensions: TensorType element (Nil {Nat}).
    Expr nil = app(builtin(span, Nil{}), {insertedOf(builtin(span, NatType{}))});
    return app(builtin(span, TensorType{}), {explicitOf(builtin(span, std::move(element))),
                                            explicitOf(std::move(nil))});
  }

  // The recursive path.
  [[gnu::noinline]] Expr compound(const RawExpr& e);

  // Off the recursive path.
  [[gnu::noinline]] Expr leaf(const RawExpr& e) const;
  [[gnu::noinline]] Expr name(const SrcSpan& span, const std::string& n) const;
  [[gnu::noinline]] void precheck(const RawExpr& e) const;
  [[gnu::noinline]] static std::vector<const RawExpr*> subExpressions(const RawExpr& e);
  [[gnu::noinline]] Expr build(const RawExpr& e, std::vector<Expr>& done) const;
  Expr buildInfix(const RawExpr& e, const raw::Infix& x, std::vector<Expr>& operands) const;
  Expr buildComparisons(const RawExpr& e, const raw::Infix& x, std::vector<Expr>& operands) const;
  Expr buildArrow(const RawExpr& e, const raw::Arrow& x, std::vector<Expr>& done) const;
  Expr buildBinding(const raw::Binding& x, std::vector<Expr>& done) const;
  NamedBinder binder(const RawBinder& b, std::optional<Expr> type) const;

  // Declarations.
  struct Sorts {
    std::optional<DefAbstractSort> sort;
    // Points into the annotation list given to `sortsOf`, so that list must outlive this value.
    const RawAnnotation* property = nullptr;
  };
  // Must run before `sortsOf`, which reads the value of `infer` without testing it again.
  void checkOptions(const std::vector<RawAnnotation>& annotations);
  Sorts sortsOf(const std::string& declName, const std::vector<RawAnnotation>& annotations);
  void rejectAnnotations(const std::vector<RawAnnotation>& annotations);
  Identifier identifier(const std::string& n) const { return Identifier{modulePath_, n}; }
  std::optional<Expr> binderType(const RawBinder& b) {
    return b.type ? std::optional(elab(*b.type)) : std::nullopt;
  }
  GenericDecl<Expr> functionDecl(const RawFunctionDecl& d);
  GenericDecl<Expr> typeDecl(const RawTypeDecl& d);
  GenericDecl<Expr> recordDecl(const RawRecordDecl& d);
};

Expr Elaborator::elab(const RawExpr& e) {
  // The case numbers are positions in the raw node variant and must agree with the alternatives
  // `leaf` handles. Moving or adding an alternative there means changing this switch.
  switch (e.node.index()) {
    case 0: case 1: case 2: case 3: case 4: case 5:  // names, holes and literals
      return leaf(e);
    default:
      return compound(e);
  }
}

Expr Elaborator::compound(const RawExpr& e) {
  precheck(e);
  const std::vector<const RawExpr*> subs = subExpressions(e);
  std::vector<Expr> done;
  done.reserve(subs.size());
  // The first failure ends the whole elaboration, so this order decides which of several errors is
  // reported.
  for (const RawExpr* sub : subs) done.push_back(elab(*sub));
  return build(e, done);
}

Expr Elaborator::leaf(const RawExpr& e) const {
  if (const auto* x = std::get_if<raw::Name>(&e.node)) return name(e.span, x->name);
  if (std::holds_alternative<raw::Universe>(e.node)) return mkUniverse(prov(e.span));
  if (const auto* x = std::get_if<raw::Hole>(&e.node)) return mkHoleExpr(prov(e.span), x->name);
  // A numeric literal is wrapped in a conversion: 3 becomes `FromNatTC` applied to the literal 3,
  // with both nodes carrying the span of the literal. Rational literals get `FromRatTC` in the
  // same way, while Boolean literals stand bare.
  if (const auto* x = std::get_if<raw::NatLit>(&e.node))
    return app(builtin(e.span, FromNatTC{}), {explicitOf(builtin(e.span, NatLiteral{x->value}))});
  if (const auto* x = std::get_if<raw::RatLit>(&e.node)) {
    Expr literal = builtin(e.span, RatTensorLiteral(ZeroDimTensor(rationalOfLiteral(x->text))));
    return app(builtin(e.span, FromRatTC{}), {explicitOf(std::move(literal))});
  }
  return builtin(e.span, BoolTensorLiteral(ZeroDimTensor(std::get<raw::BoolLit>(e.node).value)));
}

// Goes by the exact text alone and knows nothing of the binders in scope, so these spellings give
// the builtin wherever they occur as an expression. Other names become variables, and whether they
// are bound is not checked here.
Expr Elaborator::name(const SrcSpan& span, const std::string& n) const {
  if (n == "Nat") return builtin(span, NatType{});
  if (n == "Unit") return builtin(span, UnitType{});
  if (n == "List") return builtin(span, ListType{});
  if (n == "Vector") return builtin(span, VectorType{});
  if (n == "Index") return builtin(span, IndexType{});
  if (n == "Tensor") return builtin(span, TensorTypeTC{});
  if (n == "Bool") return scalarType(span, BoolType{});
  if (n == "Rat" || n == "Real") return scalarType(span, RatType{});
  if (n == "nil") return builtin(span, Nil{});
  if (n == "map") return builtin(span, MapTC{});
  if (n == "fold") return builtin(span, FoldTC{});
  if (n == "min") return builtin(span, Min{MinDomain::MinRatTensor});
  if (n == "max") return builtin(span, Max{MaxDomain::MaxRatTensor});
  if (n == "pow") return builtin(span, PowRat{});
  if (n == "reduceAnd") return builtin(span, ReduceAndTensor{});
  if (n == "reduceOr") return builtin(span, ReduceOrTensor{});
  if (n == "reduceAdd") return builtin(span, ReduceAddRatTensor{});
  if (n == "reduceMul") return builtin(span, ReduceMulRatTensor{});
  if (n == "reduceMin") return builtin(span, ReduceMinRatTensor{});
  if (n == "reduceMax") return builtin(span, ReduceMaxRatTensor{});
  if (n == "constTensor") return builtin(span, ConstTensor{});
  return mkVar(prov(span), n);
}

// A chain of comparisons is checked before its operands: it encloses them.
void Elaborator::precheck(const RawExpr& e) const {
  const auto* x = std::get_if<raw::Infix>(&e.node);
  // The first operator stands for the whole node, here and in `buildInfix`, so all operators of
  // one infix node must belong to the same level.
  if (!x || !isComparison(x->ops.front().op)) return;
  // Compares neighbours only. A single comparison has none and passes; `a <= b < c` passes, while
  // `a < b > c` is rejected with the span of the whole chain.
  for (std::size_t i = 0; i + 1 < x->ops.size(); ++i) {
    const OrderOperator a = orderOf(x->ops[i].op);
    const OrderOperator b = orderOf(x->ops[i + 1].op);
    if (!chainable(a, b)) raise(ChainedOrders{prov(e.span), a, b});
  }
}

// The resulting order is a contract with `build` and its helpers, which find each elaborated child
// by position.
std::vector<const RawExpr*> Elaborator::subExpressions(const RawExpr& e) {
  std::vector<const RawExpr*> subs;
  const auto add = [&](const RawExprPtr& p) {
    // Absent parts, such as a missing binder type or quantifier domain, leave no gap in the list.
    // A builder must therefore make the same test before it takes a result.
    if (p) subs.push_back(p.get());
  };
  const auto binders = [&](const std::vector<RawBinder>& bs) {
    for (const RawBinder& b : bs) add(b.type);
  };
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, raw::TypeAnn>) {
          add(x.expr), add(x.type);
        } else if constexpr (std::is_same_v<X, raw::List>) {
          for (const RawExprPtr& el : x.elements) add(el);
        } else if constexpr (std::is_same_v<X, raw::Record>) {
          for (const raw::RecordField& f : x.fields) add(f.value);
        } else if constexpr (std::is_same_v<X, raw::FieldAccess>) {
          add(x.record);
        } else if constexpr (std::is_same_v<X, raw::App>) {
          add(x.fun);
          for (const raw::Arg& a : x.args) add(a.expr);
        } else if constexpr (std::is_same_v<X, raw::Infix>) {
          for (const RawExprPtr& o : x.operands) add(o);
        } else if constexpr (std::is_same_v<X, raw::Arrow>) {
          for (const raw::ArrowDomain& d : x.domains) add(d.type);
          add(x.codomain);
        } else if constexpr (std::is_same_v<X, raw::Prefix>) {
          add(x.operand);
        } else if constexpr (std::is_same_v<X, raw::Binding>) {
          for (const raw::BindingHead& head : x.heads) {
            std::visit(
                [&](const auto& f) {
                  using F = std::decay_t<decltype(f)>;
                  if constexpr (std::is_same_v<F, raw::QuantifierHead>) {
                    // All binder types come before the domain, and `buildBinding` takes them back
                    // in that order.
                    binders(f.binders), add(f.domain);
                  } else if constexpr (std::is_same_v<F, raw::LetHead>) {
                    add(f.binder.type), add(f.value);
                  } else if constexpr (std::is_same_v<F, raw::IfHead>) {
                    add(f.condition), add(f.thenBranch);
                  } else {
                    binders(f.binders);
                  }
                },
                head.form);
          }
          add(x.body);
        }
      },
      e.node);
  return subs;
}

Expr Elaborator::build(const RawExpr& e, std::vector<Expr>& done) const {
  if (const auto* x = std::get_if<raw::TypeAnn>(&e.node); x) {
    // The children were listed as expression, then type, but the builtin takes the type first,
    // hence the swapped positions.
    return app(builtin(e.span, TypeAnn{}), {explicitOf(std::move(done[1])), explicitOf(std::move(done[0]))});
  }
  if (const auto* x = std::get_if<raw::List>(&e.node)) {
    std::vector<NamedArg> args;
    args.reserve(done.size() + 3);
    // A list literal gets three inserted arguments ahead of its elements: two holes and the
    // element count. `[a, b]` becomes `VecLiteralTC {_} {_} {2} a b`, and an empty list has the
    // count 0 and no explicit arguments.
    args.push_back(insertedOf(mkHoleExpr(prov(e.span), "_")));
    args.push_back(insertedOf(mkHoleExpr(prov(e.span), "_")));
    args.push_back(insertedOf(builtin(e.span, NatLiteral{static_cast<std::int64_t>(x->elements.size())})));
    for (Expr& el : done) args.push_back(explicitOf(std::move(el)));
    return app(builtin(e.span, VecLiteralTC{}), std::move(args));
  }
  if (const auto* x = std::get_if<raw::Record>(&e.node)) {
    std::vector<std::pair<FieldName, Expr>> fields;
    for (std::size_t i = 0; i < x->fields.size(); ++i)
      fields.emplace_back(FieldName{prov(x->fields[i].nameSpan), x->fields[i].name}, std::move(done[i]));
    return mkRecord(prov(e.span), std::move(fields));
  }
  if (const auto* x = std::get_if<raw::FieldAccess>(&e.node))
    return mkRecordAcc(prov(e.span), std::move(done[0]), FieldName{prov(x->fieldSpan), x->field});
  if (const auto* x = std::get_if<raw::App>(&e.node)) {
    std::vector<NamedArg> args;
    args.reserve(x->args.size());
    // Position 0 of `done` is the function, so argument i is found at i + 1. The argument keeps
    // its own span and the visibility the user wrote.
    for (std::size_t i = 0; i < x->args.size(); ++i)
      args.push_back(NamedArg{prov(x->args[i].span), visibilityOf(x->args[i].visibility), Relevant,
                              std::move(done[i + 1])});
    return app(std::move(done[0]), std::move(args));
  }
  if (const auto* x = std::get_if<raw::Infix>(&e.node)) return buildInfix(e, *x, done);
  if (const auto* x = std::get_if<raw::Arrow>(&e.node)) return buildArrow(e, *x, done);
  if (const auto* x = std::get_if<raw::Prefix>(&e.node)) {
    Expr op = x->op == raw::PrefixOp::Not ? builtin(x->opSpan, Not{}) : builtin(x->opSpan, NegTC{});
    return app(std::move(op), {explicitOf(std::move(done[0]))});
  }
  return buildBinding(std::get<raw::Binding>(e.node), done);
}

Expr Elaborator::buildInfix(const RawExpr& e, const raw::Infix& x, std::vector<Expr>& operands) const {
  const raw::InfixOp level = x.ops.front().op;
  if (isComparison(level)) return buildComparisons(e, x, operands);
  // The function is a bare builtin, so `app` merges nothing and an operand that is itself an
  // application stays nested as one argument.
  const auto combine = [&](std::size_t opIndex, Expr left, Expr right) {
    Expr op = builtin(x.ops[opIndex].span, infixBuiltin(x.ops[opIndex].op));
    return app(std::move(op), {explicitOf(std::move(left)), explicitOf(std::move(right))});
  };
  if (rightAssociative(level)) {
    Expr acc = std::move(operands.back());
    // Folds from the right: `a and b and c` starts with c, then makes `b and c`, then `a and (b
    // and c)`. Operator i stands between operands i and i + 1.
    for (std::size_t i = x.ops.size(); i-- > 0;) acc = combine(i, std::move(operands[i]), std::move(acc));
    return acc;
  }
  Expr acc = std::move(operands.front());
  // Folds from the left, so `a - b - c` becomes `(a - b) - c`.
  for (std::size_t i = 0; i < x.ops.size(); ++i) acc = combine(i, std::move(acc), std::move(operands[i + 1]));
  return acc;
}

Expr Elaborator::buildComparisons(const RawExpr& e, const raw::Infix& x, std::vector<Expr>& operands) const {
  // a <= b < c is (a <= b) and (b < c), with b shared.
  std::vector<Expr> parts;
  parts.reserve(x.ops.size());
  for (std::size_t i = 0; i < x.ops.size(); ++i) {
    Expr op = builtin(x.ops[i].span, infixBuiltin(x.ops[i].op));
    // The operands are copied, not moved, because each inner one serves two comparisons. A copy
    // only shares the immutable node.
    parts.push_back(app(std::move(op), {explicitOf(operands[i]), explicitOf(operands[i + 1])}));
  }
  Expr acc = std::move(parts.back());
  // A single comparison is returned as it is, with no `And`. With three parts the loop starts at
  // index 1 and gives `p0 and (p1 and p2)`, and each conjunction carries the span of the whole
  // chain.
  for (std::size_t i = parts.size() - 1; i-- > 0;)
    acc = app(builtin(e.span, And{}), {explicitOf(std::move(parts[i])), explicitOf(std::move(acc))});
  return acc;
}

Expr Elaborator::buildArrow(const RawExpr& e, const raw::Arrow& x, std::vector<Expr>& done) const {
  Expr acc = std::move(done.back());
  // Works from the last domain outwards, as arrows nest to the right: for `A -> B -> C` the inner
  // Pi is `B -> C`. Each Pi spans from its own domain to the end of the arrow.
  for (std::size_t i = x.domains.size(); i-- > 0;) {
    const raw::ArrowDomain& d = x.domains[i];
    NamedBinder b{prov(d.span), BinderDisplayForm{OnlyType{}, false}, d.instance ? Instance(false) : Explicit,
                  Relevant, std::move(done[i])};
    acc = mkPi(prov({d.span.start, e.span.end}), std::move(b), std::move(acc));
  }
  return acc;
}

NamedBinder Elaborator::binder(const RawBinder& b, std::optional<Expr> type) const {
  // The display form records whether the user gave a type, so a binder whose type is a hole made
  // below can still be shown by its name alone.
  BinderDisplayForm form = type ? BinderDisplayForm{NameAndType{b.name}, true}
                                : BinderDisplayForm{OnlyName{b.name}, true};
  Expr t = type ? std::move(*type) : mkHoleExpr(prov(b.nameSpan), "_");
  return NamedBinder{prov(b.nameSpan), std::move(form), visibilityOf(b.visibility), Relevant, std::move(t)};
}

Expr Elaborator::buildBinding(const raw::Binding& x, std::vector<Expr>& done) const {
  // `done` holds the sub-expressions in the order `subExpressions` listed them, the body last.
  // The heads are taken apart in that order, then folded from the inside out.
  struct Head {
    std::vector<NamedBinder> binders;
    // Runs parallel to `binders`: the start of the full written binder, which the binder itself
    // does not keep because its provenance covers the name only.
    std::vector<SrcPos> binderStarts;
    std::optional<Expr> first;   // let value, if condition, quantifier domain
    std::optional<Expr> second;  // then branch
  };
  std::size_t next = 0;
  // Moves the result out of its slot, so each slot may be taken once and in listing order.
  const auto take = [&]() { return std::move(done[next++]); };
  const auto takeBinders = [&](Head& h, const std::vector<RawBinder>& bs) {
    for (const RawBinder& b : bs) {
      std::optional<Expr> type;
      // Mirrors the null test in `subExpressions`; taking without it would shift all later results
      // by one.
      if (b.type) type = take();
      h.binders.push_back(binder(b, std::move(type)));
      h.binderStarts.push_back(b.span.start);
    }
  };
  std::vector<Head> heads(x.heads.size());
  for (std::size_t i = 0; i < x.heads.size(); ++i) {
    Head& h = heads[i];
    std::visit(
        [&](const auto& f) {
          using F = std::decay_t<decltype(f)>;
          if constexpr (std::is_same_v<F, raw::QuantifierHead>) {
            takeBinders(h, f.binders);
            if (f.domain) h.first = take();
          } else if constexpr (std::is_same_v<F, raw::LetHead>) {
            takeBinders(h, {f.binder});
            h.first = take();
          } else if constexpr (std::is_same_v<F, raw::IfHead>) {
            h.first = take();
            h.second = take();
          } else {
            takeBinders(h, f.binders);
          }
        },
        x.heads[i].form);
  }
  Expr acc = take();
  const SrcPos end = x.body->span.end;

  // From here `acc` is the expression built so far: it starts as the body and each head, from last
  // to first, wraps it, which leaves the first head outermost.
  for (std::size_t i = heads.size(); i-- > 0;) {
    Head& h = heads[i];
    const raw::BindingHead& head = x.heads[i];
    const SrcSpan kw = head.keywordSpan;
    const Provenance whole = prov({kw.start, end});
    // Several binders under one keyword become nested nodes, the first outermost. An `if` head has
    // no binders and skips this loop.
    for (std::size_t j = h.binders.size(); j-- > 0;) {
      NamedBinder& b = h.binders[j];
      const Provenance from = prov({h.binderStarts[j], end});
      std::visit(
          [&](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, raw::LambdaHead>) {
              // The outermost lambda covers the keyword too, while the inner ones start at their
              // own binder: in `\x y -> e` the inner lambda spans `y -> e`. Pi types follow the
              // same rule.
              acc = mkLam(j == 0 ? whole : from, std::move(b), std::move(acc));
            } else if constexpr (std::is_same_v<F, raw::ForallTHead>) {
              acc = mkPi(j == 0 ? whole : from, std::move(b), std::move(acc));
            } else if constexpr (std::is_same_v<F, raw::QuantifierHead>) {
              const Quantifier q = f.exists ? Quantifier::Exists : Quantifier::Forall;
              Expr lam = mkLam(from, std::move(b), std::move(acc));
              // A quantifier applies its builtin to a lambda once for each binder, so two binders
              // give two nested quantifiers. A domain is copied into each of them, which is why it
              // is not moved.
              if (h.first) {
                acc = app(builtin(kw, QuantifyInList{q}), {explicitOf(std::move(lam)), explicitOf(*h.first)});
              } else {
                acc = app(builtin(kw, QuantifierTC{q}), {explicitOf(std::move(lam))});
              }
            } else if constexpr (std::is_same_v<F, raw::ForeachHead>) {
              Expr lam = mkLam(from, std::move(b), std::move(acc));
              acc = app(builtin(kw, ForeachTC{}), {explicitOf(std::move(lam))});
            } else if constexpr (std::is_same_v<F, raw::LetHead>) {
              // A let head contributes exactly one binder, so this runs once and the span can
              // include the keyword.
              acc = mkLet(whole, *h.first, std::move(b), std::move(acc));
            }
          },
          head.form);
    }
    if (std::holds_alternative<raw::IfHead>(head.form)) {
      // What has been built so far is the else branch; it becomes the third argument after the
      // condition and the then branch.
      acc = app(builtin(kw, If{}), {explicitOf(*h.first), explicitOf(*h.second), explicitOf(std::move(acc))});
    }
  }
  return acc;
}

// ---- Declarations -----------------------------------------------------------------------------

void Elaborator::checkOptions(const std::vector<RawAnnotation>& annotations) {
  for (const RawAnnotation& a : annotations) {
    const std::vector<std::string_view> known = knownOptions(a.name);
    // Repeats are looked for within one annotation only, since the list starts afresh for each.
    std::vector<std::string> seen;
    for (const RawAnnotationOption& o : a.options) {
      bool isKnown = false;
      for (std::string_view k : known) isKnown = isKnown || k == o.name;
      // The tests run in a fixed order: unknown name, repeated name, missing value, wrong kind of
      // value. An option with several of these problems reports the first.
      if (!isKnown)
        raise(UnknownAnnotationOption{prov(o.nameSpan), a.name, o.name, suggestOption(o.name, known)});
      for (const std::string& s : seen)
        if (s == o.name) raise(DuplicateAnnotationOption{prov(o.nameSpan), a.name, o.name});
      seen.push_back(o.name);
      if (!o.value) raise(MissingAnnotationOption{prov(o.nameSpan), a.name, o.name});
      // `infer` is the only option there is; its value is True or False.
      if (!std::holds_alternative<raw::BoolLit>(o.value->node))
        raise(InvalidAnnotationOptionValue{o.name, elab(*o.value)});
    }
  }
}

Elaborator::Sorts Elaborator::sortsOf(const std::string& declName,
                                      const std::vector<RawAnnotation>& annotations) {
  Sorts s;
  for (const RawAnnotation& a : annotations) {
    std::optional<DefAbstractSort> sort;
    if (a.name == "network") {
      sort = NetworkDef{};
    } else if (a.name == "dataset") {
      sort = DatasetDef{};
    } else if (a.name == "postulate") {
      sort = PostulateDef{};
    } else if (a.name == "parameter") {
      // A parameter without the `infer` option counts as non-inferable.
      bool inferable = false;
      for (const RawAnnotationOption& o : a.options)
        if (o.name == "infer") inferable = std::get<raw::BoolLit>(o.value->node).value;
      sort = ParameterDef{inferable ? ParameterSort::Inferable : ParameterSort::NonInferable};
    } else if (a.name == "property") {
      // A property is not a sort, so it can stand beside other annotations and may be repeated;
      // the first one is kept for its span in error messages.
      if (!s.property) s.property = &a;
      continue;
    }
    // Only one sort may be given, and repeating the same one is a conflict too.
    if (s.sort) raise(ConflictingDeclarationAnnotations{prov(a.span), declName, *s.sort, *sort});
    s.sort = sort;
  }
  return s;
}

void Elaborator::rejectAnnotations(const std::vector<RawAnnotation>& annotations) {
  // Types and records accept no annotations. Callers run `checkOptions` first, so a bad option is
  // reported ahead of the annotation itself.
  if (!annotations.empty())
    raise(UnattachedAnnotation{prov(annotations.front().span), annotations.front().text});
}

GenericDecl<Expr> Elaborator::functionDecl(const RawFunctionDecl& d) {
  checkOptions(d.annotations);
  const Sorts sorts = sortsOf(d.name.name, d.annotations);
  const auto& def = d.definition;
  if (def && def->name.name != d.name.name)
    raise(FunctionNameMismatch{prov(def->name.span), d.name.name, def->name.name});
  // These three tests leave two valid cases: a definition without a sort, or a sort without a
  // definition. A property needs a definition even when a sort is present. The abstract case below
  // can therefore read `sorts.sort` without a test.
  if (sorts.sort && def) raise(UnexpectedDefinition{prov(def->name.span), d.name.name, *sorts.sort});
  if (!def && sorts.property) raise(MissingDefinition{prov(sorts.property->span), d.name.name, AnnProperty});
  if (!def && !sorts.sort) raise(MissingDefinitionOrAnnotation{prov(d.name.span), d.name.name});

  const Provenance p = prov(d.name.span);
  Expr type = elab(*d.type);
  if (!def) return DefAbstract<Expr>{p, identifier(d.name.name), *sorts.sort, std::move(type)};

  // f x y = e is f = \x -> \y -> e; unannotated arguments get holes for the checker to fill.
  std::vector<NamedBinder> args;
  // Argument types are elaborated before the body, as in the text, so an error in an argument is
  // the one reported.
  for (const RawBinder& b : def->args) {
    std::optional<Expr> t = binderType(b);
    args.push_back(binder(b, t));
  }
  Expr body = elab(*def->body);
  const SrcPos end = def->body->span.end;
  // Wraps from the last argument inwards out; each lambda spans from its argument to the end of
  // the body, so the function name is left out of it.
  for (std::size_t i = args.size(); i-- > 0;)
    body = mkLam(prov({def->args[i].span.start, end}), std::move(args[i]), std::move(body));
  std::vector<Annotation> annotations;
  if (sorts.property) annotations.push_back(AnnProperty);
  return DefFunction<Expr>{p, identifier(d.name.name), std::move(annotations), std::move(type),
                           std::move(body)};
}

GenericDecl<Expr> Elaborator::typeDecl(const RawTypeDecl& d) {
  checkOptions(d.annotations);
  rejectAnnotations(d.annotations);
  // type T a (n : Nat) = t is T : Type -> Nat -> Type with T = \(a : Type) -> \(n : Nat) -> t.
  std::vector<Expr> argTypes;
  // An argument without a type is itself a type parameter and gets the universe, where a function
  // argument would get a hole.
  for (const RawBinder& b : d.args)
    argTypes.push_back(b.type ? elab(*b.type) : mkUniverse(prov(b.nameSpan)));
  Expr body = elab(*d.body);
  const Provenance p = prov(d.name.span);
  Expr type = mkUniverse(p);
  const SrcPos end = d.body->span.end;
  // Builds the Pi type and the lambda body in step, from the last argument to the first, so both
  // end up with the arguments in the same order.
  for (std::size_t i = d.args.size(); i-- > 0;) {
    const RawBinder& b = d.args[i];
    // The argument type is copied because the Pi binder and the lambda binder both need it.
    NamedBinder typeBinder{prov(b.span), BinderDisplayForm{OnlyType{}, false}, Explicit, Relevant,
                           argTypes[i]};
    type = mkPi(p, std::move(typeBinder), std::move(type));
    // The lambda binder is shown with name and type even when the universe was filled in above.
    NamedBinder lamBinder{prov(b.nameSpan), BinderDisplayForm{NameAndType{b.name}, true}, Explicit,
                          Relevant, argTypes[i]};
    body = mkLam(prov({b.span.start, end}), std::move(lamBinder), std::move(body));
  }
  return DefFunction<Expr>{p, identifier(d.name.name), {}, std::move(type), std::move(body)};
}

GenericDecl<Expr> Elaborator::recordDecl(const RawRecordDecl& d) {
  checkOptions(d.annotations);
  rejectAnnotations(d.annotations);
  std::vector<std::pair<FieldName, Expr>> fields;
  // Fields keep the order in which they were written, and the record as a whole is typed by the
  // universe.
  for (const RawRecordDecl::Field& f : d.fields)
    fields.emplace_back(FieldName{prov(f.name.span), f.name.name}, elab(*f.type));
  const Provenance p = prov(d.name.span);
  return DefRecord<Expr>{p, identifier(d.name.name), mkUniverse(p), std::move(fields)};
}

GenericDecl<Expr> Elaborator::decl(const RawDecl& d) {
  return std::visit(
      [&](const auto& x) -> GenericDecl<Expr> {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, RawFunctionDecl>) {
          return functionDecl(x);
        } else if constexpr (std::is_same_v<X, RawTypeDecl>) {
          return typeDecl(x);
        } else if constexpr (std::is_same_v<X, RawRecordDecl>) {
          return recordDecl(x);
        } else {
          // This alternative holds annotations with no declaration after them. The option check
          // comes first, and a non-empty list is then rejected at its first annotation.
          checkOptions(x.annotations);
          rejectAnnotations(x.annotations);
          // As `raise` does not return, this branch needs no declaration to give back.
          raise(RawParseError{"annotations with nothing after them"});  // not reached
        }
      },
      d);
}

}  // namespace

ParseResult<GenericDecl<Expr>> elaborateDecl(const Origin& origin, const RawDecl& decl) {
  Elaborator e(origin);
  // Only `ElabFailure` becomes an error result; any other exception passes through to the caller.
  try {
    return e.decl(decl);
  } catch (ElabFailure& f) {
    return std::move(f.error);
  }
}

ParseResult<Expr> elabExpr(const Origin& origin, const RawExpr& expr) {
  Elaborator e(origin);
  try {
    return e.elab(expr);
  } catch (ElabFailure& f) {
    return std::move(f.error);
  }
}

ParseResult<Expr> elabExpr(const Origin& origin, const RawExprPtr& expr) {
  // The pointer is dereferenced at once and must not be null.
  return elabExpr(origin, *expr);
}

}  // namespace quorlan::syntax
