// The creep function of the hereditary kernels and the creep each produces over one Date
// step: the imposed strain of a bar from its force history and the creep stress sum of a
// tendon from its stress history.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/phasing_bar_mechanics.hpp"
#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis {

/// @brief The creep function φ(t, ta) of a hereditary kernel: the law's creep coefficient
/// (volterra) or the fitted chain's compliance (kelvin_chain).
/// @note Calling it for one_shot is a broken invariant (`std::logic_error`).
double kernel_phi(const CreepKernel& kernel, const model::TimeDependentConcrete& concrete,
                  double t, double ta);

/// The creep-function increments Δφ = φ(t, ta) − φ(t_prev, ta) of a set of recording days
/// ta, ascending by day.
struct PhiSteps {
  std::vector<std::pair<double, double>> by_day;

  /// @brief Δφ of every recording day `days` (ascending, distinct): each recording stamps the
  /// same day on every bar it changes, so the increments are computed once per day, not per bar.
  /// The run's days are read as concrete ages less `age_shift` (`PhasageRun::age_shift`), so
  /// bars activated on one day share one table.
  static PhiSteps of(const CreepKernel& kernel, const model::TimeDependentConcrete& concrete,
                     std::span<const double> days, double t_prev, double t, double age_shift = 0.0);
  /// Δφ of a day of the table (a day not in it is a broken invariant).
  double at(double day) const;
};

/// @brief The creep and shrinkage strain of one bar over [t_prev, t] whose Δφ per recording
/// day are in `steps`: each recorded force step creeps by its own Δφ; Δεcs shortens εx at
/// ξ = 0, 0.5, 1.
std::optional<model::ImposedStrainParabolic> hereditary_creep_load(
    const BarState& bar, std::span<const HereditaryState::ForceStep> history, const Rigidities& rig,
    const PhiSteps& steps, double ratio, double delta_shrinkage);

/// @brief The creep and shrinkage strain of one bar over [t_prev, t]: each recorded force
/// step creeps by its own Δφ = φ(t, ta) − φ(t_prev, ta); Δεcs shortens εx at ξ = 0, 0.5, 1.
/// @param[in] bar the master bar state (its id and length are used)
/// @param[in] history the bar's force steps, oldest first
/// @return none when all twelve strain values are exactly 0
std::optional<model::ImposedStrainParabolic> hereditary_creep_load(
    const BarState& bar, std::span<const HereditaryState::ForceStep> history, const Rigidities& rig,
    const CreepKernel& kernel, const model::TimeDependentConcrete& concrete, double t_prev, double t,
    double ratio, double delta_shrinkage);

/// Σ_j Δσ_j (φ(t, date_j) − φ(t_prev, date_j)) over a tendon's stress history, the run's
/// days read as ages of the concrete less `age_shift`.
double hereditary_tendon_creep(const HereditaryState::TendonHistory& history,
                               const CreepKernel& kernel,
                               const model::TimeDependentConcrete& concrete, double t_prev, double t,
                               double age_shift = 0.0);

}  // namespace ksn::analysis
