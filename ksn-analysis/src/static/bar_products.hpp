// The 12x12 and 3x3 products of end-force recovery, summed term by term in the order of a
// plain loop over each row (or column), so their bits do not depend on how they are scheduled.
#pragma once

#include <cstddef>

#include "ksn/elements/matrix.hpp"

namespace ksn::analysis {

/// k·v, or kᵀ·v when `transposed`: entry i sums its twelve terms k(i, j)·v[j] (k(j, i)·v[j])
/// over j = 0..11 in that order. The twelve sums run side by side in registers instead of one
/// after another.
template <bool transposed>
elements::Vec12 product(const elements::Mat12& k, const elements::Vec12& v) {
  elements::Vec12 out{};
#pragma GCC unroll 12
  for (std::size_t j = 0; j < 12; ++j) {
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) out[i] += (transposed ? k(j, i) : k(i, j)) * v[j];
  }
  return out;
}

/// Each of the four 3-blocks of `v` turned by `rot` (to local axes), or by its transpose
/// when `back` (to global axes); each entry sums its three terms in index order.
template <bool back>
elements::Vec12 turned(const elements::Mat3& rot, const elements::Vec12& v) {
  elements::Vec12 out{};
#pragma GCC unroll 4
  for (std::size_t b = 0; b < 4; ++b) {
#pragma GCC unroll 3
    for (std::size_t i = 0; i < 3; ++i) {
#pragma GCC unroll 3
      for (std::size_t j = 0; j < 3; ++j) {
        out[3 * b + i] += (back ? rot(j, i) : rot(i, j)) * v[3 * b + j];
      }
    }
  }
  return out;
}

}  // namespace ksn::analysis
