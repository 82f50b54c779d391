// The borrow flag every instance carries: 0 free, n > 0 shared by n uses, -1 exclusive.
#pragma once

#include <atomic>
#include <cstdint>

namespace ksn::py {

class BorrowFlag {
 public:
  /// Takes a shared use; false when the instance is held exclusively.
  bool try_shared() noexcept {
    std::intptr_t v = flag_.load(std::memory_order_relaxed);
    while (v != -1) {
      if (flag_.compare_exchange_weak(v, v + 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
    }
    return false;
  }
  void release_shared() noexcept { flag_.fetch_sub(1, std::memory_order_release); }
  /// Takes the exclusive use; false when any use is in progress.
  bool try_exclusive() noexcept {
    std::intptr_t expected = 0;
    return flag_.compare_exchange_strong(expected, -1, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void release_exclusive() noexcept { flag_.store(0, std::memory_order_release); }

 private:
  std::atomic<std::intptr_t> flag_{0};
};

}  // namespace ksn::py
