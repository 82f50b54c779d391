// Dynamic force histories over the free DOFs, one vector per sample (sample k at time k dt):
// a ground acceleration, a sine on one DOF, and a convoy of axles and loaded blocks moving
// at constant speed along a deck path.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

using ForceHistory = std::vector<std::vector<double>>;

/// @brief F_k = -(M r_dir) a_g,k for each accelerogram value, r_dir the rigid-body influence
/// vector of global direction `dir` (rotations about the global origin), M the consistent bar
/// mass plus the lumped `nodal_masses` (as `modal_analysis` and `time_integrate` add them).
/// @return the history, or "seismic_force_history dir={} must be a global direction in 0..5"
/// (checked first), or the model's validation and assembly failures, or a nodal mass's refusal.
/// Throws memory::NoRoom, before the first row is made, when one row per sample cannot be held.
std::expected<ForceHistory, AnalysisError> seismic_force_history(const model::Model& model, std::uint64_t dir,
                                                                 std::span<const double> accel,
                                                                 std::span<const NodalMass> nodal_masses = {});

/// @brief nsteps + 1 samples holding amplitude sin(k (omega dt)) at the equation of (node, comp).
/// Refuses comp >= 6 first, then validation and numbering failures, an unknown node, a
/// blocked DOF and a dt that is not finite and > 0. Throws memory::NoRoom when nsteps + 1
/// samples cannot be held.
std::expected<ForceHistory, AnalysisError> harmonic_force_history(const model::Model& model, model::Id node,
                                                                  std::uint64_t comp, double amplitude, double omega,
                                                                  double dt, std::uint64_t nsteps);

/// A point load of a convoy: (offset ahead of the reference point, load).
using ConvoyAxle = std::pair<double, double>;
/// A uniformly loaded block of a convoy: (start, length, total).
using ConvoyBlock = std::array<double, 3>;

/// @brief nsteps + 1 samples of a convoy whose reference point stands at r0 + k (speed dt) at
/// step k, lumped on the path's stations in component `comp`: an axle linearly between its two
/// bracketing stations, a block on every station by the overlap of the block with the station's
/// tributary length (half-way to each neighbour, the path's ends closing the end stations), so
/// that the stations carry exactly the block's load on the path; shares on blocked DOFs are
/// dropped. r0 places the reference point: for the whole convoy to enter from off the path, r0
/// must not exceed s_first - max(offsets, block ends), whatever the sign of the offsets.
///
/// Refuses, in order: comp >= 6, cable elements, validation and numbering failures, a path node
/// the model lacks ("moving_convoy_force_history: missing node {}"), stations not strictly
/// ascending in s. Throws memory::NoRoom when nsteps + 1 samples cannot be held.
/// @param[in] path (node id, arc length s) stations in path order
std::expected<ForceHistory, AnalysisError> moving_convoy_force_history(
    const model::Model& model, std::span<const std::pair<model::Id, double>> path,
    std::span<const ConvoyAxle> axles, std::span<const ConvoyBlock> blocks, double speed, std::uint64_t comp,
    double r0, double dt, std::uint64_t nsteps);

/// The rows of `moving_convoy_force_history`, made one at a time: for a caller that reads each
/// row once (a sweep integrating speed after speed) and need not hold the history.
class ConvoyForceRows {
 public:
  /// One station of the deck path: its arc length and its equation in the loaded component.
  struct PathStation {
    double s = 0.0;
    std::optional<std::size_t> equation;
  };

  /// The checks of `moving_convoy_force_history`, in its order and with its texts.
  static std::expected<ConvoyForceRows, AnalysisError> prepare(const model::Model& model,
                                                               std::span<const std::pair<model::Id, double>> path,
                                                               std::span<const ConvoyAxle> axles,
                                                               std::span<const ConvoyBlock> blocks, double speed,
                                                               std::uint64_t comp, double r0, double dt);
  /// Row `k` of the history, bit for bit.
  std::vector<double> row(std::uint64_t k) const;
  /// The nsteps + 1 rows of the history at once. Throws memory::NoRoom when they cannot be held.
  ForceHistory history(std::uint64_t nsteps) const;
  /// The free DOFs of each row.
  std::size_t n_free() const { return n_free_; }

 private:
  std::vector<PathStation> stations_;
  std::vector<ConvoyAxle> axles_;
  std::vector<ConvoyBlock> blocks_;
  double advance_ = 0.0;
  double r0_ = 0.0;
  std::size_t n_free_ = 0;
};

}  // namespace ksn::analysis
