// Collection steps shared by the nonlinear drivers.
#include "ksn/analysis/collection_steps.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ksn::analysis {

// Small list operations that check, combine or label values by position. The scan treats its two
// lists as one, reporting the first value that is infinite or NaN; the range operations return
// lists that start at zero. Pairings of elements with states rely on both being in the same order.
std::optional<NonFiniteValue> first_non_finite(std::span<const double> first,
                                               std::span<const double> second) {
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (!std::isfinite(first[i])) return NonFiniteValue{i, first[i]};
  }
  for (std::size_t i = 0; i < second.size(); ++i) {
    // The index counts on from the first list: with 5 values there, a NaN at position 2 of the
    // second is reported as 7.
    if (!std::isfinite(second[i])) return NonFiniteValue{first.size() + i, second[i]};
  }
  return std::nullopt;
}

std::vector<double> elementwise_difference(std::size_t from, std::size_t to,
                                           std::span<const double> a, std::span<const double> b) {
  // Testing from > to first matters, as the unsigned to - from below would wrap to a huge size. An
  // empty range, from == to, gives an empty list.
  if (from > to || to > a.size() || to > b.size()) {
    throw std::logic_error("elementwise_difference: range beyond its lists");
  }
  std::vector<double> out(to - from);
  // Results shift to start at zero: for the range 3 to 5, out[0] is a[3] - b[3].
  for (std::size_t i = from; i < to; ++i) out[i - from] = a[i] - b[i];
  return out;
}

std::vector<double> elementwise_sum(std::size_t from, std::size_t to, std::span<const double> a,
                                   std::span<const double> b) {
  if (from > to || to > a.size() || to > b.size()) throw std::logic_error("elementwise_sum: range beyond its lists");
  std::vector<double> out(to - from);
  for (std::size_t i = from; i < to; ++i) out[i - from] = a[i] + b[i];
  return out;
}

std::vector<model::Id> model_node_ids(const model::Model& model) {
  std::vector<model::Id> ids;
  ids.reserve(model.nodes.size());
  for (const model::Node& n : model.nodes) ids.push_back(n.id);
  return ids;
}

std::vector<CorotBarForces> corot_bar_local_forces(
    std::span<const elements::CorotElement> elements,
    std::span<const elements::CorotElementState> states) {
  // Elements and states are matched by index, and the surplus of the longer list is left out
  // without an error.
  const std::size_t n = std::min(elements.size(), states.size());
  std::vector<CorotBarForces> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back({elements[i].bar, states[i].local_force});
  return out;
}

std::vector<CorotBarDeformations> corot_bar_deformations(
    std::span<const elements::CorotElement> elements,
    std::span<const elements::CorotElementState> states) {
  const std::size_t n = std::min(elements.size(), states.size());
  std::vector<CorotBarDeformations> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back({elements[i].bar, states[i].deformation});
  return out;
}

}  // namespace ksn::analysis
