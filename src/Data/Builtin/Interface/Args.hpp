#pragma once
// Argument records: the named arguments of each family of builtin operations, read from and
// written to a spine (a list of `Arg`). One record definition serves expressions and values alike:
// each record is a template over the expression kind E.
//
// Field kinds:
// - argument field (`Arg<E>`): the whole spine element, provenance, visibility and relevance kept;
// - expression field (`E`): the element's expression; written back as an explicit, relevant
//   argument without provenance, except the four first-dimension fields written as implicit
//   arguments (`vecLitDim` irrelevant; `stackFirstDim`, `foreachTensorFirstDim` and
//   `foreachVectorDim` relevant), always with the syntax library's implicit-argument visibility;
// - expression-list field (`std::vector<E>`): the expressions of all remaining elements.
//
// Reading tests the spine's length and nothing else (not visibility, relevance or provenance): a
// record without a list field needs exactly as many elements as it has fields, a record with one
// at least as many as its other fields. A spine of the wrong length gives no record.
//
// `IsArgs<R>` converts between spines and a record kind R:
//   IsArgs<R>::readSpine(spine) -> std::optional<R>
//   IsArgs<R>::writeSpine(record) -> spine
//   IsArgs<R>::accessSpine() -> the two as one constant `Accessor`.
// Its definitions are in ArgsImpl.hpp, instantiated for the standard vocabulary's expressions and
// values in Args.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Data/Builtin/Interface/Accessor.hpp"
#include "Data/Hashing.hpp"
#include "Syntax/Arg.hpp"
#include "Syntax/Visibility.hpp"

namespace quorlan {

using syntax::Arg;

template <class E>
using ArgList = std::vector<Arg<E>>;

// ---- The records, fields in spine order ---------------------------------------------------------

template <class E>
struct Op1Args {
  E op1Arg;
};

template <class E>
struct Op2Args {
  E op2Arg1;
  E op2Arg2;
};

template <class E>
struct IndexComparisonArgs {
  Arg<E> indexCompSize1;
  Arg<E> indexCompSize2;
  E indexCompArg1;
  E indexCompArg2;
};

template <class E>
struct VectorOp1Args {
  Arg<E> vectorOp1Dim;
  E vectorOp1Arg;
};

template <class E>
struct TensorOp1Args {
  Arg<E> tensorOp1Dims;
  E tensorOp1Arg;
};

// Also the reductions: the dimensions, the start value, the tensor reduced.
template <class E>
struct TensorOp2Args {
  Arg<E> tensorOp2Dims;
  E tensorOp2Arg1;
  E tensorOp2Arg2;
};

template <class E>
struct IfArgs {
  Arg<E> ifType;
  E ifCond;
  E ifArg1;
  E ifArg2;
};

template <class E>
struct VecLitArgs {
  Arg<E> vecLitType;
  E vecLitDim;  // written implicit, irrelevant
  std::vector<E> vecLitElements;
};

template <class E>
struct AtVectorArgs {
  Arg<E> atType;
  Arg<E> atDim;
  E atVector;
  E atIndex;
};

template <class E>
struct AtTensorArgs {
  Arg<E> atType;
  Arg<E> atFirstDim;
  Arg<E> atRemainingDims;
  E atTensor;
  E atIndex;
};

template <class E>
struct ConstTensorArgs {
  Arg<E> constType;
  E constValue;
  E constDims;
};

template <class E>
struct StackTensorArgs {
  Arg<E> stackType;
  E stackFirstDim;  // written implicit, relevant
  Arg<E> stackRemainingDims;
  std::vector<E> stackElements;
};

template <class E>
struct ForeachTensorArgs {
  Arg<E> foreachTensorType;
  E foreachTensorFirstDim;  // written implicit, relevant
  Arg<E> foreachTensorRemainingDims;
  E foreachTensorFn;
};

template <class E>
struct ForeachVectorArgs {
  Arg<E> foreachVectorType;
  E foreachVectorDim;  // written implicit, relevant
  E foreachVectorFn;
};

// The operand first, the domain argument last.
template <class E>
struct FromNatToSimpleArgs {
  E fromNatArg;
  Arg<E> fromNatInDomain;
};

template <class E>
struct FromNatToIndexArgs {
  Arg<E> indexSize;
  E fromNatArg;
  Arg<E> fromNatInDomain;
};

template <class E>
struct MapListArgs {
  Arg<E> mapListInputType;
  Arg<E> mapListOutputType;
  E mapListFun;
  E mapListList;
};

template <class E>
struct FoldListArgs {
  Arg<E> foldListInputType;
  Arg<E> foldListOutputType;
  E foldListFun;
  E foldListDefault;
  E foldListList;
};

template <class E>
struct VectorToListArgs {
  Arg<E> vectorToListElementType;
  Arg<E> vectorToListSize;
  std::vector<E> vectorToListArgs;
};

template <class E>
struct IterateArgs {
  Arg<E> iterateElementType;
  E iterateFn;
  E iterateTimes;
  E iterateStart;
};

template <class E>
struct NetworkAppArgs {
  E networkAppArg;
};

// ---- Layouts --------------------------------------------------------------------------------------

namespace args {
// Field descriptors, by member pointer.
template <auto Member>
struct ArgField {};
template <auto Member>
struct ExprField {};
template <auto Member, syntax::Relevance R>
struct ImplicitExprField {};
template <auto Member>
struct ListField {};  // only ever last

template <class... Fields>
struct Layout {};
}  // namespace args

// `ArgsLayout<R>` gives a record kind's expression kind and its fields in spine order.
template <class R>
struct ArgsLayout;

#define QUORLAN_ARGS_LAYOUT(Record, ...)     \
  template <class E>                         \
  struct ArgsLayout<Record<E>> {             \
    using Expr = E;                          \
    using R = Record<E>;                     \
    using Fields = args::Layout<__VA_ARGS__>; \
  };

QUORLAN_ARGS_LAYOUT(Op1Args, args::ExprField<&R::op1Arg>)
QUORLAN_ARGS_LAYOUT(Op2Args, args::ExprField<&R::op2Arg1>, args::ExprField<&R::op2Arg2>)
QUORLAN_ARGS_LAYOUT(IndexComparisonArgs, args::ArgField<&R::indexCompSize1>, args::ArgField<&R::indexCompSize2>,
                    args::ExprField<&R::indexCompArg1>, args::ExprField<&R::indexCompArg2>)
QUORLAN_ARGS_LAYOUT(VectorOp1Args, args::ArgField<&R::vectorOp1Dim>, args::ExprField<&R::vectorOp1Arg>)
QUORLAN_ARGS_LAYOUT(TensorOp1Args, args::ArgField<&R::tensorOp1Dims>, args::ExprField<&R::tensorOp1Arg>)
QUORLAN_ARGS_LAYOUT(TensorOp2Args, args::ArgField<&R::tensorOp2Dims>, args::ExprField<&R::tensorOp2Arg1>,
                    args::ExprField<&R::tensorOp2Arg2>)
QUORLAN_ARGS_LAYOUT(IfArgs, args::ArgField<&R::ifType>, args::ExprField<&R::ifCond>, args::ExprField<&R::ifArg1>,
                    args::ExprField<&R::ifArg2>)
QUORLAN_ARGS_LAYOUT(VecLitArgs, args::ArgField<&R::vecLitType>,
                    args::ImplicitExprField<&R::vecLitDim, syntax::Irrelevant>,
                    args::ListField<&R::vecLitElements>)
QUORLAN_ARGS_LAYOUT(AtVectorArgs, args::ArgField<&R::atType>, args::ArgField<&R::atDim>,
                    args::ExprField<&R::atVector>, args::ExprField<&R::atIndex>)
QUORLAN_ARGS_LAYOUT(AtTensorArgs, args::ArgField<&R::atType>, args::ArgField<&R::atFirstDim>,
                    args::ArgField<&R::atRemainingDims>, args::ExprField<&R::atTensor>,
                    args::ExprField<&R::atIndex>)
QUORLAN_ARGS_LAYOUT(ConstTensorArgs, args::ArgField<&R::constType>, args::ExprField<&R::constValue>,
                    args::ExprField<&R::constDims>)
QUORLAN_ARGS_LAYOUT(StackTensorArgs, args::ArgField<&R::stackType>,
                    args::ImplicitExprField<&R::stackFirstDim, syntax::Relevant>,
                    args::ArgField<&R::stackRemainingDims>, args::ListField<&R::stackElements>)
QUORLAN_ARGS_LAYOUT(ForeachTensorArgs, args::ArgField<&R::foreachTensorType>,
                    args::ImplicitExprField<&R::foreachTensorFirstDim, syntax::Relevant>,
                    args::ArgField<&R::foreachTensorRemainingDims>, args::ExprField<&R::foreachTensorFn>)
QUORLAN_ARGS_LAYOUT(ForeachVectorArgs, args::ArgField<&R::foreachVectorType>,
                    args::ImplicitExprField<&R::foreachVectorDim, syntax::Relevant>,
                    args::ExprField<&R::foreachVectorFn>)
QUORLAN_ARGS_LAYOUT(FromNatToSimpleArgs, args::ExprField<&R::fromNatArg>, args::ArgField<&R::fromNatInDomain>)
QUORLAN_ARGS_LAYOUT(FromNatToIndexArgs, args::ArgField<&R::indexSize>, args::ExprField<&R::fromNatArg>,
                    args::ArgField<&R::fromNatInDomain>)
QUORLAN_ARGS_LAYOUT(MapListArgs, args::ArgField<&R::mapListInputType>, args::ArgField<&R::mapListOutputType>,
                    args::ExprField<&R::mapListFun>, args::ExprField<&R::mapListList>)
QUORLAN_ARGS_LAYOUT(FoldListArgs, args::ArgField<&R::foldListInputType>, args::ArgField<&R::foldListOutputType>,
                    args::ExprField<&R::foldListFun>, args::ExprField<&R::foldListDefault>,
                    args::ExprField<&R::foldListList>)
QUORLAN_ARGS_LAYOUT(VectorToListArgs, args::ArgField<&R::vectorToListElementType>,
                    args::ArgField<&R::vectorToListSize>, args::ListField<&R::vectorToListArgs>)
QUORLAN_ARGS_LAYOUT(IterateArgs, args::ArgField<&R::iterateElementType>, args::ExprField<&R::iterateFn>,
                    args::ExprField<&R::iterateTimes>, args::ExprField<&R::iterateStart>)
QUORLAN_ARGS_LAYOUT(NetworkAppArgs, args::ExprField<&R::networkAppArg>)

#undef QUORLAN_ARGS_LAYOUT

template <class R>
concept ArgsRecord = requires { typename ArgsLayout<R>::Fields; };

template <ArgsRecord R>
using ArgsExpr = typename ArgsLayout<R>::Expr;

// ---- IsArgs -----------------------------------------------------------------------------------

template <ArgsRecord R>
struct IsArgs {
  using E = ArgsExpr<R>;

  // The record, or nothing for a spine of the wrong length.
  static std::optional<R> readSpine(const ArgList<E>& spine);
  // One element per field in field order (a list field gives one per expression).
  static ArgList<E> writeSpine(const R& record);
  // `readSpine` and `writeSpine` as one constant accessor.
  static const Accessor<ArgList<E>, R>& accessSpine();
};

template <ArgsRecord R>
const Accessor<ArgList<ArgsExpr<R>>, R>& accessSpine() {
  return IsArgs<R>::accessSpine();
}

// ---- NetworkAppArgs: equality, display, hashing ------------------------------------------------

template <class E>
  requires std::equality_comparable<E>
bool operator==(const NetworkAppArgs<E>& a, const NetworkAppArgs<E>& b) {
  return a.networkAppArg == b.networkAppArg;
}

// "NetworkAppArgs {networkAppArg = " x "}", x shown at precedence 0 by `show(x, 0)`; parenthesised
// at precedence 11 and above.
template <class E, class Show>
std::string showNetworkAppArgs(const NetworkAppArgs<E>& r, Show&& show, int prec = 0) {
  std::string out = "NetworkAppArgs {networkAppArg = " + show(r.networkAppArg, 0) + "}";
  return prec >= 11 ? "(" + out + ")" : out;
}

// "[r1,r2]", each record at precedence 0.
template <class E, class Show>
std::string showNetworkAppArgsList(const std::vector<NetworkAppArgs<E>>& rs, Show&& show) {
  std::string out = "[";
  for (std::size_t i = 0; i < rs.size(); ++i) {
    if (i > 0) out += ",";
    out += showNetworkAppArgs(rs[i], show, 0);
  }
  return out + "]";
}

// A record hashes exactly as its expression, salted or not.
template <class E>
void hashInto(Hasher& h, const NetworkAppArgs<E>& r) {
  hashInto(h, r.networkAppArg);
}
template <class E>
std::uint64_t hash(const NetworkAppArgs<E>& r) {
  return hash(r.networkAppArg);
}

}  // namespace quorlan
