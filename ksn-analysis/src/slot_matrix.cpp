// Fixed-pattern refills and the held LDLT factor.
#include "ksn/analysis/slot_matrix.hpp"

#include <algorithm>
#include <stdexcept>

namespace ksn::analysis {

// Builds the n by n pattern once from the whole triplet list. Triplets before slot_start are
// constants summed into fixed_sum_; each later one becomes a slot whose value arrives through
// refill.
std::expected<SlotMatrix, solver::CscBuildError> SlotMatrix::build(
    std::size_t n, std::span<const solver::Triplet> triplets, std::size_t slot_start) {
  // Equality passes and gives a matrix with no slots.
  if (slot_start > triplets.size()) throw std::logic_error("slot start beyond the triplet list");
  auto built = solver::CscMatrix::from_triplets(n, n, triplets);
  if (!built) return std::unexpected(std::move(built.error()));
  SlotMatrix out;
  out.matrix_ = std::move(*built);
  const auto cols = out.matrix_.col_ptrs();
  const auto rows = out.matrix_.row_indices();
  // Binary search within one column, relying on ascending rows there and on a stored entry for
  // each triplet; lower_bound itself does not check for a match.
  const auto position = [&](const solver::Triplet& t) {
    const auto first = rows.begin() + static_cast<std::ptrdiff_t>(cols[t.col]);
    const auto last = rows.begin() + static_cast<std::ptrdiff_t>(cols[t.col + 1]);
    return static_cast<std::size_t>(std::lower_bound(first, last, t.row) - rows.begin());
  };
  // nullopt marks an entry without constants, which differs from constants that sum to 0.0.
  out.fixed_sum_.assign(out.matrix_.nnz(), std::nullopt);
  for (std::size_t i = 0; i < slot_start; ++i) {
    std::optional<double>& sum = out.fixed_sum_[position(triplets[i])];
    sum = sum ? *sum + triplets[i].value : triplets[i].value;
  }
  out.slot_dest_.reserve(triplets.size() - slot_start);
  for (std::size_t i = slot_start; i < triplets.size(); ++i) out.slot_dest_.push_back(position(triplets[i]));
  out.seen_.assign(out.matrix_.nnz(), 0);
  return out;
}

// Each call restarts from the fixed sums, so refills never accumulate. A fixed sum of 2.0 with
// slots 3.0 and 4.0 on the same entry gives 9.0; without the fixed part it gives 7.0.
void SlotMatrix::refill(std::span<const double> slot_values) {
  if (slot_values.size() != slot_dest_.size()) throw std::logic_error("slot count mismatch");
  std::span<double> values = matrix_.values_mut();
  for (std::size_t k = 0; k < values.size(); ++k) {
    values[k] = fixed_sum_[k].value_or(0.0);
    seen_[k] = fixed_sum_[k].has_value();
  }
  // An entry without fixed contributions starts from its first slot, as the sparse build
  // starts a sum from its first triplet (so -0.0 stays -0.0).
  for (std::size_t s = 0; s < slot_dest_.size(); ++s) {
    const std::size_t k = slot_dest_[s];
    values[k] = seen_[k] ? values[k] + slot_values[s] : slot_values[s];
    seen_[k] = 1;
  }
}

// Only the first call analyses the pattern; later calls reuse it, so their matrices must share
// that pattern. A failed first factorisation leaves factor_ empty, and the next call analyses
// again.
std::expected<void, solver::SolverError> HeldLdlt::factorize(const solver::CscMatrix& a) {
  if (!symbolic_ || !factor_) {
    auto symbolic = solver::LdltSymbolic::analyze(a);
    if (!symbolic) return std::unexpected(std::move(symbolic.error()));
    symbolic_ = std::move(*symbolic);
    ++analyses_;
    factor_.reset();
    auto factor = solver::LdltFactor::factorize(*symbolic_, a);
    if (!factor) return std::unexpected(std::move(factor.error()));
    factor_ = std::move(*factor);
    return {};
  }
  return factor_->refactorize(*symbolic_, a);
}

const solver::LdltFactor& HeldLdlt::factor() const {
  if (!factor_) throw std::logic_error("LDLT factor used before a successful factorisation");
  return *factor_;
}

}  // namespace ksn::analysis
