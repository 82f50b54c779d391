// The few dense BLAS level-3 and LAPACK kernels of the supernodal factorisations, on column-major
// blocks. Callers hold the process-wide BLAS lock around them.
#pragma once

#include <cstddef>

namespace ksn::solver::blas {

/// The most floating-point operations that one call of the factorisations' own kernels hands
/// BLAS or LAPACK: larger work is split into calls of this size with a poll for an interrupt
/// between them, so a stop is heard within milliseconds on any kernel.
inline constexpr double kCallFlops = 3.2e7;

/// C = alpha * A * B^T + beta * C with A m x k, B n x k, C m x n.
void gemm_nt(std::size_t m, std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda,
             const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc);

/// C = alpha * A^T * B + beta * C with A k x m, B k x n, C m x n.
void gemm_tn(std::size_t m, std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda,
             const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc);

/// C = alpha * A * B + beta * C with A m x k, B k x n, C m x n.
void gemm_nn(std::size_t m, std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda,
             const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc);

/// C = alpha * A * A^T + beta * C on and below the diagonal, A n x k, C n x n; the part of C above
/// its diagonal is not touched.
void syrk_lower(std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda, double beta, double* c,
                std::size_t ldc);

/// B = L^-1 B (or L^-T B when `transposed`), L the m x m unit lower triangle of `l`, B m x n.
void unit_lower_solve(bool transposed, std::size_t m, std::size_t n, const double* l, std::size_t ldl, double* b,
                      std::size_t ldb);

/// B = B * L^-T, L the m x m lower triangle of `l` (its diagonal included), B n x m.
void lower_solve_right_transposed(std::size_t n, std::size_t m, const double* l, std::size_t ldl, double* b,
                                  std::size_t ldb);

/// Overwrites the lower triangle of the n x n block `a` by its Cholesky factor; the upper
/// triangle is not touched. Returns 0, or the 1-based column of the first pivot found not
/// positive, where the factorisation stopped (a NaN pivot is not caught).
int cholesky_lower(std::size_t n, double* a, std::size_t lda);

}  // namespace ksn::solver::blas
