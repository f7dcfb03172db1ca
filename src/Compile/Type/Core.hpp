#pragma once
// The checker's records of postponed problems: constraints with their contexts and origins,
// blocking on metas, instance goals, candidates and databases; their document and debug forms.

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Data/FreeEnv.hpp"
#include "Compile/Prelude/Contextualised.hpp"
#include "Compile/Type/Meta/Set.hpp"
#include "Compile/Type/RestrictionOrigin.hpp"
#include "Data/BoundCtx.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"
#include "Data/LocalRc.hpp"
#include "Platform/Doc.hpp"

namespace quorlan::typecheck {

using quorlan::RestrictedDataset;
using quorlan::RestrictedDecl;
using quorlan::RestrictedDeclSort;
using quorlan::RestrictedNetwork;
using quorlan::RestrictedParameter;
using quorlan::RestrictedProperty;

// The restriction origins over the checker's declaration environment.
template <Vocabulary B>
using TypeRestrictionOrigin = quorlan::TypeRestrictionOrigin<B, FreeEnv<B>>;
template <Vocabulary B>
using InstanceTypeRestrictionOrigin = quorlan::InstanceTypeRestrictionOrigin<B, FreeEnv<B>>;

// ---- Shared values and lists --------------------------------------------------------------------------

// The node that `Shared` and `SharedList` hold: the value and the count of its holders.
template <class T>
struct SharedNode {
  template <class U>
  explicit SharedNode(U&& v) : value(std::forward<U>(v)) {}
  T value;
  mutable std::uint32_t holders = 0;
};

// A list shared by every copy of what holds it, never changed in place: copying the holder copies
// one counted pointer (`LocalRc`, so one thread at a time), and an empty list holds no node at all.
// Every stored instance constraint holds its goal's telescope this way, and it is nearly always
// empty.
template <class T>
class SharedList {
 public:
  SharedList() = default;
  SharedList(std::vector<T> items)  // NOLINT: implicit, a list stands for itself
      : node_(items.empty() ? LocalRc<const Node>() : LocalRc<const Node>::make(std::move(items))) {}
  SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}

  const std::vector<T>& get() const { return node_ ? node_->value : none(); }
  operator const std::vector<T>&() const { return get(); }  // NOLINT: read as the list
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  std::size_t size() const { return get().size(); }
  bool empty() const { return !node_; }
  const T& operator[](std::size_t i) const { return get()[i]; }
  void clear() { node_.reset(); }

 private:
  using Node = SharedNode<std::vector<T>>;
  static const std::vector<T>& none() {
    static const std::vector<T> empty;
    return empty;
  }
  LocalRc<const Node> node_;
};

// ---- Identifiers and blocking -----------------------------------------------------------------------

struct ConstraintID {
  std::int64_t unConstraintID = 0;
  friend auto operator<=>(const ConstraintID&, const ConstraintID&) = default;
};

// Absent: not blocked. Present: blocked until a meta of the set is solved (never, for the empty set).
struct BlockingStatus {
  std::optional<MetaSet> metas;
  friend bool operator==(const BlockingStatus&, const BlockingStatus&) = default;
};

template <Vocabulary B>
struct ConstraintContext {
  ConstraintID constraintID;
  Provenance creationProvenance;
  BlockingStatus blockedBy;
  BoundCtx<Expr<B>> boundContext;
};

template <Vocabulary B>
const Provenance& provenanceOf(const ConstraintContext<B>& c) {
  return c.creationProvenance;
}
template <Vocabulary B>
const BoundCtx<Expr<B>>& boundContextOf(const ConstraintContext<B>& c) {
  return c.boundContext;
}

// ---- Instance goals, candidates and databases -------------------------------------------------------

template <Vocabulary B>
struct InstanceGoal {
  SharedList<ExprBinder<B>> goalTelescope;
  B goalHead;
  Spine<B> goalSpine;
};

template <Vocabulary B>
struct InstanceCandidate {
  Expr<B> candidateExpr;
  Expr<B> candidateSolution;
  bool defaultInstance = false;
};

template <Vocabulary B>
struct BuiltinHash {
  std::size_t operator()(const B& b) const { return static_cast<std::size_t>(BuiltinTraits<B>::hash(b)); }
};

template <Vocabulary B>
struct InstanceDatabase {
  std::unordered_map<B, std::vector<InstanceCandidate<B>>, BuiltinHash<B>> instances;
  std::unordered_map<B, InstanceCandidate<B>, BuiltinHash<B>> defaultInstances;
  std::unordered_map<B, std::int64_t, BuiltinHash<B>> instanceSearchDepth;
};

// The goal as a value: its head applied to its spine (the telescope is not part of it).
template <Vocabulary B>
Value<B> goalExpr(const InstanceGoal<B>& g) {
  return Value<B>::VBuiltin(g.goalHead, g.goalSpine);
}

template <Vocabulary B>
InstanceDatabase<B> emptyInstanceDatabase() {
  return {};
}
template <Vocabulary B>
std::vector<InstanceCandidate<B>> lookupInstances(const InstanceDatabase<B>& db, const InstanceGoal<B>& g) {
  auto it = db.instances.find(g.goalHead);
  return it == db.instances.end() ? std::vector<InstanceCandidate<B>>{} : it->second;
}
template <Vocabulary B>
std::optional<InstanceCandidate<B>> lookupDefaultInstance(const InstanceDatabase<B>& db, const InstanceGoal<B>& g) {
  auto it = db.defaultInstances.find(g.goalHead);
  if (it == db.defaultInstances.end()) return std::nullopt;
  return it->second;
}
template <Vocabulary B>
std::int64_t lookupSearchDepth(const InstanceDatabase<B>& db, const InstanceGoal<B>& g) {
  auto it = db.instanceSearchDepth.find(g.goalHead);
  return it == db.instanceSearchDepth.end() ? 0 : it->second;
}

// ---- Origins ----------------------------------------------------------------------------------------

// A value built once and never changed, shared by every copy of what holds it: copying or moving
// the holder copies one counted pointer. The records of stored constraints are moved and copied
// several times each, while what they hold this way is read only to report an error or to pass on
// to a later constraint.
template <class T>
class Shared {
 public:
  template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, Shared> && std::constructible_from<T, U &&>)
  Shared(U&& value)  // NOLINT: implicit, a value stands for itself
      : node_(LocalRc<const Node>::make(std::forward<U>(value))) {}

  const T& get() const { return node_->value; }
  operator const T&() const { return get(); }  // NOLINT: read as the value
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }

 private:
  using Node = SharedNode<T>;
  LocalRc<const Node> node_;
};

// An argument list shared by every copy of what holds it, never changed in place. An origin is
// copied with each stored constraint, and an application of n arguments makes up to n of them:
// copying the list with each would make checking a long application quadratic. The arguments of
// an application as the user wrote it are read from its node, which the checked source holds
// anyway, so recording them takes no allocation; a list made anew (an origin with solved metas
// substituted) is held on its own.
template <Vocabulary B>
class SharedArgs {
 public:
  SharedArgs() = default;
  SharedArgs(std::vector<ExprArg<B>> args)  // NOLINT: implicit, a list stands for itself
      : args_(SharedList<ExprArg<B>>(std::move(args))) {}
  SharedArgs(std::initializer_list<ExprArg<B>> args) : SharedArgs(std::vector<ExprArg<B>>(args)) {}
  // The arguments of `app`, an application node.
  static SharedArgs ofApplication(const Expr<B>& app) {
    SharedArgs out;
    out.args_ = app;
    return out;
  }

  const std::vector<ExprArg<B>>& get() const {
    if (const auto* app = std::get_if<Expr<B>>(&args_)) return app->asApp()->args;
    return std::get<SharedList<ExprArg<B>>>(args_).get();
  }
  operator const std::vector<ExprArg<B>>&() const { return get(); }  // NOLINT: read as the list
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  std::size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  const ExprArg<B>& operator[](std::size_t i) const { return get()[i]; }

 private:
  std::variant<SharedList<ExprArg<B>>, Expr<B>> args_;
};

template <Vocabulary B>
struct ArgOrigin {
  Expr<B> checkedInstanceOp;
  SharedArgs<B> checkedInstanceOpArgs;
  Expr<B> checkedInstanceOpType;
  Expr<B> checkedInstanceType;
};

// A type restriction's origin, held behind a shared pointer: it is large (the declaration
// environment, the declaration and its type) and rare, while the origin of every instance argument
// of an overloaded operation is an `ArgOrigin`, which the variant then takes no more room than.
template <Vocabulary B>
using SharedTypeRestrictionOrigin = Shared<InstanceTypeRestrictionOrigin<B>>;

// `InstanceArgOrigin` (an `ArgOrigin`) or `InstanceTypeRestrictionOrigin`.
template <Vocabulary B>
using InstanceConstraintOrigin = std::variant<ArgOrigin<B>, SharedTypeRestrictionOrigin<B>>;

// The type restriction an instance-constraint origin stands for, or nullptr.
template <Vocabulary B>
const InstanceTypeRestrictionOrigin<B>* typeRestrictionOf(const InstanceConstraintOrigin<B>& o) {
  const auto* r = std::get_if<SharedTypeRestrictionOrigin<B>>(&o);
  return r ? &r->get() : nullptr;
}
// The origin as stored with an instance constraint and passed on to the constraints it makes.
template <Vocabulary B>
using SharedInstanceOrigin = Shared<InstanceConstraintOrigin<B>>;

template <Vocabulary B>
struct CheckingExpr {
  // The name of a lambda binder (possibly absent), or the checked expression.
  std::variant<std::optional<syntax::Name>, Expr<B>> checkedExpr;
  Expr<B> checkedExprExpectedType;
  Expr<B> checkedExprActualType;
};

// `CheckingExprType` (a `CheckingExpr`) or `CheckingInstanceType` (an instance-constraint origin).
template <Vocabulary B>
using UnificationConstraintOrigin = std::variant<CheckingExpr<B>, InstanceConstraintOrigin<B>>;

// ---- Constraints ------------------------------------------------------------------------------------

// Two weak-head values that must become equal.
template <Vocabulary B>
struct Unify {
  UnificationConstraintOrigin<B> origin;
  Value<B> first;
  Value<B> second;
};

template <Vocabulary B>
struct Resolve {
  SharedInstanceOrigin<B> instanceOrigin;
  MetaID instanceSolution;
  Relevance instanceRelevance = Relevance::Relevant;
  InstanceGoal<B> instanceGoal;
};

template <Vocabulary B>
struct ArgInsertionProblem {
  Expr<B> originalFun;
  SharedArgs<B> originalArgs;
  Expr<B> originalType;
  std::vector<ExprArg<B>> checkedArgs;  // in application order
  Expr<B> currentExpectedType;
  std::vector<ExprArg<B>> uncheckedArgs;
  Relevance contextRelevance = Relevance::Relevant;
};

template <Vocabulary B>
struct InferArgs {
  MetaID typeSolution;
  MetaID exprSolution;
  ArgInsertionProblem<B> argInsertionProblem;
};

template <Vocabulary B>
using UnificationConstraint = Unify<B>;
template <Vocabulary B>
using InstanceConstraint = Resolve<B>;
template <Vocabulary B>
using ApplicationConstraint = InferArgs<B>;

// `UnificationConstraint`, `InstanceConstraint` or `ApplicationConstraint`.
template <Vocabulary B>
using Constraint = std::variant<Unify<B>, Resolve<B>, InferArgs<B>>;

// A constraint of any kind stored with its context.
template <Vocabulary B, class C>
using WithCtx = Contextualised<C, ConstraintContext<B>>;

// ---- Blocking ---------------------------------------------------------------------------------------

// Blocked exactly when a set is present and none of its metas is in `solved`.
inline bool isStillBlocked(const MetaSet& solved, const BlockingStatus& status) {
  return status.metas && disjoint(*status.metas, solved);
}
template <Vocabulary B>
bool isBlocked(const MetaSet& solved, const ConstraintContext<B>& c) {
  return isStillBlocked(solved, c.blockedBy);
}
template <Vocabulary B, class C>
bool constraintIsBlocked(const MetaSet& solved, const WithCtx<B, C>& c) {
  return isBlocked(solved, c.contextOf);
}
// The previous blocking set is replaced, not merged.
template <Vocabulary B>
ConstraintContext<B> blockCtxOn(const MetaSet& metas, ConstraintContext<B> c) {
  c.blockedBy = BlockingStatus{metas};
  return c;
}
template <Vocabulary B, class C>
WithCtx<B, C> blockConstraintOn(const WithCtx<B, C>& c, const MetaSet& metas) {
  return WithContext(c.objectIn, blockCtxOn(metas, c.contextOf));
}

template <Vocabulary B, class F>
ConstraintContext<B> updateConstraintBoundCtx(ConstraintContext<B> c, F&& f) {
  c.boundContext = f(c.boundContext);
  return c;
}
template <Vocabulary B>
ConstraintContext<B> setConstraintBoundCtx(ConstraintContext<B> c, BoundCtx<Expr<B>> ctx) {
  c.boundContext = std::move(ctx);
  return c;
}
template <Vocabulary B>
Lv contextDBLevel(const ConstraintContext<B>& c) {
  return Lv(static_cast<std::int64_t>(c.boundContext.size()));
}

// The application elaborated so far: the function applied to the checked arguments in application
// order, flattened into the function's own application.
template <Vocabulary B>
Expr<B> solutionSoFar(const ArgInsertionProblem<B>& p) {
  return normAppList(p.originalFun, p.checkedArgs);
}

// ---- Document forms ---------------------------------------------------------------------------------

platform::Doc pretty(ConstraintID id);
platform::Doc pretty(const BlockingStatus& status);
template <Vocabulary B>
platform::Doc pretty(const ConstraintContext<B>& c) {
  return pretty(c.blockedBy);
}
platform::Doc prettyRestrictedDecl(const RestrictedDecl& d);

// ---- Debug forms ------------------------------------------------------------------------------------

std::string show(ConstraintID id, int prec = 0);
std::string show(const BlockingStatus& status, int prec = 0);

namespace show_detail {
inline std::string paren(int prec, std::string s) {
  if (prec < 11) return s;
  s.insert(s.begin(), '(');
  s.push_back(')');
  return s;
}
template <class T, class F>
std::string list(const std::vector<T>& xs, F&& f) {
  std::string out = "[";
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i) out += ',';
    out += f(xs[i]);
  }
  return out + "]";
}
template <Vocabulary B>
std::string exprArgs(const std::vector<ExprArg<B>>& args) {
  return list(args, [](const ExprArg<B>& a) { return showArgExpr<B>(a); });
}
template <Vocabulary B>
std::string boundCtx(const BoundCtx<Expr<B>>& ctx) {
  std::string out = "[";
  bool first = true;
  for (const auto& b : ctx) {
    if (!first) out += ',';
    first = false;
    out += showBinderExpr<B>(b);
  }
  return out + "]";
}
// The declaration environment: its identifiers with the kind of each declaration.
template <Vocabulary B>
std::string freeEnv(const FreeEnv<B>& env) {
  std::string out = "fromList [";
  bool first = true;
  env.forEach([&](const Identifier& id, const syntax::GenericDecl<Value<B>>& d) {
    if (!first) out += ',';
    first = false;
    const char* kind = std::holds_alternative<syntax::DefFunction<Value<B>>>(d)   ? "DefFunction"
                       : std::holds_alternative<syntax::DefAbstract<Value<B>>>(d) ? "DefAbstract"
                                                                                   : "DefRecord";
    out += std::string("(") + syntax::showIdentifier(id) + "," + kind + ")";
  });
  return out + "]";
}
}  // namespace show_detail

template <Vocabulary B>
std::string show(const ConstraintContext<B>& c, int prec = 0) {
  return show_detail::paren(prec, std::string("ConstraintContext {constraintID = ") + show(c.constraintID) +
                                      ", creationProvenance = " + syntax::showProvenance(c.creationProvenance) +
                                      ", blockedBy = " + show(c.blockedBy) +
                                      ", boundContext = " + show_detail::boundCtx<B>(c.boundContext) + "}");
}

template <Vocabulary B>
std::string show(const InstanceGoal<B>& g, int prec = 0) {
  return show_detail::paren(
      prec, "InstanceGoal {goalTelescope = " +
                show_detail::list(g.goalTelescope.get(), [](const ExprBinder<B>& b) { return showBinderExpr<B>(b); }) +
                ", goalHead = " + BuiltinTraits<B>::show(g.goalHead, 0) + ", goalSpine = " + showSpine<B>(g.goalSpine) +
                "}");
}

template <Vocabulary B>
std::string show(const InstanceCandidate<B>& c, int prec = 0) {
  return show_detail::paren(prec, std::string("InstanceCandidate {candidateExpr = ") + showExpr<B>(c.candidateExpr) +
                                      ", candidateSolution = " + showExpr<B>(c.candidateSolution) +
                                      ", defaultInstance = " + (c.defaultInstance ? "True}" : "False}"));
}

template <Vocabulary B>
std::string show(const ArgOrigin<B>& o, int prec = 0) {
  return show_detail::paren(prec, std::string("ArgOrigin {checkedInstanceOp = ") + showExpr<B>(o.checkedInstanceOp) +
                                      ", checkedInstanceOpArgs = " + show_detail::exprArgs<B>(o.checkedInstanceOpArgs) +
                                      ", checkedInstanceOpType = " + showExpr<B>(o.checkedInstanceOpType) +
                                      ", checkedInstanceType = " + showExpr<B>(o.checkedInstanceType) + "}");
}

template <Vocabulary B>
std::string showTypeRestriction(const TypeRestrictionOrigin<B>& o, int prec = 0) {
  return quorlan::showTypeRestrictionOrigin(o, [](const FreeEnv<B>& env) { return show_detail::freeEnv<B>(env); },
                                            prec);
}

template <Vocabulary B>
std::string showInstanceOrigin(const InstanceConstraintOrigin<B>& o, int prec = 0) {
  if (const auto* a = std::get_if<ArgOrigin<B>>(&o)) return show_detail::paren(prec, std::string("InstanceArgOrigin ") + show(*a, 11));
  return show_detail::paren(prec, "InstanceTypeRestrictionOrigin " +
                                      showTypeRestriction<B>(typeRestrictionOf<B>(o)->origin, 11));
}

template <Vocabulary B>
std::string show(const CheckingExpr<B>& c, int prec = 0) {
  std::string checked;
  if (const auto* name = std::get_if<std::optional<syntax::Name>>(&c.checkedExpr))
    checked = *name ? std::string("Left (Just \"") + **name + "\")" : "Left Nothing";
  else
    checked = std::string("Right ") + showExpr<B>(std::get<Expr<B>>(c.checkedExpr), 11);
  return show_detail::paren(prec, std::string("CheckingExpr {checkedExpr = ") + checked +
                                      ", checkedExprExpectedType = " + showExpr<B>(c.checkedExprExpectedType) +
                                      ", checkedExprActualType = " + showExpr<B>(c.checkedExprActualType) + "}");
}

template <Vocabulary B>
std::string showUnificationOrigin(const UnificationConstraintOrigin<B>& o, int prec = 0) {
  if (const auto* c = std::get_if<CheckingExpr<B>>(&o)) return show_detail::paren(prec, std::string("CheckingExprType ") + show(*c, 11));
  return show_detail::paren(prec,
                            "CheckingInstanceType " + showInstanceOrigin<B>(std::get<InstanceConstraintOrigin<B>>(o), 11));
}

template <Vocabulary B>
std::string show(const Unify<B>& u, int prec = 0) {
  return show_detail::paren(prec, std::string("Unify ") + showUnificationOrigin<B>(u.origin, 11) + " " + showValue<B>(u.first, 11) +
                                      " " + showValue<B>(u.second, 11));
}

template <Vocabulary B>
std::string show(const Resolve<B>& r, int prec = 0) {
  return show_detail::paren(prec, std::string("Resolve {instanceOrigin = ") + showInstanceOrigin<B>(r.instanceOrigin) +
                                      ", instanceSolution = " + showMetaID(r.instanceSolution) +
                                      ", instanceRelevance = " +
                                      (r.instanceRelevance == Relevance::Relevant ? "Relevant" : "Irrelevant") +
                                      ", instanceGoal = " + show(r.instanceGoal) + "}");
}

template <Vocabulary B>
std::string show(const ArgInsertionProblem<B>& p, int prec = 0) {
  return show_detail::paren(
      prec, std::string("ArgInsertionProblem {originalFun = ") + showExpr<B>(p.originalFun) +
                ", originalArgs = " + show_detail::exprArgs<B>(p.originalArgs) +
                ", originalType = " + showExpr<B>(p.originalType) +
                ", checkedArgs = " +  // shown most recent first
                show_detail::exprArgs<B>(std::vector<ExprArg<B>>(p.checkedArgs.rbegin(), p.checkedArgs.rend())) +
                ", currentExpectedType = " + showExpr<B>(p.currentExpectedType) +
                ", uncheckedArgs = " + show_detail::exprArgs<B>(p.uncheckedArgs) +
                ", contextRelevance = " + (p.contextRelevance == Relevance::Relevant ? "Relevant}" : "Irrelevant}"));
}

template <Vocabulary B>
std::string show(const InferArgs<B>& i, int prec = 0) {
  return show_detail::paren(prec, std::string("InferArgs {typeSolution = ") + showMetaID(i.typeSolution) +
                                      ", exprSolution = " + showMetaID(i.exprSolution) +
                                      ", argInsertionProblem = " + show(i.argInsertionProblem) + "}");
}

template <Vocabulary B>
std::string show(const Constraint<B>& c, int prec = 0) {
  if (const auto* u = std::get_if<Unify<B>>(&c)) return show_detail::paren(prec, std::string("UnificationConstraint ") + show(*u, 11));
  if (const auto* r = std::get_if<Resolve<B>>(&c)) return show_detail::paren(prec, std::string("InstanceConstraint ") + show(*r, 11));
  return show_detail::paren(prec, std::string("ApplicationConstraint ") + show(std::get<InferArgs<B>>(c), 11));
}

// A constraint with its context, as the prelude's pair shows it.
template <Vocabulary B, class C>
std::string showWithCtx(const WithCtx<B, C>& c, bool asArgument = false) {
  return showContextualised(show(c.objectIn), show(c.contextOf), asArgument);
}

}  // namespace quorlan::typecheck
