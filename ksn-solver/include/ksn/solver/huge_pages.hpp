// Large blocks that are written in full right after they are allocated (a factor's values,
// the element list, the stiffness being compressed) ask for transparent huge pages: one
// page fault per 2 MiB instead of one per 4 KiB, where the kernel hands them out without
// stalling the fault.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ksn::solver {

/// Blocks from this size on are advised.
inline constexpr std::size_t kHugePageBlock = std::size_t{4} << 20;

/// Whether advice pays under the kernel's huge-page defrag setting, given as the text of
/// /sys/kernel/mm/transparent_hugepage/defrag (the chosen word in brackets). Under `always`,
/// `madvise` and `defer+madvise` the first touch of an advised block compacts memory on the
/// spot until a huge page is free, which on a machine whose memory is fragmented costs far
/// more than the 4 KiB faults it saves; under `defer` and `never` a huge page is taken only
/// when one is free. An unreadable or unknown setting is taken as one that stalls.
bool huge_page_advice_pays(std::string_view defrag_setting);

/// Advises the 2 MiB-aligned interior of `bytes` bytes at `block` for transparent huge pages
/// when `bytes` is at least `kHugePageBlock` and the system's defrag setting (read once per
/// process) lets advice pay. Only advice: where the system offers no huge pages on request, or
/// refuses them, the block keeps ordinary pages; its contents are untouched.
void advise_huge_pages(void* block, std::size_t bytes);

/// A vector of `n` value-initialised elements whose storage was advised before it was written.
template <class T>
std::vector<T> advised_vector(std::size_t n) {
  std::vector<T> v;
  v.reserve(n);
  advise_huge_pages(v.data(), n * sizeof(T));
  v.resize(n);
  return v;
}

}  // namespace ksn::solver
