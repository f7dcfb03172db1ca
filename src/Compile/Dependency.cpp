/*
 * Answers two questions on the dependency graph: which declarations have no incoming reference,
 * and which cannot be reached from a requested set. If A refers to B and nothing refers to A, only
 * A is completely unused, yet both are pruned unless requested or reached from a request.
 */
#include "Compile/Dependency.hpp"

namespace quorlan {

std::set<Identifier> completelyUnusedDeclarations(const DependencyGraph& g) {
  std::set<Identifier> unused;
  std::vector<std::size_t> degrees = platform::inDegree(g.graph());
  for (Vertex v = 0; v < degrees.size(); ++v)
    if (degrees[v] == 0) unused.insert(g.identFromVertex(v));
  return unused;
}

namespace detail {

std::set<Identifier> prunedIdentifiers(Logger& logger, const DependencyGraph& g,
                                       const std::vector<syntax::Name>& requested) {
  std::vector<Vertex> roots;
  roots.reserve(requested.size());
  for (const syntax::Name& name : requested) {
    std::optional<Vertex> v = g.vertexFromIdent(syntax::userIdentifier(name));
    // An unknown name fails before the search, so `*v` below always holds a vertex.
    if (!v) compilerDeveloperError(platform::text("Missing requested declaration '" + name + "'"));
    roots.push_back(*v);
  }
  // Indexed by vertex, so the complement is one pass over the graph.
  std::vector<bool> reachable(g.graph().size(), false);
  for (Vertex v : platform::depthFirstSearch(g.graph(), roots)) reachable[v] = true;
  std::set<Identifier> pruned;
  for (Vertex v = 0; v < g.graph().size(); ++v)
    if (!reachable[v]) pruned.insert(g.identFromVertex(v));
  logDebugM(logger, LoggingLevel::MaxDetail, [&] {
    return platform::text("Pruning: ") +
           platform::indent(2, prettySet([](const Identifier& id) { return syntax::prettyIdentifier(id); }, pruned));
  });
  return pruned;
}

}  // namespace detail

}  // namespace quorlan
