// Response-spectrum analysis with CQC on the all-mode modal results of generated building
// frames (600 to 3000 free DOFs): the correlation build, the combination of the displacements
// and, as the reference, Eigen's product of the n x n correlation matrix with the n x n_full
// matrix of modal displacements (the same multiply-adds without the fixed summation order);
// SRSS beside it.
//
// Usage: ksn_spectrum_bench [max_dofs]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_frames.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/analysis/response_spectrum.hpp"

namespace {

using namespace ksn;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

void run(int nx, int ny, int storeys) {
  const model::Model m = bench::building(nx, ny, storeys, 0);
  const auto modes = analysis::modal_analysis(m, {});
  if (!modes) {
    std::printf("modal analysis failed: %s\n", modes.error().message().c_str());
    std::exit(1);
  }
  const analysis::Spectrum ec8{analysis::Spectrum::Ec8Elastic{3.0, 1.2, 0.15, 0.5, 2.0, 1.0}};
  std::vector<double> omegas;
  for (const auto& mode : modes->modes) omegas.push_back(mode.omega);

  auto t0 = Clock::now();
  const std::vector<double> rho = analysis::cqc_correlation(omegas, 0.05);
  const double t_corr = seconds_since(t0);
  t0 = Clock::now();
  const auto srss = analysis::response_spectrum(*modes, 0, ec8, 0.05, analysis::CombinationRule::Srss).value();
  const double t_srss = seconds_since(t0);
  t0 = Clock::now();
  const auto cqc = analysis::response_spectrum(*modes, 0, ec8, 0.05, analysis::CombinationRule::Cqc).value();
  const double t_cqc = seconds_since(t0);
  // The combination alone: the whole CQC run less its correlation build and the modal peaks
  // (the SRSS run, whose own combination is O(n n_full)).
  const double t_combine = t_cqc - t_corr - t_srss;

  const auto n = static_cast<Eigen::Index>(omegas.size());
  const auto n_full = static_cast<Eigen::Index>(cqc.modal_displacements[0].size());
  Eigen::MatrixXd r(n, n);
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index j = 0; j < n; ++j) r(i, j) = rho[static_cast<std::size_t>(i * n + j)];
  Eigen::MatrixXd u(n, n_full);
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index k = 0; k < n_full; ++k) u(i, k) = cqc.modal_displacements[static_cast<std::size_t>(i)][k];
  t0 = Clock::now();
  const Eigen::MatrixXd product = r * u;
  const double t_ref = seconds_since(t0);

  std::printf("%5td modes %5td full DOFs | correlation %7.3f s | CQC combination %7.3f s | Eigen rho*U %7.3f s | "
              "combination/reference %.2f | SRSS whole %7.3f s | base shear CQC %.6g SRSS %.6g\n",
              n, n_full, t_corr, t_combine, t_ref, t_combine / t_ref, t_srss, cqc.base_shear, srss.base_shear);
  std::fflush(stdout);
  if (product.size() == 0) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const double max_dofs = argc > 1 ? std::atof(argv[1]) : 1e9;
  std::printf("response spectrum, CQC (target: combination within 3x Eigen's rho * U)\n");
  const int sizes[][3] = {{4, 4, 4}, {6, 4, 6}, {9, 4, 9}};
  for (const auto& s : sizes) {
    if (6.0 * (s[0] + 1) * (s[1] + 1) * s[2] > max_dofs) continue;
    run(s[0], s[1], s[2]);
  }
  return 0;
}
