// Large blocks that are written in full right after they are allocated (a factor's values,
// the element list, the stiffness being compressed) ask for transparent huge pages: one
// page fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <vector>

namespace ksn::solver {

/// Blocks from this size on are advised.
inline constexpr std::size_t kHugePageBlock = std::size_t{4} << 20;

/// Advises the 2 MiB-aligned interior of `bytes` bytes at `block` for transparent huge pages
/// when `bytes` is at least `kHugePageBlock`. Only advice: where the system offers no huge pages
/// on request, or refuses them, the block keeps ordinary pages; its contents are untouched.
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
