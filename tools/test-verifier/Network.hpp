#pragma once
// The test networks: a small text format of dense layers with exact weights and ReLU, possibly
// several named networks in one file.

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testverifier {

struct Layer {
  enum class Kind { Dense, Relu } kind = Kind::Dense;
  // Dense: one row per output, each the weights of the inputs followed by the bias.
  std::vector<std::vector<mpq_class>> rows;
};

struct Network {
  std::string name;  // empty when the file holds a single unnamed network
  std::vector<std::int64_t> inputShape;
  std::vector<std::int64_t> outputShape;
  std::vector<Layer> layers;

  std::size_t inputSize() const;
  std::size_t outputSize() const;
  std::size_t reluCount() const;
  // The outputs for the inputs, exactly.
  std::vector<mpq_class> evaluate(const std::vector<mpq_class>& inputs) const;
};

// Reads a network file; throws ToolError naming the line of a fault.
std::vector<Network> readNetworkFile(const std::string& path);

// The network a query calls `name`: the one of that name, else the one named by the name without
// a trailing "_<digits>" (f_0 and f_1 are applications of f), else the file's only unnamed network.
const Network* resolveNetwork(const std::vector<Network>& networks, const std::string& name);

// A shape as "[1, 2]".
std::string showShape(const std::vector<std::int64_t>& shape);

} // namespace testverifier
