// Graphs from keyed edges, in-degrees, depth-first search and strongly connected components.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Platform/Graph.hpp"

namespace quorlan::platform {
namespace {

using Entry = std::tuple<std::string, int, std::vector<int>>;

TEST(Graph, FromEdgesNumbersByKeyAndDropsUnknownKeys) {
  // Keys 30, 10, 20 become vertices 2, 0, 1; key 99 names no entry.
  auto g = graphFromEdges<std::string, int>({Entry{"c", 30, {10, 99, 10}}, Entry{"a", 10, {}}, Entry{"b", 20, {30}}});
  ASSERT_EQ(g.graph.size(), 3u);
  EXPECT_EQ(std::get<0>(g.entryFromVertex(0)), "a");
  EXPECT_EQ(std::get<0>(g.entryFromVertex(2)), "c");
  EXPECT_EQ(std::get<2>(g.entryFromVertex(2)), (std::vector<int>{10, 99, 10}));
  // The entry for key 30 lists 10 twice, and both edges stay, while 99 is dropped here though the
  // stored entry above still holds it.
  EXPECT_EQ(g.graph.successors[2], (std::vector<Vertex>{0, 0}));
  EXPECT_EQ(g.graph.successors[1], (std::vector<Vertex>{2}));
  EXPECT_EQ(g.vertexFromKey(20), std::optional<Vertex>(1));
  EXPECT_EQ(g.vertexFromKey(15), std::nullopt);
  EXPECT_EQ(g.vertexFromKey(99), std::nullopt);
  // Parallel edges count separately: vertex 0 gets 2 from the doubled edge out of vertex 2, and
  // vertex 2 gets 1 from vertex 1.
  EXPECT_EQ(inDegree(g.graph), (std::vector<std::size_t>{2, 0, 1}));

  auto empty = graphFromEdges<std::string, int>({});
  EXPECT_EQ(empty.graph.size(), 0u);
  EXPECT_TRUE(inDegree(empty.graph).empty());
}

TEST(Graph, DepthFirstSearchVisitsEachReachableVertexOnce) {
  // 0 -> 1 -> 2 -> 0 (a cycle), 3 -> 2, 4 alone.
  Graph g{{{1}, {2}, {0}, {2}, {}}};
  EXPECT_EQ(depthFirstSearch(g, {0}), (std::vector<Vertex>{0, 1, 2}));
  // Roots are taken in order and share one visited set: 3 leads to 2, 0 and 1, then 4 is added,
  // and the second 3 adds nothing.
  EXPECT_EQ(depthFirstSearch(g, {3, 4, 3}), (std::vector<Vertex>{3, 2, 0, 1, 4}));
  EXPECT_TRUE(depthFirstSearch(g, {}).empty());
  // Vertex 7 does not exist in this graph of five, and such a root is skipped rather than
  // reported.
  EXPECT_EQ(depthFirstSearch(g, {7, 4}), (std::vector<Vertex>{4}));

  // A long chain is walked without recursion.
  Graph chain;
  const std::size_t n = 200000;
  chain.successors.resize(n);
  // Each vertex points to the one below it, so a search from n - 1 has to go 200000 vertices deep.
  for (std::size_t i = 0; i + 1 < n; ++i) chain.successors[i + 1].push_back(i);
  EXPECT_EQ(depthFirstSearch(chain, {n - 1}).size(), n);
}

// Turns components into pairs, which compare with == against the expected lists in the table
// below.
std::vector<std::pair<std::vector<Vertex>, bool>> flatten(const std::vector<Component>& cs) {
  std::vector<std::pair<std::vector<Vertex>, bool>> out;
  for (const auto& c : cs) out.emplace_back(c.vertices, c.cyclic);
  return out;
}

TEST(Graph, StronglyConnectedComponents) {
  using Expected = std::vector<std::pair<std::vector<Vertex>, bool>>;
  struct Case {
    const char* name;
    std::vector<std::vector<Vertex>> successors;
    Expected components;
  };
  // Vertices ascend within a component, and components are ordered by smallest vertex, not by edge
  // direction: {0, 1, 2} precedes {3} although the edge runs from 3 to 0. The flag separates a
  // self loop from an isolated vertex, since both are components of one vertex.
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"isolated vertex", {{}}, {{{0}, false}}},
      {"self loop", {{0}}, {{{0}, true}}},
      {"cycle 0->2->1->0 and a tail 3->0", {{2}, {0}, {1}, {0}}, {{{0, 1, 2}, true}, {{3}, false}}},
      {"two symmetric pairs, ordered by smallest vertex", {{3}, {2}, {1}, {0}}, {{{0, 3}, true}, {{1, 2}, true}}},
      {"a DAG is all singletons", {{1, 2}, {2}, {}}, {{{0}, false}, {{1}, false}, {{2}, false}}},
      {"two cycles joined one way", {{1}, {0, 2}, {3}, {2}}, {{{0, 1}, true}, {{2, 3}, true}}},
  };
  for (const auto& c : cases) {
    Graph g;
    g.successors = c.successors;
    EXPECT_EQ(flatten(stronglyConnectedComponents(g)), c.components) << c.name;
  }

  // A long cycle is one component, found without recursion.
  Graph ring;
  const std::size_t n = 200000;
  ring.successors.resize(n);
  // The modulo closes the ring: vertex 199999 points back to 0.
  for (std::size_t i = 0; i < n; ++i) ring.successors[i].push_back((i + 1) % n);
  auto cs = stronglyConnectedComponents(ring);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].vertices.size(), n);
  EXPECT_TRUE(cs[0].cyclic);
}

}  // namespace
}  // namespace quorlan::platform
