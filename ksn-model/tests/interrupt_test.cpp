// The interrupt poll: asked only on the armed thread, at most once per interval, seen by other
// threads once the armed thread has seen it, and forgotten when the outermost scope ends.
#include "ksn/util/interrupt.hpp"

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
