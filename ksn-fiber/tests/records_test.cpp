// Tags of the fibre law and integration rule alternatives: an alternative's position is
// its tag, so the order is fixed.
#include <gtest/gtest.h>

#include "ksn/fiber/ambient_law.hpp"
#include "ksn/fiber/fiber_spec.hpp"

namespace {

using namespace ksn::fiber;

TEST(FiberRecords, Tags) {
  EXPECT_EQ(AmbientLaw{Ec2ParabolaRectangle{}}.index(), 0u);
  EXPECT_EQ(AmbientLaw{Ec3Bilinear{}}.index(), 1u);
  EXPECT_EQ(AmbientLaw{TensionSoftening{}}.index(), 2u);
  EXPECT_EQ(AmbientLaw{Ec2StrainHardening{}}.index(), 3u);
  EXPECT_EQ(AmbientLaw{Ec2Sargin{}}.index(), 4u);
  EXPECT_EQ(IntegrationRule{GaussLobatto{}}.index(), 0u);
  EXPECT_EQ(IntegrationRule{Concentrated{}}.index(), 1u);
}

}  // namespace
