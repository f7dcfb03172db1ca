/*
 * Turns a typing error into a user error made of a place, a problem text and, for some errors, a
 * suggested fix. typingErrorDetails dispatches on the kind of error, to a builder function for the
 * larger cases and to inline code for the small ones. Builders take the names from the error's own
 * context or from its constraint's, then pass them with each term to a shared printing helper, so
 * a term and its names have to come from the same context. Type restrictions arrive as failed
 * instance constraints but take another route: they are described from the declared type, printed
 * in the empty context.
 */
#pragma once
// The texts of the typing errors of any builtin vocabulary. Included only by the files that
// instantiate `typecheck::typingErrorDetails` for a vocabulary: the standard one in
// Compile/Print/TypingError.cpp, others beside their own instantiations.
//
// Every term is printed the user's way: builtins converted to the standard vocabulary, named from
// the bound context it lives in, cleaned for display, in the external syntax; values are read back
// at the depth of their context first.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Compile/Normalise/NBE.hpp"
#include "Compile/Print/Composite.hpp"
#include "Compile/Print/Error.hpp"
#include "Compile/Print/Error/Fragments.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Print/TypingError.hpp"
#include "Compile/Type/PendingLets.hpp"
#include "Compile/Type/TypingError.hpp"
#include "Data/Builtin/Interface/Printable.hpp"
#include "Platform/Overloaded.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

template <Vocabulary B>
Doc unsupportedAnnotationTypeDescription(const Doc& sort, const Identifier& identifier, const GluedExpr<B>& type) {
  // The empty-context mode is required here: a lone expression or value in Friendly mode ends in
  // noChain, because only declarations and programs count as closed. The normal form is a value,
  // so it is also read back, at the depth of the empty names.
  return unsupportedAnnotationTypeDescriptionOf(sort, identifier, prettyFriendlyEmptyCtx(type.unnormalised),
                                                prettyFriendlyEmptyCtx(type.normalised));
}

}  // namespace quorlan

namespace quorlan::typecheck {

namespace typing_text {

using namespace error_text;

// An expression, argument, binder or value of the vocabulary printed under the names.
template <class T>
Doc term(const NamedBoundCtx& names, const T& x) {
  // Pairing the object with its names selects the Contextualised overload of prettyWith. Values
  // are read back at the depth of these names, so names from another context would give wrong
  // variables, not just odd spellings.
  return asText(prettyFriendly(WithContext(x, names)));
}

template <Vocabulary B>
NamedBoundCtx namesOf(const ConstraintContext<B>& c) {
  return toNamedBoundCtx(c.boundContext);
}

// The operation applied to its arguments, or what the vocabulary shows in place of a coercion.
template <Vocabulary B>
Doc overloadedExpression(const NamedBoundCtx& names, const ArgOrigin<B>& origin) {
  // Both tests must succeed to take the coercion route: the operation is a builtin, and
  // coercionArgs yields a function for it. That function picks what to show from the arguments;
  // otherwise control falls through to the plain application.
  if (const auto* b = origin.checkedInstanceOp.asBuiltin())
    if (std::optional<CoercionArgs<B>> coerced = coercionArgs(b->builtin))
      return term(names, (*coerced)(origin.checkedInstanceOpArgs.get()));
  return term(names, normAppList(origin.checkedInstanceOp, origin.checkedInstanceOpArgs.get()));
}

// "variable 'x'" or the quoted expression.
template <Vocabulary B>
Doc checkedExpression(const NamedBoundCtx& names, const CheckingExpr<B>& c) {
  // The variant holds either an optional name, for a variable, or an expression. An absent name
  // still takes this branch and falls back to empty text, so the optional is not read while empty.
  if (const auto* name = std::get_if<std::optional<syntax::Name>>(&c.checkedExpr))
    return words({w("variable"), inQuotes(w(name->value_or("")))});
  return inQuotes(term(names, std::get<Expr<B>>(c.checkedExpr)));
}

// Returns a reference into the caller's vector, so the vector must outlive its use. An empty list
// means the error was built wrongly and is reported as a developer error under the given label.
// Callers describe just this first item, even when several constraints or metas failed.
template <class T>
const T& firstOf(const std::vector<T>& items, std::string_view function) {
  if (items.empty()) platform::developerError(w(function) + w(": the list is empty"));
  return items.front();
}

// The allowed declared types of a declaration sort, one per line.
inline std::vector<Doc> validTypes(const RestrictedDecl& sort) {
  const char* const datasetElements = "(where A is either `Index n`, `Nat`, `Rat`, `List A`, `Vector A n`)";
  // The visitor has no catch-all, so a new alternative in RestrictedDecl fails to compile until
  // its allowed types are listed here.
  return std::visit(
      platform::Overloaded{
          [](const RestrictedParameter& p) -> std::vector<Doc> {
            // An inferable parameter may only be a Nat; the other parameter sorts allow the four
            // types below.
            if (p.sort == syntax::ParameterSort::Inferable) return {syntax::prettyBuiltinType(syntax::NatType{})};
            return {syntax::prettyBuiltinType(syntax::BoolType{}), syntax::prettyBuiltinType(syntax::IndexType{}),
                    syntax::prettyBuiltinType(syntax::NatType{}), syntax::prettyBuiltinType(syntax::RatType{})};
          },
          [](const RestrictedProperty&) -> std::vector<Doc> {
            return {w("Bool"), w("Vector Bool n"), w("Tensor Bool ns")};
          },
          [](const RestrictedNetwork&) -> std::vector<Doc> {
            return {w("Tensor Rat [a_1, ..., a_n] -> Tensor Rat [b_1, ..., b_n]  (where 'a_i' and 'b_i' are all "
                      "constants at compile time)")};
          },
          [&](const RestrictedDataset&) -> std::vector<Doc> {
            return {words({w("List A    "), w(datasetElements)}), words({w("Vector A n"), w(datasetElements)})};
          },
      },
      sort);
}

// The declared type that its sort does not allow, with the types the sort allows.
template <Vocabulary B>
UserError typeRestrictionMessage(const TypeRestrictionOrigin<B>& origin) {
  const RestrictedDecl& sort = origin.restrictedDeclSort.value();
  Doc sortDoc = prettyRestrictedDecl(sort);
  const Identifier& identifier = origin.restrictedDeclProv.first;
  // The origin carries the declared type unnormalised, so its normal form is computed here, in the
  // empty environment over the origin's free environment and with a silent logger. Glued then
  // pairs the two, which lets the description show the reduction only when the types print
  // differently.
  Value<B> normalForm =
      runSilentLogger([&](Logger& logger) { return normaliseInEmptyEnv<B>(logger, origin.freeEnv, origin.restrictedDeclType); });
  Doc description = unsupportedAnnotationTypeDescription<B>(sortDoc, identifier,
                                                            Glued(origin.restrictedDeclType, std::move(normalForm)));
  return userError(origin.restrictedDeclProv.second,
                   words({description + w("."), w("The possible valid types for"), inQuotes(sortDoc),
                          w("annotated declarations are:")}) +
                       nl() + block(validTypes(sort)),
                   words({w("change the type of"), prettyIdentName(identifier), w("to a supported type")}));
}

template <Vocabulary B>
UserError missingExplicitArg(const MissingExplicitArgError<B>& e) {
  // Printed once and used twice, in the problem and in the fix, so both show the same type.
  Doc binderType = term(e.ctx, e.explicitBinder.type);
  return userError(e.nonExplicitArg.provenance,
                   words({w("expected an"), syntax::prettyVisibility(syntax::Explicit), w("argument of type"), binderType,
                          w("but instead found"), syntax::prettyVisibility(e.nonExplicitArg.visibility), w("argument"),
                          inQuotes(term(e.ctx, e.nonExplicitArg.expr))}),
                   words({w("try inserting an argument of type"), binderType}));
}

// Rebuilds the function type that the application would need and shows it beside the inferred one.
// It is made only of function types and holes, so the names of the error's context are enough to
// print it.
template <Vocabulary B>
UserError functionTypeMismatch(const FunctionTypeMismatchError<B>& e) {
  // One function binder per unchecked argument, typed by a hole "arg<i>", and a result hole "res".
  Expr<B> expected = Expr<B>::Hole(noProvenance, "res");
  // Runs from the last argument to the first because each step wraps the type built so far. With
  // two arguments, i = 1 gives arg1 -> res, then i = 0 gives arg0 -> arg1 -> res. The test comes
  // before the decrement, so the unsigned index is safe to count down to 0, and no arguments leave
  // just the result hole.
  for (std::size_t i = e.currentUncheckedArgs.size(); i-- > 0;) {
    const ExprArg<B>& arg = e.currentUncheckedArgs[i];
    // Visibility and relevance are copied from the argument, so an implicit argument is shown as
    // needing an implicit binder.
    ExprBinder<B> binder{noProvenance, syntax::mkDefaultBinderDisplayForm(std::nullopt), arg.visibility, arg.relevance,
                         Expr<B>::Hole(noProvenance, "arg" + std::to_string(i))};
    expected = Expr<B>::Pi(noProvenance, std::move(binder), std::move(expected));
  }
  return userError(provenanceOf(e.originalFunction),
                   words({w("expected"), inQuotes(term(e.ctx, e.originalFunction)), w("to have something of type"),
                          inQuotes(term(e.ctx, expected)), w("but inferred type"),
                          inQuotes(term(e.ctx, e.currentExpectedType))}));
}

template <Vocabulary B>
UserError failedUnification(const FailedUnificationConstraintsError<B>& e) {
  // Only the first failed constraint is described; its context supplies the names for both sides
  // and for the origin, as well as the reported place.
  const WithCtx<B, Unify<B>>& first = firstOf(e.failedConstraints, "FailedUnificationConstraints");
  NamedBoundCtx names = namesOf(first.contextOf);
  const Unify<B>& unify = first.objectIn;
  Doc origin = std::visit(
      platform::Overloaded{
          [&](const CheckingExpr<B>& c) {
            // The actual type goes through substitutePendingLets before it is printed, while the
            // expected type is printed as it stands.
            return words({w("expected"), checkedExpression(names, c), w("to be of type"),
                          inQuotes(term(names, c.checkedExprExpectedType)), w("but was found to be of type"),
                          inQuotes(term(names, substitutePendingLets<B>(c.checkedExprActualType)))});
          },
          [&](const InstanceConstraintOrigin<B>& o) {
            if (const auto* arg = std::get_if<ArgOrigin<B>>(&o))
              return words({w("unable to find a consistent type for the overloaded expression"),
                            inQuotes(overloadedExpression(names, *arg))});
            return Doc();
          },
      },
      unify.origin);
  // The origin says what the user wrote that led here; the sentence after it gives the two terms
  // that failed to unify, which may be only parts of the types named before.
  return userError(first.contextOf.creationProvenance,
                   words({origin + w("."), w("In particular"), inQuotes(term(names, unify.first)), w("is not equal to"),
                          inQuotes(term(names, unify.second)) + w(".")}),
                   w("check your types"));
}

template <Vocabulary B>
UserError failedInstance(const FailedInstanceConstraintError<B>& e) {
  const WithCtx<B, Resolve<B>>& failed = e.failedConstraint;
  NamedBoundCtx names = namesOf(failed.contextOf);
  // Has to come before the std::get below, which throws if the origin is not an ArgOrigin. A
  // restriction concerns a declaration's type, so it gets its own message and the explored
  // candidates are not listed.
  if (const auto* restriction = typeRestrictionOf<B>(failed.objectIn.instanceOrigin.get()))
    return typeRestrictionMessage<B>(restriction->origin);
  const ArgOrigin<B>& origin = std::get<ArgOrigin<B>>(failed.objectIn.instanceOrigin.get());
  std::vector<Doc> candidates;
  for (const ExploredCandidate<B>& explored : e.exploredCandidates) {
    const auto& candidate = explored.first;
    // Each candidate is printed under the names of its own context, not those of the failed
    // constraint, since its expression is scoped there. The reason for its rejection follows,
    // indented on the next line.
    candidates.push_back(term(toNamedBoundCtx(candidate.contextOf), candidate.objectIn.candidateExpr) + nl() +
                         ind(words({w("- rejected:"), explored.second.doc()})));
  }
  return userError(failed.contextOf.creationProvenance,
                   words({w("unable to work out a valid type for the overloaded expression"),
                          inQuotes(overloadedExpression(names, origin)) + w(".")}) +
                       nl() + w("The possible options explored were:") + nl() +
                       (candidates.empty() ? Doc() : ind(numbered(candidates))));
}

template <Vocabulary B>
Doc unsolvedConstraintProblem(const WithCtx<B, Constraint<B>>& constraint) {
  NamedBoundCtx names = namesOf(constraint.contextOf);
  // Shared by instance constraints and by unifications that arose from one, so both give the same
  // text for an overloaded expression.
  auto fromInstanceOrigin = [&](const InstanceConstraintOrigin<B>& o) {
    // Unlike in failedInstance, a type restriction is not expected among unsolved constraints, so
    // it is raised as a developer error instead of being shown to the user.
    if (typeRestrictionOf<B>(o))
      platform::developerError(w("Unexpected type-restriction error"));
    return words({w("insufficient information to find a valid type for the overloaded expression"),
                  inQuotes(overloadedExpression(names, std::get<ArgOrigin<B>>(o)))});
  };
  return std::visit(
      platform::Overloaded{
          [&](const Unify<B>& u) {
            if (const auto* checking = std::get_if<CheckingExpr<B>>(&u.origin))
              return words({w("expected"), checkedExpression(names, *checking), w("to be of type"),
                            inQuotes(term(names, checking->checkedExprExpectedType)), w("but was unable to prove it.")});
            // A unification origin is either a checked expression or an instance origin, so once
            // the first is ruled out this std::get succeeds.
            return fromInstanceOrigin(std::get<InstanceConstraintOrigin<B>>(u.origin));
          },
          [&](const Resolve<B>& r) { return fromInstanceOrigin(r.instanceOrigin); },
          [&](const InferArgs<B>& a) {
            const ArgInsertionProblem<B>& problem = a.argInsertionProblem;
            std::vector<Doc> unchecked;
            // The unchecked arguments are printed one by one, apart from the solution so far, so
            // the layout can show how far the application got and what remains.
            for (const ExprArg<B>& arg : problem.uncheckedArgs) unchecked.push_back(term(names, arg));
            return w("unsolved application constraint: ") + platform::space() +
                   argInsertionProblemLayout(term(names, solutionSoFar(problem)),
                                             term(names, problem.currentExpectedType), unchecked);
          },
      },
      constraint.objectIn);
}

}  // namespace typing_text

template <Vocabulary B>
UserError typingErrorDetails(const TypingError<B>& error) {
  using namespace typing_text;
  // With no catch-all in the visitor, a new kind of typing error fails to compile at each
  // instantiation until it has a text here.
  return std::visit(
      platform::Overloaded{
          [](const MissingExplicitArg<B>& e) { return missingExplicitArg<B>(e.error); },
          [](const FunctionTypeMismatch<B>& e) { return functionTypeMismatch<B>(e.error); },
          [](const RelevantUseOfIrrelevantVariable& e) {
            return userError(e.error.provenance,
                             words({w("cannot use irrelevant variable"), inQuotes(e.error.irrelevantVariableName),
                                    w("in an relevant context")}));
          },
          [](const FailedUnificationConstraints<B>& e) { return failedUnification<B>(e.error); },
          [](const FailedInstanceConstraint<B>& e) { return failedInstance<B>(e.error); },
          [](const FailedIndexConstraintTooBig<B>& e) {
            // Index and size are plain numbers here, so no names are needed: index 5 with size 3
            // reads as the value 5 being too big for an index of size 3. The unknown case below
            // prints terms instead and takes names from its context.
            return userError(e.context.creationProvenance,
                             words({w("the value"), inQuotes(decimal(e.index)), w("is too big to"),
                                    w("be used as an index of size"), inQuotes(decimal(e.size)) + w(".")}));
          },
          [](const FailedIndexConstraintUnknown<B>& e) {
            NamedBoundCtx names = namesOf(e.context);
            return userError(e.context.creationProvenance,
                             words({w("unable to determine if"), inQuotes(term(names, e.index)),
                                    w("is a valid index of size"), inQuotes(term(names, e.size)) + w(".")}));
          },
          [](const UnsolvedConstraints<B>& e) {
            // The place and the problem both come from the first unsolved constraint, so the text
            // describes the spot it points to.
            const WithCtx<B, Constraint<B>>& first = firstOf(e.constraints, "UnsolvedConstraints");
            return userError(first.contextOf.creationProvenance, unsolvedConstraintProblem<B>(first),
                             w("try adding more type annotations"));
          },
          [](const UnsolvedMetas& e) {
            // Each entry pairs a meta with its provenance; only the place of the first is used,
            // and the meta itself is not shown.
            return userError(firstOf(e.metas, "UnsolvedMetas").second, w("Unable to infer type of bound variable"),
                             w("add more type annotations"));
          },
      },
      error);
}

}  // namespace quorlan::typecheck
