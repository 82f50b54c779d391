// Transparent-huge-page advice for large freshly allocated blocks.
#include "ksn/solver/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace ksn::solver {

void advise_huge_pages(void* block, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (block == nullptr || bytes < kHugePageBlock) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace ksn::solver
