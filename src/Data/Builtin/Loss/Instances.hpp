/*
 * Keeps the heavy generic templates from being instantiated again in each source file that uses
 * them with `LossBuiltin`. The `extern template` lines promise that the instantiation exists
 * elsewhere, so a declaration without its matching definition shows up as a link error, not a
 * compile error. The long lists are macros that take either the `extern` word or the macro to
 * apply to each entry, so declarations and definitions can be produced from one list and cannot
 * drift apart. The included loss headers supply the traits specialisations these templates need,
 * and must come before the declarations.
 */
#pragma once
// The generic code instantiated for the loss vocabulary, declared here and defined once in
// InstancesCode.cpp (expressions, values, substitution, conversion, read-back, builtin patterns)
// and InstancesEval.cpp (evaluation rules and the normaliser). Included only by loss code.

#include <cstdint>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Normalise/ReusableEvaluator.hpp"
#include "Compile/Type/Irrelevance.hpp"
#include "Data/Builtin/Interface/Eval.hpp"
#include "Data/Builtin/Interface/EvalTensor.hpp"
#include "Data/Builtin/Loss/Access.hpp"
#include "Data/Builtin/Loss/Core.hpp"
#include "Data/Builtin/Loss/Normalisable.hpp"
#include "Data/Builtin/Loss/Primitives.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/ExprSubst.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/Value.hpp"

namespace quorlan {

// Covers the members of the class template as a whole, so users of `Expr<LossBuiltin>` need no
// line per method. Member templates are not included and need their own declarations.
extern template class Expr<LossBuiltin>;
extern template class Value<LossBuiltin>;
extern template class BoundEnv<LossBuiltin>;

// Only the direction from loss to standard builtins is declared, the same direction as the
// `convertBuiltin` specialisations in Core.
extern template Expr<Builtin> convertExprBuiltins<LossBuiltin, Builtin>(const Expr<LossBuiltin>&);

// `extern` is handed over as a macro argument. These lines carry no semicolon of their own, as
// with the macros defined below. Quoting is declared for two pairs, loss with loss and loss with
// standard, because each pair of vocabularies is a separate instantiation.
QUORLAN_NBE_DECLARE(extern, LossBuiltin)
QUORLAN_REUSABLE_EVALUATOR_DECLARE(extern, LossBuiltin)
QUORLAN_QUOTE_DECLARE(extern, LossBuiltin, LossBuiltin)
QUORLAN_QUOTE_DECLARE(extern, LossBuiltin, Builtin)
extern template syntax::GenericProg<Expr<LossBuiltin>> removeIrrelevantCodeFromProg(
    Logger&, const syntax::GenericProg<Expr<LossBuiltin>>&);

// The builtin patterns over loss values that loss code uses. X(name, payload).
#define QUORLAN_LOSS_ACCESS_FUNCTIONS(X, E)             \
  X(E, accessIndexLiteral, std::int64_t)                \
  X(E, accessNatType, Unit)                             \
  X(E, accessNatLiteral, std::int64_t)                  \
  X(E, accessNatTensorLiteral, syntax::Tensor<std::int64_t>) \
  X(E, accessRatTensorLiteral, syntax::Tensor<mpq_class>)    \
  X(E, accessAddNat, Op2Args<E>)                        \
  X(E, accessMulNat, Op2Args<E>)                        \
  X(E, accessNegRatTensor, TensorOp1Args<E>)            \
  X(E, accessAddRatTensor, TensorOp2Args<E>)            \
  X(E, accessMulRatTensor, TensorOp2Args<E>)            \
  X(E, accessSubRatTensor, TensorOp2Args<E>)            \
  X(E, accessDivRatTensor, TensorOp2Args<E>)            \
  X(E, accessMinRatTensor, TensorOp2Args<E>)            \
  X(E, accessMaxRatTensor, TensorOp2Args<E>)            \
  X(E, accessPowRatTensor, TensorOp2Args<E>)            \
  X(E, accessReduceAddRat, TensorOp2Args<E>)            \
  X(E, accessReduceMulRat, TensorOp2Args<E>)            \
  X(E, accessReduceMinRat, TensorOp2Args<E>)            \
  X(E, accessReduceMaxRat, TensorOp2Args<E>)            \
  X(E, accessMapList, MapListArgs<E>)                   \
  X(E, accessFoldList, FoldListArgs<E>)                 \
  X(E, accessStackTensor, StackTensorArgs<E>)           \
  X(E, accessConstTensor, ConstTensorArgs<E>)           \
  X(E, accessAtTensor, AtTensorArgs<E>)                 \
  X(E, accessNil, Arg<E>)                               \
  X(E, accessCons, ConsView<E>)

// Applied to each entry of the list above. The entry `accessNatType, Unit` becomes `extern
// template const Accessor<Value<LossBuiltin>, Unit>& accessNatType<Value<LossBuiltin>>();`. A
// payload with a comma outside parentheses would be split into two macro arguments, so such a type
// needs an alias first.
#define QUORLAN_LOSS_ACCESS_EXTERN(E, name, Payload) extern template const Accessor<E, Payload>& name<E>();
// Differs from the macro above only in lacking `extern`, which turns the declaration into the
// definition. It must be expanded in just one source file, since a program may hold only one
// explicit instantiation definition of each.
#define QUORLAN_LOSS_ACCESS_DEFINE(E, name, Payload) template const Accessor<E, Payload>& name<E>();
// Here the `extern` word itself is the parameter, and an empty argument yields definitions. The
// commas in the return types do no harm, because they stand in the macro body and not in an
// argument.
#define QUORLAN_LOSS_LIST_WALKS(EXTERN, E)                                                 \
  EXTERN template std::optional<std::int64_t> getDim<E>(const E&);                      \
  EXTERN template std::variant<std::vector<E>, E> getDimsExprs<E>(const E&);            \
  EXTERN template std::optional<std::vector<std::int64_t>> getDims<E>(const E&);        \
  EXTERN template E mkListExpr<E>(const E&, const std::vector<E>&);                     \
  EXTERN template E mkDims<E>(const std::vector<std::int64_t>&);

// Both lists are expanded for values only, so the patterns over `Expr<LossBuiltin>` are not
// covered by these declarations. A pattern newly used on loss values belongs in the list, which
// then serves declaration and definition alike.
QUORLAN_LOSS_ACCESS_FUNCTIONS(QUORLAN_LOSS_ACCESS_EXTERN, Value<LossBuiltin>)
QUORLAN_LOSS_LIST_WALKS(extern, Value<LossBuiltin>)

}  // namespace quorlan

namespace quorlan {

// The evaluation rules the loss vocabulary's schemes use: natural arithmetic, lists, and the
// rational subset of the tensor rules (no boolean, vector, iteration or foreach rule applies).
#define QUORLAN_LOSS_EVAL_DECLARE(EXTERN, B)                                                                      \
  EXTERN template Value<B> evalAddNat<B>(Logger&, const Op2Args<Value<B>>&);                                     \
  EXTERN template Value<B> evalMulNat<B>(Logger&, const Op2Args<Value<B>>&);                                     \
  EXTERN template Value<B> evalMapList<B>(Logger&, const EvalApp<B>&, const MapListArgs<Value<B>>&);             \
  EXTERN template Value<B> evalFoldList<B>(Logger&, const EvalApp<B>&, const FoldListArgs<Value<B>>&);           \
  EXTERN template Value<B> evalNegRatTensor<B>(Logger&, const TensorOp1Args<Value<B>>&);                          \
  EXTERN template Value<B> evalAddRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                          \
  EXTERN template Value<B> evalSubRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                          \
  EXTERN template Value<B> evalMulRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                          \
  EXTERN template Value<B> evalDivRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                          \
  EXTERN template Value<B> evalMinRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                          \
  EXTERN template Value<B> evalMaxRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                          \
  EXTERN template Value<B> evalPowRat<B>(Logger&, const TensorOp2Args<Value<B>>&);                                \
  EXTERN template Value<B> evalReduceAddRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                    \
  EXTERN template Value<B> evalReduceMulRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                    \
  EXTERN template Value<B> evalReduceMinRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                    \
  EXTERN template Value<B> evalReduceMaxRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                    \
  EXTERN template Value<B> evalStackTensorWithPrimitives<B>(Logger&, const std::vector<TensorLiteralAccessor<B>>&, \
                                                            const StackTensorArgs<Value<B>>&);                     \
  EXTERN template Value<B> evalConstTensor<B>(Logger&, const ConstTensorArgs<Value<B>>&);                         \
  EXTERN template Value<B> evalAtTensor<B>(Logger&, const AtTensorArgs<Value<B>>&);

// Each signature must match its template exactly, or this expansion fails to compile. A changed
// parameter in an evaluation rule therefore has to be repeated in the list; note that the two list
// rules also take an `EvalApp<B>`, and the stacking rule a vector of literal accessors.
// `SearchRatTensor` has no entry because it never reduces.
QUORLAN_LOSS_EVAL_DECLARE(extern, LossBuiltin)

}  // namespace quorlan
