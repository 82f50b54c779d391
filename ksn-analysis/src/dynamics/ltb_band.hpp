// The lateral-torsional eigenproblem on its band: symmetric band matrices, the band Cholesky
// factor of the elastic stiffness, and the Lanczos iteration for the extreme eigenvalues of
// KG x = mu KE x. A member's reduced DOFs couple only within one sub-element, so the band is
// seven wide whatever the member's length, and the work grows linearly with the sub-elements.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace ksn::analysis::detail {

/// A symmetric matrix by its lower band: entry (i, j), 0 <= i - j <= width, at
/// `data[j * (width + 1) + (i - j)]`.
class SymmetricBand {
 public:
  SymmetricBand(std::size_t n, std::size_t width) : n_(n), width_(width), data_(n * (width + 1), 0.0) {}

  std::size_t size() const { return n_; }
  std::size_t width() const { return width_; }
  /// The stored entry (i, j) for j <= i <= j + width.
  double& at(std::size_t i, std::size_t j) { return data_[j * (width_ + 1) + (i - j)]; }
  double at(std::size_t i, std::size_t j) const { return data_[j * (width_ + 1) + (i - j)]; }
  /// y = A x.
  void multiply(const std::vector<double>& x, std::vector<double>& y) const;

 private:
  std::size_t n_;
  std::size_t width_;
  std::vector<double> data_;
};

/// The lower Cholesky factor L of a positive-definite band matrix, A = L L^T, on the same band.
class BandCholesky {
 public:
  /// The factor, or nothing when a pivot is not positive and finite.
  static std::optional<BandCholesky> factor(const SymmetricBand& a);
  /// x <- L^-1 x.
  void solve_lower(std::vector<double>& x) const;
  /// x <- L^-T x.
  void solve_upper(std::vector<double>& x) const;

 private:
  explicit BandCholesky(SymmetricBand l) : l_(std::move(l)) {}
  SymmetricBand l_;
};

/// The extreme eigenvalues of KG x = mu KE x and the mode of the largest.
struct ExtremePairs {
  double largest = 0.0;
  double smallest = 0.0;
  /// The eigenvector of `largest` (unscaled).
  std::vector<double> largest_vector;
};

/// @brief The largest and smallest mu of KG x = mu KE x, with KE = L L^T, by the Lanczos
/// iteration on L^-1 KG L^-T with full reorthogonalisation from a fixed start, run until the
/// residual of the largest Ritz pair is within rounding of the spectrum's scale (at most n steps,
/// when the Krylov space is the whole space and the pairs are exact). NaN pairs when the
/// iteration's products leave the doubles.
ExtremePairs extreme_generalized_pairs(const SymmetricBand& kg, const BandCholesky& ke);

/// @brief An estimate of the relative rounding of the multiplier of the mode x of
/// KG x = mu KE x: the band factor of KE errs by some units of roundoff times sqrt(KE_ii KE_jj)
/// in entry (i, j), and the product with KG by as much of |KG|, so mu errs by about
/// eps (sum KE_ii x_i^2 / x^T KE x + |x|^T |KG| |x| / |x^T KG x|). The ratios are those of the
/// mode's own energy, free of the units; the first grows as the fourth power of the
/// sub-elements (a quarter of it for a sine), and the errors met stay below the estimate.
double multiplier_rounding(const SymmetricBand& ke, const SymmetricBand& kg, const std::vector<double>& x);

}  // namespace ksn::analysis::detail
