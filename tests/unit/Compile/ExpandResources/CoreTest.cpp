#include "Compile/ExpandResources/Core.hpp"

#include <gtest/gtest.h>

#include "ResourceFixture.hpp"

namespace quorlan::resourcetest {
namespace {

TEST(ResourceExpansionState, ReplacementAndOrder) {
  ResourceExpansionState state;
  const Identifier n = syntax::userIdentifier("n"), a = syntax::userIdentifier("a");
  state.noteInferableParameter(noProvenance, n, glued(natType()));
  state.addPossibleInferableParameterSolution(n, noProvenance, glued(natType()),
                                              InferredParameterValue{site("d"), ExternalResource::Dataset, 5});
  state.noteInferableParameter(noProvenance, a, glued(natType()));
  ASSERT_TRUE(state.getInferableParameterContext().at(n).solution);
  EXPECT_EQ(state.getInferableParameterContext().at(n).solution->value, 5);
  // Visited in identifier order, not in the order noted.
  EXPECT_EQ(state.getInferableParameterContext().begin()->first, a);
  // Noting again resets the solution.
  state.noteInferableParameter(noProvenance, n, glued(natType()));
  EXPECT_FALSE(state.getInferableParameterContext().at(n).solution);

  // Networks are keyed by name alone: the later declaration replaces the earlier.
  state.addNetworkType(syntax::userIdentifier("f"), NetworkContextInfo{"a.onnx", {}});
  state.addNetworkType(syntax::stdlibIdentifier("f"), NetworkContextInfo{"b.onnx", {}});
  ASSERT_EQ(state.getNetworkContext().size(), 1u);
  EXPECT_EQ(state.getNetworkContext().at("f").networkFilepath, "b.onnx");
}

}  // namespace
}  // namespace quorlan::resourcetest
