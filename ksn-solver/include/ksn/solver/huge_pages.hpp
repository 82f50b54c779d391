// Large blocks that are written in full right after they are allocated (a factor's values,
// the element list, the stiffness being compressed) ask for transparent huge pages: one
// page fault per 2 MiB instead of one per 4 KiB, and far fewer address-translation misses in
// the products that sweep them. The advice is given only where it cannot stall the fault.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ksn::solver {

/// Blocks from this size on are advised.
inline constexpr std::size_t kHugePageBlock = std::size_t{4} << 20;

/// Bytes of one transparent huge page.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

/// The free memory, in whole huge pages, that the kernel holds in free blocks of at least
/// 2 MiB, read from the text of /proc/buddyinfo (per zone, the count of free blocks of each
/// order, order k being 2^k pages of `page_bytes`). 0 for a text it cannot read.
std::size_t free_huge_pages(std::string_view buddyinfo, std::size_t page_bytes);

/// Whether advising a block of `bytes` pays, under the kernel's defrag setting (the text of
/// /sys/kernel/mm/transparent_hugepage/defrag, the chosen word in brackets) with `free_pages`
/// huge pages free (`free_huge_pages`). Under `defer` and `never` a fault takes a huge page
/// only when one is free, so advice always pays. Under `always`, `madvise` and
/// `defer+madvise` the first touch of an advised block compacts memory on the spot until a
/// huge page is free, which on fragmented memory costs far more than the 4 KiB faults it
/// saves: advice pays there only when the free huge pages already cover the block. An
/// unreadable or unknown setting is taken as one that stalls.
bool huge_page_advice_pays(std::string_view defrag_setting, std::size_t free_pages, std::size_t bytes);

/// Advises the 2 MiB-aligned interior of `bytes` bytes at `block` for transparent huge pages
/// when `bytes` is at least `kHugePageBlock` and `huge_page_advice_pays` under the system's
/// defrag setting (read once per process) and its free memory (read at each call). Only
/// advice: where the system offers no huge pages on request, or refuses them, the block keeps
/// ordinary pages; its contents are untouched. Other processes may take the free huge pages
/// between the reading and the faults; the faults beyond them then compact.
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
