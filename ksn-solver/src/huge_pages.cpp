// Transparent-huge-page advice for large freshly allocated blocks, given only where the
// faults that take the huge pages find them free or never wait for them.
#include "ksn/solver/huge_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace ksn::solver {

// Decides whether a large block gains from transparent huge pages and, if so, advises the kernel
// to use them. advise_huge_pages gathers the kernel's defrag setting, the page size and the
// current free lists; free_huge_pages turns the lists into a count of free huge pages summed over
// the zones, and huge_page_advice_pays weighs that count against the block's size. The two
// deciding functions work only on the text and numbers passed in.
std::size_t free_huge_pages(std::string_view buddyinfo, std::size_t page_bytes) {
  // The order of a 2 MiB block in pages of `page_bytes`.
  std::size_t huge_order = 0;
  while (page_bytes > 0 && (page_bytes << huge_order) < kHugePageBytes) ++huge_order;
  // 4 KiB pages reach 2 MiB at order 9; a page size that does not double to exactly 2 MiB counts
  // as no free huge pages.
  if (page_bytes == 0 || (page_bytes << huge_order) != kHugePageBytes) return 0;
  std::size_t total = 0;
  std::size_t line_start = 0;
  while (line_start < buddyinfo.size()) {
    std::size_t line_end = buddyinfo.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = buddyinfo.size();
    const std::string_view line = buddyinfo.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    // "Node 0, zone   Normal   c0 c1 c2 ...": the counts follow the zone's name.
    const std::size_t zone = line.find("zone");
    if (zone == std::string_view::npos) continue;
    std::size_t at = line.find_first_not_of(' ', zone + 4);
    // Steps over the zone's name to the blank before the first count; a line that ends at the name
    // gives no counts.
    at = at == std::string_view::npos ? line.size() : line.find(' ', at);
    std::size_t order = 0;
    while (at != std::string_view::npos && at < line.size()) {
      at = line.find_first_not_of(' ', at);
      if (at == std::string_view::npos) break;
      std::size_t count = 0;
      const auto [end, ec] = std::from_chars(line.data() + at, line.data() + line.size(), count);
      // One unreadable or overflowing count voids the whole result, not just its line.
      if (ec != std::errc{}) return 0;
      // Smaller blocks cannot hold a huge page, while each order above doubles the yield: 3 free
      // blocks one order up add 3 << 1 = 6.
      if (order >= huge_order && order - huge_order < 32) total += count << (order - huge_order);
      at = static_cast<std::size_t>(end - line.data());
      ++order;
    }
  }
  return total;
}

bool huge_page_advice_pays(std::string_view defrag_setting, std::size_t free_pages, std::size_t bytes) {
  const std::size_t open = defrag_setting.find('[');
  const std::size_t close = defrag_setting.find(']', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return false;
  const std::string_view chosen = defrag_setting.substr(open + 1, close - open - 1);
  // Under these two settings a fault does not stall to compact memory, so the free count is not
  // consulted.
  if (chosen == "defer" || chosen == "never") return true;
  if (chosen != "always" && chosen != "madvise" && chosen != "defer+madvise") return false;
  // Rounds the need up: 5 MiB asks for 3 free huge pages.
  return free_pages >= (bytes + kHugePageBytes - 1) / kHugePageBytes;
}

namespace {

std::string whole_file(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void advise_huge_pages(void* block, std::size_t bytes) {
  if (block == nullptr || bytes < kHugePageBlock) return;
  // Kept from the first call that gets this far, so a later change of the setting goes unnoticed.
  static const std::string defrag = whole_file("/sys/kernel/mm/transparent_hugepage/defrag");
  static const auto page_bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t free_pages = free_huge_pages(whole_file("/proc/buddyinfo"), page_bytes);
  if (!huge_page_advice_pays(defrag, free_pages, bytes)) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  // Shrinks the range inward to whole huge pages, leaving neighbouring memory unadvised: a block
  // from 3 MiB to 9 MiB is advised from 4 MiB to 8 MiB.
  const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePageBytes - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace ksn::solver
