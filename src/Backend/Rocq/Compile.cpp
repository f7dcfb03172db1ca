/*
 * Turns an expression tree into Rocq text by recursive descent. `compileExpr` hands each node to
 * `compileForm`; applications go through `compileApp`, which drops inserted arguments, and
 * builtins go to one table per family, with `prefixApp` and `notationApp` as the shared builders.
 * Those two call `compileArgs`, which recurses into `compileExpr`. An expression's document does
 * not parenthesise itself: it carries its precedence, and the place that embeds it compares that
 * with its own threshold. Besides the logger, the recursion shares the name context, so a body has
 * to be compiled inside `underBinders`, where its bound variables have names.
 */
#include "Backend/Rocq/Compile.hpp"

#include <string>

#include "Backend/Prelude/ProverText.hpp"
#include "Compile/Error.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Decidability/Access.hpp"
#include "Data/Builtin/Decidability/Printable.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Overloaded.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Error.hpp"

namespace quorlan::rocq {

using platform::Doc;
using platform::text;
using prover::hsep;
using prover::parens;
using syntax::ComparisonOp;
using syntax::Quantifier;
using L = Library;

// ---- Annotations and parentheses ---------------------------------------------------------------

RocqDoc annotateRocq(DependencySet dependencies, int precedence, const RocqDoc& d) {
  return platform::annotate(RocqAnnotation{dependencies, precedence}, d);
}

int rocqPrecedence(const RocqDoc& d) {
  const auto* ann = prover::outerAnnotation<RocqAnnotation>(d);
  // Text without an outer annotation is taken as unbreakable. That suits words such as `nat` and
  // anything already in brackets, such as the concatenation `rocqVectorDoc` can return; a looser
  // construct has to be annotated, or it is embedded without parentheses.
  return ann ? ann->precedence : atomPrecedence;
}

namespace {

// The binding strength of a precedence: higher binds more tightly. Among the notation levels a
// lower level binds more tightly, and all of them lie between prefix application and binders.
int strength(int precedence) {
  // The bands restore an order the raw numbers do not have: 1000 gives 3000, 200 gives 2000, level
  // 40 gives 960, level 50 gives 950, the arrow's 99 gives 901 and -1000 gives 0. The tests run
  // from the top down, so a notation level has to stay below 200 to reach the third band.
  if (precedence >= atomPrecedence) return 3000;
  if (precedence >= appPrecedence) return 2000;
  if (precedence > binderPrecedence) return 1000 - precedence;
  return 0;
}

}  // namespace

// Equal strength also gives parentheses, so no associativity has to be known here. At threshold 50
// a level 40 operand stays bare (960 against 950), a level 50 operand is wrapped (950 against
// 950), and so is a binder form (0 against 950).
bool needsParens(int p, int t) { return strength(p) <= strength(t); }

namespace {

const DependencySet equalityDeps = dependencyBit(L::MathcompSsreflectSsrbool) | dependencyBit(L::MathcompSsreflectEqtype);
const DependencySet orderDeps = dependencySet(
    {RequireImport(L::MathcompSsreflectSsrbool), RequireImport(L::MathcompSsreflectOrder), Open(Scope::OrderScope)});
const DependencySet tensorOpDeps = dependencySet({RequireImport(L::QuorlanTensor), Open(Scope::TensorScope)});
const DependencySet ringOpDeps = dependencySet({RequireImport(L::MathcompAlgebraSsralg), Open(Scope::RingScope)});
// An index prints as a bare numeral, so its meaning rests on the open scope and on the imports
// that give ordinals their ring structure.
const DependencySet indexLiteralDeps =
    dependencySet({RequireImport(L::MathcompAlgebraSsralg), RequireImport(L::MathcompSsreflectFintype),
                   RequireImport(L::MathcompAlgebraZmodp), Open(Scope::RingScope)});
// A rational literal ends in `: R`. `rocqHeader` declares the parameter `R` only when the
// MathcompRealsReals bit is set, so this set must keep it.
const DependencySet rationalLiteralDeps = dependencySet(
    {RequireImport(L::MathcompRealsReals), RequireImport(L::MathcompAlgebraSsralg), Open(Scope::RingScope)});
const DependencySet tensorDeps = dependencyBit(L::QuorlanTensor);
const DependencySet utilsDeps = dependencyBit(L::QuorlanUtils);

RocqDoc annotatedWord(std::string_view t, DependencySet deps, int precedence = atomPrecedence) {
  return annotateRocq(deps, precedence, text(t));
}

// Equality needs only a type with decidable equality, while the other operators need an order;
// `comparison` picks its imports by this split.
bool isEqualityGroup(ComparisonOp op) { return op == ComparisonOp::Eq || op == ComparisonOp::Ne; }

std::string reducedComparisonName(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::Le: return "leRatTensorReduced";
    case ComparisonOp::Lt: return "ltRatTensorReduced";
    case ComparisonOp::Ge: return "geRatTensorReduced";
    case ComparisonOp::Gt: return "gtRatTensorReduced";
    case ComparisonOp::Eq: return "eqRatTensorReduced";
    case ComparisonOp::Ne: break;
  }
  return "neRatTensorReduced";
}

std::string quantifiedName(Quantifier q, std::string_view suffix) {
  return (q == Quantifier::Forall ? "forall" : "exists") + std::string(suffix);
}

[[noreturn]] void notMonomorphised(const DecidabilityBuiltin& b) {
  platform::developerError(text("Monomorphisation should have got rid of '" + decidability::showBuiltin(b) + "'"));
}

[[noreturn]] void unsupportedBuiltin(const DecidabilityBuiltin& b) {
  platform::developerError(text("compilation of builtin '") + decidability::prettyBuiltin(b) +
                           text("' to Rocq unsupported"));
}

// The notation's holes filled with the documents, as the pieces to concatenate; nothing when
// documents remain after the last hole.
std::optional<std::vector<Doc>> fillNotationHoles(std::string_view notation, const std::vector<Doc>& docs) {
  // Works left to right on what remains of the notation: `_ && _` with a and b gives a, " && ", b,
  // and a tail such as " :> nat" is added after the last hole. Inserted documents are not
  // searched, so an underscore in a variable name is not mistaken for a hole. The notation itself
  // may hold no underscore other than its holes.
  std::vector<Doc> pieces;
  std::string_view rest = notation;
  for (const Doc& d : docs) {
    std::size_t underscore = rest.find('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    if (underscore > 0) pieces.push_back(text(rest.substr(0, underscore)));
    pieces.push_back(d);
    rest = rest.substr(underscore + 1);
  }
  if (!rest.empty()) pieces.push_back(text(rest));
  return pieces;
}

// Serves the two notations whose text runs against the argument order: the vector type and the
// type annotation, which prints its last argument before the colon.
std::vector<DArg> reversed(const std::vector<DArg>& args) { return {args.rbegin(), args.rend()}; }

}  // namespace

[[noreturn]] void recordsNotSupplied() {
  platform::developerError(
      text("Records are not yet supplied in the Rocq backend. Please open an issue if you need them."));
}

RocqDoc rocqVectorDoc(const std::vector<RocqDoc>& elements) {
  // Elements that are one line of text each (numbers, rationals, inner tuples of a tensor) give
  // the whole literal as one piece of text, carrying what the elements need.
  DependencySet deps = dependencyBit(L::MathcompSsreflectTuple);
  std::string joined = "[tuple ";
  bool plain = true;
  for (std::size_t i = 0; i < elements.size() && plain; ++i) {
    // The callback gathers the dependencies of the element's annotations, since flattening to a
    // string loses them. For an annotation of another type the pointer cast yields null and
    // nothing is added.
    std::optional<std::string> t = platform::plainText(elements[i], [&](const std::any& a) {
      if (const auto* ann = std::any_cast<RocqAnnotation>(&a)) deps |= ann->dependencies;
    });
    if (i > 0) joined.append("; ");
    if (t) joined.append(*t);
    // The first element without plain text ends the loop, and the text and dependencies gathered
    // so far go unused. The pieces below keep each element's document whole, with its own
    // annotations.
    plain = t.has_value();
  }
  if (plain) return annotateRocq(deps, atomPrecedence, text(joined.append("]")));
  std::vector<Doc> pieces;
  pieces.reserve(2 * elements.size() + 2);
  // Only the opening word is annotated, so the concatenation has no outer annotation and
  // `rocqPrecedence` reads it as an atom, the same as the one-piece form above.
  pieces.push_back(annotatedWord("[tuple", dependencyBit(L::MathcompSsreflectTuple)) + platform::space());
  const Doc separator = text("; ");
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) pieces.push_back(separator);
    pieces.push_back(elements[i]);
  }
  pieces.push_back(text("]"));
  return platform::cat(pieces);
}

namespace {

using LiteralText = prover::LiteralText<DependencySet>;

// GMP keeps the denominator of a canonical rational positive, so the sign sits on the numerator:
// -5/2 gives `-(5) / 2 : R`, and 7/1 drops its denominator and gives `7 : R`. The trailing cast is
// the loosest part, hence binder precedence, which makes an enclosing application or operator wrap
// the literal.
LiteralText rationalText(const mpq_class& q) {
  const mpz_class& num = q.get_num();
  const mpz_class& den = q.get_den();
  // A bare negative literal does not parse in ring_scope; "-(3)" does.
  std::string body = sgn(num) < 0 ? "-(" + mpz_class(abs(num)).get_str() + ")" : num.get_str();
  if (den != 1) body.append(" / ").append(den.get_str());
  return {body.append(" : R"), rationalLiteralDeps, binderPrecedence};
}

// The text of `rocqVectorDoc` over elements given as text.
LiteralText tupleText(const std::vector<LiteralText>& elements) {
  // Elements go in without parentheses whatever their precedence, because the semicolons and the
  // bracket delimit them: two rationals give `[tuple 1 : R; 2 : R]`. The tuple library is in the
  // set from the start, so an empty tuple asks for it too.
  LiteralText out{"[tuple ", dependencyBit(L::MathcompSsreflectTuple), atomPrecedence};
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out.text.append("; ");
    out.text.append(elements[i].text);
    out.dependencies |= elements[i].dependencies;
  }
  out.text.append("]");
  return out;
}

}  // namespace

RocqDoc rocqRationalDoc(const mpq_class& q) {
  return prover::literalDoc<RocqAnnotation>(rationalText(q), atomPrecedence);
}

// ---- Expressions -----------------------------------------------------------------------------------

RocqDoc RocqCompiler::compileExpr(const DExpr& e) {
  // Recursion comes back here and not to `compileForm`, so the depth check runs before each nested
  // expression is entered and the log's nesting follows the tree.
  prover::checkCompileDepth("Rocq");
  logger_.incrCallDepth();
  logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return text("compile-entry ") + prover::displayExpr(e, ctx_); });
  RocqDoc result = compileForm(e);
  logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return text("compile-exit  ") + result; });
  logger_.decrCallDepth();
  return result;
}

RocqDoc RocqCompiler::compileForm(const DExpr& e) {
  switch (e.kind()) {
    case ExprKind::Universe:
      if (e.asUniverse()->level.level == 0) return text("Type");
      platform::developerError(text("compilation of higher-level universes to Rocq unsupported"));
    case ExprKind::UnsafeApp:
      return compileApp(e.asApp()->fun, e.asApp()->args);
    case ExprKind::Pi: {
      const auto& pi = *e.asPi();
      // An unnamed binder prints as an arrow. Only the domain is checked for parentheses, since
      // the arrow associates to the right: a function type as domain gives `(nat -> nat) -> nat`,
      // while one as codomain gives `nat -> nat -> nat`.
      if (!syntax::nameOf(pi.binder)) {
        RocqDoc domain = compileBinder(pi.binder);
        if (needsParens(rocqPrecedence(domain), arrowPrecedence)) domain = parens(domain);
        // The binder has no name to print but still has to be entered: bound variables in the
        // codomain are looked up by index, and without it they would resolve to the wrong binder.
        // The binder document that `underBinders` returns is dropped.
        RocqDoc codomain = underBinders({pi.binder}, [&] { return compileExpr(pi.result); }).second;
        return annotateRocq(0, arrowPrecedence, domain + text(" -> ") + codomain);
      }
      DExpr inner = pi.result;
      std::vector<DBinder> binders = prover::foldedBinders(syntax::PiBinder{}, pi.binder, pi.result, inner);
      return compileQuantifier(Quantifier::Forall, binders, inner);
    }
    case ExprKind::Builtin:
      return compileBuiltin(e.asBuiltin()->builtin, {});
    case ExprKind::BoundVar:
      // Names carry level 0. Their strength of 1000 beats the notation levels, so they stay bare
      // beside an operator, but it is below the 2000 of an application, so `prefixApp` prints such
      // an argument as `(x)`.
      return annotatedWord(ixToProperName(CallTrail{}, e.asBoundVar()->provenance, e.asBoundVar()->ix, ctx_), 0);
    case ExprKind::FreeVar:
      return annotatedWord(e.asFreeVar()->identifier.name, 0);
    case ExprKind::Hole:
      syntax::resolutionError("compilation to Rocq", "Hole");
    case ExprKind::Meta:
      syntax::resolutionError("compilation to Rocq", "Meta");
    case ExprKind::Let: {
      const auto& let = *e.asLet();
      syntax::Name name = getBinderName(let.binder);
      // The bound expression is compiled before the binder is entered, because it lies outside the
      // variable's scope; compiled inside, its indices would be off by one.
      RocqDoc bound = compileExpr(let.bound);
      RocqDoc body = underBinders({let.binder}, [&] { return compileExpr(let.body); }).second;
      return annotateRocq(0, binderPrecedence, text("let " + name + " := ") + bound + text(" in ") + body);
    }
    case ExprKind::Lam: {
      const auto& lam = *e.asLam();
      DExpr inner = lam.body;
      std::vector<DBinder> binders = prover::foldedBinders(syntax::LamBinder{}, lam.binder, lam.body, inner);
      auto [docs, body] = underBinders(binders, [&] { return compileExpr(inner); });
      return annotateRocq(0, binderPrecedence, text("fun ") + hsep(docs) + text(" => ") + body);
    }
    case ExprKind::Record:
    case ExprKind::RecordAcc:
      recordsNotSupplied();
  }
  platform::developerError(text("unknown expression form in compilation to Rocq"));
}

RocqDoc RocqCompiler::compileApp(const DExpr& fun, const std::vector<DArg>& args) {
  // A vector literal's element type and length come first, inserted or not; its elements follow.
  if (const auto* b = fun.asBuiltin(); b != nullptr && prover::isVectorLiteral(b->builtin))
    return compileBuiltin(b->builtin, args);
  // Explicit arguments are kept, and so are implicit ones that were not inserted; the inserted
  // ones are left for Rocq to infer. Keeping them would also push a builtin off its notation,
  // since `notationApp` fills holes only when all arguments are explicit.
  std::vector<DArg> kept;
  kept.reserve(args.size());
  for (const DArg& a : args)
    if (syntax::isExplicit(a.visibility) || !a.visibility.inserted) kept.push_back(a);
  if (const auto* b = fun.asBuiltin()) return compileBuiltin(b->builtin, kept);
  return prefixApp(0, compileExpr(fun), kept);
}

RocqDoc RocqCompiler::compileBinder(const DBinder& b) {
  RocqDoc type = compileExpr(b.type);
  RocqDoc doc = std::visit(
      platform::Overloaded{
          [&](const syntax::NameAndType& n) -> RocqDoc {
            return annotateRocq(0, binderPrecedence, text(n.name + " : ") + type);
          },
          [&](const syntax::OnlyName& n) -> RocqDoc { return text(n.name); },
          [&](const syntax::OnlyType&) -> RocqDoc { return type; },
      },
      b.displayForm.namingForm);
  // Braces, where the visibility calls for them, take the place of parentheses. An explicit `x :
  // nat` needs parentheses to sit among other binders, a lone name does not, and a lone type is
  // left bare for the arrow case of `compileForm` to judge.
  if (auto d = prover::braced(b.visibility, doc)) return *d;
  if (std::holds_alternative<syntax::NameAndType>(b.displayForm.namingForm)) return parens(doc);
  return doc;
}

std::vector<RocqDoc> RocqCompiler::compileArgs(int threshold, const std::vector<DArg>& args) {
  std::vector<RocqDoc> docs;
  docs.reserve(args.size());
  for (const DArg& a : args) {
    RocqDoc d = compileExpr(a.expr);
    // An argument that `braced` wraps skips the precedence test, because the braces already
    // delimit it.
    if (auto b = prover::braced(a.visibility, d))
      docs.push_back(*b);
    else
      docs.push_back(needsParens(rocqPrecedence(d), threshold) ? parens(d) : d);
  }
  return docs;
}

RocqDoc RocqCompiler::prefixApp(DependencySet deps, const RocqDoc& head, const std::vector<DArg>& args) {
  // Without arguments the head keeps its own precedence, so a bare `foldr` passed as an argument
  // gets no parentheses. With arguments the result has precedence 200, and since equal strength is
  // wrapped, an application inside another prints as `f (g tt)`.
  if (args.empty()) return annotateRocq(deps, rocqPrecedence(head), head);
  std::vector<RocqDoc> pieces{head};
  for (RocqDoc& d : compileArgs(appPrecedence, args)) pieces.push_back(std::move(d));
  return annotateRocq(deps, appPrecedence, hsep(pieces));
}

RocqDoc RocqCompiler::notationApp(DependencySet deps, int precedence, std::string_view notation,
                                  std::optional<std::string_view> prefixName, const std::vector<DArg>& args,
                                  std::optional<int> argThreshold) {
  // A braced argument cannot stand between operators, so one argument that is not explicit rules
  // out the notation. So does an argument beyond the last hole: `_ && _` with three arguments
  // comes out as `andb` applied to all three.
  bool allExplicit = true;
  for (const DArg& a : args) allExplicit = allExplicit && syntax::isExplicit(a.visibility);
  if (allExplicit) {
    // By default operands are compiled at the notation's own level, so a nested use of the same
    // operator is wrapped on either side, as in `(a && b) && c`. If filling fails, `prefixApp`
    // compiles the arguments again at its tighter threshold.
    if (auto pieces = fillNotationHoles(notation, compileArgs(argThreshold.value_or(precedence), args)))
      return annotateRocq(deps, precedence, platform::cat(*pieces));
  }
  if (prefixName) return prefixApp(deps, text(*prefixName), args);
  platform::developerError(text("too many arguments ") + text(notation) + text(" with " + std::to_string(args.size()) +
                                                                               " arguments"));
}

RocqDoc RocqCompiler::compileQuantifier(Quantifier q, const std::vector<DBinder>& binders, const DExpr& body) {
  auto [docs, bodyDoc] = underBinders(binders, [&] { return compileExpr(body); });
  return annotateRocq(0, binderPrecedence,
                      text(q == Quantifier::Forall ? "forall " : "exists ") + hsep(docs) + text(", ") + bodyDoc);
}

// Boolean and Prop comparisons both come here and print the same text; the coercion from bool to
// Prop in ssrbool lets a boolean comparison stand as a proposition.
RocqDoc RocqCompiler::comparison(ComparisonDomain domain, ComparisonOp op, const std::vector<DArg>& args) {
  const bool equality = isEqualityGroup(op);
  DependencySet deps = equality ? equalityDeps : orderDeps;
  std::string notation = "_ " + syntax::comparisonOpName(op) + " _";
  switch (domain) {
    case ComparisonDomain::CIndex:
      // The cast compares the indices as natural numbers, so their types need not have the same
      // bound.
      notation += " :> nat";
      deps |= dependencyBit(L::MathcompSsreflectSsrnat);
      break;
    case ComparisonDomain::CNat:
      deps |= dependencyBit(L::MathcompSsreflectSsrnat);
      break;
    case ComparisonDomain::CRatTensor:
      deps |= tensorDeps;
      // This module makes the component-wise order the default on tuples, which is what a
      // pointwise comparison means. Equality does not depend on an order, so it does without.
      if (!equality) deps |= dependencyBit(Import(Module::DefaultTupleProdOrder));
      break;
  }
  // No prefix name is given, so a third argument, or one that is not explicit, ends in the "too
  // many arguments" error.
  return notationApp(deps, 70, notation, std::nullopt, args);
}

// ---- Builtins -------------------------------------------------------------------------------------

RocqDoc RocqCompiler::compileBuiltin(const DecidabilityBuiltin& b, const std::vector<DArg>& args) {
  return std::visit(
      platform::Overloaded{
          [&](const syntax::BuiltinType& t) { return compileType(t, args); },
          [&](const syntax::BuiltinFunction& f) { return compileStandardFunction(b, f, args); },
          [&](const syntax::BuiltinConstructor& c) { return compileStandardConstructor(c, args); },
          [&](const syntax::DerivedFunction& d) { return compileDerivedFunction(d, args); },
          [&](const decidability::DecidabilityBuiltinTypeClass&) -> RocqDoc { notMonomorphised(b); },
          [&](const decidability::DecidabilityBuiltinTypeClassOp&) -> RocqDoc { notMonomorphised(b); },
          [&](const decidability::DecidabilityBuiltinFunction& f) { return compileDecidabilityFunction(b, f, args); },
      },
      static_cast<const DecidabilityBuiltin::variant&>(b));
}

RocqDoc RocqCompiler::compileType(const syntax::BuiltinType& t, const std::vector<DArg>& args) {
  // With no arguments this prints the bare name. The `R` of the rational type is not defined by a
  // library: the header declares it as a parameter, prompted by the reals library in its
  // dependencies.
  auto prefix = [&](std::string_view name, DependencySet deps) { return prefixApp(deps, text(name), args); };
  return std::visit(
      platform::Overloaded{
          [&](const syntax::UnitType&) { return text("unit"); },
          [&](const syntax::BoolType&) { return text("bool"); },
          [&](const syntax::IndexType&) { return prefix("ordinal", dependencyBit(L::MathcompSsreflectFintype)); },
          [&](const syntax::NatType&) { return text("nat"); },
          [&](const syntax::RatType&) { return annotatedWord("R", dependencyBit(L::MathcompRealsReals)); },
          [&](const syntax::ListType&) { return prefix("list", 0); },
          [&](const syntax::VectorType&) {
            // The length comes first; both operands are atoms or parenthesised, since
            // "n.-tuple T" is itself an application.
            return notationApp(dependencyBit(L::MathcompSsreflectTuple), 2, "_.-tuple _", std::nullopt,
                               reversed(args), appPrecedence);
          },
          [&](const syntax::TensorType&) { return prefix("tensor", tensorDeps); },
      },
      t);
}

RocqDoc RocqCompiler::compileStandardFunction(const DecidabilityBuiltin& b, const syntax::BuiltinFunction& f,
                                              const std::vector<DArg>& args) {
  using namespace syntax;
  auto prefix = [&](std::string_view name, DependencySet deps) { return prefixApp(deps, text(name), args); };
  // The levels passed in have to agree with those at which Rocq and MathComp declare the
  // operators, because the parentheses rest on them. With `&&` at 40 and `||` at 50, a conjunction
  // under `||` stays bare (960 against 950) and a disjunction under `&&` is wrapped (950 against
  // 960).
  auto notation = [&](std::string_view n, std::string_view prefixName, int prec, DependencySet deps) {
    return notationApp(deps, prec, n, prefixName, args);
  };
  const DependencySet ssrbool = dependencyBit(L::MathcompSsreflectSsrbool);
  const DependencySet seq = dependencyBit(L::MathcompSsreflectSeq);
  return std::visit(
      platform::Overloaded{
          [&](const Not&) { return notation("~~ _", "negb", 35, ssrbool); },
          [&](const And&) { return notation("_ && _", "andb", 40, 0); },
          [&](const Or&) { return notation("_ || _", "orb", 50, 0); },
          [&](const Implies&) { return notation("_ ==> _", "implb", 55, ssrbool); },
          [&](const QuantifyRatTensor& q) { return compileQuantifyRatTensor(q.quantifier, args); },
          [&](const If&) { return notation("if _ then _ else _", "if_expr", binderPrecedence, ssrbool); },
          [&](const CompareIndex& c) { return comparison(ComparisonDomain::CIndex, c.op, args); },
          [&](const CompareNat& c) { return comparison(ComparisonDomain::CNat, c.op, args); },
          [&](const CompareRatTensorPointwise& c) { return comparison(ComparisonDomain::CRatTensor, c.op, args); },
          [&](const ReduceAndTensor&) { return prefix("reduceAnd", tensorDeps); },
          [&](const ReduceOrTensor&) { return prefix("reduceOr", tensorDeps); },
          [&](const Add& a) {
            return a.domain == AddDomain::AddNat ? notation("_ + _", "GRing.add", 50, ringOpDeps)
                                                 : notation("_ +%t _", "addt", 50, tensorOpDeps);
          },
          [&](const Mul& m) {
            return m.domain == MulDomain::MulNat ? notation("_ * _", "GRing.mul", 40, ringOpDeps)
                                                 : notation("_ *%t _", "mult", 40, tensorOpDeps);
          },
          [&](const Neg&) { return prefix("oppt", tensorDeps); },
          [&](const Sub&) { return notation("_ -%t _", "subt", 50, tensorOpDeps); },
          [&](const Div&) { return notation("_ /%t _", "divt", 40, tensorOpDeps); },
          [&](const Min&) { return prefix("mint", tensorDeps); },
          [&](const Max&) { return prefix("maxt", tensorDeps); },
          [&](const PowRat&) -> RocqDoc { unsupportedBuiltin(b); },
          [&](const ReduceAddRatTensor&) { return prefix("reduceAdd", tensorDeps); },
          [&](const ReduceMulRatTensor&) { return prefix("reduceMul", tensorDeps); },
          [&](const ReduceMinRatTensor&) -> RocqDoc { unsupportedBuiltin(b); },
          [&](const ReduceMaxRatTensor&) -> RocqDoc { unsupportedBuiltin(b); },
          [&](const AtTensor&) { return prefix("tnth", dependencyBit(L::MathcompSsreflectTuple)); },
          [&](const StackTensor&) {
            // At binder threshold only the loosest forms are wrapped, so an element `1 / 2 : R`
            // becomes `(1 / 2 : R)` while an application stays bare between the semicolons. The
            // tuple counts as an atom, so it follows `stack` without parentheses.
            return annotateRocq(tensorDeps, appPrecedence,
                                text("stack ") + rocqVectorDoc(compileArgs(binderPrecedence, args)));
          },
          [&](const ConstTensor&) { return prefix("const", tensorDeps); },
          [&](const Iterate&) -> RocqDoc { unsupportedBuiltin(b); },
          [&](const ForeachTensor&) { return prefix("foreach", tensorDeps); },
          [&](const AtVector&) -> RocqDoc { unsupportedBuiltin(b); },
          [&](const ForeachVector&) -> RocqDoc { unsupportedBuiltin(b); },
          [&](const FoldList&) { return prefix("foldr", seq); },
          [&](const MapList&) { return prefix("map", seq); },
      },
      f);
}

RocqDoc RocqCompiler::compileQuantifyRatTensor(Quantifier q, const std::vector<DArg>& args) {
  // The text comes from the lambda in the last argument: its binder becomes the quantified
  // variable and its body the statement, and earlier arguments are not printed. One binder is
  // taken at a time, so a quantifier directly inside another prints its own `forall` or `exists`.
  if (!args.empty() && syntax::isExplicit(args.back().visibility))
    if (const auto* lam = args.back().expr.asLam()) return compileQuantifier(q, {lam->binder}, lam->body);
  // Without a lambda there is no variable to quantify over. The arguments are converted back to
  // the standard builtins so that `prettyVerbose` can show them in the error.
  std::vector<Doc> shown;
  for (const DArg& a : args)
    shown.push_back(prettyVerbose(ExprArg<Builtin>{a.provenance, a.visibility, a.relevance,
                                                   convertExprBuiltins<DecidabilityBuiltin, Builtin>(a.expr)}));
  compilerDeveloperError(text("compilation of '" + syntax::quantifierText(q) + "' with args ") +
                         prettyFlatList(shown) + text(" to Rocq unsupported"));
}

RocqDoc RocqCompiler::compileStandardConstructor(const syntax::BuiltinConstructor& c, const std::vector<DArg>& args) {
  using namespace syntax;
  // The `%N` suffix fixes how the numeral is read even when another literal has caused ring_scope
  // to be opened.
  auto natText = [](std::int64_t n) {
    return LiteralText{std::to_string(n) + "%N", dependencyBit(L::MathcompSsreflectSsrnat), atomPrecedence};
  };
  // `leaf` gives the text of one entry and `tupleText` joins entries into tuples, so boolean,
  // natural and rational tensors share one path and differ only in `leaf`.
  auto tensorLiteralDoc = [](const auto& t, auto leaf) {
    return prover::tensorLiteralDoc<RocqAnnotation, DependencySet>(t, leaf, &tupleText, atomPrecedence);
  };
  return std::visit(
      platform::Overloaded{
          [&](const Nil&) { return text("nil"); },
          [&](const Cons&) {
            return notationApp(dependencyBit(L::MathcompSsreflectSeq), 60, "_ :: _", "cons", args);
          },
          [&](const UnitLiteral&) { return text("tt"); },
          [&](const IndexLiteral& i) { return annotatedWord(std::to_string(i.value), indexLiteralDeps); },
          [&](const NatLiteral& n) { return prover::literalDoc<RocqAnnotation>(natText(n.value), atomPrecedence); },
          [&](const VectorLiteral&) {
            // The check also guards the reservation below: with fewer than two arguments the
            // unsigned `args.size() - 2` would wrap around to a huge number.
            if (args.size() < 2) platform::developerError(text("Malformed type-checked vector literal"));
            std::vector<RocqDoc> elements;
            elements.reserve(args.size() - 2);
            // The elements skip the parenthesis test, as brackets and semicolons delimit them.
            // With exactly two arguments there are no elements and the result is `[tuple ]`.
            for (std::size_t i = 2; i < args.size(); ++i) elements.push_back(compileExpr(args[i].expr));
            return rocqVectorDoc(elements);
          },
          [&](const BoolTensorLiteral& t) {
            return tensorLiteralDoc(t.value(),
                                    [](bool v) { return LiteralText{v ? "true" : "false", 0, atomPrecedence}; });
          },
          [&](const NatTensorLiteral& t) { return tensorLiteralDoc(t.value(), natText); },
          [&](const RatTensorLiteral& t) { return tensorLiteralDoc(t.value(), &rationalText); },
      },
      c);
}

RocqDoc RocqCompiler::compileDerivedFunction(const syntax::DerivedFunction& d, const std::vector<DArg>& args) {
  using namespace syntax;
  return std::visit(
      platform::Overloaded{
          [&](const TypeAnn&) { return notationApp(0, binderPrecedence, "_ : _", std::nullopt, reversed(args)); },
          [&](const QuantifyIndex& q) { return prefixApp(utilsDeps, text(quantifiedName(q.quantifier, "Index")), args); },
          [&](const QuantifyInList& q) -> RocqDoc {
            // Only the boolean list quantifier aborts; the Prop one prints as `forallInList` or
            // `existsInList` in `compileDecidabilityFunction`.
            platform::developerError(text("Compilation of stdlib function '" + quantifiedName(q.quantifier, "InList") +
                                          "' not implemented"));
          },
          [&](const CompareRatTensorReduced& c) {
            return prefixApp(utilsDeps, text(reducedComparisonName(c.op)), args);
          },
      },
      d);
}

RocqDoc RocqCompiler::compileDecidabilityFunction(const DecidabilityBuiltin& b,
                                                  const decidability::DecidabilityBuiltinFunction& f,
                                                  const std::vector<DArg>& args) {
  using namespace decidability;
  auto notation = [&](std::string_view n, std::string_view prefixName, int prec, DependencySet deps) {
    return notationApp(deps, prec, n, prefixName, args);
  };
  return std::visit(
      platform::Overloaded{
          [&](const PropType&) { return text("Prop"); },
          [&](const BoolTensorToProp&) -> RocqDoc { notMonomorphised(b); },
          [&](const BoolVectorToProp&) -> RocqDoc { unsupportedBuiltin(b); },
          [&](const PropTrue&) { return text("True"); },
          [&](const PropFalse&) { return text("False"); },
          [&](const PropNot&) { return notation("~ _", "not", 75, 0); },
          [&](const PropAnd&) { return notation("_ /\\ _", "and", 80, 0); },
          [&](const PropOr&) { return notation("_ \\/ _", "or", 85, 0); },
          [&](const PropImplies&) {
            // Implication takes binder precedence and not the arrow's 99, so its operands are
            // tested against strength 0: a conjunction stays bare, and another implication is
            // wrapped on either side.
            return notation("_ -> _", "implies", binderPrecedence, dependencyBit(L::MathcompSsreflectSsrbool));
          },
          [&](const PropCompareNat& c) { return comparison(ComparisonDomain::CNat, c.op, args); },
          [&](const PropCompareIndex& c) { return comparison(ComparisonDomain::CIndex, c.op, args); },
          [&](const PropCompareRatTensorPointwise& c) {
            return comparison(ComparisonDomain::CRatTensor, c.op, args);
          },
          [&](const PropNaryProduct&) -> RocqDoc { unsupportedBuiltin(b); },
          [&](const PropNaryProductAt&) -> RocqDoc { unsupportedBuiltin(b); },
          [&](const PropNaryProductForeach&) -> RocqDoc { unsupportedBuiltin(b); },
          [&](const PropQuantifyIndex& q) { return prefixApp(utilsDeps, text(quantifiedName(q.quantifier, "Index")), args); },
          [&](const PropQuantifyInList& q) {
            return prefixApp(utilsDeps, text(quantifiedName(q.quantifier, "InList")), args);
          },
      },
      f);
}

}  // namespace quorlan::rocq
