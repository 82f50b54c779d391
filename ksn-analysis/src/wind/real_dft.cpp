// Forward DFT of a real sequence: Eigen's mixed-radix FFT for 5-smooth lengths, Bluestein's
// chirp-z convolution (L. I. Bluestein, 1970) for the others, so that no length falls back to
// the generic O(n·p) butterfly of a large prime factor p.
#include "real_dft.hpp"

#include <unsupported/Eigen/FFT>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::analysis::dft {

namespace {

using Complex = std::complex<double>;

/// True when every prime factor of n is 2, 3 or 5: the radices KISS FFT has butterflies for.
bool five_smooth(std::size_t n) {
  for (const std::size_t p : {2, 3, 5}) {
    while (n % p == 0) n /= p;
  }
  return n == 1;
}

std::size_t power_of_two_at_least(std::size_t n) {
  std::size_t m = 1;
  while (m < n) m *= 2;
  return m;
}

std::vector<Complex> forward(Eigen::FFT<double>& fft, const std::vector<Complex>& in) {
  std::vector<Complex> out;
  fft.fwd(out, in);
  poll_interrupt();
  return out;
}

/// exp(-iπ j²/n) for j = 0 .. n-1, the phase j² reduced mod 2n exactly.
std::vector<Complex> chirp(std::size_t n) {
  std::vector<Complex> w(n);
  std::uint64_t q = 0;  // j² mod 2n
  const std::uint64_t period = 2 * static_cast<std::uint64_t>(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double angle = (std::numbers::pi * static_cast<double>(q)) / static_cast<double>(n);
    w[j] = Complex(std::cos(angle), -std::sin(angle));
    q = (q + 2 * static_cast<std::uint64_t>(j) + 1) % period;
  }
  return w;
}

/// Bluestein: jk = (j² + k² - (k - j)²) / 2 turns the transform into the convolution of
/// x_j w_j with conj(w), then X_k = w_k (a ⊛ b)_k, the convolution done by FFTs of length
/// m >= 2n - 1.
std::vector<Complex> bluestein_half(std::span<const double> x) {
  const std::size_t n = x.size();
  const std::size_t m = power_of_two_at_least(2 * n - 1);
  const std::vector<Complex> w = chirp(n);
  std::vector<Complex> a(m), b(m);
  for (std::size_t j = 0; j < n; ++j) a[j] = x[j] * w[j];
  b[0] = std::conj(w[0]);
  for (std::size_t j = 1; j < n; ++j) b[j] = b[m - j] = std::conj(w[j]);
  Eigen::FFT<double> fft;
  std::vector<Complex> fa = forward(fft, a);
  const std::vector<Complex> fb = forward(fft, b);
  for (std::size_t i = 0; i < m; ++i) fa[i] *= fb[i];
  fft.inv(a, fa);
  poll_interrupt();
  std::vector<Complex> out(n / 2 + 1);
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = w[k] * a[k];
  return out;
}

}  // namespace

std::vector<Complex> real_forward_half(std::span<const double> x) {
  const std::size_t n = x.size();
  if (n == 0) return {};
  // The library's plan needs at least one butterfly: a single sample is its own transform.
  if (n == 1) return {Complex(x[0], 0.0)};
  const bool direct = five_smooth(n);
  // Direct: input, output and the library's twiddles, n each. Bluestein: the chirp and the
  // output, and five arrays of up to 4n (with the library's twiddles).
  const std::uint64_t arrays = direct ? 3 : 22;
  memory::require_room(memory::bytes(memory::bytes(n, arrays), sizeof(Complex)),
                       text::format("the Fourier transform of {} samples", n));
  if (!direct) return bluestein_half(x);
  const std::vector<Complex> in(x.begin(), x.end());
  Eigen::FFT<double> fft;
  std::vector<Complex> out = forward(fft, in);
  out.resize(n / 2 + 1);
  return out;
}

}  // namespace ksn::analysis::dft
