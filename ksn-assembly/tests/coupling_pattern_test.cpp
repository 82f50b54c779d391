// The sparse patterns of the stiffness and the geometric stiffness follow which DOFs the bars
// couple, whatever values fill them: rolled, slanted and isotropic bars included.
#include <gtest/gtest.h>

#include <numbers>
#include <ostream>
#include <set>
#include <utility>

#include "assembly_test_models.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/assembly/stiffness.hpp"

namespace ksn::assembly {
namespace {

using Pattern = std::set<std::pair<std::size_t, std::size_t>>;

// Collects the stored positions of a compressed-column matrix as (row, column) pairs. Values are
// never read, so a stored entry that happens to be 0.0 still counts, and comparing two patterns
// compares structure alone.
Pattern pattern(const solver::CscMatrix& k) {
  Pattern out;
  for (std::size_t c = 0; c < k.ncols(); ++c) {
    for (std::size_t p = k.col_ptrs()[c]; p < k.col_ptrs()[c + 1]; ++p) out.insert({k.row_indices()[p], c});
  }
  return out;
}

// One single-bar shape: `end` goes to the model builder, `roll` becomes the bar's `beta` in
// radians, and `isotropic` asks for equal bending inertias.
struct Drawing {
  const char* name;
  model::Vec3 end;
  double roll;
  bool isotropic;
};

// The bars that lost geometric entries to rounding under unit forces, and their neighbours.
const Drawing kDrawings[] = {
    {"vertical, roll 0", {0.0, 0.0, 4.0}, 0.0, false},
    {"vertical, roll 0.001", {0.0, 0.0, 4.0}, 0.001, false},
    {"vertical, roll 0.3", {0.0, 0.0, 4.0}, 0.3, false},
    {"vertical, roll pi/2", {0.0, 0.0, 4.0}, std::numbers::pi / 2, false},
    {"horizontal, roll 0.3", {4.0, 0.0, 0.0}, 0.3, false},
    {"to (3, 0, 4), roll 0.001", {3.0, 0.0, 4.0}, 0.001, false},
    {"to (3, 0, 4), roll pi/2", {3.0, 0.0, 4.0}, std::numbers::pi / 2, false},
    {"to (1, 2, 3), Iy = Iz", {1.0, 2.0, 3.0}, 0.0, true},
    {"to (1, 2, 3), roll 0.3", {1.0, 2.0, 3.0}, 0.3, false},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `Drawing`; failures then show the name instead of raw bytes.
void PrintTo(const Drawing& d, std::ostream* os) { *os << d.name; }

model::Model cantilever(const Drawing& d) {
  model::Model m = testmodels::single_bar(d.end);
  m.bars[0].beta = d.roll;
  // With Iz equal to Iy, terms from the two bending planes can cancel when turned into global
  // axes, leaving zero or a rounding residue. A pattern taken from values would waver there.
  // `std::get` throws unless the section is `Constant`.
  if (d.isotropic) std::get<model::Constant>(m.sections[0].kind).props.iz = testmodels::kIy;
  m.supports = {testmodels::rigid(1)};
  return m;
}

// Axial forces spanning magnitudes and signs, so that some product rounds differently.
const double kForces[] = {1.0, -1.0, 100e3, -100e3, -123456.789, 3.7e-7, -2.9e9};

// Checks three things in turn: the stiffness pattern is symmetric, the geometric pattern under
// unit forces lies inside it, and each force set in `kForces` reproduces exactly that unit
// pattern. The ASSERT macros leave only this helper, which is why it returns void.
void expect_patterns_fixed(const testmodels::Prepared& p) {
  auto k = assemble_stiffness(p.elements, p.dofs, {});
  ASSERT_TRUE(k.has_value());
  const Pattern kp = pattern(*k);
  for (const auto& [r, c] : kp) EXPECT_TRUE(kp.contains({c, r})) << "unmirrored stiffness entry " << r << ", " << c;
  const std::vector<double> unit(p.elements.size(), 1.0);
  auto kg_unit = assemble_geometric_stiffness(p.elements, p.dofs, unit, p.frames);
  ASSERT_TRUE(kg_unit.has_value());
  const Pattern up = pattern(*kg_unit);
  for (const auto& e : up) EXPECT_TRUE(kp.contains(e)) << "geometric entry outside the stiffness";
  for (const double n : kForces) {
    std::vector<double> forces(p.elements.size());
    // Gives neighbouring bars different forces of one sign: the factor runs from 1.0 for b = 0 to
    // 3.22 for b = 6, then repeats. No force becomes zero, which matters because a zero force
    // stores no entries at all.
    for (std::size_t b = 0; b < forces.size(); ++b) forces[b] = n * (1.0 + 0.37 * static_cast<double>(b % 7));
    auto kg = assemble_geometric_stiffness(p.elements, p.dofs, forces, p.frames);
    ASSERT_TRUE(kg.has_value());
    // Set equality fails on a lost entry as well as on an additional one.
    EXPECT_TRUE(pattern(*kg) == up) << "N = " << n;
  }
}

class CouplingPattern : public ::testing::TestWithParam<Drawing> {};

TEST_P(CouplingPattern, GeometricPatternIsTheSameUnderEveryForceAndInsideTheStiffness) {
  expect_patterns_fixed(testmodels::prepare(cantilever(GetParam())));
}

// `coupling` holds one bit mask per element DOF: bit j of row i says that DOFs i and j couple.
// Both the geometric triplets and the global stiffness are held against these masks.
TEST_P(CouplingPattern, EveryEntryAnElementFillsIsInItsCoupling) {
  const testmodels::Prepared p = testmodels::prepare(cantilever(GetParam()));
  const BarElement& el = p.elements[0];
  for (const double n : kForces) {
    const std::vector<double> force{n};
    // Dropping the supports from a copy gives every DOF an equation, so for this single bar the
    // triplet rows and columns are the element's own indices 0 to 11 and can address `coupling`
    // directly.
    const DofMap all = [&] {
      model::Model free = p.model;
      free.supports.clear();
      auto index = model::ModelIndex::build(free);
      return DofMap::build(free, *index).value();
    }();
    for (const solver::Triplet& t : geometric_triplets(p.elements, all, force, p.frames)) {
      EXPECT_TRUE((el.coupling[t.row] >> t.col) & 1u) << t.row << ", " << t.col << " at N = " << n;
    }
  }
  for (std::size_t i = 0; i < 12; ++i) {
    for (std::size_t j = 0; j < 12; ++j) {
      // The implication runs one way: a non-zero value needs its bit, but a coupled pair may still
      // hold 0.0 after cancellation.
      if (el.k_global(i, j) != 0.0) EXPECT_TRUE((el.coupling[i] >> j) & 1u);
      EXPECT_EQ((el.coupling[i] >> j) & 1u, (el.coupling[j] >> i) & 1u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drawings, CouplingPattern, ::testing::ValuesIn(kDrawings),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, and they must be unique: "vertical, roll 0.3" becomes
                           // "vertical__roll_0_3". The cast to unsigned char is needed because
                           // `isalnum` is undefined for negative values.
                           std::string s = info.param.name;
                           for (char& ch : s) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return s;
                         });

TEST(CouplingPattern, EveryFeatureOfAGeneratedFrameKeepsItsPattern) {
  expect_patterns_fixed(testmodels::prepare(testmodels::generated_frame(3, 2, 2)));
}

TEST(CouplingPattern, AnAxisAlignedBarCouplesOnlyItsAxialTorsionAndBendingGroups) {
  // Along X, unrolled: the stiffness keeps its 40 entries per bar, the geometric stiffness
  // brings no others.
  const testmodels::Prepared p = testmodels::prepare(testmodels::single_bar());
  // The 40 bits are 2 x 2 for axial, 2 x 2 for torsion and 4 x 4 for each of the two bending
  // planes: 4 + 4 + 16 + 16.
  std::size_t count = 0;
  for (const std::uint16_t row : p.elements[0].coupling) count += static_cast<std::size_t>(std::popcount(row));
  EXPECT_EQ(count, 40u);
}

}  // namespace
}  // namespace ksn::assembly
