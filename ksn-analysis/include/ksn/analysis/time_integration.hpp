// Direct step-by-step integration of M a + C v + K u = F(t) over the free DOFs by the
// Newmark family with the HHT-alpha extension, on dense matrices with Rayleigh damping; the
// scheme keywords shared by every integrating driver.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/dense_eigen.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// @brief An unknown scheme keyword ("unknown scheme '{lowered}'"), or an HHT alpha outside
/// [-1/3, 0] (`alpha_out_of_range`).
struct SchemeError {
  std::string word;
  /// The refused HHT alpha, when that is the fault.
  bool alpha_out_of_range = false;
  double alpha = 0.0;
  std::string message() const;
};

/// HHT alpha's range: within it the scheme is unconditionally stable and second-order accurate;
/// above 0 it amplifies every mode and below -1/3 it loses both properties.
inline constexpr double kHhtAlphaMin = -1.0 / 3.0;
inline constexpr double kHhtAlphaMax = 0.0;

/// @brief Parameters of one integration scheme.
struct NewmarkScheme {
  /// Newmark gamma (velocity weight).
  double gamma = 0.5;
  /// Newmark beta (displacement weight).
  double beta = 0.25;
  /// HHT alpha; 0 for the plain Newmark members.
  double alpha = 0.0;

  /// @brief "average" / "average_acceleration" (1/2, 1/4, 0), "linear" / "linear_acceleration"
  /// (1/2, 1/6, 0) or "hht" (0.5 (1 - 2 alpha), 0.25 (1 - alpha)^2, alpha), matched after ASCII
  /// lowercasing without trimming; `alpha` is used by "hht" only, which refuses it outside
  /// [-1/3, 0] (NaN included).
  static std::expected<NewmarkScheme, SchemeError> from_keyword(std::string_view scheme, double alpha);
};

/// @brief Histories of one direct integration: sample 0 is the initial state, sample k + 1
/// the state after step k; vectors in the free-DOF numbering.
struct TimeHistoryResult {
  std::vector<std::vector<double>> displacements;
  std::vector<std::vector<double>> velocities;
  std::vector<std::vector<double>> accelerations;
  /// 1/2 (u^T K u + v^T M v) at every sample.
  std::vector<double> energy;
  double dt = 0.0;
};

/// @brief 1/2 (u^T K u + v^T M v), each product `dense_matvec` then an ascending dot product.
double mechanical_energy(DenseView k, DenseView m, std::span<const double> u, std::span<const double> v);

/// What the time-history refusal of cable elements names as lifting it.
inline constexpr const char* kDynamicCablesLiftedBy =
    "linear/dynamic consumption of the K_comb surrogate with a cable_regime stamp";

/// @brief Integrates the free-DOF force history `force` (row k at time k dt) from (u0, v0)
/// (empty: zero) with C = rayleigh_alpha M + rayleigh_beta K, the effective matrix factored once.
/// M is the consistent bar mass plus the lumped `nodal_masses` (as `modal_analysis` adds them),
/// so the history and the modes of one model share one mass.
///
/// Checks in order: cable elements, dt (finite and > 0), the scheme (finite gamma and beta, alpha
/// in [-1/3, 0]), validation and assembly, the nodal masses (a node the model lacks, a non-finite
/// or negative entry), the lengths of
/// u0, v0 and every force row ("time_integrate: {name} has {length} entries, expected {n} free
/// DOFs"), the Rayleigh coefficients, then the values of u0, v0 and the force rows (each finite,
/// a non-finite one named by its step and free DOF), the factor of M, the effective matrix (finite:
/// a dt or a damping so large that it overflows is refused naming them), then its factor. A state
/// that turns non-finite while stepping (a negative damping grown past the largest double) is
/// refused naming the step and its time, never returned as a history. The four histories are
/// sized before anything is computed: memory::NoRoom, naming the sample count, when the process
/// cannot hold them.
/// @return max(rows, 1) samples
std::expected<TimeHistoryResult, AnalysisError> time_integrate(const model::Model& model, double dt,
                                                               std::span<const std::vector<double>> force,
                                                               std::span<const double> u0, std::span<const double> v0,
                                                               double rayleigh_alpha, double rayleigh_beta,
                                                               const NewmarkScheme& scheme,
                                                               std::span<const NodalMass> nodal_masses = {});

/// Writes force row `k` (the load at time k dt over the free DOFs) into `row`, resizing it.
using ForceRowSource = std::function<void(std::size_t k, std::vector<double>& row)>;

/// The dense K and M of an integration, for a sink that derives quantities from the states.
struct IntegrationMatrices {
  DenseView k;
  DenseView m;
};

/// Takes sample `k` (0: the initial state) of an integration: displacements, velocities and
/// accelerations over the free DOFs, valid during the call only.
using SampleSink = std::function<void(std::size_t k, const IntegrationMatrices& matrices, std::span<const double> u,
                                      std::span<const double> v, std::span<const double> a)>;

/// @brief `time_integrate` on `rows` force rows made on demand by `force` (each made once per
/// check and once when its step reads it), each sample handed to `sink` instead of kept: what
/// it holds does not grow with the step count. Same checks in the same order with the same
/// texts, and the same states bit for bit.
std::expected<void, AnalysisError> time_integrate_streamed(const model::Model& model, double dt, std::size_t rows,
                                                         const ForceRowSource& force, std::span<const double> u0,
                                                         std::span<const double> v0, double rayleigh_alpha,
                                                         double rayleigh_beta, const NewmarkScheme& scheme,
                                                         std::span<const NodalMass> nodal_masses,
                                                         const SampleSink& sink);

}  // namespace ksn::analysis
