// Sparse Cholesky on CHOLMOD's symbolic analysis: the library's numeric factorisation where it
// chooses a simplicial factor, the system's supernodal kernel (into the library's factor) where
// the work per entry is large. A failed pivot is located exactly by a simplicial pass on the
// permutation, since a supernodal kernel lets NaN pivots through and stops at rounding's view of
// the first failure; a pivot that only rounding kept positive is found on the finished factor.
#include "ksn/solver/sparse_llt.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cholmod_session.hpp"
#include "ksn/solver/blas_kernel.hpp"
#include "ksn/util/interrupt.hpp"
#include "ksn/util/memory_room.hpp"
#include "ksn/util/memory_shortage.hpp"
#include "mechanism_check.hpp"
#include "ksn/text/format.hpp"
#include "llt_numeric.hpp"
#include "simplicial.hpp"
#include "simplicial_rows.hpp"
#include "supernodal_llt.hpp"
#include "supernodal_sweep.hpp"

namespace ksn::solver {

namespace detail {

struct LltStorage {
  cholmod_factor* factor = nullptr;
  explicit LltStorage(cholmod_factor* f) : factor(f) {}
  ~LltStorage() { free_factor(factor); }
  LltStorage(const LltStorage&) = delete;
  LltStorage& operator=(const LltStorage&) = delete;
};

}  // namespace detail

namespace {

/// What a factor of `n` equations is called where its memory runs short.
std::string factor_name(std::size_t n) { return text::format("the sparse Cholesky factor of {} equations", n); }

SolverError not_positive_definite(std::string context) {
  return SolverError{SolverError::NotPositiveDefinite{std::move(context)}};
}

SolverError failed_pivot(std::size_t column, std::span<const std::size_t> perm) {
  SolverError e = not_positive_definite(text::format("Numeric(NonPositivePivot {{ index: {} }})", column));
  if (column < perm.size()) std::get<SolverError::NotPositiveDefinite>(e.value).equation = perm[column];
  return e;
}

/// The library's failures: running out of memory is a memory error naming what was being
/// sized (`what`, of `bytes`), never a pivot.
std::optional<SolverError> library_failure(int status, std::string_view what, std::uint64_t bytes) {
  switch (status) {
    case CHOLMOD_OUT_OF_MEMORY:
      throw memory::ran_short(what, bytes);
    case CHOLMOD_TOO_LARGE:
      return not_positive_definite("Generic(IndexOverflow)");
    default:
      return std::nullopt;
  }
}

/// What the factor of `l` takes: its values and row indices (a supernodal factor: its blocks and
/// row lists).
std::uint64_t factor_bytes(const cholmod_factor& l, const cholmod_common& common) {
  if (l.is_super) {
    return memory::plus(memory::bytes(l.xsize, sizeof(double)), memory::bytes(l.ssize, sizeof(SuiteSparse_long)));
  }
  // The library counts a simplicial factor's entries in a double.
  const double entries = common.lnz;
  if (!(entries < 1e18)) return std::numeric_limits<std::uint64_t>::max();
  return memory::bytes(static_cast<std::uint64_t>(entries), sizeof(double) + sizeof(SuiteSparse_long));
}

/// The first column of L whose diagonal entry is not a finite positive number, if any.
std::optional<std::size_t> first_bad_diagonal(const cholmod_factor& l) {
  const std::vector<double> pivots = detail::factor_diagonal(l);
  for (std::size_t j = 0; j < pivots.size(); ++j) {
    if (!(pivots[j] > 0.0 && std::isfinite(pivots[j]))) return j;
  }
  return std::nullopt;
}

/// The first refused pivot of a simplicial factorisation under `perm`, if any.
std::optional<std::size_t> locate_failed_pivot(const CscMatrix& k, std::vector<std::size_t> perm) {
  const simplicial::Pattern pattern = simplicial::analyse(k, std::move(perm));
  std::vector<double> values(pattern.stored_entries());
  return simplicial::factor(pattern, k, values, simplicial::PivotRule::Positive);
}

/// The supernodes of a supernodal factor. size_t and the library's signed 64-bit index type may
/// alias each other.
sweep::Supernodes supernodes_of(const cholmod_factor& l) {
  return {l.n,
          l.nsuper,
          static_cast<const std::size_t*>(l.super),
          static_cast<const std::size_t*>(l.pi),
          static_cast<const std::size_t*>(l.s),
          static_cast<const std::size_t*>(l.px),
          static_cast<const double*>(l.x)};
}

/// Solves the `ncols` columns of `block` against the supernodal factor `l` by the BLAS-free
/// sweeps.
void sweep_solve(const cholmod_factor& l, double* block, std::size_t ncols) {
  const std::size_t n = l.n;
  const auto* perm = static_cast<const std::size_t*>(l.Perm);
  const sweep::Supernodes s = supernodes_of(l);
  std::vector<double> y = sweep::gather_permuted(perm, block, n, ncols);
  sweep::forward(s, sweep::Diagonal::Stored, y.data(), ncols);
  sweep::backward(s, sweep::Diagonal::Stored, y.data(), ncols);
  sweep::scatter_permuted(perm, y.data(), block, n, ncols);
}

/// The numeric factorisation of the simplicial analysis `l` of `view` by the library: the first
/// column it refused, if any.
std::expected<std::optional<std::size_t>, SolverError> simplicial_numeric(cholmod_sparse& view, cholmod_factor& l,
                                                                          CholmodSession& session) {
  factorize_simplicial_by_rows(view, l, session.get());
  const int status = session.get()->status;
  if (auto e = library_failure(status, factor_name(l.n), factor_bytes(l, *session.get()))) {
    return std::unexpected(std::move(*e));
  }
  if (status < CHOLMOD_OK) throw std::logic_error("CHOLMOD factorisation failed unexpectedly");
  if (status == CHOLMOD_NOT_POSDEF) return static_cast<std::size_t>(l.minor);
  return std::nullopt;
}

/// The numeric factorisation of `k` on the supernodal analysis `l`, into the library's factor
/// values: the first column refused, if any.
std::expected<std::optional<std::size_t>, SolverError> supernodal_numeric(cholmod_factor& l, const CscMatrix& k,
                                                                          CholmodSession& session) {
  if (!cholmod_l_change_factor(CHOLMOD_REAL, true, true, true, true, &l, session.get())) {
    if (auto e = library_failure(session.get()->status, factor_name(l.n), factor_bytes(l, *session.get()))) {
      return std::unexpected(std::move(*e));
    }
    throw std::logic_error("CHOLMOD refused to hold a supernodal factor's values");
  }
  return supernodal_llt::factor(supernodes_of(l), static_cast<const std::size_t*>(l.Perm), k,
                                static_cast<double*>(l.x));
}

/// The numeric factor of `k` on the analysis `l` and its checks: the first column refused, by
/// the factorisation, on the finished diagonal or as a mechanism that only rounding kept
/// positive.
std::expected<std::optional<std::size_t>, SolverError> checked_numeric(cholmod_sparse& view, cholmod_factor& l,
                                                                       const CscMatrix& k, CholmodSession& session) {
  auto numeric = detail::numeric_factor(view, l, k, session);
  if (!numeric) return numeric;
  if (*numeric) return numeric;
  if (auto bad = first_bad_diagonal(l)) return bad;
  return detail::rounding_mechanism(l, k, session);
}

}  // namespace

namespace detail {

std::expected<std::optional<std::size_t>, SolverError> numeric_factor(cholmod_sparse& view, cholmod_factor& l,
                                                                      const CscMatrix& k, CholmodSession& session) {
  return l.is_super ? supernodal_numeric(l, k, session) : simplicial_numeric(view, l, session);
}

}  // namespace detail

std::expected<SparseLlt, SolverError> SparseLlt::factorize(const CscMatrix& k) {
  return factorize_ordered(k, nullptr);
}

std::expected<SparseLlt, SolverError> SparseLlt::factorize(const CscMatrix& k, const NodeGraph& nodes) {
  return factorize_ordered(k, &nodes);
}

std::expected<SparseLlt, SolverError> SparseLlt::factorize_ordered(const CscMatrix& k, const NodeGraph* nodes) {
  if (k.nrows() != k.ncols()) throw std::logic_error("Cholesky: matrix is not square");
  CholmodSession session;
  cholmod_sparse view = symmetric_view(k);
  cholmod_factor* raw = analyze(view, nodes, session);
  if (raw == nullptr) {
    if (auto e = library_failure(session.get()->status, text::format("the ordering of {}", factor_name(k.n())),
                                 analysis_bytes(k))) {
      return std::unexpected(std::move(*e));
    }
    throw std::logic_error("CHOLMOD analysis refused a well-formed matrix");
  }
  auto storage = std::make_shared<detail::LltStorage>(raw);
  memory::require_room(factor_bytes(*raw, *session.get()), factor_name(k.n()));
  // The BLAS work buffer is mapped, or refused, before the factor's values take their room.
  if (raw->is_super) reserve_blas_buffer();
  detail::count_factorisation();
  // On the calling thread: its kernels poll between calls of bounded work, and an interrupt
  // unwinds through `storage`, which frees the factor.
  std::expected<std::optional<std::size_t>, SolverError> numeric = checked_numeric(view, *raw, k, session);
  if (!numeric) return std::unexpected(std::move(numeric.error()));
  std::optional<std::size_t> failed = *numeric;
  if (!failed) return SparseLlt(std::move(storage));

  const auto* p = static_cast<const SuiteSparse_long*>(raw->Perm);
  std::vector<std::size_t> perm(p, p + k.n());
  storage.reset();
  try {
    if (auto exact = locate_failed_pivot(k, perm)) failed = exact;
  } catch (const std::bad_alloc&) {
    // The library's own column stands when memory for the exact pass is short.
  }
  return std::unexpected(failed_pivot(*failed, perm));
}

std::size_t SparseLlt::n() const { return storage_->factor->n; }

std::span<const std::size_t> SparseLlt::permutation() const {
  // size_t and the library's signed 64-bit index type may alias each other.
  return {static_cast<const std::size_t*>(storage_->factor->Perm), storage_->factor->n};
}

void SparseLlt::solve(double* block, std::size_t nrows, std::size_t ncols) const {
  const std::size_t n = this->n();
  if (nrows != n) throw std::logic_error("Cholesky solve: block row count differs from the factor");
  if (ncols == 0 || n == 0) return;
  const cholmod_factor& l = *storage_->factor;
  // A narrow last batch of a supernodal factor is swept without BLAS, so it never waits on the
  // BLAS lock; the batches before it stay whole library calls.
  const std::size_t tail = ncols - (ncols - 1) / kSolveColumns * kSolveColumns;
  const std::size_t library_cols = l.is_super && tail <= sweep::kSweepColumns ? ncols - tail : ncols;
  if (library_cols < ncols) sweep_solve(l, block + library_cols * n, ncols - library_cols);
  if (library_cols == 0) return;
  CholmodSession session;
  cholmod_dense* x = nullptr;
  cholmod_dense* y = nullptr;
  cholmod_dense* e = nullptr;
  const auto release = [&] {
    cholmod_l_free_dense(&x, session.get());
    cholmod_l_free_dense(&y, session.get());
    cholmod_l_free_dense(&e, session.get());
  };
  for (std::size_t first = 0; first < library_cols; first += kSolveColumns) {
    // A wide block is heard between the library's calls, each of a bounded number of columns.
    if (first > 0 && interrupt_pending()) {
      release();
      throw Interrupt();
    }
    const std::size_t width = std::min(kSolveColumns, library_cols - first);
    cholmod_dense b = dense_view(block + first * n, n, width);
    const auto blas = blas_lock_for(*storage_->factor);
    if (!cholmod_l_solve2(CHOLMOD_A, storage_->factor, &b, nullptr, &x, nullptr, &y, &e, session.get())) {
      release();
      throw std::bad_alloc();
    }
    std::memcpy(b.x, x->x, n * width * sizeof(double));
  }
  release();
}

}  // namespace ksn::solver
