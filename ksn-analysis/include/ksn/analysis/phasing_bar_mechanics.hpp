// How the time-dependent phasage operations read a bar: its effective rigidities, the
// section forces and creep strains at a relative abscissa, the imposed-strain creep load of
// the bar and the concrete stress at a tendon's level. All are pure: they read only their
// arguments, so they run on any worker thread.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/phasing_records.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// (EA, EIy, EIz) of a bar.
using Rigidities = std::array<double, 3>;

/// @brief The bar's rigidities: those of its override section at ξ = 0.5 with the bar's
/// modulus when `section_overrides` names the bar, else its `bar_rigidities` entry.
/// @param[in] pos the bar's position in the model's bar list
Rigidities bar_section_rigidity(const model::Model& model, std::span<const double> bar_moduli,
                                std::span<const Rigidities> bar_rigidities,
                                const std::map<model::Id, model::Id>& section_overrides,
                                std::size_t pos);

/// N (tension positive), My and Mz at relative abscissa `xi`.
struct SectionForces {
  double n = 0.0;
  double my = 0.0;
  double mz = 0.0;
};
SectionForces section_forces_at(const BarState& bar, double xi);

/// @brief The generalised creep strain [εx, κx, κy, κz] at `xi`, with k = factor · scale:
/// εx = N k / EA − shrink, κx = 0, κy = −My k / EIy, κz = Mz k / EIz; a quotient by an
/// exactly zero rigidity is 0.
model::Strain4 section_strain_at(const BarState& bar, const Rigidities& rig, double factor,
                                 double scale, double shrink, double xi);

/// @brief The end forces a bar's hereditary creep records: its own, with the P-delta moments
/// a second-order state adds at mid-span (`second_order_moment_change`) put into the sums of
/// its end shears, which the creep strains read as a moment parabola between the ends
/// (`section_strain_at`). The bar then creeps under the moment of its deflected span at its
/// ends and mid-span, not under the chord of its end moments alone. A bar without a
/// second-order record: its own end forces, bit for bit.
std::array<double, 12> creep_end_forces(const BarState& bar);

/// A bar's creep strain as the load that solves it and the in-span parts that complete it.
struct CreepStrainLoad {
  model::ImposedStrainParabolic load;
  /// The creep of the linear and quadratic parts of the span-load polynomial, as densities
  /// (d1, d2) of d1·ξ + d2·ξ² on the load-shaped channels EpsInt, KyInt, KzInt; zero where
  /// the polynomial has no such part.
  std::array<std::array<double, 2>, 3> polynomial{};
  /// The creep of the in-span loads: one load-shaped term per load, then a whole-span term
  /// taking back the parabola that `load` holds in their place.
  std::vector<SpanTerm> in_span{};

  /// Whether the strain has load-shaped parts (`complete` adds anything).
  bool shaped() const;
  /// @brief Adds to `bar`'s in-span terms, in the increment solved from `load`, the
  /// load-shaped parts less the parabola that `load` holds in their place.
  void complete(BarState& bar) const;
};

/// @brief The creep strain of the bar's whole force diagram, its in-span terms included.
///
/// Where the forces vary as a parabola along the bar at most, `load` is the strain at
/// ξ = 0, 0.5 and 1 and nothing is shaped. Loads inside the span (point and partial loads,
/// varying span loads) add parts shaped like their own force diagram: `load` then takes the
/// least-squares parabola of those parts in their place, which gives a prismatic bar the
/// end forces and displacements of the exact strain, and `complete` the difference, so the
/// increment reads the exact strain between the ends. On a bar of varying section the end
/// forces are those of that parabola. None when the load is exactly 0 and nothing is shaped.
std::optional<CreepStrainLoad> creep_strain_load(const BarState& bar, const Rigidities& rig, double factor,
                                                 double scale, double shrink);

/// The creep loads of a state's bars, with what completes their solved increment.
struct CreepLoads {
  std::vector<model::Load> loads;
  /// Per bar whose strain has load-shaped parts: its model position and its creep load.
  std::vector<std::pair<std::size_t, CreepStrainLoad>> shaped;

  /// The loads and terms of (model position, creep load) pairs listed in bar order.
  static CreepLoads of(std::vector<std::pair<std::size_t, CreepStrainLoad>> per_bar);
  /// Adds the in-span terms to the increment solved from `loads` (one bar per model bar).
  void complete(CaseState& increment) const;
};

/// @brief The concrete stress at a tendon's level, tension positive:
/// σ(ξ) = E (N/EA − e(ξ) Mz/EIz) on the parabolic profile e(ξ); read at mid-span for a
/// bonded tendon, averaged over the length by three-point Gauss–Legendre for an unbonded
/// one. EA = 0 drops the axial term, EIz = 0 the bending term.
double concrete_stress_at_tendon(double e, double ea, double eiz, const BarState& bar,
                                 double e_start, double e_mid, double e_end, bool bonded);

}  // namespace ksn::analysis
