// Element records, support springs and the sparse global stiffness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "assembly_test_models.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/scheduler/pool.hpp"

namespace ksn::assembly {
namespace {

using testmodels::prepare;
using testmodels::rigid;
using testmodels::single_bar;

/// Dense copy of a sparse matrix.
std::vector<std::vector<double>> dense(const solver::CscMatrix& k) {
  // Starts at zero so that positions the sparse matrix does not store read as 0.0.
  std::vector<std::vector<double>> d(k.nrows(), std::vector<double>(k.ncols(), 0.0));
  for (std::size_t c = 0; c < k.ncols(); ++c) {
    // The entries of column c run from col_ptrs()[c] up to, not including, col_ptrs()[c + 1], so
    // the pointer array needs one more item than there are columns.
    for (std::size_t p = k.col_ptrs()[c]; p < k.col_ptrs()[c + 1]; ++p) {
      d[k.row_indices()[p]][c] = k.values()[p];
    }
  }
  return d;
}

// Compares bytes, not values: 0.0 and -0.0 count as different, and a NaN matches a NaN with the
// same bits, which operator== would never allow. The size check comes first so memcmp cannot read
// past the shorter span.
bool same_bits(std::span<const double> a, std::span<const double> b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct Built {
  std::vector<BarElement> elements;
  solver::CscMatrix k;
};

// Runs the whole chain of element matrices, spring triplets and assembly, so a caller can wrap it
// in pool::with_threads and get each stage under the same thread count. It uses EXPECT because the
// ASSERT macros need a function that returns void.
Built build_all(const testmodels::Prepared& p) {
  auto elements = element_stiffnesses(p.model, p.index, p.frames);
  EXPECT_TRUE(elements.has_value());
  auto springs = support_spring_triplets(p.model, p.index);
  EXPECT_TRUE(springs.has_value());
  auto k = assemble_stiffness(*elements, p.dofs, *springs);
  EXPECT_TRUE(k.has_value());
  return {std::move(*elements), std::move(*k)};
}

/// The reference build: every element's triplets in element order, then the springs that
/// land on free DOFs, summed by one sequential triplet build.
solver::CscMatrix triplet_build(std::span<const BarElement> elements, const DofMap& dofs,
                                std::span<const solver::Triplet> springs) {
  // Floating-point sums depend on their order, so the list order is part of the reference: element
  // triplets first, springs after them. Reordering it could change the last bits of an entry that
  // several bars share.
  std::vector<solver::Triplet> list = element_triplets(elements, dofs);
  for (const solver::Triplet& s : springs) {
    // Spring triplets are numbered over all DOFs, six per node, while the matrix is numbered over
    // free equations. eq maps one to the other and is empty for a blocked DOF, so a spring entry
    // survives when both its row and its column are free.
    const auto r = dofs.eq[s.row];
    const auto c = dofs.eq[s.col];
    if (r && c && s.value != 0.0) list.push_back({*r, *c, s.value});
  }
  auto k = solver::CscMatrix::from_triplets(dofs.n_free, dofs.n_free, list);
  EXPECT_TRUE(k.has_value());
  // On failure an empty matrix is returned, so the failed expectation above is reported and the
  // caller's comparisons still run.
  return k ? std::move(*k) : solver::CscMatrix{};
}

TEST(GlobalStiffness, ParallelBuildIsBitIdenticalToTheFixedOrderOneThreadBuild) {
  const testmodels::Prepared p = prepare(testmodels::generated_frame(5, 5, 4));
  ASSERT_GT(p.model.bars.size(), 300u);
  // Asks for at least 8 threads even on a small machine. hardware_concurrency may return 0 when
  // the count is unknown, and the maximum covers that too.
  const std::size_t many = std::max<std::size_t>(8, std::thread::hardware_concurrency());
  const Built one = pool::with_threads(1, [&] { return build_all(p); });
  const Built all = pool::with_threads(many, [&] { return build_all(p); });

  ASSERT_EQ(one.elements.size(), p.model.bars.size());
  ASSERT_EQ(all.elements.size(), one.elements.size());
  for (std::size_t e = 0; e < one.elements.size(); ++e) {
    // Records must sit at their bar's list position whichever thread filled them, since the
    // assembly adds them up in that order.
    ASSERT_EQ(all.elements[e].bar, e);
    ASSERT_TRUE(same_bits(all.elements[e].k_global.data, one.elements[e].k_global.data)) << e;
    ASSERT_TRUE(same_bits(all.elements[e].k_local.data, one.elements[e].k_local.data)) << e;
  }
  ASSERT_EQ(all.k.n(), p.dofs.n_free);
  // The pattern is compared before the values: equal value arrays mean the same matrix only if the
  // column pointers and row indices agree as well.
  EXPECT_TRUE(std::ranges::equal(all.k.col_ptrs(), one.k.col_ptrs()));
  EXPECT_TRUE(std::ranges::equal(all.k.row_indices(), one.k.row_indices()));
  EXPECT_TRUE(same_bits(all.k.values(), one.k.values()));

  const auto springs = support_spring_triplets(p.model, p.index);
  ASSERT_TRUE(springs.has_value());
  // The two builds could agree with each other and still both sum in another order, so the result
  // is also held against the sequential triplet build.
  const solver::CscMatrix reference = triplet_build(one.elements, p.dofs, *springs);
  EXPECT_TRUE(std::ranges::equal(all.k.col_ptrs(), reference.col_ptrs()));
  EXPECT_TRUE(std::ranges::equal(all.k.row_indices(), reference.row_indices()));
  EXPECT_TRUE(same_bits(all.k.values(), reference.values()));
}

/// Bars joining nodes in every way the stiffness's blocks can meet them, against the
/// triplet build: drawn against the node order, two bars between one pair of nodes, a bar
/// whose two ends sit on one node (its end offsets give it its length), a sprung node, and
/// an element matrix holding a NaN where the others hold exact zeros.
struct JoinCase {
  const char* name;
  // Changes the three-node line before it is prepared. The cases pass lambdas without captures,
  // which convert to this plain function pointer.
  void (*edit)(model::Model&);
  // The NaN is written into an element matrix after preparation, so it cannot be produced by edit,
  // which sees just the model.
  bool nan_entry;
};

// Nodes 1, 2 and 3 lie on X at 0, 4 and 10. The first bar runs 1 to 2 and is 4 long; the second
// runs 3 to 2 and is 6 long, so its origin is the node with the higher position. Node 1 is
// clamped, which leaves 12 free equations.
model::Model three_node_line() {
  model::Model m = single_bar({4.0, 0.0, 0.0});
  m.nodes.push_back({3, {10.0, 0.0, 0.0}});
  model::Bar second = m.bars[0];
  second.id = 2;
  second.n1 = 3;
  second.n2 = 2;
  m.bars.push_back(second);
  m.supports = {rigid(1)};
  return m;
}

class StiffnessJoins : public ::testing::TestWithParam<JoinCase> {};

TEST_P(StiffnessJoins, EqualTheTripletBuildBitForBit) {
  model::Model m = three_node_line();
  GetParam().edit(m);
  testmodels::Prepared p = prepare(m);
  // Element 1 runs from node 3 to node 2, so local row 7 is uy of node 2 and local column 2 is uz
  // of node 3. Both are free, and the NaN lands at row 1, column 8. For the other elements this
  // kind of coupling is an exact zero. A NaN compares unequal to 0.0, so a zero filter must keep
  // it.
  if (GetParam().nan_entry) p.elements[1].k_global(7, 2) = std::numeric_limits<double>::quiet_NaN();
  const auto springs = support_spring_triplets(p.model, p.index);
  ASSERT_TRUE(springs.has_value());
  const auto k = assemble_stiffness(p.elements, p.dofs, *springs);
  ASSERT_TRUE(k.has_value());
  const solver::CscMatrix reference = triplet_build(p.elements, p.dofs, *springs);
  EXPECT_TRUE(std::ranges::equal(k->col_ptrs(), reference.col_ptrs()));
  EXPECT_TRUE(std::ranges::equal(k->row_indices(), reference.row_indices()));
  EXPECT_TRUE(same_bits(k->values(), reference.values()));
}

// The name field becomes the test's suffix, so it must be unique in this list and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    GlobalStiffness, StiffnessJoins,
    ::testing::Values(
        JoinCase{"reversed", [](model::Model&) {}, false},
        JoinCase{"twin_bars",
                 [](model::Model& m) {
                   // Copies the bar from 3 to 2 and turns it round, so two elements add to the
                   // same blocks of nodes 2 and 3 with their local ends exchanged.
                   model::Bar twin = m.bars[1];
                   twin.id = 3;
                   std::swap(twin.n1, twin.n2);
                   twin.beta = 0.4;
                   m.bars.push_back(twin);
                 },
                 false},
        JoinCase{"one_node_bar",
                 [](model::Model& m) {
                   // With both ends on node 2, all four 6x6 blocks of the element fall on that
                   // node's diagonal block, so one matrix entry can receive up to four values from
                   // a single bar. The offsets separate the ends by (1.0, -0.2, 0.3), about 1.063
                   // long; without them the bar would be rejected for zero length.
                   model::Bar link = m.bars[0];
                   link.id = 3;
                   link.n1 = 2;
                   link.n2 = 2;
                   link.ecc_or = model::Vec3{-0.5, 0.2, 0.0};
                   link.ecc_ex = model::Vec3{0.5, 0.0, 0.3};
                   link.releases.rz_ex = true;
                   m.bars.push_back(link);
                 },
                 false},
        JoinCase{"sprung_inclined",
                 [](model::Model& m) {
                   // Moving node 3 off the X axis tilts the second bar, which fills couplings that
                   // are exact zeros in an axis-aligned bar.
                   m.nodes[2].pos = {9.0, 2.5, -1.5};
                   model::Support s = rigid(3, {false, true, false, false, false, false});
                   model::ElasticFull f;
                   // The 21 values are the lower triangle packed by columns, so indices 0, 3, 6
                   // and 9 are K00, K30, K11 and K41. Every third one is set, which mixes stored
                   // and zero spring entries. K11 and K41 touch uy, which this support blocks, so
                   // they must drop out of the assembled matrix.
                   for (std::size_t i = 0; i < f.k.size(); ++i) f.k[i] = i % 3 == 0 ? 1e7 : 0.0;
                   s.kind = f;
                   // The angle gives node 3 its own support frame, so the element matrices reach
                   // the assembly already turned at that node.
                   s.rot_alpha = 0.3;
                   m.supports.push_back(s);
                 },
                 false},
        JoinCase{"nan_entry", [](model::Model&) {}, true}),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

TEST(GlobalStiffness, SumsBarsAtASharedNodeAndKeepsOnlyFreeEquations) {
  // Two collinear bars along X, clamped at the outer ends: only the middle node is free.
  model::Model m = three_node_line();
  // Turns the second bar back to run from node 2 to node 3, so both bars point along +X and the
  // shared node is the extremity of one and the origin of the other.
  std::swap(m.bars[1].n1, m.bars[1].n2);
  m.supports = {rigid(1), rigid(3)};
  const testmodels::Prepared p = prepare(m);
  ASSERT_EQ(p.dofs.n_free, 6u);

  const auto k = assemble_stiffness(p.elements, p.dofs, {});
  ASSERT_TRUE(k.has_value());
  const auto d = dense(*k);
  const double ea = testmodels::kE * testmodels::kArea;
  const double eiz = testmodels::kE * testmodels::kIz;
  const double eiy = testmodels::kE * testmodels::kIy;
  // The bars are 4 and 6 long, so the axial terms are EA/4 and EA/6, and the bending terms below
  // divide by 4^3 = 64 and 6^3 = 216.
  EXPECT_NEAR(d[0][0], ea / 4.0 + ea / 6.0, 1e-9 * ea);
  EXPECT_NEAR(d[1][1], 12.0 * eiz / 64.0 + 12.0 * eiz / 216.0, 1e-9 * eiz);
  EXPECT_NEAR(d[2][2], 12.0 * eiy / 64.0 + 12.0 * eiy / 216.0, 1e-9 * eiy);
  // Coupling of uy and rz at the shared node: +6EI/L^2 from the left bar's extremity,
  // -6EI/L^2 from the right bar's origin.
  EXPECT_NEAR(d[1][5], -6.0 * eiz / 16.0 + 6.0 * eiz / 36.0, 1e-9 * eiz);
  EXPECT_EQ(d[0][1], 0.0);
  // Exact zeros of an axis-aligned bar never become stored entries.
  EXPECT_EQ(k->nnz(), 6u + 4u);
}

TEST(GlobalStiffness, ElementTripletsSkipZerosAndBlockedRowsInLocalOrder) {
  model::Model m = single_bar();
  m.supports = {rigid(1, {false, true, true, true, true, true})};
  const testmodels::Prepared p = prepare(m);
  const std::vector<solver::Triplet> t = element_triplets(p.elements, p.dofs);
  // Node 1 keeps ux (equation 0), node 2 all six (1..6). Nonzeros of an axis-aligned bar
  // on those: axial 2x2, and node 2's torsion and two 2x2 bending blocks.
  ASSERT_FALSE(t.empty());
  // The axial 2x2 couples equations 0 and 1, giving 4 triplets. Node 2 adds 1 for torsion and 4
  // for each of the two bending blocks, giving 9.
  EXPECT_EQ(t.size(), 4u + 9u);
  EXPECT_EQ(t[0].row, 0u);
  EXPECT_EQ(t[0].col, 0u);
  EXPECT_EQ(t[1].row, 0u);
  EXPECT_EQ(t[1].col, 1u);
  EXPECT_LT(t[1].value, 0.0);
  // Strictly increasing row, then column, also rules out duplicates. Local order matches equation
  // order here because the bar runs from node 1 to node 2.
  for (std::size_t i = 1; i < t.size(); ++i) {
    const bool ordered =
        t[i - 1].row < t[i].row || (t[i - 1].row == t[i].row && t[i - 1].col < t[i].col);
    EXPECT_TRUE(ordered) << i;
  }
  for (const auto& x : t) EXPECT_NE(x.value, 0.0);
}

TEST(SupportSprings, ListsDiagonalAndFullSpringsInFullLayoutOrder) {
  model::Model m = single_bar();
  model::Support diag = rigid(2, {});
  // An unset component gives no triplet, while a component set to 0.0 does: the third one appears
  // below as {8, 8, 0.0}. Dropping zeros is left to the assembly.
  diag.kind = model::ElasticDiag{{5.0, std::nullopt, 0.0, std::nullopt, std::nullopt, 7.0}};
  model::Support full = rigid(1, {});
  model::ElasticFull f;
  f.k[0] = 1.0;   // K00
  f.k[1] = 2.0;   // K10
  f.k[6] = 3.0;   // K11
  f.k[20] = 4.0;  // K55
  full.kind = f;
  model::Support ignored = rigid(99);  // rigid: its node is never looked up here
  m.supports = {diag, full, ignored};
  const auto index = model::ModelIndex::build(m);
  const auto t = support_spring_triplets(m, *index);
  ASSERT_TRUE(t.has_value());
  // Triplets follow the order of the supports, not of the nodes, so node 2 comes first. Its DOFs
  // start at 6 * 1, which puts component 5 at row 11. An off-diagonal value such as K10 = 2.0 is
  // listed twice, once on each side of the diagonal, and the zero entries of a full spring are
  // left out.
  const std::vector<solver::Triplet> expected = {
      {6, 6, 5.0}, {8, 8, 0.0}, {11, 11, 7.0},                             // node 2, diagonal
      {0, 0, 1.0}, {0, 1, 2.0}, {1, 0, 2.0},   {1, 1, 3.0}, {5, 5, 4.0}};  // node 1, full
  EXPECT_EQ(*t, expected);
}

TEST(SupportSprings, UnknownNodeOfAnElasticSupportIsABadReference) {
  model::Model m = single_bar();
  model::Support s = rigid(42, {});
  s.kind = model::ElasticFull{};
  // The rigid support on unknown node 77 comes first and must not raise the error, since it
  // contributes no springs. The message has to name node 42.
  m.supports = {rigid(77), s};
  const auto index = model::ModelIndex::build(m);
  const auto t = support_spring_triplets(m, *index);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().message(), "bad reference: support node 42");
}

TEST(SupportSprings, AssemblyDropsZeroSpringsAndSpringsOnBlockedDofs) {
  // Plane model: uz, rx, ry are blocked by the option, so the full spring keeps only its
  // in-plane entries; node 1 is clamped in ux, the diagonal spring there is dropped.
  model::Model m = single_bar();
  m.option = model::AnalysisOption::Plane;
  model::Support base = rigid(1, {true, true, false, false, false, true});
  model::Support springs = rigid(2, {});
  model::ElasticFull f;
  for (double& v : f.k) v = 1.0;
  springs.kind = f;
  model::Support diag = rigid(1, {});
  diag.kind = model::ElasticDiag{
      {100.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
  model::Support zero = rigid(2, {});
  zero.kind = model::ElasticDiag{
      {0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
  m.supports = {base, springs, diag, zero};
  const testmodels::Prepared p = prepare(m);
  ASSERT_EQ(p.dofs.n_free, 3u);  // ux, uy, rz of node 2

  const auto t = support_spring_triplets(p.model, p.index);
  ASSERT_TRUE(t.has_value());
  // The 21 packed ones expand to a full 6x6, which is 36 triplets. Each diagonal spring adds one,
  // the zero spring included, because filtering happens later in the assembly.
  EXPECT_EQ(t->size(), 36u + 1u + 1u);
  const auto with = assemble_stiffness(p.elements, p.dofs, *t);
  const auto without = assemble_stiffness(p.elements, p.dofs, {});
  ASSERT_TRUE(with && without);
  const auto a = dense(*with);
  const auto b = dense(*without);
  // Subtracting the matrix without springs isolates their share. Each in-plane entry must gain
  // exactly the 1.0 of the full spring; a trace of the 100.0 on the clamped ux of node 1 would
  // show up here.
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(a[r][c] - b[r][c], 1.0) << r << c;
  }
}

TEST(GlobalStiffness, ModelWithoutBarsHoldsOnlyTheSprings) {
  model::Model m = single_bar();
  m.bars.clear();
  // Frees ux of node 1 alone and puts a spring on it. With node 2 clamped there is one equation,
  // and its diagonal entry must come from the spring, as no element creates it.
  model::Support s = rigid(1, {false, true, true, true, true, true});
  s.kind = model::ElasticDiag{
      {3.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
  m.supports = {s, rigid(2)};
  const testmodels::Prepared p = prepare(m);
  EXPECT_TRUE(p.elements.empty());
  const auto k = assemble_stiffness(p.elements, p.dofs, *support_spring_triplets(p.model, p.index));
  ASSERT_TRUE(k.has_value());
  ASSERT_EQ(k->n(), 1u);
  ASSERT_EQ(k->nnz(), 1u);
  EXPECT_EQ(k->values()[0], 3.5);
}

TEST(ElementStiffnesses, ReportsTheFirstBadBarWithItsText) {
  struct Case {
    const char* name;
    void (*edit)(model::Model&);
    const char* text;
  };
  const Case cases[] = {
      {"origin node", [](model::Model& m) { m.bars[1].n1 = 70; }, "bad reference: bar 2 node 70"},
      {"extremity node", [](model::Model& m) { m.bars[1].n2 = 71; },
       "bad reference: bar 2 node 71"},
      {"both nodes: origin first",
       [](model::Model& m) {
         m.bars[1].n1 = 70;
         m.bars[1].n2 = 71;
       },
       "bad reference: bar 2 node 70"},
      {"section", [](model::Model& m) { m.bars[1].section = 9; }, "bad reference: bar 2 section"},
      {"material", [](model::Model& m) { m.bars[1].material = 9; },
       "bad reference: bar 2 material"},
      {"zero length", [](model::Model& m) { m.bars[1].n2 = m.bars[1].n1; },
       "bad reference: bar 2: bar has zero length"},
      {"first bar in list order wins",
       [](model::Model& m) {
         // The second bar has a bad section and the third a bad node. Checking all nodes before
         // all sections would report bar 3, so this pins the choice to the bar's place in the
         // list.
         m.bars[1].section = 9;
         m.bars[2].n1 = 70;
       },
       "bad reference: bar 2 section"},
  };
  for (const Case& c : cases) {
    model::Model m = single_bar();
    m.nodes.push_back({3, {0.0, 5.0, 0.0}});
    model::Bar b = m.bars[0];
    b.id = 2;
    b.n1 = 2;
    b.n2 = 3;
    m.bars.push_back(b);
    b.id = 3;
    b.n1 = 3;
    b.n2 = 1;
    m.bars.push_back(b);
    c.edit(m);
    const auto index = model::ModelIndex::build(m);
    // The index builds even with broken bar references, so the error under test has to come from
    // element_stiffnesses.
    ASSERT_TRUE(index.has_value()) << c.name;
    const auto frames = support_frames(m, *index);
    const auto e = element_stiffnesses(m, *index, frames);
    ASSERT_FALSE(e.has_value()) << c.name;
    EXPECT_EQ(e.error().message(), c.text) << c.name;
  }
}

TEST(ElementStiffnesses, RecordCarriesReleasesOffsetsSoilAndMaterialData) {
  model::Model m = single_bar({3.0, 4.0, 0.0});
  m.materials[0].rho.reset();
  // The taper goes from factor 1.0 to 2.0, so mid-span values are 1.5 times the base properties.
  m.sections[0].kind = model::VarLin{testmodels::props(1.0), testmodels::props(2.0), U'y'};
  model::Bar plain = m.bars[0];
  model::Bar released = plain;
  released.id = 2;
  released.releases.ry_ex = true;
  released.releases.rz_ex = true;
  model::Bar offset = plain;
  offset.id = 3;
  // The same offset at both ends shifts the bar parallel to itself, leaving its length and
  // direction as they were.
  offset.ecc_or = model::Vec3{0.0, 0.0, 0.4};
  offset.ecc_ex = model::Vec3{0.0, 0.0, 0.4};
  model::Bar zones = plain;
  zones.id = 4;
  zones.soil_zones = {{{1e6, 2e6, 3e6, 4e5}, 2.0}, {{5e6, 6e6, 7e6, 8e5}, 5.0}};
  model::Bar both = zones;
  both.id = 5;
  // The uniform soil differs widely from the zones, so a bar that used it could not match the one
  // with zones alone.
  both.soil = model::SoilProps{9e9, 9e9, 9e9, 9e9};
  model::Bar tilted = plain;
  tilted.id = 6;
  tilted.ecc_or = model::Vec3{0.0, 0.0, 0.4};
  m.bars = {plain, released, offset, zones, both, tilted};
  const testmodels::Prepared p = prepare(m);
  ASSERT_EQ(p.elements.size(), 6u);

  const BarElement& e0 = p.elements[0];
  EXPECT_EQ(e0.bar, 0u);
  EXPECT_EQ(e0.node_or, 0u);
  EXPECT_EQ(e0.node_ex, 1u);
  EXPECT_DOUBLE_EQ(e0.frame.length, 5.0);
  EXPECT_DOUBLE_EQ(e0.g, testmodels::kE / 2.5);
  EXPECT_EQ(e0.rho_or_zero, 0.0);
  EXPECT_EQ(e0.alpha_temp_or_zero, 1.2e-5);
  EXPECT_DOUBLE_EQ(e0.sx, 1.5 * testmodels::kArea);  // mid-span of the linear taper
  EXPECT_EQ(e0.ipol_or_zero, 0.0);
  EXPECT_FALSE(e0.sy_mid.has_value());
  EXPECT_TRUE(e0.release_data.empty());
  EXPECT_FALSE(e0.ecc_link.has_value());

  const BarElement& e1 = p.elements[1];
  ASSERT_EQ(e1.release_data.size(), 2u);
  // Local DOFs 6 to 11 belong to the extremity, so its ry is 6 + 4 = 10 and its rz is 6 + 5 = 11.
  // Both rows and columns of k_local must be exact zeros after the release.
  EXPECT_EQ(e1.release_data[0].dof, 10u);
  EXPECT_EQ(e1.release_data[1].dof, 11u);
  for (std::size_t i = 0; i < 12; ++i) {
    for (const std::size_t r : {10u, 11u}) {
      EXPECT_EQ(e1.k_local(r, i), 0.0);
      EXPECT_EQ(e1.k_local(i, r), 0.0);
    }
  }

  // Equal offsets keep the bar's axis bit for bit and change only the rows and columns of
  // the rotations.
  const BarElement& e2 = p.elements[2];
  ASSERT_TRUE(e2.ecc_link.has_value());
  EXPECT_EQ(e2.frame.length, e0.frame.length);
  // The offset enters through the link when k_global is formed, so the local matrix stays
  // identical.
  EXPECT_EQ(e2.k_local, e0.k_local);
  bool rotation_terms_changed = false;
  for (std::size_t i = 0; i < 12; ++i) {
    for (std::size_t j = 0; j < 12; ++j) {
      // In each group of six, components 3 to 5 are rotations. Terms between two translations must
      // stay exactly equal; among the others at least one has to differ.
      const bool touches = (i % 6 >= 3) || (j % 6 >= 3);
      if (!touches) {
        EXPECT_EQ(e2.k_global(i, j), e0.k_global(i, j)) << i << "," << j;
      } else if (e2.k_global(i, j) != e0.k_global(i, j)) {
        rotation_terms_changed = true;
      }
    }
  }
  EXPECT_TRUE(rotation_terms_changed);

  // One offset moves the bar's origin end: the bar runs from (0, 0, 0.4) to (3, 4, 0).
  const BarElement& e5 = p.elements[5];
  // The squared length is 9 + 16 + 0.4^2 = 25.16, slightly more than the unshifted 5.0, so this
  // time the local matrix changes too.
  const double length = std::sqrt(25.0 + 0.16);
  EXPECT_DOUBLE_EQ(e5.frame.length, length);
  EXPECT_DOUBLE_EQ(e5.frame.x.z, -0.4 / length);
  EXPECT_NE(e5.k_local, e0.k_local);

  // Zones take precedence over a uniform soil; the soil stiffens the element.
  EXPECT_EQ(p.elements[4].k_global, p.elements[3].k_global);
  EXPECT_NE(p.elements[3].k_global, e0.k_global);
  // The soil shows in k_global while k_local stays that of the bare bar, so code that reads
  // k_local does not see the bed.
  EXPECT_EQ(p.elements[3].k_local, e0.k_local);
}

// The bed and the end-offset link live outside the record; a copy must own its own.
TEST(ElementRecord, CopiesOwnTheirBedAndOffsetLink) {
  BarElement a;
  EXPECT_FALSE(a.bed.has_value());
  EXPECT_FALSE(a.ecc_link.has_value());
  a.bed = BarBed{};
  a.bed->k_local(0, 0) = 2.0;
  a.ecc_link = elements::Mat12::identity();
  // Copy construction must duplicate the bed and the link: writing through b afterwards must leave
  // a at 2.0 and 0.0.
  BarElement b = a;
  b.bed->k_local(0, 0) = 5.0;
  (*b.ecc_link)(0, 4) = 0.4;
  EXPECT_EQ(a.bed->k_local(0, 0), 2.0);
  EXPECT_EQ((*a.ecc_link)(0, 4), 0.0);
  // Covers assignment onto a record that already has both parts. It must take b's values, 5.0 and
  // 0.4, and still not share storage, so the later 7.0 stays in b.
  a = b;
  b.bed->k_local(0, 0) = 7.0;
  EXPECT_EQ(a.bed->k_local(0, 0), 5.0);
  EXPECT_EQ((*a.ecc_link)(0, 4), 0.4);
  // Assigning an empty record must clear b's bed without touching the one a holds.
  b = BarElement{};
  EXPECT_FALSE(b.bed.has_value());
  EXPECT_TRUE(a.bed.has_value());
}

}  // namespace
}  // namespace ksn::assembly
