#include "Platform/Graph.hpp"

namespace quorlan::platform {

std::vector<std::size_t> inDegree(const Graph& g) {
  std::vector<std::size_t> degrees(g.size(), 0);
  for (const auto& successors : g.successors)
    for (Vertex w : successors) ++degrees[w];
  return degrees;
}

std::vector<Vertex> depthFirstSearch(const Graph& g, const std::vector<Vertex>& roots) {
  std::vector<bool> seen(g.size(), false);
  std::vector<Vertex> order;
  std::vector<Vertex> stack;
  for (Vertex root : roots) {
    if (root >= g.size() || seen[root]) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      Vertex v = stack.back();
      stack.pop_back();
      if (seen[v]) continue;
      seen[v] = true;
      order.push_back(v);
      // Pushed in reverse so that the first successor is visited first.
      const auto& next = g.successors[v];
      for (auto it = next.rbegin(); it != next.rend(); ++it)
        if (!seen[*it]) stack.push_back(*it);
    }
  }
  return order;
}

}  // namespace quorlan::platform
