/*
 * Expands to nine explicit instantiations that take a program from expression checking down to the
 * constraint solvers. `checkExpr`, `inferExpr` and `unify` receive a bound context with their
 * terms, while the `run...` solvers receive little more than the checker. The mutable
 * `TypeChecker<B>` passed to each of them is what they share. A translation unit that sees the
 * `extern` form leaves the code to another one, so the form with an empty first argument has to be
 * compiled somewhere in the program or linking fails.
 */
#pragma once
// The checking and solving entry points with fixed signatures, declared (`extern`) or instantiated
// for one vocabulary by `QUORLAN_TYPECHECK_SOLVERS_DECLARE(extern, B)` and
// `QUORLAN_TYPECHECK_SOLVERS_DECLARE(, B)`, so that a vocabulary's checker is compiled once, in the
// .cpp that owns it.

#include "Compile/Type/Bidirectional.hpp"
#include "Compile/Type/Constraint/ApplicationSolver.hpp"
#include "Compile/Type/Constraint/InstanceDefaultSolver.hpp"
#include "Compile/Type/Constraint/InstanceSolver.hpp"
#include "Compile/Type/Constraint/UnificationSolver.hpp"
#include "Compile/Type/System.hpp"

// Use it at global scope: the names are qualified from `quorlan`, and an explicit instantiation
// must stand in a namespace enclosing its template. `B` is pasted as written, so spell it in full
// and without a top-level comma. Each signature must match its template's declaration, so a
// parameter changed there is changed here too. The last line already ends in a semicolon.
#define QUORLAN_TYPECHECK_SOLVERS_DECLARE(EXTERN, B)                                                                \
  EXTERN template quorlan::Expr<B> quorlan::typecheck::checkExpr<B>(                                               \
      quorlan::typecheck::TypeChecker<B>&, const quorlan::BoundCtx<quorlan::Expr<B>>&, quorlan::Relevance,         \
      const quorlan::Expr<B>&, const quorlan::Expr<B>&);                                                           \
  EXTERN template std::pair<quorlan::Expr<B>, quorlan::Expr<B>> quorlan::typecheck::inferExpr<B>(                  \
      quorlan::typecheck::TypeChecker<B>&, const quorlan::BoundCtx<quorlan::Expr<B>>&, quorlan::Relevance,         \
      const quorlan::Expr<B>&);                                                                                    \
  EXTERN template quorlan::typecheck::UnificationResult<B> quorlan::typecheck::unify<B>(                           \
      quorlan::typecheck::TypeChecker<B>&, const quorlan::BoundCtx<quorlan::Expr<B>>&, const quorlan::Value<B>&,   \
      const quorlan::Value<B>&);                                                                                   \
  EXTERN template void quorlan::typecheck::solveUnificationConstraint<B>(                                          \
      quorlan::typecheck::TypeChecker<B>&, const quorlan::typecheck::WithCtx<B, quorlan::typecheck::Unify<B>>&);   \
  EXTERN template void quorlan::typecheck::runUnificationSolver<B>(quorlan::typecheck::TypeChecker<B>&, bool);      \
  EXTERN template void quorlan::typecheck::runApplicationSolver<B>(quorlan::typecheck::TypeChecker<B>&);           \
  EXTERN template void quorlan::typecheck::runInstanceSolver<B>(quorlan::typecheck::TypeChecker<B>&, std::int64_t); \
  EXTERN template bool quorlan::typecheck::addNewInstanceConstraintUsingDefaults<B>(                               \
      quorlan::typecheck::TypeChecker<B>&);                                                                        \
  EXTERN template void quorlan::typecheck::runAuxiliarySolver<B>(quorlan::typecheck::TypeChecker<B>&);
