/*
 * Turns a checked standard program into one that an auxiliary type system can convert, through a
 * chain of whole-program passes that each take the result of the one before. Two of them are local
 * expression rewrites lifted over the declarations; the others are shared passes called from here.
 * A specification is first monomorphised and resolved on its own, then merged with its imports and
 * sent down the same chain, with one set of property names used in both rounds.
 */
#include "Compile/Type/RecheckPreparation.hpp"

#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Monomorphisation.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Type/Irrelevance.hpp"
#include "Compile/Type/Subsystem.hpp"
#include "Data/Code/ExprTraverse.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Record.hpp"

namespace quorlan {

namespace {

namespace s = syntax;
using E = Expr<Builtin>;

// Recurses once per level of nesting; a long spine is a loop.
E withoutImplicits(const E& e) {
  switch (e.kind()) {
    case ExprKind::UnsafeApp: {
      const auto& app = *e.asApp();
      E fun = withoutImplicits(app.fun);
      std::vector<ExprArg<Builtin>> kept;
      // The rewritten function may itself be an application whose arguments are already filtered,
      // so they go in front. For (f {a} b) {c} d the inner result is f b, the list starts as [b],
      // and the whole becomes f b d.
      if (const auto* inner = fun.asApp()) kept = inner->args;
      bool flattened = fun.asApp() != nullptr;
      for (const auto& a : app.args) {
        // Instance arguments pass this test and stay, because the resolution that runs later works
        // on them.
        if (s::isImplicit(a.visibility)) continue;
        kept.push_back(ExprArg<Builtin>{a.provenance, a.visibility, a.relevance, withoutImplicits(a.expr)});
      }
      if (flattened) {
        E head = fun.asApp()->fun;
        return E::UnsafeApp(std::move(head), std::move(kept));
      }
      // With f {a} nothing is kept, so the bare f takes the place of the application.
      if (kept.empty()) return fun;
      return E::UnsafeApp(std::move(fun), std::move(kept));
    }
    case ExprKind::Pi: {
      const auto& pi = *e.asPi();
      // Only arguments are dropped: an implicit binder stays in place and just its type is
      // rewritten, as in the lambda and let cases.
      return E::Pi(pi.provenance, s::mapBinderType(withoutImplicits, pi.binder), withoutImplicits(pi.result));
    }
    case ExprKind::Lam: {
      const auto& lam = *e.asLam();
      return E::Lam(lam.provenance, s::mapBinderType(withoutImplicits, lam.binder), withoutImplicits(lam.body));
    }
    case ExprKind::Let: {
      const auto& let = *e.asLet();
      E bound = withoutImplicits(let.bound);
      return E::Let(let.provenance, std::move(bound), s::mapBinderType(withoutImplicits, let.binder),
                    withoutImplicits(let.body));
    }
    case ExprKind::Record: {
      const auto& r = *e.asRecord();
      return E::Record(r.provenance, r.identifier, s::traverseRecordFields(withoutImplicits, r.fields));
    }
    case ExprKind::RecordAcc: {
      const auto& r = *e.asRecordAcc();
      return E::RecordAcc(r.provenance, withoutImplicits(r.record), r.identifier, r.field);
    }
    default:
      return e;
  }
}

TypedProg mapProgram(const TypedProg& program, E (*f)(const E&)) {
  return s::traverseDecls([f](const s::GenericDecl<E>& d) { return s::traverseDecl(f, d); }, program);
}

// Instance binders are specialised together with implicit ones, whereas the later removal of
// arguments takes the implicit ones only.
MonomorphisationSettings<Builtin> monomorphiseImplicitAndInstance(const std::function<bool(const Identifier&)>& keep) {
  return MonoSettings<Builtin>([](const ExprBinder<Builtin>& binder) { return !s::isExplicit(binder.visibility); },
                               keep);
}

}  // namespace

E removeImplicitArguments(const E& e) { return withoutImplicits(e); }

E derivedFunctionsToFreeVariables(const E& e) {
  struct Update {
    E operator()(const Provenance& p, const Builtin& b, std::vector<ExprArg<Builtin>> args) const {
      E fun = E::Builtin(p, b);
      if (const auto* d = std::get_if<s::DerivedFunction>(&b)) fun = E::FreeVar(p, s::identifierOf(*d));
      if (args.empty()) return fun;
      return E::UnsafeApp(std::move(fun), std::move(args));
    }
    // True for exactly the builtins that the call operator would rebuild as they were.
    bool keeps(const Provenance&, const Builtin& b) const { return !std::holds_alternative<s::DerivedFunction>(b); }
  };
  return traverseBuiltinsM<Builtin, Builtin>(Update{}, e);
}

TypedProg prepareForAuxiliaryRecheck(Logger& logger, const TypedProg& program,
                                     const std::function<bool(const Identifier&)>& keep) {
  TypedProg withoutDerived = mapProgram(program, derivedFunctionsToFreeVariables);
  TypedProg monomorphised = monomorphise(logger, withoutDerived, monomorphiseImplicitAndInstance(keep));
  TypedProg relevant = removeIrrelevantCodeFromProg(logger, monomorphised);
  TypedProg explicitOnly =
      logCompilerPass(logger, LoggingLevel::MaxDetail, platform::text("removal of implicit arguments"), [&] {
        TypedProg out = mapProgram(relevant, removeImplicitArguments);
        // Rendering the whole program is costly, so the documents are built only when they will be
        // logged.
        if (shouldLog(logger, LoggingLevel::MaxDetail)) {
          std::vector<platform::Doc> docs;
          for (const auto& d : out) docs.push_back(prettyFriendly(d));
          logCompilerPassOutput(logger, vsep2(docs));
        }
        return out;
      });
  return resolveInstanceArgumentsAndCasts(logger, explicitOnly);
}

TypedProg prepareSpecificationForAuxiliaryRecheck(Logger& logger, const std::vector<TypedProg>& imports,
                                                  const TypedProg& program) {
  // Taken from the user program alone, so a property declared only in an import is not kept when
  // unused.
  std::set<Identifier> properties;
  for (const auto& decl : program)
    if (s::isProperty(decl)) properties.insert(s::identifierOf(decl));
  // The predicate refers to the local set, which must outlive both monomorphisation rounds.
  auto keep = [&properties](const Identifier& identifier) { return properties.count(identifier) > 0; };
  TypedProg monomorphised = monomorphise(logger, program, monomorphiseImplicitAndInstance(keep));
  // Resolved while the implicit arguments are still present, since the chain called next removes
  // them.
  TypedProg resolved = resolveInstanceArgumentsAndCasts(logger, monomorphised);
  return prepareForAuxiliaryRecheck(logger, mergeImports(imports, resolved), keep);
}

}  // namespace quorlan
