// Right-looking complex LU with row pivoting on separate real and imaginary parts: the
// rank-one update of each column is four scaled vector updates.
#include "complex_lu.hpp"

#include <cmath>
#include <utility>

#include "../dynamics/ordered_product.hpp"

namespace ksn::analysis::detail {

namespace {

// y -= l * u over len entries, y and l given by their parts.
void subtract_product(double* yr, double* yi, const double* lr, const double* li, std::size_t len, double ur,
                      double ui) {
  const auto m = static_cast<Index>(len);
  // (lr + i li)(ur + i ui) has real part lr ur - li ui, hence the one addition among the four
  // updates. With l = 1 + 2i and u = 3 + 4i the product is -5 + 10i: yr gains 5 and yi loses 10.
  subtract_scaled(yr, lr, m, ur);
  add_scaled(yr, li, m, ui);
  subtract_scaled(yi, lr, m, ui);
  subtract_scaled(yi, li, m, ur);
}

}  // namespace

// The arrays are taken by value and factorised in place, then stored only on success. After a
// false return `n_` and `pivots_` already describe the new matrix but the factors do not, so
// `solve` must wait for a factorisation that succeeds.
bool ComplexLu::factor(std::vector<double> re, std::vector<double> im, std::size_t n) {
  n_ = n;
  pivots_.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    double* kr = re.data() + k * n;
    double* ki = im.data() + k * n;
    // LAPACK's pivot size |re| + |im|: the same choice of row up to a factor sqrt 2.
    std::size_t p = k;
    double largest = std::abs(kr[k]) + std::abs(ki[k]);
    for (std::size_t i = k + 1; i < n; ++i) {
      const double size = std::abs(kr[i]) + std::abs(ki[i]);
      if (size > largest) {
        largest = size;
        p = i;
      }
    }
    // Written as a negation so that a NaN in `largest` fails too.
    if (!(largest > 0.0 && std::isfinite(largest))) return false;
    pivots_[k] = p;
    if (p != k) {
      // Whole rows are swapped, the multipliers already stored to the left included; this lets
      // `solve` apply every interchange before it starts eliminating.
      for (std::size_t j = 0; j < n; ++j) {
        std::swap(re[j * n + k], re[j * n + p]);
        std::swap(im[j * n + k], im[j * n + p]);
      }
    }
    const std::complex<double> inverse = 1.0 / std::complex<double>(kr[k], ki[k]);
    // The multipliers replace the entries they eliminate, and L's unit diagonal is implied.
    for (std::size_t i = k + 1; i < n; ++i) {
      const std::complex<double> l = std::complex<double>(kr[i], ki[i]) * inverse;
      kr[i] = l.real();
      ki[i] = l.imag();
    }
    for (std::size_t j = k + 1; j < n; ++j) {
      double* jr = re.data() + j * n;
      double* ji = im.data() + j * n;
      if (jr[k] == 0.0 && ji[k] == 0.0) continue;
      subtract_product(jr + k + 1, ji + k + 1, kr + k + 1, ki + k + 1, n - k - 1, jr[k], ji[k]);
    }
  }
  re_ = std::move(re);
  im_ = std::move(im);
  return true;
}

void ComplexLu::solve(std::vector<std::complex<double>>& b) const {
  const std::size_t n = n_;
  // The swaps must run in the order they were made, as a later one may move an entry an earlier
  // one placed.
  for (std::size_t k = 0; k < n; ++k) {
    if (pivots_[k] != k) std::swap(b[k], b[pivots_[k]]);
  }
  std::vector<double> br(n);
  std::vector<double> bi(n);
  for (std::size_t i = 0; i < n; ++i) {
    br[i] = b[i].real();
    bi[i] = b[i].imag();
  }
  // Forward substitution needs no division, L having a unit diagonal.
  for (std::size_t k = 0; k < n; ++k) {
    subtract_product(br.data() + k + 1, bi.data() + k + 1, re_.data() + k * n + k + 1, im_.data() + k * n + k + 1,
                     n - k - 1, br[k], bi[k]);
  }
  // The test reads k before lowering it, so the unsigned index runs from n - 1 to 0 and stops.
  // Each solved unknown is then taken out of the k entries above it.
  for (std::size_t k = n; k-- > 0;) {
    const std::complex<double> x =
        std::complex<double>(br[k], bi[k]) / std::complex<double>(re_[k * n + k], im_[k * n + k]);
    br[k] = x.real();
    bi[k] = x.imag();
    subtract_product(br.data(), bi.data(), re_.data() + k * n, im_.data() + k * n, k, br[k], bi[k]);
  }
  for (std::size_t i = 0; i < n; ++i) b[i] = {br[i], bi[i]};
}

}  // namespace ksn::analysis::detail
