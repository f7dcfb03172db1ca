/*
 * Turns declarations in the standard builtins, or one lone expression, into checked ones of the
 * type system `B`. A declaration is converted, elaborated by the bidirectional passes and solved;
 * abstract declarations and functions that are not properties are then generalised over whatever
 * stayed unsolved. The steps communicate through the state of the `TypeChecker`: the passes leave
 * metas and constraints there, the solvers work on them, and the recorded current declaration
 * decides which instance constraints may be defaulted. That declaration therefore has to be
 * recorded before solving starts, and the final check for unknowns has to come last, because it
 * clears the metas.
 */
#pragma once
// Definitions of Check.hpp; included by the .cpp that instantiates them for a type system.
//
// The declarations are walked in a loop with a growing declaration context: each declaration gets
// a checker over the context of the declarations before it, starting from the empty state (the
// state is emptied after every declaration anyway), and its checked form is added to the context
// for the next one.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Context/Free.hpp"
#include "Compile/Dependency.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Type/Bidirectional.hpp"
#include "Compile/Type/Check.hpp"
#include "Compile/Type/Constraint/ApplicationSolver.hpp"
#include "Compile/Type/Constraint/InstanceDefaultSolver.hpp"
#include "Compile/Type/Constraint/InstanceSolver.hpp"
#include "Compile/Type/Constraint/UnificationSolver.hpp"
#include "Compile/Type/Generalise.hpp"
#include "Compile/Type/Solve.hpp"
#include "Compile/Type/System.hpp"
#include "Platform/Overloaded.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan::typecheck {

// The checker's own solvers, for the solving loop.
template <HasTypeSystem B>
struct CheckerSolvers {
  void runApplicationSolver(TypeChecker<B>& tc) { typecheck::runApplicationSolver<B>(tc); }
  void runUnificationSolver(TypeChecker<B>& tc) { typecheck::runUnificationSolver<B>(tc, true); }
  void runInstanceSolver(TypeChecker<B>& tc, std::int64_t depth) { typecheck::runInstanceSolver<B>(tc, depth); }
  void runAuxiliarySolver(TypeChecker<B>& tc) { typecheck::runAuxiliarySolver<B>(tc); }
  // True when a stored instance constraint was removed and committed with its class's default;
  // false when none qualified, in which case no constraint was touched.
  bool addNewInstanceConstraintUsingDefaults(TypeChecker<B>& tc) {
    return typecheck::addNewInstanceConstraintUsingDefaults<B>(tc);
  }
  bool generateDefaultAuxiliaryConstraint(TypeChecker<B>& tc) {
    return TypeSystem<B>::generateDefaultAuxiliaryConstraint(tc);
  }
};

template <HasTypeSystem B>
void solveConstraints(TypeChecker<B>& tc) {
  // The solvers object holds no state of its own: whatever a solver achieves is recorded in `tc`,
  // so a new object for every call loses nothing.
  CheckerSolvers<B> solvers;
  solveConstraintsWith(tc, solvers);
}

namespace check_detail {

inline platform::Doc word(const char* s) { return platform::text(s); }

inline platform::Doc quotedIdentifier(const Identifier& id) { return quotePretty(syntax::prettyIdentifier(id)); }

// A declaration as the log shows it: builtins in the standard vocabulary, no bound names, long
// vectors shortened, the external syntax.
template <class D>
platform::Doc prettyDecl(const D& d) {
  return prettyWith(PrintMode::NamedShortVectors, d);
}

// One user module anywhere in the path is enough. An empty path gives false.
inline bool inUserModule(const Identifier& id) {
  return std::any_of(id.modulePath.begin(), id.modulePath.end(),
                     [](const syntax::Module& m) { return std::holds_alternative<syntax::User>(m); });
}

// The declared type is checked against the universe of level 0 in an empty bound context, so it
// can mention earlier declarations but no local variables. The result is the elaborated type,
// which may still contain metas that a later `solveConstraints` has to settle.
template <HasTypeSystem B>
Expr<B> checkDeclType(TypeChecker<B>& tc, const syntax::Name& name, const Expr<B>& type) {
  return logCompilerPass(tc.logger(), LoggingLevel::MidDetail,
                         word("bidirectional pass over type of") + platform::space() +
                             quotePretty(platform::text(name)),
                         [&] {
                           return checkExprType<B>(tc, BoundCtx<Expr<B>>(), Relevance::Relevant,
                                                   Expr<B>::Universe(noProvenance, UniverseLevel(0)), type);
                         });
}

// `unused` is stored beside the declaration because defaulting reads it: for an unused declaration
// `signatureForDefaults` gives no signature, so every instance constraint may be defaulted. For a
// used function or record, constraints linked to metas of the signature are held back.
template <HasTypeSystem B>
void setCurrent(TypeChecker<B>& tc, const syntax::GenericDecl<Expr<B>>& d, bool unused) {
  setCurrentDecl<B>(tc, std::pair<syntax::GenericDecl<Expr<B>>, bool>{d, unused});
}

// The restriction a declaration's sort asks for; none for postulates.
inline std::optional<RestrictedDecl> restrictionOf(const syntax::DefAbstractSort& sort) {
  return std::visit(platform::Overloaded{[](const syntax::NetworkDef&) -> std::optional<RestrictedDecl> { return RestrictedNetwork{}; },
                               [](const syntax::DatasetDef&) -> std::optional<RestrictedDecl> { return RestrictedDataset{}; },
                               [](const syntax::ParameterDef& p) -> std::optional<RestrictedDecl> {
                                 return RestrictedParameter{p.sort};
                               },
                               [](const syntax::PostulateDef&) -> std::optional<RestrictedDecl> { return std::nullopt; }},
                    sort);
}

template <HasTypeSystem B>
syntax::GenericDecl<Expr<B>> checkAbstract(TypeChecker<B>& tc, const syntax::DefAbstract<Expr<B>>& d, bool unused) {
  Expr<B> type1 = checkDeclType(tc, d.identifier.name, d.type);
  platform::Doc suitability = word("checking suitability of the type of") + platform::space() +
                              syntax::prettyDefAbstractSort(d.sort) + platform::space() + quotedIdentifier(d.identifier);
  Expr<B> type2 = logCompilerPass(tc.logger(), LoggingLevel::MidDetail, suitability, [&] {
    std::optional<RestrictedDecl> restriction = restrictionOf(d.sort);
    // A postulate keeps its elaborated type as it is.
    if (!restriction) return type1;
    return TypeSystem<B>::restrictDeclType(tc, *restriction, std::pair{d.identifier, d.provenance}, type1);
  });
  syntax::GenericDecl<Expr<B>> restricted = syntax::DefAbstract<Expr<B>>{d.provenance, d.identifier, d.sort, type2};
  // Replaces the merely converted declaration recorded by `typeCheckDecl`, so that the solvers
  // work with the elaborated and restricted type.
  setCurrent(tc, restricted, unused);
  solveConstraints(tc);
  logUnsolvedUnknowns(tc);
  return generaliseOverUnsolvedMetasAndConstraints(tc, restricted);
}

// The body given is released once the bidirectional pass has elaborated it: the solving that
// follows holds everything it builds for the declaration at once, and the source no longer counts.
template <HasTypeSystem B>
syntax::GenericDecl<Expr<B>> checkFunction(TypeChecker<B>& tc, syntax::DefFunction<Expr<B>> d, bool unused) {
  // Decided while `d` is still whole, since its body is moved out further down.
  const bool property = syntax::isProperty(syntax::GenericDecl<Expr<B>>{d});
  Expr<B> type1 = checkDeclType(tc, d.identifier.name, d.type);
  Expr<B> type2 = type1;
  // The restriction comes before the body is looked at, because the body is checked against
  // `type2`, the type the restriction returns, and not against the type as written.
  if (property)
    type2 = logCompilerPass(tc.logger(), LoggingLevel::MidDetail, word("checking suitability of type as @property"), [&] {
      return TypeSystem<B>::restrictDeclType(tc, RestrictedProperty{}, std::pair{d.identifier, d.provenance}, type1);
    });
  Expr<B> body1 = logCompilerPass(
      tc.logger(), LoggingLevel::MidDetail,
      word("bidirectional pass over body of") + platform::space() + quotedIdentifier(d.identifier),
      [&] { return checkExprType<B>(tc, BoundCtx<Expr<B>>(), Relevance::Relevant, type2, d.body); });
  { Expr<B> source = std::move(d.body); }
  syntax::GenericDecl<Expr<B>> checked =
      syntax::DefFunction<Expr<B>>{d.provenance, d.identifier, d.annotations, type2, body1};
  // From here the current declaration carries the elaborated signature, whose metas decide which
  // instance constraints may be defaulted during the solving below.
  setCurrent(tc, checked, unused);
  solveConstraints(tc);
  // `checked` still mentions metas that have just been solved; the steps below work on a copy with
  // their solutions filled in.
  syntax::GenericDecl<Expr<B>> decl1 = substMetasThroughDecl(tc, checked);
  // A property is not generalised, so a meta or constraint still open here is reported by
  // `checkAllUnknownsSolved` instead of becoming part of the declaration.
  if (property) return decl1;
  // Done before generalisation, which must see the declaration as this step returns it. Functions
  // outside user modules go to generalisation with `decl1` unchanged.
  syntax::GenericDecl<Expr<B>> decl2 =
      inUserModule(d.identifier) ? TypeSystem<B>::addAuxiliaryInputOutputConstraints(tc, decl1) : decl1;
  logUnsolvedUnknowns(tc);
  return generaliseOverUnsolvedMetasAndConstraints(tc, decl2);
}

// Like a property, a record is not generalised: whatever solving leaves open ends as an error in
// `checkAllUnknownsSolved`.
template <HasTypeSystem B>
syntax::GenericDecl<Expr<B>> checkRecord(TypeChecker<B>& tc, const syntax::DefRecord<Expr<B>>& d, bool unused) {
  Expr<B> type1 = checkDeclType(tc, d.identifier.name, d.type);
  std::vector<std::pair<FieldName, Expr<B>>> fields = logCompilerPass(
      tc.logger(), LoggingLevel::MidDetail,
      word("bidirectional pass over fields of") + platform::space() + quotedIdentifier(d.identifier), [&] {
        std::vector<std::pair<FieldName, Expr<B>>> out;
        out.reserve(d.fields.size());
        // Each field type is checked in an empty bound context, so it does not see the other
        // fields as local variables. The order of the fields is kept.
        for (const auto& [field, type] : d.fields) out.emplace_back(field, checkDeclType(tc, field.name, type));
        return out;
      });
  syntax::GenericDecl<Expr<B>> checked = syntax::DefRecord<Expr<B>>{d.provenance, d.identifier, type1, std::move(fields)};
  setCurrent(tc, checked, unused);
  solveConstraints(tc);
  // Type systems that opt in get a second round: the settling step reads the field types with the
  // solutions found so far, and another solving run deals with what it adds to the state.
  if constexpr (SettlesRecordFieldTypes<B>) {
    syntax::GenericDecl<Expr<B>> solved = substMetasThroughDecl(tc, checked);
    TypeSystem<B>::settleRecordFieldTypes(tc, std::get<syntax::DefRecord<Expr<B>>>(solved));
    solveConstraints(tc);
  }
  // Substitutes into `checked` again and not into `solved`, so that solutions found in the second
  // round also reach the result.
  return substMetasThroughDecl(tc, checked);
}

}  // namespace check_detail

// Every remaining constraint, then every remaining meta, is an error; otherwise the state and the
// fresh names start again.
template <Vocabulary B>
void checkAllUnknownsSolved(TypeChecker<B>& tc) {
  checkAllConstraintsSolved<B>(getActiveConstraints(tc));
  MetaSet unsolved = getUnsolvedMetas(tc);
  if (!unsolved.null()) {
    std::vector<std::pair<MetaID, Provenance>> metas;
    // The provenance of each meta is collected now, so that the error can point at the places
    // where the unsolved metas arose.
    unsolved.forEach([&](MetaID m) { metas.emplace_back(m, getMetaProvenance(tc, m)); });
    logUnsolvedUnknowns(tc);
    throwTypingError<B>(UnsolvedMetas{std::move(metas)});
  }
  // Solutions are lost here, so a caller must have substituted them into its result beforehand.
  // `typeCheckSolitaryExpr` does this explicitly, just before its call.
  clearMetaCtx(tc);
  tc.clearFreshNames();
}

// The declaration given is released once converted, and a function's converted body once
// elaborated (see `checkFunction`): a caller that gives its program away keeps no copy of the
// source alive while the declaration is solved.
template <HasTypeSystem B>
syntax::GenericDecl<Expr<B>> typeCheckDecl(TypeChecker<B>& tc, const std::set<Identifier>& unusedDecls,
                                           syntax::GenericDecl<Expr<Builtin>> decl) {
  using check_detail::word;
  // Copied out because `decl` is moved from below, while the name is still needed.
  const Identifier id = syntax::identifierOf(decl);
  const bool unused = unusedDecls.count(id) > 0;
  return logCompilerPass(tc.logger(), LoggingLevel::MidDetail,
                         word("typing") + platform::space() + check_detail::quotedIdentifier(id), [&] {
    logDebugM(tc.logger(), LoggingLevel::MidDetail,
              [&] { return check_detail::prettyDecl(decl) + platform::hardline(); });
    syntax::GenericDecl<Expr<B>> converted =
        logCompilerSection(tc.logger(), LoggingLevel::MaxDetail, word("Converting builtins"), [&] {
          return syntax::traverseDecl(
              [&](const Expr<Builtin>& e) { return TypeSystem<B>::convertFromStandardBuiltins(tc, e); }, decl);
        });
    { syntax::GenericDecl<Expr<Builtin>> source = std::move(decl); }
    logDebugM(tc.logger(), LoggingLevel::MidDetail, [&] { return check_detail::prettyDecl(converted); });
    // Gives the bidirectional passes a current declaration to work under; the check for each sort
    // records its elaborated form later, before solving.
    check_detail::setCurrent(tc, converted, unused);

    // The visitor takes `auto&` and not a const reference so that a function can be moved into
    // `checkFunction`, which then releases the body itself. `converted` must not be read after
    // this.
    syntax::GenericDecl<Expr<B>> result = std::visit(
        [&](auto& d) -> syntax::GenericDecl<Expr<B>> {
          using D = std::decay_t<decltype(d)>;
          if constexpr (std::is_same_v<D, syntax::DefAbstract<Expr<B>>>)
            return check_detail::checkAbstract(tc, d, unused);
          else if constexpr (std::is_same_v<D, syntax::DefFunction<Expr<B>>>)
            return check_detail::checkFunction(tc, std::move(d), unused);
          else
            return check_detail::checkRecord(tc, d, unused);
        },
        converted);

    checkAllUnknownsSolved(tc);
    // The guard avoids laying out the whole declaration when the output would not be logged.
    if (shouldLog(tc.logger(), LoggingLevel::MidDetail))
      logCompilerPassOutput(tc.logger(), check_detail::prettyDecl(result));
    setCurrentDecl<B>(tc, std::nullopt);
    return result;
  });
}

namespace check_detail {

// The declarations checked in order, each against the context of those before it. `take(i)` gives
// the i-th declaration of `prog`: a copy, or the declaration itself moved out of a program the
// caller gave away.
template <Vocabulary B, class Take>
syntax::GenericProg<Expr<B>> checkDecls(Logger& logger, const syntax::Module& module,
                                        const InstanceDatabase<B>& instances, const FreeCtx<B>& declCtx,
                                        const syntax::GenericProg<Expr<Builtin>>& prog, Take take) {
  return logCompilerPass(logger, LoggingLevel::MinDetail, word("type checking"), [&] {
    std::set<Identifier> unused;
    // Computed before the loop, while `prog` is still complete, since `take` may move declarations
    // out of it. Outside user modules the set stays empty, so every declaration counts as used.
    if (std::holds_alternative<syntax::User>(module)) unused = completelyUnusedDeclarations(createDependencyGraph(prog));
    logDebugM(logger, LoggingLevel::MaxDetail, [&] {
      return word("Good") + platform::space() + prettySet([](const Identifier& id) { return syntax::prettyIdentifier(id); },
                                                          unused);
    });
    FreeCtx<B> ctx = declCtx;
    syntax::GenericProg<Expr<B>> out;
    out.reserve(prog.size());
    for (std::size_t i = 0; i < prog.size(); ++i) {
      // A new checker for each turn picks up the context as it has grown. With three declarations,
      // the third one (`i` = 2) sees `declCtx` plus the entries of the first two.
      TypeChecker<B> tc(logger, ctx, instances, emptyTypeCheckerState<B>());
      syntax::GenericDecl<Expr<B>> checked = typeCheckDecl(tc, unused, take(i));
      // The entry is built with the environment of the context before this declaration, and before
      // `checked` is moved into `out` on the next line.
      ctx = addDeclEntry(ctx, mkDeclCtxEntry(logger, getFreeEnv(ctx), checked));
      out.push_back(std::move(checked));
    }
    return out;
  });
}

}  // namespace check_detail

template <Vocabulary B>
syntax::GenericProg<Expr<B>> typeCheckProg(Logger& logger, const syntax::Module& module,
                                           const InstanceDatabase<B>& instances, const FreeCtx<B>& declCtx,
                                           const syntax::GenericProg<Expr<Builtin>>& prog) {
  return check_detail::checkDecls(logger, module, instances, declCtx, prog,
                                  [&](std::size_t i) { return prog[i]; });
}

template <Vocabulary B>
syntax::GenericProg<Expr<B>> typeCheckProg(Logger& logger, const syntax::Module& module,
                                           const InstanceDatabase<B>& instances, const FreeCtx<B>& declCtx,
                                           syntax::GenericProg<Expr<Builtin>>&& prog) {
  // `checkDecls` sees the program as const, but this lambda moves through the caller's own
  // reference. That works because `take` is called once per index and the loop afterwards needs
  // only the size of `prog`, which moving its elements does not change.
  return check_detail::checkDecls(logger, module, instances, declCtx, prog,
                                  [&](std::size_t i) { return std::move(prog[i]); });
}

// No current declaration is set here, so there is no signature to protect and every instance
// constraint may be defaulted. Nothing is generalised either: an expression with a meta left over
// is an error.
template <Vocabulary B>
Expr<B> typeCheckSolitaryExpr(Logger& logger, const InstanceDatabase<B>& instances, const FreeCtx<B>& declCtx,
                              const Expr<Builtin>& expr) {
  TypeChecker<B> tc(logger, declCtx, instances, emptyTypeCheckerState<B>());
  Expr<B> converted = TypeSystem<B>::convertFromStandardBuiltins(tc, expr);
  // The expression is inferred, not checked against an expected type, and the inferred type is
  // dropped.
  Expr<B> checked = inferExprType<B>(tc, BoundCtx<Expr<B>>(), Relevance::Relevant, converted).first;
  solveConstraints(tc);
  // Level 0 because the expression stands under no binders. This must precede the next call, which
  // clears the metas whose solutions are read here.
  Expr<B> substituted = ExprMetaSubst<B>(tc.getTypeCheckerState().metaVariableCtx, &tc.state().metaShortcuts).at(Lv(0), checked);
  checkAllUnknownsSolved(tc);
  return substituted;
}

}  // namespace quorlan::typecheck
