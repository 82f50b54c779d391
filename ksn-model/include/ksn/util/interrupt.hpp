// Stopping long work on request (Ctrl-C). The engine's long loops call `poll_interrupt()`; the one
// check behind it is installed by the embedding program (the Python module) and is asked at most
// once per interval of work (0.1 s), only on the thread that armed polling for its call.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>

namespace ksn {

/// Thrown by `poll_interrupt` when an interrupt is pending. It unwinds the whole call, so the
/// call's inputs stay as they were, as with any other failure.
class Interrupt : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

/// The process-wide check: true when the user asked to stop. Asked only on a thread inside an
/// `InterruptScope`, never on a pool worker.
using InterruptCheck = bool (*)();

/// Installs `check` for the whole process (null removes it).
void set_interrupt_check(InterruptCheck check) noexcept;

/// Arms polling on the calling thread while it lives. Scopes nest; the outermost one sets the
/// interval (how much work may pass between two questions to the check) and, when it ends,
/// forgets a stop seen inside it.
class InterruptScope {
 public:
  explicit InterruptScope(std::chrono::nanoseconds interval = std::chrono::milliseconds(100)) noexcept;
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;
};

namespace interrupt_detail {
/// How many scopes are open on this thread.
extern thread_local int armed_depth;
/// Set once the armed thread has seen an interrupt: workers of its loops stop on it too.
extern std::atomic<bool> stop_seen;
bool pending_slow();
}  // namespace interrupt_detail

/// True when an interrupt is pending. On an armed thread the check is asked when the interval
/// has passed since it was last asked (one clock read otherwise); on any other thread this only
/// reads whether the armed thread has seen one, so the workers of a parallel loop stop with it.
inline bool interrupt_pending() {
  if (interrupt_detail::armed_depth == 0 && !interrupt_detail::stop_seen.load(std::memory_order_relaxed)) return false;
  return interrupt_detail::pending_slow();
}

/// Throws `Interrupt` when an interrupt is pending.
inline void poll_interrupt() {
  if (interrupt_pending()) throw Interrupt();
}

}  // namespace ksn
