#pragma once
// Directed graphs over the vertices 0 .. n-1: building one from keyed edge lists, in-degrees and
// reachability and strongly connected components. The walks are iterative, so long chains are fine.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace quorlan::platform {

using Vertex = std::size_t;

struct Graph {
  // The successors of each vertex, in the order the edges were given.
  std::vector<std::vector<Vertex>> successors;

  std::size_t size() const { return successors.size(); }
};

// A graph built from entries (payload, key, keys pointed to): the entries sorted by key and
// numbered from 0; a pointed-to key that is some entry's key becomes an edge to that entry's
// vertex, any other key adds no edge.
template <class Node, class Key>
struct GraphFromEdges {
  using Entry = std::tuple<Node, Key, std::vector<Key>>;

  Graph graph;
  std::vector<Entry> entries;  // by vertex

  const Entry& entryFromVertex(Vertex v) const { return entries.at(v); }

  // Binary search over the sorted keys.
  std::optional<Vertex> vertexFromKey(const Key& key) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const Entry& e, const Key& k) { return std::get<1>(e) < k; });
    if (it == entries.end() || key < std::get<1>(*it)) return std::nullopt;
    return static_cast<Vertex>(it - entries.begin());
  }
};

template <class Node, class Key>
GraphFromEdges<Node, Key> graphFromEdges(std::vector<std::tuple<Node, Key, std::vector<Key>>> entries) {
  GraphFromEdges<Node, Key> out;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return std::get<1>(a) < std::get<1>(b); });
  out.entries = std::move(entries);
  out.graph.successors.resize(out.entries.size());
  for (Vertex v = 0; v < out.entries.size(); ++v)
    for (const Key& k : std::get<2>(out.entries[v]))
      if (std::optional<Vertex> w = out.vertexFromKey(k)) out.graph.successors[v].push_back(*w);
  return out;
}

// The number of edges into each vertex.
std::vector<std::size_t> inDegree(const Graph& g);

// Depth-first search from all the roots together: every vertex reachable from one of them (the
// roots included), each once, in the order first visited. Roots outside the graph are ignored.
std::vector<Vertex> depthFirstSearch(const Graph& g, const std::vector<Vertex>& roots);

// One strongly connected component and whether it is cyclic: it has several vertices, or its one
// vertex has an edge to itself.
struct Component {
  std::vector<Vertex> vertices;  // ascending
  bool cyclic = false;
};

// The strongly connected components, ordered by their smallest vertex. Iterative (Tarjan's
// algorithm with an explicit stack), linear in vertices and edges.
std::vector<Component> stronglyConnectedComponents(const Graph& g);

}  // namespace quorlan::platform
