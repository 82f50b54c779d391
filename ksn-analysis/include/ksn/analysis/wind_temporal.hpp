// Time-domain buffeting response: synthesised turbulence at one station per bar with an
// aerodynamic section, quasi-steady forces lumped on the bar ends, direct integration with
// Rayleigh damping, and per-DOF statistics about the mean-wind static response.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/time_integration.hpp"
#include "ksn/analysis/wind_field.hpp"
#include "ksn/analysis/wind_loadcase.hpp"
#include "ksn/analysis/wind_spectra.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// Synthesis cut-off and intervals, Rayleigh coefficients and the integrator.
struct TemporalWindOptions {
  double n_up = 0.0;
  std::uint64_t n_freq = 0;
  double rayleigh_alpha = 0.0;
  double rayleigh_beta = 0.0;
  NewmarkScheme scheme;
};

/// Per-DOF statistics (6 entries per node, node order).
struct WindTimeResult : NodeDofLayout {
  std::vector<double> frequencies;
  std::vector<double> mean;
  std::vector<double> rms;
  std::vector<double> fluct_max;
  std::vector<double> fluct_min;
  std::vector<double> extreme_max;
  std::vector<double> extreme_min;
  double dt = 0.0;
  std::uint64_t n_steps = 0;
};

/// The temporal buffeting response; the same inputs give the same result on any number of
/// threads. The structure's mass is the consistent bar mass plus the lumped `nodal_masses` (as
/// `modal_analysis` adds them; a node the model lacks or a non-finite entry fails the
/// integration). Throws std::bad_alloc up front when the histories or forces cannot be held.
std::expected<WindTimeResult, WindError> temporal_wind(const model::Model& model, const TurbulenceField& turbulence,
                                                       const WindField& wind, std::uint64_t seed, double dt,
                                                       std::uint64_t n_steps, const TemporalWindOptions& options,
                                                       std::span<const NodalMass> nodal_masses = {});

}  // namespace ksn::analysis
