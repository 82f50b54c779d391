// The FFT behind the periodogram against the direct Fourier sums, over lengths the mixed-radix
// transform takes (5-smooth) and lengths it leaves to Bluestein's convolution (large primes).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "../src/wind/real_dft.hpp"
#include "ksn/analysis/wind_synthesis.hpp"

namespace {

constexpr double two_pi = 6.283185307179586;

/// X_k by the direct sum, each phase jk reduced mod n in integers first.
std::complex<double> direct(const std::vector<double>& x, std::size_t k) {
  const std::size_t n = x.size();
  std::complex<double> sum = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double angle = two_pi * static_cast<double>((static_cast<std::uint64_t>(j) * k) % n) / static_cast<double>(n);
    sum += x[j] * std::complex<double>(std::cos(angle), -std::sin(angle));
  }
  return sum;
}

std::vector<double> samples(std::size_t n) {
  std::mt19937_64 draw(n);
  std::vector<double> x(n);
  for (double& v : x) v = static_cast<double>(draw() % 20001) / 1000.0 - 10.0;
  return x;
}

// 5-smooth lengths (the library's own radices), primes and lengths with a prime factor of 7 or
// more (Bluestein), odd and even.
const std::size_t kLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 13, 16, 30, 97, 100, 101, 127, 210, 243, 1000, 1009, 2048, 4093};

TEST(RealDft, MatchesTheDirectSumsToRounding) {
  for (const std::size_t n : kLengths) {
    const std::vector<double> x = samples(n);
    double scale = 0.0;
    for (const double v : x) scale += std::abs(v);
    const std::vector<std::complex<double>> fast = ksn::analysis::dft::real_forward_half(x);
    ASSERT_EQ(fast.size(), n / 2 + 1) << n;
    for (std::size_t k = 0; k < fast.size(); ++k) {
      EXPECT_LE(std::abs(fast[k] - direct(x, k)), 1e-13 * scale) << "n " << n << " k " << k;
    }
  }
}

TEST(RealDft, PeriodogramOfASineHasItsPowerAtItsFrequency) {
  // A sine of amplitude A over a whole number of periods puts all its variance A²/2 in one bin:
  // S_i · df = A²/2 with df = 1 / (n dt). A prime n goes through Bluestein.
  for (const std::size_t n : {1000u, 1009u}) {
    const double dt = 0.01, amplitude = 3.0;
    const std::size_t bin = 37;
    std::vector<double> x(n);
    for (std::size_t j = 0; j < n; ++j) {
      x[j] = amplitude * std::sin(two_pi * static_cast<double>((j * bin) % n) / static_cast<double>(n));
    }
    const auto p = ksn::analysis::one_sided_periodogram(x, dt);
    const double df = 1.0 / (static_cast<double>(n) * dt);
    EXPECT_NEAR(p[bin].first, static_cast<double>(bin) * df, 1e-12);
    EXPECT_NEAR(p[bin].second * df, amplitude * amplitude / 2.0, 1e-12);
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (i != bin) {
        EXPECT_LT(p[i].second * df, 1e-20) << n << " " << i;
      }
    }
  }
}

}  // namespace
