// The one-sided periodogram of a sampled history, from its discrete Fourier transform.
#include <cmath>

#include "ksn/analysis/wind_synthesis.hpp"
#include "real_dft.hpp"

namespace ksn::analysis {

std::vector<std::pair<double, double>> one_sided_periodogram(std::span<const double> x, double dt) {
  std::vector<std::pair<double, double>> out;
  const std::size_t n = x.size();
  if (n == 0 || !(std::isfinite(dt) && dt > 0.0)) return out;
  const std::vector<std::complex<double>> spectrum = dft::real_forward_half(x);
  const double nd = static_cast<double>(n);
  out.reserve(spectrum.size());
  for (std::size_t i = 0; i < spectrum.size(); ++i) {
    const double re = spectrum[i].real();
    const double im = spectrum[i].imag();
    // The zero frequency and, for even n, the Nyquist one have no mirror image to fold in.
    const bool single = i == 0 || (n % 2 == 0 && i == n / 2);
    const double c = single ? dt : 2.0 * dt;
    out.emplace_back(static_cast<double>(i) / (dt * nd), (re * re + im * im) * (c / nd));
  }
  return out;
}

}  // namespace ksn::analysis
