// Huge-page advice is given where the faults cannot wait on compaction: under a defrag setting
// that never compacts on the spot, or when the free 2 MiB blocks already cover the block.
#include "ksn/solver/huge_pages.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ksn::solver {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

struct Setting {
  std::string text;
  std::size_t free_pages;
  std::size_t bytes;
  bool pays;
};

class DefragSetting : public ::testing::TestWithParam<Setting> {};

TEST_P(DefragSetting, AdviceOnlyWhereTheFaultCannotStall) {
  const Setting& s = GetParam();
  EXPECT_EQ(huge_page_advice_pays(s.text, s.free_pages, s.bytes), s.pays) << s.text << " " << s.free_pages;
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, DefragSetting,
    ::testing::Values(
        // Settings that compact on the fault: advice only when the free huge pages cover the block.
        Setting{"always defer defer+madvise [madvise] never\n", 0, 64 * kMiB, false},
        Setting{"always defer defer+madvise [madvise] never\n", 31, 64 * kMiB, false},
        Setting{"always defer defer+madvise [madvise] never\n", 32, 64 * kMiB, true},
        Setting{"always defer defer+madvise [madvise] never\n", 32, 64 * kMiB + 1, false},
        Setting{"[always] defer defer+madvise madvise never", 0, 8 * kMiB, false},
        Setting{"[always] defer defer+madvise madvise never", 4, 8 * kMiB, true},
        Setting{"always defer [defer+madvise] madvise never", 3, 8 * kMiB, false},
        Setting{"always defer [defer+madvise] madvise never", 4, 8 * kMiB, true},
        // Settings that never wait for a huge page.
        Setting{"always [defer] defer+madvise madvise never\n", 0, 64 * kMiB, true},
        Setting{"always defer defer+madvise madvise [never]", 0, 64 * kMiB, true},
        // Unreadable or unknown settings count as stalling ones, whatever is free.
        Setting{"", 1000, 8 * kMiB, false}, Setting{"always defer defer+madvise madvise never", 1000, 8 * kMiB, false},
        Setting{"[defer", 1000, 8 * kMiB, false}, Setting{"[sometimes] never", 1000, 8 * kMiB, false}));

TEST(FreeHugePages, CountsEveryFreeBlockOfTwoMebibytesAndMore) {
  // Orders 9 and 10 of 4 KiB pages are blocks of 2 and 4 MiB: one and two huge pages each.
  const std::string buddyinfo =
      "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
      "Node 0, zone    DMA32      2      2      3      2      2      4      1      1      2      2    752 \n"
      "Node 0, zone   Normal     16  90687  53311  65077  19488   5860   1056    151     33     85    345 \n";
  EXPECT_EQ(free_huge_pages(buddyinfo, 4096), (1 + 2 * 3) + (2 + 2 * 752) + (85 + 2 * 345));
  EXPECT_EQ(free_huge_pages("Node 0, zone   Normal   1 2 3 4 5 6 7 8 9", 4096), 0u);
  EXPECT_EQ(free_huge_pages("Node 0, zone   Normal   0 0 0 0 0 0 0 0 0 7", 4096), 7u);
}

TEST(FreeHugePages, UnreadableTextCountsNothing) {
  EXPECT_EQ(free_huge_pages("", 4096), 0u);
  EXPECT_EQ(free_huge_pages("Node 0, zone   Normal   0 0 0 0 0 0 0 0 0 x7 3", 4096), 0u);
  EXPECT_EQ(free_huge_pages("Node 0, zone   Normal   0 0 0 0 0 0 0 0 0 7", 3000), 0u);
}

}  // namespace
}  // namespace ksn::solver
