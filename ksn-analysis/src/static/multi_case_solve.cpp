// The multi-column solve of many load cases against one factor, with the residual test
// and the single refinement step of each case.
#include "ksn/analysis/multi_case_solve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <stdexcept>
#include <unordered_map>

#include "equation_place.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {
namespace {

/// The diagonal scaling D = diag(K)^-1/2 of a stiffness and the infinity norm of DKD. A change
/// of units scales each DOF's row and column of K by a factor of its own: DKD, D·F and D^-1·u
/// do not change with it, so a residual measured on them does not either.
struct Equilibration {
  std::vector<double> d;
  double scaled_norm = 0.0;
};

Equilibration equilibration(const solver::CscMatrix& k) {
  const std::size_t n = k.ncols();
  const auto cols = k.col_ptrs();
  const auto rows = k.row_indices();
  const auto values = k.values();
  Equilibration e{std::vector<double>(n, 0.0), 0.0};
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t p = cols[j]; p < cols[j + 1]; ++p) {
      if (rows[p] == j && values[p] > 0.0) e.d[j] = 1.0 / std::sqrt(values[p]);
    }
  }
  std::vector<double> row_sum(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t p = cols[j]; p < cols[j + 1]; ++p) {
      row_sum[rows[p]] += std::fabs(values[p]) * e.d[rows[p]] * e.d[j];
    }
  }
  for (double r : row_sum) e.scaled_norm = std::max(e.scaled_norm, r);
  return e;
}

/// Normwise backward error of x on the equilibrated system:
/// ‖D(F − Kx)‖∞ / (‖DKD‖∞ ‖D^-1 x‖∞ + ‖DF‖∞), with y = Kx and F zero past its first `m`
/// entries. A backward-stable factorisation gives a few units of rounding whatever the
/// conditioning, so only a factor that does not solve the model's own K exceeds it. NaN when
/// an entry is NaN.
double backward_error(const Equilibration& e, std::span<const double> rhs, std::span<const double> x,
                      std::span<const double> y, std::size_t m) {
  double r = 0.0, u = 0.0, f = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double fi = i < m ? rhs[i] : 0.0;
    const double ri = std::fabs((fi - y[i]) * e.d[i]);
    if (std::isnan(ri) || std::isnan(x[i])) return std::numeric_limits<double>::quiet_NaN();
    r = std::max(r, ri);
    if (e.d[i] > 0.0) u = std::max(u, std::fabs(x[i]) / e.d[i]);
    f = std::max(f, std::fabs(fi * e.d[i]));
  }
  return r / (e.scaled_norm * u + f);
}

/// Equation of the largest scaled residual |D(F − y)| (the first of equal ones), or absent
/// when every entry is zero; a NaN entry is taken at once.
std::optional<std::size_t> largest_residual(const Equilibration& e, std::span<const double> rhs,
                                            std::span<const double> y, std::size_t m) {
  std::optional<std::size_t> at;
  double largest = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double d = std::fabs(((i < m ? rhs[i] : 0.0) - y[i]) * e.d[i]);
    if (std::isnan(d)) return i;
    if (d > largest) largest = d, at = i;
  }
  return at;
}

AnalysisError near_singular(const PreparedSystem& sys, const model::LoadCase& load_case, double residual,
                            std::optional<std::size_t> equation) {
  return AnalysisError(solver::SolverError{solver::SolverError::NearSingular{
      text::format("load case {}: backward error \u2016D(K\u00b7u \u2212 F)\u2016/(\u2016DKD\u2016\u2016D\u207b\u00b9u\u2016 "
                   "+ \u2016DF\u2016) = {} with D = diag(K)^-1/2 (after one refinement step); the model is near-singular \u2014 check for a near-mechanism or "
                   "under-restrained DOF",
                   load_case.id, text::exp_form(residual, 2)),
      equation ? equation_place(sys.dof_map, sys.index, *equation) : std::string()}});
}

/// The residual test of one case against the stiffness's equilibration `e`, shared by the cases.
std::expected<std::optional<std::vector<double>>, AnalysisError> check_residual(
    const PreparedSystem& sys, const Equilibration& e, const model::LoadCase& load_case, std::span<const double> rhs,
    std::span<const double> x) {
  // An all-zero right-hand side has the zero solution; there is nothing to measure against.
  if (std::all_of(rhs.begin(), rhs.end(), [](double f) { return f == 0.0; })) {
    return std::optional<std::vector<double>>{};
  }
  const std::size_t n = sys.dof_map.n_free;
  const std::size_t m = std::min(n, rhs.size());
  std::vector<double> y(n);
  sparse_matvec(sys.stiffness, x, y);
  if (backward_error(e, rhs, x, y, m) <= kResidualTolerance) {
    return std::optional<std::vector<double>>{};
  }
  std::vector<double> refined(n, 0.0);
  for (std::size_t i = 0; i < m; ++i) refined[i] = rhs[i] - y[i];
  sys.factor.solve(refined.data(), n, 1);
  for (std::size_t i = 0; i < n; ++i) refined[i] = x[i] + refined[i];
  sparse_matvec(sys.stiffness, refined, y);
  const double r1 = backward_error(e, rhs, refined, y, m);
  if (r1 > kResidualTolerance || std::isnan(r1)) {
    return std::unexpected(near_singular(sys, load_case, r1, largest_residual(e, rhs, y, m)));
  }
  return std::optional<std::vector<double>>(std::move(refined));
}

}  // namespace

std::vector<std::expected<assembly::CaseLoads, assembly::AssemblyError>> par_case_load_vectors(
    const PreparedSystem& sys, std::span<const model::LoadCase> cases) {
  return pool::par_map(cases.size(), 1, [&](std::size_t j) {
    return assembly::assemble_load_vector(cases[j].loads, sys.index, sys.elements, sys.dof_map,
                                          sys.frames);
  });
}

void apply_imposed_displacements(std::span<const solver::Triplet> springs,
                                 std::span<const std::optional<std::size_t>> eq,
                                 std::span<const std::pair<std::size_t, double>> imposed,
                                 std::span<double> free) {
  if (springs.empty() || imposed.empty()) return;
  // The last imposed value of a DOF is the one that counts.
  std::unordered_map<std::size_t, double> value_of;
  for (const auto& [i, v] : imposed) value_of.insert_or_assign(i, v);
  for (const solver::Triplet& t : springs) {
    if (t.value == 0.0) continue;
    if (t.row >= eq.size()) throw std::logic_error("spring triplet row outside the DOF layout");
    const std::optional<std::size_t> e = eq[t.row];
    if (!e) continue;
    const auto hit = value_of.find(t.col);
    if (hit == value_of.end()) continue;
    if (*e >= free.size()) throw std::logic_error("equation outside the right-hand side");
    free[*e] = free[*e] - t.value * hit->second;
  }
}

void sparse_matvec(const solver::CscMatrix& a, std::span<const double> x, std::span<double> y) {
  a.multiply(x, y);
}

std::expected<std::optional<std::vector<double>>, AnalysisError> check_case_residual(
    const PreparedSystem& sys, const model::LoadCase& load_case, std::span<const double> rhs,
    std::span<const double> x) {
  return check_residual(sys, equilibration(sys.stiffness), load_case, rhs, x);
}

std::vector<std::expected<std::optional<std::vector<double>>, AnalysisError>> par_case_residuals(
    const PreparedSystem& sys, std::span<const model::LoadCase> cases,
    std::span<const std::vector<double>> rhs, const SolutionBlock& block) {
  const auto rows = static_cast<std::size_t>(block.rows());
  const Equilibration e = equilibration(sys.stiffness);
  return pool::par_map(cases.size(), 1, [&](std::size_t j) {
    poll_interrupt();
    const std::span<const double> x(block.col(static_cast<Eigen::Index>(j)).data(), rows);
    return check_residual(sys, e, cases[j], rhs[j], x);
  });
}

std::expected<void, AnalysisError> check_case_residuals(const PreparedSystem& sys,
                                                        std::span<const model::LoadCase> cases,
                                                        std::span<const std::vector<double>> rhs,
                                                        SolutionBlock& block) {
  if (cases.empty()) return {};
  auto outcomes = par_case_residuals(sys, cases, rhs, block);
  for (std::size_t j = 0; j < outcomes.size(); ++j) {
    if (!outcomes[j]) return std::unexpected(std::move(outcomes[j].error()));
    if (const auto& refined = *outcomes[j]) {
      std::copy(refined->begin(), refined->end(), block.col(static_cast<Eigen::Index>(j)).data());
    }
  }
  return {};
}

std::expected<SolutionBlock, AnalysisError> solve_packed_cases(
    const PreparedSystem& sys, std::span<const model::LoadCase> cases,
    std::span<const std::vector<double>> free) {
  const std::size_t n = sys.dof_map.n_free;
  const std::size_t k = cases.size();
  if (free.size() != k) throw std::logic_error("one right-hand side per load case expected");
  // Every column is written in full below, so only the placeholder column of an empty case
  // list is cleared.
  SolutionBlock block(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(std::max<std::size_t>(k, 1)));
  if (k == 0) block.setZero();
  for (std::size_t j = 0; j < k; ++j) {
    if (free[j].size() > n) throw std::logic_error("right-hand side longer than the free DOFs");
    double* column = block.col(static_cast<Eigen::Index>(j)).data();
    std::fill(std::copy(free[j].begin(), free[j].end(), column), column + n, 0.0);
  }
  if (k >= 1) sys.factor.solve(block.data(), n, k);
  if (auto checked = check_case_residuals(sys, cases, free, block); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return block;
}

}  // namespace ksn::analysis
