// The linear kernel of the fire loop: the working model's single load case, solved and
// recovered as the static pipeline does it, with its solution refined once against a residual
// formed in extended precision.
#pragma once

#include <array>
#include <expected>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/model/model.hpp"

namespace ksn::fire::detail {

/// The solved case, and per bar (model bar order) the rounding its internal forces N, Mz and My
/// carry: that of the sums its end forces are formed from, Σ|k|·|d| over its local stiffness
/// and end displacements with its end loads, which no refinement of the displacements gets
/// under.
struct KernelSolution {
  analysis::CaseResults case_results;
  std::vector<std::array<double, 3>> rounding;
};

/// Solves the single load case of `model`. A fine mesh makes the stiffness ill-conditioned, and
/// a bar's end forces, differences of nodal displacements far larger than its own deformation,
/// inherit the solve's forward error (a simply supported beam of 800 bars has its moments some
/// 1e-6 off statics); refinement steps on the out-of-balance of the bars' own end forces,
/// summed in extended precision, bring them down to `rounding`.
std::expected<KernelSolution, analysis::AnalysisError> solve_kernel(const model::Model& model);

}  // namespace ksn::fire::detail
