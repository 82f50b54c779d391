// Substitution through the dense blocks of a supernodal factor: per supernode a small triangular
// solve on its own columns and one product with the rows below, written so that the loops carry
// no chain of dependent additions and run at the speed the factor streams from memory. All the
// columns of a block go through each supernode together, so the factor is read once per sweep
// whatever the number of columns, and each column takes the operations a one-column sweep gives
// it, in the same order.
#include "supernodal_sweep.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace ksn::solver::sweep {
namespace {

/// Two adjacent doubles; the compiler maps their arithmetic onto the target's vector unit, lane
/// by lane, so every lane rounds as the scalar operation would.
typedef double Pair __attribute__((vector_size(16)));

Pair load(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

Pair splat(double x) { return Pair{x, x}; }

/// One pointer per column of a block, all at the same row.
template <std::size_t N>
using Columns = std::array<double*, N>;

template <std::size_t N>
Columns<N> offset(const Columns<N>& x, std::size_t rows) {
  Columns<N> out;
  for (std::size_t c = 0; c < N; ++c) out[c] = x[c] + rows;
  return out;
}

/// For each column c: out[c][q] = the sum of a[i + q * lda] * b[c][i] over i < n for q < Q,
/// even and odd terms in two partial sums added last, in one pass over the Q columns of a.
template <std::size_t Q, std::size_t N>
void dots(const double* a, std::size_t lda, const Columns<N>& b, std::size_t n, double (*out)[4]) {
  Pair s[N][Q] = {};
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    Pair bi[N];
#pragma GCC unroll 4
    for (std::size_t c = 0; c < N; ++c) bi[c] = load(b[c] + i);
#pragma GCC unroll 4
    for (std::size_t q = 0; q < Q; ++q) {
      const Pair aq = load(a + q * lda + i);
#pragma GCC unroll 4
      for (std::size_t c = 0; c < N; ++c) s[c][q] += aq * bi[c];
    }
  }
  if (i < n) {
#pragma GCC unroll 4
    for (std::size_t q = 0; q < Q; ++q) {
#pragma GCC unroll 4
      for (std::size_t c = 0; c < N; ++c) s[c][q][0] += a[q * lda + i] * b[c][i];
    }
  }
#pragma GCC unroll 4
  for (std::size_t c = 0; c < N; ++c) {
#pragma GCC unroll 4
    for (std::size_t q = 0; q < Q; ++q) out[c][q] = s[c][q][0] + s[c][q][1];
  }
}

/// x[c][q] -= the sum of a[i + q * lda] * b[c][i] over i < n, for q < 4 (`dots` above), four
/// columns of the block at a time to stay within the vector registers.
template <std::size_t N>
void subtract_dots4(const double* a, std::size_t lda, const Columns<N>& b, std::size_t n, const Columns<N>& x) {
  if constexpr (N == 4) {
    subtract_dots4<2>(a, lda, {b[0], b[1]}, n, {x[0], x[1]});
    subtract_dots4<2>(a, lda, {b[2], b[3]}, n, {x[2], x[3]});
  } else {
    double sums[N][4];
    dots<4, N>(a, lda, b, n, sums);
#pragma GCC unroll 4
    for (std::size_t c = 0; c < N; ++c) {
#pragma GCC unroll 4
      for (std::size_t q = 0; q < 4; ++q) x[c][q] -= sums[c][q];
    }
  }
}

/// x[c][0] -= the sum of a[i] * b[c][i] over i < n (`dots` above).
template <std::size_t N>
void subtract_dot(const double* a, const Columns<N>& b, std::size_t n, const Columns<N>& x) {
  double sums[N][4];
  dots<1, N>(a, 0, b, n, sums);
#pragma GCC unroll 4
  for (std::size_t c = 0; c < N; ++c) x[c][0] -= sums[c][0];
}

/// y[c][i] += a0[i] * v[c][0], then the same with a1, a2 and a3 (columns `lda` apart), for i < n:
/// each y[c][i] takes the four shares in column order, as four separate updates would give.
template <std::size_t N>
void update4(const Columns<N>& y, const double* a0, std::size_t lda, const double (*v)[4], std::size_t n) {
  const double *a1 = a0 + lda, *a2 = a1 + lda, *a3 = a2 + lda;
  Pair w[N][4];
#pragma GCC unroll 4
  for (std::size_t c = 0; c < N; ++c) {
#pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) w[c][q] = splat(v[c][q]);
  }
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const Pair l0 = load(a0 + i), l1 = load(a1 + i), l2 = load(a2 + i), l3 = load(a3 + i);
#pragma GCC unroll 4
    for (std::size_t c = 0; c < N; ++c) {
      Pair t = load(y[c] + i);
      t += l0 * w[c][0];
      t += l1 * w[c][1];
      t += l2 * w[c][2];
      t += l3 * w[c][3];
      store(y[c] + i, t);
    }
  }
  if (i < n) {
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
void update1(const Columns<N>& y, const double* a, const double* v, std::size_t n) {
  Pair w[N];
#pragma GCC unroll 4
  for (std::size_t c = 0; c < N; ++c) w[c] = splat(v[c]);
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const Pair ai = load(a + i);
#pragma GCC unroll 4
    for (std::size_t c = 0; c < N; ++c) store(y[c] + i, load(y[c] + i) + ai * w[c]);
  }
  if (i < n) {
#pragma GCC unroll 4
    for (std::size_t c = 0; c < N; ++c) y[c][i] += a[i] * v[c];
  }
}

/// y[c][i] += a[i] * x[c][0] + ... + a[i + (m - 1) * lda] * x[c][m - 1] for the m columns of a,
/// added to y[c][i] one at a time in column order (so a column's share is the same whatever m
/// is).
template <std::size_t N>
void axpy_columns(const Columns<N>& y, const double* a, std::size_t lda, const Columns<N>& x, std::size_t m,
                  std::size_t n) {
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

/// One supernode's share of the forward sweep.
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
void forward_columns(const Supernodes& s, Diagonal diagonal, const Columns<N>& x, std::vector<double>& scratch) {
  Columns<N> below;
  for (std::size_t c = 0; c < N; ++c) below[c] = scratch.data() + c * scratch.size() / N;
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
void backward_columns(const Supernodes& s, Diagonal diagonal, const Columns<N>& x, std::vector<double>& scratch) {
  Columns<N> below;
  for (std::size_t c = 0; c < N; ++c) below[c] = scratch.data() + c * scratch.size() / N;
  for (std::size_t k = s.count; k-- > 0;) {
    const Block b(s, k);
    const std::size_t nscol = b.nscol, nsrow = b.nsrow, nbelow = b.below();
    const Columns<N> own = offset(x, b.first);
    for (std::size_t c = 0; c < N; ++c) {
      for (std::size_t r = 0; r < nbelow; ++r) below[c][r] = x[c][b.rows[r]];
    }
    std::size_t j = 0;
    for (; j + 4 <= nscol; j += 4) subtract_dots4<N>(b.values + j * nsrow + nscol, nsrow, below, nbelow, offset(own, j));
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
void sweep_columns(const Supernodes& s, Diagonal diagonal, Direction direction, double* y,
                   std::vector<double>& scratch) {
  Columns<N> x;
  for (std::size_t c = 0; c < N; ++c) x[c] = y + c * s.n;
  scratch.resize(N * widest(s));
  if (direction == Direction::Forward) {
    forward_columns<N>(s, diagonal, x, scratch);
  } else {
    backward_columns<N>(s, diagonal, x, scratch);
  }
}

/// Runs the sweep over the columns of `y`, at most four at a time.
void sweep(const Supernodes& s, Diagonal diagonal, Direction direction, double* y, std::size_t ncols) {
  std::vector<double> scratch;
  for (std::size_t c = 0; c < ncols; c += kSweepColumns) {
    double* part = y + c * s.n;
    switch (std::min(ncols - c, kSweepColumns)) {
      case 1: sweep_columns<1>(s, diagonal, direction, part, scratch); break;
      case 2: sweep_columns<2>(s, diagonal, direction, part, scratch); break;
      case 3: sweep_columns<3>(s, diagonal, direction, part, scratch); break;
      default: sweep_columns<4>(s, diagonal, direction, part, scratch); break;
    }
  }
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
