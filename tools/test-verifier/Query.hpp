#pragma once
// Queries as the test verifier reads them: the network applications with their elements in
// declaration order, and the linear constraints over those elements.

#include <gmpxx.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Network.hpp"

namespace testverifier {

// One element of a network application's input or output, by its flattened position.
struct Element {
  std::string name;  // as printed in answers: f_X[0, 1], x0, y3
  std::size_t application = 0;
  bool output = false;
  std::size_t position = 0;
};

struct Application {
  const Network* network = nullptr;
  std::size_t firstInput = 0;  // index of its first input among all applications' inputs
};

enum class Relation { Eq, Le, Lt, Ge, Gt };

// The sum of the terms (element index, coefficient) stands in the relation to the constant.
struct Constraint {
  std::vector<std::pair<std::size_t, mpq_class>> terms;
  Relation relation = Relation::Eq;
  mpq_class constant;
};

struct Query {
  std::vector<Application> applications;
  std::vector<Element> elements;  // declaration order: per application, inputs then outputs
  std::vector<Constraint> constraints;
  std::size_t inputCount = 0;     // over all applications
};

// The VNNLib dialect the query writer produces: declare-network blocks and assert lines.
Query readVNNLibQuery(const std::string& path, const std::vector<Network>& networks);

// Marabou's property lines over x<i> and y<j> of the file's single network.
Query readMarabouQuery(const std::string& path, const std::vector<Network>& networks);

// The text without its blanks: names are compared in this form, so f_X[0,1] names f_X[0, 1].
std::string removeBlanks(const std::string& text);

} // namespace testverifier
