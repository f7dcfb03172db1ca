#include "Platform/EditDistance.hpp"

#include "Platform/Utf8.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

namespace quorlan::platform {

std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::uint32_t> x = codePoints(a);
  std::vector<std::uint32_t> y = codePoints(b);
  if (x.size() < y.size()) std::swap(x, y); // keep the row as short as possible
  // One row of the distance table: row[j] = distance between the prefix of x so far and y[0..j).
  std::vector<std::size_t> row(y.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      std::size_t above = row[j];
      std::size_t substitution = diagonal + (x[i - 1] == y[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
      diagonal = above;
    }
  }
  return row[y.size()];
}

} // namespace quorlan::platform
