// Sparse LDL^T with the symbolic request of the Cholesky front end (CHOLMOD's AMD ordering,
// postorder and automatic simplicial / supernodal choice): a simplicial up-looking kernel
// where the work per entry is small, a supernodal one on CHOLMOD's supernodes otherwise. The
// analysis is computed once per pattern and shared by every factor of that pattern.
#include "ksn/solver/sparse_ldlt.hpp"

#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include "cholmod_session.hpp"
#include "ksn/solver/blas_kernel.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"
#include "ksn/util/memory_shortage.hpp"
#include "simplicial.hpp"
#include "supernodal.hpp"

namespace ksn::solver {

namespace detail {

/// The layout of every factor on one analysis.
struct LdltAnalysis {
  // The alternative held is the sole record of which kernel the factor belongs to: factorisation,
  // solve and diagonal all branch on it, and a values array has meaning only together with the
  // layout it was filled under.
  std::variant<simplicial::Pattern, supernodal::Layout> layout;
};

}  // namespace detail

namespace {

SolverError backend(const char* context) { return SolverError{SolverError::Backend{context}}; }

/// What a factor of `n` equations is called where its memory runs short.
std::string factor_name(std::size_t n) { return text::format("the sparse LDL^T factor of {} equations", n); }

// From the simplicial kernel `column` counts in the permuted order, so the equation in the
// caller's numbering is `permutation()[column]`.
SolverError zero_pivot(std::size_t column) {
  return SolverError{SolverError::Singular{
      text::format("LDLT pivot exactly zero or non-finite: ZeroPivot {{ index: {} }}", column)}};
}

// `T` must be the integer type the untyped array really holds. The entries are copied, so the
// layout outlives the CHOLMOD factor they came from.
template <class T>
std::vector<std::size_t> indices(const void* from, std::size_t count) {
  const auto* p = static_cast<const T*>(from);
  return std::vector<std::size_t>(p, p + count);
}

/// The layout chosen by CHOLMOD's analysis `l` of `k`.
detail::LdltAnalysis layout_of(const cholmod_factor& l, const CscMatrix& k) {
  std::vector<std::size_t> perm = indices<SuiteSparse_long>(l.Perm, l.n);
  // Only the ordering is taken from CHOLMOD here; the elimination tree and the rows of L are
  // rebuilt from `k` under it.
  if (!l.is_super) return {simplicial::analyse(k, std::move(perm))};
  std::vector<std::size_t> first_col = indices<SuiteSparse_long>(l.super, l.nsuper + 1);
  std::vector<std::size_t> row_start = indices<SuiteSparse_long>(l.pi, l.nsuper + 1);
  // The last offset in `row_start` is the length of the row list, so it has to be read before the
  // vector is moved below.
  std::vector<std::size_t> rows = indices<SuiteSparse_long>(l.s, row_start.back());
  return {supernodal::make_layout(std::move(perm), std::move(first_col), std::move(row_start), std::move(rows))};
}

std::size_t stored_entries_of(const detail::LdltAnalysis& a) {
  return std::visit([](const auto& layout) { return layout.stored_entries(); }, a.layout);
}

// `values` must already have the analysis's entry count. After a refused pivot it is left partly
// overwritten and is no usable factor.
std::expected<void, SolverError> factor_into(const detail::LdltAnalysis& analysis, const CscMatrix& k,
                                             std::vector<double>& values) {
  detail::count_factorisation();
  std::optional<std::size_t> failed;
  if (const auto* pattern = std::get_if<simplicial::Pattern>(&analysis.layout)) {
    // Negative pivots are accepted, so indefinite matrices factor too: a pivot of -3 passes, while
    // 0 or NaN stops the run at its column.
    failed = simplicial::factor(*pattern, k, values, simplicial::PivotRule::NonZeroFinite);
  } else {
    failed = supernodal::factor(std::get<supernodal::Layout>(analysis.layout), k, values);
  }
  if (failed) return std::unexpected(zero_pivot(*failed));
  return {};
}

/// Refuses, before its values are allocated, a factor on `symbolic` the process cannot hold.
void require_factor_room(const LdltSymbolic& symbolic) {
  memory::require_room(memory::bytes(symbolic.stored_entries(), sizeof(double)), factor_name(symbolic.n()));
}

}  // namespace

std::expected<LdltSymbolic, SolverError> LdltSymbolic::analyze(const CscMatrix& k) {
  return analyze_ordered(k, nullptr);
}

std::expected<LdltSymbolic, SolverError> LdltSymbolic::analyze(const CscMatrix& k, const NodeGraph& nodes) {
  return analyze_ordered(k, &nodes);
}

std::expected<LdltSymbolic, SolverError> LdltSymbolic::analyze_ordered(const CscMatrix& k, const NodeGraph* nodes) {
  if (k.nrows() != k.ncols()) throw std::logic_error("LDLT: matrix is not square");
  try {
    CholmodSession session;
    cholmod_sparse view = symmetric_view(k);
    cholmod_factor* raw = solver::analyze(view, nodes, session);
    if (raw == nullptr) {
      switch (session.get()->status) {
        case CHOLMOD_OUT_OF_MEMORY:
          // Turned into the C++ exception so that a shortage inside CHOLMOD and one while the
          // layout is built reach the same handler below.
          throw std::bad_alloc();
        case CHOLMOD_TOO_LARGE:
          return std::unexpected(backend("IndexOverflow"));
        default:
          throw std::logic_error("CHOLMOD analysis refused a well-formed matrix");
      }
    }
    // Declared after the session and so destroyed before it: the factor is freed while its
    // `cholmod_common` still exists, also when `layout_of` throws.
    struct Release {
      cholmod_factor* f;
      cholmod_common* c;
      ~Release() { cholmod_l_free_factor(&f, c); }
    } release{raw, session.get()};
    return LdltSymbolic(std::make_shared<const detail::LdltAnalysis>(layout_of(*raw, k)));
  } catch (const memory::NoRoom&) {
    // This handler has to stand before the `std::bad_alloc` one, so that a refusal that already
    // carries its own account passes unchanged.
    throw;
  } catch (const std::bad_alloc&) {
    throw memory::ran_short(text::format("the ordering of {}", factor_name(k.n())), analysis_bytes(k));
  }
}

std::size_t LdltSymbolic::n() const {
  return std::visit([](const auto& layout) { return layout.n; }, analysis_->layout);
}

std::size_t LdltSymbolic::stored_entries() const { return stored_entries_of(*analysis_); }

// The span points into the shared analysis, so it stays valid only while some symbolic object or
// factor still holds that analysis.
std::span<const std::size_t> LdltSymbolic::permutation() const {
  return std::visit([](const auto& layout) { return std::span<const std::size_t>(layout.perm); },
                    analysis_->layout);
}

bool LdltSymbolic::supernodal() const {
  return std::holds_alternative<supernodal::Layout>(analysis_->layout);
}

std::expected<LdltFactor, SolverError> LdltFactor::factorize(const LdltSymbolic& symbolic, const CscMatrix& k) {
  // Asked before the vector below is allocated, so a factor too large is refused by name and not
  // by a failed allocation.
  require_factor_room(symbolic);
  std::vector<double> values(symbolic.stored_entries());
  if (auto done = factor_into(*symbolic.analysis_, k, values); !done) return std::unexpected(done.error());
  return LdltFactor(symbolic, std::move(values));
}

std::expected<LdltFactor, SolverError> LdltFactor::analyze_factorize(const CscMatrix& k) {
  auto symbolic = LdltSymbolic::analyze(k);
  if (!symbolic) return std::unexpected(std::move(symbolic.error()));
  return factorize(*symbolic, k);
}

// Lets one factor object be reused over many matrices, even under another analysis. Success
// replaces the old factor; a refused pivot leaves neither the old nor a new one, so nothing may be
// solved until a later call succeeds.
std::expected<void, SolverError> LdltFactor::refactorize(const LdltSymbolic& symbolic, const CscMatrix& k) {
  // The values held are written over: only a larger factor takes a new block.
  if (symbolic.stored_entries() > values_.capacity()) require_factor_room(symbolic);
  // Replaced only after the room check, so a refusal there leaves the previous factor whole.
  symbolic_ = symbolic;
  // Shrinking keeps the capacity: after 1000 entries, a factor of 600 and then one of 900 reuse
  // the same block.
  values_.resize(symbolic_.stored_entries());
  return factor_into(*symbolic_.analysis_, k, values_);
}

std::vector<double> LdltFactor::diagonal() const {
  const detail::LdltAnalysis& a = *symbolic_.analysis_;
  if (const auto* layout = std::get_if<supernodal::Layout>(&a.layout)) return supernodal::diagonal(*layout, values_);
  const auto& p = std::get<simplicial::Pattern>(a.layout);
  std::vector<double> d(p.n);
  // The pivot is the first entry stored for each column. The result follows the permuted order, so
  // d[j] belongs to original equation perm[j].
  for (std::size_t j = 0; j < p.n; ++j) d[j] = values_[p.col_start[j]];
  return d;
}

// L D L^T is a congruence, so by Sylvester's law the signs of the pivots count the matrix's
// negative and positive eigenvalues: pivots 4, -1 and 2 give two positive and one negative. The
// pivots are not the eigenvalues themselves.
Inertia LdltFactor::inertia() const {
  Inertia counts;
  for (const double d : diagonal()) {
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

// Solves in place: each column enters as a right-hand side and leaves as its solution, in the
// original equation order. Columns lie end to end, so with 1000 rows column 2 starts at entry
// 2000.
void LdltFactor::solve(double* block, std::size_t nrows, std::size_t ncols) const {
  const detail::LdltAnalysis& a = *symbolic_.analysis_;
  // Only the row count can be checked; the caller answers for `block` holding nrows * ncols
  // entries.
  if (nrows != symbolic_.n()) throw std::logic_error("LDLT solve: block row count differs from the factor");
  if (const auto* layout = std::get_if<supernodal::Layout>(&a.layout)) {
    supernodal::solve(*layout, values_, block, ncols);
  } else {
    simplicial::solve(std::get<simplicial::Pattern>(a.layout), values_, block, ncols);
  }
}

}  // namespace ksn::solver
