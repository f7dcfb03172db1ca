#pragma once
// Replacing solved metas by their solutions, through every term the checker keeps, and following
// chains of metas solved by other metas. The meta store is only read.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Compile/Type/Meta/Variable.hpp"
#include "Data/Code/ExprSubst.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan::typecheck {

// Developer error "Cycle in meta solutions at ?n": a chain of solutions returned to a meta.
[[noreturn]] void metaSolutionCycleError(MetaID m);

// The meta an expression stands for: under any lambdas, a bare meta, or a meta applied to exactly
// as many arguments as its context has variables.
template <Vocabulary B>
std::optional<MetaID> metaStoodFor(const MetaStore<B>& store, const Expr<B>& e) {
  const Expr<B>* body = &e;
  while (const auto* lam = body->asLam()) body = &lam->body;
  if (const auto* m = body->asMeta()) return m->meta;
  if (const auto* app = body->asApp())
    if (const auto* m = app->fun.asMeta())
      if (app->args.size() == findMetaInfo(store, m->meta).metaCtx.size()) return m->meta;
  return std::nullopt;
}

// The last meta of the chain of metas solved by metas that starts at `m`, logging "Found ?n" at
// `MaxDetail` for each step. A chain longer than the store is a cycle, a developer error.
template <Vocabulary B>
MetaID findUltimateUnsolvedMeta(Logger& logger, const MetaStore<B>& store, MetaID m) {
  std::size_t steps = 0;
  for (;;) {
    const MetaInfo<B>& info = findMetaInfo(store, m);
    if (!info.metaSolution) return m;
    std::optional<MetaID> next = metaStoodFor(store, info.metaSolution->unnormalised);
    if (!next) return m;
    if (++steps > store.size()) metaSolutionCycleError(m);
    logDebugM(logger, LoggingLevel::MaxDetail, [&] { return platform::text("Found ") + quorlan::pretty(*next); });
    m = *next;
  }
}

// The substitution of solved metas through expressions at a binding depth: needs only the store.
template <Vocabulary B>
class ExprMetaSubst {
 public:
  explicit ExprMetaSubst(const MetaStore<B>& store) : store_(store) {}

  Expr<B> at(Lv d, const Expr<B>& e) const {
    switch (e.kind()) {
      case ExprKind::Meta:
        return metaApp(d, e.asMeta()->provenance, e.asMeta()->meta, {}, &e);
      case ExprKind::UnsafeApp: {
        const auto* app = e.asApp();
        if (const auto* m = app->fun.asMeta()) return metaApp(d, m->provenance, m->meta, app->args, &e);
        Expr<B> fun = at(d, app->fun);
        bool same = fun.sameNode(app->fun);
        std::vector<ExprArg<B>> args = this->args(d, app->args, same);
        if (same) return e;
        return normApp(fun, std::move(args));
      }
      case ExprKind::Pi: {
        const auto* pi = e.asPi();
        Expr<B> type = at(d, pi->binder.type);
        Expr<B> body = at(Lv(d.unLv + 1), pi->result);
        if (type.sameNode(pi->binder.type) && body.sameNode(pi->result)) return e;
        return Expr<B>::Pi(pi->provenance, withType(pi->binder, std::move(type)), std::move(body));
      }
      case ExprKind::Lam: {
        const auto* lam = e.asLam();
        Expr<B> type = at(d, lam->binder.type);
        Expr<B> body = at(Lv(d.unLv + 1), lam->body);
        if (type.sameNode(lam->binder.type) && body.sameNode(lam->body)) return e;
        return Expr<B>::Lam(lam->provenance, withType(lam->binder, std::move(type)), std::move(body));
      }
      case ExprKind::Let: {
        const auto* let = e.asLet();
        Expr<B> bound = at(d, let->bound);
        Expr<B> type = at(d, let->binder.type);
        Expr<B> body = at(Lv(d.unLv + 1), let->body);
        if (bound.sameNode(let->bound) && type.sameNode(let->binder.type) && body.sameNode(let->body)) return e;
        return Expr<B>::Let(let->provenance, std::move(bound), withType(let->binder, std::move(type)), std::move(body));
      }
      case ExprKind::Record: {
        const auto* r = e.asRecord();
        bool same = true;
        ExprFields<B> fields;
        fields.reserve(r->fields.size());
        for (const auto& [name, x] : r->fields) {
          fields.emplace_back(name, at(d, x));
          same = same && fields.back().second.sameNode(x);
        }
        if (same) return e;
        return Expr<B>::Record(r->provenance, r->identifier, std::move(fields));
      }
      case ExprKind::RecordAcc: {
        const auto* r = e.asRecordAcc();
        Expr<B> record = at(d, r->record);
        if (record.sameNode(r->record)) return e;
        return Expr<B>::RecordAcc(r->provenance, std::move(record), r->identifier, r->field);
      }
      default:
        return e;
    }
  }

  ExprArg<B> at(Lv d, const ExprArg<B>& a) const { return ExprArg<B>{a.provenance, a.visibility, a.relevance, at(d, a.expr)}; }
  ExprBinder<B> at(Lv d, const ExprBinder<B>& b) const { return withType(b, at(d, b.type)); }

 private:
  static ExprBinder<B> withType(const ExprBinder<B>& b, Expr<B> type) {
    return ExprBinder<B>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
  }

  std::vector<ExprArg<B>> args(Lv d, const std::vector<ExprArg<B>>& in, bool& same) const {
    std::vector<ExprArg<B>> out;
    out.reserve(in.size());
    for (const auto& a : in) {
      out.push_back(at(d, a));
      same = same && out.back().expr.sameNode(a.expr);
    }
    return out;
  }

  // The meta m (at provenance p) applied to `args`; `original` is the node being replaced. A
  // solution is lifted to depth d, instantiated with the arguments and substituted again; a head
  // that is again a solved meta is followed in this loop rather than by recursion.
  Expr<B> metaApp(Lv d, Provenance p, MetaID m, std::vector<ExprArg<B>> args, const Expr<B>* original) const {
    std::size_t steps = 0;
    for (;;) {
      const MetaInfo<B>& info = findMetaInfo(store_, m);
      if (!info.metaSolution) {
        bool same = original != nullptr;
        std::vector<ExprArg<B>> newArgs = this->args(d, args, same);
        if (same) return *original;
        Expr<B> head = Expr<B>::Meta(std::move(p), m);
        if (newArgs.empty()) return head;
        return Expr<B>::UnsafeApp(std::move(head), std::move(newArgs));
      }
      if (++steps > store_.size()) metaSolutionCycleError(m);
      Lv n(static_cast<std::int64_t>(info.metaCtx.size()));
      Expr<B> solution = info.metaSolution->unnormalised;
      if (d.unLv != n.unLv) solution = liftDBIndices(Lv(d.unLv - n.unLv), solution);
      Expr<B> inst = args.empty() ? solution : substArgs(solution, args);
      original = nullptr;
      if (const auto* head = inst.asMeta()) {
        p = head->provenance;
        m = head->meta;
        args.clear();
        continue;
      }
      if (const auto* app = inst.asApp())
        if (const auto* head = app->fun.asMeta()) {
          p = head->provenance;
          m = head->meta;
          args = app->args;
          continue;
        }
      return at(d, inst);
    }
  }

  const MetaStore<B>& store_;
};

// The meta store with its solved metas substituted through the expressions of its own types and
// solutions; provenances and contexts unchanged.
template <Vocabulary B>
MetaStore<B> substMetaStoreExprs(const MetaStore<B>& store) {
  ExprMetaSubst<B> substitution(store);
  return store.map([&](const MetaInfo<B>& info) {
    MetaInfo<B> out = info;
    Lv d(static_cast<std::int64_t>(info.metaCtx.size()));
    out.metaType = substitution.at(d, info.metaType);
    if (info.metaSolution) out.metaSolution->unnormalised = substitution.at(d, info.metaSolution->unnormalised);
    return out;
  });
}

}  // namespace quorlan::typecheck
