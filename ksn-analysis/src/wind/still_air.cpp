// The flutter branches' start in still air: the added mass's modes by one dense eigensolve,
// where following each structural root there on its own would look for a light mode's root at a
// frequency whose frozen roots the added mass has all turned real.
#include "still_air.hpp"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <cmath>
#include <complex>
#include <optional>
#include <vector>

#include "pk_root.hpp"

namespace ksn::analysis::detail {

std::vector<FlutterBranch> still_air_branches(std::span<const AeroStrip> strips, const StripGroups& groups,
                                              const AeroDerivatives& derivs, std::span<const double> omega_hat,
                                              double zeta, double q) {
  const auto n = static_cast<Eigen::Index>(omega_hat.size());
  // The highest mode's frequency: the strips' reduced frequency is highest there, the air's
  // forces nearest those of still air.
  constexpr double w0 = 1.0;
  const FlutterMatrices at_w0 = grouped_modal_matrices(strips, groups, derivs, omega_hat, zeta, q, w0);
  Eigen::MatrixXd stiffness = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) stiffness(i, i) = omega_hat[i] * omega_hat[i];
  const Eigen::MatrixXd air_k = (stiffness - at_w0.k) / (w0 * w0);
  // The air's mass is symmetric but for the circulation's share, which fades as the reduced
  // frequency grows: its symmetric part, positive definite for any section's added mass.
  const Eigen::MatrixXd mass = Eigen::MatrixXd::Identity(n, n) + 0.5 * (air_k + air_k.transpose());
  if (!mass.allFinite() || Eigen::LLT<Eigen::MatrixXd>(mass).info() != Eigen::Success) return {};
  const Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> eigen(stiffness, mass);
  if (eigen.info() != Eigen::Success) return {};

  std::vector<FlutterBranch> out;
  out.reserve(omega_hat.size());
  for (Eigen::Index j = 0; j < n; ++j) {
    const double w2 = eigen.eigenvalues()(j);
    if (!(std::isfinite(w2) && w2 > 0.0)) return {};
    const Eigen::VectorXd v = eigen.eigenvectors().col(j).normalized();
    std::vector<std::complex<double>> shape(v.data(), v.data() + v.size());
    const std::optional<std::complex<double>> root =
        shape_pk_root(strips, groups, derivs, omega_hat, zeta, q, std::sqrt(w2), shape);
    if (!root || !(root->imag() > 0.0)) return {};
    out.push_back({0, *root, false, std::move(shape)});
  }
  return out;
}

}  // namespace ksn::analysis::detail
