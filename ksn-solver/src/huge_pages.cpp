// Transparent-huge-page advice for large freshly allocated blocks, given only under a defrag
// setting that never stalls the fault that takes the huge page.
#include "ksn/solver/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace ksn::solver {

bool huge_page_advice_pays(std::string_view defrag_setting) {
  const std::size_t open = defrag_setting.find('[');
  const std::size_t close = defrag_setting.find(']', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return false;
  const std::string_view chosen = defrag_setting.substr(open + 1, close - open - 1);
  return chosen == "defer" || chosen == "never";
}

namespace {

bool system_advice_pays() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/defrag");
  std::string line;
  return std::getline(in, line) && huge_page_advice_pays(line);
}

}  // namespace

void advise_huge_pages(void* block, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (block == nullptr || bytes < kHugePageBlock) return;
  static const bool pays = system_advice_pays();
  if (!pays) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace ksn::solver
