/*
 * Walks a program once from front to back and gives an upper-case initial to each declaration
 * whose type is a function type ending in the bare proposition type. isPredicate judges the type,
 * the identifier goes into a set, and cap then rewrites the references held in that set throughout
 * the declaration. The set holds only names met so far, so a declaration has to come before its
 * uses for them to follow it.
 */
#include "Backend/Agda/CapitaliseTypeNames.hpp"

#include <set>

#include "Compile/Context/Free.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Data/Builtin/Decidability/Normalisable.hpp"
#include "Prelude/Misc.hpp"

namespace quorlan::agda {

namespace {

using DExpr = Expr<DecidabilityBuiltin>;
using DValue = Value<DecidabilityBuiltin>;
using Predicates = std::set<Identifier>;

// Keeps the module path, so a declaration and the references to it, both renamed through here,
// still name the same thing.
Identifier capitalised(const Identifier& id) { return Identifier{id.modulePath, capitaliseFirstLetter(id.name)}; }

Identifier renamed(const Predicates& predicates, const Identifier& id) {
  return predicates.count(id) ? capitalised(id) : id;
}

DExpr cap(const Predicates& predicates, const DExpr& e);

ExprBinder<DecidabilityBuiltin> capBinder(const Predicates& predicates, const ExprBinder<DecidabilityBuiltin>& b) {
  return {b.provenance, b.displayForm, b.visibility, b.relevance, cap(predicates, b.type)};
}

// Rebuilds the expression with the new names. Identifiers sit in three forms, free variables,
// records and record accesses; the other compound forms are only walked through, and the remaining
// leaves come back unchanged.
DExpr cap(const Predicates& predicates, const DExpr& e) {
  switch (e.kind()) {
    case ExprKind::Universe:
    case ExprKind::Builtin:
    case ExprKind::BoundVar:
    case ExprKind::Hole:
    case ExprKind::Meta:
      return e;
    case ExprKind::FreeVar: {
      const auto& v = *e.asFreeVar();
      if (!predicates.count(v.identifier)) return e;
      return DExpr::FreeVar(v.provenance, capitalised(v.identifier));
    }
    case ExprKind::UnsafeApp: {
      const auto& app = *e.asApp();
      std::vector<ExprArg<DecidabilityBuiltin>> args;
      args.reserve(app.args.size());
      for (const auto& a : app.args) args.push_back({a.provenance, a.visibility, a.relevance, cap(predicates, a.expr)});
      return normApp(cap(predicates, app.fun), std::move(args));
    }
    case ExprKind::Pi: {
      const auto& pi = *e.asPi();
      return DExpr::Pi(pi.provenance, capBinder(predicates, pi.binder), cap(predicates, pi.result));
    }
    case ExprKind::Lam: {
      const auto& lam = *e.asLam();
      return DExpr::Lam(lam.provenance, capBinder(predicates, lam.binder), cap(predicates, lam.body));
    }
    case ExprKind::Let: {
      const auto& let = *e.asLet();
      DExpr bound = cap(predicates, let.bound);
      return DExpr::Let(let.provenance, std::move(bound), capBinder(predicates, let.binder), cap(predicates, let.body));
    }
    case ExprKind::Record: {
      const auto& r = *e.asRecord();
      ExprFields<DecidabilityBuiltin> fields;
      fields.reserve(r.fields.size());
      for (const auto& [name, value] : r.fields) fields.emplace_back(name, cap(predicates, value));
      return DExpr::Record(r.provenance, renamed(predicates, r.identifier), std::move(fields));
    }
    case ExprKind::RecordAcc: {
      const auto& acc = *e.asRecordAcc();
      return DExpr::RecordAcc(acc.provenance, cap(predicates, acc.record), renamed(predicates, acc.identifier),
                              acc.field);
    }
  }
  return e;
}

// Whether the declared type, evaluated against the declarations before it, is a chain of function
// types ending in the bare proposition type.
bool isPredicate(Logger& logger, const FreeEnv<DecidabilityBuiltin>& freeEnv, const DExpr& type) {
  DValue v = eval<DecidabilityBuiltin>(logger, freeEnv, emptyBoundEnv<DecidabilityBuiltin>(), type);
  // A type with no arguments is turned down here, so a declaration that is itself a plain
  // proposition type keeps its name.
  if (!v.asVPi()) return false;
  std::int64_t depth = 0;
  while (const auto* pi = v.asVPi()) {
    // Opens the result type with a variable at a level not used before: a type with two arguments
    // uses levels 0 and 1. The pointer pi comes from v, so it must not be read once v is replaced.
    DValue next = normaliseClosure<DecidabilityBuiltin>(logger, freeEnv, Lv(depth), pi->binder, pi->closure);
    v = std::move(next);
    ++depth;
  }
  const auto* b = v.asVBuiltin();
  // An empty spine means that the builtin stands alone, applied to nothing.
  return b != nullptr && b->spine.empty() &&
         std::holds_alternative<decidability::DecidabilityBuiltinFunction>(b->builtin) &&
         std::holds_alternative<decidability::PropType>(
             std::get<decidability::DecidabilityBuiltinFunction>(b->builtin));
}

}  // namespace

DProg capitaliseTypeNames(Logger& logger, const DProg& prog) {
  Predicates predicates;
  FreeCtx<DecidabilityBuiltin> ctx;
  DProg out;
  out.reserve(prog.size());
  for (const auto& decl : prog) {
    FreeEnv<DecidabilityBuiltin> freeEnv = getFreeEnv(ctx);
    bool predicate = isPredicate(logger, freeEnv, syntax::declType(decl));
    // Added before the walk, so that references to the declaration inside its own body are renamed
    // as well.
    if (predicate) predicates.insert(syntax::identifierOf(decl));
    auto walked = syntax::traverseDecl([&](const DExpr& e) { return cap(predicates, e); }, decl);
    // The walk changes only names inside expressions; the declaration's own identifier has to be
    // changed here.
    if (predicate) std::visit([](auto& d) { d.identifier = capitalised(d.identifier); }, walked);
    ctx = addDeclEntry(ctx, mkDeclCtxEntry(logger, getFreeEnv(ctx), walked));
    out.push_back(std::move(walked));
  }
  return out;
}

}  // namespace quorlan::agda
