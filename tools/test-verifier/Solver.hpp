#pragma once
// Deciding a query exactly: every ReLU pattern of the applied networks turns the query into linear
// constraints over the network inputs, which Fourier-Motzkin elimination (tracking strictness)
// decides and, when satisfiable, solves with the simplest dyadic values.

#include <gmpxx.h>

#include <optional>
#include <vector>

#include "Query.hpp"

namespace testverifier {

inline constexpr std::size_t maxInputElements = 8;
inline constexpr std::size_t maxRelus = 10;
inline constexpr std::size_t maxConstraints = 10000;

// The values of all the query's elements (declaration order) for a satisfying input, checked
// against every constraint; nothing when no input satisfies the query. Throws ToolError beyond the
// limits above, or when a value forced by the constraints has no finite decimal form.
std::optional<std::vector<mpq_class>> solve(const Query& query);

// The values of all elements for the given network inputs (all applications' inputs in order).
std::vector<mpq_class> elementValues(const Query& query, const std::vector<mpq_class>& inputs);

// Whether the element values satisfy every constraint of the query.
bool satisfies(const Query& query, const std::vector<mpq_class>& values);

} // namespace testverifier
