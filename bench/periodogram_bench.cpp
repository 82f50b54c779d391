// The periodogram by FFT beside the direct Fourier sums it replaced, at 8,192 samples (a 5-smooth
// length), 8,191 (a prime: Bluestein) and 32,768, then an hour at 100 Hz (360,000 samples)
// alone; prints both times, their ratio and the largest difference relative to the peak.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "clock.hpp"
#include "ksn/analysis/wind_synthesis.hpp"

namespace {

using namespace ksn;

constexpr double two_pi = 6.283185307179586;

std::vector<double> history(std::size_t n) {
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(0.37 * static_cast<double>(i)) + 0.1 * std::cos(0.011 * i * i);
  return x;
}

/// The periodogram by direct sums, as it was computed before the FFT.
std::vector<double> direct(const std::vector<double>& x, double dt) {
  const std::size_t n = x.size();
  const double nd = static_cast<double>(n);
  std::vector<double> out;
  for (std::size_t i = 0; i <= n / 2; ++i) {
    const double h = (static_cast<double>(i) * two_pi) / nd;
    double re = 0.0, im = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      re += x[k] * std::cos(static_cast<double>(k) * h);
      im -= x[k] * std::sin(static_cast<double>(k) * h);
    }
    const bool single = i == 0 || (n % 2 == 0 && i == n / 2);
    out.push_back((re * re + im * im) * ((single ? dt : 2.0 * dt) / nd));
  }
  return out;
}

}  // namespace

int main() {
  const double dt = 0.01;
  std::printf("%10s %14s %14s %10s %14s\n", "samples", "direct (s)", "fft (s)", "ratio", "max diff/peak");
  for (const std::size_t n : {8192u, 8191u, 32768u}) {
    const std::vector<double> x = history(n);
    std::vector<double> slow;
    std::vector<std::pair<double, double>> fast;
    const double t_direct = bench::best_seconds(1, [&] { slow = direct(x, dt); });
    const double t_fft = bench::best_seconds(3, [&] { fast = analysis::one_sided_periodogram(x, dt); });
    double peak = 0.0, diff = 0.0;
    for (std::size_t i = 0; i < slow.size(); ++i) {
      peak = std::max(peak, slow[i]);
      diff = std::max(diff, std::abs(slow[i] - fast[i].second));
    }
    std::printf("%10zu %14.4f %14.6f %10.0f %14.2e\n", n, t_direct, t_fft, t_direct / t_fft, diff / peak);
  }
  const std::vector<double> hour = history(360000);
  const double t_hour = bench::best_seconds(3, [&] { (void)analysis::one_sided_periodogram(hour, dt); });
  std::printf("%10d %14s %14.6f (an hour at 100 Hz)\n", 360000, "-", t_hour);
}
