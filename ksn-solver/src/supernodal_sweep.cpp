// Substitution through the dense blocks of a supernodal factor: per supernode a small triangular
// solve on its own columns and one product with the rows below, written so that the loops carry
// no chain of dependent additions and run at the speed the factor streams from memory. All the
// columns of a block go through each supernode together, so the factor is read once per sweep
// whatever the number of columns, and each column takes the operations a one-column sweep gives
// it, in the same order.
#include "supernodal_sweep.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "lanes.hpp"

namespace ksn::solver::sweep {
namespace {

using lanes::Pair;
using lanes::Quad;
using lanes::read;
using lanes::write;

// The kernels below are inlined into the sweeps, which are compiled for AVX2 and for the
// baseline: the same operations on every lane, so the same bits either way.
#define KSN_SWEEP_KERNEL [[gnu::always_inline]] inline

/// One pointer per column of a block, all at the same row.
template <std::size_t N>
using Columns = std::array<double*, N>;

/// The N columns of the column-major block `y` (n rows).
template <std::size_t N>
KSN_SWEEP_KERNEL Columns<N> columns(double* y, std::size_t n) {
  Columns<N> x;
  for (std::size_t c = 0; c < N; ++c) x[c] = y + c * n;
  return x;
}

/// The same columns, `rows` further down.
template <std::size_t N>
KSN_SWEEP_KERNEL Columns<N> offset(const Columns<N>& x, std::size_t rows) {
  Columns<N> out;
  for (std::size_t c = 0; c < N; ++c) out[c] = x[c] + rows;
  return out;
}

/// x[c][0] -= the sum of a[i] * b[c][i] over i < n: even and odd terms in two partial sums,
/// added last.
template <std::size_t N>
KSN_SWEEP_KERNEL void subtract_dot(const double* a, const Columns<N>& b, std::size_t n, const Columns<N>& x) {
  Pair s[N] = {};
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    Pair ai, bi;
    read(ai, a + i);
#pragma GCC unroll 4
    for (std::size_t c = 0; c < N; ++c) {
      read(bi, b[c] + i);
      s[c] += ai * bi;
    }
  }
#pragma GCC unroll 4
  for (std::size_t c = 0; c < N; ++c) {
    if (i < n) s[c][0] += a[i] * b[c][i];
    x[c][0] -= s[c][0] + s[c][1];
  }
}

/// x[c][q] -= the sum of a[i + q * lda] * b[c][i] over i < n, for q < 4, each sum formed as
/// `subtract_dot` forms it, in one pass over the four columns of a: lanes 0 and 1 of `lo[c]`
/// hold the partial sums of column 0, lanes 2 and 3 those of column 1, `hi[c]` columns 2 and 3.
template <std::size_t N>
KSN_SWEEP_KERNEL void subtract_dots4(const double* a, std::size_t lda, const Columns<N>& b, std::size_t n,
                                     const Columns<N>& x) {
  const double *a0 = a, *a1 = a0 + lda, *a2 = a1 + lda, *a3 = a2 + lda;
  Quad lo[N] = {}, hi[N] = {};
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    Pair p0, p1, p2, p3, bi;
    read(p0, a0 + i);
    read(p1, a1 + i);
    read(p2, a2 + i);
    read(p3, a3 + i);
    const Quad x01 = __builtin_shufflevector(p0, p1, 0, 1, 2, 3);
    const Quad x23 = __builtin_shufflevector(p2, p3, 0, 1, 2, 3);
#pragma GCC unroll 4
    for (std::size_t c = 0; c < N; ++c) {
      read(bi, b[c] + i);
      const Quad bb = __builtin_shufflevector(bi, bi, 0, 1, 0, 1);
      lo[c] += x01 * bb;
      hi[c] += x23 * bb;
    }
  }
#pragma GCC unroll 4
  for (std::size_t c = 0; c < N; ++c) {
    if (i < n) {
      lo[c][0] += a0[i] * b[c][i];
      lo[c][2] += a1[i] * b[c][i];
      hi[c][0] += a2[i] * b[c][i];
      hi[c][2] += a3[i] * b[c][i];
    }
    x[c][0] -= lo[c][0] + lo[c][1];
    x[c][1] -= lo[c][2] + lo[c][3];
    x[c][2] -= hi[c][0] + hi[c][1];
    x[c][3] -= hi[c][2] + hi[c][3];
  }
}

/// y[c][i] += a0[i] * v[c][0], then the same with a1, a2 and a3 (columns `lda` apart), for i < n:
/// each y[c][i] takes the four shares in column order, as four separate updates would give.
template <std::size_t N>
KSN_SWEEP_KERNEL void update4(const Columns<N>& y, const double* a0, std::size_t lda, const double (*v)[4],
                              std::size_t n) {
  const double *a1 = a0 + lda, *a2 = a1 + lda, *a3 = a2 + lda;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Quad l0, l1, l2, l3, t;
    read(l0, a0 + i);
    read(l1, a1 + i);
    read(l2, a2 + i);
    read(l3, a3 + i);
#pragma GCC unroll 4
    for (std::size_t c = 0; c < N; ++c) {
      read(t, y[c] + i);
      t += l0 * v[c][0];
      t += l1 * v[c][1];
      t += l2 * v[c][2];
      t += l3 * v[c][3];
      write(y[c] + i, t);
    }
  }
  for (; i < n; ++i) {
#pragma GCC unroll 4
    for (std::size_t c = 0; c < N; ++c) {
      double t = y[c][i];
      t += a0[i] * v[c][0];
      t += a1[i] * v[c][1];
      t += a2[i] * v[c][2];
      t += a3[i] * v[c][3];
      y[c][i] = t;
    }
  }
}

/// y[c][i] += a[i] * v[c], for i < n.
template <std::size_t N>
KSN_SWEEP_KERNEL void update1(const Columns<N>& y, const double* a, const double* v, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Quad ai, t;
    read(ai, a + i);
#pragma GCC unroll 4
    for (std::size_t c = 0; c < N; ++c) {
      read(t, y[c] + i);
      write(y[c] + i, t + ai * v[c]);
    }
  }
  for (; i < n; ++i) {
#pragma GCC unroll 4
    for (std::size_t c = 0; c < N; ++c) y[c][i] += a[i] * v[c];
  }
}

/// y[c][i] += a[i] * x[c][0] + ... + a[i + (m - 1) * lda] * x[c][m - 1] for the m columns of a,
/// added to y[c][i] one at a time in column order (so a column's share is the same whatever m
/// is).
template <std::size_t N>
KSN_SWEEP_KERNEL void axpy_columns(const Columns<N>& y, const double* a, std::size_t lda, const Columns<N>& x,
                                   std::size_t m, std::size_t n) {
  std::size_t j = 0;
  for (double v[N][4]; j + 4 <= m; j += 4) {
    for (std::size_t c = 0; c < N; ++c) std::copy(x[c] + j, x[c] + j + 4, v[c]);
    update4<N>(y, a + j * lda, lda, v, n);
  }
  for (double v[N]; j < m; ++j) {
    for (std::size_t c = 0; c < N; ++c) v[c] = x[c][j];
    update1<N>(y, a + j * lda, v, n);
  }
}

/// The widest row list of any supernode.
std::size_t widest(const Supernodes& s) {
  std::size_t m = 0;
  for (std::size_t k = 0; k < s.count; ++k) m = std::max(m, s.row_start[k + 1] - s.row_start[k]);
  return m;
}

/// One supernode as the sweeps read it.
struct Block {
  std::size_t first = 0;   // its first permuted column
  std::size_t nscol = 0;   // its own columns
  std::size_t nsrow = 0;   // its rows, own columns first
  const std::size_t* rows = nullptr;  // the rows below its own columns
  const double* values = nullptr;     // column-major, nsrow rows

  Block(const Supernodes& s, std::size_t k)
      : first(s.first_col[k]),
        nscol(s.first_col[k + 1] - s.first_col[k]),
        nsrow(s.row_start[k + 1] - s.row_start[k]),
        rows(s.rows + s.row_start[k] + nscol),
        values(s.values + s.value_start[k]) {}

  std::size_t below() const { return nsrow - nscol; }
};

template <std::size_t N>
KSN_SWEEP_KERNEL void forward_columns(const Supernodes& s, Diagonal diagonal, const Columns<N>& x,
                                      std::vector<double>& scratch) {
  const Columns<N> below = columns<N>(scratch.data(), scratch.size() / kSweepColumns);
  for (std::size_t k = 0; k < s.count; ++k) {
    const Block b(s, k);
    const Columns<N> own = offset(x, b.first);
    // Panels of four columns: each solved in place, then its four columns applied together to
    // the own rows below it, each row taking their shares in column order.
    for (std::size_t j0 = 0; j0 < b.nscol; j0 += 4) {
      const std::size_t j1 = std::min(j0 + 4, b.nscol);
      for (std::size_t j = j0; j < j1; ++j) {
        const double* col = b.values + j * b.nsrow;
        for (std::size_t c = 0; c < N; ++c) {
          double* o = own[c];
          if (diagonal == Diagonal::Stored) o[j] /= col[j];
          for (std::size_t r = j + 1; r < j1; ++r) o[r] -= col[r] * o[j];
        }
      }
      if (j1 - j0 < 4) continue;
      // Adding a(i) * (-v) rounds exactly as subtracting a(i) * v.
      double v[N][4];
      for (std::size_t c = 0; c < N; ++c) {
        for (std::size_t q = 0; q < 4; ++q) v[c][q] = -own[c][j0 + q];
      }
      update4<N>(offset(own, j1), b.values + j0 * b.nsrow + j1, b.nsrow, v, b.nscol - j1);
    }
    const std::size_t nbelow = b.below();
    if (nbelow == 0) continue;
    for (std::size_t c = 0; c < N; ++c) std::fill(below[c], below[c] + nbelow, 0.0);
    axpy_columns<N>(below, b.values + b.nscol, b.nsrow, own, b.nscol, nbelow);
    for (std::size_t c = 0; c < N; ++c) {
      for (std::size_t r = 0; r < nbelow; ++r) x[c][b.rows[r]] -= below[c][r];
    }
  }
}

template <std::size_t N>
KSN_SWEEP_KERNEL void backward_columns(const Supernodes& s, Diagonal diagonal, const Columns<N>& x,
                                       std::vector<double>& scratch) {
  const Columns<N> below = columns<N>(scratch.data(), scratch.size() / kSweepColumns);
  for (std::size_t k = s.count; k-- > 0;) {
    const Block b(s, k);
    const std::size_t nscol = b.nscol, nsrow = b.nsrow, nbelow = b.below();
    const Columns<N> own = offset(x, b.first);
    for (std::size_t c = 0; c < N; ++c) {
      for (std::size_t r = 0; r < nbelow; ++r) below[c][r] = x[c][b.rows[r]];
    }
    std::size_t j = 0;
    for (; j + 4 <= nscol; j += 4) {
      subtract_dots4<N>(b.values + j * nsrow + nscol, nsrow, below, nbelow, offset(own, j));
    }
    for (; j < nscol; ++j) subtract_dot<N>(b.values + j * nsrow + nscol, below, nbelow, offset(own, j));
    // Panels of four columns from the last: their sums over the own rows below the panel in
    // one pass, then the panel itself in place.
    for (std::size_t j1 = nscol; j1 > 0;) {
      const std::size_t j0 = j1 >= 4 ? j1 - 4 : 0;
      if (j1 - j0 == 4) {
        subtract_dots4<N>(b.values + j0 * nsrow + j1, nsrow, offset(own, j1), nscol - j1, offset(own, j0));
      } else {
        for (std::size_t i = j0; i < j1; ++i) {
          subtract_dot<N>(b.values + i * nsrow + j1, offset(own, j1), nscol - j1, offset(own, i));
        }
      }
      for (std::size_t i = j1; i-- > j0;) {
        const double* col = b.values + i * nsrow;
        subtract_dot<N>(col + i + 1, offset(own, i + 1), j1 - i - 1, offset(own, i));
        if (diagonal == Diagonal::Stored) {
          for (std::size_t c = 0; c < N; ++c) own[c][i] /= col[i];
        }
      }
      j1 = j0;
    }
  }
}

enum class Direction { Forward, Backward };

template <std::size_t N>
KSN_SWEEP_KERNEL void sweep_columns(const Supernodes& s, Diagonal diagonal, Direction direction, double* y,
                                    std::vector<double>& scratch) {
  if (direction == Direction::Forward) {
    forward_columns<N>(s, diagonal, columns<N>(y, s.n), scratch);
  } else {
    backward_columns<N>(s, diagonal, columns<N>(y, s.n), scratch);
  }
}

/// A sweep over a block of one to four columns (`scratch`: four times the widest row list).
[[gnu::target_clones("avx2", "default")]]
void sweep_block(const Supernodes& s, Diagonal diagonal, Direction direction, double* y, std::size_t ncols,
                 std::vector<double>& scratch) {
  switch (ncols) {
    case 1: sweep_columns<1>(s, diagonal, direction, y, scratch); break;
    case 2: sweep_columns<2>(s, diagonal, direction, y, scratch); break;
    case 3: sweep_columns<3>(s, diagonal, direction, y, scratch); break;
    default: sweep_columns<4>(s, diagonal, direction, y, scratch); break;
  }
}

void sweep(const Supernodes& s, Diagonal diagonal, Direction direction, double* y, std::size_t ncols) {
  if (ncols == 0) return;
  if (ncols > kSweepColumns) throw std::logic_error("supernodal sweep: too many columns");
  std::vector<double> scratch(kSweepColumns * widest(s));
  sweep_block(s, diagonal, direction, y, ncols, scratch);
}

}  // namespace

void forward(const Supernodes& s, Diagonal diagonal, double* y, std::size_t ncols) {
  sweep(s, diagonal, Direction::Forward, y, ncols);
}

void backward(const Supernodes& s, Diagonal diagonal, double* y, std::size_t ncols) {
  sweep(s, diagonal, Direction::Backward, y, ncols);
}

std::vector<double> gather_permuted(const std::size_t* perm, const double* block, std::size_t n, std::size_t ncols) {
  std::vector<double> y(n * ncols);
  for (std::size_t c = 0; c < ncols; ++c) {
    for (std::size_t k = 0; k < n; ++k) y[c * n + k] = block[c * n + perm[k]];
  }
  return y;
}

void scatter_permuted(const std::size_t* perm, const double* y, double* block, std::size_t n, std::size_t ncols) {
  for (std::size_t c = 0; c < ncols; ++c) {
    for (std::size_t k = 0; k < n; ++k) block[c * n + perm[k]] = y[c * n + k];
  }
}

}  // namespace ksn::solver::sweep
