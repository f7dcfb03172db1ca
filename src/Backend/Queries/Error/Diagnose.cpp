/*
 * Turns a failed property into the error the user sees, with its reason attached. Both diagnose
 * functions take the same path: the template in the header re-checks the prepared program under
 * the matching auxiliary type system and gives back either the failure or the property's type, and
 * `explanationOf` makes the explanation from that, using a small lambda that knows where the proof
 * sits in the type. The finished error is returned, not thrown, so the caller decides when to
 * raise it.
 */
#include "Backend/Queries/Error/Diagnose.hpp"

#include <memory>
#include <optional>

#include "Compile/Type/Linearity/Check.hpp"
#include "Compile/Type/Linearity/System.hpp"
#include "Compile/Type/Polarity/Check.hpp"
#include "Compile/Type/Polarity/System.hpp"
#include "Compile/Type/RecheckPreparation.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

namespace {

using platform::text;

Doc quotedIdentifier(const Identifier& property) { return text("'") + syntax::prettyIdentifier(property) + text("'"); }

// The type found was not a proof of the expected kind.
CompileError unexpectedSecondaryType(const Identifier& property) {
  return errors::DevError{text("Unexpected secondary type for property") + platform::space() +
                          quotedIdentifier(property)};
}

// The third field of the error: the re-check's failure, the evidence read from the property's type,
// or the developer error saying the type holds none.
template <class Explanation, Vocabulary B, class Evidence>
Explanation explanationOf(const Identifier& property, std::variant<CompileError, Expr<B>>& found, Evidence evidence) {
  // This test comes first because the `std::get` below throws when the variant holds the failure.
  // The failure is moved out, so `found` must not be read again afterwards.
  if (auto* failure = std::get_if<CompileError>(&found))
    return errors::RecheckFailure{std::make_shared<const CompileError>(std::move(*failure))};
  // An empty result means the type holds no such proof. The developer error then becomes the
  // explanation instead of being thrown, so the main error still reaches the user with its format
  // and property.
  if (auto proof = evidence(std::get<Expr<B>>(found))) return std::move(*proof);
  return errors::RecheckFailure{std::make_shared<const CompileError>(unexpectedSecondaryType(property))};
}

}  // namespace

TypedProg prepareForDiagnosis(Logger& logger, const TypedProg& program, const Identifier& property) {
  logger.setCallDepth(0);
  logDebug(logger, LoggingLevel::MinDetail,
           text("ERROR: found uncompilable property. Switching to linearity type-checking mode for") +
               platform::space() + quotedIdentifier(property) + platform::hardline());
  return prepareForAuxiliaryRecheck(logger, program, [&property](const Identifier& id) { return id == property; });
}

// The lookup in the header calls this when no declaration has the property's identifier and also
// when a second one does, so a type is returned only for exactly one match.
void propertyNotFoundAfterRecheck(const Identifier& property) {
  throw CompileError(errors::DevError{text("Could not find property") + platform::space() + quotedIdentifier(property) +
                                      platform::space() + text("in program after subtyping.")});
}

CompileError diagnoseNonLinearity(Logger& logger, QueryFormatID format, const syntax::GenericProg<Expr<Builtin>>& program,
                                  const DeclarationSite& property) {
  auto found = diagnoseSpecIncompatiblility<LinearityBuiltin>(logger, program, property.identifier,
                                                              typecheck::linearityTypeCheck);
  auto explanation = explanationOf<errors::NonLinearityExplanation>(
      property.identifier, found, [](const Expr<LinearityBuiltin>& type) -> std::optional<errors::NonLinearityEvidence> {
        // Two tests must pass: the type has to match as a linearity expression, and its linearity
        // has to be `NonLinear`. Anything else reaches the `nullopt` below.
        if (auto matched = linearity::matchLinearityExpr(type))
          if (const auto* nonLinear = std::get_if<linearity::NonLinear>(&matched->second))
            return errors::NonLinearityEvidence{std::make_shared<const linearity::NonLinearityProof>(nonLinear->proof)};
        return std::nullopt;
      });
  return errors::UnsupportedNonLinearConstraint{format, property, std::move(explanation)};
}

CompileError diagnoseAlternatingQuantifiers(Logger& logger, QueryFormatID format,
                                            const syntax::GenericProg<Expr<Builtin>>& program,
                                            const DeclarationSite& property) {
  auto found = diagnoseSpecIncompatiblility<PolarityBuiltin>(logger, program, property.identifier,
                                                             typecheck::polarityTypeCheck);
  auto explanation = explanationOf<errors::AlternationExplanation>(
      property.identifier, found,
      [](const Expr<PolarityBuiltin>& type) -> std::optional<errors::QuantifierAlternationEvidence> {
        // Only `MixedSequential` carries the quantifier, its provenance and the inner provenance
        // that the evidence is built from; any other polarity counts as no proof.
        if (auto matched = polarity::matchPolarityExpr(type))
          if (const auto* sequential = std::get_if<MixedSequential>(&matched->second))
            return errors::QuantifierAlternationEvidence{sequential->quantifier, sequential->provenance,
                                                         std::make_shared<const PolarityProvenance>(sequential->inner)};
        return std::nullopt;
      });
  return errors::UnsupportedAlternatingQuantifiers{format, property, std::move(explanation)};
}

// `compileProperty` tests the kind of the caught error and throws the diagnosed one, which has the
// same kind, from inside its handler, so it is not caught there a second time.
void throwAlternatingQuantifiersPlaceholder(QueryFormatID format, const DeclarationSite& property) {
  throw CompileError(errors::UnsupportedAlternatingQuantifiers{format, property, errors::Placeholder{}});
}

void throwNonLinearityPlaceholder(QueryFormatID format, const DeclarationSite& property) {
  throw CompileError(errors::UnsupportedNonLinearConstraint{format, property, errors::Placeholder{}});
}

}  // namespace quorlan
