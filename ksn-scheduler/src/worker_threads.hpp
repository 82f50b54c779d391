// A pool of worker threads that help the threads that start loops. No thread starts with the
// pool: a loop that can use more threads starts them from its calling thread, and a thread that
// cannot start (a process limit, short memory, any reason) only leaves the loops on fewer threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include <pthread.h>

#include "piece_job.hpp"

namespace ksn::pool::detail {

/// The stack each worker thread takes.
inline constexpr std::size_t kWorkerStackBytes = std::size_t{4} << 20;

class WorkerThreads {
 public:
  /// A pool of `threads` threads counting the caller of each loop (at least 1); none starts here.
  explicit WorkerThreads(std::size_t threads) noexcept;
  /// Stops and joins the workers that started.
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  /// The thread count asked for.
  std::size_t threads() const noexcept { return threads_; }

  /// Runs the pieces of `job` on the calling thread and on the workers that are free, starting
  /// workers first where the job could use more; returns when every piece is done and rethrows
  /// the failure of the lowest failing piece.
  void run(PieceJob& job);

 private:
  /// Starts workers until `wanted` run, as far as the room allows and the system lets them start.
  void grow(std::size_t wanted) noexcept;
  bool start_one() noexcept;
  static void* entry(void* self) noexcept;
  void serve() noexcept;
  PieceJob* open_job() const noexcept;

  std::size_t threads_;
  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable helpers_gone_;
  /// The newest open job; older ones hang from it.
  PieceJob* newest_ = nullptr;
  /// Workers waiting for a job.
  std::size_t sleeping_ = 0;
  std::vector<pthread_t> workers_;
  /// Set once a worker failed to start or the room held no more: no further start is tried.
  bool growth_over_ = false;
  bool stopping_ = false;
};

/// Bytes one worker thread takes, as the room counts them: its stack and a margin for its
/// thread-local blocks and guard page, and under an address-space limit the heap arena glibc
/// reserves for a thread's first allocation (address space only, but it counts against the limit).
std::uint64_t worker_bytes();

/// How many more workers the room affords: their overhead may take an eighth of the room left, so
/// an analysis that fits on one thread still fits beside them.
std::size_t affordable_workers();

/// The pool whose loops this thread runs: set on its workers and inside `with_threads`.
extern thread_local WorkerThreads* current_pool;

}  // namespace ksn::pool::detail
