#pragma once
// Declarations and programs, generic in the expression type.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Syntax/Enums.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Provenance.hpp"
#include "Syntax/Record.hpp"

namespace quorlan::syntax {

enum class Annotation : std::uint8_t { AnnProperty };
inline constexpr Annotation AnnProperty = Annotation::AnnProperty;

struct NetworkDef {
  auto operator<=>(const NetworkDef&) const = default;
};
struct DatasetDef {
  auto operator<=>(const DatasetDef&) const = default;
};
struct ParameterDef {
  ParameterSort sort = ParameterSort::NonInferable;
  auto operator<=>(const ParameterDef&) const = default;
};
struct PostulateDef {
  auto operator<=>(const PostulateDef&) const = default;
};
using DefAbstractSort = std::variant<NetworkDef, DatasetDef, ParameterDef, PostulateDef>;

// "@property".
std::string annotationText(Annotation a);
// The common prefix piece "@" and the sort pieces "network", "dataset",
// "parameter" (both parameter sorts), "postulate".
std::string abstractSortPrefixText();
std::string abstractSortPieceText(const DefAbstractSort& s);
// Prefix then piece: "@network", ...
std::string abstractSortText(const DefAbstractSort& s);
std::string showAnnotation(Annotation a);
std::string showDefAbstractSort(const DefAbstractSort& s, int prec = 0);

template <class E>
struct DefAbstract {
  Provenance provenance;
  Identifier identifier;
  DefAbstractSort sort;
  E type;
  friend bool operator==(const DefAbstract& a, const DefAbstract& b) {
    return a.identifier == b.identifier && a.sort == b.sort && a.type == b.type;
  }
};

template <class E>
struct DefFunction {
  Provenance provenance;
  Identifier identifier;
  std::vector<Annotation> annotations;
  E type;
  E body;
  friend bool operator==(const DefFunction& a, const DefFunction& b) {
    return a.identifier == b.identifier && a.annotations == b.annotations && a.type == b.type &&
           a.body == b.body;
  }
};

template <class E>
struct DefRecord {
  Provenance provenance;
  Identifier identifier;
  E type;
  std::vector<std::pair<FieldName, E>> fields;
  friend bool operator==(const DefRecord& a, const DefRecord& b) {
    return a.identifier == b.identifier && a.type == b.type && a.fields == b.fields;
  }
};

// Equality ignores provenances (those of the declarations and, through the
// expression type's equality, of the expressions).
template <class E>
using GenericDecl = std::variant<DefAbstract<E>, DefFunction<E>, DefRecord<E>>;

template <class E>
using GenericProg = std::vector<GenericDecl<E>>;

template <class E>
const Identifier& identifierOf(const GenericDecl<E>& d) {
  return std::visit([](const auto& x) -> const Identifier& { return x.identifier; }, d);
}
template <class E>
const Provenance& provenanceOf(const GenericDecl<E>& d) {
  return std::visit([](const auto& x) -> const Provenance& { return x.provenance; }, d);
}
template <class E>
const Name& nameOf(const GenericDecl<E>& d) {
  return identifierOf(d).name;
}
template <class E>
const E& declType(const GenericDecl<E>& d) {
  return std::visit([](const auto& x) -> const E& { return x.type; }, d);
}
template <class E>
bool isProperty(const GenericDecl<E>& d) {
  if (const auto* f = std::get_if<DefFunction<E>>(&d))
    for (Annotation a : f->annotations)
      if (a == Annotation::AnnProperty) return true;
  return false;
}

// The declaration with f applied to every expression: the type, then the
// body or each field type in order.
template <class E, class F>
auto traverseDecl(F&& f, const GenericDecl<E>& d)
    -> GenericDecl<std::decay_t<decltype(f(declType(d)))>> {
  using R = std::decay_t<decltype(f(declType(d)))>;
  using Out = GenericDecl<R>;
  if (const auto* x = std::get_if<DefAbstract<E>>(&d))
    return Out{DefAbstract<R>{x->provenance, x->identifier, x->sort, f(x->type)}};
  if (const auto* x = std::get_if<DefFunction<E>>(&d)) {
    R t = f(x->type);
    R b = f(x->body);
    return Out{DefFunction<R>{x->provenance, x->identifier, x->annotations, std::move(t), std::move(b)}};
  }
  const auto& r = std::get<DefRecord<E>>(d);
  R t = f(r.type);
  return Out{DefRecord<R>{r.provenance, r.identifier, std::move(t), traverseRecordFields(f, r.fields)}};
}

// Pure form of `traverseDecl`.
template <class E, class F>
auto mapDecl(F&& f, const GenericDecl<E>& d) {
  return traverseDecl(std::forward<F>(f), d);
}

// Folds f(acc, expression) over the declaration's expressions in the order
// of `traverseDecl`.
template <class E, class A, class F>
A foldDecl(F&& f, A acc, const GenericDecl<E>& d) {
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        acc = f(std::move(acc), x.type);
        if constexpr (std::is_same_v<X, DefFunction<E>>) {
          acc = f(std::move(acc), x.body);
        } else if constexpr (std::is_same_v<X, DefRecord<E>>) {
          for (const auto& field : x.fields) acc = f(std::move(acc), field.second);
        }
      },
      d);
  return acc;
}

// `onType` on the declaration's type and `onBody` on a function's body;
// record fields are kept unchanged.
template <class E, class FT, class FB>
GenericDecl<E> traverseDeclTypeAndExpr(FT&& onType, FB&& onBody, const GenericDecl<E>& d) {
  if (const auto* x = std::get_if<DefAbstract<E>>(&d))
    return DefAbstract<E>{x->provenance, x->identifier, x->sort, onType(x->type)};
  if (const auto* x = std::get_if<DefFunction<E>>(&d)) {
    E t = onType(x->type);
    E b = onBody(x->body);
    return DefFunction<E>{x->provenance, x->identifier, x->annotations, std::move(t), std::move(b)};
  }
  const auto& r = std::get<DefRecord<E>>(d);
  E t = onType(r.type);
  return DefRecord<E>{r.provenance, r.identifier, std::move(t), r.fields};
}

namespace detail {
template <class T>
struct StepResult {  // a plain result: no failure channel
  static constexpr bool failable = false;
};
template <class T>
struct StepResult<std::optional<T>> {
  static constexpr bool failable = true;
  using Value = T;
  static bool failed(const std::optional<T>& r) { return !r.has_value(); }
  static T take(std::optional<T>& r) { return std::move(*r); }
  template <class V>
  using Lift = std::optional<V>;
  static std::nullopt_t failure(std::optional<T>&) { return std::nullopt; }
};
// A two-alternative variant: value first, error second.
template <class T, class Err>
struct StepResult<std::variant<T, Err>> {
  static constexpr bool failable = true;
  using Value = T;
  static bool failed(const std::variant<T, Err>& r) { return r.index() == 1; }
  static T take(std::variant<T, Err>& r) { return std::move(std::get<0>(r)); }
  template <class V>
  using Lift = std::variant<V, Err>;
  static Err failure(std::variant<T, Err>& r) { return std::move(std::get<1>(r)); }
};
}  // namespace detail

// Applies f to each declaration in order. When f returns std::optional<D> or
// std::variant<D, Err>, the first failure stops the walk and is returned;
// otherwise the results are collected (exceptions stop the walk too).
template <class E, class F>
auto traverseDecls(F&& f, const GenericProg<E>& prog) {
  using Res = std::decay_t<decltype(f(prog.front()))>;
  using SR = detail::StepResult<Res>;
  if constexpr (SR::failable) {
    using D = typename SR::Value;
    using Out = typename SR::template Lift<std::vector<D>>;
    std::vector<D> out;
    out.reserve(prog.size());
    for (const auto& d : prog) {
      Res r = f(d);
      if (SR::failed(r)) return Out{SR::failure(r)};
      out.push_back(SR::take(r));
    }
    return Out{std::move(out)};
  } else {
    std::vector<Res> out;
    out.reserve(prog.size());
    for (const auto& d : prog) out.push_back(f(d));
    return out;
  }
}

}  // namespace quorlan::syntax
