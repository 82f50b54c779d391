// The update a supernode takes from an earlier one in a left-looking Cholesky factorisation: the
// lower part of a product A A^T, formed by BLAS and subtracted from a block whose rows lie
// scattered among its own.
#pragma once

#include <cstddef>
#include <vector>

#include "blas.hpp"

namespace ksn::solver {

/// Subtracts the lower part of A A^T from a target block: A is `height` x `depth`, column-major
/// with leading dimension `lda`, its first rows being the target's columns; row r of the product
/// belongs at target position rel[r] (strictly ascending) of each column, column c starts at
/// target + offset[c]. The work arrays are the caller's, reused from one update to the next.
class ScatteredProduct {
 public:
  /// Work arrays for products of at most `height` rows, allocated once at their largest: a block
  /// that grew update by update would be moved from one fresh allocation to the next, which also
  /// shifts where the allocator places the large blocks that follow.
  /// A product above `call_flops` operations is formed in row ranges within it, with a poll
  /// for an interrupt before each.
  struct Work {
    explicit Work(std::size_t height, double call_flops = blas::kCallFlops);
    std::vector<std::size_t> run_end;
    std::vector<double> product;
    double call_flops;
  };

  ScatteredProduct(const double* a, std::size_t lda, std::size_t depth, std::size_t height, const std::size_t* rel,
                   const std::size_t* offset, double* target, Work& work);

  /// Subtracts columns [0, width) on and below the diagonal. Callers hold the BLAS lock.
  void subtract_lower(std::size_t width) { lower(0, width, height_); }

 private:
  void lower(std::size_t c0, std::size_t w, std::size_t r_end);
  void block(std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1);
  void product(std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1);

  const double* a_;
  std::size_t lda_, depth_, height_;
  const std::size_t* rel_;
  const std::size_t* offset_;
  double* target_;
  Work& work_;
};

}  // namespace ksn::solver
