// Sparse LDL^T on the simplicial up-looking kernel, with an AMD analysis computed once per
// pattern and shared by every factor of that pattern.
#include "ksn/solver/sparse_ldlt.hpp"

#include <new>
#include <stdexcept>
#include <utility>

#include "amd_ordering.hpp"
#include "ksn/text/format.hpp"
#include "simplicial.hpp"

namespace ksn::solver {
namespace {

SolverError backend(const char* context) { return SolverError{SolverError::Backend{context}}; }

SolverError zero_pivot(std::size_t column) {
  return SolverError{SolverError::Singular{
      text::format("LDLT pivot exactly zero or non-finite: ZeroPivot {{ index: {} }}", column)}};
}

std::expected<void, SolverError> factor_into(const simplicial::Pattern& pattern, const CscMatrix& k,
                                             std::vector<double>& values) {
  if (auto failed = simplicial::factor(pattern, k, values, simplicial::PivotRule::NonZeroFinite)) {
    return std::unexpected(zero_pivot(*failed));
  }
  return {};
}

}  // namespace

std::expected<LdltSymbolic, SolverError> LdltSymbolic::analyze(const CscMatrix& k) {
  if (k.nrows() != k.ncols()) throw std::logic_error("LDLT: matrix is not square");
  auto order = amd_ordering(k);
  if (!order) {
    return std::unexpected(
        backend(order.error() == OrderingFailure::IndexOverflow ? "IndexOverflow" : "OutOfMemory"));
  }
  try {
    return LdltSymbolic(std::make_shared<const simplicial::Pattern>(simplicial::analyse(k, std::move(*order))));
  } catch (const std::bad_alloc&) {
    return std::unexpected(backend("OutOfMemory"));
  }
}

std::size_t LdltSymbolic::n() const { return pattern_->n; }
std::size_t LdltSymbolic::stored_entries() const { return pattern_->stored_entries(); }
std::span<const std::size_t> LdltSymbolic::permutation() const { return pattern_->perm; }

std::expected<LdltFactor, SolverError> LdltFactor::factorize(const LdltSymbolic& symbolic, const CscMatrix& k) {
  std::vector<double> values(symbolic.stored_entries());
  if (auto done = factor_into(*symbolic.pattern_, k, values); !done) return std::unexpected(done.error());
  return LdltFactor(symbolic, std::move(values));
}

std::expected<LdltFactor, SolverError> LdltFactor::analyze_factorize(const CscMatrix& k) {
  auto symbolic = LdltSymbolic::analyze(k);
  if (!symbolic) return std::unexpected(std::move(symbolic.error()));
  return factorize(*symbolic, k);
}

std::expected<void, SolverError> LdltFactor::refactorize(const LdltSymbolic& symbolic, const CscMatrix& k) {
  symbolic_ = symbolic;
  values_.resize(symbolic_.stored_entries());
  return factor_into(*symbolic_.pattern_, k, values_);
}

std::vector<double> LdltFactor::diagonal() const {
  const simplicial::Pattern& p = *symbolic_.pattern_;
  std::vector<double> d(p.n);
  for (std::size_t j = 0; j < p.n; ++j) d[j] = values_[p.col_start[j]];
  return d;
}

Inertia LdltFactor::inertia() const {
  const simplicial::Pattern& p = *symbolic_.pattern_;
  Inertia counts;
  for (std::size_t j = 0; j < p.n; ++j) {
    const double d = values_[p.col_start[j]];
    if (d < 0.0) {
      ++counts.negative;
    } else if (d > 0.0) {
      ++counts.positive;
    } else {
      ++counts.zero;
    }
  }
  return counts;
}

void LdltFactor::solve(double* block, std::size_t nrows, std::size_t ncols) const {
  const simplicial::Pattern& p = *symbolic_.pattern_;
  if (nrows != p.n) throw std::logic_error("LDLT solve: block row count differs from the factor");
  simplicial::solve(p, values_, block, ncols);
}

}  // namespace ksn::solver
