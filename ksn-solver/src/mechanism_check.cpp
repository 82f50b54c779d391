// Detection of a mechanism whose pivots rounding left positive, by the stiffness of the
// direction each small pivot measures.
#include "mechanism_check.hpp"

#include <new>

#include "ksn/util/interrupt.hpp"

namespace ksn::solver::detail {
namespace {

/// Pivots L_jj² at most this fraction of K's diagonal are examined.
constexpr double kScreenedPivot = 1e-6;
/// Scaled stiffness of a direction at or below which it is a mechanism: a few hundred units of
/// rounding of the matrix's diagonal. A sound structure stays far above it; a structure this
/// near to singular would lose every digit of its solution anyway.
constexpr double kRoundingStiffness = 1e-13;

std::vector<double> permuted_diagonal(const CscMatrix& k, const SuiteSparse_long* perm) {
  const auto cp = k.col_ptrs();
  const auto ri = k.row_indices();
  const auto ax = k.values();
  std::vector<double> out(k.n(), 0.0);
  for (std::size_t j = 0; j < k.n(); ++j) {
    const auto col = static_cast<std::size_t>(perm[j]);
    for (std::size_t p = cp[col]; p < cp[col + 1]; ++p) {
      if (ri[p] == col) out[j] += ax[p];
    }
  }
  return out;
}

/// 1 / Σ v_i² K_ii for v = L^-T e_j, all in the permuted order.
double scaled_stiffness(cholmod_factor& l, std::size_t j, const std::vector<double>& diagonal,
                        CholmodSession& session) {
  cholmod_common* c = session.get();
  cholmod_dense* e = cholmod_l_zeros(l.n, 1, CHOLMOD_REAL, c);
  if (e == nullptr) throw std::bad_alloc();
  static_cast<double*>(e->x)[j] = 1.0;
  cholmod_dense* v = nullptr;
  {
    const auto blas = blas_lock_for(l);
    v = cholmod_l_solve(CHOLMOD_Lt, &l, e, c);
  }
  cholmod_l_free_dense(&e, c);
  if (v == nullptr) throw std::bad_alloc();
  const auto* x = static_cast<const double*>(v->x);
  double sum = 0.0;
  for (std::size_t i = 0; i < l.n; ++i) sum += x[i] * x[i] * diagonal[i];
  cholmod_l_free_dense(&v, c);
  return 1.0 / sum;
}

}  // namespace

std::vector<double> factor_diagonal(const cholmod_factor& l) {
  const auto* x = static_cast<const double*>(l.x);
  std::vector<double> out(l.n);
  if (l.is_super) {
    const auto* super = static_cast<const SuiteSparse_long*>(l.super);
    const auto* pi = static_cast<const SuiteSparse_long*>(l.pi);
    const auto* px = static_cast<const SuiteSparse_long*>(l.px);
    for (std::size_t s = 0; s < l.nsuper; ++s) {
      const auto first = static_cast<std::size_t>(super[s]);
      const auto rows = static_cast<std::size_t>(pi[s + 1] - pi[s]);
      for (std::size_t j = first; j < static_cast<std::size_t>(super[s + 1]); ++j) {
        out[j] = x[px[s] + (j - first) * (rows + 1)];
      }
    }
  } else {
    const auto* p = static_cast<const SuiteSparse_long*>(l.p);
    for (std::size_t j = 0; j < l.n; ++j) out[j] = x[p[j]];
  }
  return out;
}

std::optional<std::size_t> rounding_mechanism(cholmod_factor& l, const CscMatrix& k, CholmodSession& session) {
  const std::vector<double> pivots = factor_diagonal(l);
  const std::vector<double> diagonal = permuted_diagonal(k, static_cast<const SuiteSparse_long*>(l.Perm));
  for (std::size_t j = 0; j < l.n; ++j) {
    if (pivots[j] * pivots[j] > kScreenedPivot * diagonal[j]) continue;
    // Each examined column is a solve against the whole factor.
    poll_interrupt();
    if (!(scaled_stiffness(l, j, diagonal, session) > kRoundingStiffness)) return j;
  }
  return std::nullopt;
}

}  // namespace ksn::solver::detail
