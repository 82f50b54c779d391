// Work run apart while its caller polls: its result and exceptions come back to the caller; an
// interrupt ends the caller at once and the task at its own next poll.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "polled_task.hpp"

namespace {

using ksn::solver::run_polled;

std::atomic<bool> stop_asked{false};
bool check() { return stop_asked.load(); }

struct Installed {
  Installed() {
    stop_asked = false;
    ksn::set_interrupt_check(check);
  }
  ~Installed() { ksn::set_interrupt_check(nullptr); }
};

TEST(PolledTask, GivesTheTaskResultOrItsException) {
  const auto owned = std::make_shared<int>(41);
  EXPECT_EQ(run_polled<int>([owned] { return *owned + 1; }), 42);
  EXPECT_THROW(run_polled<int>([]() -> int { throw std::bad_alloc(); }), std::bad_alloc);
}

TEST(PolledTask, AnInterruptEndsTheCallerAtOnceAndTheTaskAtItsNextPoll) {
  Installed installed;
  // The task spins on its polls until the stop it follows is set, then reports how it ended.
  auto ended = std::make_shared<std::promise<bool>>();
  std::future<bool> task_ended = ended->get_future();
  auto started = std::make_shared<std::atomic<bool>>(false);
  const ksn::InterruptScope armed(std::chrono::milliseconds(0));
  std::thread signal([&] {
    while (!started->load()) std::this_thread::yield();
    stop_asked = true;
  });
  EXPECT_THROW(run_polled<int>([ended, started]() -> int {
                 started->store(true);
                 try {
                   for (;;) ksn::poll_interrupt();
                 } catch (const ksn::Interrupt&) {
                   ended->set_value(true);
                   throw;
                 }
               }),
               ksn::Interrupt);
  signal.join();
  // The task, which the caller did not wait for, stops by itself.
  EXPECT_TRUE(task_ended.get());
}

}  // namespace
