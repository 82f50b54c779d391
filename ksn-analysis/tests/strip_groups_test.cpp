// The air's modal matrices summed group by group through the strips' Gram matrices against the
// same matrices summed strip by strip.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../src/wind/strip_groups.hpp"

namespace {

using namespace ksn::analysis;

TEST(StripGroups, GroupedMatricesAreTheStripSums) {
  // Ten strips of two kinds (a deck's and a pylon's, say) on five modes, each row its own: the
  // flat plate's H2 and A1 differ, so a heave-twist block read transposed shows.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<AeroStrip> strips;
  for (int k = 0; k < 10; ++k) {
    AeroStrip s{{}, {}, k % 3 == 0 ? 40.0 : 30.0, k % 3 == 0 ? 4.0 : 25.0, 1.225, 5.0};
    for (int m = 0; m < 5; ++m) {
      s.h.push_back(u(rng));
      s.alpha.push_back(u(rng));
    }
    strips.push_back(s);
  }
  const detail::StripGroups groups = detail::group_strips(strips);
  ASSERT_EQ(groups.first.size(), 2u);
  ASSERT_FALSE(groups.gram.empty());
  const AeroDerivatives plate{FlatPlateDerivatives{}};
  const std::vector<double> omega_hat{0.1, 0.25, 0.4, 0.7, 1.0};
  for (const double w : {0.05, 0.3, 1.5}) {
    const FlutterMatrices by_strip = flutter_modal_matrices(strips, plate, omega_hat, 0.01, 12.0, w);
    const FlutterMatrices by_group = detail::grouped_modal_matrices(strips, groups, plate, omega_hat, 0.01, 12.0, w);
    EXPECT_LT((by_group.k - by_strip.k).norm(), 1e-13 * by_strip.k.norm()) << w;
    EXPECT_LT((by_group.c - by_strip.c).norm(), 1e-13 * by_strip.c.norm()) << w;
  }
}

}  // namespace
