/*
 * Parses the text format of test networks into exact rational layers, then evaluates those
 * networks and looks them up by name. The parser works line by line on the last network begun and
 * checks row lengths as it goes, so evaluate can index the rows without checks of its own. Shapes
 * must precede the layers, because a dense row is measured against the width flowing into it. The
 * output shape is compared with the computed width only after the whole file has been read.
 */
#include "Network.hpp"

#include <fstream>
#include <sstream>

#include "Numbers.hpp"

namespace testverifier {

namespace {

// The product starts at 1, so an empty shape counts as a scalar holding one value.
std::size_t product(const std::vector<std::int64_t>& shape) {
  std::size_t n = 1;
  for (std::int64_t d : shape) n *= static_cast<std::size_t>(d);
  return n;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

} // namespace

std::size_t Network::inputSize() const { return product(inputShape); }
std::size_t Network::outputSize() const { return product(outputShape); }

// Follows the width through the layers, since a ReLU layer has one ReLU per value reaching it.
// Input size 2 followed by dense 3, relu, dense 1, relu gives 3 + 1 = 4.
std::size_t Network::reluCount() const {
  std::size_t count = 0, width = inputSize();
  for (const Layer& layer : layers) {
    if (layer.kind == Layer::Kind::Dense) width = layer.rows.size();
    else count += width;
  }
  return count;
}

std::vector<mpq_class> Network::evaluate(const std::vector<mpq_class>& inputs) const {
  std::vector<mpq_class> values = inputs;
  for (const Layer& layer : layers) {
    if (layer.kind == Layer::Kind::Relu) {
      for (mpq_class& v : values)
        if (v < 0) v = 0;
      continue;
    }
    std::vector<mpq_class> next;
    for (const auto& row : layer.rows) {
      // The bias sits behind the weights, so a row needs values.size() + 1 entries, which
      // readNetworkFile enforces. Row [2, -1, 3] on the values [4, 5] gives 3 + 8 - 5 = 6.
      mpq_class sum = row.back();
      for (std::size_t i = 0; i < values.size(); ++i) sum += row[i] * values[i];
      next.push_back(sum);
    }
    values = std::move(next);
  }
  return values;
}

std::string showShape(const std::vector<std::int64_t>& shape) {
  std::string out = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(shape[i]);
  }
  return out + "]";
}

std::vector<Network> readNetworkFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw ToolError{"cannot read the network file '" + path + "'"};
  std::vector<Network> networks;
  // Both run parallel to networks, so whatever adds a network must push to both. An empty shape is
  // a valid scalar, hence the shape vector alone cannot show that its line is missing.
  std::vector<bool> hasInput, hasOutput;
  std::size_t lineNumber = 0;
  std::string line;
  // Only builds the error; the caller throws it. lineNumber is captured by reference, so the
  // message names the line read last.
  auto fail = [&](const std::string& what) -> ToolError {
    return ToolError{path + ":" + std::to_string(lineNumber) + ": " + what};
  };
  // A file that starts without a network line gets its unnamed network here, at its first shape or
  // layer.
  auto current = [&]() -> Network& {
    if (networks.empty()) {
      networks.emplace_back();
      hasInput.push_back(false);
      hasOutput.push_back(false);
    }
    return networks.back();
  };
  auto readShape = [&](const std::vector<std::string>& ws) {
    std::vector<std::int64_t> shape;
    std::int64_t size = 1;
    for (std::size_t i = 1; i < ws.size(); ++i) {
      auto d = parseNumber(ws[i]);
      if (!d || d->get_den() != 1 || *d < 1 || *d > 1000) throw fail("bad dimension '" + ws[i] + "'");
      shape.push_back(d->get_num().get_si());
      size *= shape.back();  // at most 100000 * 1000 before the check below
      if (size > 100000) throw fail("shape too large");
    }
    return shape;
  };
  // The width of the values flowing out of the last layer read.
  auto width = [&](const Network& n) {
    std::size_t w = n.inputSize();
    for (const Layer& layer : n.layers)
      if (layer.kind == Layer::Kind::Dense) w = layer.rows.size();
    return w;
  };
  auto nextContentLine = [&](std::vector<std::string>& ws) {
    while (std::getline(in, line)) {
      ++lineNumber;
      // Without a '#', find gives npos and substr keeps the whole line.
      ws = words(line.substr(0, line.find('#')));
      if (!ws.empty()) return true;
    }
    return false;
  };

  std::vector<std::string> ws;
  while (nextContentLine(ws)) {
    const std::string& keyword = ws[0];
    if (keyword == "network") {
      if (ws.size() != 2) throw fail("expected 'network NAME'");
      // A name taken from a network line has at least one character, so an empty name marks the
      // network that current() created.
      if (!networks.empty() && networks.back().name.empty()) throw fail("only the first network may be unnamed, and then it must be the only one");
      networks.emplace_back();
      networks.back().name = ws[1];
      hasInput.push_back(false);
      hasOutput.push_back(false);
    } else if (keyword == "input" || keyword == "output") {
      Network& n = current();
      // Rows already read were checked against the old input width, so a later shape could
      // invalidate them.
      if (!n.layers.empty()) throw fail("shapes come before the layers");
      (keyword == "input" ? n.inputShape : n.outputShape) = readShape(ws);
      (keyword == "input" ? hasInput : hasOutput).back() = true;
    } else if (keyword == "dense") {
      Network& n = current();
      if (!hasInput.back()) throw fail("the input shape comes first");
      auto rows = ws.size() == 2 ? parseNumber(ws[1]) : std::nullopt;
      if (!rows || rows->get_den() != 1 || *rows < 1 || *rows > 1000) throw fail("expected 'dense ROWS'");
      std::size_t inputs = width(n);
      Layer layer;
      for (long r = 0; r < rows->get_num().get_si(); ++r) {
        std::vector<std::string> rowWords;
        // Rows come through the same reader as keywords, so blank and comment lines may stand
        // between them.
        if (!nextContentLine(rowWords)) throw fail("missing weight rows");
        if (rowWords.size() != inputs + 1)
          throw fail("expected " + std::to_string(inputs) + " weights and a bias");
        std::vector<mpq_class> row;
        for (const std::string& w : rowWords) {
          auto v = parseNumber(w);
          if (!v) throw fail("bad number '" + w + "'");
          row.push_back(*v);
        }
        layer.rows.push_back(std::move(row));
      }
      n.layers.push_back(std::move(layer));
    } else if (keyword == "relu") {
      if (ws.size() != 1) throw fail("expected 'relu'");
      Network& n = current();
      if (!hasInput.back()) throw fail("the input shape comes first");
      n.layers.push_back(Layer{Layer::Kind::Relu, {}});
    } else {
      throw fail("unknown keyword '" + keyword + "'");
    }
  }
  if (networks.empty()) throw ToolError{path + ": no network"};
  for (std::size_t i = 0; i < networks.size(); ++i) {
    const Network& n = networks[i];
    std::string which = n.name.empty() ? "the network" : "network '" + n.name + "'";
    if (!hasInput[i] || !hasOutput[i]) throw ToolError{path + ": " + which + " lacks an input or output shape"};
    // A network without layers passes its inputs through, so its two shapes must then hold equally
    // many values.
    if (width(n) != n.outputSize())
      throw ToolError{path + ": " + which + " computes " + std::to_string(width(n)) +
                      " values but its output shape " + showShape(n.outputShape) + " holds " +
                      std::to_string(n.outputSize())};
  }
  return networks;
}

// The result points into networks, so that vector must outlive it and must not be resized.
const Network* resolveNetwork(const std::vector<Network>& networks, const std::string& name) {
  if (networks.size() == 1 && networks[0].name.empty()) return &networks[0];
  for (const Network& n : networks)
    if (n.name == name) return &n;
  // Tried only after the exact match, so a network really named f_0 wins over f. For "net_12" the
  // base is "net"; "f_" has no digits after the underscore and finds nothing here.
  std::size_t underscore = name.rfind('_');
  if (underscore != std::string::npos && underscore + 1 < name.size() &&
      name.find_first_not_of("0123456789", underscore + 1) == std::string::npos) {
    std::string base = name.substr(0, underscore);
    for (const Network& n : networks)
      if (n.name == base) return &n;
  }
  return nullptr;
}

} // namespace testverifier
