#pragma once
// The debug forms of elimination and reconstruction: assertions, their boolean structures, bounds
// and compilation steps, with variables shown by their names in a context.

#include <string>
#include <vector>

#include "Backend/Queries/ConstraintSearch.hpp"
#include "Compile/Context/Bound.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

// The names of a newest-first list of names.
NamedBoundCtx namedCtxOf(const std::vector<std::string>& newestFirst);

// The variable at `lv` printed with the names, as its bound variable in external syntax.
platform::Doc prettyVariableWithNames(const NamedBoundCtx& names, Lv lv);
platform::Doc prettyLinearExprInCtx(const NamedBoundCtx& names, const TensorLinearExpr& e);
// "<expression> <relation> 0".
platform::Doc prettyAssertionInCtx(const NamedBoundCtx& names, const TensorAssertion& a);
// "True" or "False" when decided; the structure's layout otherwise.
platform::Doc prettyAssertionsInCtx(const NamedBoundCtx& names, const MaybeTrivialAssertions& e);
platform::Doc prettyBoundsInCtx(const NamedBoundCtx& names, const TensorBounds& bounds);
platform::Doc prettyStepInCtx(const NamedBoundCtx& names, const CompilationStep& step);
// The tensor with its rationals in their printed form.
platform::Doc prettyRationalTensor(const RationalTensor& t);

}  // namespace quorlan
