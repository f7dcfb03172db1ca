#pragma once
// The expression-building language: closed, dependently typed terms written with named binders
// instead of hand-computed De Bruijn indices.
//
// A builder (`DSLExpr<B>`) is a function from the provenance to stamp on every node and the current
// binding level (the number of builder binders around the point being built) to an `Expr<B>`. A
// binder takes its body as a function from the builder of its bound variable to the body's builder;
// that variable builder turns itself into the right index wherever it is run: a binder built at
// level l gives, run at level l', `BoundVar(Ix(l' - l - 1))`. Used outside its binder's scope it
// would give a negative index, which raises the developer error "malformed ix".
//
// A builder holds no state: running it twice at the same provenance and level gives equal
// expressions, and one builder may be used at several places and levels. Copying a builder is O(1).
//
// Flags: binders whose visibility a builder below chooses carry the visibility flag clear; the
// arguments built by the application operators carry it set; `app`, `pi` and `lam` keep the
// visibility they are given. Binders displayed by name carry the display flag set, binders
// displayed by type carry it clear.
//
// C++ names for the operators: `@@` explicitApp, `.@@` explicitIrrelevantApp, `@@@` implicitApp,
// `.@@@` implicitIrrelevantApp, `@@@@` instanceApp, `.@@@@` instanceIrrelevantApp; `~>` arrow,
// `.~>` irrelevantArrow, `~~>` implicitArrow, `~~~>` instanceArrow, `.~~~>`
// irrelevantInstanceArrow.
//
// The definitions are in DSLImpl.hpp, instantiated for the standard vocabulary in DSL.cpp; another
// vocabulary includes DSLImpl.hpp where it uses them.

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "Data/Code/Expr.hpp"
#include "Data/DeBruijn.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Provenance.hpp"
#include "Syntax/Visibility.hpp"

namespace quorlan::dsl {

using syntax::Name;

template <Vocabulary B>
class DSLExpr {
 public:
  using Run = std::function<Expr<B>(const Provenance&, Lv)>;

  explicit DSLExpr(Run run) : run_(std::make_shared<const Run>(std::move(run))) {}

  // Runs the builder at a provenance and a binding level.
  Expr<B> unDSL(const Provenance& p, Lv level) const { return (*run_)(p, level); }

 private:
  std::shared_ptr<const Run> run_;
};

// The constructor of the language: a builder from its function.
template <Vocabulary B>
DSLExpr<B> DSL(typename DSLExpr<B>::Run run) {
  return DSLExpr<B>(std::move(run));
}

// Body functions of binders of one, two and three variables.
template <Vocabulary B>
using DSLBody = std::function<DSLExpr<B>(const DSLExpr<B>&)>;
template <Vocabulary B>
using DSLBody2 = std::function<DSLExpr<B>(const DSLExpr<B>&, const DSLExpr<B>&)>;
template <Vocabulary B>
using DSLBody3 = std::function<DSLExpr<B>(const DSLExpr<B>&, const DSLExpr<B>&, const DSLExpr<B>&)>;

// One argument of `app`.
template <Vocabulary B>
struct DSLArg {
  Visibility visibility;
  Relevance relevance;
  DSLExpr<B> expr;
};

// Keeps a parameter out of template argument deduction, so that lambdas convert to body functions.
template <class T>
using NoDeduce = std::type_identity_t<T>;

// ---- The four basic operations ----------------------------------------------------------------

// `Hole(p, "_")`.
template <Vocabulary B>
DSLExpr<B> hole();

// The function applied to the arguments, each built at the application's level with its
// visibility and relevance; an application in function position is extended, never nested. An
// empty argument list gives the function itself.
template <Vocabulary B>
DSLExpr<B> app(const DSLExpr<B>& fun, const std::vector<DSLArg<B>>& args);

// `Pi`: the type built at the binder's level, the body one level deeper. An implicit binder is
// displayed by its name ("_" when there is none); explicit and instance binders by their type, the
// name dropped.
template <Vocabulary B>
DSLExpr<B> pi(const std::optional<Name>& name, Visibility visibility, Relevance relevance,
              const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body);

// `Lam`: displayed by its name whatever its visibility.
template <Vocabulary B>
DSLExpr<B> lam(const Name& name, Visibility visibility, Relevance relevance, const DSLExpr<B>& type,
               NoDeduce<DSLBody<B>> body);

// ---- Entry, exit and leaves -------------------------------------------------------------------

// Runs the builder at level 0.
template <Vocabulary B>
Expr<B> fromDSL(const Provenance& p, const DSLExpr<B>& e);

// The expression itself at level 0 or below; at a level l > 0 every free index raised by l.
template <Vocabulary B>
DSLExpr<B> toDSL(const Expr<B>& x);

// `Universe(p, 0)`.
template <Vocabulary B>
DSLExpr<B> type0();

// `Builtin(p, b)`.
template <Vocabulary B>
DSLExpr<B> builtin(const B& b);

// `Hole(p, name)`.
template <Vocabulary B>
DSLExpr<B> tHole(const Name& name);

// ---- Application operators --------------------------------------------------------------------

template <Vocabulary B>
DSLExpr<B> explicitApp(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args);
template <Vocabulary B>
DSLExpr<B> explicitIrrelevantApp(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args);
template <Vocabulary B>
DSLExpr<B> implicitApp(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args);
template <Vocabulary B>
DSLExpr<B> implicitIrrelevantApp(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args);
template <Vocabulary B>
DSLExpr<B> instanceApp(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args);
template <Vocabulary B>
DSLExpr<B> instanceIrrelevantApp(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args);

// ---- Quantifying binders ----------------------------------------------------------------------

// Implicit relevant, displayed by name.
template <Vocabulary B>
DSLExpr<B> forAll(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body);
// Implicit irrelevant, displayed by name.
template <Vocabulary B>
DSLExpr<B> forAllIrrelevant(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body);
// Instance relevant, displayed by type; the name is not kept.
template <Vocabulary B>
DSLExpr<B> forAllInstance(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body);
// Explicit relevant, displayed by type; the name is not kept.
template <Vocabulary B>
DSLExpr<B> forAllExpl(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body);

// `forAll` over `type0` named "t"; "t1", "t2"; "t1", "t2", "t3" (outermost first).
template <Vocabulary B>
DSLExpr<B> forAllTypes(NoDeduce<DSLBody<B>> body);
template <Vocabulary B>
DSLExpr<B> forAllTypePairs(NoDeduce<DSLBody2<B>> body);
template <Vocabulary B>
DSLExpr<B> forAllTypeTriples(NoDeduce<DSLBody3<B>> body);

// ---- Lambdas ----------------------------------------------------------------------------------

template <Vocabulary B>
DSLExpr<B> explLam(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body);
template <Vocabulary B>
DSLExpr<B> implLam(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body);
template <Vocabulary B>
DSLExpr<B> instLam(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body);

// Implicit lambdas over `type0` named "t1", "t2" (and "t3").
template <Vocabulary B>
DSLExpr<B> implTypeDoubleLam(NoDeduce<DSLBody2<B>> body);
template <Vocabulary B>
DSLExpr<B> implTypeTripleLam(NoDeduce<DSLBody3<B>> body);

// ---- Non-dependent function types -------------------------------------------------------------
// The domain is built at the arrow's level, the codomain one level deeper.

template <Vocabulary B>
DSLExpr<B> arrow(const DSLExpr<B>& domain, const DSLExpr<B>& codomain);
template <Vocabulary B>
DSLExpr<B> irrelevantArrow(const DSLExpr<B>& domain, const DSLExpr<B>& codomain);
template <Vocabulary B>
DSLExpr<B> implicitArrow(const DSLExpr<B>& domain, const DSLExpr<B>& codomain);
template <Vocabulary B>
DSLExpr<B> instanceArrow(const DSLExpr<B>& domain, const DSLExpr<B>& codomain);
template <Vocabulary B>
DSLExpr<B> irrelevantInstanceArrow(const DSLExpr<B>& domain, const DSLExpr<B>& codomain);

// a ~> (a ~> ... ~> r) with n arrows; r itself for n <= 0.
template <Vocabulary B>
DSLExpr<B> naryFunc(std::int64_t n, const DSLExpr<B>& argType, const DSLExpr<B>& result);

// ---- The standard vocabulary ------------------------------------------------------------------

#define QUORLAN_DSL_DECLARE(EXTERN, B)                                                                     \
  EXTERN template DSLExpr<B> hole<B>();                                                                    \
  EXTERN template DSLExpr<B> app<B>(const DSLExpr<B>&, const std::vector<DSLArg<B>>&);                     \
  EXTERN template DSLExpr<B> pi<B>(const std::optional<Name>&, Visibility, Relevance, const DSLExpr<B>&,   \
                                   DSLBody<B>);                                                            \
  EXTERN template DSLExpr<B> lam<B>(const Name&, Visibility, Relevance, const DSLExpr<B>&, DSLBody<B>);    \
  EXTERN template Expr<B> fromDSL<B>(const Provenance&, const DSLExpr<B>&);                                \
  EXTERN template DSLExpr<B> toDSL<B>(const Expr<B>&);                                                     \
  EXTERN template DSLExpr<B> type0<B>();                                                                   \
  EXTERN template DSLExpr<B> builtin<B>(const B&);                                                         \
  EXTERN template DSLExpr<B> tHole<B>(const Name&);                                                        \
  EXTERN template DSLExpr<B> explicitApp<B>(const DSLExpr<B>&, const std::vector<DSLExpr<B>>&);            \
  EXTERN template DSLExpr<B> explicitIrrelevantApp<B>(const DSLExpr<B>&, const std::vector<DSLExpr<B>>&);  \
  EXTERN template DSLExpr<B> implicitApp<B>(const DSLExpr<B>&, const std::vector<DSLExpr<B>>&);            \
  EXTERN template DSLExpr<B> implicitIrrelevantApp<B>(const DSLExpr<B>&, const std::vector<DSLExpr<B>>&);  \
  EXTERN template DSLExpr<B> instanceApp<B>(const DSLExpr<B>&, const std::vector<DSLExpr<B>>&);            \
  EXTERN template DSLExpr<B> instanceIrrelevantApp<B>(const DSLExpr<B>&, const std::vector<DSLExpr<B>>&);  \
  EXTERN template DSLExpr<B> forAll<B>(const Name&, const DSLExpr<B>&, DSLBody<B>);                        \
  EXTERN template DSLExpr<B> forAllIrrelevant<B>(const Name&, const DSLExpr<B>&, DSLBody<B>);              \
  EXTERN template DSLExpr<B> forAllInstance<B>(const Name&, const DSLExpr<B>&, DSLBody<B>);                \
  EXTERN template DSLExpr<B> forAllExpl<B>(const Name&, const DSLExpr<B>&, DSLBody<B>);                    \
  EXTERN template DSLExpr<B> forAllTypes<B>(DSLBody<B>);                                                   \
  EXTERN template DSLExpr<B> forAllTypePairs<B>(DSLBody2<B>);                                              \
  EXTERN template DSLExpr<B> forAllTypeTriples<B>(DSLBody3<B>);                                            \
  EXTERN template DSLExpr<B> explLam<B>(const Name&, const DSLExpr<B>&, DSLBody<B>);                       \
  EXTERN template DSLExpr<B> implLam<B>(const Name&, const DSLExpr<B>&, DSLBody<B>);                       \
  EXTERN template DSLExpr<B> instLam<B>(const Name&, const DSLExpr<B>&, DSLBody<B>);                       \
  EXTERN template DSLExpr<B> implTypeDoubleLam<B>(DSLBody2<B>);                                            \
  EXTERN template DSLExpr<B> implTypeTripleLam<B>(DSLBody3<B>);                                            \
  EXTERN template DSLExpr<B> arrow<B>(const DSLExpr<B>&, const DSLExpr<B>&);                               \
  EXTERN template DSLExpr<B> irrelevantArrow<B>(const DSLExpr<B>&, const DSLExpr<B>&);                     \
  EXTERN template DSLExpr<B> implicitArrow<B>(const DSLExpr<B>&, const DSLExpr<B>&);                       \
  EXTERN template DSLExpr<B> instanceArrow<B>(const DSLExpr<B>&, const DSLExpr<B>&);                       \
  EXTERN template DSLExpr<B> irrelevantInstanceArrow<B>(const DSLExpr<B>&, const DSLExpr<B>&);             \
  EXTERN template DSLExpr<B> naryFunc<B>(std::int64_t, const DSLExpr<B>&, const DSLExpr<B>&);

QUORLAN_DSL_DECLARE(extern, Builtin)

}  // namespace quorlan::dsl
