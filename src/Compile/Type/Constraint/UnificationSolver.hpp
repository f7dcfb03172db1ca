#pragma once
// The unification solver: making two weak-head values of the checker equal, rule by rule, solving
// metas by higher-order pattern unification on the way, and storing what must wait as blocked
// unification constraints.

#include <cstdint>
#include <stdexcept>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Type/Force.hpp"
#include "Compile/Type/Monad.hpp"
#include "Data/Builtin/Interface/Blocking.hpp"
#include "Data/Builtin/Interface/Typable.hpp"
#include "Data/Code/ExprSubst.hpp"

namespace quorlan::typecheck {

// ---- Results ------------------------------------------------------------------------------------

// Two values to be made equal in a bound context.
template <Vocabulary B>
struct UnificationProblem {
  BoundCtx<Expr<B>> ctx;
  Value<B> left;
  Value<B> right;
};

struct Success {};
// Problems that can never hold; never empty.
template <Vocabulary B>
struct HardFailure {
  std::vector<UnificationProblem<B>> problems;
};
// Problems that wait for one meta of their set to be solved; never empty.
template <Vocabulary B>
struct Blocked {
  std::vector<std::pair<UnificationProblem<B>, MetaSet>> items;
};

template <Vocabulary B>
using UnificationResult = std::variant<Success, HardFailure<B>, Blocked<B>>;

// A hard failure wins over everything and drops blocked problems; `Success` is the unit.
template <Vocabulary B>
UnificationResult<B> combine(UnificationResult<B> a, UnificationResult<B> b) {
  auto* fa = std::get_if<HardFailure<B>>(&a);
  auto* fb = std::get_if<HardFailure<B>>(&b);
  if (fa && fb) {
    fa->problems.insert(fa->problems.end(), fb->problems.begin(), fb->problems.end());
    return a;
  }
  if (fa) return a;
  if (fb) return b;
  if (std::holds_alternative<Success>(a)) return b;
  if (std::holds_alternative<Success>(b)) return a;
  auto& ba = std::get<Blocked<B>>(a);
  const auto& bb = std::get<Blocked<B>>(b);
  ba.items.insert(ba.items.end(), bb.items.begin(), bb.items.end());
  return a;
}

// Folds from the right, starting from `Success`.
template <Vocabulary B>
UnificationResult<B> mconcat(const std::vector<UnificationResult<B>>& results) {
  UnificationResult<B> out = Success{};
  for (std::size_t i = results.size(); i-- > 0;) out = combine<B>(results[i], std::move(out));
  return out;
}

// ---- Printing -----------------------------------------------------------------------------------

template <Vocabulary B>
platform::Doc prettyValueInCtx(const BoundCtx<Expr<B>>& ctx, const Value<B>& v) {
  return prettyFriendly(WithContext(v, printingNames<B>(ctx)));
}

// ---- Pattern unification ------------------------------------------------------------------------

namespace unify_detail {

// A table from small non-negative integers (indices, levels) to non-negative integers, as a vector
// indexed by the key that grows as keys are set: a lookup costs O(1) and an entry no allocation.
class DenseIndexTable {
 public:
  explicit DenseIndexTable(std::size_t size = 0) : values_(size, none) {}
  std::optional<std::int64_t> find(std::int64_t key) const {
    if (key < 0 || static_cast<std::size_t>(key) >= values_.size()) return std::nullopt;
    const std::int64_t v = values_[static_cast<std::size_t>(key)];
    if (v == none) return std::nullopt;
    return v;
  }
  // `key` and `value` are not negative.
  void set(std::int64_t key, std::int64_t value) {
    if (static_cast<std::size_t>(key) >= values_.size()) values_.resize(static_cast<std::size_t>(key) + 1, none);
    values_[static_cast<std::size_t>(key)] = value;
  }
  // Calls f(key, value) for every entry, by increasing key.
  template <class F>
  void forEach(F&& f) const {
    for (std::size_t k = 0; k < values_.size(); ++k)
      if (values_[k] != none) f(static_cast<std::int64_t>(k), values_[k]);
  }

 private:
  static constexpr std::int64_t none = -1;
  std::vector<std::int64_t> values_;
};

}  // namespace unify_detail

// From an index of the equation's context to an index of the meta's own context. The variables of
// the meta's prefix (a run of consecutive indices, one shift apart from their targets) are a
// window kept as its bounds; the other arguments' indices are a table indexed by the equation's
// index. Building one, and looking an index up, cost no work per variable of the prefix.
class PatternRenaming {
 public:
  PatternRenaming() = default;
  std::size_t count(std::int64_t j) const { return inWindow(j) || target_.find(j) ? 1 : 0; }
  // Throws std::out_of_range for an index the renaming does not map.
  Ix at(std::int64_t j) const {
    if (inWindow(j)) return Ix(j - windowShift_);
    std::optional<std::int64_t> i = target_.find(j);
    if (!i) throw std::out_of_range("PatternRenaming::at");
    return Ix(*i);
  }
  void emplace(std::int64_t j, Ix i) {
    if (j < 0) throw std::out_of_range("PatternRenaming::emplace");
    target_.set(j, i.unIx);
    ++tableSize_;
  }
  // Maps every index j of [from, to) to j - shift; no index there may be mapped yet, and
  // from - shift is not negative.
  void setWindow(std::int64_t from, std::int64_t to, std::int64_t shift) {
    windowFrom_ = from;
    windowTo_ = to;
    windowShift_ = shift;
  }
  // Whether every index of [from, to) is mapped.
  bool mapsAll(std::int64_t from, std::int64_t to) const {
    if (from >= to || (windowFrom_ <= from && to <= windowTo_)) return true;
    for (std::int64_t j = from; j < to; ++j)
      if (!count(j)) return false;
    return true;
  }
  // Whether every index below n is mapped to itself and nothing else is mapped.
  bool isIdentityOn(std::size_t n) const {
    const std::int64_t window = windowTo_ - windowFrom_;
    if (window > 0 && (windowShift_ != 0 || windowTo_ > static_cast<std::int64_t>(n))) return false;
    bool identity = true;
    target_.forEach([&](std::int64_t j, std::int64_t i) {
      identity = identity && j == i && static_cast<std::size_t>(j) < n;
    });
    return identity && static_cast<std::size_t>(std::max<std::int64_t>(window, 0)) + tableSize_ == n;
  }
  // Whether the window is all the renaming maps (no variable given one by one).
  bool onlyWindow() const { return tableSize_ == 0; }

  // Renames the free indices of `e`, which are all mapped (the occurrence walk checked it): with
  // only the window to map, a meta over its context stays one node.
  template <Vocabulary B>
  Expr<B> rename(const Expr<B>& e) const {
    if (onlyWindow()) return lowerDBIndicesIn(windowFrom_, windowTo_, windowShift_, e);
    return substDBAll<B>(Lv(0), [&](Ix j) -> std::optional<Ix> { return at(j.unIx); }, e);
  }

 private:
  bool inWindow(std::int64_t j) const { return windowFrom_ <= j && j < windowTo_; }

  std::int64_t windowFrom_ = 0;
  std::int64_t windowTo_ = 0;
  std::int64_t windowShift_ = 0;
  unify_detail::DenseIndexTable target_;
  std::size_t tableSize_ = 0;
};

namespace unify_detail {

// The renaming of a meta of context size k applied to the variables of levels 0 .. prefix-1 (the
// window), then to `rest`, when `rest` is distinct explicit bound variables outside the prefix and
// there are no more arguments than the context has.
inline std::optional<PatternRenaming> prefixRenaming(std::int64_t k, Lv depth, std::size_t prefix,
                                                     std::size_t restSize) {
  const auto pre = static_cast<std::int64_t>(prefix);
  if (k < pre + static_cast<std::int64_t>(restSize) || pre > depth.unLv) return std::nullopt;
  PatternRenaming renaming;
  // Level l (position l) is index depth - 1 - l and goes to k - 1 - l.
  if (pre > 0) renaming.setWindow(depth.unLv - pre, depth.unLv, depth.unLv - k);
  return renaming;
}

}  // namespace unify_detail

// The renaming when the spine (after a prefix of `prefix` variables of levels 0 .. prefix-1) is
// distinct explicit bound variables, no more than the meta's context has.
template <Vocabulary B>
std::optional<PatternRenaming> patternRenaming(TypeChecker<B>& tc, Lv depth, MetaID m, const Spine<B>& spine,
                                               std::size_t prefix = 0) {
  std::int64_t k = static_cast<std::int64_t>(getMetaCtx(tc, m).size());
  std::optional<PatternRenaming> renaming = unify_detail::prefixRenaming(k, depth, prefix, spine.size());
  if (!renaming) return std::nullopt;
  std::int64_t i = k - 1 - static_cast<std::int64_t>(prefix);
  for (const auto& a : spine) {
    if (!syntax::isExplicit(a.visibility)) return std::nullopt;
    const auto* v = a.expr.asVBoundVar();
    if (!v || !v->spine.empty()) return std::nullopt;
    Ix j(depth.unLv - v->level.unLv - 1);
    if (renaming->count(j.unIx)) return std::nullopt;
    renaming->emplace(j.unIx, Ix(i));
    --i;
  }
  return renaming;
}

// A prefix taken from an environment is looked at entry by entry from the innermost, and spelt out
// only when every one is a variable.
template <Vocabulary B>
std::optional<PatternRenaming> patternRenaming(TypeChecker<B>& tc, Lv depth, const vnode::VMeta<B>& m) {
  if (prefixHasNonVariable(m)) return std::nullopt;
  LevelPrefixView<B> n(m);
  return patternRenaming(tc, depth, n->meta, n->rest(), n->prefix);
}

// The levels of a meta application's leading arguments: the levels 0 .. prefix-1, then `more`.
// Kept in one form only (`more` never starts with the level `prefix`), so two are equal exactly
// when they list the same levels.
struct MetaLevels {
  std::size_t prefix = 0;
  std::vector<Lv> more;

  MetaLevels(std::size_t p, std::vector<Lv> m) : prefix(p) {
    std::size_t skip = 0;
    while (skip < m.size() && m[skip].unLv == static_cast<std::int64_t>(prefix)) {
      ++prefix;
      ++skip;
    }
    more.assign(m.begin() + static_cast<std::ptrdiff_t>(skip), m.end());
  }
  std::size_t size() const { return prefix + more.size(); }
  Lv operator[](std::size_t i) const { return i < prefix ? Lv(static_cast<std::int64_t>(i)) : more[i - prefix]; }
  friend bool operator==(const MetaLevels&, const MetaLevels&) = default;
  // Every level, one by one.
  std::vector<Lv> all() const {
    std::vector<Lv> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
    return out;
  }
};

namespace unify_detail {

// The levels of the leading arguments of a meta application, as many as the meta's context is
// long, and the arguments after them; none when one of the leading ones is not an explicit bound
// variable applied to nothing.
template <Vocabulary B>
std::optional<std::pair<MetaLevels, Spine<B>>> metaArgumentLevels(TypeChecker<B>& tc, const vnode::VMeta<B>& given) {
  LevelPrefixView<B> view(given);
  const vnode::VMeta<B>& n = *view;
  std::size_t k = getMetaCtx(tc, n.meta).size();
  std::size_t split = std::min(k, metaSpineSize(n));
  std::size_t fromPrefix = std::min<std::size_t>(split, n.prefix);
  std::vector<Lv> levels;
  for (std::size_t i = fromPrefix; i < split; ++i) {
    const auto& a = n.rest()[i - n.prefix];
    const auto* v = a.expr.asVBoundVar();
    if (!syntax::isExplicit(a.visibility) || !v || !v->spine.empty()) return std::nullopt;
    levels.push_back(v->level);
  }
  return std::pair<MetaLevels, Spine<B>>{MetaLevels(fromPrefix, std::move(levels)), metaSpineFrom(n, split)};
}

// The position of each level in a list of distinct-or-not levels (the first one wins), as a table
// indexed by level: looking a level up costs O(1), so comparing two spines is linear in them.
class LevelPositions {
 public:
  explicit LevelPositions(const std::vector<Lv>& levels) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const std::int64_t l = levels[i].unLv;
      // A negative level is never a position: no level looked up is negative.
      if (l >= 0 && !position_.find(l)) position_.set(l, static_cast<std::int64_t>(i));
    }
  }
  std::optional<std::size_t> operator()(Lv l) const {
    std::optional<std::int64_t> p = position_.find(l.unLv);
    if (!p) return std::nullopt;
    return static_cast<std::size_t>(*p);
  }

 private:
  DenseIndexTable position_;
};

}  // namespace unify_detail

// One occurrence of the unsolved meta m' (applied to s') inside a candidate for m, whose spine has
// the levels `mLevels`: replaced by a fresh meta over the variables both can see when m' depends
// on more (or in another order).
//
// `v` is the occurrence, `n2` its fields.
template <Vocabulary B>
Value<B> restrictDependencies(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const MetaLevels& mLevelsGiven,
                              const Value<B>& v, const vnode::VMeta<B>& n2, bool& unrestricted) {
  unrestricted = false;
  const MetaID m2 = n2.meta;
  auto split = unify_detail::metaArgumentLevels(tc, n2);
  if (!split) {
    unrestricted = true;
    return v;
  }
  // The same variables in the same order (the common case of metas made in one context): nothing
  // to restrict, found without building the tables below.
  if (split->first == mLevelsGiven) return v;
  // Both over the variables of a context from level 0 on (metas made in one context and in one
  // further in): m' sees no more than m when its context is no longer, and is restricted to m's,
  // the outer part of its own, when it is. Neither needs the tables below, nor anything per variable.
  const bool prefixes = split->first.more.empty() && mLevelsGiven.more.empty();
  if (prefixes && split->first.prefix <= mLevelsGiven.prefix) return v;
  std::vector<Lv> levels2, kept;
  std::optional<unify_detail::LevelPositions> positionIn2, positionInKept;
  if (!prefixes) {
    levels2 = split->first.all();
    positionIn2.emplace(levels2);
    for (Lv l : mLevelsGiven.all())
      if ((*positionIn2)(l)) kept.push_back(l);
    if (kept == levels2) return v;
    positionInKept.emplace(kept);
  }

  // m2's type lives in m2's own context: index i there is the argument at position k2 - 1 - i.
  // In the new context a kept level at position q of the kept ones has index nk - 1 - q.
  std::int64_t k2 = static_cast<std::int64_t>(split->first.size());
  std::int64_t nk = static_cast<std::int64_t>(prefixes ? mLevelsGiven.prefix : kept.size());
  // The position among the kept levels of m2's argument at `pos`.
  auto keptPosition = [&](std::int64_t pos) -> std::optional<std::size_t> {
    if (prefixes) return pos < nk ? std::optional<std::size_t>(static_cast<std::size_t>(pos)) : std::nullopt;
    return (*positionInKept)(levels2[static_cast<std::size_t>(pos)]);
  };
  BoundCtx<Expr<B>> ctx2 = getMetaCtx(tc, m2);
  if (static_cast<std::int64_t>(ctx2.size()) != k2) {
    unrestricted = true;
    return v;
  }
  bool typeFits = true;
  Expr<B> type2 = substDBAll<B>(
      Lv(0),
      [&](Ix i) -> std::optional<Ix> {
        std::int64_t pos = k2 - 1 - i.unIx;
        if (pos < 0 || pos >= k2) {
          typeFits = false;
          return std::nullopt;
        }
        auto q = keptPosition(pos);
        if (!q) {
          typeFits = false;
          return std::nullopt;
        }
        return Ix(nk - 1 - static_cast<std::int64_t>(*q));
      },
      getMetaType(tc, m2));
  if (!typeFits) {
    unrestricted = true;
    return v;
  }

  Provenance p = getMetaProvenance(tc, m2);
  Value<B> replacement = Value<B>::VUniverse(UniverseLevel(0));
  logCompilerSection(
      tc.logger(), LoggingLevel::MaxDetail,
      [&] {
        if (!shouldLog(tc.logger(), LoggingLevel::MaxDetail)) return platform::empty();
        std::vector<platform::Doc> vars;
        for (std::int64_t q = 0; q < nk; ++q)
          vars.push_back(prettyValueInCtx<B>(ctx, Value<B>::VBoundVar(prefixes ? Lv(q) : kept[static_cast<std::size_t>(q)])));
        return platform::text("restricting dependencies of ") + quorlan::pretty(m2) + platform::text(" to ") +
               platform::group(vsep(vars));
      }(),
      [&] {
        if (prefixes) {
          // The new context is the outermost nk binders of the equation's, the solution m3 over
          // it, and the occurrence m3 applied to its context then to what followed m2's.
          BoundCtx<Expr<B>> delta = ctx;
          for (std::size_t drop = ctx.size() - static_cast<std::size_t>(nk); drop > 0; --drop) delta = delta.tail();
          auto [m3, unused] = freshMeta<B>(tc, p, type2, delta);
          (void)unused;
          Expr<B> solution = nk == 0 ? Expr<B>::Meta(p, m3)
                                     : Expr<B>::MetaOverContext(p, m3, static_cast<std::uint64_t>(nk),
                                                                static_cast<std::uint64_t>(k2 - nk), p, p);
          solveMeta<B>(tc, m2, solution, ctx2);
          replacement = Value<B>::VMetaOverContext(m3, static_cast<std::uint32_t>(nk), noProvenance, split->second);
          return;
        }
        std::int64_t n = static_cast<std::int64_t>(ctx.size());
        std::vector<const ExprBinder<B>*> gamma;  // by level
        gamma.resize(ctx.size());
        {
          std::int64_t idx = 0;
          for (const auto& b : ctx) gamma[static_cast<std::size_t>(n - 1 - idx++)] = &b;
        }
        // The new context: the kept binders, the last kept one innermost.
        BoundCtx<Expr<B>> delta;
        for (Lv l : kept) delta = delta.cons(*gamma[static_cast<std::size_t>(l.unLv)]);
        auto [m3, unused] = freshMeta<B>(tc, p, type2, delta);
        (void)unused;
        // m2's solution in its own context: m3 applied to the kept variables.
        std::vector<ExprArg<B>> args;
        for (Lv l : kept) {
          std::size_t pos = *(*positionIn2)(l);
          args.push_back(ExprArg<B>{p, syntax::Explicit, syntax::Relevant,
                                    Expr<B>::BoundVar(p, Ix(k2 - 1 - static_cast<std::int64_t>(pos)))});
        }
        Expr<B> solution = args.empty() ? Expr<B>::Meta(p, m3) : Expr<B>::UnsafeApp(Expr<B>::Meta(p, m3), args);
        solveMeta<B>(tc, m2, solution, ctx2);
        Spine<B> spine;
        for (Lv l : kept) spine.push_back(syntax::explicitArg(Value<B>::VBoundVar(l)));
        for (const auto& a : split->second) spine.push_back(a);
        replacement = Value<B>::VMeta(m3, std::move(spine));
      });
  return replacement;
}

// The candidate v for m (applied to s) rebuilt with solved metas unfolded and the dependencies of
// other unsolved metas restricted to what m can see. Bodies of binders are not entered.
template <Vocabulary B>
Value<B> prepareSolution(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, MetaID m, const MetaLevels& mLevels,
                         const Value<B>& original, const Value<B>& v) {
  tc.checkStackDepth();
  auto spine = [&](const Spine<B>& s) {
    return traverseSpine<B>([&](const Value<B>& a) { return prepareSolution(tc, ctx, m, mLevels, original, a); }, s);
  };
  auto binder = [&](const ValueBinder<B>& b) {
    return ValueBinder<B>{b.provenance, b.displayForm, b.visibility, b.relevance,
                          prepareSolution(tc, ctx, m, mLevels, original, b.type)};
  };
  switch (v.kind()) {
    case ValueKind::VUniverse:
      return v;
    case ValueKind::VFreeVar:
      return Value<B>::VFreeVar(v.asVFreeVar()->identifier, spine(v.asVFreeVar()->spine));
    case ValueKind::VBoundVar:
      return Value<B>::VBoundVar(v.asVBoundVar()->level, spine(v.asVBoundVar()->spine));
    case ValueKind::VBuiltin:
      return Value<B>::VBuiltin(v.asVBuiltin()->builtin, spine(v.asVBuiltin()->spine));
    case ValueKind::VLam:
      return Value<B>::VLam(binder(v.asVLam()->binder), v.asVLam()->closure);
    case ValueKind::VPi:
      return Value<B>::VPi(binder(v.asVPi()->binder), v.asVPi()->closure);
    case ValueKind::VRecord: {
      syntax::FieldMap<Value<B>> fields;
      for (const auto& [name, x] : v.asVRecord()->fields.entries())
        fields.insert(name, prepareSolution(tc, ctx, m, mLevels, original, x));
      return Value<B>::VRecord(v.asVRecord()->identifier, std::move(fields));
    }
    case ValueKind::VRecordAcc:
      return Value<B>::VRecordAcc(prepareSolution(tc, ctx, m, mLevels, original, v.asVRecordAcc()->record),
                                  v.asVRecordAcc()->identifier, v.asVRecordAcc()->field);
    case ValueKind::VMeta:
      break;
  }
  const auto* vm = v.asVMeta();
  if (vm->meta == m) {
    // Left in place: the occurrence walk after read-back decides between failing and waiting.
    logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
      return platform::text("Meta variable ") + quorlan::pretty(m) + platform::text(" found in own solution '") +
             prettyVerbose(original) + platform::text("'");
    });
    return v;
  }
  const MetaInfo<B>& info = getMetaInfo(tc, vm->meta);
  if (info.metaSolution) {
    Value<B> unfolded = info.metaSolution->applied(tc.logger(), tc.getFreeEnv(), *vm);
    return prepareSolution(tc, ctx, m, mLevels, original, unfolded);
  }
  bool unrestricted = false;
  Value<B> out = restrictDependencies(tc, ctx, mLevels, v, *vm, unrestricted);
  // A prefix of levels holds bound variables only, which this leaves as they are; one taken from an
  // environment is spelt out and prepared argument by argument.
  if (unrestricted) {
    LevelPrefixView<B> n(*vm);
    return Value<B>::VMetaOverContext(n->meta, n->prefix, n->prefixProvenance(), spine(n->rest()));
  }
  return out;
}

namespace unify_detail {

// Where the candidate mentions the meta being solved, or a variable of the context that the
// meta cannot see: in a rigid position (which no later solution can remove), or only in flexible
// ones (inside the arguments of an unsolved meta or of a builtin that may compute).
struct Occurrences {
  bool rigid = false;
  bool flexible = false;
};

template <Vocabulary B>
class OccurrenceWalk {
 public:
  OccurrenceWalk(MetaID m, const PatternRenaming& renaming) : m_(m), renaming_(renaming) {}

  Occurrences run(const Expr<B>& root) {
    todo_.push_back({&root, 0, false});
    while (!todo_.empty() && !out_.rigid) {
      Item it = todo_.back();
      todo_.pop_back();
      step(*it.e, it.depth, it.flexible);
    }
    return out_;
  }

 private:
  struct Item {
    const Expr<B>* e;
    std::int64_t depth;
    bool flexible;
  };

  void found(bool flexible) { (flexible ? out_.flexible : out_.rigid) = true; }

  void step(const Expr<B>& e, std::int64_t depth, bool flexible) {
    // No meta and no variable from outside: nothing in the sub-tree can be found.
    if (!e.hasMeta() && e.closedAt(Lv(depth))) return;
    switch (e.kind()) {
      case ExprKind::BoundVar: {
        std::int64_t i = e.asBoundVar()->ix.unIx;
        if (i >= depth && !renaming_.count(i - depth)) found(flexible);
        return;
      }
      case ExprKind::Meta: {
        const auto& n = *e.asMeta();
        if (n.meta == m_) found(flexible);
        // A meta over its context: its arguments are the variables shift .. shift + arity - 1.
        const bool argsFlexible = n.meta == m_ ? flexible : true;
        const std::int64_t from = std::max<std::int64_t>(n.shift, depth);
        if (!renaming_.mapsAll(from - depth, static_cast<std::int64_t>(n.shift) + n.arity - depth)) found(argsFlexible);
        return;
      }
      case ExprKind::UnsafeApp: {
        const auto* app = e.asApp();
        bool argsFlexible = flexible;
        switch (app->fun.kind()) {
          case ExprKind::BoundVar:
          case ExprKind::FreeVar:
            break;
          case ExprKind::Builtin:
            if (!isConstructor(app->fun.asBuiltin()->builtin)) argsFlexible = true;
            break;
          case ExprKind::Meta:
            if (app->fun.asMeta()->meta != m_) argsFlexible = true;
            break;
          default:
            argsFlexible = true;
            break;
        }
        todo_.push_back({&app->fun, depth, flexible});
        for (const auto& a : app->args) todo_.push_back({&a.expr, depth, argsFlexible});
        return;
      }
      case ExprKind::Pi:
        todo_.push_back({&e.asPi()->binder.type, depth, flexible});
        todo_.push_back({&e.asPi()->result, depth + 1, flexible});
        return;
      case ExprKind::Lam:
        todo_.push_back({&e.asLam()->binder.type, depth, flexible});
        todo_.push_back({&e.asLam()->body, depth + 1, flexible});
        return;
      case ExprKind::Let:
        todo_.push_back({&e.asLet()->bound, depth, flexible});
        todo_.push_back({&e.asLet()->binder.type, depth, flexible});
        todo_.push_back({&e.asLet()->body, depth + 1, flexible});
        return;
      case ExprKind::Record:
        for (const auto& f : e.asRecord()->fields) todo_.push_back({&f.second, depth, flexible});
        return;
      case ExprKind::RecordAcc:
        todo_.push_back({&e.asRecordAcc()->record, depth, flexible});
        return;
      default:
        return;
    }
  }

  MetaID m_;
  const PatternRenaming& renaming_;
  std::vector<Item> todo_;
  Occurrences out_;
};

}  // namespace unify_detail

namespace unify_detail {

// Whether the value is a universe, or a builtin or declaration applied to such values: it has no
// meta and no variable, and its read-back is the solution as it stands.
template <Vocabulary B>
bool closedWithoutMetas(const Value<B>& v) {
  const Spine<B>* spine = nullptr;
  switch (v.kind()) {
    case ValueKind::VUniverse:
      return true;
    case ValueKind::VBuiltin:
      spine = &v.asVBuiltin()->spine;
      break;
    case ValueKind::VFreeVar:
      spine = &v.asVFreeVar()->spine;
      break;
    default:
      return false;
  }
  for (const auto& a : *spine)
    if (!closedWithoutMetas(a.expr)) return false;
  return true;
}

}  // namespace unify_detail

namespace unify_detail {

// Whether `other` is an unsolved meta other than `flex`'s applied to exactly the variables `flex`
// is applied to (both with their prefixes as levels), one for each variable of its own context: the
// common case of two metas made in one context.
template <Vocabulary B>
bool unsolvedOverSameVariables(TypeChecker<B>& tc, const vnode::VMeta<B>& flex, const vnode::VMeta<B>& other) {
  if (other.meta == flex.meta || !other.prefixEnv().empty() || other.prefix != flex.prefix ||
      other.rest().size() != flex.rest().size())
    return false;
  const MetaInfo<B>& info = getMetaInfo(tc, other.meta);
  if (info.metaSolution || info.metaCtx.size() != metaSpineSize(other)) return false;
  for (std::size_t i = 0; i < other.rest().size(); ++i) {
    const ValueArg<B>& a = other.rest()[i];
    const auto* v = a.expr.asVBoundVar();
    if (!syntax::isExplicit(a.visibility) || !v || !v->spine.empty() ||
        v->level != flex.rest()[i].expr.asVBoundVar()->level)
      return false;
  }
  return true;
}

}  // namespace unify_detail

// Solves m (applied to the pattern s with renaming ρ) with v. A candidate that mentions m itself,
// or a variable m cannot see, in a rigid position can never be a solution (a hard failure); one
// that does so only where a later solution may remove it waits. Either way the state goes back to
// what it was, undoing any restriction made on the way.
template <Vocabulary B>
UnificationResult<B> solveWithRenaming(TypeChecker<B>& tc, const UnificationProblem<B>& problem,
                                       const vnode::VMeta<B>& flexGiven, const PatternRenaming& renaming,
                                       const Value<B>& v) {
  LevelPrefixView<B> view(flexGiven);
  const vnode::VMeta<B>& flex = *view;
  const MetaID m = flex.meta;
  const BoundCtx<Expr<B>>& ctx = problem.ctx;
  Lv depth(static_cast<std::int64_t>(ctx.size()));
  // A candidate with no meta and no variable (a type such as `Nat`, a literal) is its own solution:
  // preparing it restricts nothing and rebuilds it as it is, no meta is there to replace, the
  // occurrence walk finds nothing and the renaming leaves it unchanged. So its read-back is stored
  // at once, the solution the general path below would store.
  if (unify_detail::closedWithoutMetas(v)) {
    if constexpr (useDependentMetas<B>()) tc.checkStackDepth();  // as preparing it would
    solveMeta<B>(tc, m, quote<B>(noProvenance, depth, v), ctx);
    return Success{};
  }
  // So is a candidate that is another unsolved meta over the very variables m is applied to:
  // preparing it restricts nothing (both see the same variables), no solved meta is there to
  // replace, and the renaming maps every variable it has, so the occurrence walk finds nothing.
  if (const auto* other = v.asVMeta(); other && unify_detail::unsolvedOverSameVariables(tc, flex, *other)) {
    if constexpr (useDependentMetas<B>()) tc.checkStackDepth();  // as preparing it would
    Expr<B> e = quote<B>(noProvenance, depth, v);
    solveMeta<B>(tc, m, renaming.isIdentityOn(static_cast<std::size_t>(depth.unLv)) ? e : renaming.rename(e), ctx);
    return Success{};
  }
  // The restrictions made while preparing the candidate are a trial: taken back when the
  // candidate is no solution, kept otherwise (and when an error passes through, as before).
  auto start = tc.beginTrial();
  auto prepare = [&] {
    Value<B> prepared = v;
    if constexpr (useDependentMetas<B>()) {
      std::vector<Lv> more;
      more.reserve(flex.rest().size());
      for (const auto& a : flex.rest()) more.push_back(a.expr.asVBoundVar()->level);
      prepared = prepareSolution(tc, ctx, m, MetaLevels(flex.prefix, std::move(more)), v, v);
    }
    Expr<B> quoted = quote<B>(noProvenance, depth, prepared);
    Expr<B> e = ExprMetaSubst<B>(tc.getTypeCheckerState().metaVariableCtx, &tc.state().metaShortcuts).at(depth, quoted);
    unify_detail::Occurrences occ = unify_detail::OccurrenceWalk<B>(m, renaming).run(e);
    return std::pair<Expr<B>, unify_detail::Occurrences>{std::move(e), occ};
  };
  auto [e, occ] = [&] {
    try {
      return prepare();
    } catch (...) {
      tc.commitTrial(start);
      throw;
    }
  }();
  if (occ.rigid || occ.flexible) {
    tc.rollBackTrial(std::move(start));
    if (occ.rigid) {
      logDebug(tc.logger(), LoggingLevel::MaxDetail, platform::text("failed"));
      return HardFailure<B>{{problem}};
    }
    // Waits for m or any unsolved meta of the candidate as it was given.
    const TypeCheckerState<B>& st = tc.getTypeCheckerState();
    Expr<B> given = ExprMetaSubst<B>(st.metaVariableCtx).at(depth, quote<B>(noProvenance, depth, v));
    MetaSet unsolved = MetaSet::singleton(m);
    metasIn(given).forEach([&](MetaID x) {
      if (st.unsolvedMetas.member(x)) unsolved = unsolved.insert(x);
    });
    return Blocked<B>{{{problem, unsolved}}};
  }
  tc.commitTrial(start);
  // A meta applied to the very variables of the equation's context, in order, needs no renaming:
  // every free index of the candidate (all below the depth, the occurrence walk found no other)
  // keeps its place, and the walk would give back the very same expression.
  Expr<B> renamed = renaming.isIdentityOn(static_cast<std::size_t>(depth.unLv)) ? e : renaming.rename(e);
  solveMeta<B>(tc, m, renamed, ctx);
  return Success{};
}

// ---- Unification --------------------------------------------------------------------------------

template <Vocabulary B>
UnificationResult<B> unify(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const Value<B>& l, const Value<B>& r);

namespace unify_detail {

template <Vocabulary B>
UnificationResult<B> failUnification(TypeChecker<B>& tc, const UnificationProblem<B>& p) {
  logDebug(tc.logger(), LoggingLevel::MaxDetail, platform::text("failed"));
  return HardFailure<B>{{p}};
}

// The metas that stopped forcing either side of a problem. Their union is built only for a problem
// found blocked on them, most problems being solved.
struct ForcingBlockers {
  const MetaSet& left;
  const MetaSet& right;
  MetaSet all() const { return left | right; }
};

template <Vocabulary B>
UnificationResult<B> blockedOrFailed(const UnificationProblem<B>& p, const std::optional<MetaSet>& override,
                                     const ForcingBlockers& blockers) {
  const MetaSet waiting = override ? *override : blockers.all();
  if (waiting.null()) return HardFailure<B>{{p}};
  return Blocked<B>{{{p, waiting}}};
}

template <Vocabulary B>
UnificationResult<B> unifySpines(TypeChecker<B>& tc, const UnificationProblem<B>& p, const Spine<B>& s1,
                                 const Spine<B>& s2) {
  if (s1.size() != s2.size()) return failUnification(tc, p);
  // Left to right: a visibility mismatch fails the whole problem at its position.
  std::vector<UnificationResult<B>> results;
  for (std::size_t i = 0; i < s1.size(); ++i) {
    if (!syntax::sameVisibilityKind(s1[i].visibility, s2[i].visibility)) {
      results.push_back(failUnification(tc, p));
      continue;
    }
    if (syntax::isInstance(s1[i].visibility)) {
      results.push_back(Success{});
      continue;
    }
    results.push_back(unify(tc, p.ctx, s1[i].expr, s2[i].expr));
  }
  return mconcat<B>(results);
}

template <Vocabulary B>
UnificationResult<B> unifyBinderAndBody(TypeChecker<B>& tc, const UnificationProblem<B>& p, const ValueBinder<B>& x1,
                                        const Closure<B>& c1, const ValueBinder<B>& x2, const Closure<B>& c2) {
  Lv n(static_cast<std::int64_t>(p.ctx.size()));
  UnificationResult<B> t = unify(tc, p.ctx, x1.type, x2.type);
  Value<B> var = Value<B>::VBoundVar(n);
  Value<B> b1 = eval<B>(tc.logger(), tc.getFreeEnv(), extendEnvWithDefined(var, x1, c1.env), c1.body);
  Value<B> b2 = eval<B>(tc.logger(), tc.getFreeEnv(), extendEnvWithDefined(var, x2, c2.env), c2.body);
  ExprBinder<B> binder{x1.provenance, x1.displayForm, x1.visibility, x1.relevance, quote<B>(noProvenance, n, x1.type)};
  UnificationResult<B> b = unify(tc, p.ctx.cons(binder), b1, b2);
  return combine<B>(std::move(t), std::move(b));
}

// The spines of two applications of one meta. The arguments of the prefix both have are the same
// variables, which unify trivially: they are skipped, unless every step is logged.
template <Vocabulary B>
UnificationResult<B> unifyMetaSpines(TypeChecker<B>& tc, const UnificationProblem<B>& p, const vnode::VMeta<B>& aGiven,
                                     const vnode::VMeta<B>& bGiven) {
  LevelPrefixView<B> aView(aGiven), bView(bGiven);
  const vnode::VMeta<B>& a = *aView;
  const vnode::VMeta<B>& b = *bView;
  const std::size_t common =
      shouldLog(tc.logger(), LoggingLevel::MaxDetail) ? 0 : std::min<std::size_t>(a.prefix, b.prefix);
  if (common == a.prefix && common == b.prefix) return unifySpines(tc, p, a.rest(), b.rest());
  return unifySpines(tc, p, metaSpineFrom(a, common), metaSpineFrom(b, common));
}

// `flex` is the meta application `v` is made of.
template <Vocabulary B>
UnificationResult<B> unifyFlexRigid(TypeChecker<B>& tc, const UnificationProblem<B>& p, const ForcingBlockers& blockers,
                                    const vnode::VMeta<B>& flex, const Value<B>& v) {
  Lv depth(static_cast<std::int64_t>(p.ctx.size()));
  std::optional<PatternRenaming> renaming = patternRenaming(tc, depth, flex);
  if (!renaming) return blockedOrFailed<B>(p, MetaSet::singleton(flex.meta), blockers);
  return solveWithRenaming(tc, p, flex, *renaming, v);
}

// `l` and `r` are the values `a` and `b` are the fields of.
template <Vocabulary B>
UnificationResult<B> unifyFlexFlex(TypeChecker<B>& tc, const UnificationProblem<B>& p, const ForcingBlockers& blockers,
                                   const Value<B>& l, const vnode::VMeta<B>& a, const Value<B>& r,
                                   const vnode::VMeta<B>& b) {
  bool leftLonger = metaSpineSize(a) >= metaSpineSize(b);
  const vnode::VMeta<B>& nA = leftLonger ? a : b;
  const vnode::VMeta<B>& nB = leftLonger ? b : a;
  const Value<B>& vA = leftLonger ? l : r;
  const Value<B>& vB = leftLonger ? r : l;
  std::size_t kA = getMetaCtx(tc, nA.meta).size();
  std::size_t kB = getMetaCtx(tc, nB.meta).size();
  // The meta applied to its first k arguments (the outermost k of a prefix taken from an
  // environment are its entries from prefix-k on).
  auto head = [](const vnode::VMeta<B>& n, std::size_t k) {
    if (k <= n.prefix)
      return Value<B>::VMetaOverContext(n.meta, static_cast<std::uint32_t>(k), n.prefixProvenance(), {},
                                        n.prefixEnv().empty() ? BoundEnv<B>() : n.prefixEnv().dropped(n.prefix - k));
    return Value<B>::VMetaOverContext(n.meta, n.prefix, n.prefixProvenance(),
                                      Spine<B>(n.rest().begin(), n.rest().begin() + static_cast<std::ptrdiff_t>(k - n.prefix)),
                                      n.prefixEnv());
  };
  const std::size_t sizeA = metaSpineSize(nA), sizeB = metaSpineSize(nB);
  if (sizeA > kA) {
    const std::size_t splitB = std::min(kB, sizeB);
    if (sizeA - kA == sizeB - splitB) {
      UnificationResult<B> heads = unify(tc, p.ctx, head(nA, kA), head(nB, splitB));
      return combine<B>(std::move(heads), unifySpines(tc, p, metaSpineFrom(nA, kA), metaSpineFrom(nB, splitB)));
    }
  }
  Lv depth(static_cast<std::int64_t>(p.ctx.size()));
  if (std::optional<PatternRenaming> renaming = patternRenaming(tc, depth, nA))
    return solveWithRenaming(tc, p, nA, *renaming, vB);
  return unifyFlexRigid(tc, p, blockers, nB, vA);
}

template <Vocabulary B>
UnificationResult<B> unifyForced(TypeChecker<B>& tc, const UnificationProblem<B>& p, const ForcingBlockers& blockers) {
  const Value<B>& l = p.left;
  const Value<B>& r = p.right;
  auto fallback = [&]() -> UnificationResult<B> {
    if (const auto* rm = r.asVMeta()) return unifyFlexRigid(tc, p, blockers, *rm, l);
    return blockedOrFailed<B>(p, std::nullopt, blockers);
  };
  ValueKind lk = l.kind(), rk = r.kind();
  if (lk == ValueKind::VUniverse && rk == ValueKind::VUniverse) {
    if (l.asVUniverse()->level == r.asVUniverse()->level) {
      logDebug(tc.logger(), LoggingLevel::MaxDetail, platform::text("solved-trivially"));
      return Success{};
    }
    return fallback();
  }
  if (lk == ValueKind::VMeta && rk == ValueKind::VMeta) {
    const auto* a = l.asVMeta();
    const auto* b = r.asVMeta();
    if (a->meta == b->meta) return unifyMetaSpines(tc, p, *a, *b);
    return unifyFlexFlex(tc, p, blockers, l, *a, r, *b);
  }
  if (lk == ValueKind::VMeta) return unifyFlexRigid(tc, p, blockers, *l.asVMeta(), r);
  if (lk == ValueKind::VFreeVar && rk == ValueKind::VFreeVar) {
    if (l.asVFreeVar()->identifier == r.asVFreeVar()->identifier)
      return unifySpines(tc, p, l.asVFreeVar()->spine, r.asVFreeVar()->spine);
    return fallback();
  }
  if (lk == ValueKind::VBoundVar && rk == ValueKind::VBoundVar) {
    if (l.asVBoundVar()->level == r.asVBoundVar()->level)
      return unifySpines(tc, p, l.asVBoundVar()->spine, r.asVBoundVar()->spine);
    return fallback();
  }
  if (lk == ValueKind::VBuiltin && rk == ValueKind::VBuiltin) {
    const auto* a = l.asVBuiltin();
    const auto* b = r.asVBuiltin();
    if (a->builtin == b->builtin) return unifySpines(tc, p, a->spine, b->spine);
    if (isConstructor(a->builtin) && isConstructor(b->builtin)) return failUnification(tc, p);
    return fallback();
  }
  if (lk == ValueKind::VLam && rk == ValueKind::VLam)
    return unifyBinderAndBody(tc, p, l.asVLam()->binder, l.asVLam()->closure, r.asVLam()->binder,
                              r.asVLam()->closure);
  if (lk == ValueKind::VPi && rk == ValueKind::VPi) {
    if (syntax::sameVisibilityKind(l.asVPi()->binder.visibility, r.asVPi()->binder.visibility))
      return unifyBinderAndBody(tc, p, l.asVPi()->binder, l.asVPi()->closure, r.asVPi()->binder, r.asVPi()->closure);
    return fallback();
  }
  if (lk == ValueKind::VRecord && rk == ValueKind::VRecord) {
    const auto* a = l.asVRecord();
    const auto* b = r.asVRecord();
    if (!(a->identifier == b->identifier)) return fallback();
    std::vector<UnificationResult<B>> results;
    for (const auto& [name, x] : a->fields.entries())
      if (const Value<B>* y = b->fields.find(name.name)) results.push_back(unify(tc, p.ctx, x, *y));
    return mconcat<B>(results);
  }
  if (lk == ValueKind::VRecordAcc && rk == ValueKind::VRecordAcc) {
    const auto* a = l.asVRecordAcc();
    const auto* b = r.asVRecordAcc();
    if (a->identifier == b->identifier && a->field == b->field) return unify(tc, p.ctx, a->record, b->record);
    return fallback();
  }
  return fallback();
}

}  // namespace unify_detail

template <Vocabulary B>
UnificationResult<B> unify(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const Value<B>& l, const Value<B>& r) {
  tc.checkStackDepth();
  auto [l1, lb] = forceHead(tc, ctx, l);
  auto [r1, rb] = forceHead(tc, ctx, r);
  UnificationProblem<B> p{ctx, l1, r1};
  const unify_detail::ForcingBlockers blockers{lb, rb};
  return logIndent(tc.logger(), LoggingLevel::MaxDetail,
                   shouldLog(tc.logger(), LoggingLevel::MaxDetail)
                       ? platform::text("unifying ") + prettyValueInCtx<B>(ctx, l1) + platform::text(" ~ ") +
                             prettyValueInCtx<B>(ctx, r1)
                       : platform::empty(),
                   [&] { return unify_detail::unifyForced(tc, p, blockers); });
}

// A new unification constraint beside the one being solved, blocked on `metas`.
template <Vocabulary B>
WithCtx<B, Unify<B>> createUnificationSubConstraint(TypeChecker<B>& tc, const ConstraintContext<B>& c,
                                                    const UnificationConstraintOrigin<B>& origin,
                                                    const UnificationProblem<B>& p, const MetaSet& metas) {
  ConstraintID id = generateFreshConstraintID(tc);
  return WithContext(Unify<B>{origin, p.left, p.right},
                     ConstraintContext<B>{id, c.creationProvenance, BlockingStatus{metas}, p.ctx});
}

// Solves the constraint now and stores what waits as new blocked constraints; or gives the error
// `FailedUnificationConstraints` with the innermost problems that failed.
template <Vocabulary B>
std::optional<CompileError> tryUnificationConstraint(TypeChecker<B>& tc, const WithCtx<B, Unify<B>>& c) {
  const Unify<B>& u = c.objectIn;
  UnificationResult<B> result = unify(tc, c.contextOf.boundContext, u.first, u.second);
  if (auto* blocked = std::get_if<Blocked<B>>(&result)) {
    std::vector<WithCtx<B, Unify<B>>> stored;
    for (const auto& [p, metas] : blocked->items)
      stored.push_back(createUnificationSubConstraint(tc, c.contextOf, u.origin, p, metas));
    addUnificationConstraints<B>(tc, stored);
    return std::nullopt;
  }
  if (auto* failed = std::get_if<HardFailure<B>>(&result)) {
    std::vector<WithCtx<B, Unify<B>>> constraints;
    for (const auto& p : failed->problems)
      constraints.push_back(createUnificationSubConstraint(tc, c.contextOf, u.origin, p, MetaSet()));
    return toCompileError<B>(
        FailedUnificationConstraints<B>{FailedUnificationConstraintsError<B>{tc.getFreeEnv(), constraints}});
  }
  return std::nullopt;
}

namespace unify_detail {

// Whether unifying the two values succeeds at once with nothing to do: the same constructor applied
// to arguments of the same visibility kinds that are such trees in turn (instance arguments are not
// compared), or the same universe.
template <Vocabulary B>
bool sameTreeToUnify(const Value<B>& a, const Value<B>& b) {
  if (const auto* u = a.asVUniverse()) {
    const auto* w = b.asVUniverse();
    return w != nullptr && u->level == w->level;
  }
  const auto* x = a.asVBuiltin();
  const auto* y = b.asVBuiltin();
  if (!x || !y || !isConstructor(x->builtin) || !(x->builtin == y->builtin) || x->spine.size() != y->spine.size() ||
      std::holds_alternative<builtin::Blocked>(blockingStatus(x->builtin, x->spine)) ||
      std::holds_alternative<builtin::Blocked>(blockingStatus(y->builtin, y->spine)))
    return false;
  for (std::size_t i = 0; i < x->spine.size(); ++i) {
    if (!syntax::sameVisibilityKind(x->spine[i].visibility, y->spine[i].visibility)) return false;
    if (!syntax::isInstance(x->spine[i].visibility) && !sameTreeToUnify(x->spine[i].expr, y->spine[i].expr))
      return false;
  }
  return true;
}

}  // namespace unify_detail

// `tryUnificationConstraint` for a goal met by a class instance: a builtin application on the left,
// the same builtin applied to closed values without metas on the right, each argument on the left
// the same tree as the right's or an unsolved meta met once, whose arguments are a pattern. Its
// unification solves those metas in order, each with the right's argument as read back, and
// nothing else: that is done here without walking the problem. Any other unification, or any with
// the detailed log on (which shows each step), is left to `tryUnificationConstraint`.
template <Vocabulary B>
std::optional<CompileError> tryArgumentwiseUnification(TypeChecker<B>& tc, const WithCtx<B, Unify<B>>& c) {
  const Value<B>& l = c.objectIn.first;
  const Value<B>& r = c.objectIn.second;
  const auto* x = l.asVBuiltin();
  const auto* y = r.asVBuiltin();
  const bool shape = !shouldLog(tc.logger(), LoggingLevel::MaxDetail) && x && y && x->builtin == y->builtin &&
                     x->spine.size() == y->spine.size() &&
                     !std::holds_alternative<builtin::Blocked>(blockingStatus(x->builtin, x->spine)) &&
                     !std::holds_alternative<builtin::Blocked>(blockingStatus(y->builtin, y->spine));
  if (!shape) return tryUnificationConstraint(tc, c);
  const BoundCtx<Expr<B>>& ctx = c.contextOf.boundContext;
  const Lv depth(static_cast<std::int64_t>(ctx.size()));
  std::vector<std::pair<MetaID, const Value<B>*>> solutions;
  for (std::size_t i = 0; i < x->spine.size(); ++i) {
    const ValueArg<B>& a = x->spine[i];
    const ValueArg<B>& b = y->spine[i];
    if (!syntax::sameVisibilityKind(a.visibility, b.visibility)) return tryUnificationConstraint(tc, c);
    if (syntax::isInstance(a.visibility)) continue;
    if (const auto* flex = a.expr.asVMeta()) {
      const MetaID m = flex->meta;
      bool again = false;
      for (const auto& s : solutions) again = again || s.first == m;
      if (again || getMetaInfo(tc, m).metaSolution || !unify_detail::closedWithoutMetas(b.expr) ||
          !patternRenaming(tc, depth, *flex))
        return tryUnificationConstraint(tc, c);
      solutions.emplace_back(m, &b.expr);
      continue;
    }
    if (!unify_detail::sameTreeToUnify(a.expr, b.expr)) return tryUnificationConstraint(tc, c);
  }
  for (const auto& [m, value] : solutions) solveMeta<B>(tc, m, quote<B>(noProvenance, depth, *value), ctx);
  return std::nullopt;
}

// As `tryUnificationConstraint`, the error raised.
template <Vocabulary B>
void solveUnificationConstraint(TypeChecker<B>& tc, const WithCtx<B, Unify<B>>& c) {
  if (std::optional<CompileError> failed = tryUnificationConstraint(tc, c)) throw std::move(*failed);
}

// Runs the solver over the unblocked stored unification constraints until none is left.
template <Vocabulary B>
void runUnificationSolver(TypeChecker<B>& tc, bool logState) {
  logCompilerPass(tc.logger(), LoggingLevel::MaxDetail, platform::text("unification solver run"), [&] {
    runConstraintSolver<B, Unify<B>>(
        tc, ConstraintKind::Unification, [](const WithCtx<B, Unify<B>>& c) { return prettyStoredConstraint<B>(c); },
        [&](const WithCtx<B, Unify<B>>& c) { solveUnificationConstraint(tc, c); }, logState);
  });
}

// As `runUnificationSolver(tc, false)`, a failure given as a value: the run stops at the first
// constraint that fails and returns its error. Unlike a raised failure, it closes the passes it
// runs in, so that the detailed log it writes differs from `runUnificationSolver`'s.
template <Vocabulary B>
std::optional<CompileError> runUnificationSolverUntilFailure(TypeChecker<B>& tc) {
  std::optional<CompileError> failure;
  logCompilerPass(tc.logger(), LoggingLevel::MaxDetail, platform::text("unification solver run"), [&] {
    runConstraintSolver<B, Unify<B>>(
        tc, ConstraintKind::Unification, [](const WithCtx<B, Unify<B>>& c) { return prettyStoredConstraint<B>(c); },
        [&](const WithCtx<B, Unify<B>>& c) {
          failure = tryUnificationConstraint(tc, c);
          return failure.has_value();
        },
        false);
  });
  return failure;
}

}  // namespace quorlan::typecheck
