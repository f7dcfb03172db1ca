/*
 * Turns compile errors into text in two separate ways. The user-facing path takes a top-level
 * QuorlanError, builds a document for it and strips the annotations, so that callers can print or
 * nest the result. The debug path visits the variant inside a CompileError with Shower, which
 * writes a constructor name followed by its arguments; the error's kind name is then cut from the
 * front of that same text. The special members of CompileError and the function that throws a
 * developer error are also defined here. Nothing here keeps state between calls, so the functions
 * can be called in any order.
 */
#include "Compile/Error.hpp"

#include <string>
#include <utility>
#include <vector>

#include "Platform/Overloaded.hpp"
#include "Prelude/VersionedFile.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Pretty.hpp"
#include "Syntax/ShowUtil.hpp"

namespace quorlan {

namespace sh = syntax::show;
using platform::text;

namespace {

// The document laid out as the console shows it, rebuilt from its text and line breaks only, so
// that no annotation survives. The line breaks stay breaks (with their indentation), so the result
// can still be nested or indented by a caller.
Doc withoutAnnotations(const Doc& d) {
  Doc out;
  for (const platform::LayoutEvent& event : platform::layout(d)) {
    switch (event.kind) {
      case platform::LayoutEvent::Kind::Text:
        out += text(event.text);
        break;
      case platform::LayoutEvent::Kind::Line:
        // The indentation is written out as literal spaces after the break, because the nesting
        // that produced it is not part of the rebuilt document. An event with indent 4 becomes a
        // break and four spaces, and nesting added by a caller comes on top of that.
        out += platform::hardline() + platform::spaces(event.indent);
        break;
      // Only the markers are dropped. The text between a push and its pop arrives as separate Text
      // events and is still copied.
      case platform::LayoutEvent::Kind::PushAnnotation:
      case platform::LayoutEvent::Kind::PopAnnotation:
        break;
    }
  }
  return out;
}

}  // namespace

Doc fixText(const Doc& fix) { return text("Fix: ") + fix; }

// Tries the alternatives in turn, and each branch returns, so the order of the tests does not
// affect the result.
Doc pretty(const QuorlanError& error) {
  if (const auto* u = std::get_if<UError>(&error)) {
    const UserError& e = u->error;
    Doc d = text("Error in ") + syntax::prettyProvenance(e.provenance) + text(": ") + e.problem;
    // Without a fix the document ends after the problem, with no trailing break. With one, the
    // break is added before annotations are stripped, so it passes through the layout like the
    // rest and comes out as a hard break.
    if (e.fix) d += platform::line() + fixText(*e.fix);
    return withoutAnnotations(d);
  }
  // This document is built from a plain string and so has no annotations to strip.
  if (const auto* x = std::get_if<EError>(&error)) return text(x->error.text);
  // The unchecked case relies on the variant having exactly three alternatives. A fourth one would
  // still compile, but std::get would throw std::bad_variant_access here.
  return withoutAnnotations(std::get<DError>(error).doc);
}

// Each error is laid out and stripped on its own before the list is formed, so an error that spans
// several lines keeps its own breaks inside the list.
Doc prettyList(const std::vector<QuorlanError>& errors) {
  std::vector<Doc> docs;
  docs.reserve(errors.size());
  for (const auto& e : errors) docs.push_back(pretty(e));
  return platform::align(platform::list(docs));
}

CompileError::CompileError(const CompileError& other) = default;
// The noexcept condition has to repeat the one in the header, or this definition would not match
// its declaration. It follows Variant, so standard containers that move elements only when that
// cannot throw make the right choice for CompileError too.
CompileError::CompileError(CompileError&& other) noexcept(std::is_nothrow_move_constructible_v<Variant>) =
    default;
CompileError& CompileError::operator=(const CompileError& other) = default;
CompileError& CompileError::operator=(CompileError&& other) noexcept(std::is_nothrow_move_assignable_v<Variant>) =
    default;
CompileError::~CompileError() = default;

// The throw is the whole body, which keeps the [[noreturn]] promise of the declaration. Callers
// may leave out a return after the call, so no path may fall through.
void compilerDeveloperError(const Doc& doc) { throw CompileError(errors::DevError{doc}); }

// ---- Debug display -----------------------------------------------------------------------------------

namespace {

std::string showName(const Name& n) { return sh::quoted(n); }
std::string showNames(const std::vector<Name>& ns) {
  std::vector<std::string> items;
  for (const auto& n : ns) items.push_back(showName(n));
  return sh::list(items);
}
// A lone field is a constructor argument and is shown at appPrec. In showFields the names are list
// elements, already delimited by the list, so they use the default precedence.
std::string showField(const FieldName& f) { return syntax::showFieldName(f, sh::appPrec); }
std::string showFields(const std::vector<FieldName>& fs) {
  std::vector<std::string> items;
  for (const auto& f : fs) items.push_back(syntax::showFieldName(f));
  return sh::list(items);
}
std::string showId(const Identifier& id) { return syntax::showIdentifier(id, sh::appPrec); }
std::string showDoc(const Doc& d) { return sh::quoted(platform::layoutAsText(d)); }
std::string showInt(std::int64_t n) { return sh::integer(n, sh::appPrec); }
std::string showSite(const DeclarationSite& s) { return show(s, sh::appPrec); }
std::string showIO(InputOrOutput side) { return show(side); }
// Written by hand as a triple, since sh::pair joins only two parts. The tuple delimits its parts,
// so the value is shown at precedence 0 rather than through showInt.
std::string showInferred(const InferredParameterValue& v) {
  return std::string("(") + show(v.site) + "," + show(v.resource) + "," + sh::integer(v.value, 0) + ")";
}
// An entry without a name is kept as Nothing, so positions in the list still match positions in
// the bound context.
std::string showNamedCtx(const NamedBoundCtx& ns) {
  std::vector<std::string> items;
  for (const auto& n : ns) items.push_back(n ? std::string("Just ") + showName(*n) : std::string("Nothing"));
  return sh::list(items);
}

// Visitor with one overload for each alternative of CompileError::Variant; adding an alternative
// without an overload here stops std::visit from compiling. Arguments must follow the field order
// of the struct. An empty string holds the place of a provenance, and a bare type name such as
// "Value" or "GluedExpr" stands for a pointer payload that is not dereferenced, so those pointers
// may be null.
struct Shower {
  // Applies to the outermost constructor only. The arguments are shown at their own precedence,
  // mostly appPrec, whatever this value is.
  int prec;

  std::string c(const std::string& name, const std::vector<std::string>& fields) const {
    return sh::con(name, fields, prec);
  }

  std::string operator()(const errors::DevError& e) const { return c("DevError", {showDoc(e.doc)}); }
  std::string operator()(const errors::ParseError& e) const {
    std::vector<std::string> path;
    for (const auto& m : e.origin.first) path.push_back(syntax::showModule(m));
    // The parse error is parenthesised unconditionally, because it is an argument here and
    // showParseError is given no precedence to decide by.
    return c("ParseError", {sh::pair(sh::list(path), sh::quoted(e.origin.second)),
                            sh::parenIf(true, syntax::showParseError(e.error))});
  }
  std::string operator()(const errors::UnboundName& e) const {
    return c("UnboundName", {"", showName(e.name), showNames(e.suggestions)});
  }
  std::string operator()(const errors::UnboundRecordAccessor& e) const {
    return c("UnboundRecordAccessor", {"", showName(e.name), showNames(e.suggestions)});
  }
  std::string operator()(const errors::DeclarationDeclarationShadowing& e) const {
    // Left marks a record field and Right a declaration name. The parentheses are fixed because
    // the value is always a constructor argument here.
    std::string clash = std::holds_alternative<FieldName>(e.clash)
                            ? std::string("(Left ") + showField(std::get<FieldName>(e.clash)) + ")"
                            : std::string("(Right ") + showName(std::get<Name>(e.clash)) + ")";
    return c("DeclarationDeclarationShadowing", {"", clash, showId(e.existing)});
  }
  std::string operator()(const errors::DeclarationBoundShadowing& e) const {
    return c("DeclarationBoundShadowing", {"", showName(e.name)});
  }
  std::string operator()(const errors::MissingRequestedDeclarations& e) const {
    return c("MissingRequestedDeclarations", {showNames(e.names)});
  }
  std::string operator()(const errors::UnmatchedRecord& e) const {
    // The pair supplies the inner delimiters, so the identifier and the RecordMatch are shown at
    // default precedence, while Just, being an argument, needs its own parentheses.
    std::string best = e.bestMatch ? std::string("(Just ") + sh::pair(syntax::showIdentifier(e.bestMatch->first),
                                                         show(e.bestMatch->second)) +
                                         ")"
                                   : std::string("Nothing");
    return c("UnmatchedRecord", {"", showFields(e.fields), best});
  }
  std::string operator()(const errors::TypingError& e) const {
    // A null holder does not fail: the type name takes the place of the argument.
    return c("TypingError", {e.error ? e.error->show(sh::appPrec) : "TypingError"});
  }
  std::string operator()(const errors::ResourceNotProvided& e) const {
    return c("ResourceNotProvided", {showSite(e.site), show(e.resource)});
  }
  std::string operator()(const errors::ResourceIOError& e) const {
    // Only the message of the I/O error is shown, and a null pointer gives a quoted empty string,
    // so the argument is never missing.
    return c("ResourceIOError", {showSite(e.site), show(e.resource), sh::quoted(e.error ? e.error->message : "")});
  }
  std::string operator()(const errors::UnsupportedResourceFormat& e) const {
    return c("UnsupportedResourceFormat", {showSite(e.site), show(e.resource), sh::quoted(e.extension)});
  }
  std::string operator()(const errors::UnableToParseResource& e) const {
    return c("UnableToParseResource", {showSite(e.site), show(e.resource), sh::quoted(e.message)});
  }
  std::string operator()(const errors::NetworkTypeHasVariableSizeTensor& e) const {
    return c("NetworkTypeHasVariableSizeTensor", {showSite(e.site), "GluedExpr", "Value", showIO(e.side)});
  }
  std::string operator()(const errors::NetworkTypeHasImplicitSizeTensor& e) const {
    return c("NetworkTypeHasImplicitSizeTensor", {showSite(e.site), "GluedExpr", showId(e.parameter), showIO(e.side)});
  }
  std::string operator()(const errors::DatasetVariableSizeTensor& e) const {
    return c("DatasetVariableSizeTensor", {showSite(e.site), "GluedExpr", "Value"});
  }
  std::string operator()(const errors::DatasetDimensionSizeMismatch& e) const {
    return c("DatasetDimensionSizeMismatch", {showSite(e.site), sh::quoted(e.filePath), showInt(e.expectedSize),
                                              showInt(e.actualSize), showInt(e.dimension)});
  }
  std::string operator()(const errors::DatasetDimensionsMismatch& e) const {
    std::vector<std::string> dims;
    // Precedence 0, because the dimensions are list elements and not constructor arguments.
    for (auto d : e.actualDims) dims.push_back(sh::integer(d, 0));
    return c("DatasetDimensionsMismatch", {showSite(e.site), sh::quoted(e.filePath), "GluedExpr", sh::list(dims)});
  }
  std::string operator()(const errors::DatasetTypeMismatch& e) const {
    return c("DatasetTypeMismatch",
             {showSite(e.site), sh::quoted(e.filePath), "GluedExpr", "Value", showDoc(e.actualElementType)});
  }
  std::string operator()(const errors::DatasetInvalidIndex& e) const {
    return c("DatasetInvalidIndex", {showSite(e.site), sh::quoted(e.filePath), showInt(e.value), showInt(e.size)});
  }
  std::string operator()(const errors::DatasetInvalidNat& e) const {
    return c("DatasetInvalidNat", {showSite(e.site), sh::quoted(e.filePath), showInt(e.value)});
  }
  std::string operator()(const errors::ParameterTypeVariableSizeIndex& e) const {
    return c("ParameterTypeVariableSizeIndex", {showSite(e.site), "GluedExpr", "Value"});
  }
  std::string operator()(const errors::ParameterTypeInferableParameterIndex& e) const {
    return c("ParameterTypeInferableParameterIndex", {showSite(e.site), showId(e.parameter)});
  }
  std::string operator()(const errors::ParameterValueUnparsable& e) const {
    return c("ParameterValueUnparsable",
             {showSite(e.site), sh::quoted(e.value), syntax::showBuiltinType(e.expectedType, sh::appPrec)});
  }
  std::string operator()(const errors::ParameterValueInvalidIndex& e) const {
    return c("ParameterValueInvalidIndex", {showSite(e.site), showInt(e.value), showInt(e.size)});
  }
  std::string operator()(const errors::ParameterValueInvalidNat& e) const {
    return c("ParameterValueInvalidNat", {showSite(e.site), showInt(e.value)});
  }
  std::string operator()(const errors::InferableParameterContradictory& e) const {
    return c("InferableParameterContradictory", {showId(e.parameter), showInferred(e.first), showInferred(e.second)});
  }
  std::string operator()(const errors::InferableParameterUninferrable& e) const {
    return c("InferableParameterUninferrable", {showSite(e.site)});
  }
  // This kind has no fields, so it bypasses c and is the same bare word at any precedence.
  // compileErrorKindName has to cope with its lack of a space.
  std::string operator()(const errors::NoPropertiesFound&) const { return "NoPropertiesFound"; }
  std::string operator()(const errors::HigherOrderVectors& e) const {
    return c("HigherOrderVectors", {showSite(e.site), showNamedCtx(e.names), "Value", "Value"});
  }
  std::string operator()(const errors::DuplicateQuantifierNames& e) const {
    return c("DuplicateQuantifierNames", {showSite(e.site), showName(e.name)});
  }
  std::string operator()(const errors::UnsupportedMultipleNetworkApplications& e) const {
    std::vector<std::string> apps;
    // Keeps the name of each applied network and reduces the application itself to its type name,
    // so two applications of one network look alike in this text.
    for (const auto& a : e.applications) apps.push_back(sh::pair(showName(a.first), "Value"));
    return c("UnsupportedMultipleNetworkApplications",
             {show(e.queryFormat), showSite(e.site), showNames(e.boundNames), sh::list(apps)});
  }
  std::string operator()(const errors::VariableSizeTensorQuantification& e) const {
    return c("VariableSizeTensorQuantification", {showSite(e.site), showNamedCtx(e.names), "Binder", "Value"});
  }
  std::string operator()(const errors::UnsupportedLossOperation& e) const {
    return c("UnsupportedLossOperation", {showSite(e.site), "", showDoc(e.operation)});
  }
  std::string operator()(const errors::UnsupportedHigherOrderTensorCode& e) const {
    return c("UnsupportedHigherOrderTensorCode",
             {showSite(e.site), showNamedCtx(e.expressionNames), "Value", showNamedCtx(e.operationNames), "Value"});
  }
  std::string operator()(const errors::UnableToLiftLogicFieldToTensors& e) const {
    return c("UnableToLiftLogicFieldToTensors", {show(e.logic), show(e.tensorField),
                                                 sh::pair(show(e.scalarField.first), "Value"), showNamedCtx(e.names),
                                                 "Value"});
  }
  std::string operator()(const errors::NoQuantifierDomainFound& e) const {
    // An absent optional stays Nothing, while a present but empty list still shows as Just with an
    // empty list, so the two remain distinguishable.
    std::string missing = "Nothing";
    if (e.missingBounds) {
      std::vector<std::string> items;
      for (const auto& [name, status] : *e.missingBounds) items.push_back(sh::pair(showName(name), show(status)));
      missing = "(Just " + sh::list(items) + ")";
    }
    return c("NoQuantifierDomainFound", {showSite(e.site), "Binder", missing});
  }
  std::string operator()(const errors::UnsupportedPolymorphicEquality& e) const {
    return c("UnsupportedPolymorphicEquality", {show(e.itp), "", showName(e.typeVariable)});
  }
  std::string operator()(const errors::UnusedMonomorphisableDeclaration& e) const {
    return c("UnusedMonomorphisableDeclaration", {"", showId(e.identifier)});
  }
  std::string operator()(const errors::UnsupportedInequality& e) const {
    return c("UnsupportedInequality", {show(e.queryFormat), showSite(e.site)});
  }
  // An explanation as an argument: its constructor and fields; provenances and chains show as nothing.
  template <class Explanation>
  static std::string showExplanation(const Explanation& x) {
    // Serves both explanation variants. NonLinearityExplanation has no
    // QuantifierAlternationEvidence, so the last handler is simply not used for it; a new
    // alternative in either variant needs a handler here.
    return std::visit(platform::Overloaded{[](const errors::Placeholder&) { return std::string("Placeholder"); },
                                           [](const errors::NotYetDiagnosed&) { return std::string("NotYetDiagnosed"); },
                                           [](const errors::RecheckFailure& f) {
                                             // Recurses into the full display of the nested error,
                                             // at appPrec because it is an argument. The recursion
                                             // ends at an error that carries no further
                                             // RecheckFailure, or at a null pointer, which shows
                                             // as the type name.
                                             return sh::con("RecheckFailure",
                                                            {f.error ? quorlan::show(*f.error, sh::appPrec) : "CompileError"},
                                                            sh::appPrec);
                                           },
                                           [](const errors::QuantifierAlternationEvidence& a) {
                                             return sh::con("QuantifierAlternationEvidence",
                                                            {syntax::showQuantifier(a.outer), "", ""}, sh::appPrec);
                                           }},
                      x);
  }
  std::string operator()(const errors::UnsupportedAlternatingQuantifiers& e) const {
    return c("UnsupportedAlternatingQuantifiers", {show(e.queryFormat), showSite(e.site), showExplanation(e.explanation)});
  }
  std::string operator()(const errors::UnsupportedNonLinearConstraint& e) const {
    return c("UnsupportedNonLinearConstraint", {show(e.queryFormat), showSite(e.site), showExplanation(e.explanation)});
  }
  // The wording held in the error is not shown, only its type name, so two different unreadable
  // numbers give the same debug text.
  std::string operator()(const errors::UnreadableQueryNumber&) const { return c("UnreadableQueryNumber", {"UserError"}); }
  // A null context falls back to the type name, as in the TypingError overload.
  std::string operator()(const errors::QuantifiedIfCondition& e) const {
    return c("QuantifiedIfCondition", {e.context ? e.context->show(sh::appPrec) : "ConstraintContext"});
  }
  std::string operator()(const errors::UnusableProverName& e) const {
    return c("UnusableProverName", {show(e.prover), "", sh::quoted(e.name), sh::quoted(e.reason)});
  }
  std::string operator()(const errors::UnusableProverModuleName& e) const {
    return c("UnusableProverModuleName", {show(e.prover), sh::quoted(e.name), sh::quoted(e.reason)});
  }
  std::string operator()(const errors::ProverNameClash& e) const {
    return c("ProverNameClash", {show(e.prover), "", "", sh::quoted(e.name)});
  }
  std::string operator()(const errors::CachePathNotUTF8& e) const {
    return c("CachePathNotUTF8", {sh::quoted(e.path)});
  }
};

}  // namespace

// The precedence is ignored because a pair brings its own parentheses. The empty second part is
// the place of the provenance.
std::string show(const DeclarationSite& site, int) { return sh::pair(syntax::showIdentifier(site.identifier), ""); }

std::string show(const RecordMatch& m, int prec) {
  std::vector<std::string> misspellings;
  // Each pair keeps the order of the struct: the field as written first, then the declared field
  // it is taken for.
  for (const auto& [written, declared] : m.mispellings)
    misspellings.push_back(sh::pair(syntax::showFieldName(written), syntax::showFieldName(declared)));
  std::string body = "RecordMatch {sharedFields = " + showFields(m.sharedFields) +
                     ", mispellings = " + sh::list(misspellings) + ", missingFields = " + showFields(m.missingFields) +
                     ", extraFields = " + showFields(m.extraFields) + "}";
  // Parentheses are added only when the record stands as a constructor argument. Inside the pair
  // of UnmatchedRecord it is shown at 0 and stays bare.
  return sh::parenIf(prec >= sh::appPrec, body);
}

std::string show(const CompileError& error, int prec) { return std::visit(Shower{prec}, error.variant()); }

// Shows the whole error and keeps what precedes the first space, so kind names must contain no
// space. Precedence 0 matters: at argument precedence the text could open with a parenthesis,
// which would end up in the name.
std::string compileErrorKindName(const CompileError& error) {
  std::string shown = std::visit(Shower{0}, error.variant());
  // For an unbound name the first space is at index 11, which leaves "UnboundName". For
  // NoPropertiesFound find returns npos, and substr then keeps the whole string.
  return shown.substr(0, shown.find(' '));
}

}  // namespace quorlan
