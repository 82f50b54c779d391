// Damping data of a dynamic study: Rayleigh coefficients calibrated on two modes, the
// Rayleigh ratio of one mode, and the strain-energy weighted composite modal damping.
#pragma once

#include <span>
#include <utility>
#include <vector>

namespace ksn::analysis {

/// @brief (alpha, beta) of C = alpha M + beta K with ratio z1 at w1 and z2 at w2; (0, 0)
/// when w2^2 = w1^2. The frequencies are scaled by the larger one first, so only a result
/// that is itself beyond the range of a double comes out infinite.
std::pair<double, double> rayleigh_from_damping(double z1, double w1, double z2, double w2);

/// @brief (beta omega / 2 + alpha / (2 omega)) pond; 0 for omega <= 0.
double rayleigh_modal_ratio(double alpha, double beta, double omega, double pond);

/// @brief sum(xi_k E_k) / sum(E_k) over (xi_k, E_k) pairs in order; 0 when the energies sum to 0.
double strain_energy_damping(std::span<const std::pair<double, double>> contributions);

/// @brief 1/2 phi^T K phi over the rows and columns both `phi` and `k` reach.
double modal_strain_energy(std::span<const double> phi, std::span<const std::vector<double>> k);

}  // namespace ksn::analysis
