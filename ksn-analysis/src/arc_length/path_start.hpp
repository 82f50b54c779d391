// The common start of the path-following drivers: the co-rotational model, the unloaded
// state and the factor of its tangent, which must be positive definite.
#pragma once

#include <cstdint>
#include <expected>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ksn/analysis/corot_solve.hpp"

namespace ksn::analysis::path {

/// @brief The unloaded state of a path-following analysis.
struct Start {
  CorotModel model;
  CorotWorkspace workspace;
  /// Free-DOF displacement (zero) and its full-layout image.
  std::vector<double> u;
  std::vector<double> full;
  std::vector<elements::CorotElementState> states;
};

/// The load case gives a zero free-DOF vector.
struct ZeroLoad {};
/// The unloaded tangent has this many negative pivots (0 for a singular pivot).
struct NotPositiveDefinite {
  std::uint64_t negative_pivots = 0;
};
using StartFailure = std::variant<CorotError, ZeroLoad, NotPositiveDefinite>;

/// @brief Builds the model, refuses a zero load, evaluates the unloaded state and factors its
/// tangent into `held` (its one symbolic analysis), then checks the inertia.
std::expected<Start, StartFailure> unloaded_start(const model::Model& model, TangentFactor& held);

/// @brief A start failure as a driver's error type `E`, which has the variants `Corot`,
/// `ZeroLoad` and `NotPositiveDefinite`.
template <class E>
E start_error(StartFailure failure) {
  return std::visit(
      [](auto&& f) -> E {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, CorotError>) {
          return typename E::Corot{std::move(f)};
        } else if constexpr (std::is_same_v<F, ZeroLoad>) {
          return typename E::ZeroLoad{};
        } else {
          return typename E::NotPositiveDefinite{f.negative_pivots};
        }
      },
      std::move(failure));
}

/// @brief The largest |v_i|, NaN entries ignored.
double max_abs(std::span<const double> v);

}  // namespace ksn::analysis::path
