// The ordered loops' entry points: a loop's pieces and a join's two tasks as jobs of the pool
// this thread runs in (the process pool, or a `with_threads` block's own).
#include "ksn/scheduler/pool.hpp"

#include <algorithm>

#include "loop_width.hpp"
#include "piece_job.hpp"
#include "process_pool.hpp"
#include "worker_threads.hpp"

namespace ksn::pool {
namespace {

detail::WorkerThreads& pool_of_this_thread() {
  return detail::current_pool != nullptr ? *detail::current_pool : detail::process_pool();
}

/// Makes `pool` the pool of this thread's loops while it lives.
class PoolMark {
 public:
  explicit PoolMark(detail::WorkerThreads* pool) : saved_(detail::current_pool) { detail::current_pool = pool; }
  ~PoolMark() { detail::current_pool = saved_; }
  PoolMark(const PoolMark&) = delete;
  PoolMark& operator=(const PoolMark&) = delete;

 private:
  detail::WorkerThreads* saved_;
};

}  // namespace

namespace detail {

void for_each_piece(std::size_t n, std::size_t min_chunk,
                    FunctionRef<void(std::size_t, std::size_t)> body) {
  if (n == 0) return;
  const std::size_t pieces = piece_count(n, min_chunk);
  if (pieces == 1) {
    body(0, n);
    return;
  }
  // The job refers to the piece's callable, which must outlive it.
  const auto piece = [&](std::size_t k) { body(piece_begin(n, pieces, k), piece_begin(n, pieces, k + 1)); };
  PieceJob job(pieces, piece);
  pool_of_this_thread().run(job);
}

void join(FunctionRef<void()> a, FunctionRef<void()> b) {
  const auto task = [&](std::size_t k) { k == 0 ? a() : b(); };
  PieceJob job(2, task);
  pool_of_this_thread().run(job);
}

void run_with_threads(std::size_t threads, FunctionRef<void()> fn) {
  WorkerThreads block_pool(threads);
  const PoolMark mark(&block_pool);
  fn();
}

}  // namespace detail

std::size_t thread_count() { return pool_of_this_thread().threads(); }

}  // namespace ksn::pool
