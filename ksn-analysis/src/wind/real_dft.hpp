// The discrete Fourier transform of a real sequence in O(n log n) for every length n.
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace ksn::analysis::dft {

/// X_k = Σ_j x_j exp(-2πi jk/n) for k = 0 .. n/2 (the other half mirrors it for real x).
/// Eigen's FFT (KISS FFT) computes a length whose prime factors are all at most 5; any other
/// length goes through Bluestein's chirp convolution on a power-of-two FFT, whose chirp phases
/// are reduced exactly (j² mod 2n in integers) before the sine and cosine. Both agree with the
/// direct sums to rounding, ~ε log n of Σ|x_j|. Throws memory::NoRoom, before any work, when
/// the work arrays cannot be held.
std::vector<std::complex<double>> real_forward_half(std::span<const double> x);

}  // namespace ksn::analysis::dft
