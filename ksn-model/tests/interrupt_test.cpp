// The interrupt poll: asked only on the armed thread, at most once per interval, seen by other
// threads once the armed thread has seen it, and forgotten when the outermost scope ends; the
// polled locks a thread holds are free while it asks the check, and a wait for one hears a stop.
#include "ksn/util/interrupt.hpp"
#include "ksn/util/polled_mutex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

int asked = 0;
bool answer = false;

bool counting_check() {
  ++asked;
  return answer;
}

struct InstalledCheck {
  InstalledCheck() {
    asked = 0;
    answer = false;
    ksn::set_interrupt_check(counting_check);
  }
  ~InstalledCheck() { ksn::set_interrupt_check(nullptr); }
};

bool pending_on_another_thread() {
  bool seen = false;
  std::thread worker([&] { seen = ksn::interrupt_pending(); });
  worker.join();
  return seen;
}

TEST(Interrupt, UnarmedThreadsNeverAsk) {
  InstalledCheck installed;
  answer = true;
  EXPECT_FALSE(ksn::interrupt_pending());
  EXPECT_NO_THROW(ksn::poll_interrupt());
  EXPECT_EQ(asked, 0);
}

TEST(Interrupt, AskedOncePerIntervalOnTheArmedThread) {
  InstalledCheck installed;
  ksn::InterruptScope armed(std::chrono::hours(1));
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(ksn::interrupt_pending());
  EXPECT_EQ(asked, 0);
}

TEST(Interrupt, AStopSeenByTheArmedThreadReachesWorkersUntilTheScopeEnds) {
  InstalledCheck installed;
  {
    ksn::InterruptScope armed(std::chrono::nanoseconds(0));
    EXPECT_FALSE(ksn::interrupt_pending());
    EXPECT_FALSE(pending_on_another_thread());
    answer = true;
    {
      ksn::InterruptScope nested;
      EXPECT_THROW(ksn::poll_interrupt(), ksn::Interrupt);
    }
    EXPECT_TRUE(pending_on_another_thread());
    EXPECT_EQ(asked, 2);
  }
  EXPECT_FALSE(ksn::interrupt_pending());
  EXPECT_FALSE(pending_on_another_thread());
}

ksn::PolledMutex shared_lock;

/// What the check does besides answering: stands for the handlers it runs.
std::function<void()> handler;

bool check_running_handler() {
  ++asked;
  if (handler) handler();
  return answer;
}

struct InstalledHandler {
  explicit InstalledHandler(std::function<void()> h) {
    asked = 0;
    answer = false;
    handler = std::move(h);
    ksn::set_interrupt_check(check_running_handler);
  }
  ~InstalledHandler() {
    ksn::set_interrupt_check(nullptr);
    handler = nullptr;
  }
};

TEST(PolledLock, ACallNestedInTheCheckTakesTheLockItsThreadHolds) {
  int nested_calls = 0;
  bool in_handler = false;
  InstalledHandler installed([&] {
    // A handler calling the engine again: it takes the lock, polls under it (asking the check,
    // which runs no handler twice at once) and gives it up.
    if (in_handler) return;
    in_handler = true;
    const ksn::PolledLock inner(shared_lock);
    ksn::poll_interrupt();
    ++nested_calls;
    in_handler = false;
  });
  ksn::InterruptScope armed(std::chrono::nanoseconds(0));
  ksn::PolledLock outer(shared_lock);
  for (int i = 0; i < 3; ++i) ksn::poll_interrupt();
  EXPECT_EQ(nested_calls, 3);
  // The outer holder has the lock again after each poll.
  std::atomic<bool> taken_elsewhere{false};
  std::thread other([&] {
    ksn::PolledLock l(shared_lock);
    taken_elsewhere = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken_elsewhere.load());
  outer.unlock();
  other.join();
  EXPECT_TRUE(taken_elsewhere.load());
}

TEST(PolledLock, AnotherThreadTakesTheLockWhileItsHolderAsksTheCheck) {
  // A handler may let another thread run (Python hands its lock over), which takes the lock
  // the polling thread holds; the check waits for it here, so a lock still held would hang.
  std::mutex m;
  std::condition_variable cv;
  bool other_done = false;
  std::thread other;
  InstalledHandler installed([&] {
    if (other.joinable()) return;
    other = std::thread([&] {
      const ksn::PolledLock l(shared_lock);
      const std::lock_guard g(m);
      other_done = true;
      cv.notify_all();
    });
    std::unique_lock g(m);
    cv.wait(g, [&] { return other_done; });
  });
  {
    ksn::InterruptScope armed(std::chrono::nanoseconds(0));
    const ksn::PolledLock held(shared_lock);
    ksn::poll_interrupt();
  }
  other.join();
  EXPECT_TRUE(other_done);
}

TEST(PolledLock, AWaitForTheLockHearsAStop) {
  InstalledHandler installed(nullptr);
  std::atomic<bool> release{false};
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    const ksn::PolledLock l(shared_lock);
    holding = true;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!holding.load()) std::this_thread::yield();
  answer = true;
  {
    ksn::InterruptScope armed(std::chrono::nanoseconds(0));
    EXPECT_THROW(ksn::PolledLock waiting(shared_lock), ksn::Interrupt);
  }
  release = true;
  holder.join();
}

}  // namespace
