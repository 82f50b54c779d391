// Blocked kernels of the dense routines. The product update packs its operands in cache-sized
// blocks (depth blocks taken in ascending order, so each entry still meets its terms in
// ascending index order) and runs register tiles of 8 x 6 entries, each entry its own chain.
// The kernels are compiled twice, for AVX2 and for the baseline, and chosen at load time;
// neither contracts a multiply and a subtraction, so both give the same bits. The product
// update asks for a stop per cache block (milliseconds of work) and the back solve per strip
// of 32 columns (a tenth of a second at 7,000 rows), so the dense routines built on them hear
// a stop inside their work.
#include "ordered_product.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ksn/util/interrupt.hpp"

namespace ksn::analysis::detail {

namespace {

/// Four lanes; in the baseline build the compiler runs them as two pairs.
typedef double V4 __attribute__((vector_size(32)));

/// Register tile: rows (two vectors) by columns.
constexpr Index kMr = 8;
constexpr Index kNr = 6;
/// Cache blocks: depth (packed slivers stay in L1), rows of P (in L2), columns of Q.
constexpr Index kKc = 256;
constexpr Index kMc = 128;
constexpr Index kNc = 3072;

Index round_up(Index v, Index step) { return (v + step - 1) / step * step; }

/// P's rows x depth as slivers of kMr rows, each k-major, zero-padded.
void pack_p(Strided p, Index rows, Index depth, double* out) {
  for (Index i0 = 0; i0 < rows; i0 += kMr) {
    const Index h = std::min(kMr, rows - i0);
    for (Index k = 0; k < depth; ++k) {
      for (Index i = 0; i < kMr; ++i) *out++ = i < h ? p(i0 + i, k) : 0.0;
    }
  }
}

/// Q's depth x cols as slivers of kNr columns, each k-major, zero-padded.
void pack_q(Strided q, Index depth, Index cols, double* out) {
  for (Index j0 = 0; j0 < cols; j0 += kNr) {
    const Index w = std::min(kNr, cols - j0);
    for (Index k = 0; k < depth; ++k) {
      for (Index j = 0; j < kNr; ++j) *out++ = j < w ? q(k, j0 + j) : 0.0;
    }
  }
}

/// One register tile: s(i, j) -= a_k(i) * b_k(j) for ascending k.
[[gnu::always_inline]] inline void tile(Index depth, const double* a, const double* b, double* s, Index lds) {
  V4 lo[kNr];
  V4 hi[kNr];
#pragma GCC unroll 6
  for (Index j = 0; j < kNr; ++j) {
    std::memcpy(&lo[j], s + j * lds, sizeof(V4));
    std::memcpy(&hi[j], s + j * lds + 4, sizeof(V4));
  }
  for (Index k = 0; k < depth; ++k) {
    V4 a_lo;
    V4 a_hi;
    std::memcpy(&a_lo, a + kMr * k, sizeof(V4));
    std::memcpy(&a_hi, a + kMr * k + 4, sizeof(V4));
    const double* bk = b + kNr * k;
#pragma GCC unroll 6
    for (Index j = 0; j < kNr; ++j) {
      lo[j] -= a_lo * bk[j];
      hi[j] -= a_hi * bk[j];
    }
  }
#pragma GCC unroll 6
  for (Index j = 0; j < kNr; ++j) {
    std::memcpy(s + j * lds, &lo[j], sizeof(V4));
    std::memcpy(s + j * lds + 4, &hi[j], sizeof(V4));
  }
}

/// The tiles of one packed block; `row_minus_col` places the block against the diagonal of
/// the whole update for `lower_only`.
[[gnu::target_clones("avx2", "default")]]
void block_tiles(Index rows, Index cols, Index depth, const double* pa, const double* pb, Columns s, bool lower_only,
                 Index row_minus_col) {
  double edge[kMr * kNr];
  for (Index j0 = 0; j0 < cols; j0 += kNr) {
    const Index w = std::min(kNr, cols - j0);
    const double* b = pb + j0 * depth;
    for (Index i0 = 0; i0 < rows; i0 += kMr) {
      if (lower_only && j0 > i0 + row_minus_col + kMr - 1) continue;
      const Index h = std::min(kMr, rows - i0);
      const double* a = pa + i0 * depth;
      if (h == kMr && w == kNr) {
        tile(depth, a, b, &s(i0, j0), s.ld);
        continue;
      }
      std::fill(edge, edge + kMr * kNr, 0.0);
      for (Index j = 0; j < w; ++j) {
        for (Index i = 0; i < h; ++i) edge[i + j * kMr] = s(i0 + i, j0 + j);
      }
      tile(depth, a, b, edge, kMr);
      for (Index j = 0; j < w; ++j) {
        for (Index i = 0; i < h; ++i) s(i0 + i, j0 + j) = edge[i + j * kMr];
      }
    }
  }
}

/// The back solve of one strip of `Vectors` x 4 columns, held row by row in `x`.
template <Index Vectors>
[[gnu::always_inline]] inline void back_strip(Strided l, double* x, Index n) {
  constexpr Index width = 4 * Vectors;
  for (Index i = n - 1; i >= 0; --i) {
    V4 acc[Vectors];
    double* xi = x + i * width;
    std::memcpy(acc, xi, sizeof(acc));
    for (Index k = i + 1; k < n; ++k) {
      const double f = l(k, i);
      const double* xk = x + k * width;
#pragma GCC unroll 8
      for (Index q = 0; q < Vectors; ++q) {
        V4 v;
        std::memcpy(&v, xk + 4 * q, sizeof(V4));
        acc[q] -= v * f;
      }
    }
    const double d = l(i, i);
#pragma GCC unroll 8
    for (Index q = 0; q < Vectors; ++q) acc[q] /= d;
    std::memcpy(xi, acc, sizeof(acc));
  }
}

/// y(i) += c(i) * f, or -= with `Subtract`, four entries at a time.
template <bool Subtract>
[[gnu::always_inline]] inline void update_scaled(double* y, const double* c, Index len, double f) {
  Index i = 0;
  for (; i + 4 <= len; i += 4) {
    V4 v;
    V4 w;
    std::memcpy(&v, y + i, sizeof(V4));
    std::memcpy(&w, c + i, sizeof(V4));
    if constexpr (Subtract) {
      v -= w * f;
    } else {
      v += w * f;
    }
    std::memcpy(y + i, &v, sizeof(V4));
  }
  for (; i < len; ++i) {
    if constexpr (Subtract) {
      y[i] -= c[i] * f;
    } else {
      y[i] += c[i] * f;
    }
  }
}

}  // namespace

std::uint64_t pack_bytes(std::uint64_t n) {
  const auto order = static_cast<Index>(std::min<std::uint64_t>(n, kNc));
  const Index depth = std::min(kKc, order);
  const Index q = depth * round_up(order, kNr);
  const Index p = depth * round_up(std::min(kMc, order), kMr);
  return static_cast<std::uint64_t>(q + p) * sizeof(double);
}

void ordered_update(Columns s, Index rows, Index cols, Index depth, Strided p, Strided q, bool lower_only,
                    PackBuffers& buffers) {
  if (rows <= 0 || cols <= 0 || depth <= 0) return;
  const Index kc_max = std::min(kKc, depth);
  const Index nc_max = std::min(kNc, cols);
  const Index mc_max = std::min(kMc, rows);
  const auto need_q = static_cast<std::size_t>(kc_max * round_up(nc_max, kNr));
  const auto need_p = static_cast<std::size_t>(kc_max * round_up(mc_max, kMr));
  if (buffers.q.size() < need_q) buffers.q.resize(need_q);
  if (buffers.p.size() < need_p) buffers.p.resize(need_p);
  for (Index jc = 0; jc < cols; jc += kNc) {
    const Index nc = std::min(kNc, cols - jc);
    for (Index pc = 0; pc < depth; pc += kKc) {
      const Index kc = std::min(kKc, depth - pc);
      bool packed_q = false;
      for (Index ic = 0; ic < rows; ic += kMc) {
        const Index mc = std::min(kMc, rows - ic);
        if (lower_only && jc > ic + mc - 1) continue;
        poll_interrupt();
        if (!packed_q) {
          pack_q(q.at(pc, jc), kc, nc, buffers.q.data());
          packed_q = true;
        }
        pack_p(p.at(ic, pc), mc, kc, buffers.p.data());
        block_tiles(mc, nc, kc, buffers.p.data(), buffers.q.data(), s.at(ic, jc), lower_only, ic - jc);
      }
    }
  }
}

[[gnu::target_clones("avx2", "default")]]
void forward_block(Strided l, Columns y, Index rows, Index cols) {
  V4 t[kLeafRows];
  for (Index j0 = 0; j0 < cols; j0 += 4) {
    const Index w = std::min<Index>(4, cols - j0);
    for (Index r = 0; r < rows; ++r) {
      for (Index j = 0; j < 4; ++j) t[r][j] = j < w ? y(r, j0 + j) : 0.0;
    }
    for (Index r = 0; r < rows; ++r) {
      V4 s = t[r];
      for (Index k = 0; k < r; ++k) s -= t[k] * l(r, k);
      t[r] = s / l(r, r);
    }
    for (Index r = 0; r < rows; ++r) {
      for (Index j = 0; j < w; ++j) y(r, j0 + j) = t[r][j];
    }
  }
}

[[gnu::target_clones("avx2", "default")]]
bool cholesky_panel(Columns a, Index rows, Index width) {
  for (Index i = 0; i < width; ++i) {
    double d = a(i, i);
    for (Index k = 0; k < i; ++k) d -= a(i, k) * a(i, k);
    if (d <= 0.0) return false;
    const double lii = std::sqrt(d);
    a(i, i) = lii;
    Index r = i + 1;
    for (; r + 4 <= rows; r += 4) {
      V4 s;
      std::memcpy(&s, &a(r, i), sizeof(V4));
      for (Index k = 0; k < i; ++k) {
        V4 v;
        std::memcpy(&v, &a(r, k), sizeof(V4));
        s -= v * a(i, k);
      }
      s /= lii;
      std::memcpy(&a(r, i), &s, sizeof(V4));
    }
    for (; r < rows; ++r) {
      double s = a(r, i);
      for (Index k = 0; k < i; ++k) s -= a(r, k) * a(i, k);
      a(r, i) = s / lii;
    }
  }
  return true;
}

[[gnu::target_clones("avx2", "default")]]
void back_block(Strided l, Columns y, Index n, Index cols) {
  constexpr Index kWidest = 32;
  std::vector<double> strip(static_cast<std::size_t>(n * kWidest));
  for (Index j0 = 0; j0 < cols; j0 += kWidest) {
    poll_interrupt();
    const Index w = std::min(kWidest, cols - j0);
    // Lanes in use, by whole vectors; the spare lanes of the last vector run on zeros.
    const Index width = w > 16 ? 32 : w > 8 ? 16 : w > 4 ? 8 : 4;
    for (Index r = 0; r < n; ++r) {
      for (Index j = 0; j < width; ++j) strip[static_cast<std::size_t>(r * width + j)] = j < w ? y(r, j0 + j) : 0.0;
    }
    switch (width) {
      case 32: back_strip<8>(l, strip.data(), n); break;
      case 16: back_strip<4>(l, strip.data(), n); break;
      case 8: back_strip<2>(l, strip.data(), n); break;
      default: back_strip<1>(l, strip.data(), n); break;
    }
    for (Index r = 0; r < n; ++r) {
      for (Index j = 0; j < w; ++j) y(r, j0 + j) = strip[static_cast<std::size_t>(r * width + j)];
    }
  }
}

[[gnu::target_clones("avx2", "default")]]
void add_scaled(double* y, const double* c, Index len, double f) { update_scaled<false>(y, c, len, f); }

[[gnu::target_clones("avx2", "default")]]
void subtract_scaled(double* y, const double* c, Index len, double f) { update_scaled<true>(y, c, len, f); }

}  // namespace ksn::analysis::detail
