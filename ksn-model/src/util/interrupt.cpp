// The installed interrupt check, the armed thread's clock and the stop its workers share.
#include "ksn/util/interrupt.hpp"

namespace ksn {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<InterruptCheck> installed{nullptr};

thread_local Clock::duration interval{};
thread_local Clock::time_point next_question{};

}  // namespace

namespace interrupt_detail {

thread_local int armed_depth = 0;
std::atomic<bool> stop_seen{false};

bool pending_slow() {
  if (stop_seen.load(std::memory_order_relaxed)) return true;
  if (armed_depth == 0) return false;
  const Clock::time_point now = Clock::now();
  if (now < next_question) return false;
  next_question = now + interval;
  const InterruptCheck check = installed.load(std::memory_order_acquire);
  if (check == nullptr || !check()) return false;
  stop_seen.store(true, std::memory_order_relaxed);
  return true;
}

}  // namespace interrupt_detail

void set_interrupt_check(InterruptCheck check) noexcept { installed.store(check, std::memory_order_release); }

InterruptScope::InterruptScope(std::chrono::nanoseconds every) noexcept {
  if (interrupt_detail::armed_depth++ == 0) {
    interval = std::chrono::duration_cast<Clock::duration>(every);
    next_question = Clock::now() + interval;
  }
}

InterruptScope::~InterruptScope() {
  if (--interrupt_detail::armed_depth == 0) interrupt_detail::stop_seen.store(false, std::memory_order_relaxed);
}

}  // namespace ksn
