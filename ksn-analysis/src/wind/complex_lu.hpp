// A dense complex LU with partial pivoting for the p-k branch refinement: one factorisation of a
// modal quadratic matrix serves many solves. Real and imaginary parts are kept apart, so every
// update runs on the dense routines' vector kernels.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace ksn::analysis::detail {

class ComplexLu {
 public:
  /// Factorises the n x n matrix re + i im (each column-major); false when a pivot is zero or
  /// not finite.
  bool factor(std::vector<double> re, std::vector<double> im, std::size_t n);
  /// Overwrites b with the solution of A x = b.
  void solve(std::vector<std::complex<double>>& b) const;

 private:
  std::size_t n_ = 0;
  std::vector<double> re_;
  std::vector<double> im_;
  std::vector<std::size_t> pivots_;
};

}  // namespace ksn::analysis::detail
