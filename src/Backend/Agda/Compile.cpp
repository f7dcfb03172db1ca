/*
 * Turns expressions over the decidability builtins into Agda source text, held as documents.
 * compileExpr hands each expression to compileForm, which picks a method by its form and comes
 * back to compileExpr for the parts; applications and builtins mostly end in prefixApp or
 * operatorApp. Pieces are annotated with a precedence, which the enclosing piece reads to decide
 * on brackets, and with bits for the Agda modules they need, which collectDependencies later
 * unites. The context ctx_ gives bound variables their names, so a body has to be compiled inside
 * underBinders.
 */
#include "Backend/Agda/Compile.hpp"

#include <algorithm>
#include <any>
#include <string>

#include "Backend/Prelude/ProverText.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Decidability/Access.hpp"
#include "Data/Builtin/Decidability/Printable.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Overloaded.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Error.hpp"

namespace quorlan::agda {

using platform::Doc;
using platform::text;
using D = Dependency;

// ---- Annotations --------------------------------------------------------------------------------

AgdaDoc annotateAgda(DependencySet dependencies, int precedence, const AgdaDoc& d) {
  // Wraps d without removing the annotations inside it. The outer precedence then hides the inner
  // ones from agdaPrecedence, while collectDependencies still finds the inner dependency bits, so
  // an outer annotation may pass 0 without losing any.
  return platform::annotate(AgdaAnnotation{dependencies, precedence}, d);
}

// A document with no outer annotation counts as an atom, which is right for a plain numeral or
// name. Text made of several parts must therefore be annotated, or it would be put into an
// application without brackets.
int agdaPrecedence(const AgdaDoc& d) {
  const auto* ann = prover::outerAnnotation<AgdaAnnotation>(d);
  return ann ? static_cast<int>(ann->precedence) : atomPrecedence;
}

DependencySet collectDependencies(const AgdaDoc& d) {
  DependencySet deps = 0;
  prover::forEachAnnotation<AgdaAnnotation>(d, [&](const AgdaAnnotation& ann) { deps |= ann.dependencies; });
  return deps;
}

namespace {

using prover::hsep;
using prover::parens;

AgdaDoc constant(std::string_view t, DependencySet deps) { return annotateAgda(deps, atomPrecedence, text(t)); }

std::string boolComparison(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::Le: return "≤ᵇ";
    case ComparisonOp::Lt: return "<ᵇ";
    case ComparisonOp::Ge: return "≥ᵇ";
    case ComparisonOp::Gt: return ">ᵇ";
    case ComparisonOp::Eq: return "≡ᵇ";
    // Leaves the switch for the return below it, which gives the function a result on every path.
    case ComparisonOp::Ne: break;
  }
  return "≢ᵇ";
}

std::string propComparison(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::Le: return "≤";
    case ComparisonOp::Lt: return "<";
    case ComparisonOp::Ge: return "≥";
    case ComparisonOp::Gt: return ">";
    case ComparisonOp::Eq: return "≈";
    case ComparisonOp::Ne: break;
  }
  return "≉";
}

// Puts a hole on each side of the symbol, the form that fillHoles takes apart: "≤ᵇ" becomes
// "_≤ᵇ_", and pointwiseOp makes it "_≤ᵇ∙_".
std::string infixOp(const std::string& symbol) { return "_" + symbol + "_"; }
std::string pointwiseOp(const std::string& symbol) { return "_" + symbol + "∙_"; }

// Called for type classes, their operations and the two conversions from Booleans to propositions,
// which have no Agda text here and must be resolved before this stage.
[[noreturn]] void notMonomorphised(const DecidabilityBuiltin& b) {
  platform::developerError(text("Monomorphisation should have got rid of builtin '") +
                           decidability::prettyBuiltin(b) + text("'"));
}

[[noreturn]] void unsupportedBuiltin(const syntax::BuiltinFunction& f) {
  platform::developerError(text("compilation of builtin '" + syntax::builtinFunctionText(f) +
                                "' to Agda unsupported"));
}

// The holes of the operator text filled with the documents, as the pieces to join with spaces.
std::vector<Doc> fillHoles(std::string_view op, std::optional<std::string_view> qualifier,
                           const std::vector<Doc>& docs) {
  // Each document takes the next underscore, and the text before that underscore is written first,
  // with the qualifier if there is one. For "_⊕_" with qualifier Q and documents x and y, the
  // first round adds x and leaves "⊕_"; the second adds "Q.⊕" and y, giving x Q.⊕ y.
  std::vector<Doc> pieces;
  std::string_view rest = op;
  for (const Doc& d : docs) {
    // The operator text is used up while documents remain, as with a fourth document for
    // "if_then_else_".
    if (rest.empty())
      platform::developerError(text("the operation ") + text(op) + text(" has too many arguments ") +
                               platform::list(docs));
    std::size_t underscore = rest.find('_');
    std::string_view before = rest.substr(0, underscore);
    if (!before.empty())
      pieces.push_back(qualifier ? text(std::string(*qualifier) + "." + std::string(before)) : text(before));
    pieces.push_back(d);
    // With no underscore left, the whole rest has just been written. The case is kept apart
    // because npos + 1 wraps round to 0 and would write the same text again for the next document.
    rest = underscore == std::string_view::npos ? std::string_view() : rest.substr(underscore + 1);
  }
  // With fewer documents than holes the remainder stays in one piece: x alone in "_∧_" gives x and
  // "∧_", which Agda reads as a section.
  if (!rest.empty()) pieces.push_back(text(rest));
  return pieces;
}

}  // namespace

// Writes the elements as a chain closed by the empty vector: 1 and 2 give "1 ∷ᵥ 2 ∷ᵥ []ᵥ". An
// empty literal is the closing constant alone and counts as an atom, so it needs no brackets as an
// argument.
AgdaDoc vectorLiteralDoc(const std::vector<AgdaDoc>& elements) {
  if (elements.empty()) return constant("[]ᵥ", dependencyBit(D::DataVector));
  // Elements that are one line of text each (numbers, rationals, inner literals of a tensor) give
  // the whole literal as one piece of text, carrying what the elements need.
  DependencySet deps = dependencyBit(D::DataVector);
  std::string joined;
  bool plain = true;
  for (const AgdaDoc& element : elements) {
    // The string keeps no annotations, so the dependencies of the element are collected while it
    // is flattened. Without this, a module needed only by an element would be missing from the
    // result.
    std::optional<std::string> t = platform::plainText(element, [&](const std::any& a) {
      if (const auto* ann = std::any_cast<AgdaAnnotation>(&a)) deps |= ann->dependencies;
    });
    // One element that cannot be flattened ends the attempt. The partial string and deps are
    // dropped, because the second way joins the element documents themselves, which still carry
    // their annotations.
    if (!t) {
      plain = false;
      break;
    }
    // Equal precedence needs brackets too, since an inner vector has just that of the link: the
    // literal holding the vector of 1 is "(1 ∷ᵥ []ᵥ) ∷ᵥ []ᵥ".
    if (agdaPrecedence(element) <= vectorLinkPrecedence)
      joined.append("(").append(*t).append(")");
    else
      joined.append(*t);
    joined.append(" ∷ᵥ ");
  }
  if (plain) return annotateAgda(deps, vectorLinkPrecedence, text(joined.append("[]ᵥ")));
  // Only the outermost link's precedence is ever read, and the empty vector already needs the
  // module, so the inner links go without an annotation of their own.
  static const Doc link = text(" ∷ᵥ ");
  AgdaDoc out = constant("[]ᵥ", dependencyBit(D::DataVector));
  // Goes from the last element to the first, because each link takes the finished remainder of the
  // vector on its right.
  for (auto it = elements.rbegin(); it != elements.rend(); ++it)
    out = (agdaPrecedence(*it) <= vectorLinkPrecedence ? parens(*it) : *it) + link + out;
  return annotateAgda(dependencyBit(D::DataVector), vectorLinkPrecedence, out);
}

namespace {

using LiteralText = prover::LiteralText<DependencySet>;

// A whole number is written as a plain numeral; 3/4 becomes "ℤ.+ 3 / 4" and -3/4 becomes "ℤ.- ℤ.+
// 3 / 4". The value must be in GMP's canonical form, reduced and with a positive denominator: an
// unreduced 4/2 would miss the test for 1 and come out as a fraction.
LiteralText rationalText(const mpq_class& q) {
  const mpz_class& num = q.get_num();
  const mpz_class& den = q.get_den();
  if (den == 1) return {num.get_str(), 0, atomPrecedence};
  // "ℤ.+ n / d", or "ℤ.- ℤ.+ n / d" for a negative numerator.
  std::string literal = sgn(num) < 0 ? "ℤ.- ℤ.+ " : "ℤ.+ ";
  literal += mpz_class(abs(num)).get_str();
  literal += " / ";
  literal += den.get_str();
  return {std::move(literal), dependencyBit(D::DataRat) | dependencyBit(D::DataInteger), 7};
}

// The text of `vectorLiteralDoc` over elements given as text.
LiteralText vectorText(const std::vector<LiteralText>& elements) {
  // Must place brackets by the same rule as vectorLiteralDoc, so that a tensor constant and a
  // vector of compiled elements read alike. Rows of a tensor arrive here already joined: the rows
  // 1 and 2 give "(1 ∷ᵥ []ᵥ) ∷ᵥ (2 ∷ᵥ []ᵥ) ∷ᵥ []ᵥ".
  LiteralText out{"", dependencyBit(D::DataVector), elements.empty() ? atomPrecedence : vectorLinkPrecedence};
  for (const LiteralText& e : elements) {
    if (e.precedence <= vectorLinkPrecedence)
      out.text.append("(").append(e.text).append(")");
    else
      out.text.append(e.text);
    out.text.append(" ∷ᵥ ");
    out.dependencies |= e.dependencies;
  }
  out.text.append("[]ᵥ");
  return out;
}

}  // namespace

// Uses the same text as the leaves of a rational tensor, so a number is spelled the same way alone
// and inside a literal.
AgdaDoc rationalDoc(const mpq_class& q) {
  return prover::literalDoc<AgdaAnnotation>(rationalText(q), atomPrecedence);
}

// ---- Expressions ----------------------------------------------------------------------------------

platform::Doc AgdaCompiler::displayExpr(const DExpr& e) { return prover::displayExpr(e, ctx_); }

// Subexpressions come back through here and not straight to compileForm, so that nested levels
// pass the depth check and are indented in the log. The log messages are given as functions, which
// lets the logger decide whether to build them.
AgdaDoc AgdaCompiler::compileExpr(const DExpr& e) {
  prover::checkCompileDepth("Agda");
  logger_.incrCallDepth();
  logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return text("compile-entry ") + displayExpr(e); });
  AgdaDoc result = compileForm(e);
  logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return text("compile-exit  ") + result; });
  logger_.decrCallDepth();
  return result;
}

using prover::foldedBinders;

AgdaDoc AgdaCompiler::compileForm(const DExpr& e) {
  switch (e.kind()) {
    case ExprKind::Universe: {
      std::int64_t level = e.asUniverse()->level.level;
      // Level 0 is written without a number, and level 1 as "Set1". Neither needs brackets; the
      // first relies on unannotated text counting as an atom.
      if (level == 0) return text("Set");
      return annotateAgda(0, atomPrecedence, text("Set" + std::to_string(level)));
    }
    case ExprKind::UnsafeApp:
      return compileApp(e.asApp()->fun, e.asApp()->args);
    case ExprKind::Pi: {
      const auto& pi = *e.asPi();
      // Without a name nothing in the result can refer to the argument, so the type is written as
      // a plain arrow instead of with ∀.
      if (!syntax::nameOf(pi.binder)) {
        AgdaDoc domain = compileBinder(pi.binder);
        // The arrow groups to the right in Agda, so a function type on its left needs brackets, as
        // in (A → B) → C, while the one on its right needs none.
        if (agdaPrecedence(domain) <= binderPrecedence) domain = parens(domain);
        // The result type is compiled under the binder although the binder has no name, because
        // the indices inside count it. The domain was compiled before, outside the binder, so the
        // first half of the pair is not used.
        AgdaDoc codomain = underBinders({pi.binder}, [&] { return compileExpr(pi.result); }).second;
        return annotateAgda(0, binderPrecedence, domain + text(" → ") + codomain);
      }
      // Nested binders that can share one ∀ are gathered into a list. The variable inner starts as
      // the result type and is moved past the binders taken, so it is what remains to be compiled
      // as the body.
      DExpr inner = pi.result;
      std::vector<DBinder> binders = foldedBinders(syntax::PiBinder{}, pi.binder, pi.result, inner);
      return compileQuantifier(Quantifier::Forall, binders, inner);
    }
    case ExprKind::Builtin:
      return compileBuiltin(e.asBuiltin()->builtin, {});
    case ExprKind::BoundVar:
      return compileBoundVar(e.asBoundVar()->provenance, e.asBoundVar()->ix);
    case ExprKind::FreeVar:
      return annotateAgda(0, atomPrecedence, text(e.asFreeVar()->identifier.name));
    case ExprKind::Hole:
      syntax::resolutionError("compilation to Agda", "Hole");
    case ExprKind::Meta:
      syntax::resolutionError("compilation to Agda", "Meta");
    case ExprKind::Let: {
      const auto& let = *e.asLet();
      syntax::Name name = getBinderName(let.binder);
      // Compiled before the binder is entered, since the bound expression does not see the new
      // name. The type of the binder is not written: the text is "let x = e in body".
      AgdaDoc bound = compileExpr(let.bound);
      AgdaDoc body = underBinders({let.binder}, [&] { return compileExpr(let.body); }).second;
      return annotateAgda(0, binderPrecedence, text("let " + name + " = ") + bound + text(" in ") + body);
    }
    case ExprKind::Lam: {
      const auto& lam = *e.asLam();
      DExpr inner = lam.body;
      // Gathers nested lambdas as the Pi case does, so two of them with names x and y can share
      // one "λ x y →"; the body is whatever inner is left holding.
      std::vector<DBinder> binders = foldedBinders(syntax::LamBinder{}, lam.binder, lam.body, inner);
      auto [docs, body] = underBinders(binders, [&] { return compileExpr(inner); });
      return annotateAgda(0, binderPrecedence, text("λ ") + hsep(docs) + text(" → ") + body);
    }
    case ExprKind::Record:
      return compileRecord(*e.asRecord());
    case ExprKind::RecordAcc: {
      const auto& acc = *e.asRecordAcc();
      // Agda makes each field a function in the module of its record, so reading field f of record
      // type R from r is written "R.f r".
      return prefixApp(0, std::string_view(acc.identifier.name), text(acc.field.name),
                       {syntax::explicitArg(acc.record)});
    }
  }
  platform::developerError(text("unknown expression form in compilation to Agda"));
}

AgdaDoc AgdaCompiler::compileApp(const DExpr& fun, const std::vector<DArg>& args) {
  // A vector literal's element type and length come first, inserted or not; its elements follow.
  if (const auto* b = fun.asBuiltin(); b != nullptr && prover::isVectorLiteral(b->builtin)) return compileBuiltin(b->builtin, args);
  // Arguments that were filled in by inference and not written by the user are dropped, leaving
  // Agda to infer them again; written implicit ones stay and get their braces later. A vector
  // literal must not pass through this, since its elements are found by position.
  std::vector<DArg> kept;
  kept.reserve(args.size());
  for (const DArg& a : args)
    if (syntax::isExplicit(a.visibility) || !a.visibility.inserted) kept.push_back(a);
  if (const auto* b = fun.asBuiltin()) return compileBuiltin(b->builtin, kept);
  return prefixApp(0, std::nullopt, compileExpr(fun), kept);
}

AgdaDoc AgdaCompiler::compileBoundVar(const Provenance& p, Ix ix) {
  const NameBinder* binder = lookupIx(ctx_, ix);
  if (binder == nullptr) {
    // Raises the context's own out-of-range error.
    ixToProperName(CallTrail{}, p, ix, ctx_);
    // Reached only if the call above returns; it keeps the null binder from being used below.
    platform::developerError(text("bound variable " + std::to_string(ix.unIx) + " outside its context"));
  }
  // Agda text refers to variables by name, so a use of a binder that has none cannot be written
  // and stops the compilation.
  std::optional<syntax::Name> name = syntax::nameOf(*binder);
  if (!name)
    platform::developerError(text("the bound variable at index " + std::to_string(ix.unIx) +
                                  " has no name in compilation to Agda"));
  return annotateAgda(0, atomPrecedence, text(*name));
}

AgdaDoc AgdaCompiler::compileRecord(const node::Record<DecidabilityBuiltin>& r) {
  Doc fields;
  bool first = true;
  for (const auto& [field, value] : r.fields) {
    AgdaDoc v = compileExpr(value);
    if (!first) fields += platform::hardline() + text("; ");
    // The value needs no brackets whatever its precedence, because the next ";" or the closing
    // brace ends it.
    fields += text(field.name + " = ") + v;
    first = false;
  }
  // Aligned where "record" starts, so that the braces line up under it in any context.
  return platform::align(text("record") + platform::hardline() + text("  { ") + fields + platform::hardline() +
                         text("}"));
}

AgdaDoc AgdaCompiler::compileBinder(const DBinder& b) {
  // The type is compiled for every naming form, even the one that shows only the name and leaves
  // the type out of the text.
  AgdaDoc type = compileExpr(b.type);
  AgdaDoc doc = std::visit(platform::Overloaded{
                               [&](const syntax::NameAndType& n) -> AgdaDoc { return text(n.name + " : ") + type; },
                               [&](const syntax::OnlyName& n) -> AgdaDoc { return text(n.name); },
                               [&](const syntax::OnlyType&) -> AgdaDoc { return type; },
                           },
                           b.displayForm.namingForm);
  // Braces come first and take the place of round brackets: an implicit binder is {x : A}, an
  // explicit one (x : A). A lone name or type is returned bare, and a type keeps its own
  // precedence for the caller to judge.
  if (auto d = prover::braced(b.visibility, doc)) return *d;
  if (std::holds_alternative<syntax::NameAndType>(b.displayForm.namingForm)) return parens(doc);
  return doc;
}

// Brackets an explicit argument whose precedence is at or below the threshold. Equality counts, so
// g x as an argument of f becomes f (g x), and an operator inside the same operator is bracketed
// on either side, which spares any knowledge of associativity. Arguments in braces need nothing
// more.
std::vector<AgdaDoc> AgdaCompiler::compileArgs(int threshold, const std::vector<DArg>& args) {
  std::vector<AgdaDoc> docs;
  docs.reserve(args.size());
  for (const DArg& a : args) {
    AgdaDoc d = compileExpr(a.expr);
    if (auto b = prover::braced(a.visibility, d))
      docs.push_back(*b);
    else
      docs.push_back(agdaPrecedence(d) <= threshold ? parens(d) : d);
  }
  return docs;
}

AgdaDoc AgdaCompiler::prefixApp(DependencySet deps, std::optional<std::string_view> qualifier, const AgdaDoc& head,
                                const std::vector<DArg>& args) {
  AgdaDoc qualified = qualifier ? text(std::string(*qualifier) + ".") + head : head;
  // With no arguments there is no application, so the precedence of the head is kept and a bare
  // name stays an atom instead of being bracketed as an argument.
  if (args.empty()) return annotateAgda(deps, agdaPrecedence(head), qualified);
  std::vector<AgdaDoc> pieces{qualified};
  for (AgdaDoc& d : compileArgs(appPrecedence, args)) pieces.push_back(std::move(d));
  return annotateAgda(deps, appPrecedence, hsep(pieces));
}

AgdaDoc AgdaCompiler::operatorApp(DependencySet deps, int precedence, std::optional<std::string_view> qualifier,
                                  std::string_view op, const std::vector<DArg>& args) {
  // An implicit argument cannot stand in a hole of an operator, so a single one turns the whole
  // call into prefix form: "_∷_" with {A}, x and xs is written _∷_ {A} x xs.
  for (const DArg& a : args)
    if (!syntax::isExplicit(a.visibility)) return prefixApp(deps, qualifier, text(op), args);
  // The operator's own precedence is also the threshold for its arguments, so the brackets inside
  // and the annotation outside follow one number.
  return annotateAgda(deps, precedence, hsep(fillHoles(op, qualifier, compileArgs(precedence, args))));
}

AgdaDoc AgdaCompiler::compileQuantifier(Quantifier q, const std::vector<DBinder>& binders, const DExpr& body) {
  // The two forms are ∀ (x : A) → body and ∃ λ (x : A) → body. Only the second needs a module, and
  // its word already carries that bit, which is why the annotation below passes 0.
  AgdaDoc word = q == Quantifier::Forall ? text("∀") : constant("∃ λ", dependencyBit(D::DataProduct));
  auto [docs, bodyDoc] = underBinders(binders, [&] { return compileExpr(body); });
  // The body is not bracketed, because it reaches as far right as it can; the low precedence of
  // the whole makes an enclosing piece add brackets instead.
  return annotateAgda(0, binderPrecedence, word + platform::space() + hsep(docs) + text(" → ") + bodyDoc);
}

// ---- Builtins -------------------------------------------------------------------------------------

AgdaDoc AgdaCompiler::compileBuiltin(const DecidabilityBuiltin& b, const std::vector<DArg>& args) {
  auto prefix = [&](std::string_view name, DependencySet deps) {
    return prefixApp(deps, std::nullopt, text(name), args);
  };
  // Standard functions, constructors, derived functions and decidability functions each have their
  // own method. Types written with constant take no arguments, and any passed with them would not
  // appear in the text.
  return std::visit(
      platform::Overloaded{
          [&](const syntax::BuiltinType& t) -> AgdaDoc {
            return std::visit(
                platform::Overloaded{
                    [&](const syntax::UnitType&) { return constant("⊤", dependencyBit(D::DataUnit)); },
                    [&](const syntax::BoolType&) { return constant("Bool", dependencyBit(D::DataBool)); },
                    [&](const syntax::IndexType&) { return prefix("Fin", dependencyBit(D::DataFin)); },
                    [&](const syntax::NatType&) { return constant("ℕ", dependencyBit(D::DataNat)); },
                    [&](const syntax::RatType&) { return constant("ℚ", dependencyBit(D::DataRat)); },
                    [&](const syntax::ListType&) { return prefix("List", dependencyBit(D::DataList)); },
                    [&](const syntax::VectorType&) { return prefix("Vector", dependencyBit(D::DataVector)); },
                    [&](const syntax::TensorType&) { return prefix("Tensor", dependencyBit(D::DataTensor)); },
                },
                t);
          },
          [&](const syntax::BuiltinFunction& f) { return compileStandardFunction(f, args); },
          [&](const syntax::BuiltinConstructor& c) { return compileStandardConstructor(c, args); },
          [&](const syntax::DerivedFunction& d) { return compileDerivedFunction(d, args); },
          [&](const decidability::DecidabilityBuiltinTypeClass&) -> AgdaDoc { notMonomorphised(b); },
          [&](const decidability::DecidabilityBuiltinTypeClassOp&) -> AgdaDoc { notMonomorphised(b); },
          [&](const decidability::DecidabilityBuiltinFunction& f) { return compileDecidabilityFunction(f, args); },
      },
      static_cast<const DecidabilityBuiltin::variant&>(b));
}

AgdaDoc AgdaCompiler::compileStandardFunction(const syntax::BuiltinFunction& f, const std::vector<DArg>& args) {
  using namespace syntax;
  auto prefix = [&](std::string_view name, DependencySet deps, std::optional<std::string_view> q = std::nullopt) {
    return prefixApp(deps, q, text(name), args);
  };
  // The number is the operator's precedence: multiplication has 7 and addition 6. A product inside
  // a sum therefore stays bare, as 7 is above 6, while a sum inside a product gets brackets, as 6
  // is not above 7.
  auto op = [&](std::string_view o, int prec, DependencySet deps, std::optional<std::string_view> q = std::nullopt) {
    return operatorApp(deps, prec, q, o, args);
  };
  const DependencySet tensor = dependencyBit(D::DataTensor);
  const DependencySet nat = dependencyBit(D::DataNat);
  const DependencySet utils = dependencyBit(D::QuorlanUtils);
  // Both lookup operators have precedence -1, below the other operators here, so a lookup used as
  // an operand of one of those is bracketed, while their own operands need brackets only at -1 or
  // lower.
  return std::visit(
      platform::Overloaded{
          [&](const Not&) { return prefix("not", dependencyBit(D::DataBool)); },
          [&](const And&) { return op("_∧_", 6, dependencyBit(D::DataBool)); },
          [&](const Or&) { return op("_∨_", 5, dependencyBit(D::DataBool)); },
          [&](const Implies&) { return op("_⇒_", 4, utils); },
          [&](const QuantifyRatTensor& q) { return compileQuantifyRatTensor(q.quantifier, args); },
          [&](const If&) { return op("if_then_else_", 0, dependencyBit(D::DataBool)); },
          [&](const CompareIndex& c) {
            return op(infixOp(boolComparison(c.op)), 4, utils | dependencyBit(D::DataFin));
          },
          [&](const CompareNat& c) { return op(infixOp(boolComparison(c.op)), 4, utils | nat); },
          [&](const CompareRatTensorPointwise& c) {
            return op(pointwiseOp(boolComparison(c.op)), 4, utils | tensor);
          },
          [&](const ReduceAndTensor&) { return prefix("reduceAnd", tensor); },
          [&](const ReduceOrTensor&) { return prefix("reduceOr", tensor); },
          [&](const Add& a) {
            // Both additions share one symbol, so the qualifier alone tells in the text which of
            // them is meant.
            return a.domain == AddDomain::AddNat ? op("_⊕_", 6, nat, natQualifier)
                                                 : op("_⊕_", 6, tensor, tensorQualifier);
          },
          [&](const Mul& m) {
            return m.domain == MulDomain::MulNat ? op("_*_", 7, nat, natQualifier)
                                                 : op("_*_", 7, tensor, tensorQualifier);
          },
          [&](const Neg&) { return op("-_", 8, tensor, tensorQualifier); },
          [&](const Sub&) { return op("_⊖_", 6, tensor, tensorQualifier); },
          [&](const Div&) { return op("_÷_", 7, tensor, tensorQualifier); },
          [&](const Min&) { return op("_⊓_", 6, tensor, tensorQualifier); },
          [&](const Max&) { return op("_⊔_", 7, tensor, tensorQualifier); },
          [&](const PowRat&) -> AgdaDoc { unsupportedBuiltin(f); },
          [&](const ReduceAddRatTensor&) { return prefix("reduceAdd", tensor); },
          [&](const ReduceMulRatTensor&) { return prefix("reduceMul", tensor); },
          [&](const ReduceMinRatTensor&) { return prefix("reduceMin", tensor); },
          [&](const ReduceMaxRatTensor&) { return prefix("reduceMax", tensor); },
          [&](const AtTensor&) { return op("_!_", -1, tensor); },
          [&](const StackTensor&) { return compileStack(args); },
          [&](const ConstTensor&) { return prefix("constTensor", tensor); },
          [&](const Iterate&) -> AgdaDoc { unsupportedBuiltin(f); },
          [&](const ForeachTensor&) { return prefix("foreach", tensor); },
          [&](const AtVector&) { return op("_$_", -1, dependencyBit(D::FunctionBase)); },
          [&](const ForeachVector&) { return prefix("foreachVector", utils); },
          [&](const FoldList&) { return prefix("foldr", dependencyBit(D::DataList), listQualifier); },
          [&](const MapList&) { return prefix("map", dependencyBit(D::DataList), listQualifier); },
      },
      f);
}

AgdaDoc AgdaCompiler::compileQuantifyRatTensor(Quantifier q, const std::vector<DArg>& args) {
  // Only a lambda as the last, explicit argument can be written, since its binder and body become
  // those of the quantifier. The arguments before it are left out of the text. A predicate given
  // in another form ends in the error below.
  if (!args.empty() && syntax::isExplicit(args.back().visibility))
    if (const auto* lam = args.back().expr.asLam()) return compileQuantifier(q, {lam->binder}, lam->body);
  std::vector<Doc> shown;
  for (const DArg& a : args) shown.push_back(prettyVerbose(convertExprBuiltins<DecidabilityBuiltin, Builtin>(a.expr)));
  platform::developerError(text("compilation of '" + syntax::quantifierText(q) + "' with args ") +
                           prettyFlatList(shown) + text(" to Agda unsupported"));
}

AgdaDoc AgdaCompiler::compileStack(const std::vector<DArg>& args) {
  // The stacked tensors are given as one vector literal: a function of any number of arguments
  // has no type in Agda.
  std::vector<DArg> written;
  // Explicit arguments become elements of the literal and the others are kept for the function
  // itself, so implicit arguments come first whatever the order was. Stacking x and y gives stack
  // (x ∷ᵥ y ∷ᵥ []ᵥ).
  std::vector<AgdaDoc> elements;
  for (const DArg& a : args) {
    if (syntax::isExplicit(a.visibility))
      elements.push_back(compileExpr(a.expr));
    else
      written.push_back(a);
  }
  const DependencySet tensor = dependencyBit(D::DataTensor);
  AgdaDoc stacked = vectorLiteralDoc(elements);
  // A filled literal is a chain of links and is bracketed when it binds no tighter than
  // application; an empty one is an atom and is passed as it is.
  if (agdaPrecedence(stacked) <= appPrecedence) stacked = parens(stacked);
  return annotateAgda(tensor, appPrecedence, prefixApp(tensor, std::nullopt, text("stack"), written) +
                                                 platform::space() + stacked);
}

AgdaDoc AgdaCompiler::compileStandardConstructor(const syntax::BuiltinConstructor& c, const std::vector<DArg>& args) {
  using namespace syntax;
  // Writes tensor constants as nested vectors: leaf turns one element into text, and vectorText
  // joins a row. The element types differ only in the leaf function they pass.
  auto tensorLiteralDoc = [](const auto& t, auto leaf) {
    return prover::tensorLiteralDoc<AgdaAnnotation, DependencySet>(t, leaf, &vectorText, atomPrecedence);
  };
  return std::visit(
      platform::Overloaded{
          [&](const Nil&) { return constant("[]", dependencyBit(D::DataList)); },
          [&](const Cons&) { return operatorApp(dependencyBit(D::DataList), 5, std::nullopt, "_∷_", args); },
          [&](const UnitLiteral&) { return constant("tt", dependencyBit(D::DataUnit)); },
          [&](const IndexLiteral& i) {
            // The sign and the number are two tokens, so this literal has a precedence of its own,
            // while a natural number below is left to count as an atom.
            return annotateAgda(dependencyBit(D::DataFin), indexLiteralPrecedence,
                                text("# " + std::to_string(i.value)));
          },
          [&](const NatLiteral& n) { return text(std::to_string(n.value)); },
          [&](const VectorLiteral&) {
            // Guards the unsigned subtraction below, which would wrap to a huge size with fewer
            // than two arguments. The first two are the element type and the length, so five
            // arguments make three elements.
            if (args.size() < 2) platform::developerError(text("Malformed type-checked vector literal"));
            std::vector<AgdaDoc> elements;
            elements.reserve(args.size() - 2);
            for (std::size_t i = 2; i < args.size(); ++i) elements.push_back(compileExpr(args[i].expr));
            return vectorLiteralDoc(elements);
          },
          [&](const BoolTensorLiteral& t) {
            return tensorLiteralDoc(t.value(), [](bool v) {
              return LiteralText{v ? "true" : "false", dependencyBit(D::DataBool), atomPrecedence};
            });
          },
          [&](const NatTensorLiteral& t) {
            return tensorLiteralDoc(t.value(),
                                    [](std::int64_t v) { return LiteralText{std::to_string(v), 0, atomPrecedence}; });
          },
          [&](const RatTensorLiteral& t) { return tensorLiteralDoc(t.value(), &rationalText); },
      },
      c);
}

AgdaDoc AgdaCompiler::compileDerivedFunction(const syntax::DerivedFunction& d, const std::vector<DArg>& args) {
  using namespace syntax;
  const DependencySet utils = dependencyBit(D::QuorlanUtils);
  const DependencySet list = dependencyBit(D::DataList);
  return std::visit(
      platform::Overloaded{
          [&](const TypeAnn&) { return operatorApp(dependencyBit(D::FunctionBase), 0, std::nullopt, "_∋_", args); },
          [&](const QuantifyIndex& q) {
            // Written as a call of a named function and not with ∀ or ∃, so unlike in
            // compileQuantifyRatTensor the predicate may have any form.
            return prefixApp(utils, std::nullopt,
                             text(q.quantifier == Quantifier::Forall ? "forallIndex" : "existsIndex"), args);
          },
          [&](const QuantifyInList& q) {
            return prefixApp(list, listQualifier, text(q.quantifier == Quantifier::Forall ? "all" : "any"), args);
          },
          [&](const CompareRatTensorReduced& c) {
            // Takes the plain symbol, such as "_≤ᵇ_", where the pointwise Boolean comparison of
            // tensors takes "_≤ᵇ∙_"; the dot keeps the two apart in the text.
            return operatorApp(dependencyBit(D::DataTensor), 4, std::nullopt, infixOp(boolComparison(c.op)), args);
          },
      },
      d);
}

AgdaDoc AgdaCompiler::compileDecidabilityFunction(const decidability::DecidabilityBuiltinFunction& f,
                                                  const std::vector<DArg>& args) {
  using namespace decidability;
  const DependencySet utils = dependencyBit(D::QuorlanUtils);
  auto op = [&](std::string_view o, int prec, DependencySet deps) {
    return operatorApp(deps, prec, std::nullopt, o, args);
  };
  auto prefix = [&](std::string_view name, DependencySet deps, std::optional<std::string_view> q = std::nullopt) {
    return prefixApp(deps, q, text(name), args);
  };
  // The connectives rise from ⊎ at 1 through × at 2 and ¬ at 3 to the comparisons at 4. So a × b ⊎
  // c and ¬ x ≤ y need no brackets, while (a ⊎ b) × c does. The arrow has the precedence of
  // binders, so an implication or a quantifier on either side of it is bracketed.
  return std::visit(
      platform::Overloaded{
          [&](const PropType&) { return text("Set"); },
          [&](const BoolTensorToProp&) -> AgdaDoc { notMonomorphised(DecidabilityBuiltin(f)); },
          [&](const BoolVectorToProp&) -> AgdaDoc { notMonomorphised(DecidabilityBuiltin(f)); },
          [&](const PropTrue&) { return constant("⊤", dependencyBit(D::DataUnit)); },
          [&](const PropFalse&) { return constant("⊥", dependencyBit(D::DataEmpty)); },
          [&](const PropNot&) { return op("¬_", 3, dependencyBit(D::RelNullary)); },
          [&](const PropAnd&) { return op("_×_", 2, dependencyBit(D::DataProduct)); },
          [&](const PropOr&) { return op("_⊎_", 1, dependencyBit(D::DataSum)); },
          [&](const PropImplies&) { return op("_→_", binderPrecedence, 0); },
          [&](const PropCompareNat& c) {
            return op(infixOp(propComparison(c.op)), 4, utils | dependencyBit(D::DataNat));
          },
          [&](const PropCompareIndex& c) {
            return op(infixOp(propComparison(c.op)), 4, utils | dependencyBit(D::DataFin));
          },
          [&](const PropCompareRatTensorPointwise& c) {
            // Uses infixOp, so the symbol has no dot, unlike the Boolean pointwise comparison.
            return op(infixOp(propComparison(c.op)), 4, utils | dependencyBit(D::DataTensor));
          },
          [&](const PropNaryProduct&) { return prefix("Product", dependencyBit(D::DataProductNary)); },
          [&](const PropNaryProductAt&) { return prefix("projₙ", dependencyBit(D::DataProductNary)); },
          [&](const PropNaryProductForeach&) { return prefix("foreachNary", utils); },
          [&](const PropQuantifyIndex& q) {
            AgdaDoc relation = q.quantifier == Quantifier::Forall
                                   ? prefix("All", dependencyBit(D::DataFinAll), finQualifier)
                                   : prefix("Any", dependencyBit(D::DataFinAny), finQualifier);
            // `Fin.All P xs` says that P holds of every element of the vector xs: over the indices
            // themselves, xs is the identity vector.
            bool applied = std::any_of(args.begin(), args.end(),
                                       [](const DArg& a) { return syntax::isExplicit(a.visibility); });
            // Appending text leaves the annotation of relation inside, so the longer application
            // is annotated again; unannotated it would count as an atom and lose its brackets as
            // an argument. Without an explicit argument there is no predicate yet, and the
            // identity vector would land in its place, so relation is returned alone.
            return applied ? annotateAgda(0, appPrecedence, relation + text(" (λ i → i)")) : relation;
          },
          [&](const PropQuantifyInList& q) {
            return q.quantifier == Quantifier::Forall ? prefix("All", dependencyBit(D::DataListAll), listQualifier)
                                                      : prefix("Any", dependencyBit(D::DataListAny), listQualifier);
          },
      },
      f);
}

}  // namespace quorlan::agda
