/*
 * Turns two query formats, VNNLib and Marabou, into one Query: a flat list of elements and linear
 * constraints that refer to them by index. Both readers first register the elements in a name map
 * and then resolve the names in the constraints through it, so a VNNLib declaration must come
 * before the asserts that use it. Each constraint is gathered as a Linear, which constraintOf
 * turns into terms on the left and a constant on the right. The applications keep pointers into
 * the networks vector, which must outlive the query and stay unresized.
 */
#include "Query.hpp"

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "Numbers.hpp"

namespace testverifier {

std::string removeBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError{"cannot read the query file '" + path + "'"};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A linear expression over elements.
struct Linear {
  // Keyed by element index, so repeated variables add up. Coefficients that cancel stay in the map
  // as zeros, which isConstant and constraintOf skip.
  std::map<std::size_t, mpq_class> terms;
  mpq_class constant;

  void add(const Linear& other, const mpq_class& factor) {
    for (const auto& [element, coefficient] : other.terms) terms[element] += factor * coefficient;
    constant += factor * other.constant;
  }
  // Ignores zero coefficients, so X[0] - X[0] counts as the constant 0 and may still be a factor
  // in a product.
  bool isConstant() const {
    for (const auto& [element, coefficient] : terms)
      if (coefficient != 0) return false;
    return true;
  }
};

// Takes difference as compared with zero and moves its constant to the other side: X - Y + 1 <= 0
// becomes X - Y <= -1. The result may have no terms at all, which leaves a comparison of 0 with a
// constant.
Constraint constraintOf(const Linear& difference, Relation relation) {
  Constraint c;
  for (const auto& [element, coefficient] : difference.terms)
    if (coefficient != 0) c.terms.emplace_back(element, coefficient);
  c.relation = relation;
  c.constant = -difference.constant;
  return c;
}

// Appends one element per position in row-major order, the last index running fastest. The index
// order matters: Query constraints refer to places in query.elements, and Element::position is the
// place in the flat input or output vector.
void addElements(Query& query, std::size_t application, bool output, const std::string& tensor,
                 const std::vector<std::int64_t>& shape, std::map<std::string, std::size_t>& byName) {
  std::size_t count = 1;
  for (std::int64_t d : shape) count *= static_cast<std::size_t>(d);
  for (std::size_t position = 0; position < count; ++position) {
    // Peels the indices off from the last dimension. For shape [2, 3] and position 4, 4 % 3 = 1
    // leaves 1, then 1 % 2 = 1, so the name ends in [1, 1]. An empty shape has the single position
    // 0 and the name ends in [].
    std::vector<std::size_t> indices(shape.size());
    std::size_t rest = position;
    for (std::size_t k = shape.size(); k-- > 0;) {
      indices[k] = rest % static_cast<std::size_t>(shape[k]);
      rest /= static_cast<std::size_t>(shape[k]);
    }
    std::string name = tensor + "[";
    for (std::size_t k = 0; k < indices.size(); ++k) {
      if (k > 0) name += ", ";
      name += std::to_string(indices[k]);
    }
    name += "]";
    // Stored without blanks, so lookups must pass through removeBlanks as well. The element keeps
    // the spaced form for printing.
    byName[removeBlanks(name)] = query.elements.size();
    query.elements.push_back(Element{name, application, output, position});
  }
}

// ---- VNNLib -------------------------------------------------------------------------------------

struct SExpr {
  bool isList = false;
  std::string atom;
  std::vector<SExpr> items;
};

// A recursive reader over the whole text. Callers test atEnd before each top-level read, because
// read treats the end of the text as an error.
class SExprReader {
public:
  explicit SExprReader(const std::string& text) : text_(text) {}

  bool atEnd() {
    skipBlanks();
    return pos_ >= text_.size();
  }

  SExpr read(int depth = 0) {
    // Bounds the recursion here, and with it that of linearOf, which descends the same tree.
    if (depth > 500) throw ToolError{"query nested too deeply"};
    skipBlanks();
    if (pos_ >= text_.size()) throw ToolError{"unexpected end of the query"};
    char c = text_[pos_];
    if (c == ')') throw ToolError{"unexpected ')' in the query"};
    SExpr e;
    if (c == '(') {
      ++pos_;
      e.isList = true;
      while (true) {
        skipBlanks();
        if (pos_ >= text_.size()) throw ToolError{"missing ')' in the query"};
        if (text_[pos_] == ')') {
          ++pos_;
          return e;
        }
        e.items.push_back(read(depth + 1));
      }
    }
    // An atom; an index list in brackets belongs to it, blanks included.
    while (pos_ < text_.size()) {
      char d = text_[pos_];
      if (d == '[') {
        std::size_t close = text_.find(']', pos_);
        if (close == std::string::npos) throw ToolError{"missing ']' in the query"};
        e.atom += text_.substr(pos_, close + 1 - pos_);
        pos_ = close + 1;
        continue;
      }
      if (d == '(' || d == ')' || d == ';' || std::isspace(static_cast<unsigned char>(d))) break;
      e.atom += d;
      ++pos_;
    }
    return e;
  }

private:
  // A semicolon starts a comment running to the end of the line; the newline itself is then
  // skipped as a blank.
  void skipBlanks() {
    while (pos_ < text_.size()) {
      if (std::isspace(static_cast<unsigned char>(text_[pos_]))) {
        ++pos_;
      } else if (text_[pos_] == ';') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // A reference, not a copy: the text must outlive the reader.
  const std::string& text_;
  std::size_t pos_ = 0;
};

std::vector<std::int64_t> readDims(const std::string& atom) {
  std::string inner = removeBlanks(atom);
  if (inner.size() < 2 || inner.front() != '[' || inner.back() != ']')
    throw ToolError{"bad dimension list '" + atom + "'"};
  inner = inner.substr(1, inner.size() - 2);
  std::vector<std::int64_t> dims;
  // "[]" is the scalar shape, matching a shape line without dimensions in the network file.
  if (inner.empty()) return dims;
  std::stringstream parts(inner);
  std::string part;
  while (std::getline(parts, part, ',')) {
    auto d = parseNumber(part);
    if (!d || d->get_den() != 1 || *d < 1 || *d > 100000) throw ToolError{"bad dimension list '" + atom + "'"};
    dims.push_back(d->get_num().get_si());
  }
  return dims;
}

// Evaluates the tree bottom-up: each argument becomes a Linear, then the operator combines them.
// Numbers are tried before names, so an atom such as 1/3 is a constant and needs no declaration.
Linear linearOf(const SExpr& e, const std::map<std::string, std::size_t>& byName) {
  Linear out;
  if (!e.isList) {
    if (auto n = parseNumber(e.atom)) {
      out.constant = *n;
      return out;
    }
    auto it = byName.find(removeBlanks(e.atom));
    if (it == byName.end()) throw ToolError{"undeclared variable '" + e.atom + "'"};
    out.terms[it->second] = 1;
    return out;
  }
  if (e.items.size() < 2 || e.items[0].isList) throw ToolError{"unsupported expression in the query"};
  const std::string& op = e.items[0].atom;
  std::vector<Linear> args;
  for (std::size_t i = 1; i < e.items.size(); ++i) args.push_back(linearOf(e.items[i], byName));
  if (op == "+") {
    for (const Linear& a : args) out.add(a, 1);
  } else if (op == "-") {
    // A minus with one argument negates it; with more, the rest are subtracted from the first.
    if (args.size() == 1) {
      out.add(args[0], -1);
    } else {
      out.add(args[0], 1);
      for (std::size_t i = 1; i < args.size(); ++i) out.add(args[i], -1);
    }
  } else if (op == "*") {
    // The running product starts as the constant 1, and at most one factor may contain variables.
    // For (* 2 X[0] 3) it is 2, then 2 X[0], then 6 X[0]; a second variable factor is refused as
    // non-linear.
    out.constant = 1;
    for (const Linear& a : args) {
      if (a.isConstant()) {
        out.constant *= a.constant;
        for (auto& [element, coefficient] : out.terms) coefficient *= a.constant;
      } else if (out.isConstant()) {
        Linear scaled;
        scaled.add(a, out.constant);
        out = scaled;
      } else {
        throw ToolError{"non-linear product in the query"};
      }
    }
  } else {
    throw ToolError{"unsupported operator '" + op + "' in the query"};
  }
  return out;
}

Relation relationOf(const std::string& op) {
  if (op == "==" || op == "=") return Relation::Eq;
  if (op == "<=") return Relation::Le;
  if (op == "<") return Relation::Lt;
  if (op == ">=") return Relation::Ge;
  if (op == ">") return Relation::Gt;
  throw ToolError{"unsupported relation '" + op + "' in the query"};
}

bool isAtom(const SExpr& e, const char* text) { return !e.isList && e.atom == text; }

} // namespace

Query readVNNLibQuery(const std::string& path, const std::vector<Network>& networks) {
  std::string text = readFile(path);
  SExprReader reader(text);
  Query query;
  std::map<std::string, std::size_t> byName;
  while (!reader.atEnd()) {
    SExpr form = reader.read();
    if (!form.isList || form.items.empty()) throw ToolError{"unexpected text at the top of the query"};
    if (isAtom(form.items[0], "declare-network")) {
      if (form.items.size() != 4 || form.items[1].isList) throw ToolError{"malformed declare-network"};
      const std::string& name = form.items[1].atom;
      const Network* network = resolveNetwork(networks, name);
      if (!network) throw ToolError{"the network file holds no network for '" + name + "'"};
      std::size_t application = query.applications.size();
      // The inputs of all applications share one numbering. With two applications of a network
      // with 3 inputs, firstInput is 0 and then 3, which is why inputCount grows only after the
      // block is read.
      query.applications.push_back(Application{network, query.inputCount});
      for (int side = 0; side < 2; ++side) {
        const SExpr& decl = form.items[2 + side];
        const char* keyword = side == 0 ? "declare-input" : "declare-output";
        if (!decl.isList || decl.items.size() != 4 || !isAtom(decl.items[0], keyword) || decl.items[1].isList ||
            !isAtom(decl.items[2], "Real") || decl.items[3].isList)
          throw ToolError{std::string("malformed ") + keyword + " of network '" + name + "'"};
        std::vector<std::int64_t> dims = readDims(decl.items[3].atom);
        const std::vector<std::int64_t>& expected = side == 0 ? network->inputShape : network->outputShape;
        // The dimensions must agree one by one, not just in their product: [1, 4] does not match
        // [4].
        if (dims != expected)
          throw ToolError{"network '" + name + "' has the " + (side == 0 ? "input" : "output") + " shape " +
                          showShape(expected) + " but the query declares " + showShape(dims)};
        // Inputs are added before outputs, which gives the order that Query::elements promises.
        addElements(query, application, side == 1, decl.items[1].atom, dims, byName);
      }
      query.inputCount += network->inputSize();
    } else if (isAtom(form.items[0], "assert")) {
      if (form.items.size() != 2 || !form.items[1].isList || form.items[1].items.size() != 3 ||
          form.items[1].items[0].isList)
        throw ToolError{"malformed assert"};
      const SExpr& comparison = form.items[1];
      Relation relation = relationOf(comparison.items[0].atom);
      // Both sides may hold variables and constants; subtracting the right one leaves a single
      // form compared with zero.
      Linear difference = linearOf(comparison.items[1], byName);
      difference.add(linearOf(comparison.items[2], byName), -1);
      query.constraints.push_back(constraintOf(difference, relation));
    } else {
      throw ToolError{"unsupported form in the query"};
    }
  }
  return query;
}

// ---- Marabou ------------------------------------------------------------------------------------

Query readMarabouQuery(const std::string& path, const std::vector<Network>& networks) {
  // The names x0 and y0 carry no network name, so there must be no choice of network.
  if (networks.size() != 1) throw ToolError{"a Marabou query needs a network file with exactly one network"};
  const Network& network = networks[0];
  Query query;
  query.applications.push_back(Application{&network, 0});
  query.inputCount = network.inputSize();
  std::map<std::string, std::size_t> byName;
  for (int side = 0; side < 2; ++side) {
    std::size_t count = side == 0 ? network.inputSize() : network.outputSize();
    for (std::size_t i = 0; i < count; ++i) {
      std::string name(1, side == 0 ? 'x' : 'y');
      name += std::to_string(i);
      byName[name] = query.elements.size();
      query.elements.push_back(Element{name, 0, side == 1, i});
    }
  }

  std::istringstream in(readFile(path));
  std::string line;
  // A line reads as terms, a relation and a number, so it is taken apart from its end: the last
  // word is the constant, the one before it the relation, and the rest are terms.
  while (std::getline(in, line)) {
    if (line.rfind("//", 0) == 0) continue;
    std::istringstream words(line);
    std::vector<std::string> ws;
    std::string w;
    while (words >> w) ws.push_back(w);
    if (ws.empty()) continue;
    if (ws.size() < 3) throw ToolError{"malformed query line '" + line + "'"};
    Relation relation;
    const std::string& op = ws[ws.size() - 2];
    if (op == "<=") relation = Relation::Le;
    else if (op == ">=") relation = Relation::Ge;
    else if (op == "=") relation = Relation::Eq;
    else throw ToolError{"unsupported relation '" + op + "' in the query"};
    auto constant = parseNumber(ws.back());
    if (!constant) throw ToolError{"bad number '" + ws.back() + "' in the query"};
    Linear lhs;
    for (std::size_t i = 0; i + 2 < ws.size(); ++i) {
      const std::string& term = ws[i];
      // The coefficient is whatever stands before the x or y: "-2x1" gives -2, "+y0" gives 1 and
      // "-x0" gives -1. A sign standing alone as a word is malformed, as it names no variable.
      std::size_t v = term.find_first_of("xy");
      if (v == std::string::npos || v + 1 >= term.size()) throw ToolError{"malformed term '" + term + "'"};
      std::string coefficientText = term.substr(0, v);
      mpq_class coefficient = 1;
      if (coefficientText == "-") coefficient = -1;
      else if (!coefficientText.empty() && coefficientText != "+") {
        auto c = parseNumber(coefficientText);
        if (!c) throw ToolError{"malformed term '" + term + "'"};
        coefficient = *c;
      }
      std::string name = term.substr(v);
      auto it = byName.find(name);
      // Names match exactly as generated above, so "x01" is not x1.
      if (it == byName.end())
        throw ToolError{"variable '" + name + "' is outside the network's " + std::to_string(network.inputSize()) +
                        " inputs and " + std::to_string(network.outputSize()) + " outputs"};
      // Adds instead of assigning, so "x0 x0" means 2 x0.
      lhs.terms[it->second] += coefficient;
    }
    // constraintOf negates the constant again, so the number from the line ends up on the
    // right-hand side unchanged.
    lhs.constant = -*constant;
    query.constraints.push_back(constraintOf(lhs, relation));
  }
  return query;
}

} // namespace testverifier
