// Calls into the Fortran BLAS and LAPACK interfaces (32-bit integers, hidden string lengths last).
#include "blas.hpp"

#include <climits>
#include <stdexcept>

extern "C" {
// Fortran takes its arguments by address, so the wrappers below hold every scalar in a named
// variable; only the trailing lengths go by value, one per character argument, each 1.
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t transa_len, std::size_t transb_len);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t side_len,
            std::size_t uplo_len, std::size_t transa_len, std::size_t diag_len);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
            const int* lda, const double* beta, double* c, const int* ldc, std::size_t uplo_len, std::size_t trans_len);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t uplo_len);
}

namespace ksn::solver::blas {
namespace {

// Narrowing 2147483648 to int would hand BLAS a negative dimension, so anything above INT_MAX
// throws instead.
int as_int(std::size_t v) {
  if (v > static_cast<std::size_t>(INT_MAX)) throw std::logic_error("BLAS: block dimension beyond the integer range");
  return static_cast<int>(v);
}

// Computes c = alpha op(a) op(b) + beta c for the three wrappers below, with c of m x n, op(a) of
// m x k and op(b) of k x n, all column-major.
void gemm(char ta, char tb, std::size_t m, std::size_t n, std::size_t k, double alpha, const double* a,
          std::size_t lda, const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc) {
  // An empty c leaves nothing to do, but k == 0 must still reach BLAS: the product vanishes while
  // c is still scaled by beta.
  if (m == 0 || n == 0) return;
  const int im = as_int(m), in = as_int(n), ik = as_int(k);
  // A zero leading dimension is refused by BLAS even when the block is empty.
  const int ilda = as_int(lda > 0 ? lda : 1), ildb = as_int(ldb > 0 ? ldb : 1), ildc = as_int(ldc);
  dgemm_(&ta, &tb, &im, &in, &ik, &alpha, a, &ilda, b, &ildb, &beta, c, &ildc, 1, 1);
}

}  // namespace

// Here b is stored as n x k: with m = 3, n = 2, k = 4, lda must be at least 3 and ldb at least 2.
void gemm_nt(std::size_t m, std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda,
             const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc) {
  gemm('N', 'T', m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

// Here a is stored as k x m, so lda and ldb are both bounded below by k.
void gemm_tn(std::size_t m, std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda,
             const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc) {
  gemm('T', 'N', m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

void gemm_nn(std::size_t m, std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda,
             const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc) {
  gemm('N', 'N', m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

// Adds alpha a a^T, a being n x k, to beta c in the lower triangle of c alone; the entries above
// the diagonal keep their old contents.
void syrk_lower(std::size_t n, std::size_t k, double alpha, const double* a, std::size_t lda, double beta, double* c,
                std::size_t ldc) {
  if (n == 0) return;
  const char uplo = 'L', trans = 'N';
  const int in = as_int(n), ik = as_int(k), ilda = as_int(lda > 0 ? lda : 1), ildc = as_int(ldc);
  dsyrk_(&uplo, &trans, &in, &ik, &alpha, a, &ilda, &beta, c, &ildc, 1, 1);
}

// Overwrites the m x n block b by L^-1 b, or L^-T b when transposed. The diagonal of l is taken as
// ones and not read, so it may hold other data.
void unit_lower_solve(bool transposed, std::size_t m, std::size_t n, const double* l, std::size_t ldl, double* b,
                      std::size_t ldb) {
  if (m == 0 || n == 0) return;
  const char side = 'L', uplo = 'L', trans = transposed ? 'T' : 'N', diag = 'U';
  const int im = as_int(m), in = as_int(n), ildl = as_int(ldl), ildb = as_int(ldb);
  const double one = 1.0;
  dtrsm_(&side, &uplo, &trans, &diag, &im, &in, &one, l, &ildl, b, &ildb, 1, 1, 1, 1);
}

// Overwrites b by b L^-T, with l of m x m and its stored diagonal used. Here n counts the rows of
// b and m its columns, the reverse of unit_lower_solve. With m = 1 and l = 2, b's column is
// halved.
void lower_solve_right_transposed(std::size_t n, std::size_t m, const double* l, std::size_t ldl, double* b,
                                  std::size_t ldb) {
  if (m == 0 || n == 0) return;
  const char side = 'R', uplo = 'L', trans = 'T', diag = 'N';
  const int in = as_int(n), im = as_int(m), ildl = as_int(ldl), ildb = as_int(ldb);
  const double one = 1.0;
  dtrsm_(&side, &uplo, &trans, &diag, &in, &im, &one, l, &ildl, b, &ildb, 1, 1, 1, 1);
}

// Replaces the lower triangle of a by its Cholesky factor. Returns 0 on success, otherwise the
// 1-based position of the first pivot that fails: 3 means column index 2.
int cholesky_lower(std::size_t n, double* a, std::size_t lda) {
  if (n == 0) return 0;
  const char uplo = 'L';
  const int in = as_int(n), ilda = as_int(lda);
  int info = 0;
  dpotrf_(&uplo, &in, a, &ilda, &info, 1);
  // A negative info reports an illegal argument, not a property of the matrix, so it is thrown and
  // callers see only zero or positive results.
  if (info < 0) throw std::logic_error("LAPACK: Cholesky factorisation refused its arguments");
  return info;
}

}  // namespace ksn::solver::blas
