#pragma once
// The dependency graph of a program's declarations (which declaration refers to which), the
// declarations nothing refers to, and the pruning of a program to requested declarations and what
// they depend on.

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Compile/Error.hpp"
#include "Data/Code/Expr.hpp"
#include "Platform/Graph.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Decl.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

using platform::Vertex;

struct DependencyGraph {
  // One vertex per declaration, numbered in ascending identifier order, each with the declaration's
  // identifier and the identifiers it refers to as collected (repeats and identifiers declared
  // nowhere in the program included); an edge from a declaration to each declaration of the
  // program it refers to.
  platform::GraphFromEdges<Identifier, Identifier> edges;

  const platform::Graph& graph() const { return edges.graph; }
  const Identifier& identFromVertex(Vertex v) const { return std::get<0>(edges.entryFromVertex(v)); }
  const std::vector<Identifier>& dependenciesFromVertex(Vertex v) const {
    return std::get<2>(edges.entryFromVertex(v));
  }
  std::optional<Vertex> vertexFromIdent(const Identifier& id) const { return edges.vertexFromKey(id); }
};

// The identifiers of the free variables of an expression, in traversal order (a function before
// its arguments, a binder's type before its body, a let's bound expression first). The identifier
// a record literal or access carries is not one of them. The walk is iterative.
template <Vocabulary B>
void collectFreeVarIdentifiers(const Expr<B>& e, std::vector<Identifier>& out) {
  std::vector<const Expr<B>*> pending{&e};
  while (!pending.empty()) {
    const Expr<B>* x = pending.back();
    pending.pop_back();
    switch (x->kind()) {
      case ExprKind::FreeVar:
        out.push_back(x->asFreeVar()->identifier);
        break;
      case ExprKind::UnsafeApp: {
        const auto* app = x->asApp();
        for (auto it = app->args.rbegin(); it != app->args.rend(); ++it) pending.push_back(&it->expr);
        pending.push_back(&app->fun);
        break;
      }
      case ExprKind::Pi:
        pending.push_back(&x->asPi()->result);
        pending.push_back(&x->asPi()->binder.type);
        break;
      case ExprKind::Lam:
        pending.push_back(&x->asLam()->body);
        pending.push_back(&x->asLam()->binder.type);
        break;
      case ExprKind::Let:
        pending.push_back(&x->asLet()->body);
        pending.push_back(&x->asLet()->binder.type);
        pending.push_back(&x->asLet()->bound);
        break;
      case ExprKind::Record: {
        const auto& fields = x->asRecord()->fields;
        for (auto it = fields.rbegin(); it != fields.rend(); ++it) pending.push_back(&it->second);
        break;
      }
      case ExprKind::RecordAcc:
        pending.push_back(&x->asRecordAcc()->record);
        break;
      default:  // universes, builtins, bound variables, holes and metas
        break;
    }
  }
}

// The identifiers a declaration refers to: those of its expressions in the declaration's order.
template <Vocabulary B>
std::vector<Identifier> declarationDependencies(const syntax::GenericDecl<Expr<B>>& d) {
  return syntax::foldDecl(
      [](std::vector<Identifier> acc, const Expr<B>& e) {
        collectFreeVarIdentifiers(e, acc);
        return acc;
      },
      std::vector<Identifier>{}, d);
}

template <Vocabulary B>
DependencyGraph createDependencyGraph(const syntax::GenericProg<Expr<B>>& decls) {
  std::vector<std::tuple<Identifier, Identifier, std::vector<Identifier>>> entries;
  entries.reserve(decls.size());
  for (const auto& d : decls) {
    const Identifier& id = syntax::identifierOf(d);
    entries.emplace_back(id, id, declarationDependencies(d));
  }
  DependencyGraph out;
  out.edges = platform::graphFromEdges(std::move(entries));
  return out;
}

// The declarations no declaration refers to.
std::set<Identifier> completelyUnusedDeclarations(const DependencyGraph& g);

namespace detail {
// The identifiers of the declarations not reachable from the requested ones (each looked up in the
// user's module), after logging the pass; a name without a declaration raises `DevError`.
std::set<Identifier> prunedIdentifiers(Logger& logger, const DependencyGraph& g,
                                       const std::vector<syntax::Name>& requested);
}  // namespace detail

// The declarations to keep, in the order given: the requested ones (names of the user's module)
// and everything they depend on. `makeGraph` gives the dependency graph of `decls`; it is called
// only when a name is requested, and with none the program comes back unchanged and nothing is
// logged.
template <class Decl, class MakeGraph>
std::vector<Decl> pruneUnusedDeclarations(Logger& logger, const std::vector<Decl>& decls, MakeGraph&& makeGraph,
                                          const std::vector<syntax::Name>& requested) {
  if (requested.empty()) return decls;
  return logCompilerPass(logger, LoggingLevel::MinDetail, platform::text("Pruning unused declarations"), [&] {
    std::set<Identifier> pruned = detail::prunedIdentifiers(logger, makeGraph(), requested);
    std::vector<Decl> kept;
    for (const auto& d : decls)
      if (!pruned.count(syntax::identifierOf(d))) kept.push_back(d);
    return kept;
  });
}

}  // namespace quorlan
