/*
 * Turns a `CompileError` into the `QuorlanError` shown to the user. Control enters at `details`,
 * which visits the error's variant: developer errors and raw parser text pass through, structured
 * parse errors go to `parseErrorMessage`, a typing error supplies its own text, and alternatives
 * without a case of their own go to the `message` overload for their type. Most texts here are
 * assembled from the `error_text` fragments into a provenance, a problem and an optional fix.
 * `errorInSubsystemMessage` calls `details` again to print one error inside the explanation of
 * another.
 */
#include "Compile/Print/Error.hpp"

#include <string>
#include <variant>

#include "Compile/Print/Error/Builders.hpp"
#include "Compile/Print/Error/Fragments.hpp"
#include "Compile/Print/Error/Messages.hpp"
#include "Platform/Overloaded.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

using namespace error_text;
using platform::Overloaded;

Doc githubIssues() { return platform::text(githubIssuesAddress); }

Doc prettyIdentName(const Identifier& identifier) { return inQuotes(identifier.name); }

// ---- Parse errors ---------------------------------------------------------------------------------

namespace {

// These three print a default-constructed sort through the function that also prints the sorts
// stored in errors, so an annotation is spelled alike in suggestions and in reports about existing
// annotations.
Doc networkAnnotation() { return syntax::prettyDefAbstractSort(syntax::NetworkDef{}); }
Doc datasetAnnotation() { return syntax::prettyDefAbstractSort(syntax::DatasetDef{}); }
Doc parameterAnnotation() { return syntax::prettyDefAbstractSort(syntax::ParameterDef{}); }

Doc orderText(const syntax::OrderOperator& o) { return w(syntax::orderOperatorText(o)); }

// Must not be given a `RawParseError`; `details` takes that alternative out first. There is no
// catch-all lambda, so a new alternative of `ParseError` fails to compile until it gets a text
// here.
UserError parseErrorMessage(const syntax::ParseError& error) {
  namespace s = syntax;
  return std::visit(
      Overloaded{
          [](const s::RawParseError&) -> UserError {
            // The lambda spells out its return type because its body has no return statement:
            // deduction would give void, and std::visit needs the same result type from each case.
            platform::developerError(w("a raw parse error has no user error form"));
          },
          [](const s::MissingDefinitionOrAnnotation& e) {
            // `words` puts a space between its pieces, so punctuation is attached to the preceding
            // piece with `+`. For a declaration f the problem ends in 'f'. with no gap before the
            // full stop, whereas a separate piece would print one.
            return userError(
                e.provenance, words({w("no definition provided for the declaration"), inQuotes(e.name) + w(".")}),
                words({w("either provide a definition for"), inQuotes(e.name),
                       w("or mark it as an external resource by adding an appropriate annotation, i.e."),
                       networkAnnotation() + w(","), datasetAnnotation(), w("or"), parameterAnnotation() + w(".")}));
          },
          [](const s::ConflictingDeclarationAnnotations& e) {
            return userError(e.provenance,
                             words({w("abstract declaration"), inQuotes(e.name),
                                    w("cannot simulataneously be annotated with both"),
                                    inQuotes(s::prettyDefAbstractSort(e.first)), w("and"),
                                    inQuotes(s::prettyDefAbstractSort(e.second)) + w(".")}),
                             w("remove one of annotations."));
          },
          [](const s::UnexpectedDefinition& e) {
            // Printed and quoted once because both the problem and the fix name the same
            // annotation.
            Doc sort = inQuotes(s::prettyDefAbstractSort(e.sort));
            return userError(e.provenance,
                             words({w("The declaration"), inQuotes(e.name), w("should not have a definition"),
                                    w("as it has been marked with a"), sort, w("annotation.")}),
                             words({w("either remove the definition for"), inQuotes(e.name), w("or remove the"), sort,
                                    w("annotation.")}));
          },
          [](const s::MissingDefinition& e) {
            return userError(e.provenance,
                             words({w("missing definition for"), s::prettyAnnotation(e.annotation),
                                    inQuotes(e.name) + w(".")}),
                             words({w("add a definition for"), inQuotes(e.name), w(".")}));
          },
          [](const s::UnattachedAnnotation& e) {
            return userError(e.provenance, words({w("unattached annotation"), inQuotes(e.annotation)}),
                             w("either attach the annotation to a declaration or remove it entirely"));
          },
          [](const s::FunctionNameMismatch& e) {
            return userError(e.provenance,
                             words({w("mismatch in function declaration names:"), inQuotes(e.first), w("and"),
                                    inQuotes(e.second) + w(".")}),
                             w("ensure the function definition has the same name as the declaration it follows."));
          },
          [](const s::UnknownAnnotationOption& e) {
            // The fix stays empty when the error carries no suggestion, and the user then sees the
            // problem alone. With the suggestion foo it reads: did you mean 'foo'?
            std::optional<Doc> fix;
            if (e.suggestion) fix = words({w("did you mean"), inQuotes(*e.suggestion) + w("?")});
            return userError(e.provenance,
                             words({w("unknown option"), inQuotes(e.option), w("for"), inQuotes(e.annotation),
                                    w("annotation.")}),
                             fix);
          },
          [](const s::InvalidAnnotationOptionValue& e) {
            // The location is taken from the value expression itself, so the report points at the
            // value and not at the annotation around it. No fix is passed, which leaves the
            // default of none.
            return userError(s::provenanceOf(e.value),
                             words({w("unable to parse the value"), inQuotes(printNamedExpr(e.value)), w("for option"),
                                    inQuotes(e.option)}));
          },
          [](const s::MissingAnnotationOption& e) {
            return userError(
                e.provenance,
                words({w("the annotation"), inQuotes(e.annotation), w("is missing the option"), inQuotes(e.option)}),
                words({w("add a value for the option"), inQuotes(e.option)}));
          },
          [](const s::DuplicateAnnotationOption& e) {
            return userError(e.provenance,
                             words({w("the annotation"), inQuotes(e.annotation), w("has multiple copies of the option"),
                                    inQuotes(e.option)}),
                             words({w("remove all but one of the instances of"), inQuotes(e.option)}));
          },
          [](const s::UnknownSymbol& e) {
            return userError(e.provenance, words({w("Unknown symbol"), inQuotes(e.symbol)}),
                             words({w("Please consult the documentation for a description"), w("of Quorlan syntax")}));
          },
          [](const s::MissingVariableNames& e) {
            return userError(e.provenance, words({w("expected at least one variable name after"), inQuotes(e.token)}),
                             words({w("add one or more names after"), inQuotes(e.token)}));
          },
          [](const s::ChainedOrders& e) {
            // For a chain such as a < b <= c the two operators are quoted separately, and the fix
            // asks for the form that joins two comparisons with a conjunction.
            return userError(e.provenance,
                             words({w("cannot chain"), inQuotes(orderText(e.first)), w("and"), inQuotes(orderText(e.second))}),
                             w("split chained orders into a conjunction"));
          },
      },
      error);
}

// "Did you mean to use one of the following:" and the names, one per line; none without names.
std::optional<Doc> suggestionsFix(const std::vector<Name>& names) {
  // Returning no fix at all keeps the heading from appearing above an empty list. With the names
  // foo and bar the result is the heading, then foo and bar on their own lines, each indented by
  // two columns.
  if (names.empty()) return std::nullopt;
  std::vector<Doc> docs;
  for (const Name& n : names) docs.push_back(w(n));
  return w("Did you mean to use one of the following:") + nl() + block(docs);
}

}  // namespace

// ---- Scope and declaration errors ---------------------------------------------------------------

namespace error_text {

// Without suggestions the error has no fix part, since `suggestionsFix` returns nothing for an
// empty list.
UserError message(const errors::UnboundName& e) {
  return userError(e.provenance, words({w("The name"), inQuotes(e.name), w("is not in scope")}),
                   suggestionsFix(e.suggestions));
}

UserError message(const errors::UnboundRecordAccessor& e) {
  return userError(e.provenance, words({w("No record with field"), inQuotes(e.name), w("in scope")}),
                   suggestionsFix(e.suggestions));
}

UserError message(const errors::DeclarationDeclarationShadowing& e) {
  // The alternative held by `clash` decides both the noun and the way the name is printed. The
  // flag guards the field name access; the other branch expects a `Name`, and std::get would throw
  // std::bad_variant_access for anything else.
  bool fields = std::holds_alternative<FieldName>(e.clash);
  Doc what = fields ? w("record fields declared") : w("declarations");
  Doc name = fields ? syntax::prettyFieldName(std::get<FieldName>(e.clash)) : w(std::get<Name>(e.clash));
  return userError(e.provenance, words({w("multiple"), what, w("with the name"), inQuotes(name)}),
                   w("remove or rename the duplicate definitions"));
}

UserError message(const errors::DeclarationBoundShadowing& e) {
  return userError(e.provenance,
                   words({w("cannot re-use the name"), inQuotes(e.name),
                          w("as a local variable because there is already a declaration with that name.")}),
                   w("rename either the original declaration or this variable"));
}

UserError message(const errors::MissingRequestedDeclarations& e) {
  // Has to come before the call to `front` below, which is undefined on an empty vector. An empty
  // list means the code raising the error broke its contract, so it is reported as a developer
  // error and not as a user mistake.
  if (e.names.empty())
    platform::developerError(w("MissingRequestedDeclarations: the list of requested names is empty"));
  // Only the first requested name is quoted, even when the list holds several. The error is tied
  // to no place in the source, hence `noProvenance`.
  return userError(noProvenance,
                   words({w("Requested to compile the declaration"), inQuotes(e.names.front()),
                          w("but no declarations exist with that name in the specification.")}),
                   w("check the spelling of the names and that the correct specification is being used."));
}

UserError message(const errors::UnmatchedRecord& e) {
  Doc problem = w("Unable to find a record declaration with matching fields.");
  // With no candidate record to compare against, the fix can only list the fields that were
  // written and ask for a record declaring them.
  if (!e.bestMatch) {
    std::vector<Doc> fields;
    for (const FieldName& f : e.fields) fields.push_back(syntax::prettyFieldName(f));
    return userError(e.provenance, problem, w("declare a record with the fields:") + nl() + block(fields));
  }
  const auto& [record, match] = *e.bestMatch;
  // Collects up to three repairs in a fixed order: misspelt fields, missing fields, extra fields.
  // A category without entries adds nothing, so the joining step further down never meets a
  // heading without rows.
  std::vector<Doc> parts;
  if (!match.mispellings.empty()) {
    std::vector<Doc> rows;
    for (const auto& [written, declared] : match.mispellings)
      rows.push_back(words({syntax::prettyFieldName(written), w("->"), syntax::prettyFieldName(declared)}));
    // Each row reads from the written name to the declared one, so a field written as wdith
    // against a declared width gives the row wdith -> width.
    parts.push_back(w("fix the mispellings:") + nl() + block(rows));
  }
  // Appends to `parts` by reference and leaves it untouched for an empty list, which lets both
  // calls below run unconditionally.
  auto fieldPart = [&](std::string_view heading, const std::vector<FieldName>& fields) {
    if (fields.empty()) return;
    std::vector<Doc> rows;
    for (const FieldName& f : fields) rows.push_back(syntax::prettyFieldName(f));
    parts.push_back(w(heading) + nl() + block(rows));
  };
  fieldPart("add the missing fields:", match.missingFields);
  fieldPart("remove the unneeded fields:", match.extraFields);
  Doc suggestions;
  // The first part continues the lead sentence on its line; each later one starts on a new line
  // with "and". Two parts A and B therefore read A, a line break, then and B.
  for (std::size_t i = 0; i < parts.size(); ++i) suggestions += i == 0 ? parts[i] : nl() + words({w("and"), parts[i]});
  Doc fix = words({w("it seems likely that the intension is to construct a"), inQuotes(record.name),
                   w("record."), w("If so, then ")}) +
            suggestions;
  return userError(e.provenance, problem, fix);
}

}  // namespace error_text

// ---- The dispatch -------------------------------------------------------------------------------

QuorlanError details(const CompileError& error) {
  // Overload resolution prefers the lambdas with an exact parameter type to the generic one at the
  // end, so only alternatives without a case of their own reach `message`. An alternative with
  // neither a case nor a `message` overload fails to compile.
  return std::visit(Overloaded{
                        [](const errors::DevError& e) -> QuorlanError { return DError{e.doc}; },
                        [](const errors::ParseError& e) -> QuorlanError {
                          // This test must precede `parseErrorMessage`, which treats a raw parse
                          // error as a developer error. The parser's text is handed on unchanged
                          // as an external error.
                          if (const auto* raw = std::get_if<syntax::RawParseError>(&e.error))
                            return EError{ExternalError{raw->text}};
                          return UError{parseErrorMessage(e.error)};
                        },
                        [](const errors::TypingError& e) -> QuorlanError {
                          // `field` turns a missing error object into a developer error that names
                          // the field, where a plain dereference of a null pointer would be
                          // undefined. The constraint context below is read the same way.
                          return UError{field(e.error, "typing error").typingErrorDetails()};
                        },
                        [](const errors::UnreadableQueryNumber& e) -> QuorlanError { return UError{e.error}; },
                        [](const errors::QuantifiedIfCondition& e) -> QuorlanError {
                          return UError{quantifiedIfConditionError(
                              field(e.context, "constraint context").creationProvenance())};
                        },
                        [](const auto& e) -> QuorlanError { return UError{message(e)}; },
                    },
                    error.variant());
}

// The nested error goes through `details` like a top-level one, so it can be of any kind, and its
// whole text is indented by two columns. If its own text was built by this function, the inner
// report sits two columns deeper again. The comma is attached to `action` so that no space
// separates them.
Doc errorInSubsystemMessage(const Doc& action, const CompileError& error) {
  return words({w("Unfortunately while trying to"), action + w(","), w("the following error was encountered:")}) +
         nl() + ind(pretty(details(error))) + nl() +
         words({w("Please report this as an issue on Github"), w("(") + githubIssues() + w(")")}) + nl();
}

}  // namespace quorlan
