#pragma once
// Natural-in-domain constraints of the standard vocabulary: `NatInDomainConstraint x T` states
// that the natural literal x fits into the type T. A literal fits into `Nat` and into the rational
// scalar always, and into `Index m` exactly when it is below m.

#include <cstdint>
#include <optional>
#include <vector>

#include "Compile/Type/Core.hpp"
#include "Compile/Type/Monad/Class.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan::typecheck {

// What is known of an index size: the metas it depends on, and a lower bound of its value that
// holds whatever those metas become. The bound saturates at the largest 64-bit integer.
struct IndexSizeBound {
  MetaSet metas;
  std::int64_t lowerBound = 0;
};

// The bound of a size built from metas, natural literals, declared names (counted as 0) and
// natural additions; nothing when the size holds any other form. Additions are followed with a
// work list, so a long chain of them needs no deep recursion.
std::optional<IndexSizeBound> analyseIndexSize(const Value<Builtin>& size);

// One step on a stored natural-in-domain constraint: solved (its meta receives the unit literal),
// stored again blocked on the metas it waits for, or a typing error (`FailedIndexConstraintTooBig`,
// `FailedIndexConstraintUnknown`). A constraint of any other shape is the developer error
// "Malformed auxiliary constraint:".
void solveIndexConstraint(TypeChecker<Builtin>& tc, const WithCtx<Builtin, Resolve<Builtin>>& constraint);

// Fixes the size of every constraint at an index type to one more than its natural argument, by
// storing a unification of the size with that value; the constraints stay stored. True when at
// least one was defaulted. Raises nothing: a constraint whose type is not (yet) an index type is
// left alone.
bool solveDefaultIndexConstraints(TypeChecker<Builtin>& tc,
                                  const std::vector<WithCtx<Builtin, Resolve<Builtin>>>& constraints);

}  // namespace quorlan::typecheck
