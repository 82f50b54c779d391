// Tools of the flutter analysis: the Scanlan flutter-derivative source (a table or the
// Theodorsen flat plate), the roots of a damped modal system from its state matrix, and its
// characteristic polynomial with the polynomial's complex roots and Hermite's stability test
// through the Bezout matrix.
#pragma once

#include <array>
#include <complex>
#include <expected>
#include <span>
#include <variant>
#include <vector>

#include <Eigen/Dense>

#include "ksn/analysis/wind_error.hpp"

namespace ksn::analysis {

/// One table row: reduced frequency K = B omega / U on the full width, then H1..H4, A1..A4, in
/// Scanlan's convention: the lift along the heave h, the moment along the twist alpha, and a
/// positive twist turning the leading edge against h (h down with alpha nose-up, as published,
/// or equally h up with alpha nose-down). The strips take h along the lift of the bar's wind
/// frame and alpha about the bar axis, which is that pairing whichever end the bar is drawn
/// from: for a deck along X under wind along +Y, h up and alpha nose-down, the sense in which
/// the buffeting moment is positive.
using FlutterDerivativeRow = std::array<double, 9>;

/// The thin flat plate from Theodorsen's function (elastic axis at mid-chord), in the
/// convention of `FlutterDerivativeRow` (H3 < 0 and A1 > 0).
struct FlatPlateDerivatives {};
/// A user table, rows in ascending K, interpolated linearly and held constant outside.
struct TabulatedDerivatives {
  std::vector<FlutterDerivativeRow> rows;
};

struct AeroDerivatives {
  std::variant<FlatPlateDerivatives, TabulatedDerivatives> source;
};

/// The table non-empty, finite, K > 0 and strictly ascending (`FlutterDerivatives`); the flat
/// plate always passes.
std::expected<void, WindError> tabulated_flutter_derivatives(const AeroDerivatives& derivs);

/// H1, H2, H3, H4, A1, A2, A3, A4 at reduced frequency K (finite and > 0).
std::array<double, 8> flutter_derivatives_at(const AeroDerivatives& derivs, double k);

/// The derivatives' stiffness at zero frequency: the limits of K^2 H4, K^2 H3, K^2 A4 and
/// K^2 A3 as K -> 0, so that the still section's lift and moment per unit twist are
/// 1/2 rho U^2 B (K^2 H3) and 1/2 rho U^2 B^2 (K^2 A3). The flat plate's are 0, -2 pi, 0 and
/// pi / 2 (the lift slope 2 pi at the quarter chord). A table's are read at its first row, held
/// below it as the quasi-steady slopes are (K^2 A3 tends to dC_M/dalpha): a fair reading where
/// that row lies at a low K, where a bluff section's derivatives already follow their slopes.
std::array<double, 4> static_flutter_stiffness(const AeroDerivatives& derivs);

/// Theodorsen's function C(k) = F + iG at the half-chord reduced frequency k, from the
/// Abramowitz and Stegun polynomial approximations of J0, J1, Y0, Y1.
std::complex<double> theodorsen(double k);

/// The 2n roots of det(lambda^2 I + lambda C + K): the eigenvalues of the state matrix
/// [[0, I], [-K, -C]], balanced, by Hessenberg QR (backward stable, unlike any route through the
/// polynomial's coefficients, which spread over tens of orders of magnitude once n passes a few
/// modes). Ordered by ascending imaginary part, then descending real part (the less damped
/// first); all NaN when an entry is not finite or the QR fails.
std::vector<std::complex<double>> state_matrix_roots(const Eigen::MatrixXd& k, const Eigen::MatrixXd& c);

/// The 2n + 1 coefficients (highest power first, leading 1) of det(lambda^2 I + lambda C + K)
/// by the Faddeev-LeVerrier recursion on the state matrix [[0, I], [-K, -C]].
std::vector<double> characteristic_polynomial(const Eigen::MatrixXd& k, const Eigen::MatrixXd& c);

/// The roots of a monic polynomial by Durand-Kerner (at most 200 sweeps), in a fixed order.
std::vector<std::complex<double>> durand_kerner_roots(std::span<const double> p);

/// Whether every root of p lies strictly in the left half-plane: -B (the Bezout matrix of the
/// real and imaginary parts of p(i omega)) factorises by LDL^T with only positive pivots.
bool bezout_stability_test(std::span<const double> p);

}  // namespace ksn::analysis
