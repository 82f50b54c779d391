// The installed interrupt check, the armed thread's clock and the stop its workers share.
#include "ksn/util/interrupt.hpp"

#include <cstdint>
#include <ctime>

#include "ksn/util/polled_mutex.hpp"

namespace ksn {

namespace {

std::atomic<InterruptCheck> installed{nullptr};

thread_local std::int64_t interval_ns = 0;
thread_local std::int64_t next_question_ns = 0;

/// The coarse monotonic clock (a few ms of resolution, a few ns to read): polls sit in loops
/// whose items may take well under a microsecond, and the interval is a tenth of a second.
std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

namespace interrupt_detail {

thread_local int armed_depth = 0;
std::atomic<bool> stop_seen{false};

bool pending_slow() {
  if (stop_seen.load(std::memory_order_relaxed)) return true;
  if (armed_depth == 0) return false;
  const std::int64_t now = now_ns();
  if (now < next_question_ns) return false;
  next_question_ns = now + interval_ns;
  const InterruptCheck check = installed.load(std::memory_order_acquire);
  if (check == nullptr) return false;
  bool stop = false;
  {
    // The check may run handlers that call back into the engine: the locks this thread holds
    // are free meanwhile, so such a call never waits on its own thread.
    const HeldLocksReleased free_meanwhile;
    stop = check();
  }
  if (!stop) return false;
  stop_seen.store(true, std::memory_order_relaxed);
  return true;
}

}  // namespace interrupt_detail

void set_interrupt_check(InterruptCheck check) noexcept { installed.store(check, std::memory_order_release); }

InterruptScope::InterruptScope(std::chrono::nanoseconds every) noexcept {
  if (interrupt_detail::armed_depth++ == 0) {
    interval_ns = every.count();
    next_question_ns = now_ns() + interval_ns;
  }
}

InterruptScope::~InterruptScope() {
  if (--interrupt_detail::armed_depth == 0) interrupt_detail::stop_seen.store(false, std::memory_order_relaxed);
}

}  // namespace ksn
