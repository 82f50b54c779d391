// LAPACK's Fortran entry points behind the dense symmetric eigen decomposition (32-bit integers,
// the hidden lengths of the character arguments that gfortran passes last). Callers hold the
// process-wide BLAS lock.
#pragma once

#include <cstddef>

extern "C" {
// Declares the BLAS and LAPACK routines with which a dense symmetric matrix is reduced to
// tridiagonal form, its tridiagonal problem solved or merged from parts, and the vectors
// transformed back. Scalars go by pointer as Fortran expects, matrices are column-major with a
// leading dimension, and indices passed in or out count from one. Each trailing std::size_t is the
// length of one character argument, in order: the 6 and 1 after ilaenv_'s pointers measure
// "DSYTRD" and "L".
int ilaenv_(const int* ispec, const char* name, const char* opts, const int* n1, const int* n2, const int* n3,
            const int* n4, std::size_t, std::size_t);
double dlamch_(const char* cmach, std::size_t);
double dlansy_(const char* norm, const char* uplo, const int* n, const double* a, const int* lda, double* work,
               std::size_t, std::size_t);
double dlanst_(const char* norm, const int* n, const double* d, const double* e, std::size_t);
void dlascl_(const char* type, const int* kl, const int* ku, const double* cfrom, const double* cto, const int* m,
             const int* n, double* a, const int* lda, int* info, std::size_t);
void dlaset_(const char* uplo, const int* m, const int* n, const double* alpha, const double* beta, double* a,
             const int* lda, std::size_t);
void dlacpy_(const char* uplo, const int* m, const int* n, const double* a, const int* lda, double* b,
             const int* ldb, std::size_t);
void dswap_(const int* n, double* x, const int* incx, double* y, const int* incy);
// With a zero beta, y is overwritten without being read, so reduce_panel can write into columns of
// w that hold nothing yet. A zero column count is valid too, as in the first step of a panel.
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy, std::size_t);
// Reads only the triangle named by uplo, so the other one may hold stale values.
void dsymv_(const char* uplo, const int* n, const double* alpha, const double* a, const int* lda, const double* x,
            const int* incx, const double* beta, double* y, const int* incy, std::size_t);
// Replaces alpha by the resulting off-diagonal entry and x by the reflector's tail; the leading 1
// is implied. That is why reduce_panel saves alpha to e before storing an explicit 1 there.
void dlarfg_(const int* n, double* alpha, double* x, const int* incx, double* tau);
void dscal_(const int* n, const double* alpha, double* x, const int* incx);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void daxpy_(const int* n, const double* alpha, const double* x, const int* incx, double* y, const int* incy);
// Updates only the named triangle of c, which is all the next panel reads.
void dsyr2k_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
             const int* lda, const double* b, const int* ldb, const double* beta, double* c, const int* ldc,
             std::size_t, std::size_t);
void dsytd2_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e, double* tau, int* info,
             std::size_t);
// Gives eigenvalues only, ascending in d, and destroys e.
void dsterf_(const int* n, double* d, double* e, int* info);
void dsteqr_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz, double* work,
             int* info, std::size_t);
// Deflates while merging two solved halves: k returns how many eigenvalues still need the secular
// equation, which dlaed4_ then solves one root at a time.
void dlaed2_(int* k, const int* n, const int* n1, double* d, double* q, const int* ldq, int* indxq, double* rho,
             double* z, double* dlamda, double* w, double* q2, int* indx, int* indxc, int* indxp, int* coltyp,
             int* info);
// For n above 2, delta receives the differences between the poles d and the root, more accurate
// than subtracting the rounded dlam afterwards.
void dlaed4_(const int* n, const int* i, const double* d, const double* z, double* delta, const double* rho,
             double* dlam, int* info);
void dlamrg_(const int* n1, const int* n2, const double* a, const int* dtrd1, const int* dtrd2, int* index);
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
double dnrm2_(const int* n, const double* x, const int* incx);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t, std::size_t);
// Builds the triangular factor t that lets dlarfb_ apply k reflectors as one block; direct and
// storev must agree between the two calls.
void dlarft_(const char* direct, const char* storev, const int* n, const int* k, const double* v, const int* ldv,
             const double* tau, double* t, const int* ldt, std::size_t, std::size_t);
void dlarfb_(const char* side, const char* trans, const char* direct, const char* storev, const int* m, const int* n,
             const int* k, const double* v, const int* ldv, const double* t, const int* ldt, double* c,
             const int* ldc, double* work, const int* ldwork, std::size_t, std::size_t, std::size_t, std::size_t);
// Applies the orthogonal matrix held as reflectors in a and tau, so uplo must be the triangle used
// in the reduction. An lwork of -1 only asks for the best size, returned in work[0].
void dormtr_(const char* side, const char* uplo, const char* trans, const int* m, const int* n, const double* a,
             const int* lda, const double* tau, double* c, const int* ldc, double* work, const int* lwork, int* info,
             std::size_t, std::size_t, std::size_t);
}
