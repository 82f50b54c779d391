// The fire loop's linear solve, refined against its bars' own end forces in extended precision.
#include "fire_kernel.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/bed_share.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/analysis/single_case.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fire::detail {

namespace {

using Wide = long double;
using WideVec12 = std::array<Wide, 12>;

// Units of rounding of a bar's internal forces: those of the sums of its recovery.
constexpr double kRoundingUnits = 16.0;

// Correction steps: the assembled stiffness the corrections are solved with differs from the
// bars' own by rounding, so each step leaves a cond(K)·eps share of the error before it.
constexpr int kRefinements = 2;

// The forces the bars put on their nodes at the global displacements `u_full`, summed in
// extended precision, each bar's as recovery forms them: its end displacements through its
// end-offset link and frame, its local stiffness (a bed adds its share in double), and back.
std::vector<Wide> nodal_forces(const analysis::PreparedSystem& sys, const std::vector<double>& u_full) {
  std::vector<Wide> h(u_full.size(), 0.0L);
  for (const assembly::BarElement& el : sys.elements) {
    const std::size_t a = 6 * el.node_or;
    const std::size_t b = 6 * el.node_ex;
    WideVec12 g{};
    for (std::size_t k = 0; k < 6; ++k) {
      g[k] = u_full[a + k];
      g[6 + k] = u_full[b + k];
    }
    if (el.ecc_link) {
      WideVec12 linked{};
      for (std::size_t i = 0; i < 12; ++i) {
        for (std::size_t j = 0; j < 12; ++j) linked[i] += static_cast<Wide>((*el.ecc_link)(i, j)) * g[j];
      }
      g = linked;
    }
    const elements::Mat3 rot = el.frame.rotation();
    WideVec12 d{};
    for (std::size_t blk = 0; blk < 4; ++blk) {
      for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) d[3 * blk + i] += static_cast<Wide>(rot(i, j)) * g[3 * blk + j];
      }
    }
    WideVec12 f{};
    for (std::size_t i = 0; i < 12; ++i) {
      for (std::size_t j = 0; j < 12; ++j) f[i] += static_cast<Wide>(el.k_local(i, j)) * d[j];
    }
    if (el.bed) {
      elements::Vec12 d_double{};
      for (std::size_t i = 0; i < 12; ++i) d_double[i] = static_cast<double>(d[i]);
      const elements::Vec12 bed = analysis::bed_end_forces(*el.bed, d_double);
      for (std::size_t i = 0; i < 12; ++i) f[i] += bed[i];
    }
    WideVec12 fg{};
    for (std::size_t blk = 0; blk < 4; ++blk) {
      for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) fg[3 * blk + i] += static_cast<Wide>(rot(j, i)) * f[3 * blk + j];
      }
    }
    if (el.ecc_link) {
      WideVec12 back{};
      for (std::size_t i = 0; i < 12; ++i) {
        for (std::size_t j = 0; j < 12; ++j) back[i] += static_cast<Wide>((*el.ecc_link)(j, i)) * fg[j];
      }
      fg = back;
    }
    for (std::size_t k = 0; k < 6; ++k) {
      h[a + k] += fg[k];
      h[b + k] += fg[6 + k];
    }
  }
  return h;
}

// The out-of-balance of the solution on every equation, in its node's support frame: the
// applied loads less the bars' nodal forces and the springs' forces. Displacements imposed on
// blocked DOFs enter through the bars' forces, so the applied loads are the uncorrected ones.
std::vector<double> out_of_balance(const analysis::PreparedSystem& sys, const analysis::SingleCaseSolution& s) {
  const assembly::DofMap& dofs = sys.dof_map;
  const std::vector<Wide> h = nodal_forces(sys, s.u_full);
  std::vector<Wide> r(dofs.n_free, 0.0L);
  std::vector<Wide> u_frame(s.u_full.begin(), s.u_full.end());
  for (std::size_t p = 0; p < sys.frames.size(); ++p) {
    std::array<Wide, 6> out{}, u{};
    for (std::size_t k = 0; k < 6; ++k) out[k] = static_cast<Wide>(s.loads.full[6 * p + k]) - h[6 * p + k];
    if (const auto& frame = sys.frames[p]) {
      // F_frame = Sᵀ·F_global, u_frame = Sᵀ·u_global.
      std::array<Wide, 6> turned{};
      for (std::size_t i = 0; i < 6; ++i) {
        for (std::size_t j = 0; j < 6; ++j) {
          turned[i] += static_cast<Wide>((*frame)(j, i)) * out[j];
          u[i] += static_cast<Wide>((*frame)(j, i)) * static_cast<Wide>(s.u_full[6 * p + j]);
        }
      }
      out = turned;
      for (std::size_t k = 0; k < 6; ++k) u_frame[6 * p + k] = u[k];
    }
    for (std::size_t k = 0; k < 6; ++k) {
      if (const auto e = dofs.eq[6 * p + k]) r[*e] = out[k];
    }
  }
  for (const solver::Triplet& t : sys.spring_triplets) {
    if (const auto e = dofs.eq[t.row]) r[*e] -= static_cast<Wide>(t.value) * u_frame[t.col];
  }
  std::vector<double> out(dofs.n_free);
  for (std::size_t e = 0; e < out.size(); ++e) out[e] = static_cast<double>(r[e]);
  return out;
}

// Solution steps x += K⁻¹·r on the out-of-balance r of the bars' own end forces, summed in
// extended precision. The end forces are differences of nodal displacements many times larger
// than a bar's deformation, and the assembled stiffness balances them only to its rounding:
// on a fine mesh the solve's x is one of many that balance the system to rounding, whose bar
// forces stray from statics by that rounding carried over the whole structure. The steps take
// x to the one the bars' own forces balance. A step that is not finite is not taken.
void refine(const analysis::PreparedSystem& sys, analysis::SingleCaseSolution& s) {
  const std::size_t n = sys.dof_map.n_free;
  double* x = s.solution.data();
  for (int step = 0; step < kRefinements; ++step) {
    poll_interrupt();
    std::vector<double> d = out_of_balance(sys, s);
    sys.factor.solve(d.data(), n, 1);
    for (double v : d) {
      if (!std::isfinite(v)) return;
    }
    for (std::size_t i = 0; i < n; ++i) x[i] += d[i];
    s.u_full = analysis::expand_solution(sys.dof_map, sys.frames, std::span<const double>(x, n), s.loads.imposed);
  }
}

// Each bar's local end displacements, as recovery forms them, and from them the rounding of
// its internal forces: an end force sums |k_ij·d_j| and its end load, a moment along the bar
// adds the shear times the length.
std::vector<std::array<double, 3>> force_rounding(const analysis::PreparedSystem& sys,
                                                  const analysis::SingleCaseSolution& s) {
  std::vector<std::array<double, 3>> out(s.loads.bar_loads.size());
  for (const assembly::BarElement& el : sys.elements) {
    elements::Vec12 g{};
    std::copy_n(s.u_full.begin() + static_cast<std::ptrdiff_t>(6 * el.node_or), 6, g.begin());
    std::copy_n(s.u_full.begin() + static_cast<std::ptrdiff_t>(6 * el.node_ex), 6, g.begin() + 6);
    const elements::Vec12 d = analysis::bar_end_forces(el, g).d_local;
    std::array<double, 12> reach{};
    for (std::size_t i = 0; i < 12; ++i) {
      for (std::size_t j = 0; j < 12; ++j) reach[i] += std::abs(el.k_local(i, j) * d[j]);
      if (el.bar < s.loads.bar_loads.size()) reach[i] += std::abs(s.loads.bar_loads[el.bar][i]);
    }
    const double l = el.frame.length;
    const double scale = kRoundingUnits * DBL_EPSILON;
    if (el.bar >= out.size()) continue;
    out[el.bar] = {scale * std::max(reach[0], reach[6]),
                   scale * (std::max(reach[5], reach[11]) + l * std::max(reach[1], reach[7])),
                   scale * (std::max(reach[4], reach[10]) + l * std::max(reach[2], reach[8]))};
  }
  return out;
}

}  // namespace

std::expected<KernelSolution, analysis::AnalysisError> solve_kernel(const model::Model& model) {
  auto index = model.validate();
  if (!index) return std::unexpected(analysis::AnalysisError(std::move(index.error())));
  auto sys = analysis::prepare_linear_system(model, std::move(*index));
  if (!sys) return std::unexpected(std::move(sys.error()));
  const model::LoadCase& load_case = model.load_cases.front();
  auto solution = analysis::solve_single_case(*sys, load_case);
  if (!solution) return std::unexpected(std::move(solution.error()));
  refine(*sys, *solution);
  std::vector<std::array<double, 3>> rounding = force_rounding(*sys, *solution);
  auto recovered = analysis::recover_single_case(*sys, model, load_case, std::move(*solution));
  if (!recovered) return std::unexpected(std::move(recovered.error()));
  return KernelSolution{std::move(*recovered), std::move(rounding)};
}

}  // namespace ksn::fire::detail
