// The unloaded start shared by the arc-length trace and the ruin-load bracketing.
#include "path_start.hpp"

#include <cmath>
#include <utility>

namespace ksn::analysis::path {

// Prepares the state from which both path-following drivers set out and measures displacements for
// their limits. The start is built in a fixed order: model, load check, element states, tangent,
// factor, inertia. On success `held` keeps the unloaded tangent's factor, which the caller solves
// with next.
double max_abs(std::span<const double> v) {
  double m = 0.0;
  for (const double x : v) {
    if (std::abs(x) > m) m = std::abs(x);
  }
  return m;
}

std::expected<Start, StartFailure> unloaded_start(const model::Model& model, TangentFactor& held) {
  auto cm = corot_model_build(model);
  if (!cm) return std::unexpected(std::move(cm.error()));
  // Stays true for an empty vector, so a model without free DOFs ends as a zero load too.
  bool all_zero = true;
  for (const double f : cm->load_free) {
    // A NaN entry counts as a direction.
    if (!(f == 0.0)) all_zero = false;
  }
  if (all_zero) return std::unexpected(ZeroLoad{});
  CorotWorkspace workspace(cm->n_free, cm->n_full);
  std::vector<double> u(cm->n_free, 0.0);
  std::vector<double> full(cm->n_full, 0.0);
  auto states = corot_element_states(*cm, u, full);
  if (!states) return std::unexpected(CorotError(std::move(states.error())));
  auto tangent = corot_tangent(*cm, *states);
  if (!tangent) return std::unexpected(std::move(tangent.error()));
  if (auto f = factorize_tangent(held, *tangent); !f) {
    if (is_singular_pivot(f.error())) return std::unexpected(NotPositiveDefinite{0});
    return std::unexpected(CorotError(AnalysisError(std::move(f.error()))));
  }
  // Inertia is read from the fresh factor, so this must follow the factorization.
  if (const std::uint64_t negative = held.factor->inertia().negative; negative != 0) {
    return std::unexpected(NotPositiveDefinite{negative});
  }
  return Start{std::move(*cm), std::move(workspace), std::move(u), std::move(full),
               std::move(*states)};
}

}  // namespace ksn::analysis::path
