// Substitution through the dense blocks of a supernodal factor: per supernode a small triangular
// solve on its own columns and one product with the rows below, written so that the loops carry
// no chain of dependent additions and run at the speed the factor streams from memory.
#include "supernodal_sweep.hpp"

#include <algorithm>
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

/// The sum of a[i] * b[i]: even and odd terms in two partial sums, added last.
double dot(const double* a, const double* b, std::size_t n) {
  Pair acc = {0.0, 0.0};
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) acc += load(a + i) * load(b + i);
  if (i < n) acc[0] += a[i] * b[i];
  return acc[0] + acc[1];
}

/// out[j] = dot(a + j * lda, b, n) for j < 4, each sum formed as `dot` forms it, in one pass
/// over b.
void dot4(const double* a, std::size_t lda, const double* b, std::size_t n, double* out) {
  const double *a0 = a, *a1 = a + lda, *a2 = a + 2 * lda, *a3 = a + 3 * lda;
  Pair s0 = {0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0;
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const Pair bi = load(b + i);
    s0 += load(a0 + i) * bi;
    s1 += load(a1 + i) * bi;
    s2 += load(a2 + i) * bi;
    s3 += load(a3 + i) * bi;
  }
  if (i < n) {
    s0[0] += a0[i] * b[i];
    s1[0] += a1[i] * b[i];
    s2[0] += a2[i] * b[i];
    s3[0] += a3[i] * b[i];
  }
  out[0] = s0[0] + s0[1];
  out[1] = s1[0] + s1[1];
  out[2] = s2[0] + s2[1];
  out[3] = s3[0] + s3[1];
}

/// y[i] += a0[i] * v[0], then the same with a1, a2 and a3 (columns `lda` apart), for i < n:
/// each y[i] takes the four shares in column order, as four separate updates would give.
void update4(double* y, const double* a0, std::size_t lda, const double* v, std::size_t n) {
  const double *a1 = a0 + lda, *a2 = a1 + lda, *a3 = a2 + lda;
  const Pair v0 = {v[0], v[0]}, v1 = {v[1], v[1]}, v2 = {v[2], v[2]}, v3 = {v[3], v[3]};
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    Pair t = load(y + i);
    t += load(a0 + i) * v0;
    t += load(a1 + i) * v1;
    t += load(a2 + i) * v2;
    t += load(a3 + i) * v3;
    store(y + i, t);
  }
  if (i < n) {
    double t = y[i];
    t += a0[i] * v[0];
    t += a1[i] * v[1];
    t += a2[i] * v[2];
    t += a3[i] * v[3];
    y[i] = t;
  }
}

/// y[i] += a[i] * v[0] + ... + a[i + (m - 1) * lda] * v[m - 1] for the m columns of a, added to
/// y[i] one at a time in column order (so a column's share is the same whatever m is).
void axpy_columns(double* y, const double* a, std::size_t lda, const double* v, std::size_t m, std::size_t n) {
  std::size_t j = 0;
  for (; j + 4 <= m; j += 4) update4(y, a + j * lda, lda, v + j, n);
  for (; j < m; ++j) {
    const double* aj = a + j * lda;
    const Pair vj = {v[j], v[j]};
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) store(y + i, load(y + i) + load(aj + i) * vj);
    if (i < n) y[i] += aj[i] * v[j];
  }
}

/// The widest row list of any supernode.
std::size_t widest(const Supernodes& s) {
  std::size_t m = 0;
  for (std::size_t k = 0; k < s.count; ++k) m = std::max(m, s.row_start[k + 1] - s.row_start[k]);
  return m;
}

}  // namespace

void forward(const Supernodes& s, Diagonal diagonal, double* y, std::size_t ncols) {
  std::vector<double> below(widest(s));
  for (std::size_t c = 0; c < ncols; ++c) {
    double* x = y + c * s.n;
    for (std::size_t k = 0; k < s.count; ++k) {
      const std::size_t k1 = s.first_col[k], nscol = s.first_col[k + 1] - k1;
      const std::size_t nsrow = s.row_start[k + 1] - s.row_start[k], nbelow = nsrow - nscol;
      const std::size_t* rows = s.rows + s.row_start[k] + nscol;
      const double* block = s.values + s.value_start[k];
      double* own = x + k1;
      // Panels of four columns: each solved in place, then its four columns applied together to
      // the own rows below it, each row taking their shares in column order.
      for (std::size_t j0 = 0; j0 < nscol; j0 += 4) {
        const std::size_t j1 = std::min(j0 + 4, nscol);
        for (std::size_t j = j0; j < j1; ++j) {
          const double* col = block + j * nsrow;
          if (diagonal == Diagonal::Stored) own[j] /= col[j];
          for (std::size_t r = j + 1; r < j1; ++r) own[r] -= col[r] * own[j];
        }
        if (j1 - j0 < 4) continue;
        // Adding a(i) * (-v) rounds exactly as subtracting a(i) * v.
        const double v[4] = {-own[j0], -own[j0 + 1], -own[j0 + 2], -own[j0 + 3]};
        update4(own + j1, block + j0 * nsrow + j1, nsrow, v, nscol - j1);
      }
      if (nbelow == 0) continue;
      std::fill(below.begin(), below.begin() + static_cast<std::ptrdiff_t>(nbelow), 0.0);
      axpy_columns(below.data(), block + nscol, nsrow, own, nscol, nbelow);
      for (std::size_t r = 0; r < nbelow; ++r) x[rows[r]] -= below[r];
    }
  }
}

void backward(const Supernodes& s, Diagonal diagonal, double* y, std::size_t ncols) {
  std::vector<double> below(widest(s));
  for (std::size_t c = 0; c < ncols; ++c) {
    double* x = y + c * s.n;
    for (std::size_t k = s.count; k-- > 0;) {
      const std::size_t k1 = s.first_col[k], nscol = s.first_col[k + 1] - k1;
      const std::size_t nsrow = s.row_start[k + 1] - s.row_start[k], nbelow = nsrow - nscol;
      const std::size_t* rows = s.rows + s.row_start[k] + nscol;
      const double* block = s.values + s.value_start[k];
      double* own = x + k1;
      for (std::size_t r = 0; r < nbelow; ++r) below[r] = x[rows[r]];
      std::size_t j = 0;
      for (double sums[4]; j + 4 <= nscol; j += 4) {
        dot4(block + j * nsrow + nscol, nsrow, below.data(), nbelow, sums);
        for (std::size_t q = 0; q < 4; ++q) own[j + q] -= sums[q];
      }
      for (; j < nscol; ++j) own[j] -= dot(block + j * nsrow + nscol, below.data(), nbelow);
      // Panels of four columns from the last: their sums over the own rows below the panel in
      // one pass, then the panel itself in place.
      for (std::size_t j1 = nscol; j1 > 0;) {
        const std::size_t j0 = j1 >= 4 ? j1 - 4 : 0;
        if (j1 - j0 == 4) {
          double sums[4];
          dot4(block + j0 * nsrow + j1, nsrow, own + j1, nscol - j1, sums);
          for (std::size_t q = 0; q < 4; ++q) own[j0 + q] -= sums[q];
        } else {
          for (std::size_t j = j0; j < j1; ++j) own[j] -= dot(block + j * nsrow + j1, own + j1, nscol - j1);
        }
        for (std::size_t j = j1; j-- > j0;) {
          const double* col = block + j * nsrow;
          own[j] -= dot(col + j + 1, own + j + 1, j1 - j - 1);
          if (diagonal == Diagonal::Stored) own[j] /= col[j];
        }
        j1 = j0;
      }
    }
  }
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
