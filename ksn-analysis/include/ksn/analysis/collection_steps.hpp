// Small collection steps that the nonlinear drivers share: the first non-finite value of two
// lists, elementwise differences, node ids, and the per-bar rows of a co-rotational state.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ksn/elements/corot_element.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// @brief A non-finite value and its position in the first list followed by the second.
struct NonFiniteValue {
  std::size_t index = 0;
  double value = 0.0;
};

/// @brief The first infinite or NaN value of `first`, then of `second`; none when all are
/// finite.
std::optional<NonFiniteValue> first_non_finite(std::span<const double> first,
                                               std::span<const double> second = {});

/// @brief a[i] - b[i] for i in [from, to).
/// @throws std::logic_error when the range exceeds either list
std::vector<double> elementwise_difference(std::size_t from, std::size_t to,
                                           std::span<const double> a, std::span<const double> b);

/// @brief a[i] + b[i] for i in [from, to).
/// @throws std::logic_error when the range exceeds either list
std::vector<double> elementwise_sum(std::size_t from, std::size_t to, std::span<const double> a,
                                   std::span<const double> b);

/// @brief The ids of the model's nodes in node order.
std::vector<model::Id> model_node_ids(const model::Model& model);

/// @brief A bar id and its 12 end forces in the co-rotated frame (local DOF order).
struct CorotBarForces {
  model::Id bar = 0;
  elements::Vec12 local_force{};
  bool operator==(const CorotBarForces&) const = default;
};

/// @brief A bar id and its deformations ubar, s1 (3), s2 (3).
struct CorotBarDeformations {
  model::Id bar = 0;
  std::array<double, 7> deformation{};
  bool operator==(const CorotBarDeformations&) const = default;
};

/// @brief The local end forces of each element's state, over the shorter of the two lists.
std::vector<CorotBarForces> corot_bar_local_forces(
    std::span<const elements::CorotElement> elements,
    std::span<const elements::CorotElementState> states);

/// @brief The deformations of each element's state, over the shorter of the two lists.
std::vector<CorotBarDeformations> corot_bar_deformations(
    std::span<const elements::CorotElement> elements,
    std::span<const elements::CorotElementState> states);

}  // namespace ksn::analysis
