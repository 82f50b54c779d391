// One parallel loop as the threads see it: a fixed list of pieces that the calling thread and
// the workers claim one at a time, and the failure of the lowest failing piece.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>

#include "ksn/scheduler/function_ref.hpp"

namespace ksn::pool::detail {

class PieceJob {
 public:
  /// A job of `pieces` pieces; piece k runs `run(k)`.
  PieceJob(std::size_t pieces, FunctionRef<void(std::size_t)> run) noexcept : pieces_(pieces), run_(run) {}
  PieceJob(const PieceJob&) = delete;
  PieceJob& operator=(const PieceJob&) = delete;

  std::size_t pieces() const noexcept { return pieces_; }

  /// True while a piece is left to claim (and no piece has failed).
  bool open() const noexcept {
    return !failed_.load(std::memory_order_relaxed) && next_.load(std::memory_order_relaxed) < pieces_;
  }

  /// Pieces not yet claimed (an estimate while threads claim).
  std::size_t unclaimed() const noexcept {
    const std::size_t next = next_.load(std::memory_order_relaxed);
    return next < pieces_ ? pieces_ - next : 0;
  }

  /// Claims and runs pieces until none is left. A piece's exception is kept, and the pieces not
  /// yet claimed are skipped: the loop's caller rethrows it.
  void work() noexcept;

  /// Rethrows the exception of the lowest failing piece, if any; for the loop's caller once every
  /// piece is done.
  void rethrow_failure();

  /// The threads of the pool list open jobs through these links (under the pool's lock), and
  /// count the workers inside `work` so that the caller waits for them before the job ends.
  PieceJob* newer = nullptr;
  PieceJob* older = nullptr;
  std::size_t helpers = 0;

 private:
  std::size_t pieces_;
  FunctionRef<void(std::size_t)> run_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex failure_lock_;
  std::size_t failed_piece_ = 0;
  std::exception_ptr failure_;
};

}  // namespace ksn::pool::detail
