#pragma once
// The core expression `Expr<B>`, generic over a builtin vocabulary `B`.
//
// An `Expr` is a small handle to an immutable node shared freely between expressions. A node holds
// the fields of one constructor (a `node::` struct, each sized for its own fields) and its kind,
// whose value is the constructor's position (and so its encoding tag and its hash position):
//
//   0 Universe   1 UnsafeApp  2 Pi     3 Builtin  4 BoundVar  5 FreeVar
//   6 Hole       7 Meta       8 Let    9 Lam      10 Record   11 RecordAcc
//
// Every node stores, computed once when it is built, its structural hash, its loose bound (one
// past the largest De Bruijn index that escapes it, 0 for a node with no free index) and whether a
// `Meta` node occurs in it. So hashing is O(1), equality rejects early on unequal hashes,
// substitution returns closed sub-trees untouched, and meta substitution and meta collection
// return meta-free sub-trees untouched. The loose bound is kept exactly up to a few million; past
// that it is unknown and reads as the largest `std::uint64_t` (see `ExprNode`), so that such a
// tree is never taken for closed.
//
// Applications are built only through `App` (`normApp`), which keeps them flat; the raw
// `UnsafeApp` is for the decoder and tests.
//
// Releasing a node never recurses: a node moves its uniquely held children to a work list, so a
// list of a million elements is freed without exhausting the stack.
//
// Reading a node: `kind()`, then `asLam()` and the like (nullptr for another constructor), or
// `visit(f)` with a function over the `node::` structs.
//
// Equality (`==`), the debug display and the hash leave out every provenance and compare
// visibilities by kind only. Their definitions, with the other operations over whole trees, are in
// "Data/Code/ExprImpl.hpp" and are instantiated for the standard vocabulary in Expr.cpp; a new
// vocabulary instantiates them in a .cpp of its own.

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Data/DeBruijn.hpp"
#include "Data/Hashing.hpp"
#include "Data/LocalRc.hpp"
#include "Data/Meta.hpp"
#include "Data/Universe.hpp"
#include "Platform/Binary.hpp"
#include "Syntax/Arg.hpp"
#include "Syntax/Binder.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Provenance.hpp"
#include "Syntax/Visibility.hpp"

namespace quorlan {

using syntax::Arg;
using syntax::Binder;
using syntax::BinderType;
using syntax::Builtin;
using syntax::FieldName;
using syntax::Identifier;
using syntax::noProvenance;
using syntax::Provenance;
using syntax::Relevance;
using syntax::Visibility;

// ---- Builtin vocabularies ---------------------------------------------------------------------

// What expressions need of a builtin vocabulary, supplied by specialising this template:
//   static std::uint64_t hash(const B&);                  structural, deterministic
//   static std::string show(const B&, int prec);          debug display at a precedence
// and, for vocabularies that are stored:
//   static void encode(platform::ByteWriter&, const B&);
//   static B decode(platform::ByteReader&);               throws platform::DecodeError
template <class B>
struct BuiltinTraits;

template <class B>
concept Vocabulary = std::copyable<B> && std::equality_comparable<B> && requires(const B& b, int prec) {
  { BuiltinTraits<B>::hash(b) } -> std::convertible_to<std::uint64_t>;
  { BuiltinTraits<B>::show(b, prec) } -> std::convertible_to<std::string>;
};

template <class B>
concept EncodableVocabulary =
    Vocabulary<B> && requires(const B& b, platform::ByteWriter& w, platform::ByteReader& r) {
      BuiltinTraits<B>::encode(w, b);
      { BuiltinTraits<B>::decode(r) } -> std::same_as<B>;
    };

// The standard vocabulary.
template <>
struct BuiltinTraits<Builtin> {
  static std::uint64_t hash(const Builtin& b);
  static std::string show(const Builtin& b, int prec);
  static void encode(platform::ByteWriter& w, const Builtin& b);
  static Builtin decode(platform::ByteReader& r);
};

// ---- The expression type ----------------------------------------------------------------------

enum class ExprKind : std::uint8_t {
  Universe,
  UnsafeApp,
  Pi,
  Builtin,
  BoundVar,
  FreeVar,
  Hole,
  Meta,
  Let,
  Lam,
  Record,
  RecordAcc,
};
inline constexpr unsigned exprConstructorCount = 12;

template <Vocabulary B>
class Expr;
template <Vocabulary B>
struct ExprNode;
template <Vocabulary B, class Alt>
struct ExprNodeOf;

template <Vocabulary B>
using ExprArg = Arg<Expr<B>>;
template <Vocabulary B>
using ExprBinder = Binder<Expr<B>>;
template <Vocabulary B>
using ExprFields = std::vector<std::pair<FieldName, Expr<B>>>;

namespace detail {
struct ExprAccess;
// Frees a node whose last holder has let it go, by its constructor (defined in ExprImpl.hpp).
template <Vocabulary B>
void freeExprNode(const ExprNode<B>* n) noexcept;
}  // namespace detail

// The constructors' fields, in declaration order. Every constructor but `UnsafeApp` carries its
// provenance first.
namespace node {
template <Vocabulary B>
struct Universe {
  static constexpr ExprKind kind = ExprKind::Universe;
  Provenance provenance;
  UniverseLevel level;
};
template <Vocabulary B>
struct UnsafeApp {
  static constexpr ExprKind kind = ExprKind::UnsafeApp;
  Expr<B> fun;
  std::vector<ExprArg<B>> args;  // never empty
};
template <Vocabulary B>
struct Pi {
  static constexpr ExprKind kind = ExprKind::Pi;
  Provenance provenance;
  ExprBinder<B> binder;
  Expr<B> result;
};
template <Vocabulary B>
struct Builtin {
  static constexpr ExprKind kind = ExprKind::Builtin;
  Provenance provenance;
  B builtin;
};
template <Vocabulary B>
struct BoundVar {
  static constexpr ExprKind kind = ExprKind::BoundVar;
  Provenance provenance;
  Ix ix;
};
template <Vocabulary B>
struct FreeVar {
  static constexpr ExprKind kind = ExprKind::FreeVar;
  Provenance provenance;
  Identifier identifier;
};
template <Vocabulary B>
struct Hole {
  static constexpr ExprKind kind = ExprKind::Hole;
  Provenance provenance;
  std::string name;
};
// The provenances of the arguments of a meta held in one node and of their variables, in the
// room of one pointer: both empty (as for a meta without context), both the meta's own (as for
// every meta made over its context), or a pair held apart. Every unsolved meta of a declaration
// is alive at once, each occurrence a node, so the node holds no more than that.
class MetaArgProvenances {
 public:
  MetaArgProvenances() = default;
  MetaArgProvenances(const Provenance& own, Provenance arg, Provenance var) {
    if (arg.isEmpty() && var.isEmpty()) return;
    if (sameAs(arg, own) && sameAs(var, own)) {
      bits_ = ownTag;
      return;
    }
    bits_ = reinterpret_cast<std::uintptr_t>(new Apart{1, std::move(arg), std::move(var)});
  }
  MetaArgProvenances(const MetaArgProvenances& other) noexcept : bits_(other.bits_) {
    if (Apart* a = apart()) ++a->holders;
  }
  MetaArgProvenances(MetaArgProvenances&& other) noexcept : bits_(std::exchange(other.bits_, emptyTag)) {}
  MetaArgProvenances& operator=(const MetaArgProvenances& other) noexcept {
    if (Apart* a = other.apart()) ++a->holders;
    release();
    bits_ = other.bits_;
    return *this;
  }
  MetaArgProvenances& operator=(MetaArgProvenances&& other) noexcept {
    std::uintptr_t bits = std::exchange(other.bits_, emptyTag);
    release();
    bits_ = bits;
    return *this;
  }
  ~MetaArgProvenances() { release(); }

  // The arguments' and the variables' provenances, for a meta of provenance `own`.
  const Provenance& arg(const Provenance& own) const { return pick(own, 0); }
  const Provenance& var(const Provenance& own) const { return pick(own, 1); }

 private:
  // A pair held apart, shared by the copies of a node (counted as `LocalRc` counts: by one thread
  // at a time).
  struct Apart {
    std::uint32_t holders;
    Provenance arg;
    Provenance var;
  };
  // The form is the word itself: empty, the meta's own, or the address of the pair held apart.
  static constexpr std::uintptr_t emptyTag = 0;
  static constexpr std::uintptr_t ownTag = 1;
  // The same range in the very same origin.
  static bool sameAs(const Provenance& a, const Provenance& b) { return a.range == b.range && a.origin == b.origin; }
  Apart* apart() const { return bits_ > ownTag ? reinterpret_cast<Apart*>(bits_) : nullptr; }
  void release() noexcept {
    Apart* a = apart();
    bits_ = emptyTag;
    if (a != nullptr && --a->holders == 0) delete a;
  }
  const Provenance& pick(const Provenance& own, int which) const {
    if (bits_ == emptyTag) return noProvenance;
    if (bits_ == ownTag) return own;
    return which == 0 ? apart()->arg : apart()->var;
  }
  std::uintptr_t bits_ = emptyTag;
};

// With `arity` k > 0, the node stands for the meta applied to the k variables of its own context,
// `?m x(s+k-1) .. x(s)` for the `shift` s: k explicit relevant arguments, each with provenance
// `argProvenance()`, each a `BoundVar` with provenance `varProvenance()` (the meta itself has
// `provenance`). It is equal to, hashes and encodes like, and shows as that application (its
// expanded form, `expandMeta`); it only saves building the k arguments. It never heads an
// application: applying it to more arguments expands it first.
template <Vocabulary B>
struct Meta {
  static constexpr ExprKind kind = ExprKind::Meta;
  Provenance provenance;
  MetaID meta;
  std::uint32_t arity = 0;
  std::uint32_t shift = 0;
  MetaArgProvenances argProvenances = {};

  const Provenance& argProvenance() const { return argProvenances.arg(provenance); }
  const Provenance& varProvenance() const { return argProvenances.var(provenance); }
};
template <Vocabulary B>
struct Let {
  static constexpr ExprKind kind = ExprKind::Let;
  Provenance provenance;
  Expr<B> bound;
  ExprBinder<B> binder;
  Expr<B> body;
};
template <Vocabulary B>
struct Lam {
  static constexpr ExprKind kind = ExprKind::Lam;
  Provenance provenance;
  ExprBinder<B> binder;
  Expr<B> body;
};
template <Vocabulary B>
struct Record {
  static constexpr ExprKind kind = ExprKind::Record;
  Provenance provenance;
  Identifier identifier;
  ExprFields<B> fields;
};
template <Vocabulary B>
struct RecordAcc {
  static constexpr ExprKind kind = ExprKind::RecordAcc;
  Provenance provenance;
  Expr<B> record;
  Identifier identifier;
  FieldName field;
};
}  // namespace node

template <Vocabulary B>
class Expr {
 public:
  using Node = ExprNode<B>;

  // A handle always holds a node (only a moved-from handle is empty); build with the constructor
  // functions below.
  explicit Expr(LocalRc<const Node> n) : node_(std::move(n)) {}

  static Expr Universe(Provenance p, UniverseLevel level);
  // The raw application node: nested applications stay nested. Use `normApp` instead.
  static Expr UnsafeApp(Expr fun, std::vector<ExprArg<B>> args);
  static Expr Pi(Provenance p, ExprBinder<B> binder, Expr result);
  static Expr Builtin(Provenance p, B builtin);
  static Expr BoundVar(Provenance p, Ix ix);
  static Expr FreeVar(Provenance p, Identifier identifier);
  static Expr Hole(Provenance p, std::string name);
  static Expr Meta(Provenance p, MetaID meta);
  // `meta` applied to the `arity` variables x(shift+arity-1) .. x(shift), in one node; the bare meta
  // for arity 0.
  static Expr MetaOverContext(Provenance p, MetaID meta, std::uint64_t arity, std::uint64_t shift = 0);
  // The same with the provenances of the arguments and of their variables given apart.
  static Expr MetaOverContext(Provenance p, MetaID meta, std::uint64_t arity, std::uint64_t shift,
                              Provenance argProvenance, Provenance varProvenance);
  // `m` (a `Meta` node) with another shift.
  static Expr MetaShifted(const node::Meta<B>& m, std::uint64_t shift);
  static Expr Let(Provenance p, Expr bound, ExprBinder<B> binder, Expr body);
  static Expr Lam(Provenance p, ExprBinder<B> binder, Expr body);
  static Expr Record(Provenance p, Identifier identifier, ExprFields<B> fields);
  static Expr RecordAcc(Provenance p, Expr record, Identifier identifier, FieldName field);

  // The node of constructor `Alt` with fields `alt`, which equal those of `like` but for their
  // provenances (the children equal `like`'s up to provenance): it takes `like`'s hash, loose bound
  // and meta bit, none of which reads a provenance, instead of computing them. For copies of a
  // tree at another provenance only; the fields are not checked.
  template <class Alt>
    requires(!std::is_lvalue_reference_v<Alt>)
  static Expr Restamped(const Expr& like, Alt&& alt) {
    return Expr(LocalRc<const Node>(new ExprNodeOf<B, Alt>(std::move(alt), *like.node_)));
  }

  ExprKind kind() const { return node_->kind(); }

  // The node's fields when it is of constructor `Alt` (one of the `node::` structs), else nullptr.
  template <class Alt>
  const Alt* as() const {
    if (node_->kind() != Alt::kind) return nullptr;
    return &static_cast<const ExprNodeOf<B, Alt>&>(*node_).alt;
  }
  const node::Universe<B>* asUniverse() const { return as<node::Universe<B>>(); }
  const node::UnsafeApp<B>* asApp() const { return as<node::UnsafeApp<B>>(); }
  const node::Pi<B>* asPi() const { return as<node::Pi<B>>(); }
  const node::Builtin<B>* asBuiltin() const { return as<node::Builtin<B>>(); }
  const node::BoundVar<B>* asBoundVar() const { return as<node::BoundVar<B>>(); }
  const node::FreeVar<B>* asFreeVar() const { return as<node::FreeVar<B>>(); }
  const node::Hole<B>* asHole() const { return as<node::Hole<B>>(); }
  const node::Meta<B>* asMeta() const { return as<node::Meta<B>>(); }
  const node::Let<B>* asLet() const { return as<node::Let<B>>(); }
  const node::Lam<B>* asLam() const { return as<node::Lam<B>>(); }
  const node::Record<B>* asRecord() const { return as<node::Record<B>>(); }
  const node::RecordAcc<B>* asRecordAcc() const { return as<node::RecordAcc<B>>(); }

  // Calls `f` with the node's fields (a `node::` struct) and returns its result.
  template <class F>
  decltype(auto) visit(F&& f) const {
    switch (kind()) {
      case ExprKind::Universe:
        return f(*asUniverse());
      case ExprKind::UnsafeApp:
        return f(*asApp());
      case ExprKind::Pi:
        return f(*asPi());
      case ExprKind::Builtin:
        return f(*asBuiltin());
      case ExprKind::BoundVar:
        return f(*asBoundVar());
      case ExprKind::FreeVar:
        return f(*asFreeVar());
      case ExprKind::Hole:
        return f(*asHole());
      case ExprKind::Meta:
        return f(*asMeta());
      case ExprKind::Let:
        return f(*asLet());
      case ExprKind::Lam:
        return f(*asLam());
      case ExprKind::Record:
        return f(*asRecord());
      case ExprKind::RecordAcc:
        break;
    }
    return f(*asRecordAcc());
  }

  // The structural hash, cached in the node.
  std::uint64_t hash() const { return node_->hash; }
  // One past the largest De Bruijn index free in this expression; 0 when none is. An upper bound
  // only: the largest `std::uint64_t` when the node does not know it (see `ExprNode`).
  std::uint64_t looseBound() const { return node_->looseBound(); }
  // True when no index of this expression reaches outside `depth` binders.
  bool closedAt(Lv depth) const {
    return depth.unLv >= 0 && looseBound() <= static_cast<std::uint64_t>(depth.unLv);
  }
  // True when a `Meta` node occurs in this expression (cached in the node).
  bool hasMeta() const { return node_->hasMeta(); }
  // True when both handles hold the very same node.
  bool sameNode(const Expr& other) const { return node_ == other.node_; }

 private:
  friend struct detail::ExprAccess;
  LocalRc<const Node> node_;
};

// What every node holds besides its constructor's fields, in 16 bytes: the holders' count, then
// one word with the kind, the meta bit and the loose bound, then the hash. A node is an
// `ExprNodeOf` of exactly one constructor, so each takes only the memory its own fields need.
// Nodes are shared by `LocalRc` handles (one thread at a time; see Data/LocalRc.hpp).
//
// The loose bound has 23 bits. A bound of `looseUnknown` or more (a free index of about eight
// million, or a node above one, however many binders lie between) is stored as it and read as
// the largest `std::uint64_t`: every test of closedness fails on it, so substitution and lifting
// walk into it, as they must. It is not an exact count: a node under binders above it may in truth
// be closed, and is still taken for open (a safe answer for every reader of the bound). Being
// computed from the structure alone, equal trees still have equal stored bounds.
template <Vocabulary B>
struct ExprNode {
  static constexpr std::uint32_t looseUnknown = (std::uint32_t{1} << 23) - 1;

  // The expressions that hold this node, kept by their handles.
  mutable std::uint32_t holders = 0;
  // The kind (bits 0-7), whether a `Meta` node occurs in the tree (bit 8) and the loose bound as
  // stored (bits 9-31).
  std::uint32_t info;
  std::uint64_t hash = 0;

  ExprKind kind() const { return static_cast<ExprKind>(info & 0xff); }
  bool hasMeta() const { return (info >> 8 & 1) != 0; }
  // The loose bound as stored: exact below `looseUnknown`.
  std::uint32_t storedLoose() const { return info >> 9; }
  std::uint64_t looseBound() const {
    const std::uint32_t loose = storedLoose();
    return loose == looseUnknown ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t{loose};
  }
  // Sets the meta bit and the loose bound, `loose` given exactly or as the stored form of another
  // node (both agree below `looseUnknown`, and every larger bound is stored as it).
  void setFacts(bool metas, std::uint64_t loose) {
    const auto stored = loose >= looseUnknown ? looseUnknown : static_cast<std::uint32_t>(loose);
    info = (info & 0xff) | std::uint32_t{metas} << 8 | stored << 9;
  }
  // Takes the meta bit and the loose bound of `like`.
  void copyFacts(const ExprNode& like) { info = (info & 0xff) | (like.info & ~std::uint32_t{0xff}); }

  static void freeLast(const ExprNode* n) noexcept { detail::freeExprNode<B>(n); }

 protected:
  explicit ExprNode(ExprKind k) : info(static_cast<std::uint32_t>(k)) {}
  ~ExprNode() = default;
};

// A node of one constructor: the common part and the constructor's fields. Building one computes
// its hash, loose bound and meta bit; releasing one never recurses (both defined in ExprImpl.hpp).
template <Vocabulary B, class Alt>
struct ExprNodeOf final : ExprNode<B> {
  Alt alt;

  explicit ExprNodeOf(Alt a);
  // Fields equal to those of `like` but for provenances: its cached hash, loose bound and meta bit.
  ExprNodeOf(Alt&& a, const ExprNode<B>& like);
  ~ExprNodeOf();
  ExprNodeOf(const ExprNodeOf&) = delete;
  ExprNodeOf& operator=(const ExprNodeOf&) = delete;
};

// Structural equality: provenances are left out, visibilities compared by kind. Iterative, and
// quick to reject on unequal cached hashes. (Defined in ExprImpl.hpp.)
template <Vocabulary B>
bool operator==(const Expr<B>& a, const Expr<B>& b);

// ---- Hashing ----------------------------------------------------------------------------------

namespace detail {
std::uint64_t identifierHash(const Identifier& id);
}  // namespace detail

// An argument: its visibility kind, its relevance, its expression (as its cached hash).
template <Vocabulary B, FeedHasher H>
void feedArg(H& h, const ExprArg<B>& a) {
  h.constructor(static_cast<std::uint32_t>(a.visibility.kind));
  h.constructor(static_cast<std::uint32_t>(a.relevance));
  h.combine(a.expr.hash());
}

// A binder: the display form's flag, the visibility kind, the relevance, the type. Neither the
// name nor the provenance is fed, so binders that differ only in name hash alike.
template <Vocabulary B, FeedHasher H>
void feedBinder(H& h, const ExprBinder<B>& b) {
  h.constructor(b.displayForm.foldable ? 1 : 0);
  h.constructor(static_cast<std::uint32_t>(b.visibility.kind));
  h.constructor(static_cast<std::uint32_t>(b.relevance));
  h.combine(b.type.hash());
}

// What one node feeds: its constructor position, then its fields without provenances, each
// sub-expression as its own cached hash.
template <Vocabulary B, FeedHasher H>
void feedFields(H& h, const node::Universe<B>& n) {
  h.integer(n.level.level);
}
namespace detail {
// The hash of a bare meta node (its constructor position, then its number).
inline std::uint64_t bareMetaHash(MetaID m) {
  Hasher h;
  h.constructor(static_cast<std::uint32_t>(ExprKind::Meta));
  h.integer(m.id);
  return h.value();
}

// The shift s when `args` are exactly x(s+k-1) .. x(s), explicit and relevant (k = their number).
template <Vocabulary B>
std::optional<std::uint64_t> contextRun(const std::vector<ExprArg<B>>& args) {
  const auto k = static_cast<std::int64_t>(args.size());
  if (k == 0) return std::nullopt;
  for (std::int64_t j = 0; j < k; ++j) {
    const ExprArg<B>& a = args[static_cast<std::size_t>(j)];
    const auto* v = a.expr.template as<node::BoundVar<B>>();
    if (!v || !syntax::isExplicit(a.visibility) || a.relevance != syntax::Relevant) return std::nullopt;
    if (j > 0 && v->ix.unIx != args[0].expr.template as<node::BoundVar<B>>()->ix.unIx - j) return std::nullopt;
  }
  const std::int64_t s = args.back().expr.template as<node::BoundVar<B>>()->ix.unIx;
  if (s < 0) return std::nullopt;
  return static_cast<std::uint64_t>(s);
}

// A meta applied to a run of context variables feeds the run as its length and shift, so that the
// one-node form can feed the same without building the arguments.
template <FeedHasher H>
void feedMetaOverContext(H& h, std::uint64_t metaHash, std::uint64_t arity, std::uint64_t shift) {
  h.constructor(static_cast<std::uint32_t>(ExprKind::UnsafeApp));
  h.combine(metaHash);
  h.constructor(exprConstructorCount);  // no visibility kind: marks the run
  h.integer(static_cast<std::int64_t>(arity));
  h.integer(static_cast<std::int64_t>(shift));
  h.integer(static_cast<std::int64_t>(arity) - 1);
}
}  // namespace detail

template <Vocabulary B, FeedHasher H>
void feedFields(H& h, const node::UnsafeApp<B>& n) {
  h.combine(n.fun.hash());
  // A non-empty sequence: the first element, then the rest as a list (elements, count).
  for (const auto& a : n.args) feedArg<B>(h, a);
  h.integer(static_cast<std::int64_t>(n.args.size()) - 1);
}
template <Vocabulary B, FeedHasher H>
void feedFields(H& h, const node::Pi<B>& n) {
  feedBinder<B>(h, n.binder);
  h.combine(n.result.hash());
}
template <Vocabulary B, FeedHasher H>
void feedFields(H& h, const node::Builtin<B>& n) {
  h.combine(BuiltinTraits<B>::hash(n.builtin));
}
template <Vocabulary B, FeedHasher H>
void feedFields(H& h, const node::BoundVar<B>& n) {
  h.integer(n.ix.unIx);
}
template <Vocabulary B, FeedHasher H>
void feedFields(H& h, const node::FreeVar<B>& n) {
  h.combine(detail::identifierHash(n.identifier));
}
template <Vocabulary B, FeedHasher H>
void feedFields(H& h, const node::Hole<B>& n) {
  h.text(n.name);
}
template <Vocabulary B, FeedHasher H>
void feedFields(H& h, const node::Meta<B>& n) {
  h.integer(n.meta.id);
}
template <Vocabulary B, FeedHasher H>
void feedFields(H& h, const node::Let<B>& n) {
  h.combine(n.bound.hash());
  feedBinder<B>(h, n.binder);
  h.combine(n.body.hash());
}
template <Vocabulary B, FeedHasher H>
void feedFields(H& h, const node::Lam<B>& n) {
  feedBinder<B>(h, n.binder);
  h.combine(n.body.hash());
}
template <Vocabulary B, FeedHasher H>
void feedFields(H& h, const node::Record<B>& n) {
  h.combine(detail::identifierHash(n.identifier));
  for (const auto& [field, e] : n.fields) {
    h.text(field.name);
    h.combine(e.hash());
  }
  h.integer(static_cast<std::int64_t>(n.fields.size()));
}
template <Vocabulary B, FeedHasher H>
void feedFields(H& h, const node::RecordAcc<B>& n) {
  h.combine(n.record.hash());
  h.combine(detail::identifierHash(n.identifier));
  h.text(n.field.name);
}

template <Vocabulary B, FeedHasher H, class Alt>
void feedAlt(H& h, const Alt& n) {
  if constexpr (std::is_same_v<Alt, node::UnsafeApp<B>>) {
    if (const auto* m = n.fun.template as<node::Meta<B>>(); m && m->arity == 0)
      if (std::optional<std::uint64_t> s = detail::contextRun<B>(n.args))
        return detail::feedMetaOverContext(h, n.fun.hash(), n.args.size(), *s);
  } else if constexpr (std::is_same_v<Alt, node::Meta<B>>) {
    if (n.arity > 0) return detail::feedMetaOverContext(h, detail::bareMetaHash(n.meta), n.arity, n.shift);
  }
  h.constructor(static_cast<std::uint32_t>(Alt::kind));
  feedFields<B>(h, n);
}

// What the node of `e` fed when it was built.
template <Vocabulary B, FeedHasher H>
void feedNode(H& h, const Expr<B>& e) {
  e.visit([&h](const auto& n) { feedAlt<B>(h, n); });
}

// Feeding an expression feeds its cached hash; its plain hash is the cached hash itself.
template <Vocabulary B>
void hashInto(Hasher& h, const Expr<B>& e) {
  h.combine(e.hash());
}
template <Vocabulary B>
std::uint64_t hash(const Expr<B>& e) {
  return e.hash();
}

// The hash of an argument or a binder over expressions, agreeing with their equality.
template <Vocabulary B>
std::uint64_t hashArg(const ExprArg<B>& a) {
  Hasher h;
  feedArg<B>(h, a);
  return h.value();
}
template <Vocabulary B>
std::uint64_t hashBinder(const ExprBinder<B>& b) {
  Hasher h;
  feedBinder<B>(h, b);
  return h.value();
}
// The hash of a list of arguments (the arguments a declaration is applied to).
template <Vocabulary B>
std::uint64_t hashArgs(const std::vector<ExprArg<B>>& args) {
  Hasher h;
  for (const auto& a : args) feedArg<B>(h, a);
  h.integer(static_cast<std::int64_t>(args.size()));
  return h.value();
}

// Hash functors for hashed containers keyed by expressions, arguments or argument lists.
template <Vocabulary B>
struct ExprHash {
  std::size_t operator()(const Expr<B>& e) const { return static_cast<std::size_t>(e.hash()); }
  std::size_t operator()(const ExprArg<B>& a) const { return static_cast<std::size_t>(hashArg<B>(a)); }
  std::size_t operator()(const std::vector<ExprArg<B>>& as) const {
    return static_cast<std::size_t>(hashArgs<B>(as));
  }
};

// ---- Building and recognising -----------------------------------------------------------------

// ---- Metas over their context ------------------------------------------------------------------

// The arguments built on this thread by expanding metas held in one node: tests read it to see
// that meta occurrences stay one node as the context grows. Counting costs an increment.
inline thread_local std::int64_t metaArgumentsExpanded = 0;

// The explicit relevant arguments x(shift+arity-1) .. x(shift) of a one-node meta application, each
// with its provenance.
template <Vocabulary B>
std::vector<ExprArg<B>> metaContextArgs(const node::Meta<B>& n) {
  metaArgumentsExpanded += n.arity;
  std::vector<ExprArg<B>> args;
  args.reserve(n.arity);
  for (std::uint64_t j = n.arity; j-- > 0;)
    args.push_back(ExprArg<B>{n.argProvenance(), syntax::Explicit, syntax::Relevant,
                              Expr<B>::BoundVar(n.varProvenance(), Ix(static_cast<std::int64_t>(n.shift + j)))});
  return args;
}

// Whether `e` is a meta in one node standing for an application to its context.
template <Vocabulary B>
bool isMetaOverContext(const Expr<B>& e) {
  const auto* m = e.asMeta();
  return m && m->arity > 0;
}

// The expanded form of a one-node meta application (the meta applied to its arguments); any other
// expression as it is.
template <Vocabulary B>
Expr<B> expandMeta(const Expr<B>& e) {
  const auto* m = e.asMeta();
  if (!m || m->arity == 0) return e;
  return Expr<B>::UnsafeApp(Expr<B>::Meta(m->provenance, m->meta), metaContextArgs(*m));
}

// Flat application: when `fun` is itself an application, the arguments are appended to its own.
// `args` must not be empty.
template <Vocabulary B>
Expr<B> normApp(const Expr<B>& fun, std::vector<ExprArg<B>> args) {
  if (isMetaOverContext(fun)) return normApp(expandMeta(fun), std::move(args));
  if (const auto* app = fun.asApp()) {
    std::vector<ExprArg<B>> all;
    all.reserve(app->args.size() + args.size());
    all.insert(all.end(), app->args.begin(), app->args.end());
    for (auto& a : args) all.push_back(std::move(a));
    return Expr<B>::UnsafeApp(app->fun, std::move(all));
  }
  return Expr<B>::UnsafeApp(fun, std::move(args));
}

// `fun` itself for no arguments, else `normApp`.
template <Vocabulary B>
Expr<B> normAppList(const Expr<B>& fun, std::vector<ExprArg<B>> args) {
  if (args.empty()) return fun;
  return normApp(fun, std::move(args));
}

// `App`, the builder: the same as `normApp`.
template <Vocabulary B>
Expr<B> App(const Expr<B>& fun, std::vector<ExprArg<B>> args) {
  return normApp(fun, std::move(args));
}

// `App`, the matcher: the function and the arguments of an application.
template <Vocabulary B>
const node::UnsafeApp<B>* matchApp(const Expr<B>& e) {
  return e.asApp();
}

// `BuiltinExpr`: an application whose function is a `Builtin` node (a bare builtin does not match).
template <Vocabulary B>
struct BuiltinExprView {
  Provenance provenance;
  B builtin;
  std::vector<ExprArg<B>> args;
};
template <Vocabulary B>
std::optional<BuiltinExprView<B>> matchBuiltinExpr(const Expr<B>& e) {
  if (const auto* app = e.asApp())
    if (const auto* b = app->fun.asBuiltin()) return BuiltinExprView<B>{b->provenance, b->builtin, app->args};
  return std::nullopt;
}
template <Vocabulary B>
Expr<B> BuiltinExpr(Provenance p, B builtin, std::vector<ExprArg<B>> args) {
  return Expr<B>::UnsafeApp(Expr<B>::Builtin(std::move(p), std::move(builtin)), std::move(args));
}

// `TypeUniverse`: a universe.
template <Vocabulary B>
const node::Universe<B>* matchTypeUniverse(const Expr<B>& e) {
  return e.asUniverse();
}
template <Vocabulary B>
Expr<B> TypeUniverse(Provenance p, UniverseLevel level) {
  return Expr<B>::Universe(std::move(p), level);
}

// The provenance of an expression: its first field, or for an application the merge of the
// function's provenance with the span of the arguments' provenances (recomputed on every call).
template <Vocabulary B>
Provenance provenanceOf(const Expr<B>& e) {
  if (const auto* app = e.asApp())
    return syntax::fillInProvenance({provenanceOf(app->fun), syntax::argsProvenance(app->args)});
  if (const auto* m = e.asMeta(); m && m->arity > 0) {
    // As for its expanded form: the span of k arguments of one provenance.
    std::vector<Provenance> args(m->arity > 1 ? 2 : 1, m->argProvenance());
    return syntax::fillInProvenance({m->provenance, syntax::listProvenance(args)});
  }
  return e.visit([](const auto& n) -> Provenance {
    if constexpr (requires { n.provenance; })
      return n.provenance;
    else
      return noProvenance;
  });
}

// A hole named "_" followed by the name.
template <Vocabulary B>
Expr<B> mkHole(Provenance p, const std::string& name) {
  return Expr<B>::Hole(std::move(p), "_" + name);
}

// Whether a declaration's type defines a type: after any number of `Pi`s, a universe.
template <Vocabulary B>
bool isTypeSynonym(const Expr<B>& type) {
  const Expr<B>* t = &type;
  while (const auto* pi = t->asPi()) t = &pi->result;
  return t->kind() == ExprKind::Universe;
}

// A builtin with its arguments: an application of a `Builtin` node, or a bare `Builtin` (with no
// arguments). The builtin node's provenance is not returned.
template <Vocabulary B>
std::optional<std::pair<B, std::vector<ExprArg<B>>>> getBuiltinApp(const Expr<B>& e) {
  if (const auto* b = e.asBuiltin()) return std::pair<B, std::vector<ExprArg<B>>>{b->builtin, {}};
  if (const auto* app = e.asApp())
    if (const auto* b = app->fun.asBuiltin()) return std::pair<B, std::vector<ExprArg<B>>>{b->builtin, app->args};
  return std::nullopt;
}

// The build half of `getBuiltinApp`: the builtin (without provenance), applied when there are
// arguments.
template <Vocabulary B>
Expr<B> mkBuiltinApp(B builtin, std::vector<ExprArg<B>> args) {
  Expr<B> fun = Expr<B>::Builtin(noProvenance, std::move(builtin));
  if (args.empty()) return fun;
  return Expr<B>::UnsafeApp(std::move(fun), std::move(args));
}

// A declaration with its arguments, and the `FreeVar` node's own provenance.
template <Vocabulary B>
struct FreeVarApp {
  Provenance provenance;
  Identifier identifier;
  std::vector<ExprArg<B>> args;
};
template <Vocabulary B>
std::optional<FreeVarApp<B>> getFreeVarApp(const Expr<B>& e) {
  if (const auto* v = e.asFreeVar()) return FreeVarApp<B>{v->provenance, v->identifier, {}};
  if (const auto* app = e.asApp())
    if (const auto* v = app->fun.asFreeVar()) return FreeVarApp<B>{v->provenance, v->identifier, app->args};
  return std::nullopt;
}

// The binder view: `Pi` and `Lam` as themselves; a builtin application whose builtin binds (by the
// vocabulary's `getBuiltinBinder`) and whose last argument, of any visibility, is a lambda.
template <Vocabulary B, class GetBuiltinBinder>
std::optional<syntax::BinderView<Expr<B>>> getBinder(GetBuiltinBinder&& getBuiltinBinder, const Expr<B>& e) {
  if (const auto* pi = e.asPi()) return syntax::BinderView<Expr<B>>{syntax::PiBinder{}, pi->binder, pi->result};
  if (const auto* lam = e.asLam())
    return syntax::BinderView<Expr<B>>{syntax::LamBinder{}, lam->binder, lam->body};
  if (const auto* app = e.asApp()) {
    if (const auto* b = app->fun.asBuiltin()) {
      std::optional<BinderType> kind = getBuiltinBinder(b->builtin);
      if (!kind) return std::nullopt;
      if (const auto* lam = app->args.back().expr.asLam())
        return syntax::BinderView<Expr<B>>{*kind, lam->binder, lam->body};
    }
  }
  return std::nullopt;
}

template <Vocabulary B>
std::optional<syntax::LetBinderView<Expr<B>>> getLetBinder(const Expr<B>& e) {
  if (const auto* let = e.asLet()) return syntax::LetBinderView<Expr<B>>{let->bound, let->binder, let->body};
  return std::nullopt;
}

// The binder access of expressions for the syntax library's binder folding.
template <Vocabulary B>
syntax::HasBinders<Expr<B>> exprBinders(std::function<std::optional<BinderType>(const B&)> getBuiltinBinder) {
  return {[getBuiltinBinder](const Expr<B>& e) { return getBinder<B>(getBuiltinBinder, e); },
          [](const Expr<B>& e) { return getLetBinder<B>(e); }};
}

// ---- Whole-tree operations (defined in ExprImpl.hpp) ------------------------------------------

// Debug display at a precedence (11: as a constructor argument), appended to `out`.
template <Vocabulary B>
void showsExpr(std::string& out, const Expr<B>& e, int prec);
template <Vocabulary B>
std::string showExpr(const Expr<B>& e, int prec = 0);
// A list of expressions, each at precedence 0: "[e1,e2]".
template <Vocabulary B>
std::string showExprs(const std::vector<Expr<B>>& es);
template <Vocabulary B>
std::string showArgExpr(const ExprArg<B>& a, int prec = 0);
template <Vocabulary B>
std::string showBinderExpr(const ExprBinder<B>& b, int prec = 0);

// Argument and binder equality as expressions compare them (provenance left out, visibility by
// kind, binder names and display flag included).
template <Vocabulary B>
bool equalArgs(const ExprArg<B>& a, const ExprArg<B>& b);
template <Vocabulary B>
bool equalBinders(const ExprBinder<B>& a, const ExprBinder<B>& b);

// ---- The standard vocabulary ------------------------------------------------------------------

extern template class Expr<Builtin>;
extern template struct ExprNodeOf<Builtin, node::Universe<Builtin>>;
extern template struct ExprNodeOf<Builtin, node::UnsafeApp<Builtin>>;
extern template struct ExprNodeOf<Builtin, node::Pi<Builtin>>;
extern template struct ExprNodeOf<Builtin, node::Builtin<Builtin>>;
extern template struct ExprNodeOf<Builtin, node::BoundVar<Builtin>>;
extern template struct ExprNodeOf<Builtin, node::FreeVar<Builtin>>;
extern template struct ExprNodeOf<Builtin, node::Hole<Builtin>>;
extern template struct ExprNodeOf<Builtin, node::Meta<Builtin>>;
extern template struct ExprNodeOf<Builtin, node::Let<Builtin>>;
extern template struct ExprNodeOf<Builtin, node::Lam<Builtin>>;
extern template struct ExprNodeOf<Builtin, node::Record<Builtin>>;
extern template struct ExprNodeOf<Builtin, node::RecordAcc<Builtin>>;

}  // namespace quorlan
