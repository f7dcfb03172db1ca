#pragma once
// Definitions of Quote.hpp, for the .cpp that instantiates them for a pair of vocabularies.

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Compile/Normalise/Quote.hpp"
#include "Data/Builtin/Interface/ConvertImpl.hpp"
#include "Data/Code/ExprSubst.hpp"
#include "Syntax/Error.hpp"

namespace quorlan {

namespace quote_detail {

[[noreturn]] void misSizedEnvironment(std::size_t length, Ix ix);

template <Vocabulary A, Vocabulary B>
struct Reader {
  const Provenance& p;
  Lv depth;

  Expr<B> operator()(const Value<A>& v) const {
    switch (v.kind()) {
      case ValueKind::VUniverse:
        return Expr<B>::Universe(p, v.asVUniverse()->level);
      case ValueKind::VMeta: {
        LevelPrefixView<A> n(*v.asVMeta());
        if (std::optional<Expr<B>> one = metaOverContext(*n)) return std::move(*one);
        return applied(Expr<B>::Meta(p, n->meta), *MetaSpineView<A>(*n));
      }
      case ValueKind::VFreeVar:
        return applied(Expr<B>::FreeVar(p, v.asVFreeVar()->identifier), v.asVFreeVar()->spine);
      case ValueKind::VBoundVar:
        return applied(Expr<B>::BoundVar(p, dbLevelToIndex(depth, v.asVBoundVar()->level)), v.asVBoundVar()->spine);
      case ValueKind::VBuiltin:
        return applied(convertBuiltin<B>(p, v.asVBuiltin()->builtin), v.asVBuiltin()->spine);
      case ValueKind::VLam:
        return lam(*v.asVLam());
      case ValueKind::VPi:
        return pi(*v.asVPi());
      case ValueKind::VRecord:
        return record(*v.asVRecord());
      case ValueKind::VRecordAcc:
        return recordAcc(*v.asVRecordAcc());
    }
    return Expr<B>::Universe(p, UniverseLevel(0));
  }

  // A meta applied to variables x(s+k-1) .. x(s) only (explicit, relevant, of one provenance),
  // quoted in one node; nothing for any other spine. A prefix count is such a run from level 0:
  // only the arguments after it are looked at.
  [[gnu::noinline]] std::optional<Expr<B>> metaOverContext(const vnode::VMeta<A>& n) const {
    const std::size_t size = metaSpineSize(n);
    if (size == 0) return std::nullopt;
    const Provenance* provenance = &n.prefixProvenance();
    std::int64_t first = 0;
    if (n.prefix == 0) {
      const ValueArg<A>& front = n.rest().front();
      provenance = &front.provenance;
      first = front.expr.kind() == ValueKind::VBoundVar ? front.expr.asVBoundVar()->level.unLv : -1;
    }
    for (std::size_t j = 0; j < n.rest().size(); ++j) {
      const ValueArg<A>& a = n.rest()[j];
      const auto* v = a.expr.asVBoundVar();
      if (!v || !v->spine.empty() || !(a.visibility == syntax::Explicit) || a.relevance != syntax::Relevant ||
          v->level.unLv != first + static_cast<std::int64_t>(n.prefix + j) || !(a.provenance == *provenance))
        return std::nullopt;
    }
    const std::int64_t last = first + static_cast<std::int64_t>(size) - 1;
    // A level outside the depth is left to the argument by argument quotation, which reports it.
    if (first < 0 || last >= depth.unLv) return std::nullopt;
    const std::int64_t shift = dbLevelToIndex(depth, Lv(last)).unIx;
    return Expr<B>::MetaOverContext(p, n.meta, size, static_cast<std::uint64_t>(shift), *provenance, p);
  }

  // Applications are never nested: a head that is an application takes the new arguments.
  [[gnu::noinline]] Expr<B> applied(const Expr<B>& head, const Spine<A>& spine) const {
    if (spine.empty()) return head;
    std::vector<ExprArg<B>> args;
    args.reserve(spine.size());
    for (const auto& a : spine) {
      Expr<B> x = (*this)(a.expr);
      args.push_back(ExprArg<B>{a.provenance, a.visibility, a.relevance, std::move(x)});
    }
    return normApp(head, std::move(args));
  }

  ExprBinder<B> binder(const ValueBinder<A>& b) const {
    return ExprBinder<B>{b.provenance, b.displayForm, b.visibility, b.relevance, (*this)(b.type)};
  }

  [[gnu::noinline]] Expr<B> lam(const vnode::VLam<A>& n) const {
    ExprBinder<B> b = binder(n.binder);
    return Expr<B>::Lam(noProvenance, std::move(b), closure(n.closure));
  }

  [[gnu::noinline]] Expr<B> pi(const vnode::VPi<A>& n) const {
    ExprBinder<B> b = binder(n.binder);
    return Expr<B>::Pi(p, std::move(b), closure(n.closure));
  }

  [[gnu::noinline]] Expr<B> record(const vnode::VRecord<A>& n) const {
    ExprFields<B> fields;
    fields.reserve(n.fields.size());
    for (const auto& [name, value] : n.fields.entries()) fields.emplace_back(name, (*this)(value));
    return Expr<B>::Record(p, n.identifier, std::move(fields));
  }

  [[gnu::noinline]] Expr<B> recordAcc(const vnode::VRecordAcc<A>& n) const {
    return Expr<B>::RecordAcc(p, (*this)(n.record), n.identifier, n.field);
  }

  // The closure's body with its free variables replaced: index 0 is the closure's own variable (the
  // variable of level `depth`, index 0 under the new binder), index i + 1 entry i of the
  // environment, read back one level deeper on first use and shared by every later use.
  [[gnu::noinline]] Expr<B> closure(const Closure<A>& c) const {
    Expr<B> body = [&] {
      if constexpr (std::is_same_v<A, B>)
        return c.body;
      else
        return convertExprBuiltins<A, B>(c.body);
    }();
    std::uint64_t loose = body.looseBound();
    if (loose == 0) return body;
    std::size_t length = c.env.size() + 1;
    // Only the entries below the body's loose bound can be referred to.
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(loose, length));
    std::vector<const Value<A>*> entries;
    entries.reserve(wanted);
    entries.push_back(nullptr);
    for (auto it = c.env.begin(); entries.size() < wanted; ++it) entries.push_back(&it->value);
    std::vector<std::optional<Expr<B>>> read(wanted);
    Reader inner{p, depth.succ()};
    SubstMapping<B> mapping = [&](Ix i) -> SubstResult<B> {
      if (i.unIx < 0 || static_cast<std::uint64_t>(i.unIx) >= length) misSizedEnvironment(length, i);
      auto k = static_cast<std::size_t>(i.unIx);
      if (k == 0) return Ix(0);
      if (!read[k]) read[k] = inner(*entries[k]);
      return *read[k];
    };
    return substituteDB(Lv(0), mapping, body);
  }
};

}  // namespace quote_detail

template <Vocabulary A, Vocabulary B>
  requires ConvertableBuiltin<A, B>
Expr<B> quote(const Provenance& p, Lv depth, const Value<A>& v) {
  return quote_detail::Reader<A, B>{p, depth}(v);
}

template <Vocabulary A, Vocabulary B>
  requires ConvertableBuiltin<A, B>
Expr<B> quoteApp(const Provenance& p, Lv depth, const Expr<B>& head, const Spine<A>& spine) {
  return quote_detail::Reader<A, B>{p, depth}.applied(head, spine);
}

template <Vocabulary A, Vocabulary B>
  requires ConvertableBuiltin<A, B>
Expr<B> quoteClosure(const Provenance& p, Lv depth, const ValueBinder<A>&, const Closure<A>& closure) {
  return quote_detail::Reader<A, B>{p, depth}.closure(closure);
}

template <Vocabulary A, Vocabulary B>
  requires ConvertableBuiltin<A, B>
Expr<B> quoteCtx(const Provenance& p, Lv depth, const BoundEnv<A>& env, Ix i) {
  if (i.unIx < 0 || static_cast<std::uint64_t>(i.unIx) >= env.size()) quote_detail::misSizedEnvironment(env.size(), i);
  return quote<A, B>(p, depth, env.lookup(i).value);
}

}  // namespace quorlan
