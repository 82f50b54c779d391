// The memory reserve and the allocator's handler that releases it.
#include "core/memory_reserve.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace ksn::py {

namespace {

/// Room for the texts of a refusal and the interpreter's objects of its exception (one arena
/// of its small-object allocator takes 256 KiB).
constexpr std::size_t kReserveBytes = std::size_t{1} << 20;

std::atomic<void*> reserve{nullptr};

/// Releases the reserve for the allocation that failed to try again; without one, the failure
/// stands.
void release_reserve() {
  void* held = reserve.exchange(nullptr);
  if (held == nullptr) throw std::bad_alloc();
  std::free(held);
}

}  // namespace

void hold_memory_reserve() noexcept {
  if (reserve.load() != nullptr) return;
  void* block = std::malloc(kReserveBytes);
  if (block == nullptr) return;
  void* expected = nullptr;
  if (!reserve.compare_exchange_strong(expected, block)) std::free(block);
  std::set_new_handler(release_reserve);
}

}  // namespace ksn::py
