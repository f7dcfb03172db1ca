/*
 * Lists, for one vocabulary B, the explicit instantiations of the checker's class templates and
 * function templates behind a single macro. With `extern` as the first argument each entry is a
 * declaration that stops an including file from instantiating the function itself; with an empty
 * first argument the same entry is the definition that emits the code. Both forms expand from one
 * list, so the declared set and the compiled set cannot drift apart. For the linearity vocabulary,
 * Linearity/Instances.hpp uses the `extern` form and Linearity/CheckerInstances.cpp includes that
 * header and then uses the empty one.
 */
#pragma once
// The checker's operations with fixed signatures, declared (`extern`) or instantiated for one
// vocabulary by `QUORLAN_TYPECHECK_DECLARE(extern, B)` and `QUORLAN_TYPECHECK_DECLARE(, B)`, so a
// vocabulary's checker is compiled once, in the .cpp that owns it. The list includes the debug
// forms and meta searches that tests and logs reach from many files.

#include "Compile/Type/Force.hpp"
#include "Compile/Type/Monad.hpp"

// Every name is written from `quorlan::` so that the macro can be used at global scope, which is
// why B must be passed qualified too, as in `quorlan::LinearityBuiltin`. Each entry ends in its
// own semicolon, so a use needs none after it. An entry has to match its template's signature
// exactly, and changing a parameter there means changing it here. The empty form may appear in
// only one .cpp per vocabulary, with the template definitions visible. Keep the backslash on each
// line but the last, and put no `//` comment inside, since it would swallow the lines joined after
// it.
#define QUORLAN_TYPECHECK_DECLARE(EXTERN, B)                                                                          \
  EXTERN template class quorlan::typecheck::TypeChecker<B>;                                                          \
  EXTERN template class quorlan::typecheck::ExprMetaSubst<B>;                                                        \
  EXTERN template class quorlan::typecheck::MetaSubstitution<B>;                                                     \
  EXTERN template std::pair<quorlan::MetaID, quorlan::Expr<B>> quorlan::typecheck::freshMeta<B>(                     \
      quorlan::typecheck::TypeChecker<B>&, const quorlan::Provenance&, const quorlan::Expr<B>&,                      \
      const quorlan::BoundCtx<quorlan::Expr<B>>&);                                                                   \
  EXTERN template void quorlan::typecheck::solveMeta<B>(quorlan::typecheck::TypeChecker<B>&, quorlan::MetaID,        \
                                                        const quorlan::Expr<B>&,                                     \
                                                        const quorlan::BoundCtx<quorlan::Expr<B>>&);                 \
  EXTERN template void quorlan::typecheck::clearMetaCtx<B>(quorlan::typecheck::TypeChecker<B>&);                     \
  EXTERN template void quorlan::typecheck::logUnsolvedUnknowns<B>(quorlan::typecheck::TypeChecker<B>&);              \
  EXTERN template void quorlan::typecheck::addUnificationConstraints<B>(                                             \
      quorlan::typecheck::TypeChecker<B>&,                                                                           \
      const std::vector<quorlan::typecheck::WithCtx<B, quorlan::typecheck::Unify<B>>>&);                             \
  EXTERN template void quorlan::typecheck::addInstanceConstraints<B>(                                                \
      quorlan::typecheck::TypeChecker<B>&,                                                                           \
      const std::vector<quorlan::typecheck::WithCtx<B, quorlan::typecheck::Resolve<B>>>&);                           \
  EXTERN template void quorlan::typecheck::addAuxiliaryInstanceConstraints<B>(                                       \
      quorlan::typecheck::TypeChecker<B>&,                                                                           \
      const std::vector<quorlan::typecheck::WithCtx<B, quorlan::typecheck::Resolve<B>>>&);                           \
  EXTERN template void quorlan::typecheck::addApplicationConstraint<B>(                                              \
      quorlan::typecheck::TypeChecker<B>&, const quorlan::typecheck::WithCtx<B, quorlan::typecheck::InferArgs<B>>&); \
  EXTERN template std::pair<quorlan::Expr<B>, quorlan::Expr<B>>                                                      \
  quorlan::typecheck::createFreshApplicationConstraint<B>(quorlan::typecheck::TypeChecker<B>&,                       \
                                                          const quorlan::BoundCtx<quorlan::Expr<B>>&,                \
                                                          const quorlan::typecheck::ArgInsertionProblem<B>&,         \
                                                          const quorlan::typecheck::MetaSet&);                       \
  EXTERN template std::pair<quorlan::Expr<B>, quorlan::typecheck::WithCtx<B, quorlan::typecheck::Resolve<B>>>        \
  quorlan::typecheck::createDerivedInstanceConstraint<B>(                                                            \
      quorlan::typecheck::TypeChecker<B>&,                                                                           \
      const std::pair<quorlan::typecheck::ConstraintContext<B>, quorlan::typecheck::SharedInstanceOrigin<B>>&,       \
      quorlan::Relevance, const quorlan::Value<B>&);                                                                 \
  EXTERN template quorlan::typecheck::ForceResult<B> quorlan::typecheck::forceExpr<B>(                               \
      quorlan::typecheck::TypeChecker<B>&, const quorlan::Value<B>&);                                                \
  EXTERN template std::pair<quorlan::Value<B>, quorlan::typecheck::MetaSet> quorlan::typecheck::forceHead<B>(        \
      quorlan::typecheck::TypeChecker<B>&, const quorlan::BoundCtx<quorlan::Expr<B>>&, const quorlan::Value<B>&);    \
  EXTERN template void quorlan::typecheck::findMetas<B>(const quorlan::Expr<B>&, quorlan::typecheck::MetaSet&);      \
  EXTERN template void quorlan::typecheck::findMetas<B>(const quorlan::Value<B>&, quorlan::typecheck::MetaSet&);     \
  EXTERN template quorlan::NamedBoundCtx quorlan::typecheck::printingNames<B>(                                       \
      const quorlan::BoundCtx<quorlan::Expr<B>>&);                                                                   \
  EXTERN template std::string quorlan::typecheck::showTypingError<B>(const quorlan::typecheck::TypingError<B>&, int);\
  EXTERN template std::string quorlan::typecheck::showInstanceOrigin<B>(                                             \
      const quorlan::typecheck::InstanceConstraintOrigin<B>&, int);                                                  \
  EXTERN template std::string quorlan::typecheck::showUnificationOrigin<B>(                                          \
      const quorlan::typecheck::UnificationConstraintOrigin<B>&, int);                                               \
  EXTERN template std::string quorlan::typecheck::show<B>(const quorlan::typecheck::ConstraintContext<B>&, int);     \
  EXTERN template std::string quorlan::typecheck::show<B>(const quorlan::typecheck::InstanceGoal<B>&, int);          \
  EXTERN template std::string quorlan::typecheck::show<B>(const quorlan::typecheck::ArgOrigin<B>&, int);             \
  EXTERN template std::string quorlan::typecheck::show<B>(const quorlan::typecheck::CheckingExpr<B>&, int);          \
  EXTERN template std::string quorlan::typecheck::show<B>(const quorlan::typecheck::Unify<B>&, int);                 \
  EXTERN template std::string quorlan::typecheck::show<B>(const quorlan::typecheck::Resolve<B>&, int);               \
  EXTERN template std::string quorlan::typecheck::show<B>(const quorlan::typecheck::ArgInsertionProblem<B>&, int);   \
  EXTERN template std::string quorlan::typecheck::show<B>(const quorlan::typecheck::InferArgs<B>&, int);
