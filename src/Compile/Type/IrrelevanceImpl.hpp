#pragma once
// Definitions of Irrelevance.hpp; included by the .cpp that instantiates them for a vocabulary.
//
// Instead of substituting the placeholder for an erased binder's variable and walking the result
// again, the walk carries, for every binder it has entered, whether that binder was erased. A
// variable of an erased binder met in a kept position is the placeholder being inspected; any
// other variable is renumbered by the erased binders between it and its own binder. The result is
// the same as substitution followed by erasure, in one walk.

#include <cstdint>
#include <utility>
#include <vector>

#include "Compile/Print/Pretty.hpp"
#include "Compile/Type/Irrelevance.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Prettyprinter.hpp"

namespace quorlan {

namespace irrelevance_detail {

[[noreturn]] inline void erasedVariableInspected() {
  platform::developerError(platform::text("arbitrary expression should not be evaluated"));
}

template <Vocabulary B>
class Eraser {
 public:
  Expr<B> operator()(const Expr<B>& e) {
    switch (e.kind()) {
      case ExprKind::UnsafeApp:
        return app(e);
      case ExprKind::Pi:
      case ExprKind::Lam:
        return binding(e);
      case ExprKind::Let:
        return let(e);
      case ExprKind::BoundVar:
        return boundVar(e);
      case ExprKind::Hole:
        if (e.asHole()->name == erasedVariableHoleName) erasedVariableInspected();
        return e;
      case ExprKind::Record:
        return record(e);
      case ExprKind::RecordAcc:
        return recordAcc(e);
      case ExprKind::Meta:
        if (isMetaOverContext(e)) return app(expandMeta(e));
        break;
      case ExprKind::Universe:
      case ExprKind::Builtin:
      case ExprKind::FreeVar:
        break;
    }
    return e;
  }

  ExprBinder<B> keptBinder(const ExprBinder<B>& b) {
    Expr<B> type = (*this)(b.type);
    return ExprBinder<B>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
  }

 private:
  // Per entered binder, outermost first: whether it was erased; and the number of erased binders
  // among the first k entered, for every k up to the current depth.
  std::vector<bool> erased_;
  std::vector<std::int64_t> erasedBefore_{0};

  void enter(bool erasedBinder) {
    erased_.push_back(erasedBinder);
    erasedBefore_.push_back(erasedBefore_.back() + (erasedBinder ? 1 : 0));
  }
  void leave() {
    erased_.pop_back();
    erasedBefore_.pop_back();
  }

  [[gnu::noinline]] Expr<B> boundVar(const Expr<B>& e) {
    const auto& n = *e.asBoundVar();
    const auto depth = static_cast<std::int64_t>(erased_.size());
    const std::int64_t i = n.ix.unIx;
    std::int64_t lowered;
    if (i < depth) {
      const std::int64_t level = depth - 1 - i;
      if (erased_[static_cast<std::size_t>(level)]) erasedVariableInspected();
      lowered = erasedBefore_.back() - erasedBefore_[static_cast<std::size_t>(level) + 1];
    } else {
      lowered = erasedBefore_.back();
    }
    if (lowered == 0) return e;
    return Expr<B>::BoundVar(n.provenance, Ix(i - lowered));
  }

  [[gnu::noinline]] Expr<B> app(const Expr<B>& e) {
    const auto& n = *e.asApp();
    Expr<B> fun = (*this)(n.fun);
    bool same = fun.sameNode(n.fun);
    std::vector<ExprArg<B>> args;
    args.reserve(n.args.size());
    for (const auto& a : n.args) {
      if (a.relevance == Relevance::Irrelevant) {
        same = false;
        continue;
      }
      Expr<B> x = (*this)(a.expr);
      same = same && x.sameNode(a.expr);
      args.push_back(ExprArg<B>{a.provenance, a.visibility, Relevance::Relevant, std::move(x)});
    }
    if (same) return e;
    return normAppList(fun, std::move(args));
  }

  // A `Pi` or a `Lam`: an irrelevant binder goes with its type, a relevant one is kept. The body
  // is erased before the binder's type so that no binder is held across the recursion.
  [[gnu::noinline]] Expr<B> binding(const Expr<B>& e) {
    const auto* pi = e.asPi();
    const bool erasedBinder = (pi ? pi->binder : e.asLam()->binder).relevance == Relevance::Irrelevant;
    enter(erasedBinder);
    Expr<B> body = (*this)(pi ? pi->result : e.asLam()->body);
    leave();
    if (erasedBinder) return body;
    return rebuildBinding(e, body);
  }

  [[gnu::noinline]] Expr<B> rebuildBinding(const Expr<B>& e, const Expr<B>& body) {
    if (const auto* pi = e.asPi()) {
      ExprBinder<B> kept = keptBinder(pi->binder);
      if (kept.type.sameNode(pi->binder.type) && body.sameNode(pi->result)) return e;
      return Expr<B>::Pi(pi->provenance, std::move(kept), body);
    }
    const auto& lam = *e.asLam();
    ExprBinder<B> kept = keptBinder(lam.binder);
    if (kept.type.sameNode(lam.binder.type) && body.sameNode(lam.body)) return e;
    return Expr<B>::Lam(lam.provenance, std::move(kept), body);
  }

  [[gnu::noinline]] Expr<B> let(const Expr<B>& e) {
    const auto& n = *e.asLet();
    Expr<B> bound = (*this)(n.bound);
    enter(false);
    Expr<B> body = (*this)(n.body);
    leave();
    return rebuildLet(e, bound, body);
  }

  [[gnu::noinline]] Expr<B> rebuildLet(const Expr<B>& e, const Expr<B>& bound, const Expr<B>& body) {
    const auto& n = *e.asLet();
    ExprBinder<B> kept = keptBinder(n.binder);
    if (bound.sameNode(n.bound) && kept.type.sameNode(n.binder.type) && body.sameNode(n.body)) return e;
    return Expr<B>::Let(n.provenance, bound, std::move(kept), body);
  }

  [[gnu::noinline]] Expr<B> record(const Expr<B>& e) {
    const auto& n = *e.asRecord();
    ExprFields<B> fields = syntax::traverseRecordFields(*this, n.fields);
    return Expr<B>::Record(n.provenance, n.identifier, std::move(fields));
  }

  [[gnu::noinline]] Expr<B> recordAcc(const Expr<B>& e) {
    const auto& n = *e.asRecordAcc();
    Expr<B> record = (*this)(n.record);
    if (record.sameNode(n.record)) return e;
    return Expr<B>::RecordAcc(n.provenance, std::move(record), n.identifier, n.field);
  }
};

}  // namespace irrelevance_detail

template <Vocabulary B>
Expr<B> removeIrrelevantCode(const Expr<B>& e) {
  irrelevance_detail::Eraser<B> eraser;
  return eraser(e);
}

template <Vocabulary B>
ExprArg<B> removeIrrelevantCode(const ExprArg<B>& a) {
  return ExprArg<B>{a.provenance, a.visibility, a.relevance, removeIrrelevantCode(a.expr)};
}

template <Vocabulary B>
ExprBinder<B> removeIrrelevantCode(const ExprBinder<B>& b) {
  irrelevance_detail::Eraser<B> eraser;
  return eraser.keptBinder(b);
}

template <Vocabulary B>
syntax::GenericDecl<Expr<B>> removeIrrelevantCode(const syntax::GenericDecl<Expr<B>>& d) {
  return syntax::traverseDecl([](const Expr<B>& e) { return removeIrrelevantCode(e); }, d);
}

template <Vocabulary B>
syntax::GenericProg<Expr<B>> removeIrrelevantCode(const syntax::GenericProg<Expr<B>>& p) {
  syntax::GenericProg<Expr<B>> out;
  out.reserve(p.size());
  for (const auto& d : p) out.push_back(removeIrrelevantCode(d));
  return out;
}

template <Vocabulary B>
syntax::GenericProg<Expr<B>> removeIrrelevantCodeFromProg(Logger& logger, const syntax::GenericProg<Expr<B>>& p) {
  return logCompilerPass(logger, LoggingLevel::MinDetail, platform::text("removal of irrelevant code"), [&] {
    syntax::GenericProg<Expr<B>> result = removeIrrelevantCode(p);
    logDebugM(logger, LoggingLevel::MaxDetail, [&] {
      std::vector<Doc> docs;
      for (const auto& d : result) docs.push_back(prettyFriendly(d) + platform::hardline() + platform::hardline());
      return platform::cat(docs);
    });
    return result;
  });
}

}  // namespace quorlan
