// Direct time history ("average", 2000 steps) of generated 3-D building frames of about 600
// and 1500 free DOFs: assembly, the K_eff factorisation and the mean time per step, printed
// beside what one step costs by itself (four dense matrix-vector products and one
// Cholesky solve of the same order, timed alone); then the modal transient with all modes.
//
// Usage: ksn_time_history_bench [steps]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_frames.hpp"
#include "dense_matrices.hpp"
#include "ksn/analysis/dense_eigen.hpp"
#include "ksn/analysis/force_histories.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/analysis/modal_transient.hpp"
#include "ksn/analysis/time_integration.hpp"

namespace {

using namespace ksn;

using ksn::bench::Clock;
using ksn::bench::seconds_since;

// Unwraps a result by moving the value out of the by-value parameter. On an error it prints the
// message and ends the process with status 1, so callers never handle failure themselves.
template <class T>
T need(std::expected<T, analysis::AnalysisError> r) {
  if (!r) {
    std::printf("failed: %s\n", r.error().message().c_str());
    std::exit(1);
  }
  return std::move(*r);
}

// `steps` must be at least 1, because the mean step time divides by it.
void run(int nx, int ny, int storeys, std::size_t steps) {
  const model::Model m = bench::building(nx, ny, storeys, 0);
  const analysis::NewmarkScheme average = *analysis::NewmarkScheme::from_keyword("average", 0.0);
  // One sample more than there are steps, since the first row is the initial instant: 2000 steps
  // need 2001 samples.
  std::vector<double> accel(steps + 1);
  for (std::size_t k = 0; k < accel.size(); ++k) accel[k] = std::sin(0.05 * static_cast<double>(k));
  const auto force = need(analysis::seismic_force_history(m, 0, accel));
  const std::size_t n = force[0].size();

  auto t0 = Clock::now();
  const bench::DenseMatrices dense = bench::dense_matrices(m);
  const assembly::DofMap& dofs = dense.dofs;
  const Eigen::MatrixXd& k = dense.k;
  const Eigen::MatrixXd& mass = dense.m;
  const double t_assembly = seconds_since(t0);
  const double dt = 0.01;
  // Newmark matrix for gamma 1/2 and beta 1/4 with damping 0.05 M. At dt = 0.01 it is 1.00025 M +
  // 2.5e-5 K. The 0.05 must match the damping passed to `time_integrate` below.
  const Eigen::MatrixXd keff = mass + (0.5 * dt) * (0.05 * mass) + (0.25 * dt * dt) * k;
  t0 = Clock::now();
  const Eigen::MatrixXd l = analysis::dense_cholesky(keff).value();
  const double t_factor = seconds_since(t0);

  // Reference: what one step costs by itself.
  const int reps = 20;
  std::vector<double> x(n, 1e-3);
  t0 = Clock::now();
  double sink = 0.0;
  for (int r = 0; r < reps; ++r) {
    // Even `p` multiplies by the mass and odd `p` by the stiffness, two products each. Adding an
    // entry of every result to `sink` keeps the work from being optimised away.
    for (int p = 0; p < 4; ++p) sink += analysis::dense_matvec(p % 2 ? k : mass, x)[0];
    sink += analysis::cholesky_solve(l, x)[0];
  }
  const double t_reference = seconds_since(t0) / reps;

  // A history of one row has no step to advance, so timing it gives the fixed cost of the call,
  // which is then subtracted from the full run.
  const std::vector<std::vector<double>> first(force.begin(), force.begin() + 1);
  t0 = Clock::now();
  need(analysis::time_integrate(m, dt, first, {}, {}, 0.05, 0.0, average));
  const double t_setup = seconds_since(t0);
  t0 = Clock::now();
  const auto direct = need(analysis::time_integrate(m, dt, force, {}, {}, 0.05, 0.0, average));
  const double t_whole = seconds_since(t0);
  const double t_step = (t_whole - t_setup) / static_cast<double>(steps);

  const analysis::ModalResult modes = need(analysis::modal_analysis(m, {}));
  std::vector<std::vector<double>> full_force;
  // Spreads each row from free-DOF numbering to all DOFs; those without an equation keep a zero
  // force.
  for (const auto& row : force) {
    std::vector<double> full(dofs.eq.size(), 0.0);
    for (std::size_t p = 0; p < dofs.eq.size(); ++p) {
      if (dofs.eq[p]) full[p] = row[*dofs.eq[p]];
    }
    full_force.push_back(std::move(full));
  }
  std::vector<double> xis;
  // Mass-proportional damping as a modal ratio, alpha / (2 omega), to match the direct run: omega
  // = 10 gives 0.0025.
  for (const auto& mode : modes.modes) xis.push_back(0.05 / (2.0 * mode.omega));
  // The clock restarts here, so the modal figure leaves out the eigenvalue solution.
  t0 = Clock::now();
  const auto modal = need(analysis::time_history_modal(modes, dt, full_force, xis, average));
  const double t_modal = seconds_since(t0);

  std::printf("%5zu DOFs %zu steps | assembly %7.3f s | K_eff factor %7.3f s | step %9.3f ms | reference "
              "(4 matvec + 1 solve) %9.3f ms | step/reference %.2f | whole %7.2f s | modal (all %zu modes) "
              "%7.2f s\n",
              n, steps, t_assembly, t_factor, 1e3 * t_step, 1e3 * t_reference, t_step / t_reference, t_whole,
              modes.modes.size(), t_modal);
  std::fflush(stdout);
  if (sink == 12345.0 || direct.energy.empty() || modal.displacements.empty()) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t steps = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 2000;
  std::printf("time history \"average\" (target: a step within 1.3x four matvecs and one Cholesky solve)\n");
  // 25 columns with 6 DOFs per floor node: 600 free DOFs on 4 storeys, 1500 on 10.
  run(4, 4, 4, steps);
  run(4, 4, 10, steps);
  return 0;
}
