// Worker threads: their start from a loop's calling thread within the room, the wait for open
// jobs, and the hand-over of a job's pieces between the caller and the workers.
#include "worker_threads.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <new>
#include <signal.h>
#include <sys/resource.h>

#include "ksn/util/interrupt.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::pool::detail {

thread_local WorkerThreads* current_pool = nullptr;

namespace {

/// How often a caller waiting for the workers on its loop asks for an interrupt.
constexpr auto kPollEvery = std::chrono::milliseconds(20);

/// The address space glibc reserves for the heap of a thread that allocates: one arena of 64 MiB.
constexpr std::uint64_t kThreadHeapBytes = std::uint64_t{64} << 20;

/// Takes, on a new worker, what the thread would otherwise take at its first loop: this
/// library's thread-local block, the C++ runtime's (which holds the exception in flight) and its
/// heap arena. Done before the worker serves any job; where the heap is short, glibc's malloc
/// falls back to mapping each block and nothing fails here.
void take_thread_blocks(WorkerThreads* pool) {
  current_pool = pool;
  [[maybe_unused]] const int in_flight = std::uncaught_exceptions();
  std::free(std::malloc(64));
}

}  // namespace

std::uint64_t worker_bytes() {
  const std::uint64_t own = memory::plus(kWorkerStackBytes, std::uint64_t{1} << 20);
  rlimit limit{};
  const bool limited = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  return limited ? memory::plus(own, kThreadHeapBytes) : own;
}

std::size_t affordable_workers() {
  const std::uint64_t count = memory::room() / 8 / worker_bytes();
  return count > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(count);
}

WorkerThreads::WorkerThreads(std::size_t threads) noexcept : threads_(std::max<std::size_t>(threads, 1)) {}

WorkerThreads::~WorkerThreads() {
  {
    const std::lock_guard lock(lock_);
    stopping_ = true;
  }
  work_.notify_all();
  for (const pthread_t t : workers_) pthread_join(t, nullptr);
}

bool WorkerThreads::start_one() noexcept {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, kWorkerStackBytes);
  // Workers take no signal: the process's handlers run on the threads that call the engine.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t t{};
  const int failed = pthread_create(&t, &attr, &WorkerThreads::entry, this);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attr);
  if (failed != 0) return false;
  workers_.push_back(t);  // reserved beforehand
  return true;
}

void WorkerThreads::grow(std::size_t wanted) noexcept {
  const std::lock_guard lock(lock_);
  if (growth_over_ || stopping_ || workers_.size() >= wanted) return;
  try {
    workers_.reserve(threads_ - 1);
  } catch (const std::bad_alloc&) {
    growth_over_ = true;
    return;
  }
  // The room left already counts the workers running; it bounds only the ones yet to start.
  const std::size_t goal = workers_.size() + std::min(wanted - workers_.size(), affordable_workers());
  if (goal < wanted) growth_over_ = true;
  while (workers_.size() < goal) {
    if (!start_one()) {
      growth_over_ = true;
      return;
    }
  }
}

void* WorkerThreads::entry(void* self) noexcept {
  auto* pool = static_cast<WorkerThreads*>(self);
  take_thread_blocks(pool);
  pool->serve();
  return nullptr;
}

PieceJob* WorkerThreads::open_job() const noexcept {
  for (PieceJob* j = newest_; j != nullptr; j = j->older) {
    if (j->open()) return j;
  }
  return nullptr;
}

void WorkerThreads::serve() noexcept {
  std::unique_lock lock(lock_);
  for (;;) {
    PieceJob* job = nullptr;
    while (!stopping_ && (job = open_job()) == nullptr) {
      ++sleeping_;
      work_.wait(lock);
      --sleeping_;
    }
    if (stopping_) return;
    ++job->helpers;
    // Each worker that joins wakes the next while pieces are left over, so the loop's caller
    // wakes one thread only and starts on its own pieces at once.
    if (sleeping_ > 0 && job->unclaimed() > 1) work_.notify_one();
    lock.unlock();
    job->work();
    lock.lock();
    if (--job->helpers == 0) helpers_gone_.notify_all();
  }
}

void WorkerThreads::run(PieceJob& job) {
  if (job.pieces() > 1 && threads_ > 1) grow(std::min(threads_, job.pieces()) - 1);
  bool shared = false;
  {
    const std::lock_guard lock(lock_);
    shared = job.pieces() > 1 && !workers_.empty();
    if (shared) {
      job.older = newest_;
      if (newest_ != nullptr) newest_->newer = &job;
      newest_ = &job;
      if (sleeping_ > 0) work_.notify_one();
    }
  }
  job.work();
  if (shared) {
    std::unique_lock lock(lock_);
    if (job.older != nullptr) job.older->newer = job.newer;
    if (job.newer != nullptr) {
      job.newer->older = job.older;
    } else {
      newest_ = job.older;
    }
    // Meanwhile the caller keeps asking for an interrupt (it may be the armed thread, and a
    // worker's long piece hears a stop only once that thread has seen it), without the pool's
    // lock, since the check may run handlers that start loops of their own.
    while (!helpers_gone_.wait_for(lock, kPollEvery, [&] { return job.helpers == 0; })) {
      lock.unlock();
      try {
        (void)interrupt_pending();
      } catch (...) {
        // The check's own failure only leaves the stop unseen; the pieces still end.
      }
      lock.lock();
    }
  }
  job.rethrow_failure();
}

}  // namespace ksn::pool::detail
