// Huge-page advice is given only under a defrag setting whose faults never compact memory on
// the spot; an unreadable setting counts as one that does.
#include "ksn/solver/huge_pages.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ksn::solver {
namespace {

struct Setting {
  std::string text;
  bool pays;
};

class DefragSetting : public ::testing::TestWithParam<Setting> {};

TEST_P(DefragSetting, AdviceOnlyWhereTheFaultNeverCompacts) {
  EXPECT_EQ(huge_page_advice_pays(GetParam().text), GetParam().pays) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, DefragSetting,
    ::testing::Values(Setting{"always defer defer+madvise [madvise] never", false},
                      Setting{"[always] defer defer+madvise madvise never", false},
                      Setting{"always defer [defer+madvise] madvise never", false},
                      Setting{"always [defer] defer+madvise madvise never\n", true},
                      Setting{"always defer defer+madvise madvise [never]", true},
                      Setting{"", false}, Setting{"always defer defer+madvise madvise never", false},
                      Setting{"[defer", false}));

}  // namespace
}  // namespace ksn::solver
