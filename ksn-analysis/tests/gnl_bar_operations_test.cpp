// The stage increment's bar operations and the fixed-pattern helpers they share with the
// second-order drivers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/analysis/csc_triplets.hpp"
#include "ksn/analysis/gnl_bar_operations.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/analysis/second_order.hpp"
#include "ksn/analysis/slot_matrix.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/elements/element_matrices.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;

TEST(CscToTriplets, ListsColumnsInStorageOrder) {
  // The input is deliberately out of order. Column by column the result is (0,0), (1,0), then
  // (1,1), with rows ascending inside a column.
  auto m = solver::CscMatrix::from_triplets(2, 2, std::vector<solver::Triplet>{{1, 1, 3.0}, {0, 0, 4.0}, {1, 0, 1.0}});
  ASSERT_TRUE(m);
  EXPECT_EQ(csc_to_triplets(*m), (std::vector<solver::Triplet>{{0, 0, 4.0}, {1, 0, 1.0}, {1, 1, 3.0}}));
  // The second argument scales the values and leaves the positions alone: the last entry 3.0
  // becomes -3.0.
  EXPECT_EQ(csc_to_triplets(*m, -1.0).back(), (solver::Triplet{1, 1, -3.0}));
}

// Triplets before slot_start keep their values, and those from it on are slots that can be
// refilled without building the matrix again. Refilling must give the same bits as a rebuild, so
// repeated positions have to be summed in the same order, since floating-point addition depends on
// it.
TEST(SlotMatrix, RefillEqualsARebuildBitForBit) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::uniform_int_distribution<std::size_t> index(0, 5);
  std::vector<solver::Triplet> list;
  // Thirty random draws over 36 cells will normally hit some cells more than once, which exercises
  // the summing of duplicates.
  for (int i = 0; i < 30; ++i) list.push_back({index(rng), index(rng), value(rng)});
  const std::size_t slot_start = 18;
  auto held = SlotMatrix::build(6, list, slot_start);
  ASSERT_TRUE(held);
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<double> slots;
    for (std::size_t i = slot_start; i < list.size(); ++i) {
      // The last pass sets the 12 slots, 18 to 29, to -0.0. This checks that signed zeros come out
      // as in a rebuild and that entries stay in the pattern when their slots are zero.
      list[i].value = pass == 2 ? -0.0 : value(rng);
      slots.push_back(list[i].value);
    }
    held->refill(slots);
    auto rebuilt = solver::CscMatrix::from_triplets(6, 6, list);
    ASSERT_TRUE(rebuilt);
    ASSERT_EQ(held->matrix().row_indices().size(), rebuilt->row_indices().size());
    for (std::size_t k = 0; k < rebuilt->nnz(); ++k) {
      // Compares bit patterns because == would accept 0.0 for -0.0.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(held->matrix().values()[k]),
                std::bit_cast<std::uint64_t>(rebuilt->values()[k]));
    }
  }
}

TEST(HeldLdlt, OneAnalysisForEveryFactorisation) {
  auto a = solver::CscMatrix::from_triplets(2, 2, std::vector<solver::Triplet>{{0, 0, 4.0}, {1, 1, 3.0}, {0, 1, 1.0}, {1, 0, 1.0}});
  ASSERT_TRUE(a);
  HeldLdlt f;
  ASSERT_TRUE(f.factorize(*a));
  // Changes a value but not the pattern, so the analysis can be reused. The determinant goes from
  // 4*3 - 1 = 11 to -4*3 - 1 = -13, hence exactly one negative pivot; a stale factor would still
  // report none.
  a->values_mut()[0] = -4.0;
  ASSERT_TRUE(f.factorize(*a));
  EXPECT_EQ(f.analyses(), 1u);
  EXPECT_EQ(f.factor().inertia().negative, 1u);
}

TEST(FillGeometricSlots, RefusesAnEntryOutsideTheTemplate) {
  auto templ = solver::CscMatrix::from_triplets(2, 2, std::vector<solver::Triplet>{{0, 0, 1.0}, {1, 1, 1.0}});
  auto kg = solver::CscMatrix::from_triplets(2, 2, std::vector<solver::Triplet>{{1, 1, 2.0}});
  auto wide = solver::CscMatrix::from_triplets(2, 2, std::vector<solver::Triplet>{{1, 0, 2.0}});
  // One slot per stored entry of the template, in its storage order; here (0,0) and (1,1).
  std::vector<double> slots(2);
  ASSERT_TRUE(fill_geometric_slots(*templ, *kg, slots));
  // Slots hold the negated KG, so a template entry that KG lacks becomes -0.0. Adding -0.0 leaves
  // a number's bits unchanged, whereas adding +0.0 would turn -0.0 into +0.0.
  EXPECT_TRUE(std::signbit(slots[0]) && slots[0] == 0.0);
  EXPECT_EQ(slots[1], -2.0);
  // Entry (1,0) has no slot in the diagonal template, so it must be reported instead of being
  // dropped.
  EXPECT_EQ(fill_geometric_slots(*templ, *wide, slots).error().message(),
            "assembly error: sparse build failed: geometric pattern escaped the structural "
            "template (KG subset invariant violated)");
}

// The assembled KG is built at −N (the K − KG convention), so y gains +KG·p = −K_G(N)·p.
TEST(GeometricProduct, EqualsTheAssembledGeometricStiffness) {
  // The grid has columns, beams along X and beams along Y turned by beta = 0.2, so the product is
  // checked through different element rotations.
  const model::Model m = grid_frame(2, 1, 2);
  const PreparedSystem sys = prepare(m);
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> n(m.bars.size());
  for (double& x : n) x = 1e5 * value(rng);
  // One bar without axial force among loaded ones must contribute nothing and must not disturb the
  // others.
  n[2] = 0.0;
  std::vector<double> p_free(sys.dof_map.n_free);
  for (double& x : p_free) x = value(rng);
  // The product reads displacements over all DOFs but adds into a vector of free DOFs, while the
  // assembled matrix uses free DOFs on both sides.
  const std::vector<double> p = expand_solution(sys.dof_map, sys.frames, p_free, {});
  auto kg = assembly::assemble_geometric_stiffness(sys.elements, sys.dof_map, n, sys.frames);
  ASSERT_TRUE(kg);
  std::vector<double> expected(sys.dof_map.n_free);
  kg->multiply(p_free, expected);
  std::vector<double> y(sys.dof_map.n_free, 0.0);
  add_geometric_stiffness_product(sys, n, p, y);
  // The tolerance scales with the forces, which reach 1e5, and comes to 1e-4.
  for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], expected[i], 1e-9 * 1e5);

  std::vector<double> zero_n(m.bars.size(), 0.0);
  // Starts from a filled vector to show that the function adds to y and does not clear it; with
  // zero forces the result must be exactly equal.
  std::vector<double> unchanged(y);
  add_geometric_stiffness_product(sys, zero_n, p, unchanged);
  EXPECT_EQ(unchanged, y);
}

TEST(GeometricProduct, CompressionAddsThePositiveGeometricStiffness) {
  model::Model m = straight_beam(4.0, 1);
  add_support(m, 1, kFixed);
  const PreparedSystem sys = prepare(m);
  // Entries 0 to 5 belong to the fixed node 1 and are zero; 6 to 11 are the free node 2.
  const std::vector<double> p = {0, 0, 0, 0, 0, 0, 0.0, 0.3, -0.2, 0.1, 0.05, -0.4};
  std::vector<double> y(6, 0.0);
  add_geometric_stiffness_product(sys, std::vector<double>{-5.0}, p, y);
  // Compression N = -5 must act like the matrix for +5 over the length 4. The bar lies along X
  // with beta 0, so the element matrix is used without rotation.
  const elements::Mat12 kg = elements::element_geometric_stiffness(5.0, 4.0);
  for (std::size_t i = 0; i < 6; ++i) {
    double sum = 0.0;
    // Row 6 + i matches free DOF i, and columns 0 to 5 are skipped because node 1 does not move.
    for (std::size_t j = 6; j < 12; ++j) sum += kg(6 + i, j) * p[j];
    EXPECT_NEAR(y[i], sum, 1e-12);
  }
}

TEST(AxialUpdate, TensionPositiveOriginForce) {
  model::Model m = straight_beam(4.0, 2);
  add_support(m, 1, kFixed);
  const PreparedSystem sys = prepare(m);
  std::vector<double> d(18, 0.0);
  // Nodes 2 and 3 both move 1e-3 along X, so bar 1 stretches by 1e-3 and bar 2 moves without
  // stretching.
  d[6] = 1e-3;
  d[12] = 1e-3;
  // Each bar is 4.0 / 2 = 2 long, so EA/L = 2.1e11 * 0.01 / 2 = 1.05e9 and the stretch gives
  // 1.05e6 in tension.
  const double ea_over_l = kE * kA / 2.0;
  const std::vector<double> c(2, 0.0);
  auto n = update_bar_axial_forces(sys, c, std::vector<double>{0.0, 0.0}, d);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_NEAR(n[0], ea_over_l * 1e-3, 1e-6);
  EXPECT_NEAR(n[1], 0.0, 1e-6);
  // The result has as many entries as the third argument, even with two bars in the model. Its
  // starting force 100, the constant 10 and the stretch add up to 1050110.
  auto shorter = update_bar_axial_forces(sys, std::vector<double>{10.0, 0.0}, std::vector<double>{100.0}, d);
  ASSERT_EQ(shorter.size(), 1u);
  EXPECT_NEAR(shorter[0], 100.0 + 10.0 + ea_over_l * 1e-3, 1e-6);
  // With zero constants and zero starting forces the total and the update must agree exactly, not
  // just within a tolerance.
  EXPECT_EQ(total_axial_forces(sys, c, std::vector<double>{0.0, 0.0}, d), n);
}

}  // namespace
}  // namespace ksn::analysis
