/*
 * Turns the field layouts of Args.hpp into code that reads a record from a spine and writes it
 * back. Each field descriptor is an empty type that selects a readField or writeField overload, so
 * the work per field is settled at compile time. Reading checks the length once and then builds
 * the record from all fields; writing reserves the exact size and then appends field by field. A
 * new kind of descriptor needs a FieldInfo specialisation and both overloads.
 */
#pragma once
// Definitions of the argument records' spine conversions; included only by the files that
// instantiate them for a vocabulary.

#include <cstddef>
#include <utility>

#include "Data/Builtin/Interface/Args.hpp"

namespace quorlan {

namespace args {

// Left undefined, so a descriptor without a specialisation fails to compile instead of being
// counted wrongly in read.
template <class F>
struct FieldInfo;
template <auto M>
struct FieldInfo<ArgField<M>> {
  static constexpr bool isList = false;
};
template <auto M>
struct FieldInfo<ExprField<M>> {
  static constexpr bool isList = false;
};
template <auto M, syntax::Relevance Rel>
struct FieldInfo<ImplicitExprField<M, Rel>> {
  static constexpr bool isList = false;
};
template <auto M>
struct FieldInfo<ListField<M>> {
  static constexpr bool isList = true;
};

// Reading: field k of a layout takes spine element k (a list field, always last, takes the
// elements from k on).
template <class E, auto M>
const Arg<E>& readField(ArgField<M>, const ArgList<E>& spine, std::size_t k) {
  // The index is unchecked here and in the overloads below; read has already compared the spine's
  // length with the layout.
  return spine[k];
}
template <class E, auto M>
const E& readField(ExprField<M>, const ArgList<E>& spine, std::size_t k) {
  return spine[k].expr;
}
template <class E, auto M, syntax::Relevance Rel>
const E& readField(ImplicitExprField<M, Rel>, const ArgList<E>& spine, std::size_t k) {
  // The element's visibility and relevance are dropped here; writeField sets them again from the
  // descriptor.
  return spine[k].expr;
}
template <class E, auto M>
std::vector<E> readField(ListField<M>, const ArgList<E>& spine, std::size_t k) {
  std::vector<E> rest;
  // Cannot wrap below zero: the list field is last, so k equals the number of fixed fields, and
  // read has ensured at least that many elements. With equality the list is empty.
  rest.reserve(spine.size() - k);
  for (; k < spine.size(); ++k) rest.push_back(spine[k].expr);
  return rest;
}

// Copies the whole element, so its provenance, visibility and relevance survive a read followed by
// a write.
template <class E, class R, auto M>
void writeField(ArgField<M>, const R& r, ArgList<E>& out) {
  out.push_back(r.*M);
}
template <class E, class R, auto M>
void writeField(ExprField<M>, const R& r, ArgList<E>& out) {
  // As `syntax::explicitArg`, built in place.
  out.emplace_back(syntax::noProvenance, syntax::Explicit, syntax::Relevant, r.*M);
}
template <class E, class R, auto M, syntax::Relevance Rel>
void writeField(ImplicitExprField<M, Rel>, const R& r, ArgList<E>& out) {
  // The library's implicit-argument builder gives the visibility; only the relevance differs.
  Arg<E> a = syntax::implicit1(r.*M);
  // Overrides the builder's relevance before the argument is stored: Irrelevant for vecLitDim, for
  // example.
  a.relevance = Rel;
  out.push_back(std::move(a));
}
template <class E, class R, auto M>
void writeField(ListField<M>, const R& r, ArgList<E>& out) {
  // An empty list appends nothing, which read accepts as a spine holding just the fixed fields.
  for (const E& e : r.*M) out.emplace_back(syntax::noProvenance, syntax::Explicit, syntax::Relevant, e);
}

// The values initialise the record's members by position, so a layout must list its fields in
// declaration order. Swapping two fields of the same type would still compile and would exchange
// their values.
template <class R, class E, class... F, std::size_t... K>
std::optional<R> readAt(const ArgList<E>& spine, std::index_sequence<K...>) {
  // The record is built in the optional itself: moving a record moves every argument again.
  return std::optional<R>(std::in_place, readField<E>(F{}, spine, K)...);
}

template <class R, class E, class... F>
std::optional<R> read(Layout<F...>, const ArgList<E>& spine) {
  // For StackTensorArgs fixed is 3 and hasList is true: a spine of 2 gives nothing, 3 gives an
  // empty stackElements, and 5 gives two elements. For AtTensorArgs only a length of 5 passes.
  constexpr std::size_t fixed = (std::size_t{0} + ... + (FieldInfo<F>::isList ? 0 : 1));
  constexpr bool hasList = (false || ... || FieldInfo<F>::isList);
  if (hasList ? spine.size() < fixed : spine.size() != fixed) return std::nullopt;
  return readAt<R, E, F...>(spine, std::index_sequence_for<F...>{});
}

// The number of spine entries a field writes.
template <class R, class F>
std::size_t fieldWidth(F, const R&) {
  return 1;
}
// More specialised than the general overload, so it is chosen for list fields.
template <class R, auto M>
std::size_t fieldWidth(ListField<M>, const R& r) {
  return (r.*M).size();
}

template <class R, class E, class... F>
ArgList<E> write(Layout<F...>, const R& r) {
  ArgList<E> out;
  // The widths equal what writeField appends, so the vector does not grow again: VecLitArgs with
  // three elements reserves 1 + 1 + 3 = 5. The comma fold after it runs left to right, which keeps
  // the spine in field order.
  out.reserve((std::size_t{0} + ... + fieldWidth(F{}, r)));
  (writeField<E>(F{}, r, out), ...);
  return out;
}

}  // namespace args

template <ArgsRecord R>
std::optional<R> IsArgs<R>::readSpine(const ArgList<E>& spine) {
  // The layout object is empty and serves only to let the field descriptors be deduced.
  return args::read<R, E>(typename ArgsLayout<R>::Fields{}, spine);
}

template <ArgsRecord R>
ArgList<typename IsArgs<R>::E> IsArgs<R>::writeSpine(const R& record) {
  return args::write<R, E>(typename ArgsLayout<R>::Fields{}, record);
}

template <ArgsRecord R>
const Accessor<ArgList<typename IsArgs<R>::E>, R>& IsArgs<R>::accessSpine() {
  // Built on the first call, once per record kind, and kept until the program ends, so callers may
  // hold the reference.
  static const Accessor<ArgList<E>, R> accessor{[](const ArgList<E>& spine) { return readSpine(spine); },
                                                [](const R& record) { return writeSpine(record); }};
  return accessor;
}

// Instantiates `IsArgs` for every record kind over one expression kind.
#define QUORLAN_INSTANTIATE_ARGS(E)                \
  template struct IsArgs<Op1Args<E>>;             \
  template struct IsArgs<Op2Args<E>>;             \
  template struct IsArgs<IndexComparisonArgs<E>>; \
  template struct IsArgs<VectorOp1Args<E>>;       \
  template struct IsArgs<TensorOp1Args<E>>;       \
  template struct IsArgs<TensorOp2Args<E>>;       \
  template struct IsArgs<IfArgs<E>>;              \
  template struct IsArgs<VecLitArgs<E>>;          \
  template struct IsArgs<AtVectorArgs<E>>;        \
  template struct IsArgs<AtTensorArgs<E>>;        \
  template struct IsArgs<ConstTensorArgs<E>>;     \
  template struct IsArgs<StackTensorArgs<E>>;     \
  template struct IsArgs<ForeachTensorArgs<E>>;   \
  template struct IsArgs<ForeachVectorArgs<E>>;   \
  template struct IsArgs<FromNatToSimpleArgs<E>>; \
  template struct IsArgs<FromNatToIndexArgs<E>>;  \
  template struct IsArgs<MapListArgs<E>>;         \
  template struct IsArgs<FoldListArgs<E>>;        \
  template struct IsArgs<VectorToListArgs<E>>;    \
  template struct IsArgs<IterateArgs<E>>;         \
  template struct IsArgs<NetworkAppArgs<E>>;

}  // namespace quorlan
