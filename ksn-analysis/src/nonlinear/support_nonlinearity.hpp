// Pieces shared by the nonlinear support and soil drivers: the refusal of cable elements,
// the reaction clamp, DOF names and option checks, the non-superposable marking, and the
// per-case loop of the fixed-point drivers.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/analysis/single_case.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis::nonlinear {

/// What would lift the refusal of cable elements by a nonlinear support driver.
inline constexpr const char* kCablesLiftedBy =
    "rejected by design (nested nonlinear loops; a unified outer Newton "
    "is a later item)";

/// The refusal of cable elements by `driver`.
inline AnalysisError cables_rejected(const char* driver) {
  return AnalysisError(AnalysisError::CablesRejected{driver, kCablesLiftedBy});
}

/// lo when lo > x, else x; then hi when hi is below that value.
inline double clamp_between(double x, double lo, double hi) {
  const double low = lo > x ? lo : x;
  return hi < low ? hi : low;
}

/// `held` raised to |v|, a NaN ignored.
inline double max_ignoring_nan(double held, double v) { return v > held ? v : held; }

/// "dx", "dy", "dz", "rx", "ry" or "rz" for DOF 0..5.
inline std::string_view dof_name(std::size_t dof) {
  static constexpr std::string_view kNames[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};
  return dof < 6 ? kNames[dof] : std::string_view("?");
}

/// True when DOF 0..5 is not carried under `option` (Plane keeps ux, uy, rz; Grill keeps
/// uz, rx, ry).
inline bool dof_inactive(model::AnalysisOption option, std::size_t dof) {
  switch (option) {
    case model::AnalysisOption::Plane:
      return dof == 2 || dof == 3 || dof == 4;
    case model::AnalysisOption::Grill:
      return dof == 0 || dof == 1 || dof == 5;
    default:
      return false;
  }
}

/// An unsupported-feature refusal carried as a model error.
inline AnalysisError unsupported(std::string text) {
  return AnalysisError(model::ModelError{model::ModelError::Unsupported{std::move(text)}});
}

/// The six values of a node in its support frame (F_frame = Sᵀ F_global), or as they are.
inline std::array<double, 6> to_frame(const std::optional<elements::Mat6>& frame,
                                      std::span<const double> global) {
  std::array<double, 6> out{};
  for (std::size_t r = 0; r < 6; ++r) {
    if (!frame) {
      out[r] = global[r];
      continue;
    }
    double sum = 0.0;
    for (std::size_t c = 0; c < 6; ++c) sum += (*frame)(c, r) * global[c];
    out[r] = sum;
  }
  return out;
}

/// The six values of a node in global axes from those in its support frame (S F_frame).
inline std::array<double, 6> to_global(const std::optional<elements::Mat6>& frame,
                                       const std::array<double, 6>& local) {
  if (!frame) return local;
  std::array<double, 6> out{};
  for (std::size_t r = 0; r < 6; ++r) {
    double sum = 0.0;
    for (std::size_t c = 0; c < 6; ++c) sum += (*frame)(r, c) * local[c];
    out[r] = sum;
  }
  return out;
}

/// Flags every state as produced by a nonlinear driver.
inline void mark_non_superposable(Results& results) {
  for (CaseResults& c : results.cases) c.non_superposable = true;
}

/// Converges every load case of `model` with `converge(load_case)`, which returns the
/// converged loads and solution (`loads`, `solution`) or an error, recovers each case on
/// `sys` in case order and marks the states non-superposable; the first error wins.
template <class Converge>
std::expected<Results, AnalysisError> converge_all_cases(const PreparedSystem& sys,
                                                         const model::Model& model,
                                                         Converge&& converge) {
  std::vector<CaseResults> cases;
  cases.reserve(model.load_cases.size());
  for (const model::LoadCase& lc : model.load_cases) {
    auto done = converge(lc);
    if (!done) return std::unexpected(std::move(done.error()));
    auto recovered = recover_single_case(sys, model, done->loads, std::move(done->solution));
    if (!recovered) return std::unexpected(std::move(recovered.error()));
    cases.push_back(std::move(*recovered));
  }
  Results out(std::move(cases), model.nodes, model.bars);
  mark_non_superposable(out);
  return out;
}

}  // namespace ksn::analysis::nonlinear
