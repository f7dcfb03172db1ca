// The texts of the errors of query compilation, loss functions, tensor code, theorem-prover export
// and monomorphisation.

#include <algorithm>
#include <string>
#include <variant>

#include "Compile/Print/Error.hpp"
#include "Compile/Print/Error/Builders.hpp"
#include "Compile/Print/Error/Fragments.hpp"
#include "Compile/Print/Error/Messages.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Polarity/Core.hpp"
#include "Platform/Overloaded.hpp"
#include "Platform/Utf8.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

using namespace error_text;
using platform::Overloaded;

namespace {

Doc identifierDoc(const Identifier& id) { return syntax::prettyIdentifier(id); }

// The name is looked up in the binder's display form, and nameOf may find none. The fallback text
// covers that case, so a nameless binder still gives a document and the optional is not
// dereferenced while empty.
Doc binderName(const errors::StdValueBinder& binder) {
  std::optional<Name> name = syntax::nameOf(field(binder, "binder").displayForm);
  return w(name ? *name : "");
}

// Swaps the two quantifiers and is its own inverse: applied twice it gives back the quantifier it
// started from. alternationSteps relies on this when a quantifier passes through several
// negations.
syntax::Quantifier opposite(syntax::Quantifier q) {
  return q == syntax::Quantifier::Forall ? syntax::Quantifier::Exists : syntax::Quantifier::Forall;
}

Doc quantifierDoc(syntax::Quantifier q) { return syntax::prettyQuantifier(q); }

// Picks the article for the quantifier word that follows it, "a" before the universal and "an"
// before the existential one, so it must be called with the same quantifier as the quantifierDoc
// next to it.
Doc article(syntax::Quantifier q) { return w(q == syntax::Quantifier::Forall ? "a" : "an"); }

// The numbered steps from the inner quantifier out to the alternation with the outer one.
Doc alternationSteps(const QuantifierAlternation& evidence) {
  // The steps are collected from the outer quantifier inwards and turned round at the end, because
  // the evidence names the outer quantifier and leaves the inner one to be worked out. With an
  // outer Forall and one negation, the walk starts at Exists, records that the negation produced
  // an Exists, flips to Forall and ends by naming the inner quantifier a Forall. The reader then
  // sees the inner Forall first, the negation second and the clash with the outer Forall last.
  std::vector<Doc> steps{words({w("which alternates with the outer"), inQuotes(quantifierDoc(evidence.outer)), w("in"),
                                syntax::prettyProvenance(evidence.outerProvenance)})};
  // What meets the outer quantifier must differ from it, or there would be no alternation. So the
  // quantifier seen at the outer end of the chain is the opposite of the outer one.
  syntax::Quantifier current = opposite(evidence.outer);
  // The steps have to be ordered from the outside in, as flattenPolarityChain delivers them. In
  // the other order the flips would be attached to the wrong provenances.
  for (const PolarityStep& step : evidence.inner.steps) {
    std::visit(Overloaded{
                   [&](const NegationStep& s) {
                     // The line is built before the flip. Walking inwards, current is what the
                     // negation produced, and that is what "turned into" must name; after the flip
                     // it is the quantifier under the negation.
                     steps.push_back(words({w("which is"), w("turned into"), article(current),
                                            inQuotes(quantifierDoc(current)), w("by"), w("the"),
                                            inQuotes(syntax::negationDoc()), w("in"),
                                            syntax::prettyProvenance(s.provenance)}));
                     current = opposite(current);
                   },
                   [&](const ImplicationLHSStep& s) {
                     // The left side of an implication reverses polarity just as a negation does,
                     // so this step also names the result first and flips afterwards.
                     steps.push_back(words({w("which is"), w("turned into"), article(current),
                                            inQuotes(quantifierDoc(current)), w("by"), w("being on the LHS of the"),
                                            inQuotes(syntax::implicationDoc()), w("in"),
                                            syntax::prettyProvenance(s.provenance)}));
                     current = opposite(current);
                   },
                   [&](const FunctionStep& s) {
                     // Passing through a function moves the quantifier without changing its kind,
                     // so current stays as it is and the line names just the position and the
                     // place.
                     steps.push_back(words({functionPositionPhrase(s.position), w("in"),
                                            syntax::prettyProvenance(s.provenance)}));
                   },
               },
               step);
  }
  // With every flip undone, current is now the quantifier as it stands at the innermost
  // provenance. An even number of negations and implication steps leaves the opposite of the outer
  // quantifier, an odd number leaves the same one.
  steps.push_back(words({w("the inner quantifier is the"), inQuotes(quantifierDoc(current)), w("located in"),
                         syntax::prettyProvenance(evidence.inner.innerQuantifier)}));
  // The reversal must come before the numbering, so that number 1 goes to the inner quantifier and
  // the last number to the alternation with the outer one.
  std::reverse(steps.begin(), steps.end());
  return numbered(steps);
}

// Also serves as a whole problem text when no diagnosis is at hand. The full stop is joined to the
// format with + because a separate item of words would be set off by a space.
Doc alternatingQuantifiersSentence(QueryFormatID format, const DeclarationSite& property) {
  return words({w("The property"), prettyIdentName(property.identifier), w("contains"), w("alternating"),
                inQuotes(quantifierDoc(syntax::Quantifier::Forall)), w("and"),
                inQuotes(quantifierDoc(syntax::Quantifier::Exists)), w("quantifiers which is not supported by the"),
                pretty(format) + w(".")});
}

// Puts the explanation on the line below the general sentence. A caller that wants a blank line
// between the two, as for a nested error, starts its explanation with a line break of its own.
Doc alternatingQuantifiersProblem(QueryFormatID format, const DeclarationSite& property, const Doc& explanation) {
  return alternatingQuantifiersSentence(format, property) + nl() + explanation;
}

// Shared by the diagnosed, undiagnosed and failed re-check forms of the error, so the advice stays
// the same however much is known about the cause.
Doc alternatingQuantifiersFix() { return w("try simplifying the specification to avoid the alternating quantifiers."); }

// NL, the numbered lines from the source of the linear quantity to its use, NL.
Doc linearityChain(const LinearityChain& chain, std::string_view use) {
  // Rows are gathered backwards, from the use to the source, and reversed before numbering. With
  // one function in the chain they are collected as use, function, source and shown as 1 source, 2
  // function, 3 use. This needs chain.functions to be ordered from the use towards the source.
  std::vector<Doc> rows{words({w("which is used in the"), w(use)})};
  for (const FunctionStep& f : chain.functions)
    rows.push_back(words({functionPositionPhrase(f.position), w("in"), syntax::prettyProvenance(f.provenance)}));
  // The source is added last so that the reversal makes it row 1. It is either a quantified
  // variable or the output of a network, and each names the place it comes from.
  rows.push_back(std::visit(Overloaded{
                                [](const QuantifiedVariableSource& s) {
                                  return words({w("the quantified variable"), inQuotes(s.name), w("introduced in"),
                                                syntax::prettyProvenance(s.provenance)});
                                },
                                [](const NetworkOutputSource& s) {
                                  return words({w("the output of network"), inQuotes(s.name), w("in"),
                                                syntax::prettyProvenance(s.provenance)});
                                },
                            },
                            chain.source));
  std::reverse(rows.begin(), rows.end());
  // The line breaks on both sides let a caller put text directly before and after the chain. The
  // product case depends on this to get its "and" on a line of its own between two chains.
  return nl() + ind(numbered(rows)) + nl();
}

// Turns the evidence into one sentence about the operation followed by the chain of each operand
// that makes it non-linear. A product needs two chains, the other kinds one.
Doc nonLinearityExplanation(const NonLinearity& evidence) {
  Doc where = syntax::prettyProvenance(evidence.provenance);
  switch (evidence.kind) {
    case NonLinearityKind::LinearTimesLinear:
      // Only a product reads the right operand, and it has to be present there because it is
      // dereferenced below. A product without it is an internal error, not something the user can
      // correct, so it stops with a developer error.
      if (!evidence.rightOperand)
        platform::developerError(w("unsupportedNonLinearConstraintError: a product without its right operand"));
      return words({w("In particular the multiplication in"), where, w("involves")}) +
             linearityChain(evidence.operand, "left hand side of the multiplication") + w("and") +
             linearityChain(*evidence.rightOperand, "right hand side of the multiplication");
    // Just the denominator is traced: dividing a linear quantity by a constant is still linear, so
    // the numerator is not what breaks linearity.
    case NonLinearityKind::DivideByLinear:
      return words({w("In particular the division in"), where, w("involves")}) +
             linearityChain(evidence.operand, "denominator of the division");
    // The two power cases open with the same words and differ in the operand that they trace. Here
    // it is the base, in the next case the exponent.
    case NonLinearityKind::PowLinearBase:
      return words({w("In particular the power in"), where, w("involves")}) +
             linearityChain(evidence.operand, "base of the power");
    case NonLinearityKind::PowLinearExponent:
      return words({w("In particular the power in"), where, w("involves")}) +
             linearityChain(evidence.operand, "exponent of the power");
  }
  // Reached when the kind matches none of the four cases. The switch has no default, which lets a
  // compiler warn about an enumerator added later without a case.
  platform::developerError(w("unsupportedNonLinearConstraintError: unknown kind of non-linearity"));
}

// Like its counterpart for alternating quantifiers, this stands alone when there is no diagnosis
// and otherwise forms the first line of nonLinearProblem.
Doc nonLinearSentence(QueryFormatID format, const DeclarationSite& property) {
  return words({w("The property"), prettyIdentName(property.identifier), w("contains"),
                w("a non-linear constraint which is not supported by the"), pretty(format) + w(".")});
}

// The explanation is either the operand chains from nonLinearityExplanation or the nested message
// of a failed re-check.
Doc nonLinearProblem(QueryFormatID format, const DeclarationSite& property, const Doc& explanation) {
  return nonLinearSentence(format, property) + nl() + explanation;
}

// The elimination's placeholder is replaced by the query compiler before anything prints it.
[[noreturn]] void placeholderShown() { platform::developerError(w("Evaluating temporary quantifier error")); }

Doc nonLinearFix() { return w("try rewriting the specification to avoid the non-linearity."); }

}  // namespace

// ---- Builders ---------------------------------------------------------------------------------------

UserError unsupportedAlternatingQuantifiersError(QueryFormatID format, const DeclarationSite& property,
                                                 const QuantifierAlternation& evidence) {
  // The form for a successful diagnosis. The error is placed at the property as a whole, while the
  // places of the single quantifiers and negations appear inside the indented steps.
  return userError(property.provenance,
                   alternatingQuantifiersProblem(format, property,
                                                 w("In particular:") + nl() + ind(alternationSteps(evidence))),
                   alternatingQuantifiersFix());
}

// The form for when the search for the source of the alternation itself failed. The alternation is
// still the main error, and the failure of the search is nested below it.
UserError unsupportedAlternatingQuantifiersError(QueryFormatID format, const DeclarationSite& property,
                                                 const CompileError& recheckFailure) {
  // The nested message names the task that failed and carries the text of recheckFailure, so the
  // user sees why no steps can be shown. The extra line break passed on below separates it from
  // the general sentence.
  Doc nested = errorInSubsystemMessage(w("locate the original source of the alternating quantifiers"), recheckFailure);
  return userError(property.provenance, alternatingQuantifiersProblem(format, property, nl() + nested),
                   alternatingQuantifiersFix());
}

// Overload for evidence in hand: the property gives the position, and the operation and its
// operands are located inside the text.
UserError unsupportedNonLinearConstraintError(QueryFormatID format, const DeclarationSite& property,
                                              const NonLinearity& evidence) {
  return userError(property.provenance, nonLinearProblem(format, property, nonLinearityExplanation(evidence)),
                   nonLinearFix());
}

// Overload for a failed search, built the same way as the one for alternating quantifiers: general
// sentence, blank line, nested failure. The two should be changed together to keep the messages
// alike.
UserError unsupportedNonLinearConstraintError(QueryFormatID format, const DeclarationSite& property,
                                              const CompileError& recheckFailure) {
  Doc nested = errorInSubsystemMessage(w("locate the original source of the non-linearity"), recheckFailure);
  return userError(property.provenance, nonLinearProblem(format, property, nl() + nested), nonLinearFix());
}

// Two values are printed in different scopes. The field's definition is printed with no bound
// names, so it must not depend on an outer binder, while the sub-expression may lie under binders
// and needs names to show its variables. The error carries no position in the specification.
UserError unableToLiftLogicFieldToTensorsError(DifferentiableLogicID logic, const Doc& fieldName,
                                               const errors::StdValue& definition, const NamedBoundCtx& names,
                                               const errors::StdValue& subExpression) {
  return userError(noProvenance,
                   words({w("While compiling the logic"), inQuotes(pretty(logic)),
                          w("unable to lift differentiable logic field")}) +
                       nl() + ind(words({inQuotes(fieldName) + w(":"), printValue(definition, {})})) + nl() +
                       words({w("to a corresponding tensor operation."), w("In particular, unable to lift")}) + nl() +
                       ind(printValue(subExpression, names)));
}

UserError quantifiedIfConditionError(const Provenance& provenance) {
  return userError(provenance, w("cannot currently use quantifiers in `if` conditions."), openIssueFix());
}

// Takes the provenance and identifier directly, so it can be raised without first building the
// catalogue entry; the message overload for that entry forwards here.
UserError unusedMonomorphisableDeclarationError(const Provenance& provenance, const Identifier& identifier) {
  return userError(provenance,
                   words({w("Unable to compile declaration"), inQuotes(syntax::prettyIdentifier(identifier)),
                          w("as it is both not used in any properties and the type is not precisely defined"),
                          w("and therefore unable to decide"), w("whether or not it should be lifted to the type-level.")}),
                   w("either remove the declaration, or add a type signature or use it in a property."));
}

// Returns just the problem text, leaving position and fix to the caller. All arguments are printed
// against one context made from boundNames, so they must share the same bound variables, given in
// the order that namedBoundCtxFromNames expects. An application of f to x becomes the row "f x",
// and rows keep the order of the list.
Doc multipleNetworkErrorMessages(const Doc& target, const std::vector<Name>& boundNames,
                                 const std::vector<std::pair<Name, errors::StdValue>>& applications) {
  NamedBoundCtx names = namedBoundCtxFromNames(boundNames);
  std::vector<Doc> rows;
  for (const auto& [network, argument] : applications) rows.push_back(words({w(network), printValue(argument, names)}));
  return words({w("The"), target, w("currently doesn't support properties that involve"),
                w("multiple network applications.")}) +
         nl() + w("This property involves the following network applications:") + nl() + block(rows);
}

// ---- Alternatives of the catalogue ------------------------------------------------------------------

namespace error_text {

// The complaint is about the file as a whole, so there is no declaration to point at. The type in
// the fix is printed from the syntax itself, which keeps its spelling in step with the language.
UserError message(const errors::NoPropertiesFound&) {
  return userError(noProvenance, w("No properties found in file."),
                   words({w("an expression is labelled as a property by giving it type"),
                          inQuotes(syntax::prettyBuiltinType(syntax::BoolType{})), w(".")}));
}

// The vector type and its element type are printed in the same name context, so a variable that
// occurs in both appears under one name.
UserError message(const errors::HigherOrderVectors& e) {
  return userError(e.site.provenance,
                   words({w("The property"), prettyIdentName(e.site.identifier),
                          w("cannot be compiled to tensor code as it contains"), w("the vector type:")}) +
                       nl() + w(" ") + ind(printValue(e.vectorType, e.names)) + nl() +
                       words({w("Vectors with elements of type"), inQuotes(printValue(e.elementType, e.names)),
                              w("cannot currently be compiled to loss functions")}));
}

UserError message(const errors::DuplicateQuantifierNames& e) {
  return userError(e.site.provenance,
                   words({w("The property"), inQuotes(identifierDoc(e.site.identifier)),
                          w("contains multiple quantified variables with the name"), inQuotes(e.name) + w(".")}),
                   w("change the specification so that all quantified variables have unique names"));
}

UserError message(const errors::UnsupportedMultipleNetworkApplications& e) {
  return userError(e.site.provenance, multipleNetworkErrorMessages(pretty(e.queryFormat), e.boundNames, e.applications),
                   w("this is on our road map to fix with VNNLib 2.0, but please open an issue on the Issue tracker "
                     "with your use-case."));
}

// The error points at the binder of the variable rather than at the property, because that is
// where the dimensions have to be changed. The quoted name is built once and used in both the
// problem and the fix.
UserError message(const errors::VariableSizeTensorQuantification& e) {
  Doc variable = inQuotes(binderName(e.binder));
  return userError(field(e.binder, "binder").provenance,
                   words({w("whilst compiling property"), inQuotes(identifierDoc(e.site.identifier)),
                          w("found the quantified variable"), variable, w("with dimensions"),
                          printValue(e.type, e.names) + w("."),
                          w("This is not supported during verification as the dimensions are not constant.")}),
                   words({w("ensure that the dimensions of variable"), variable, w("are known at compile time.")}));
}

UserError message(const errors::UnsupportedLossOperation& e) {
  return userError(e.provenance,
                   words({w("Loss functions do not yet support compilation of"), inQuotes(e.operation), w(".")}));
}

// The whole expression and the failing operation each bring their own names. The operation can lie
// under further binders, and printing it with the names of the outer expression could show the
// wrong variables.
UserError message(const errors::UnsupportedHigherOrderTensorCode& e) {
  return userError(e.site.provenance,
                   words({w("While compiling property"), inQuotes(identifierDoc(e.site.identifier)),
                          w("found the following expression cannot be efficiently compiled to tensors:")}) +
                       nl() + ind(printValue(e.expression, e.expressionNames)) + nl() +
                       w("In particular the operation that Quorlan doesn't know how to lift to tensors is:") + nl() +
                       ind(printValue(e.operation, e.operationNames)));
}

// The pair holds the field's name first and its definition second. The names belong to failedAt,
// the part that could not be lifted, not to the definition.
UserError message(const errors::UnableToLiftLogicFieldToTensors& e) {
  return unableToLiftLogicFieldToTensorsError(e.logic, pretty(e.scalarField.first), e.scalarField.second, e.names,
                                              e.failedAt);
}

UserError message(const errors::NoQuantifierDomainFound& e) {
  Doc rest;
  // An absent list and a present one mean different things: absent says that the variable has no
  // bounds whatever, present says which ones are lacking. The sentence built below ends with rest,
  // so both branches must continue it after the variable's name.
  if (!e.missingBounds) {
    rest = w("has no bounds at all on it's value.");
  } else {
    std::vector<Doc> rows;
    for (const auto& [name, status] : *e.missingBounds) rows.push_back(words({w(name), w("-"), pretty(status)}));
    rest = w("is missing the following bounds:") + nl() + block(dotDotList(5, rows));
  }
  // Placed at the binder of the variable, since the missing inequalities concern that variable;
  // the property is named in the text instead.
  return userError(field(e.binder, "binder").provenance,
                   words({w("The property"), inQuotes(identifierDoc(e.site.identifier)),
                          w("cannot be compiled to tensor code as the variable"), inQuotes(binderName(e.binder)), rest}),
                   w("Add inequalities that restrict the value of the variable both below and above."));
}

UserError message(const errors::UnsupportedPolymorphicEquality& e) {
  return userError(e.provenance,
                   words({w("The use of equality over the unknown type"), inQuotes(e.typeVariable),
                          w("is not currently supported"), w("when compiling to"), pretty(e.itp)}),
                   words({w("try avoiding it, otherwise open an issue on the"),
                          w("Quorlan issue tracker describing the use case.")}));
}

UserError message(const errors::UnusedMonomorphisableDeclaration& e) {
  return unusedMonomorphisableDeclarationError(e.provenance, e.identifier);
}

namespace {

// The chain's links from the outside in, walked with a loop however long the chain is.
PolarityChain flattenPolarityChain(const PolarityProvenance& chain) {
  PolarityChain out;
  // The walk follows inner() until it gives null. The links are borrowed from the chain passed in,
  // and what is kept is copied into out, so the result does not point back into the links.
  for (const PolarityProvenance* link = &chain; link; link = link->inner()) {
    // Steps are appended in the order in which they are met, outermost first, which is the order
    // alternationSteps needs. The quantifier link adds no step and just records the place where
    // the chain ends.
    std::visit(Overloaded{[&](const QuantifierProvenance& q) { out.innerQuantifier = q.provenance; },
                          [&](const NegateProvenance& n) { out.steps.push_back(NegationStep{n.provenance}); },
                          [&](const LHSImpliesProvenance& l) { out.steps.push_back(ImplicationLHSStep{l.provenance}); },
                          [&](const PolFunctionProvenance& f) {
                            out.steps.push_back(FunctionStep{f.provenance, f.position});
                          }},
               link->node());
  }
  return out;
}

}  // namespace

UserError message(const errors::UnsupportedAlternatingQuantifiers& e) {
  // The lambda for the placeholder spells out its return type because std::visit needs the same
  // type from each alternative, and a body that does not return would otherwise be deduced as
  // void.
  return std::visit(
      Overloaded{[](const errors::Placeholder&) -> UserError { placeholderShown(); },
                 [&](const errors::NotYetDiagnosed&) {
                   // Without a diagnosis the general sentence is the entire problem text, with no
                   // "In particular" part and no trailing line break.
                   return userError(e.site.provenance, alternatingQuantifiersSentence(e.queryFormat, e.site),
                                    alternatingQuantifiersFix());
                 },
                 [&](const errors::RecheckFailure& f) {
                   return unsupportedAlternatingQuantifiersError(e.queryFormat, e.site,
                                                                 field(f.error, "re-check failure"));
                 },
                 [&](const errors::QuantifierAlternationEvidence& a) {
                   // The evidence stores the inner part as linked nodes, while the builder takes a
                   // flat list of steps, so the chain is flattened here before the steps are
                   // worded.
                   return unsupportedAlternatingQuantifiersError(
                       e.queryFormat, e.site,
                       QuantifierAlternation{a.outer, a.outerProvenance,
                                             flattenPolarityChain(field(a.inner, "inner quantifier chain"))});
                 }},
      e.explanation);
}

// No alternative here carries operand evidence. A diagnosed non-linearity goes straight to the
// overload of unsupportedNonLinearConstraintError that takes a NonLinearity, and this function
// covers the undiagnosed and failed cases.
UserError message(const errors::UnsupportedNonLinearConstraint& e) {
  return std::visit(Overloaded{[](const errors::Placeholder&) -> UserError { placeholderShown(); },
                               [&](const errors::NotYetDiagnosed&) {
                                 return userError(e.site.provenance, nonLinearSentence(e.queryFormat, e.site),
                                                  nonLinearFix());
                               },
                               [&](const errors::RecheckFailure& f) {
                                 return unsupportedNonLinearConstraintError(e.queryFormat, e.site,
                                                                            field(f.error, "re-check failure"));
                               }},
                    e.explanation);
}

UserError message(const errors::UnsupportedInequality& e) {
  return userError(e.site.provenance,
                   words({w("After compilation, property"), prettyIdentName(e.site.identifier),
                          w("contains a `!=` which is not current supported by the"), pretty(e.queryFormat) + w(". ")}),
                   commentOnIssueFix(74));
}

// ---- Theorem-prover modules ----------------------------------------------------------------------

UserError message(const errors::UnusableProverName& e) {
  // The pieces are joined with + and bring their own spaces, unlike the items of words. The reason
  // follows a colon and gets its full stop here, so it should be a phrase without closing
  // punctuation.
  return userError(e.provenance,
                   w("The name ") + inQuotes(e.name) +
                       w(std::string(" cannot be used in the ").append(show(e.prover)).append(" module: ")) +
                       w(e.reason) + w("."),
                   w("rename it in the specification."));
}

// A module name has no position in the specification, so the error carries none, and no fix is
// offered.
UserError message(const errors::UnusableProverModuleName& e) {
  return userError(syntax::noProvenance,
                   w("The module name ") + inQuotes(e.name) +
                       w(std::string(" cannot be used for the ").append(show(e.prover)).append(" module: ")) +
                       w(e.reason) + w("."));
}

// A clash involves two places but an error has one position. The second declaration is taken as
// that position, and the text gives both so that the first can be found too.
UserError message(const errors::ProverNameClash& e) {
  return userError(e.second, w("The declarations at ") + syntax::prettyProvenance(e.first) + w(" and ") +
                                 syntax::prettyProvenance(e.second) + w(" would both be called ") + inQuotes(e.name) +
                                 w(" in the ") + w(show(e.prover)) + w(" module."));
}

// The path is known to hold invalid bytes, so it is sanitised before it enters the document;
// otherwise the error text would itself be invalid UTF-8.
UserError message(const errors::CachePathNotUTF8& e) {
  return userError(syntax::noProvenance,
                   w("The verification cache path ") + inQuotes(platform::sanitiseUtf8(e.path)) +
                       w(" is not valid UTF-8."));
}

}  // namespace error_text

}  // namespace quorlan
