// Claiming and running a loop's pieces, keeping the failure of the lowest failing piece, so the
// exception a loop throws does not depend on which thread met which failure first.
#include "piece_job.hpp"

namespace ksn::pool::detail {

void PieceJob::work() noexcept {
  for (;;) {
    if (failed_.load(std::memory_order_relaxed)) return;
    const std::size_t k = next_.fetch_add(1, std::memory_order_relaxed);
    if (k >= pieces_) return;
    try {
      run_(k);
    } catch (...) {
      const std::lock_guard lock(failure_lock_);
      if (!failure_ || k < failed_piece_) {
        failure_ = std::current_exception();
        failed_piece_ = k;
      }
      failed_.store(true, std::memory_order_relaxed);
    }
  }
}

void PieceJob::rethrow_failure() {
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace ksn::pool::detail
