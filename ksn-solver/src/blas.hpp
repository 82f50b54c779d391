// The few dense BLAS level-3 kernels of the supernodal LDL^T, on column-major blocks. Callers
// hold the process-wide BLAS lock around them.
#pragma once

#include <cstddef>

namespace ksn::solver::blas {

/// C = alpha * A * B^T + beta * C with A m x k, B n x k, C m x n.
void gemm_nt(std::size_t m, std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda,
             const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc);

/// C = alpha * A^T * B + beta * C with A k x m, B k x n, C m x n.
void gemm_tn(std::size_t m, std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda,
             const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc);

/// C = alpha * A * B + beta * C with A m x k, B k x n, C m x n.
void gemm_nn(std::size_t m, std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda,
             const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc);

/// B = L^-1 B (or L^-T B when `transposed`), L the m x m unit lower triangle of `l`, B m x n.
void unit_lower_solve(bool transposed, std::size_t m, std::size_t n, const double* l, std::size_t ldl, double* b,
                      std::size_t ldb);

}  // namespace ksn::solver::blas
