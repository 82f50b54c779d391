// The process-wide pool, its thread count and its rebuilding after a fork.
#include "process_pool.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include <pthread.h>

namespace ksn::pool::detail {
namespace {

/// The thread count asked for by KSN_NUM_THREADS, when it is a positive decimal integer.
std::optional<std::size_t> threads_from_environment() {
  const char* text = std::getenv("KSN_NUM_THREADS");
  if (text == nullptr || *text == '\0') return std::nullopt;
  std::size_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(*c - '0');
    if (value > 4096) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return value;
}

std::size_t logical_processors() { return std::max<std::size_t>(1, std::thread::hardware_concurrency()); }

std::atomic<WorkerThreads*> pool{nullptr};
std::mutex building;

/// In the child of a fork only the forking thread exists: the parent's pool, whose lock another
/// thread may have held at the fork, is left alone and the child's first loop builds its own,
/// reading KSN_NUM_THREADS again.
void forget_pool_in_child() { pool.store(nullptr, std::memory_order_relaxed); }

}  // namespace

WorkerThreads& process_pool() {
  if (WorkerThreads* p = pool.load(std::memory_order_acquire)) return *p;
  const std::lock_guard lock(building);
  if (WorkerThreads* p = pool.load(std::memory_order_acquire)) return *p;
  static bool fork_watched = false;
  if (!fork_watched) fork_watched = pthread_atfork(nullptr, nullptr, forget_pool_in_child) == 0;
  auto* p = new (std::nothrow) WorkerThreads(threads_from_environment().value_or(logical_processors()));
  if (p == nullptr) {
    // Not even the pool's record fits: the loops run on their calling threads.
    static WorkerThreads calling_thread_only(1);
    return calling_thread_only;
  }
  pool.store(p, std::memory_order_release);
  return *p;
}

}  // namespace ksn::pool::detail
