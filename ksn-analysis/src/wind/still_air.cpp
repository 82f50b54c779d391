// The flutter branches' start in still air: the added mass's modes by one dense eigensolve,
// where following each structural root there on its own would look for a light mode's root at a
// frequency whose frozen roots the added mass has all turned real.
#include "still_air.hpp"

#include "pk_root.hpp"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <cmath>
#include <complex>
#include <vector>

namespace ksn::analysis::detail {

namespace {

using Complex = std::complex<double>;

// The secant's steps for a shape's own p-k root, and the miss (relative to w + 1) it settles at.
constexpr int secant_steps = 12;
constexpr double settled_frequency = 1e-12;

// The root nearest i w of v^T Q(mu) v = mu^2 + mu v^T C(w) v + v^T K(w) v = 0, the air's blocks
// taken at w strip by strip: O(n) a strip.
Complex rayleigh_root(std::span<const AeroStrip> strips, const StripGroups& groups, const AeroDerivatives& derivs,
                      std::span<const double> omega_hat, double zeta, double q, double w, const Eigen::VectorXd& v) {
  std::vector<StripAero> blocks;
  blocks.reserve(groups.first.size());
  for (const std::size_t k : groups.first) blocks.push_back(strip_aero(strips[k], derivs, q, w));
  double c = 0.0;
  double k = 0.0;
  for (std::size_t i = 0; i < omega_hat.size(); ++i) {
    const double vi = v(static_cast<Eigen::Index>(i));
    c += 2.0 * zeta * omega_hat[i] * vi * vi;
    k += omega_hat[i] * omega_hat[i] * vi * vi;
  }
  for (std::size_t s = 0; s < strips.size(); ++s) {
    double hv = 0.0;
    double av = 0.0;
    for (std::size_t j = 0; j < omega_hat.size(); ++j) {
      hv += strips[s].h[j] * v(static_cast<Eigen::Index>(j));
      av += strips[s].alpha[j] * v(static_cast<Eigen::Index>(j));
    }
    const StripAero& b = blocks[groups.of_strip[s]];
    c -= hv * (b.c[0] * hv + b.c[1] * av) + av * (b.c[2] * hv + b.c[3] * av);
    k -= hv * (b.k[0] * hv + b.k[1] * av) + av * (b.k[2] * hv + b.k[3] * av);
  }
  const Complex disc = std::sqrt(Complex{c * c - 4.0 * k, 0.0});
  const Complex r1 = 0.5 * (Complex{-c, 0.0} + disc);
  const Complex r2 = 0.5 * (Complex{-c, 0.0} - disc);
  const Complex near{0.0, w};
  return std::abs(r1 - near) <= std::abs(r2 - near) ? r1 : r2;
}

// The p-k root of the shape v alone: its Rayleigh root at the frequency that root reads, by a
// secant on the miss Im root(w) - w from the still-air frequency w (the plain iteration swings
// ever wider where the air's mass outweighs the mode's). The Rayleigh root at w where the secant
// does not settle.
Complex shape_root(std::span<const AeroStrip> strips, const StripGroups& groups, const AeroDerivatives& derivs,
                   std::span<const double> omega_hat, double zeta, double q, double w, const Eigen::VectorXd& v) {
  const auto root_at = [&](double at) { return rayleigh_root(strips, groups, derivs, omega_hat, zeta, q, at, v); };
  const Complex first = root_at(w);
  double w_last = w;
  double miss_last = first.imag() - w;
  double at = first.imag();
  for (int step = 0; step < secant_steps; ++step) {
    if (!(std::isfinite(at) && at > 0.0)) break;
    const Complex root = root_at(at);
    const double miss = root.imag() - at;
    if (std::abs(miss) <= settled_frequency * (at + 1.0)) return root;
    if (miss == miss_last) break;
    const double next = at - miss * (at - w_last) / (miss - miss_last);
    w_last = at;
    miss_last = miss;
    at = next;
  }
  return first;
}

}  // namespace

std::vector<FlutterBranch> still_air_branches(std::span<const AeroStrip> strips, const StripGroups& groups,
                                              const AeroDerivatives& derivs, std::span<const double> omega_hat,
                                              double zeta, double q) {
  const auto n = static_cast<Eigen::Index>(omega_hat.size());
  // The highest mode's frequency: the strips' reduced frequency is highest there, the air's
  // forces nearest those of still air.
  constexpr double w0 = 1.0;
  const FlutterMatrices at_w0 = grouped_modal_matrices(strips, groups, derivs, omega_hat, zeta, q, w0);
  Eigen::MatrixXd stiffness = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    stiffness(i, i) = omega_hat[i] * omega_hat[i];
  }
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
    const double w = std::sqrt(w2);
    const Eigen::VectorXd v = eigen.eigenvectors().col(j).normalized();
    const Complex root = shape_root(strips, groups, derivs, omega_hat, zeta, q, w, v);
    if (!(std::isfinite(root.real()) && std::isfinite(root.imag()) && root.imag() > 0.0)) return {};
    FlutterBranch branch{0, root, false, std::vector<Complex>(v.data(), v.data() + v.size())};
    double most = -1.0;
    for (std::size_t i = 0; i < omega_hat.size(); ++i) {
      const double energy = omega_hat[i] * std::abs(branch.shape[i]);
      if (energy > most) {
        most = energy;
        branch.mode = i;
      }
    }
    out.push_back(std::move(branch));
  }
  return out;
}

}  // namespace ksn::analysis::detail
