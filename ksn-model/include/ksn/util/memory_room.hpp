// Refusing, before anything is allocated, a result this process could never hold: its size is
// compared with the machine's physical memory and with what the address-space limit leaves.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace ksn::memory {

/// `count` items of `each` bytes; a product beyond 64 bits saturates (no room holds it).
std::uint64_t bytes(std::uint64_t count, std::uint64_t each);
/// `a + b`, saturating.
std::uint64_t plus(std::uint64_t a, std::uint64_t b);
/// What one heap block of `size` bytes takes: the allocator's 8-byte header, rounded up to 16.
std::uint64_t heap_block(std::uint64_t size);

/// Bytes this process may still take: the machine's physical memory or, under an address-space
/// limit (RLIMIT_AS), the limit less the address space already mapped, whichever is smaller.
std::uint64_t room();

/// A block refused for lack of room (MemoryError in Python), whose `what()` is the user's text:
/// what was being sized and the bytes it needed. A std::bad_alloc, so every handler of allocation
/// failure takes it; the text is shared, so copies never allocate.
class NoRoom : public std::bad_alloc {
 public:
  explicit NoRoom(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  const char* what() const noexcept override { return text_->c_str(); }

 private:
  std::shared_ptr<const std::string> text_;
};

/// The refusal of `needed` bytes for `what` (e.g. "a force history of 10000001 samples over 300
/// free DOFs"): "{what} needs {needed} bytes, more than the {room} bytes this process may still
/// take".
NoRoom no_room(std::string_view what, std::uint64_t needed);

/// Throws `no_room(what, needed)` when `needed` bytes exceed `room()`.
void require_room(std::uint64_t needed, std::string_view what);

}  // namespace ksn::memory
