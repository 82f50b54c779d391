// A lower product by BLAS on the fewest calls that waste little above the diagonal (each within
// the work of one call between polls), subtracted
// from its scattered target run by run: rows that lie next to each other there are subtracted as
// one contiguous stretch.
#include "scattered_product.hpp"

#include <algorithm>

#include "blas.hpp"
#include "ksn/util/interrupt.hpp"
#include "lanes.hpp"

namespace ksn::solver {
namespace {

/// Width of the diagonal squares that are formed whole, the part above the diagonal included.
constexpr std::size_t kLeaf = 32;

/// Columns of one product below a diagonal square.
constexpr std::size_t kPanel = 128;

using lanes::Pair;

/// col[rel[r]] -= from[r - r0] for r0 <= r < r1, the rows from r to run_end[r] lying next to
/// each other in `col`.
void subtract_runs(double* col, const std::size_t* rel, const std::size_t* run_end, const double* from,
                   std::size_t r0, std::size_t r1) {
  for (std::size_t r = r0; r < r1;) {
    const std::size_t n = std::min(run_end[r], r1) - r;
    double* to = col + rel[r];
    const double* src = from + (r - r0);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
      Pair t, u;
      lanes::read(t, to + i);
      lanes::read(u, src + i);
      lanes::write(to + i, t - u);
    }
    if (i < n) to[i] -= src[i];
    r += n;
  }
}

}  // namespace

ScatteredProduct::Work::Work(std::size_t height, double flops) : call_flops(flops) {
  run_end.reserve(height);
  product.reserve(height * kPanel);
}

ScatteredProduct::ScatteredProduct(const double* a, std::size_t lda, std::size_t depth, std::size_t height,
                                   const std::size_t* rel, const std::size_t* offset, double* target, Work& work)
    : a_(a), lda_(lda), depth_(depth), height_(height), rel_(rel), offset_(offset), target_(target), work_(work) {
  // run_end[r]: the end of the stretch of rows from r on that lie next to each other in the target.
  if (work_.run_end.size() < height) work_.run_end.resize(height);
  if (height == 0) return;
  work_.run_end[height - 1] = height;
  for (std::size_t r = height - 1; r-- > 0;) {
    work_.run_end[r] = rel[r + 1] == rel[r] + 1 ? work_.run_end[r + 1] : r + 1;
  }
}

/// Columns [c0, c0 + w), rows [c0, r_end): the diagonal square split in halves down to `kLeaf`,
/// the rows below each left half in panels.
void ScatteredProduct::lower(std::size_t c0, std::size_t w, std::size_t r_end) {
  if (w <= kLeaf) {
    block(c0, r_end, c0, c0 + w);
    return;
  }
  const std::size_t h = w / 2;
  lower(c0, h, c0 + h);
  for (std::size_t p = c0; p < c0 + h; p += kPanel) block(c0 + h, r_end, p, std::min(p + kPanel, c0 + h));
  lower(c0 + h, w - h, r_end);
}

/// Rows [r0, r1) of columns [c0, c1), subtracted on and below the diagonal: one product, or one
/// per range of rows when it would exceed the work of one call.
void ScatteredProduct::block(std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) {
  const double per_row = 2.0 * static_cast<double>(c1 - c0) * static_cast<double>(depth_);
  if (per_row * static_cast<double>(r1 - r0) <= work_.call_flops) {
    product(r0, r1, c0, c1);
    return;
  }
  const auto rows = std::max<std::size_t>(1, static_cast<std::size_t>(work_.call_flops / per_row));
  for (std::size_t r = r0; r < r1; r += rows) {
    poll_interrupt();
    product(r, std::min(r + rows, r1), c0, c1);
  }
}

/// Rows [r0, r1) of columns [c0, c1) in one product, subtracted on and below the diagonal.
void ScatteredProduct::product(std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) {
  const std::size_t m = r1 - r0, n = c1 - c0;
  if (m == 0) return;
  // The work arrays only grow (within what was reserved), so that their entries are not cleared
  // on every product.
  if (work_.product.size() < m * n) work_.product.resize(m * n);
  double* formed = work_.product.data();
  blas::gemm_nt(m, n, depth_, 1.0, a_ + r0, lda_, a_ + c0, lda_, 0.0, formed, m);
  for (std::size_t c = c0; c < c1; ++c) {
    const std::size_t first = std::max(r0, c);
    subtract_runs(target_ + offset_[c], rel_, work_.run_end.data(), formed + (c - c0) * m + (first - r0), first, r1);
  }
}

}  // namespace ksn::solver
