// The worker pool behind the ordered loops: the oneTBB arena and the start of its threads, the
// recursive splitting of index ranges with a minimum piece length, and the two-task join.
#include "ksn/scheduler/pool.hpp"
#include "ksn/scheduler/pool_start.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <sys/resource.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::pool {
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

std::size_t logical_processors() {
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

/// Lets an arena use more threads than the machine has processors; oneTBB caps workers at the
/// processor count otherwise.
std::optional<tbb::global_control> allow_threads(std::size_t threads) {
  if (threads <= static_cast<std::size_t>(tbb::info::default_concurrency())) return std::nullopt;
  return std::optional<tbb::global_control>(std::in_place, tbb::global_control::max_allowed_parallelism,
                                            threads);
}

struct Pool {
  std::size_t threads = threads_from_environment().value_or(logical_processors());
  std::optional<tbb::global_control> allowance = allow_threads(threads);
  tbb::task_arena arena{static_cast<int>(threads)};
  /// Set once the worker threads were asked to start; `starting` orders the callers of `start`.
  std::atomic<bool> started{false};
  std::mutex starting;
};

/// The process-wide pool, built by `start` or by the first loop that needs it.
Pool& process_pool() {
  static Pool pool;
  return pool;
}

/// The arena that loops started on this thread run in: set while this thread runs a pool
/// task or a `with_threads` block, so that nested loops stay in the same arena.
thread_local tbb::task_arena* current_arena = nullptr;

class ArenaMark {
 public:
  explicit ArenaMark(tbb::task_arena* arena) : saved_(current_arena) { current_arena = arena; }
  ~ArenaMark() { current_arena = saved_; }
  ArenaMark(const ArenaMark&) = delete;
  ArenaMark& operator=(const ArenaMark&) = delete;

 private:
  tbb::task_arena* saved_;
};

/// The address space glibc reserves for the heap of a thread that allocates: one arena of 64 MiB.
constexpr std::uint64_t kThreadHeapBytes = std::uint64_t{64} << 20;

/// What one worker thread takes: its stack, and a margin for the scheduler's records of the
/// thread, its thread-local blocks and its guard page; under an address-space limit, also the
/// heap arena its first allocation reserves, which takes no memory until used but counts
/// against the limit.
std::uint64_t worker_bytes() {
  const auto stack = static_cast<std::uint64_t>(tbb::global_control::active_value(tbb::global_control::thread_stack_size));
  const std::uint64_t own = memory::plus(stack, std::uint64_t{1} << 20);
  rlimit limit{};
  const bool limited = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  return limited ? memory::plus(own, kThreadHeapBytes) : own;
}

/// Holds each of `threads` single-item pieces on its thread until every piece has arrived, so
/// that every thread of `arena` takes one, or until the wait runs out (where the scheduler lends
/// the arena fewer threads). Each piece first touches the thread-local blocks that the
/// allocator would otherwise give the thread at its first loop: this library's and the C++
/// runtime's, which holds the exception in flight.
void gather(tbb::task_arena* arena, std::size_t threads) {
  std::mutex m;
  std::condition_variable all_here;
  std::size_t arrived = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, threads, 1),
      [&](const tbb::blocked_range<std::size_t>&) {
        const ArenaMark mark(arena);
        [[maybe_unused]] const int in_flight = std::uncaught_exceptions();
        std::unique_lock lock(m);
        if (++arrived == threads) all_here.notify_all();
        all_here.wait_until(lock, deadline, [&] { return arrived >= threads; });
      },
      tbb::simple_partitioner());
}

/// Starts the worker threads of `pool` once, sizing their stacks first.
void start_workers(Pool& pool) {
  const std::lock_guard lock(pool.starting);
  if (pool.started.load(std::memory_order_acquire)) return;
  const std::size_t workers = pool.threads - 1;
  const std::string what = text::format("a pool of {} worker threads", workers);
  const std::uint64_t needed = memory::bytes(workers, worker_bytes());
  memory::require_room(needed, what);
  // Asked once only: a thread that failed to start is not asked for again.
  pool.started.store(true, std::memory_order_release);
  try {
    pool.arena.execute([&] { gather(&pool.arena, pool.threads); });
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // The scheduler's own failure to create a thread: the threads' room ran short after all.
    throw memory::NoRoom(text::format("{} needs {} bytes, and a thread could not start ({})", what, needed, e.what()));
  }
}

/// Runs `fn` inside the arena of this thread, entering the process pool when there is none.
template <class Fn>
void in_arena(Fn&& fn) {
  if (current_arena != nullptr) {
    fn(current_arena);
    return;
  }
  Pool& pool = process_pool();
  if (!pool.started.load(std::memory_order_acquire)) start_workers(pool);
  tbb::task_arena* arena = &pool.arena;
  arena->execute([&] {
    ArenaMark mark(arena);
    fn(arena);
  });
}

/// An index range that splits in halves while both halves keep at least `min` items.
struct PieceRange {
  std::size_t begin;
  std::size_t end;
  std::size_t min;

  static constexpr bool is_splittable_in_proportion = false;

  PieceRange(std::size_t b, std::size_t e, std::size_t m) : begin(b), end(e), min(m) {}
  PieceRange(PieceRange& other, tbb::split)
      : begin(other.begin + (other.end - other.begin) / 2), end(other.end), min(other.min) {
    other.end = begin;
  }
  bool empty() const { return begin >= end; }
  bool is_divisible() const { return (end - begin) / 2 >= min; }
};

}  // namespace

namespace detail {

void for_each_piece(std::size_t n, std::size_t min_chunk,
                    FunctionRef<void(std::size_t, std::size_t)> body) {
  if (n == 0) return;
  const std::size_t min = std::max<std::size_t>(min_chunk, 1);
  if (n / 2 < min) {
    body(0, n);
    return;
  }
  in_arena([&](tbb::task_arena* arena) {
    tbb::parallel_for(
        PieceRange(0, n, min),
        [&](const PieceRange& piece) {
          ArenaMark mark(arena);
          body(piece.begin, piece.end);
        },
        tbb::auto_partitioner());
  });
}

void join(FunctionRef<void()> a, FunctionRef<void()> b) {
  in_arena([&](tbb::task_arena* arena) {
    tbb::parallel_invoke(
        [&] {
          ArenaMark mark(arena);
          a();
        },
        [&] {
          ArenaMark mark(arena);
          b();
        });
  });
}

void run_with_threads(std::size_t threads, FunctionRef<void()> fn) {
  const std::size_t count = std::max<std::size_t>(threads, 1);
  const auto allowance = allow_threads(count);
  tbb::task_arena arena(static_cast<int>(count));
  arena.execute([&] {
    ArenaMark mark(&arena);
    fn();
  });
}

}  // namespace detail

void start() { start_workers(process_pool()); }

std::size_t thread_count() {
  if (current_arena != nullptr) return static_cast<std::size_t>(current_arena->max_concurrency());
  return process_pool().threads;
}

}  // namespace ksn::pool
