#pragma once
// Substitution of bound variables: renaming and shifting free indices, replacing an index by an
// expression, instantiating a lambda with arguments.
//
// A substitution environment is a depth (the binders entered since the substitution started, plus
// the starting depth) and a mapping from a free index, counted from the substitution's root, to a
// new index or to an expression. At depth d a `BoundVar` i with i < d is bound inside and stays;
// otherwise mapping(i - d) gives either index j (the variable becomes j + d) or an expression
// (placed as it is at depth 0, lifted by d below d binders).
//
// Every index computed here is built through the checked builder: a result below zero raises the
// developer error "malformed ix n". A sub-tree with no index free at the current depth is returned
// as the very same node, without a walk.

#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "Data/Code/Expr.hpp"

namespace quorlan {

template <Vocabulary B>
using SubstResult = std::variant<Ix, Expr<B>>;

template <Vocabulary B>
using SubstMapping = std::function<SubstResult<B>(Ix)>;

// What a mapping is known to do outside a window of indices: an index below `from` stays, one at
// `to` or above moves by `shift`; those in [from, to) may become anything, or, with `insideVars`,
// each index i the variable i + `insideShift` of that provenance, or, with `insideRenamed`, each
// index i the variable i + `insideShift` keeping its own provenance. A meta over its context whose
// variables all stay, or all move alike, stays one node.
struct SubstWindow {
  std::int64_t from;
  std::int64_t to;
  std::int64_t shift;
  std::optional<Provenance> insideVars = std::nullopt;
  std::int64_t insideShift = 0;
  bool insideRenamed = false;
};

template <Vocabulary B>
struct SubstEnv {
  Lv depth;
  SubstMapping<B> mapping;
  std::optional<SubstWindow> window = std::nullopt;
};

// Runs `computation(env)` with the depth one higher (plain addition) and the mapping unchanged.
template <Vocabulary B, class F>
auto underDBBinder(const SubstEnv<B>& env, F&& computation) {
  return computation(SubstEnv<B>{env.depth.succ(), env.mapping, env.window});
}

template <Vocabulary B>
Expr<B> subst(const Expr<B>& e, const SubstEnv<B>& env);
// The argument's expression; provenance, visibility and relevance unchanged.
template <Vocabulary B>
ExprArg<B> subst(const ExprArg<B>& a, const SubstEnv<B>& env);
// The binder's type; everything else unchanged.
template <Vocabulary B>
ExprBinder<B> subst(const ExprBinder<B>& b, const SubstEnv<B>& env);

// Every free index raised by n (lowered for a negative n; below zero is "malformed ix").
template <Vocabulary B>
Expr<B> liftDBIndices(Lv n, const Expr<B>& e);

// `subst` under (depth, mapping): indices below the starting depth are bound at the root.
template <Vocabulary B>
Expr<B> substituteDB(Lv depth, const SubstMapping<B>& mapping, const Expr<B>& e);

// The free variable `level` replaced by `value`, the free indices above it lowered by one.
template <Vocabulary B>
Expr<B> substDBIntoAtLevel(Ix level, const Expr<B>& value, const Expr<B>& e);

// `substDBIntoAtLevel(0, value, body)`: instantiates a binder's body.
template <Vocabulary B>
Expr<B> substDBInto(const Expr<B>& value, const Expr<B>& body);

// `body` standing under n binders, given `values` for them (outermost first), in one walk: index
// i < n becomes value n - 1 - i and an index i >= n becomes i - n. The same tree as `substDBInto`
// with each value in turn, innermost first, without walking the body once per binder.
template <Vocabulary B>
Expr<B> substDBIntoMany(const std::vector<Expr<B>>& values, const Expr<B>& body);

// The bound expressions of nested lets substituted into the body under them, in one walk of each:
// `values` outermost first, value k standing under the k lets before it; in `body`, which stands
// under all m of them, index j < m becomes value m - 1 - j (with the values before it substituted
// in turn) and an index j >= m becomes j - m. The same tree as applying `substDBInto` with each
// value in turn, innermost first, but each value is substituted once and shared by every place
// that mentions it, and the body is walked once instead of m times.
template <Vocabulary B>
Expr<B> substDBIntoNested(const std::vector<Expr<B>>& values, const Expr<B>& body);

// Renames free indices: `rename(k)` gives the new index, nothing keeps k.
template <Vocabulary B>
Expr<B> substDBAll(Lv depth, const std::function<std::optional<Ix>(Ix)>& rename, const Expr<B>& e);

// Every free index j of [from, to) becomes j - `down`; the others stay. The same tree as
// `substDBAll` with that renaming, but a meta over its context whose variables all lie in the
// window stays one node instead of being spelt out argument by argument.
template <Vocabulary B>
Expr<B> lowerDBIndicesIn(std::int64_t from, std::int64_t to, std::int64_t down, const Expr<B>& e);

// Instantiates leading lambdas with the arguments (visibilities are not compared); the arguments
// left over are applied to what remains, merged as `normAppList` does.
template <Vocabulary B>
Expr<B> substArgs(const Expr<B>& fun, const std::vector<ExprArg<B>>& args);

// `substArgs(\x1 .. xk. fun, args)` without building the k lambdas: `fun` stands under k
// explicit lambdas, k at most the number of arguments.
template <Vocabulary B>
Expr<B> substArgsUnder(const Expr<B>& fun, std::size_t lambdas, const std::vector<ExprArg<B>>& args);

extern template Expr<Builtin> subst(const Expr<Builtin>&, const SubstEnv<Builtin>&);
extern template ExprArg<Builtin> subst(const ExprArg<Builtin>&, const SubstEnv<Builtin>&);
extern template ExprBinder<Builtin> subst(const ExprBinder<Builtin>&, const SubstEnv<Builtin>&);
extern template Expr<Builtin> liftDBIndices(Lv, const Expr<Builtin>&);
extern template Expr<Builtin> substituteDB(Lv, const SubstMapping<Builtin>&, const Expr<Builtin>&);
extern template Expr<Builtin> substDBIntoAtLevel(Ix, const Expr<Builtin>&, const Expr<Builtin>&);
extern template Expr<Builtin> substDBInto(const Expr<Builtin>&, const Expr<Builtin>&);
extern template Expr<Builtin> substDBIntoMany(const std::vector<Expr<Builtin>>&, const Expr<Builtin>&);
extern template Expr<Builtin> substDBIntoNested(const std::vector<Expr<Builtin>>&, const Expr<Builtin>&);
extern template Expr<Builtin> substDBAll(Lv, const std::function<std::optional<Ix>(Ix)>&, const Expr<Builtin>&);
extern template Expr<Builtin> lowerDBIndicesIn(std::int64_t, std::int64_t, std::int64_t, const Expr<Builtin>&);
extern template Expr<Builtin> substArgs(const Expr<Builtin>&, const std::vector<ExprArg<Builtin>>&);
extern template Expr<Builtin> substArgsUnder(const Expr<Builtin>&, std::size_t, const std::vector<ExprArg<Builtin>>&);

}  // namespace quorlan
