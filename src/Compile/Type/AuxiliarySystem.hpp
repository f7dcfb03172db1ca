#pragma once
// What the auxiliary type systems (linearity, polarity) share: the conversion of a prepared
// standard program into the auxiliary vocabulary, and the restriction of declaration types.
// The definitions are in AuxiliarySystemImpl.hpp, instantiated in each vocabulary's own .cpp; this
// header holds no template definition, so it is cheap to include.
//
// The conversion rebuilds the expression with one builtin walk; every standard builtin occurrence,
// with its (already converted) arguments, becomes:
//   - a constructor c: the vocabulary's constructor c applied to the arguments;
//   - `StackTensor` and `VectorLiteral`: the builtin applied to one extra first argument, the
//     implicit, relevant natural literal k (k the number of arguments, no provenance), then the
//     arguments; without it nothing would fix the size their typing rule iterates over;
//   - any other function f: the vocabulary's function f applied to the arguments;
//   - `UnitType`, `BoolType`, `IndexType`, `NatType`, `RatType`: what the vocabulary's base-type
//     rule gives (a constant or a fresh meta); the arguments are dropped;
//   - `ListType`, `VectorType`, `TensorType`: the one argument, the element type; with any other
//     number of arguments the abort `monomorphisationError`, as for a cast, a type class, a
//     type-class operation or `NatInDomainConstraint`;
//   - a derived function: the free variable of its identifier applied to the arguments.
// So the program must have been prepared (`prepareForAuxiliaryRecheck`).
//
// The restriction: a parameter or a dataset is unified with the vocabulary's lowest value (first)
// and its type (second); a property is left alone; a network is the vocabulary's own business. The
// unifications are made at the declaration's position in the empty bound context with the origin
// `CheckingInstanceType (InstanceTypeRestrictionOrigin (TypeRestrictionOrigin ...))`, so that a
// failure names the declaration.
//
// Records: the metas their field types keep after the record's solve are settled to the lowest
// value (`settleAuxiliaryRecordFieldTypes`, the systems' `settleRecordFieldTypes`).

#include <functional>
#include <utility>

#include "Compile/Type/Monad.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan::typecheck {

// The replacement of a standard base type (unit, bool, index, natural, rational) at a position.
template <Vocabulary B>
using AuxiliaryBaseTypeRule = Expr<B> (*)(TypeChecker<B>&, const Provenance&, const syntax::BuiltinType&);

// The standard expression in vocabulary B (requires `BuiltinHasStandardData<B>` and
// `BuiltinHasNatLiterals<B>`).
template <Vocabulary B>
Expr<B> convertToAuxiliaryVocabulary(TypeChecker<B>& tc, AuxiliaryBaseTypeRule<B> baseType, const Expr<Builtin>& e);

// One unification between `first` and `second` with the restriction origin of the declaration,
// handed to the unification solver at once.
template <Vocabulary B>
void unifyForRestriction(TypeChecker<B>& tc, const RestrictedDecl& sort, const std::pair<Identifier, Provenance>& decl,
                         const Expr<B>& type, const Expr<B>& first, const Expr<B>& second);

// The shared restriction: parameters and datasets unified with `lowest` at the declaration's
// position, properties unchanged, networks handed to `restrictNetwork` (whose result is returned).
template <Vocabulary B>
Expr<B> restrictAuxiliaryDeclType(TypeChecker<B>& tc, const RestrictedDecl& sort,
                                  const std::pair<Identifier, Provenance>& decl, const Expr<B>& type,
                                  const std::function<Expr<B>(const Provenance&)>& lowest,
                                  const std::function<Expr<B>()>& restrictNetwork);

// Every meta still unsolved in the record's field types (fresh metas of the converted base types
// that no use inside the record fixed) unified with `lowest` at the meta's position, the field
// named in the origin. A record is neither restricted nor generalised, so without this every
// record would end its check with unsolved metas; its fields are then read as parameters are.
template <Vocabulary B>
void settleAuxiliaryRecordFieldTypes(TypeChecker<B>& tc, const syntax::DefRecord<Expr<B>>& record,
                                     const std::function<Expr<B>(const Provenance&)>& lowest);

}  // namespace quorlan::typecheck
