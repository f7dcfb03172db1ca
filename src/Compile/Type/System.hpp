#pragma once
// The interface through which a builtin vocabulary becomes a type system the checker can run, and
// what the type systems' auxiliary solvers share: the result of one auxiliary solving step, the
// auxiliary solver run, the application of a step's result, and the errors for code that
// monomorphisation should have removed.
//
// A vocabulary B is a type system when it specialises `TypeSystem<B>` with
//   static Expr<B> convertFromStandardBuiltins(TypeChecker<B>&, const Expr<Builtin>&);
//   static Expr<B> restrictDeclType(TypeChecker<B>&, const RestrictedDecl&,
//                                   const std::pair<Identifier, Provenance>&, const Expr<B>& type);
//   static syntax::GenericDecl<Expr<B>> addAuxiliaryInputOutputConstraints(
//       TypeChecker<B>&, const syntax::GenericDecl<Expr<B>>&);
//   static bool generateDefaultAuxiliaryConstraint(TypeChecker<B>&);
//   static bool isAuxiliaryConstraint(const Expr<B>& goalType);   // pure
//   static void solveAuxiliaryInstanceConstraint(TypeChecker<B>&, const WithCtx<B, Resolve<B>>&);
// and it may add (see `SettlesRecordFieldTypes`)
//   static void settleRecordFieldTypes(TypeChecker<B>&, const syntax::DefRecord<Expr<B>>&);

#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Type/Constraint/Core.hpp"
#include "Compile/Type/Monad.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Builtin/Interface/Typable.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan::typecheck {

template <class B>
struct TypeSystem;

template <class B>
concept HasTypeSystem =
    Vocabulary<B> && std::equality_comparable<B> &&
    requires(const B& b) {
      { BuiltinTraits<B>::hash(b) } -> std::convertible_to<std::uint64_t>;
    } && NormalisableBuiltin<B> && TypableBuiltin<B> &&
    requires(TypeChecker<B>& tc, const Expr<Builtin>& standard, const RestrictedDecl& sort,
             const std::pair<Identifier, Provenance>& decl, const Expr<B>& type,
             const syntax::GenericDecl<Expr<B>>& checkedDecl, const WithCtx<B, Resolve<B>>& constraint) {
      { TypeSystem<B>::convertFromStandardBuiltins(tc, standard) } -> std::same_as<Expr<B>>;
      { TypeSystem<B>::restrictDeclType(tc, sort, decl, type) } -> std::same_as<Expr<B>>;
      { TypeSystem<B>::addAuxiliaryInputOutputConstraints(tc, checkedDecl) } -> std::same_as<syntax::GenericDecl<Expr<B>>>;
      { TypeSystem<B>::generateDefaultAuxiliaryConstraint(tc) } -> std::same_as<bool>;
      { TypeSystem<B>::isAuxiliaryConstraint(type) } -> std::same_as<bool>;
      { TypeSystem<B>::solveAuxiliaryInstanceConstraint(tc, constraint) } -> std::same_as<void>;
    };

// A type system whose record field types may keep metas after the record's solve (a record is
// neither restricted nor generalised) settles them here; the checker then solves again.
template <class B>
concept SettlesRecordFieldTypes = requires(TypeChecker<B>& tc, const syntax::DefRecord<Expr<B>>& record) {
  { TypeSystem<B>::settleRecordFieldTypes(tc, record) } -> std::same_as<void>;
};

// ---- Progress of one auxiliary step -------------------------------------------------------------

// The constraint cannot move until one of these metas is solved.
struct Stuck {
  MetaSet metas;
};
// The constraint is solved; these constraints are new.
template <Vocabulary B>
struct Progress {
  std::vector<WithCtx<B, Unify<B>>> unifications;
  std::vector<WithCtx<B, Resolve<B>>> auxiliaries;
};

template <Vocabulary B>
using AuxiliaryConstraintProgress = std::variant<Stuck, Progress<B>>;

// Stuck sets unite; progress wins over being stuck; progress lists concatenate.
template <Vocabulary B>
AuxiliaryConstraintProgress<B> combine(AuxiliaryConstraintProgress<B> a, const AuxiliaryConstraintProgress<B>& b) {
  auto* pa = std::get_if<Progress<B>>(&a);
  const auto* pb = std::get_if<Progress<B>>(&b);
  if (pa && pb) {
    pa->unifications.insert(pa->unifications.end(), pb->unifications.begin(), pb->unifications.end());
    pa->auxiliaries.insert(pa->auxiliaries.end(), pb->auxiliaries.begin(), pb->auxiliaries.end());
    return a;
  }
  if (pa) return a;
  if (pb) return b;
  return Stuck{std::get<Stuck>(a).metas | std::get<Stuck>(b).metas};
}

// Folds a non-empty list from the right.
template <Vocabulary B>
AuxiliaryConstraintProgress<B> sconcat(const std::vector<AuxiliaryConstraintProgress<B>>& results) {
  AuxiliaryConstraintProgress<B> out = results.back();
  for (std::size_t i = results.size() - 1; i-- > 0;) out = combine<B>(results[i], out);
  return out;
}

// The log form: "Stuck" and the set, or "Progress" and the two lists; parenthesised as an argument.
template <Vocabulary B>
Doc prettyProgress(const AuxiliaryConstraintProgress<B>& r, bool asArgument = false) {
  Doc out;
  if (const auto* s = std::get_if<Stuck>(&r)) {
    std::vector<Doc> metas;
    s->metas.forEach([&](MetaID m) { metas.push_back(quorlan::pretty(m)); });
    out = platform::text("Stuck ") + prettySetLike(metas);
  } else {
    const auto& p = std::get<Progress<B>>(r);
    std::vector<Doc> us, is;
    for (const auto& u : p.unifications) us.push_back(prettyStoredConstraint<B>(u));
    for (const auto& i : p.auxiliaries) is.push_back(prettyStoredConstraint<B>(i));
    out = platform::text("Progress ") + platform::list(us) + platform::text(" ") + platform::list(is);
  }
  return asArgument ? platform::text("(") + out + platform::text(")") : out;
}

// ---- The auxiliary solver -----------------------------------------------------------------------

template <HasTypeSystem B>
void runAuxiliarySolver(TypeChecker<B>& tc) {
  logCompilerPass(tc.logger(), LoggingLevel::MaxDetail, platform::text("auxiliary solver run"), [&] {
    runConstraintSolver<B, Resolve<B>>(
        tc, ConstraintKind::AuxiliaryInstance,
        [](const WithCtx<B, Resolve<B>>& c) { return prettyStoredConstraint<B>(c); },
        [&](const WithCtx<B, Resolve<B>>& c) { TypeSystem<B>::solveAuxiliaryInstanceConstraint(tc, c); }, false);
  });
}

// Applies a step's result: a stuck constraint goes back to the end of the auxiliary list blocked
// on exactly the new set; on progress it receives `solution` and the new constraints are stored.
template <Vocabulary B>
void handleAuxiliaryConstraintProgress(TypeChecker<B>& tc, const Value<B>& solution,
                                       const WithCtx<B, Resolve<B>>& constraint,
                                       const AuxiliaryConstraintProgress<B>& result) {
  if (const auto* stuck = std::get_if<Stuck>(&result)) {
    addAuxiliaryInstanceConstraint<B>(tc, blockConstraintOn(constraint, stuck->metas));
    return;
  }
  const auto& progress = std::get<Progress<B>>(result);
  instantiateInstanceConstraintSolution(tc, constraint,
                                        quote<B>(noProvenance, contextDBLevel(constraint.contextOf), solution));
  addUnificationConstraints<B>(tc, progress.unifications);
  addAuxiliaryInstanceConstraints<B>(tc, progress.auxiliaries);
}

// Always present: logs "stuck-on metas" and is stuck on them.
template <Vocabulary B>
std::optional<AuxiliaryConstraintProgress<B>> blockOn(TypeChecker<B>& tc, const std::vector<MetaID>& metas) {
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    std::vector<Doc> docs;
    for (MetaID m : metas) docs.push_back(quorlan::pretty(m));
    return platform::text("stuck-on metas ") + platform::list(docs);
  });
  return AuxiliaryConstraintProgress<B>(Stuck{MetaSet::fromList(metas)});
}

// Aborts: the builtin should have been monomorphised away.
template <Vocabulary B, class Arg>
[[noreturn]] void monomorphisationError(const Builtin& b, const std::vector<Arg>& args) {
  std::vector<Doc> docs;
  for (const auto& a : args) docs.push_back(prettyVerbose(a.expr));
  platform::developerError(platform::text("Monomorphisation should have got rid of '") +
                           platform::text(BuiltinTraits<Builtin>::show(b, 0)) +
                           platform::text("'s but found applied to args '") + prettyFlatList(docs) +
                           platform::text("'"));
}

// The value of the only argument; any other number of arguments is a monomorphisation error.
template <Vocabulary B>
Value<B> extractElementType(const Builtin& b, const Spine<B>& spine) {
  if (spine.size() != 1) monomorphisationError<B>(b, spine);
  return spine.front().expr;
}

}  // namespace quorlan::typecheck
