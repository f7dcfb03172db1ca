/*
 * Computes in-degrees, the vertices reachable from given roots, and the strongly connected
 * components of a graph stored as successor lists. The functions do not call one another, and each
 * only reads the graph and keeps its working state in locals. Both walks use explicit stacks, so
 * long paths do not deepen the call stack.
 */
#include "Platform/Graph.hpp"

#include <algorithm>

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
      // Several predecessors may push a vertex before its first visit; the later copies are
      // dropped here.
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

std::vector<Component> stronglyConnectedComponents(const Graph& g) {
  constexpr std::size_t unvisited = static_cast<std::size_t>(-1);
  const std::size_t n = g.size();
  std::vector<std::size_t> index(n, unvisited), low(n, 0);
  std::vector<bool> onStack(n, false);
  std::vector<Vertex> sccStack;
  // Each frame: the vertex and the position of the next successor to look at.
  std::vector<std::pair<Vertex, std::size_t>> frames;
  std::vector<Component> out;
  std::size_t counter = 0;
  for (Vertex root = 0; root < n; ++root) {
    if (index[root] != unvisited) continue;
    frames.emplace_back(root, 0);
    index[root] = low[root] = counter++;
    sccStack.push_back(root);
    onStack[root] = true;
    while (!frames.empty()) {
      auto& [v, next] = frames.back();
      const auto& succ = g.successors[v];
      if (next < succ.size()) {
        Vertex w = succ[next++];
        if (w >= n) continue;
        if (index[w] == unvisited) {
          index[w] = low[w] = counter++;
          sccStack.push_back(w);
          onStack[w] = true;
          // May reallocate `frames` and leave `v` and `next` dangling, so `next` is advanced
          // beforehand and the loop restarts at once.
          frames.emplace_back(w, 0);
        } else if (onStack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      // Copied because `v` refers into the frame popped next.
      const Vertex done = v;
      frames.pop_back();
      if (!frames.empty()) {
        Vertex parent = frames.back().first;
        low[parent] = std::min(low[parent], low[done]);
      }
      // Equality means nothing older is reachable. With edges 0→1, 1→2, 2→1, low[2] drops to 1 and
      // passes to vertex 1, which closes {1, 2}.
      if (low[done] != index[done]) continue;
      Component c;
      Vertex w;
      do {
        w = sccStack.back();
        sccStack.pop_back();
        onStack[w] = false;
        c.vertices.push_back(w);
      } while (w != done);
      std::sort(c.vertices.begin(), c.vertices.end());
      // A lone vertex is cyclic only through an edge to itself.
      c.cyclic = c.vertices.size() > 1 ||
                 std::find(succ.begin(), succ.end(), done) != succ.end();
      out.push_back(std::move(c));
    }
  }
  // Components close successors first, here {1, 2} before {0}; sorting by smallest vertex puts {0}
  // first.
  std::sort(out.begin(), out.end(),
            [](const Component& a, const Component& b) { return a.vertices.front() < b.vertices.front(); });
  return out;
}

}  // namespace quorlan::platform
