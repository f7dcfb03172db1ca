/*
 * Rewrites programs by walking their expressions twice, first putting instances in place of
 * type-class operations and then expanding casts. Each walk is driven by a small update object:
 * its call operator rewrites a builtin applied to its arguments, and its keeps test says which
 * builtins the walk may leave alone. The first update also relies on a recursive copier that
 * stamps one provenance on an instance's nodes before the arguments go in. The walks must run in
 * this order, as the second works on the output of the first.
 */
#pragma once
// Definitions of Subsystem.hpp; included by the .cpp that instantiates them for a vocabulary.

#include <utility>
#include <vector>

#include "Compile/Normalise/NBE.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Type/Subsystem.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Code/ExprSubst.hpp"
#include "Data/Code/ExprTraverse.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Record.hpp"

namespace quorlan {

namespace subsystem_detail {

// Rebuilds an expression bottom up with `p` on its nodes. The call operator picks a helper by
// kind, and the helpers call it again on their subexpressions.
template <Vocabulary B>
struct ProvenanceSetter {
  // Held by reference, so the setter must not outlive the provenance it was made with.
  const Provenance& p;

  Expr<B> operator()(const Expr<B>& e) const {
    switch (e.kind()) {
      case ExprKind::UnsafeApp:
        return app(e);
      case ExprKind::Pi:
      case ExprKind::Lam:
      case ExprKind::Let:
        return binding(e);
      case ExprKind::Record:
        return record(e);
      case ExprKind::RecordAcc:
        return recordAcc(e);
      default:
        return leaf(e);
    }
  }

  // UnsafeApp is given no provenance of its own, so `p` gets in only through the rebuilt function
  // and the expressions inside the arguments.
  [[gnu::noinline]] Expr<B> app(const Expr<B>& e) const {
    const auto& n = *e.asApp();
    Expr<B> fun = (*this)(n.fun);
    std::vector<ExprArg<B>> args = syntax::traverseArgs(*this, n.args);
    return Expr<B>::UnsafeApp(std::move(fun), std::move(args));
  }

  // Covers the three binding forms. mapBinderType rewrites just the binder's type, and a node that
  // is neither Pi nor Lam is read as a Let, so operator() must send no other kind here.
  [[gnu::noinline]] Expr<B> binding(const Expr<B>& e) const {
    auto typed = [&](const ExprBinder<B>& b) { return syntax::mapBinderType(*this, b); };
    if (const auto* pi = e.asPi()) return Expr<B>::Pi(p, typed(pi->binder), (*this)(pi->result));
    if (const auto* lam = e.asLam()) return Expr<B>::Lam(p, typed(lam->binder), (*this)(lam->body));
    const auto& let = *e.asLet();
    Expr<B> bound = (*this)(let.bound);
    return Expr<B>::Let(p, std::move(bound), typed(let.binder), (*this)(let.body));
  }

  [[gnu::noinline]] Expr<B> record(const Expr<B>& e) const {
    const auto& n = *e.asRecord();
    return Expr<B>::Record(p, n.identifier, syntax::traverseRecordFields(*this, n.fields));
  }

  [[gnu::noinline]] Expr<B> recordAcc(const Expr<B>& e) const {
    const auto& n = *e.asRecordAcc();
    return Expr<B>::RecordAcc(p, (*this)(n.record), n.identifier, n.field);
  }

  // The default case reads the node as a meta, so a new expression kind needs its own case here or
  // in operator().
  [[gnu::noinline]] Expr<B> leaf(const Expr<B>& e) const {
    switch (e.kind()) {
      case ExprKind::Universe:
        return Expr<B>::Universe(p, e.asUniverse()->level);
      case ExprKind::Builtin:
        return Expr<B>::Builtin(p, e.asBuiltin()->builtin);
      case ExprKind::BoundVar:
        return Expr<B>::BoundVar(p, e.asBoundVar()->ix);
      case ExprKind::FreeVar:
        return Expr<B>::FreeVar(p, e.asFreeVar()->identifier);
      case ExprKind::Hole:
        return Expr<B>::Hole(p, e.asHole()->name);
      default:
        return Expr<B>::MetaOverContext(p, e.asMeta()->meta, e.asMeta()->arity, e.asMeta()->shift);
    }
  }
};

// The first pass's update: a type-class operation becomes its instance's expression.
template <Vocabulary B>
Expr<B> resolveInstanceArgument(const Provenance& p, const B& b, std::vector<ExprArg<B>> args) {
  // An ordinary builtin is put back together with its arguments unchanged.
  if (!isTypeClassOp<B>(b)) return noOpBuiltinUpdate<B>(p, b, std::move(args));
  auto [instance, rest] = findInstanceArg<B, Expr<B>>(b, args);
  // For arguments `{A} {{i}} x y` the instance is `i` and the rest is `x y`, so the result is `i`
  // applied to x and y by substitution. Provenance is set before substituting, so that x and y
  // keep the places where they were written; the other order would overwrite them.
  return substArgs(setProvenanceThroughout<B>(p, instance), rest);
}

// The second pass's update: a cast becomes its expansion.
template <Vocabulary B>
Expr<B> resolveCast(Logger& logger, const Provenance& p, const B& b, std::vector<ExprArg<B>> args) {
  // The expansion takes the whole argument list and its result replaces the application.
  if (std::optional<CastFn<B>> expand = isCast<B>(p, b)) return (*expand)(logger, args);
  return noOpBuiltinUpdate<B>(p, b, std::move(args));
}

}  // namespace subsystem_detail

template <Vocabulary B>
Expr<B> setProvenanceThroughout(const Provenance& p, const Expr<B>& e) {
  // The setter is a temporary used within this call, so its reference to `p` stays valid.
  return subsystem_detail::ProvenanceSetter<B>{p}(e);
}

template <Vocabulary B>
syntax::GenericProg<Expr<B>> resolveInstanceArgumentsAndCasts(Logger& logger, const syntax::GenericProg<Expr<B>>& prog) {
  return logCompilerPass(logger, LoggingLevel::MaxDetail, platform::text("resolution of instance arguments and casts"), [&] {
    // Both updates tell the walk which builtins they leave alone, so the parts of the program
    // without type-class operations or casts are kept as they are instead of rebuilt.
    struct Instances {
      Expr<B> operator()(const Provenance& p, const B& b, std::vector<ExprArg<B>> args) const {
        return subsystem_detail::resolveInstanceArgument<B>(p, b, std::move(args));
      }
      // Must agree with the test in resolveInstanceArgument: answering true for a type-class
      // operation would leave it unresolved in the output.
      bool keeps(const Provenance&, const B& b) const { return !isTypeClassOp<B>(b); }
    };
    struct Casts {
      Logger& logger;
      Expr<B> operator()(const Provenance& p, const B& b, std::vector<ExprArg<B>> args) const {
        return subsystem_detail::resolveCast<B>(logger, p, b, std::move(args));
      }
      // Asks the same question as resolveCast, with the same provenance, so the walk skips exactly
      // the builtins that the update would not expand.
      bool keeps(const Provenance& p, const B& b) const { return !isCast<B>(p, b).has_value(); }
    };
    // A cast inside an instance's expression enters the program only through the first walk, so
    // casts are expanded second; in the reverse order such a cast would remain.
    auto resolveExpr = [&](const Expr<B>& e) {
      Instances instances;
      Casts casts{logger};
      Expr<B> withoutOperations = traverseBuiltinsM<B, B>(instances, e);
      return traverseBuiltinsM<B, B>(casts, withoutOperations);
    };
    syntax::GenericProg<Expr<B>> result =
        syntax::traverseDecls([&](const syntax::GenericDecl<Expr<B>>& d) { return syntax::traverseDecl(resolveExpr, d); },
                              prog);
    // Logs the program after both walks, one document per declaration.
    logDebugM(logger, LoggingLevel::MaxDetail, [&] {
      std::vector<Doc> docs;
      for (const auto& d : result) docs.push_back(prettyFriendly(d));
      return vsep2(docs);
    });
    return result;
  });
}

}  // namespace quorlan
