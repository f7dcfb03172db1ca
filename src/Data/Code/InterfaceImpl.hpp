/*
 * Recognises and builds builtin applications such as nil, cons and the rational tensor quantifier,
 * and walks the lists made of them. Each pattern is an accessor with two lambdas, one taking an
 * expression apart into a view and one rebuilding it through mkBuiltin. getDimsExprs peels cons
 * cells until it meets nil, getDims adds a literal test for each element, and mkListExpr and
 * mkDims build in the other direction.
 */
#pragma once
// Definitions of the access functions and list walks of Interface.hpp; included only by the files
// that instantiate them for an expression kind.

#include "Data/Code/Interface.hpp"

namespace quorlan {

namespace detail {

template <HasBuiltinConstructor E>
Accessor<E, QuantifyRatTensorView<E>> quantifyRatTensorAccessor() {
  using B = BuiltinOf<E>;
  const Accessor<B, Quantifier>& op = accessQuantifyRatTensorBuiltin<B>();
  return {[&op](const E& e) -> std::optional<QuantifyRatTensorView<E>> {
            auto v = HasBuiltinConstructorTraits<E>::view(e);
            if (!v) return std::nullopt;
            std::optional<Quantifier> q = op.getExpr(*v->builtin);
            // Only the operator applied to exactly two arguments matches. The size is tested
            // before the spine is indexed, so a partial application gives nullopt instead of a
            // read past the end.
            if (!q || v->spine->size() != 2) return std::nullopt;
            return QuantifyRatTensorView<E>{*q, (*v->spine)[0], (*v->spine)[1].expr};
          },
          [&op](const QuantifyRatTensorView<E>& x) {
            // The dimensions go back as the Arg that was matched, but the view keeps only the
            // body's expression, so the body is rebuilt as an explicit argument.
            return mkBuiltin<E>(op, x.quantifier, ArgList<E>{x.dims, syntax::explicitArg(x.body)});
          }};
}

template <HasBuiltinConstructor E>
Accessor<E, Arg<E>> nilAccessor() {
  using B = BuiltinOf<E>;
  const Accessor<B, Unit>& op = accessNilBuiltin<B>();
  return {[&op](const E& e) -> std::optional<Arg<E>> {
            auto v = HasBuiltinConstructorTraits<E>::view(e);
            // One argument, the element type, is the complete form. The whole Arg is returned so
            // that the builder can put it back unchanged.
            if (!v || !op.getExpr(*v->builtin) || v->spine->size() != 1) return std::nullopt;
            return v->spine->front();
          },
          [&op](const Arg<E>& elemType) { return mkBuiltin<E>(op, unit, ArgList<E>{elemType}); }};
}

template <HasBuiltinConstructor E>
Accessor<E, ConsView<E>> consAccessor() {
  using B = BuiltinOf<E>;
  const Accessor<B, Unit>& op = accessConsBuiltin<B>();
  return {[&op](const E& e) -> std::optional<ConsView<E>> {
            auto v = HasBuiltinConstructorTraits<E>::view(e);
            // The arguments are element type, head and tail, in that order. A cons still waiting
            // for its tail has a spine of 2 and does not match.
            if (!v || !op.getExpr(*v->builtin) || v->spine->size() != 3) return std::nullopt;
            const ArgList<E>& s = *v->spine;
            return ConsView<E>{s[0], s[1].expr, s[2].expr};
          },
          [&op](const ConsView<E>& c) {
            return mkBuiltin<E>(op, unit,
                                ArgList<E>{c.elemType, syntax::explicitArg(c.head), syntax::explicitArg(c.tail)});
          }};
}

}  // namespace detail

// The vocabulary's operation accessors are constants that live as long as the program, so the views
// above may hold them by reference.

#define QUORLAN_DEFINE_ACCESS_FUNCTION(name, Capability, Payload, ...) \
  template <HasBuiltinConstructor E>                                  \
    requires Capability<BuiltinOf<E>>                                 \
  const Accessor<E, Payload>& name() {                                \
    static const Accessor<E, Payload> accessor = __VA_ARGS__;         \
    return accessor;                                                  \
  }

// Each expansion keeps its accessor in a function-local static, built on the first call, so later
// calls return a reference to the same object. The initializer arrives as variadic arguments
// because it may contain commas.
QUORLAN_ACCESS_FUNCTIONS(QUORLAN_DEFINE_ACCESS_FUNCTION)

#undef QUORLAN_DEFINE_ACCESS_FUNCTION

template <HasBuiltinConstructor E>
  requires BuiltinHasNatLiterals<BuiltinOf<E>>
std::optional<std::int64_t> getDim(const E& e) {
  return matchINatLiteral(e);
}

// Gives alternative 0 with the elements when the list ends in nil, otherwise alternative 1 with
// the first tail that is neither nil nor cons. For 2 :: 3 :: xs the result is xs alone; the heads
// 2 and 3 are dropped.
template <HasBuiltinConstructor E>
  requires BuiltinHasListLiterals<BuiltinOf<E>>
std::variant<std::vector<E>, E> getDimsExprs(const E& e) {
  std::vector<E> elements;
  E cur = e;
  while (!matchINil(cur)) {
    std::optional<ConsView<E>> cell = matchICons(cur);
    if (!cell) return std::variant<std::vector<E>, E>{std::in_place_index<1>, std::move(cur)};
    elements.push_back(std::move(cell->head));
    cur = std::move(cell->tail);
  }
  return std::variant<std::vector<E>, E>{std::in_place_index<0>, std::move(elements)};
}

// Succeeds only for a closed list whose elements are all literals, so one variable among them
// makes the whole result nullopt. An empty list succeeds with an empty vector, which callers must
// keep apart from nullopt.
template <HasBuiltinConstructor E>
  requires BuiltinHasListLiterals<BuiltinOf<E>> && BuiltinHasNatLiterals<BuiltinOf<E>>
std::optional<std::vector<std::int64_t>> getDims(const E& e) {
  std::variant<std::vector<E>, E> elements = getDimsExprs(e);
  if (elements.index() != 0) return std::nullopt;
  std::vector<std::int64_t> dims;
  dims.reserve(std::get<0>(elements).size());
  for (const E& x : std::get<0>(elements)) {
    std::optional<std::int64_t> d = getDim(x);
    if (!d) return std::nullopt;
    dims.push_back(*d);
  }
  return dims;
}

template <HasBuiltinConstructor E>
  requires BuiltinHasListLiterals<BuiltinOf<E>>
E mkListExpr(const E& elemType, const std::vector<E>& elements) {
  const Arg<E> a = syntax::implicit1(elemType);
  E list = INil<E>(a);
  // Builds from the back, since a cell needs its finished tail: for {x, y} first y :: nil, then x
  // :: y :: nil. The test reads i before decrementing it, so the unsigned index stops at 0 and an
  // empty vector leaves the bare nil.
  for (std::size_t i = elements.size(); i-- > 0;) list = ICons<E>(a, elements[i], list);
  return list;
}

template <HasBuiltinConstructor E>
  requires BuiltinHasListLiterals<BuiltinOf<E>> && BuiltinHasNatLiterals<BuiltinOf<E>> &&
           BuiltinHasNatType<BuiltinOf<E>>
E mkDims(const std::vector<std::int64_t>& dims) {
  std::vector<E> elements;
  elements.reserve(dims.size());
  for (std::int64_t d : dims) elements.push_back(INatLiteral<E>(d));
  return mkListExpr<E>(INatType<E>(), elements);
}

// Instantiates the access functions and list walks for the expression kind named `E` in the
// enclosing scope (a `using E = ...;` in namespace quorlan of the instantiating file).
#define QUORLAN_INSTANTIATE_ACCESS_FUNCTION(name, Capability, Payload, ...) \
  template const Accessor<E, Payload>& name<E>();
// Other files that see only the declarations link against these instantiations. A new list walk
// needs its own line here, while a new entry in QUORLAN_ACCESS_FUNCTIONS is picked up by itself.
#define QUORLAN_INSTANTIATE_INTERFACE()                                                  \
  QUORLAN_ACCESS_FUNCTIONS(QUORLAN_INSTANTIATE_ACCESS_FUNCTION)                          \
  template std::optional<std::int64_t> getDim<E>(const E&);                              \
  template std::variant<std::vector<E>, E> getDimsExprs<E>(const E&);                    \
  template std::optional<std::vector<std::int64_t>> getDims<E>(const E&);                \
  template E mkListExpr<E>(const E&, const std::vector<E>&);                             \
  template E mkDims<E>(const std::vector<std::int64_t>&);

}  // namespace quorlan
