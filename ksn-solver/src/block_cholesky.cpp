// A supernode's dense factorisation, right-looking by panels when it is too large for one call:
// each panel's triangle by LAPACK, its rows below by triangular solves and the trailing columns
// by products, all split into row ranges of bounded work.
#include "block_cholesky.hpp"

#include <algorithm>

#include "ksn/util/interrupt.hpp"

namespace ksn::solver {
namespace {

/// Columns per panel: wide enough for the products to run at the speed of large ones.
constexpr std::size_t kPanel = 256;

/// How many rows a call whose rows cost `per_row` operations each may take.
std::size_t rows_per_call(double per_row, double call_flops) {
  return std::max<std::size_t>(1, static_cast<std::size_t>(call_flops / std::max(per_row, 1.0)));
}

}  // namespace

std::optional<std::size_t> block_cholesky(double* a, std::size_t m, std::size_t nc, double call_flops) {
  const auto at = [&](std::size_t r, std::size_t c) { return a + c * m + r; };
  const double dn = static_cast<double>(nc);
  if (dn * dn * dn / 3.0 + static_cast<double>(m - nc) * dn * dn <= call_flops) {
    if (const int info = blas::cholesky_lower(nc, a, m); info > 0) return static_cast<std::size_t>(info - 1);
    blas::lower_solve_right_transposed(m - nc, nc, a, m, a + nc, m);
    return std::nullopt;
  }
  for (std::size_t j0 = 0; j0 < nc; j0 += kPanel) {
    const std::size_t jb = std::min(kPanel, nc - j0);
    const double w = static_cast<double>(jb);
    poll_interrupt();
    if (const int info = blas::cholesky_lower(jb, at(j0, j0), m); info > 0) {
      return j0 + static_cast<std::size_t>(info - 1);
    }
    const std::size_t solve_rows = rows_per_call(w * w, call_flops);
    for (std::size_t r0 = j0 + jb; r0 < m; r0 += solve_rows) {
      poll_interrupt();
      blas::lower_solve_right_transposed(std::min(solve_rows, m - r0), jb, at(j0, j0), m, at(r0, j0), m);
    }
    for (std::size_t c0 = j0 + jb; c0 < nc; c0 += kPanel) {
      const std::size_t cb = std::min(kPanel, nc - c0);
      poll_interrupt();
      blas::syrk_lower(cb, jb, -1.0, at(c0, j0), m, 1.0, at(c0, c0), m);
      const std::size_t update_rows = rows_per_call(2.0 * w * static_cast<double>(cb), call_flops);
      for (std::size_t r0 = c0 + cb; r0 < m; r0 += update_rows) {
        poll_interrupt();
        blas::gemm_nt(std::min(update_rows, m - r0), cb, jb, -1.0, at(r0, j0), m, at(c0, j0), m, 1.0, at(r0, c0), m);
      }
    }
  }
  return std::nullopt;
}

}  // namespace ksn::solver
