// Work that cannot be polled for Ctrl-C (a library call that runs for seconds) runs on a thread
// of its own while its caller waits and polls, so the caller hears an interrupt at once.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "ksn/util/interrupt.hpp"

namespace ksn::solver {

namespace polled_detail {
/// Counts a task thread from before it starts. The first count has the process wait, when it
/// exits, until no task thread runs: a task an interrupted caller left behind is never cut off
/// inside a library whose buffers the exit frees.
void task_started();
/// Ends the count of a task thread, after the task and everything it held are gone.
void task_ended() noexcept;
}  // namespace polled_detail

/// How often the waiting caller polls.
inline constexpr std::chrono::milliseconds kTaskPollInterval{50};

/// Runs `task` (a callable returning R that owns, by value or shared ownership, everything it
/// touches) on a thread of its own while the calling thread waits, calling `poll_interrupt`
/// every `kTaskPollInterval`; returns the task's result or rethrows its exception. When the
/// caller's poll throws, the caller sets the stop the task's own polls follow (`FollowStop`)
/// and leaves at once with the interrupt; the task ends in the background at its next poll
/// and frees what it holds. The task computes exactly what it would on the calling thread.
template <class R, class F>
R run_polled(F task) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto job = std::make_shared<std::packaged_task<R()>>([stop, task = std::move(task)]() mutable -> R {
    const FollowStop follow(*stop);
    return task();
  });
  std::future<R> done = job->get_future();
  polled_detail::task_started();
  try {
    std::thread([job]() mutable {
      {
        const std::shared_ptr<std::packaged_task<R()>> mine = std::move(job);
        (*mine)();
      }
      polled_detail::task_ended();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the task runs here, deaf to interrupts but complete.
    polled_detail::task_ended();
    (*job)();
  }
  job.reset();
  try {
    while (done.wait_for(kTaskPollInterval) != std::future_status::ready) poll_interrupt();
  } catch (...) {
    stop->store(true, std::memory_order_relaxed);
    throw;
  }
  return done.get();
}

}  // namespace ksn::solver
