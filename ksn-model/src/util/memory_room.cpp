// The room left to a process: physical memory, the address-space limit and the mapped size.
#include "ksn/util/memory_room.hpp"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

#include "ksn/text/format.hpp"

namespace ksn::memory {

namespace {

// Works out how many bytes the process may still take and turns a larger need into a NoRoom error.
// Sizes are built with saturating arithmetic, so a count past 64 bits stays at kMax and reads as
// huge instead of wrapping round to a small need. room() starts from physical memory and lowers it
// to what the address-space limit leaves; require_room() compares a need with that.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t page_bytes() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

std::uint64_t physical_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  return pages > 0 ? bytes(static_cast<std::uint64_t>(pages), page_bytes()) : kMax;
}

/// The mapped address space (the first field of /proc/self/statm, in pages); 0 when unreadable.
std::uint64_t mapped_bytes() {
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t n = read(fd, text, sizeof(text));
  close(fd);
  std::uint64_t pages = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    pages = plus(bytes(pages, 10), static_cast<std::uint64_t>(text[i] - '0'));
  }
  return bytes(pages, page_bytes());
}

}  // namespace

std::uint64_t bytes(std::uint64_t count, std::uint64_t each) {
  // Dividing first finds the overflow without causing it, and the zero test keeps that division
  // defined.
  if (each != 0 && count > kMax / each) return kMax;
  return count * each;
}

std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }

// Adds 8 bytes, then rounds up to a multiple of 16: 24 gives 32, 25 gives 48.
std::uint64_t heap_block(std::uint64_t size) { return size == 0 ? 0 : plus(size, 8 + 15) / 16 * 16; }

std::uint64_t room() {
  std::uint64_t out = physical_bytes();
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
    const std::uint64_t used = mapped_bytes();
    // With the limit already reached the unsigned difference would wrap, so the room is 0.
    out = std::min(out, cap > used ? cap - used : 0);
  }
  return out;
}

NoRoom no_room(std::string_view what, std::uint64_t needed) {
  const std::uint64_t left = room();
  if (needed == kMax) return NoRoom(text::format("{} needs more bytes than a 64-bit size can count", what));
  return NoRoom(text::format("{} needs {} bytes, more than the {} bytes this process may still take", what, needed, left));
}

void require_room(std::uint64_t needed, std::string_view what) {
  if (needed > room()) throw no_room(what, needed);
}

}  // namespace ksn::memory
