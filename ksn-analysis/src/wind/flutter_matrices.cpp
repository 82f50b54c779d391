// The coupled modal matrices of the flutter strips at one frequency, and the still deck's static
// divergence speed from the derivatives' zero-frequency limits.
#include "ksn/analysis/flutter.hpp"

#include <cmath>
#include <complex>
#include <limits>

#include <Eigen/Eigenvalues>

#include "ksn/analysis/flutter_tools.hpp"
#include "pk_root.hpp"
#include "strip_groups.hpp"

namespace ksn::analysis {

namespace {

// The unit-mass modal matrices of the still structure: diag(omega^2) and diag(2 zeta omega).
FlutterMatrices structural_matrices(std::span<const double> omega_hat, double zeta) {
  const auto n = static_cast<Eigen::Index>(omega_hat.size());
  FlutterMatrices out{Eigen::MatrixXd::Zero(n, n), Eigen::MatrixXd::Zero(n, n)};
  for (Eigen::Index i = 0; i < n; ++i) {
    const double o = omega_hat[static_cast<std::size_t>(i)];
    out.k(i, i) = o * o;
    out.c(i, i) = 2.0 * zeta * o;
  }
  return out;
}

}  // namespace

// Starts from the still structure and subtracts each strip's aerodynamic damping and stiffness,
// which are loads moved to the left-hand side. Every strip needs at least as many h and alpha
// entries as there are modes. The result is in general not symmetric, because lift from twist and
// moment from h have separate coefficients.
FlutterMatrices flutter_modal_matrices(std::span<const AeroStrip> strips, const AeroDerivatives& derivs,
                                       std::span<const double> omega_hat, double zeta, double q, double w) {
  FlutterMatrices out = structural_matrices(omega_hat, zeta);
  const auto n = static_cast<Eigen::Index>(omega_hat.size());
  for (const AeroStrip& s : strips) {
    const detail::StripAero a = detail::strip_aero(s, derivs, q, w);
    for (Eigen::Index j = 0; j < n; ++j) {
      const double hj = s.h[static_cast<std::size_t>(j)];
      const double aj = s.alpha[static_cast<std::size_t>(j)];
      // Mode j's motion is turned into the strip's lift and moment once per column; the inner loop
      // then only projects that pair on each mode i.
      const double ch = a.c[0] * hj + a.c[1] * aj;
      const double ca = a.c[2] * hj + a.c[3] * aj;
      const double kh = a.k[0] * hj + a.k[1] * aj;
      const double ka = a.k[2] * hj + a.k[3] * aj;
      for (Eigen::Index i = 0; i < n; ++i) {
        const double hi = s.h[static_cast<std::size_t>(i)];
        const double ai = s.alpha[static_cast<std::size_t>(i)];
        out.c(i, j) -= hi * ch + ai * ca;
        out.k(i, j) -= hi * kh + ai * ka;
      }
    }
  }
  return out;
}

// Gives the same sums as flutter_modal_matrices, but calls strip_aero once per group, on the
// group's first strip. That holds only if all strips of a group share the same aerodynamic
// coefficients. Without groups it falls back to the strip-by-strip sum.
FlutterMatrices detail::grouped_modal_matrices(std::span<const AeroStrip> strips, const StripGroups& groups,
                                               const AeroDerivatives& derivs, std::span<const double> omega_hat,
                                               double zeta, double q, double w) {
  if (groups.gram.empty()) return flutter_modal_matrices(strips, derivs, omega_hat, zeta, q, w);
  FlutterMatrices out = structural_matrices(omega_hat, zeta);
  double* c = out.c.data();
  double* k = out.k.data();
  for (std::size_t g = 0; g < groups.gram.size(); ++g) {
    const StripAero a = strip_aero(strips[groups.first[g]], derivs, q, w);
    const auto& [hh, ha, ah, aa] = groups.gram[g];
    // One flat index walks the matrices and the group's products together, so the products must
    // follow Eigen's column-major order: with two modes, index 2 is row 0, column 1. A transposed
    // layout would exchange the ha and ah couplings.
    for (std::size_t i = 0; i < hh.size(); ++i) {
      c[i] -= a.c[0] * hh[i] + a.c[1] * ha[i] + a.c[2] * ah[i] + a.c[3] * aa[i];
      k[i] -= a.k[0] * hh[i] + a.k[1] * ha[i] + a.k[2] * ah[i] + a.k[3] * aa[i];
    }
  }
  return out;
}

// Finds the lowest speed at which the aerodynamic stiffness cancels the structural one, and the
// mode that dominates the shape there. An infinite speed with mode 0 means that no divergence was
// found.
StaticDivergence static_divergence(std::span<const AeroStrip> strips, const AeroDerivatives& derivs,
                                   std::span<const double> omega_hat, double q) {
  const auto n = static_cast<Eigen::Index>(omega_hat.size());
  const auto [s_hh, s_ha, s_ah, s_aa] = static_flutter_stiffness(derivs);
  // A = sum of the strips' stiffness at zero frequency per unit U^2, scaled to K^-1/2 A K^-1/2.
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
  for (const AeroStrip& s : strips) {
    const double scale = (0.5 * s.rho * s.length) / (q * q);
    for (Eigen::Index j = 0; j < n; ++j) {
      const double hj = s.h[static_cast<std::size_t>(j)];
      const double aj = s.alpha[static_cast<std::size_t>(j)];
      const double kh = scale * (s_hh * hj + s.b * s_ha * aj);
      // Each twist or moment brings one factor of the strip's b, so the twist-to-moment term
      // carries it squared.
      const double ka = scale * (s.b * s_ah * hj + (s.b * s.b) * s_aa * aj);
      for (Eigen::Index i = 0; i < n; ++i) {
        a(i, j) += s.h[static_cast<std::size_t>(i)] * kh + s.alpha[static_cast<std::size_t>(i)] * ka;
      }
    }
  }
  for (Eigen::Index j = 0; j < n; ++j) {
    for (Eigen::Index i = 0; i < n; ++i) {
      // With frequencies 2 and 5 the coupling entry is divided by 10. A zero frequency leaves an
      // infinity or NaN here, which the finiteness test below turns into the no-divergence result.
      a(i, j) /= omega_hat[static_cast<std::size_t>(i)] * omega_hat[static_cast<std::size_t>(j)];
    }
  }
  StaticDivergence out{std::numeric_limits<double>::infinity(), 0};
  if (n == 0 || !a.allFinite() || a.isZero(0.0)) return out;
  // The scaled matrix need not be symmetric, so the general solver is used; its eigenvectors are
  // needed for the mode.
  const Eigen::EigenSolver<Eigen::MatrixXd> solver(a, true);
  if (solver.info() != Eigen::Success) return out;
  // K - U^2 A is singular where U^2 = 1/mu for a real eigenvalue mu > 0: the largest is first.
  Eigen::Index pick = -1;
  for (Eigen::Index k = 0; k < n; ++k) {
    const std::complex<double> mu = solver.eigenvalues()(k);
    // Complex and non-positive roots give no real speed. Of mu = 0.04 and 0.01, the first wins
    // with U = 5 against 10.
    if (mu.imag() == 0.0 && mu.real() > 0.0 && (pick < 0 || mu.real() > solver.eigenvalues()(pick).real())) pick = k;
  }
  if (pick < 0) return out;
  out.u = 1.0 / std::sqrt(solver.eigenvalues()(pick).real());
  // The shape in modal amplitudes is K^-1/2 times the eigenvector.
  double largest = -1.0;
  for (Eigen::Index k = 0; k < n; ++k) {
    const double amplitude = std::abs(solver.eigenvectors()(k, pick)) / omega_hat[static_cast<std::size_t>(k)];
    // Components 0.6 and 0.8 at frequencies 1 and 4 become 0.6 and 0.2, so mode 0 is reported;
    // ties keep the lower index.
    if (amplitude > largest) {
      largest = amplitude;
      out.mode = static_cast<std::size_t>(k);
    }
  }
  return out;
}

}  // namespace ksn::analysis
