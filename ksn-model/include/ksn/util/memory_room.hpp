// Refusing, before anything is allocated, a result this process could never hold: its size is
// compared with the machine's physical memory and with what the address-space limit leaves.
#pragma once

#include <cstdint>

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

/// Throws std::bad_alloc (MemoryError in Python) when `needed` bytes exceed `room()`.
void require_room(std::uint64_t needed);

}  // namespace ksn::memory
