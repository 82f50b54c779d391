// The outcome of a full modal analysis: every mode of the free DOFs with its mass-normalised
// shape, frequency and seismic participation in the six global directions, and the queries
// scripts ask of it (mode selections, mean damping, missing mass).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ksn/analysis/dense_eigen.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/records.hpp"

namespace ksn::analysis {

/// 2 pi, as the frequency and period conventions write it.
inline constexpr double kTwoPi = 6.283185307179586;

/// Six values indexed by global direction: X, Y, Z, then rotations about X, Y, Z through the
/// global origin.
using DirectionValues = std::array<double, 6>;

/// @brief One natural mode.
struct ModalMode {
  /// Full layout (six per node, node order), 0 on constrained DOFs; phi^T M phi = 1.
  std::vector<double> shape;
  /// Angular frequency, rad/s: sqrt(lambda) for lambda > 0, else 0.
  double omega = 0.0;
  /// omega / 2 pi, Hz.
  double frequency = 0.0;
  /// 2 pi / omega, s; +inf when omega <= 1e-12.
  double period = 0.0;
  /// Gamma_d = phi^T M r_d.
  DirectionValues participation{};
  /// Gamma_d^2 (the modal mass is 1).
  DirectionValues effective_mass{};
  /// Gamma_d^2 / total_mass[d] where total_mass[d] > 0, else 0.
  DirectionValues mass_ratio{};
};

/// @brief All modes of one analysis, ascending in omega.
struct ModalResult {
  std::vector<ModalMode> modes;
  /// Entry i: the running sum of `mass_ratio` over modes 0..i.
  std::vector<DirectionValues> cumulative_ratio;
  /// r_d^T M r_d: kg for translations, kg m^2 about the global axes for rotations.
  DirectionValues total_mass{};
};

/// @brief omega of an eigenvalue: sqrt(lambda) when lambda > 0, else 0 (also for NaN).
double angular_frequency(double lambda);

/// @brief omega of each eigenvalue in order (`angular_frequency`).
std::vector<double> angular_frequencies(std::span<const double> lambdas);

/// @brief The `omega` of each mode in order.
std::vector<double> mode_angular_frequencies(std::span<const ModalMode> modes);

/// @brief Rigid-body influence vector of direction d over the free DOFs: unit translation
/// for d < 3, rotation u = e_d x p about the global axis through the origin for d >= 3,
/// written in each node's DOF axes: at a node with a support frame S the free DOFs are
/// frame components, so the ground motion enters as S^T u (a guided bearing at angle alpha
/// takes cos(alpha) of an X motion along its guide).
/// @param[in] nodes the model's nodes, in the order the DOF map numbers them
/// @param[in] frames the support frame of each node (`assembly::support_frames`), or empty
///   when no node has one
/// @param[in] d direction 0..5
std::vector<double> direction_influence_vector(std::span<const model::Node> nodes, const assembly::DofMap& dofs,
                                               const assembly::SupportFrames& frames, std::size_t d);

/// @brief Fills the modal result from the eigenpairs of K phi = lambda M phi.
/// @param[in] frames the support frames the matrices are written in (empty: none)
/// @param[in] m the free-DOF mass matrix of the eigenproblem (read in full)
/// @param[in] pairs ascending eigenvalues with M-orthonormal vectors (columns)
ModalResult assemble_modal_result(std::span<const model::Node> nodes, const assembly::DofMap& dofs,
                                  const assembly::SupportFrames& frames, DenseView m, const EigenPairs& pairs);

/// A cumulative ratio within this of its target reaches it: a complete set of modes sums to 1
/// only to rounding, which differs between BLAS kernels, and a count that turned on it would too.
inline constexpr double kRatioReachedSlack = 1e-9;

/// @brief Least n such that, for any listed direction 0..5 (in list order), the cumulative
/// ratio after mode n reaches `target` (less `kRatioReachedSlack`); the mode count when none
/// does; 0 without modes.
std::size_t select_modes_by_ratio(const ModalResult& r, std::span<const std::uint64_t> directions, double target);

/// @brief Least n at which every listed direction 0..5 with total mass > 0 reaches `target`
/// (less `kRatioReachedSlack`; NaN fails); 0 when no direction counts, the mode count when never.
std::size_t select_modes_each_direction(const ModalResult& r, std::span<const std::uint64_t> directions,
                                        double target);

/// @brief Number of leading modes with frequency <= f_max (stopping at the first that is not).
std::size_t select_modes_by_frequency(const ModalResult& r, double f_max);

/// @brief Effective-mass-weighted mean of per-mode damping ratios in direction d over the
/// first min(modes, ratios) modes; the plain mean when the weights do not sum to > 0;
/// 0 for d > 5 or nothing to average.
double average_modal_damping(const ModalResult& r, std::span<const double> ratios, std::uint64_t d);

/// @brief max(0, total_mass[d] - sum of the effective masses), a NaN giving 0.
double missing_mass(const ModalResult& r, std::size_t d);

}  // namespace ksn::analysis
