// Rayleigh damping and the strain-energy weighted composite modal damping (EN 1998-2 4.1.3).
#include "ksn/analysis/damping.hpp"

#include <algorithm>
#include <cmath>

namespace ksn::analysis {

std::pair<double, double> rayleigh_from_damping(double z1, double w1, double z2, double w2) {
  // Scaled by the larger frequency, so that neither the squares nor the products of the
  // frequencies leave the range of a double before the quotients are formed (w2 = 1e300 once
  // gave NaN, and frequencies near 1e-150 lost alpha to an underflow).
  const double s = std::max(std::abs(w1), std::abs(w2));
  // Two zero frequencies have no damping; a NaN one goes on to NaN coefficients.
  if (s == 0.0) return {0.0, 0.0};
  const double r1 = w1 / s;
  const double r2 = w2 / s;
  const double d = (r2 - r1) * (r2 + r1);
  if (d == 0.0) return {0.0, 0.0};
  return {s * ((2.0 * r1 * r2) * (r2 * z1 - r1 * z2) / d), (2.0 * (r2 * z2 - r1 * z1) / d) / s};
}

double rayleigh_modal_ratio(double alpha, double beta, double omega, double pond) {
  if (omega <= 0.0) return 0.0;
  return (beta * omega * 0.5 + alpha / (omega + omega)) * pond;
}

double strain_energy_damping(std::span<const std::pair<double, double>> contributions) {
  double num = 0.0;
  double den = 0.0;
  for (const auto& [xi, e] : contributions) {
    num += xi * e;
    den += e;
  }
  return den == 0.0 ? 0.0 : num / den;
}

double modal_strain_energy(std::span<const double> phi, std::span<const std::vector<double>> k) {
  double e = 0.0;
  const std::size_t rows = std::min(phi.size(), k.size());
  for (std::size_t i = 0; i < rows; ++i) {
    double ki = 0.0;
    const std::size_t cols = std::min(phi.size(), k[i].size());
    for (std::size_t j = 0; j < cols; ++j) ki += k[i][j] * phi[j];
    e += phi[i] * ki;
  }
  return 0.5 * e;
}

}  // namespace ksn::analysis
