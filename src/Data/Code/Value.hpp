#pragma once
// Weak-head values, the result of evaluating an `Expr`: the value side of normalisation by
// evaluation.
//
// Values name bound variables by De Bruijn level (`Lv`, 0 = outermost binder), so a value moves
// under further binders without renumbering. The neutral forms (`VMeta`, `VFreeVar`,
// `VBoundVar`, `VBuiltin`) carry a spine: the arguments, first first, they are applied to. A
// `VMeta` may hold the first arguments of its spine in a count: a meta applied to the variables of
// its own context (levels 0 .. k-1, which do not depend on the depth) costs O(1), whatever k is;
// applied to the values of an environment (a meta met under `let`s), it holds the environment and
// the count instead of a copy of each value.
// `VLam` and `VPi` keep their body unevaluated in a `Closure` with the environment it was met in.
//
// A `Value` is a handle to an immutable node, shared freely; like expressions, values, closures and
// environments are released without recursion. Values have no equality, ordering or hash.
//
// A node counts its holders itself, without atomic instructions: the compiler does its work on one
// thread at a time, and a value must not be used by two threads at once.
//
// The constructors, in order:
//   0 VUniverse(level)          1 VMeta(meta, rest, prefix) 2 VFreeVar(identifier, spine)
//   3 VBoundVar(level, spine)   4 VBuiltin(builtin, spine) 5 VLam(binder, closure)
//   6 VPi(binder, closure)      7 VRecord(identifier, fields)
//   8 VRecordAcc(record, identifier, field)

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Data/BoundCtx.hpp"
#include "Data/Code/Expr.hpp"
#include "Syntax/Record.hpp"

namespace quorlan {

template <Vocabulary B>
class Value;
template <Vocabulary B>
struct ValueNode;
template <Vocabulary B, class Alt>
struct ValueNodeOf;
template <Vocabulary B>
class BoundEnv;

template <Vocabulary B>
using ValueArg = Arg<Value<B>>;
// The arguments of a neutral head, first argument first.
template <Vocabulary B>
using Spine = std::vector<ValueArg<B>>;
template <Vocabulary B>
using ValueBinder = Binder<Value<B>>;
// The binder of an environment entry: kept for its name and display only, with no type.
using EnvBinder = Binder<std::monostate>;

// A body suspended with its environment: index 0 of `body` is the variable the closure will be
// instantiated with, index i + 1 entry i of `env`.
template <Vocabulary B>
struct Closure;

enum class ValueKind : std::uint8_t {
  VUniverse,
  VMeta,
  VFreeVar,
  VBoundVar,
  VBuiltin,
  VLam,
  VPi,
  VRecord,
  VRecordAcc,
};

// ---- Environments -----------------------------------------------------------------------------

template <Vocabulary B>
struct EnvEntry;

namespace detail {
template <Vocabulary B>
struct EnvCell;
template <Vocabulary B>
struct ValueRelease;
}  // namespace detail

// The values of the bound variables in scope, innermost first: when an expression is evaluated
// in an environment, index i names entry i. Persistent: extending shares the old environment.
template <Vocabulary B>
class BoundEnv {
 public:
  // The empty environment.
  BoundEnv() = default;

  bool empty() const { return !head_; }
  std::size_t size() const;

  // This environment with `entry` in front; this one is unchanged and shared.
  BoundEnv extended(EnvEntry<B> entry) const;
  // This environment without its innermost entry (the empty one for the empty one); shared.
  BoundEnv tail() const;
  // This environment without its n innermost entries (at most its size); shared. O(n).
  BoundEnv dropped(std::size_t n) const;

  // The entry index `ix` names; an index outside the environment (possible only for expressions
  // read from a file) is a developer error, never a read outside it.
  const EnvEntry<B>& lookup(Ix ix) const;

  // Whether the entries from index `ix` on are exactly the identity environment of their length:
  // each the bound variable of its own level applied to nothing. O(log ix).
  bool identityFrom(Ix ix) const;

  std::vector<EnvEntry<B>> toVector() const;

  class const_iterator;
  const_iterator begin() const;
  const_iterator end() const;

 private:
  friend struct detail::ValueRelease<B>;
  explicit BoundEnv(LocalRc<const detail::EnvCell<B>> h) : head_(std::move(h)) {}
  LocalRc<const detail::EnvCell<B>> head_;
};

template <Vocabulary B>
struct Closure {
  BoundEnv<B> env;
  Expr<B> body;
};

// ---- Values -----------------------------------------------------------------------------------

namespace vnode {
template <Vocabulary B>
struct VUniverse {
  static constexpr ValueKind kind = ValueKind::VUniverse;
  UniverseLevel level;
};
// The meta applied first to `prefix` arguments (each explicit, relevant, of provenance
// `prefixProvenance`), then to `rest`. With no `prefixEnv`, the prefix arguments are the bound
// variables of levels 0 .. prefix-1, applied to nothing; with one, they are the values of its
// first `prefix` entries, the outermost of them first (entry prefix-1 is the first argument, entry
// 0 the last). Its spine is those two together: `metaSpine` builds it, for a reader with no use for
// the count. A meta applied to its own context, evaluated where the environment is the identity,
// has its whole context as the prefix; evaluated anywhere else, the part of the environment that
// holds its context.
//
// The node holds only what its meta needs: a meta applied to nothing (the commonest, as in the
// spine of an instance goal) is a bare `VMeta`; one applied to arguments of its own (no prefix
// count, no environment) a `VMetaApplied`, which holds them after the bare fields; any other a
// `VMetaWithPrefix`, which also holds the prefix's provenance and environment. `rest()`,
// `prefixProvenance()` and `prefixEnv()` read them from whichever the node is (no arguments, no
// provenance and the empty environment where it holds none).
enum class MetaShape : std::uint8_t { Bare, Applied, WithPrefix };
template <Vocabulary B>
struct VMeta {
  static constexpr ValueKind kind = ValueKind::VMeta;
  MetaID meta;
  std::uint32_t prefix = 0;
  // Which of the three this is the start of.
  MetaShape shape = MetaShape::Bare;

  const Spine<B>& rest() const;
  const Provenance& prefixProvenance() const;
  const BoundEnv<B>& prefixEnv() const;
};
template <Vocabulary B>
struct VMetaApplied : VMeta<B> {
  static constexpr MetaShape shapeOf = MetaShape::Applied;
  Spine<B> args;
};
template <Vocabulary B>
struct VMetaWithPrefix : VMetaApplied<B> {
  static constexpr MetaShape shapeOf = MetaShape::WithPrefix;
  Provenance provenance;
  BoundEnv<B> env;
};
template <Vocabulary B>
struct VFreeVar {
  static constexpr ValueKind kind = ValueKind::VFreeVar;
  Identifier identifier;
  Spine<B> spine;
};
template <Vocabulary B>
struct VBoundVar {
  static constexpr ValueKind kind = ValueKind::VBoundVar;
  Lv level;
  Spine<B> spine;
};
template <Vocabulary B>
struct VBuiltin {
  static constexpr ValueKind kind = ValueKind::VBuiltin;
  B builtin;
  Spine<B> spine;
};
template <Vocabulary B>
struct VLam {
  static constexpr ValueKind kind = ValueKind::VLam;
  ValueBinder<B> binder;
  Closure<B> closure;
};
template <Vocabulary B>
struct VPi {
  static constexpr ValueKind kind = ValueKind::VPi;
  ValueBinder<B> binder;
  Closure<B> closure;
};
template <Vocabulary B>
struct VRecord {
  static constexpr ValueKind kind = ValueKind::VRecord;
  Identifier identifier;
  // Unique field names in insertion order.
  syntax::FieldMap<Value<B>> fields;
};
template <Vocabulary B>
struct VRecordAcc {
  static constexpr ValueKind kind = ValueKind::VRecordAcc;
  Value<B> record;
  Identifier identifier;
  FieldName field;
};
}  // namespace vnode

namespace detail {
// Frees a node whose last holder has let it go (defined in ValueImpl.hpp).
template <Vocabulary B>
void releaseValueNode(const ValueNode<B>* node) noexcept;
template <Vocabulary B, class Alt, class... Fields>
Value<B> mkValue(Fields&&... fields);
}  // namespace detail

template <Vocabulary B>
class Value {
 public:
  using Node = ValueNode<B>;

  Value(const Value& other) noexcept : node_(other.node_) { retain(); }
  Value(Value&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  Value& operator=(const Value& other) noexcept {
    // Read before the old node goes: `other` may live inside it.
    const Node* n = other.node_;
    other.retain();
    release();
    node_ = n;
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    // Taken before the old node goes: `other` may live inside it.
    const Node* n = std::exchange(other.node_, nullptr);
    release();
    node_ = n;
    return *this;
  }
  ~Value() { release(); }

  static Value VUniverse(UniverseLevel level);
  static Value VMeta(MetaID meta, Spine<B> spine = {});
  // The meta applied to the variables of levels 0 .. prefix-1 (of provenance `p`), then to `rest`;
  // given `prefixEnv`, to the values of its first `prefix` entries instead of the variables.
  static Value VMetaOverContext(MetaID meta, std::uint32_t prefix, Provenance p, Spine<B> rest = {},
                                BoundEnv<B> prefixEnv = {});
  static Value VFreeVar(Identifier identifier, Spine<B> spine = {});
  static Value VBoundVar(Lv level, Spine<B> spine = {});
  static Value VBuiltin(B builtin, Spine<B> spine = {});
  static Value VLam(ValueBinder<B> binder, Closure<B> closure);
  static Value VPi(ValueBinder<B> binder, Closure<B> closure);
  static Value VRecord(Identifier identifier, syntax::FieldMap<Value> fields);
  static Value VRecordAcc(Value record, Identifier identifier, FieldName field);

  ValueKind kind() const { return node_->kind; }

  // The node's fields when it is of constructor `Alt` (one of the `vnode::` structs), else nullptr.
  template <class Alt>
  const Alt* as() const {
    if (node_->kind != Alt::kind) return nullptr;
    if constexpr (std::is_same_v<Alt, vnode::VMeta<B>>) {
      // The fields common to every meta node, which start each.
      switch (node_->metaShape) {
        case vnode::MetaShape::Bare: break;
        case vnode::MetaShape::Applied: return &static_cast<const ValueNodeOf<B, vnode::VMetaApplied<B>>&>(*node_).alt;
        case vnode::MetaShape::WithPrefix:
          return &static_cast<const ValueNodeOf<B, vnode::VMetaWithPrefix<B>>&>(*node_).alt;
      }
    }
    return &static_cast<const ValueNodeOf<B, Alt>&>(*node_).alt;
  }
  const vnode::VUniverse<B>* asVUniverse() const { return as<vnode::VUniverse<B>>(); }
  const vnode::VMeta<B>* asVMeta() const { return as<vnode::VMeta<B>>(); }
  const vnode::VFreeVar<B>* asVFreeVar() const { return as<vnode::VFreeVar<B>>(); }
  const vnode::VBoundVar<B>* asVBoundVar() const { return as<vnode::VBoundVar<B>>(); }
  const vnode::VBuiltin<B>* asVBuiltin() const { return as<vnode::VBuiltin<B>>(); }
  const vnode::VLam<B>* asVLam() const { return as<vnode::VLam<B>>(); }
  const vnode::VPi<B>* asVPi() const { return as<vnode::VPi<B>>(); }
  const vnode::VRecord<B>* asVRecord() const { return as<vnode::VRecord<B>>(); }
  const vnode::VRecordAcc<B>* asVRecordAcc() const { return as<vnode::VRecordAcc<B>>(); }

  bool sameNode(const Value& other) const { return node_ == other.node_; }

 private:
  friend struct detail::ValueRelease<B>;
  template <Vocabulary B2, class Alt, class... Fields>
  friend Value<B2> detail::mkValue(Fields&&... fields);

  // Adopts a node just made, whose one holder this value becomes.
  explicit Value(const Node* n) noexcept : node_(n) {}

  void retain() const noexcept {
    if (node_ != nullptr) ++node_->holders;
  }
  void release() noexcept {
    if (node_ != nullptr && --node_->holders == 0) detail::releaseValueNode<B>(node_);
  }

  const Node* node_;
};

// What every value node holds besides its constructor's fields: a node is a `ValueNodeOf` of
// exactly one constructor, so each takes only the memory its own fields need.
template <Vocabulary B>
struct ValueNode {
  ValueKind kind;
  // Of a `VMeta` node, which of the meta structs it is a `ValueNodeOf` (`Bare` for every other kind).
  vnode::MetaShape metaShape;
  // The values that hold this node; it is freed when the last lets it go.
  mutable std::uint32_t holders = 1;

 protected:
  explicit ValueNode(ValueKind k, vnode::MetaShape m) : kind(k), metaShape(m) {}
  ~ValueNode() = default;
};

// Releasing one never recurses (defined in ValueImpl.hpp).
template <Vocabulary B, class Alt>
struct ValueNodeOf final : ValueNode<B> {
  static constexpr vnode::MetaShape metaShapeOf = [] {
    if constexpr (requires { Alt::shapeOf; })
      return Alt::shapeOf;
    else
      return vnode::MetaShape::Bare;
  }();
  Alt alt;

  explicit ValueNodeOf(Alt a) : ValueNode<B>(Alt::kind, metaShapeOf), alt(std::move(a)) {}
  // Builds the fields in place, so that none is moved twice on the way in.
  template <class... Fields>
  explicit ValueNodeOf(std::in_place_t, Fields&&... fields)
      : ValueNode<B>(Alt::kind, metaShapeOf), alt{std::forward<Fields>(fields)...} {}
  ~ValueNodeOf();
  ValueNodeOf(const ValueNodeOf&) = delete;
  ValueNodeOf& operator=(const ValueNodeOf&) = delete;
};

template <Vocabulary B>
struct EnvEntry {
  EnvBinder binder;
  Value<B> value;
};

namespace detail {
// What a meta node reads for the fields it holds no room for.
template <Vocabulary B>
inline constinit const Spine<B> noMetaArgs{};
template <Vocabulary B>
inline constinit const BoundEnv<B> noPrefixEnv{};
}  // namespace detail

template <Vocabulary B>
const Spine<B>& vnode::VMeta<B>::rest() const {
  return shape == MetaShape::Bare ? detail::noMetaArgs<B> : static_cast<const VMetaApplied<B>&>(*this).args;
}
template <Vocabulary B>
const Provenance& vnode::VMeta<B>::prefixProvenance() const {
  return shape == MetaShape::WithPrefix ? static_cast<const VMetaWithPrefix<B>&>(*this).provenance : noProvenance;
}
template <Vocabulary B>
const BoundEnv<B>& vnode::VMeta<B>::prefixEnv() const {
  return shape == MetaShape::WithPrefix ? static_cast<const VMetaWithPrefix<B>&>(*this).env : detail::noPrefixEnv<B>;
}

namespace detail {
// A cell of an environment. Besides the next cell, each holds a jump to a cell further on (held
// alive by the chain of next cells), placed as in a skew-binary list: a lookup of index i takes
// O(log i) steps instead of i.
//
// A cell also knows whether it and the cells after it are an identity environment: each entry the
// bound variable of its own level (the outermost level 0), applied to nothing. Evaluation then reads
// a meta over its context as a prefix count instead of looking each variable up.
template <Vocabulary B>
struct EnvCell {
  EnvEntry<B> entry;
  LocalRc<const EnvCell> next;
  std::size_t length;
  const EnvCell* jump = nullptr;  // nullptr: the end of the environment
  bool identity = false;
  // The environments and cells that hold this cell, kept by their handles (see Data/LocalRc.hpp).
  mutable std::uint32_t holders = 0;

  EnvCell(EnvEntry<B> e, LocalRc<const EnvCell> n)
      : entry(std::move(e)), next(std::move(n)), length(next ? next->length + 1 : 1) {
    const auto* v = entry.value.asVBoundVar();
    identity = v != nullptr && v->spine.empty() && v->level.unLv == static_cast<std::int64_t>(length - 1) &&
               (!next || next->identity);
    const EnvCell* p = next.get();
    if (!p) return;
    const EnvCell* pj = p->jump;
    const std::size_t dpj = pj ? pj->length : 0;
    const std::size_t dpjj = pj && pj->jump ? pj->jump->length : 0;
    jump = pj && p->length - dpj == dpj - dpjj ? pj->jump : p;
  }
  ~EnvCell();
  EnvCell(const EnvCell&) = delete;
  EnvCell& operator=(const EnvCell&) = delete;
};
}  // namespace detail

template <Vocabulary B>
class BoundEnv<B>::const_iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = EnvEntry<B>;
  using difference_type = std::ptrdiff_t;
  using pointer = const EnvEntry<B>*;
  using reference = const EnvEntry<B>&;

  const_iterator() = default;
  explicit const_iterator(const detail::EnvCell<B>* c) : cell_(c) {}
  reference operator*() const { return cell_->entry; }
  pointer operator->() const { return &cell_->entry; }
  const_iterator& operator++() {
    cell_ = cell_->next.get();
    return *this;
  }
  const_iterator operator++(int) {
    const_iterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.cell_ == b.cell_; }

 private:
  const detail::EnvCell<B>* cell_ = nullptr;
};

template <Vocabulary B>
std::size_t BoundEnv<B>::size() const {
  return head_ ? head_->length : 0;
}
template <Vocabulary B>
BoundEnv<B> BoundEnv<B>::extended(EnvEntry<B> entry) const {
  return BoundEnv(LocalRc<const detail::EnvCell<B>>::make(std::move(entry), head_));
}
template <Vocabulary B>
BoundEnv<B> BoundEnv<B>::tail() const {
  return head_ ? BoundEnv(head_->next) : BoundEnv();
}
template <Vocabulary B>
BoundEnv<B> BoundEnv<B>::dropped(std::size_t n) const {
  if (n == 0) return *this;
  if (n >= size()) return BoundEnv();
  const detail::EnvCell<B>* c = head_.get();
  for (std::size_t i = 1; i < n; ++i) c = c->next.get();
  return BoundEnv(c->next);
}
template <Vocabulary B>
typename BoundEnv<B>::const_iterator BoundEnv<B>::begin() const {
  return const_iterator(head_.get());
}
template <Vocabulary B>
typename BoundEnv<B>::const_iterator BoundEnv<B>::end() const {
  return const_iterator();
}
template <Vocabulary B>
std::vector<EnvEntry<B>> BoundEnv<B>::toVector() const {
  return std::vector<EnvEntry<B>>(begin(), end());
}

namespace detail {
[[noreturn]] void envIndexOutOfRange(Ix ix, std::size_t size);
}  // namespace detail

template <Vocabulary B>
const EnvEntry<B>& BoundEnv<B>::lookup(Ix ix) const {
  if (ix.unIx < 0 || static_cast<std::uint64_t>(ix.unIx) >= size()) detail::envIndexOutOfRange(ix, size());
  const std::size_t target = size() - static_cast<std::size_t>(ix.unIx);  // the length of the cell sought
  const detail::EnvCell<B>* c = head_.get();
  while (c->length != target) c = c->jump && c->jump->length >= target ? c->jump : c->next.get();
  return c->entry;
}

template <Vocabulary B>
bool BoundEnv<B>::identityFrom(Ix ix) const {
  if (ix.unIx < 0 || static_cast<std::uint64_t>(ix.unIx) > size()) return false;
  if (static_cast<std::uint64_t>(ix.unIx) == size()) return true;
  const std::size_t target = size() - static_cast<std::size_t>(ix.unIx);
  const detail::EnvCell<B>* c = head_.get();
  while (c->length != target) c = c->jump && c->jump->length >= target ? c->jump : c->next.get();
  return c->identity;
}

// ---- Glued expressions ------------------------------------------------------------------------

// An expression beside its normal form; nothing checks that they agree.
template <Vocabulary B>
struct GluedExpr {
  Expr<B> unnormalised;
  Value<B> normalised;
};

template <Vocabulary B>
GluedExpr<B> Glued(Expr<B> unnormalised, Value<B> normalised) {
  return GluedExpr<B>{std::move(unnormalised), std::move(normalised)};
}

// The provenance of the unnormalised expression.
template <Vocabulary B>
Provenance provenanceOf(const GluedExpr<B>& g) {
  return provenanceOf(g.unnormalised);
}

// ---- Operations -------------------------------------------------------------------------------

// The binder without its type.
template <class T>
EnvBinder stripBinderType(const Binder<T>& b) {
  return EnvBinder{b.provenance, b.displayForm, b.visibility, b.relevance, std::monostate{}};
}

template <Vocabulary B>
BoundEnv<B> emptyBoundEnv() {
  return BoundEnv<B>();
}

// `env` with (binder without type, value) in front: a variable whose value is known.
template <Vocabulary B, class T>
BoundEnv<B> extendEnvWithDefined(Value<B> value, const Binder<T>& binder, const BoundEnv<B>& env) {
  return env.extended(EnvEntry<B>{stripBinderType(binder), std::move(value)});
}

// `env` with (binder without type, the bound variable of `level`) in front: a variable that stays
// unknown, as when a lambda is read back.
template <Vocabulary B, class T>
BoundEnv<B> extendEnvWithBound(Lv level, const Binder<T>& binder, const BoundEnv<B>& env) {
  return env.extended(EnvEntry<B>{stripBinderType(binder), Value<B>::VBoundVar(level)});
}

// The environment last built from a context, kept for the next request (see `boundContextToEnv`).
template <Vocabulary B, class T>
struct ContextEnvCache {
  BoundCtx<T> ctx;
  BoundEnv<B> env;
};

// An environment in which every variable of `ctx` (innermost first, n binders) stands for itself:
// entry i is the bound variable of level n - 1 - i, under the binder `makeBinder(ctx binder)`.
// The same context, that context with one binder more, or a part of it further out than `last` is
// given in O(1) (O(k) for the part k binders further out) from `last`, which then holds this one.
template <Vocabulary B, class T, class MakeBinder>
BoundEnv<B> contextToEnvVia(ContextEnvCache<B, T>& last, const BoundCtx<T>& ctx, MakeBinder&& makeBinder) {
  if (ctx.empty()) return BoundEnv<B>();
  if (ctx.sameList(last.ctx)) return last.env;
  if (ctx.tail().sameList(last.ctx)) {
    BoundEnv<B> env = last.env.extended(
        EnvEntry<B>{makeBinder(ctx.front()), Value<B>::VBoundVar(Lv(static_cast<std::int64_t>(ctx.size() - 1)))});
    last = ContextEnvCache<B, T>{ctx, env};
    return env;
  }
  // An outer part of the last context (the checker going back out of binders, or visiting
  // constraints made further out): the entries of its binders are the last environment's outer
  // entries, levels included, so it is that environment without the inner ones.
  if (ctx.size() < last.ctx.size()) {
    BoundCtx<T> outer = last.ctx;
    BoundEnv<B> env = last.env;
    for (std::size_t n = last.ctx.size(); n > ctx.size(); --n) {
      outer = outer.tail();
      env = env.tail();
    }
    if (outer.sameList(ctx)) {
      last = ContextEnvCache<B, T>{ctx, env};
      return env;
    }
  }
  std::vector<const Binder<T>*> binders;
  binders.reserve(ctx.size());
  for (const auto& b : ctx) binders.push_back(&b);
  BoundEnv<B> env;
  // Build from the outermost binder (level 0) inward, so the innermost ends up in front.
  for (std::size_t k = binders.size(); k-- > 0;)
    env = env.extended(EnvEntry<B>{makeBinder(*binders[k]),
                                   Value<B>::VBoundVar(Lv(static_cast<std::int64_t>(binders.size() - 1 - k)))});
  last = ContextEnvCache<B, T>{ctx, env};
  return env;
}

// An environment in which every variable of the context (innermost first, n binders) stands for
// itself: entry i is the bound variable of level n - 1 - i.
//
// The checker asks for the environment of the same context (or of that context with one binder
// more, or of a part of it further out) over and over, once per meta solved or constraint made
// under it: the last one given is kept per thread and reused, so that is O(1) rather than O(n)
// each time (O(k) for the part k binders further out). A context is immutable
// and the cache holds it, so the same cells always mean the same binders.
template <Vocabulary B, class T>
BoundEnv<B> boundContextToEnv(const BoundCtx<T>& ctx) {
  thread_local ContextEnvCache<B, T> last;
  return contextToEnvVia(last, ctx, [](const Binder<T>& b) { return stripBinderType(b); });
}

// The names of the entries' binders, innermost first; absent for a binder shown by type only.
template <Vocabulary B>
NamedBoundCtx boundEnvToCtx(const BoundEnv<B>& env) {
  std::vector<std::optional<syntax::Name>> names;
  names.reserve(env.size());
  for (const auto& entry : env) names.push_back(syntax::nameOf(entry.binder));
  return NamedBoundCtx::fromVector(names);
}

// Each entry as a value that displays as "name = value": the standard-library identifier named
// after the binder followed by " =" ("_ =" without a name), applied to the entry's value.
template <Vocabulary B>
std::vector<Value<B>> cheatEnvToValues(const BoundEnv<B>& env) {
  std::vector<Value<B>> out;
  out.reserve(env.size());
  for (const auto& entry : env) {
    std::string name = syntax::nameOf(entry.binder).value_or("_");
    name += " =";
    out.push_back(Value<B>::VFreeVar(syntax::stdlibIdentifier(std::move(name)),
                                     Spine<B>{syntax::explicitArg(entry.value)}));
  }
  return out;
}

template <Vocabulary B>
bool isNTypeUniverse(const Value<B>& v) {
  return v.kind() == ValueKind::VUniverse;
}
template <Vocabulary B>
bool isNMeta(const Value<B>& v) {
  return v.kind() == ValueKind::VMeta;
}
template <Vocabulary B>
bool isVBoundVar(const Value<B>& v) {
  return v.kind() == ValueKind::VBoundVar;
}
template <Vocabulary B>
std::optional<MetaID> getNMeta(const Value<B>& v) {
  if (const auto* m = v.asVMeta()) return m->meta;
  return std::nullopt;
}

// The spine entries built on this thread for metas over their context (a prefix count, of levels
// or of environment entries, spelt out argument by argument): tests read it to see that such a meta
// stays a count as the context grows. Counting costs an increment.
inline thread_local std::int64_t metaSpineEntriesBuilt = 0;

// The number of arguments the meta is applied to, prefix included.
template <Vocabulary B>
std::size_t metaSpineSize(const vnode::VMeta<B>& n) {
  return n.prefix + n.rest().size();
}

// Every argument the meta is applied to from position `skip` on (0 for all), the prefix built
// argument by argument: for readers that have no use for the count.
template <Vocabulary B>
Spine<B> metaSpineFrom(const vnode::VMeta<B>& n, std::size_t skip) {
  if (skip >= n.prefix) {
    if (skip == n.prefix) return n.rest();
    if (skip >= metaSpineSize(n)) return {};
    return Spine<B>(n.rest().begin() + static_cast<std::ptrdiff_t>(skip - n.prefix), n.rest().end());
  }
  Spine<B> out;
  out.reserve(metaSpineSize(n) - skip);
  metaSpineEntriesBuilt += static_cast<std::int64_t>(n.prefix - skip);
  if (n.prefixEnv().empty()) {
    for (std::size_t l = skip; l < n.prefix; ++l)
      out.push_back(ValueArg<B>{n.prefixProvenance(), syntax::Explicit, syntax::Relevant,
                                Value<B>::VBoundVar(Lv(static_cast<std::int64_t>(l)))});
  } else {
    // Argument l is entry prefix-1-l: the arguments wanted are the first prefix-skip entries, last
    // argument first.
    std::vector<const Value<B>*> values;
    values.reserve(n.prefix - skip);
    for (auto it = n.prefixEnv().begin(); values.size() < n.prefix - skip; ++it) values.push_back(&it->value);
    for (std::size_t j = values.size(); j-- > 0;)
      out.push_back(ValueArg<B>{n.prefixProvenance(), syntax::Explicit, syntax::Relevant, *values[j]});
  }
  out.insert(out.end(), n.rest().begin(), n.rest().end());
  return out;
}

template <Vocabulary B>
Spine<B> metaSpine(const vnode::VMeta<B>& n) {
  return metaSpineFrom(n, 0);
}

// Every argument the meta is applied to, as `metaSpine`, without a copy when there is no prefix
// count to spell out. Refers to `n`, which must outlive it.
template <Vocabulary B>
class MetaSpineView {
 public:
  explicit MetaSpineView(const vnode::VMeta<B>& n) : spine_(n.prefix == 0 ? &n.rest() : &owned_.emplace(metaSpine(n))) {}
  MetaSpineView(const MetaSpineView&) = delete;
  MetaSpineView& operator=(const MetaSpineView&) = delete;
  const Spine<B>& operator*() const { return *spine_; }

 private:
  std::optional<Spine<B>> owned_;
  const Spine<B>* spine_;
};

// The meta application `n` with a prefix of levels only: `n` itself when its prefix is the
// variables of levels 0 .. prefix-1, else the same application with its prefix spelt out at the
// head of the rest. For readers that read the prefix as levels. Refers to `n`, which must outlive it.
template <Vocabulary B>
class LevelPrefixView {
 public:
  explicit LevelPrefixView(const vnode::VMeta<B>& n)
      : node_(n.prefixEnv().empty() ? &n : &owned_.emplace(vnode::VMetaApplied<B>{{n.meta, 0, vnode::MetaShape::Applied}, metaSpine(n)})) {}
  LevelPrefixView(const LevelPrefixView&) = delete;
  LevelPrefixView& operator=(const LevelPrefixView&) = delete;
  const vnode::VMeta<B>& operator*() const { return *node_; }
  const vnode::VMeta<B>* operator->() const { return node_; }

 private:
  std::optional<vnode::VMetaApplied<B>> owned_;
  const vnode::VMeta<B>* node_;
};

// Whether some argument of the prefix taken from an environment is not a bound variable applied
// to nothing, found from the innermost entry outwards (so a meta under `let`s answers at once):
// then the application is no pattern. False for a prefix of levels.
template <Vocabulary B>
bool prefixHasNonVariable(const vnode::VMeta<B>& n) {
  if (n.prefixEnv().empty()) return false;
  std::size_t seen = 0;
  for (auto it = n.prefixEnv().begin(); seen < n.prefix; ++it, ++seen) {
    const auto* v = it->value.asVBoundVar();
    if (v == nullptr || !v->spine.empty()) return true;
  }
  return false;
}

// Applies `f` (Value to Value) to each argument's value, first to last, keeping provenance,
// visibility and relevance. A throw from `f` stops it.
template <Vocabulary B, class F>
Spine<B> traverseSpine(F&& f, const Spine<B>& spine) {
  Spine<B> out;
  out.reserve(spine.size());
  for (const auto& a : spine) out.push_back(ValueArg<B>{a.provenance, a.visibility, a.relevance, f(a.expr)});
  return out;
}

// `f` applied to the normalised part; the unnormalised part kept.
template <Vocabulary B, class F>
GluedExpr<B> traverseNormalised(F&& f, const GluedExpr<B>& g) {
  Value<B> v = f(g.normalised);
  return GluedExpr<B>{g.unnormalised, std::move(v)};
}

// `f` applied to the unnormalised part; the normalised part kept.
template <Vocabulary B, class F>
GluedExpr<B> traverseUnnormalised(F&& f, const GluedExpr<B>& g) {
  Expr<B> e = f(g.unnormalised);
  return GluedExpr<B>{std::move(e), g.normalised};
}

// The builtin view of values: a `VBuiltin` (with any spine, empty included) as its builtin and
// spine, and back.
template <Vocabulary B>
std::optional<std::pair<B, Spine<B>>> getVBuiltin(const Value<B>& v) {
  if (const auto* b = v.asVBuiltin()) return std::pair<B, Spine<B>>{b->builtin, b->spine};
  return std::nullopt;
}
template <Vocabulary B>
Value<B> mkVBuiltin(B builtin, Spine<B> spine) {
  return Value<B>::VBuiltin(std::move(builtin), std::move(spine));
}

// Debug displays (defined in ValueImpl.hpp): constructor form, a field parenthesised when it is a
// constructor with fields, the whole parenthesised at precedence 11 or more.
template <Vocabulary B>
std::string showValue(const Value<B>& v, int prec = 0);
template <Vocabulary B>
std::string showSpine(const Spine<B>& spine);
template <Vocabulary B>
std::string showClosure(const Closure<B>& c, int prec = 0);
template <Vocabulary B>
std::string showEnv(const BoundEnv<B>& env);
template <Vocabulary B>
std::string showGlued(const GluedExpr<B>& g, int prec = 0);

extern template class Value<Builtin>;
extern template struct ValueNodeOf<Builtin, vnode::VUniverse<Builtin>>;
extern template struct ValueNodeOf<Builtin, vnode::VMeta<Builtin>>;
extern template struct ValueNodeOf<Builtin, vnode::VMetaApplied<Builtin>>;
extern template struct ValueNodeOf<Builtin, vnode::VMetaWithPrefix<Builtin>>;
extern template struct ValueNodeOf<Builtin, vnode::VFreeVar<Builtin>>;
extern template struct ValueNodeOf<Builtin, vnode::VBoundVar<Builtin>>;
extern template struct ValueNodeOf<Builtin, vnode::VBuiltin<Builtin>>;
extern template struct ValueNodeOf<Builtin, vnode::VLam<Builtin>>;
extern template struct ValueNodeOf<Builtin, vnode::VPi<Builtin>>;
extern template struct ValueNodeOf<Builtin, vnode::VRecord<Builtin>>;
extern template struct ValueNodeOf<Builtin, vnode::VRecordAcc<Builtin>>;
extern template class BoundEnv<Builtin>;

}  // namespace quorlan
