// The count of task threads that the process waits for when it exits.
#include "polled_task.hpp"

#include <cstdlib>
#include <mutex>

namespace ksn::solver::polled_detail {

namespace {

std::atomic<int> running{0};

void wait_for_task_threads() {
  for (int n = running.load(); n != 0; n = running.load()) running.wait(n);
}

}  // namespace

void task_started() {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(wait_for_task_threads); });
  running.fetch_add(1);
}

void task_ended() noexcept {
  running.fetch_sub(1);
  running.notify_all();
}

}  // namespace ksn::solver::polled_detail
