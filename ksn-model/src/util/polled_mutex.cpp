// The polled lock: the thread's list of the polled mutexes it holds, given up around the
// interrupt check, and a wait for the lock that keeps polling.
#include "ksn/util/polled_mutex.hpp"

#include <chrono>
#include <stdexcept>

#include "ksn/util/interrupt.hpp"

namespace ksn {
namespace {

/// The polled mutexes this thread holds, in the order it took them.
thread_local PolledMutex* held[kMostPolledLocks] = {};
thread_local int held_count = 0;

void note_held(PolledMutex* m) {
  if (held_count == kMostPolledLocks) throw std::logic_error("more polled locks held at once than a thread may hold");
  held[held_count++] = m;
}

void forget_held(PolledMutex* m) noexcept {
  for (int i = held_count - 1; i >= 0; --i) {
    if (held[i] != m) continue;
    for (int j = i; j + 1 < held_count; ++j) held[j] = held[j + 1];
    --held_count;
    return;
  }
}

/// Another thread's stretch under the lock ends at its own pace; meanwhile this thread still
/// hears an interrupt (and its check may run handlers, which take and give the lock themselves).
constexpr auto kWaitSlice = std::chrono::milliseconds(2);

}  // namespace

PolledLock::PolledLock(PolledMutex& mutex) {
  if (!mutex.mutex_.try_lock()) {
    while (!mutex.mutex_.try_lock_for(kWaitSlice)) poll_interrupt();
  }
  try {
    note_held(&mutex);
  } catch (...) {
    mutex.mutex_.unlock();
    throw;
  }
  mutex_ = &mutex;
}

void PolledLock::unlock() noexcept {
  if (mutex_ == nullptr) return;
  forget_held(mutex_);
  mutex_->mutex_.unlock();
  mutex_ = nullptr;
}

HeldLocksReleased::HeldLocksReleased() noexcept {
  count_ = held_count;
  for (int i = 0; i < count_; ++i) released_[i] = held[i];
  held_count = 0;
  for (int i = count_ - 1; i >= 0; --i) released_[i]->mutex_.unlock();
}

HeldLocksReleased::~HeldLocksReleased() {
  // Taken back plainly, without polling: this runs inside the poll itself.
  for (int i = 0; i < count_; ++i) released_[i]->mutex_.lock();
  for (int i = 0; i < count_; ++i) held[i] = released_[i];
  held_count = count_;
}

}  // namespace ksn
