// A process-wide lock that long work holds across its interrupt polls. While the thread that
// holds it asks the interrupt check, which runs the embedding program's handlers (Python's signal
// handlers, which may call back into the engine and take the same lock, or let another thread
// that does run), the lock is given up, and taken back once the check returns; so a call nested
// in a handler takes it like any other call and never waits on its own thread. A thread waiting
// for the lock polls for interrupts meanwhile.
#pragma once

#include <mutex>
#include <utility>

namespace ksn {

/// The most polled mutexes one thread holds at once.
inline constexpr int kMostPolledLocks = 4;

class PolledMutex;

/// Holds a `PolledMutex` while it lives (or nothing, default-constructed); movable, like
/// std::unique_lock, within the thread that took it.
class PolledLock {
 public:
  PolledLock() noexcept = default;
  /// Takes `mutex`, polling for interrupts while another thread holds it (so it may throw
  /// `Interrupt`).
  explicit PolledLock(PolledMutex& mutex);
  ~PolledLock() { unlock(); }
  PolledLock(PolledLock&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
  PolledLock& operator=(PolledLock&& other) noexcept {
    if (this != &other) {
      unlock();
      mutex_ = std::exchange(other.mutex_, nullptr);
    }
    return *this;
  }
  PolledLock(const PolledLock&) = delete;
  PolledLock& operator=(const PolledLock&) = delete;

  bool owns_lock() const noexcept { return mutex_ != nullptr; }
  /// Gives the lock up now (nothing when none is held).
  void unlock() noexcept;

 private:
  PolledMutex* mutex_ = nullptr;
};

class PolledMutex {
 public:
  PolledMutex() = default;
  PolledMutex(const PolledMutex&) = delete;
  PolledMutex& operator=(const PolledMutex&) = delete;

 private:
  friend class PolledLock;
  friend class HeldLocksReleased;
  std::timed_mutex mutex_;
};

/// Gives up every `PolledMutex` the calling thread holds while it lives, and takes them back (in
/// the order they were first taken) when it ends: the interrupt poll holds one around the check.
class HeldLocksReleased {
 public:
  HeldLocksReleased() noexcept;
  ~HeldLocksReleased();
  HeldLocksReleased(const HeldLocksReleased&) = delete;
  HeldLocksReleased& operator=(const HeldLocksReleased&) = delete;

 private:
  PolledMutex* released_[kMostPolledLocks] = {};
  int count_ = 0;
};

}  // namespace ksn
