// Bar stiffness: cantilever responses against closed forms, Timoshenko entries, symmetry
// and rigid-body modes, varying sections, eccentric ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "bar_test_support.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/release_condensation.hpp"
#include "ksn/model/section_props.hpp"

namespace ksn::elements {
namespace {

using namespace testing;
using model::Vec3;

using Vec6 = Eigen::Matrix<double, 6, 1>;

/// Node 1 clamped, node 2 loaded by `load` (global components, forces then moments):
/// solves the 6x6 system of node 2 and returns its displacement.
Vec6 cantilever_tip(const Mat12& k_global, const Vec6& load) {
  const Eigen::Matrix<double, 6, 6> k22 = to_eigen(k_global).block<6, 6>(6, 6);
  return k22.ldlt().solve(load);
}

/// Global stiffness of a bar with constant section between p1 and p2.
Mat12 global_constant_bar(const BarFrame& f, const model::Props& p) {
  return local_to_global(timoshenko_local_stiffness(p, kE, kG, f.length), f.rotation());
}

/// Maps a local 6-vector (translation, rotation) of one node to global components.
Vec6 local_to_global6(const Mat3& r, const Vec6& local) {
  Vec6 g = Vec6::Zero();
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      g(j) += r(i, j) * local(i);
      g(3 + j) += r(i, j) * local(3 + i);
    }
  }
  return g;
}

Vec6 global_to_local6(const Mat3& r, const Vec6& global) {
  Vec6 l = Vec6::Zero();
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      l(i) += r(i, j) * global(j);
      l(3 + i) += r(i, j) * global(3 + j);
    }
  }
  return l;
}

/// T^T K T with T = diag(R, R, R, R), block by block R^T K_ab R, each entry a sum from +0
/// of every term in ascending order: the reference the rotation keeps bit for bit.
Mat12 full_congruence(const Mat12& k, const Mat3& r) {
  Mat12 out;
  for (std::size_t a = 0; a < 12; a += 3) {
    for (std::size_t b = 0; b < 12; b += 3) {
      Mat3 kr;
      for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
          double sum = 0.0;
          for (std::size_t q = 0; q < 3; ++q) sum += k(a + i, b + q) * r(q, j);
          kr(i, j) = sum;
        }
      }
      for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
          double sum = 0.0;
          for (std::size_t p = 0; p < 3; ++p) sum += r(p, i) * kr(p, j);
          out(a + i, b + j) = sum;
        }
      }
    }
  }
  return out;
}

bool same_bits(const Mat12& a, const Mat12& b) {
  return std::memcmp(a.data.data(), b.data.data(), sizeof(a.data)) == 0;
}

TEST(BarStiffness, RotationToGlobalAxesKeepsTheBitsOfTheFullProduct) {
  // Bars along every global axis both ways (their rotations hold one entry per column, some
  // of them -1), rolled a quarter turn, and inclined ones; released ends give exact zeros
  // and negative zeros in K.
  struct Case {
    Vec3 to;
    double beta;
  };
  const Case cases[] = {{{4, 0, 0}, 0.0},  {{-4, 0, 0}, 0.0},          {{0, 3, 0}, 0.0},   {{0, -3, 0}, 0.0},
                        {{0, 0, 3}, 0.0},  {{0, 0, -3}, 0.0},          {{0, 0, 3}, std::numbers::pi / 2},
                        {{4, 0, 0}, 0.3},  {{4, -2, 5}, 0.7},          {{1e-9, 0, 3}, 0.0}};
  model::Props p;
  p.sx = 0.12;
  p.ix = 3.1e-3;
  p.iy = 2.5e-3;
  p.iz = 1.6e-3;
  const std::vector<std::size_t> released{5, 10};
  for (const Case& c : cases) {
    const auto frame = BarFrame::make({0, 0, 0}, c.to, c.beta);
    ASSERT_TRUE(frame.has_value());
    const Mat3 r = frame->rotation();
    const Mat12 plain = timoshenko_local_stiffness(p, kE, kG, frame->length);
    Mat12 negative_zeros = condense_releases(plain, released).matrix;
    for (double& v : negative_zeros.data) v = v == 0.0 ? -0.0 : v;
    for (const Mat12& k : {plain, condense_releases(plain, released).matrix, negative_zeros}) {
      EXPECT_TRUE(same_bits(local_to_global(k, r), full_congruence(k, r))) << c.to.x << " " << c.to.y << " " << c.to.z;
    }
  }
}

TEST(BarStiffness, RotationSpreadsANonFiniteEntryAsTheFullProductDoes) {
  // A NaN, an infinity or an entry whose products overflow meets the zeros of an
  // axis-aligned rotation: 0 x inf is NaN, and no entry the full product makes NaN may come
  // out finite.
  const auto frame = BarFrame::make({0, 0, 0}, {0, 0, 3}, 0.0);
  ASSERT_TRUE(frame.has_value());
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e305}) {
    Mat12 k = Mat12::identity();
    k(1, 2) = bad;
    const Mat12 got = local_to_global(k, frame->rotation());
    const Mat12 want = full_congruence(k, frame->rotation());
    for (std::size_t i = 0; i < 144; ++i) {
      EXPECT_EQ(std::isnan(got.data[i]), std::isnan(want.data[i])) << bad << " " << i;
      if (!std::isnan(want.data[i])) EXPECT_EQ(got.data[i], want.data[i]) << bad << " " << i;
    }
  }
}

TEST(BarStiffness, CantileverTipResponseMatchesClosedForms) {
  // An inclined, rolled bar: the local load and response go through the rotation.
  const auto frame = BarFrame::make({1, 2, 3}, {4, -2, 5}, 0.7);
  ASSERT_TRUE(frame.has_value());
  const double l = frame->length;
  const double p = 1.0e4;
  for (const bool shear : {false, true}) {
    const model::Props s = steel_props(shear);
    const double ea = kE * s.sx, gj = kG * s.ix, eiy = kE * s.iy, eiz = kE * s.iz;
    const double shear_y = shear ? p * l / (kG * *s.sy) : 0.0;
    const double shear_z = shear ? p * l / (kG * *s.sz) : 0.0;
    struct Case {
      const char* name;
      int dof;  // local tip load: 0..2 force, 3..5 moment
      Vec6 expected;
    };
    // Sign conventions: rz = +duy/dx, ry = -duz/dx, right-hand rotations.
    const Case cases[] = {
        {"axial force", 0, (Vec6() << p * l / ea, 0, 0, 0, 0, 0).finished()},
        {"force along y", 1,
         (Vec6() << 0, p * l * l * l / (3 * eiz) + shear_y, 0, 0, 0, p * l * l / (2 * eiz))
             .finished()},
        {"force along z", 2,
         (Vec6() << 0, 0, p * l * l * l / (3 * eiy) + shear_z, 0, -p * l * l / (2 * eiy), 0)
             .finished()},
        {"torque", 3, (Vec6() << 0, 0, 0, p * l / gj, 0, 0).finished()},
        {"moment about y", 4,
         (Vec6() << 0, 0, -p * l * l / (2 * eiy), 0, p * l / eiy, 0).finished()},
        {"moment about z", 5,
         (Vec6() << 0, p * l * l / (2 * eiz), 0, 0, 0, p * l / eiz).finished()},
    };
    const Mat3 r = frame->rotation();
    const Mat12 k = global_constant_bar(*frame, s);
    for (const Case& c : cases) {
      Vec6 local_load = Vec6::Zero();
      local_load(c.dof) = p;
      const Vec6 u = global_to_local6(r, cantilever_tip(k, local_to_global6(r, local_load)));
      const double scale = c.expected.cwiseAbs().maxCoeff();
      for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(u(i), c.expected(i), 1e-9 * scale)
            << c.name << (shear ? " (shear flexible)" : "") << " component " << i;
      }
    }
  }
}

TEST(BarStiffness, EntriesMatchTimoshenkoBeam) {
  const double l = 2.5;
  for (const bool shear : {false, true}) {
    const model::Props s = steel_props(shear);
    const Mat12 k = timoshenko_local_stiffness(s, kE, kG, l);
    const double ey = kE * s.iz, ez = kE * s.iy;
    const double phy = shear ? 12.0 * ey / (kG * *s.sy * l * l) : 0.0;
    const double phz = shear ? 12.0 * ez / (kG * *s.sz * l * l) : 0.0;
    struct Entry {
      std::size_t i, j;
      double value;
    };
    const Entry entries[] = {
        {0, 0, kE * s.sx / l},
        {0, 6, -kE * s.sx / l},
        {3, 3, kG * s.ix / l},
        {3, 9, -kG * s.ix / l},
        // Plane y: uy, rz.
        {1, 1, 12 * ey / (l * l * l * (1 + phy))},
        {1, 7, -12 * ey / (l * l * l * (1 + phy))},
        {1, 5, 6 * ey / (l * l * (1 + phy))},
        {7, 11, -6 * ey / (l * l * (1 + phy))},
        {5, 5, (4 + phy) * ey / (l * (1 + phy))},
        {5, 11, (2 - phy) * ey / (l * (1 + phy))},
        // Plane z: uz, ry; the rotation-odd terms change sign.
        {2, 2, 12 * ez / (l * l * l * (1 + phz))},
        {2, 4, -6 * ez / (l * l * (1 + phz))},
        {2, 10, -6 * ez / (l * l * (1 + phz))},
        {8, 4, 6 * ez / (l * l * (1 + phz))},
        {4, 4, (4 + phz) * ez / (l * (1 + phz))},
        {4, 10, (2 - phz) * ez / (l * (1 + phz))},
        // No coupling between the planes, nor with axial and torsion.
        {1, 2, 0.0},
        {5, 4, 0.0},
        {0, 1, 0.0},
        {3, 5, 0.0},
    };
    for (const Entry& e : entries) {
      EXPECT_NEAR(k(e.i, e.j), e.value, 1e-12 * max_abs(k))
          << "(" << e.i << "," << e.j << ")" << (shear ? " shear flexible" : "");
      EXPECT_EQ(k(e.i, e.j), k(e.j, e.i));
    }
  }
}

/// A random section kind: constant with or without shear areas, linear or parabolic.
model::SectionKind random_section(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> f(0.5, 2.0);
  const auto props = [&](bool shear) {
    model::Props p = steel_props(shear);
    p.sx *= f(rng);
    p.ix *= f(rng);
    p.iy *= f(rng);
    p.iz *= f(rng);
    if (shear) {
      *p.sy *= f(rng);
      *p.sz *= f(rng);
    }
    return p;
  };
  const bool shear = rng() % 2 == 0;
  switch (rng() % 4) {
    case 0:
      return model::Constant{props(shear)};
    case 1:
      return model::VarLin{props(shear), props(shear), U'y'};
    case 2:
      return model::VarLin{props(shear), props(shear), U'Z'};
    default:
      return model::VarPara{props(shear), props(shear), props(shear)};
  }
}

TEST(BarStiffness, ZeroInertiaOfTheInactivePlaneKeepsActiveDofsFinite) {
  // Plane models need only sx and iz, grill models only ix and iy; the other properties
  // may be 0. The inactive plane must not poison the active DOFs through the rotation.
  const auto frame = BarFrame::make({0, 0, 0}, {3, 4, 0}, 0.0);
  const Mat3 r = frame->rotation();
  const double l = frame->length;
  const double p = 1.0e3;
  model::Props plane = steel_props(false);
  plane.iy = 0.0;
  plane.ix = 0.0;
  model::Props grill = steel_props(false);
  grill.sx = 0.0;
  grill.iz = 0.0;
  const double eiz = kE * plane.iz, eiy = kE * grill.iy, gj = kG * grill.ix;
  struct Case {
    const char* name;
    model::SectionKind kind;
    std::vector<int> active;  // global DOFs of the tip node
    Vec6 local_load;
    Vec6 local_expected;
  };
  const Vec6 force_y = (Vec6() << 0, p, 0, 0, 0, 0).finished();
  const Vec6 plane_expected =
      (Vec6() << 0, p * l * l * l / (3 * eiz), 0, 0, 0, p * l * l / (2 * eiz)).finished();
  const Vec6 force_z = (Vec6() << 0, 0, p, 0, 0, 0).finished();
  const Vec6 grill_expected =
      (Vec6() << 0, 0, p * l * l * l / (3 * eiy), 0, -p * l * l / (2 * eiy), 0).finished();
  const Vec6 torque = (Vec6() << 0, 0, 0, p, 0, 0).finished();
  const Vec6 twist = (Vec6() << 0, 0, 0, p * l / gj, 0, 0).finished();
  const Case cases[] = {
      {"plane, constant", model::Constant{plane}, {0, 1, 5}, force_y, plane_expected},
      {"plane, linear", model::VarLin{plane, plane, U'z'}, {0, 1, 5}, force_y, plane_expected},
      {"grill, constant, force", model::Constant{grill}, {2, 3, 4}, force_z, grill_expected},
      {"grill, constant, torque", model::Constant{grill}, {2, 3, 4}, torque, twist},
      {"grill, linear, force", model::VarLin{grill, grill, U'y'}, {2, 3, 4}, force_z,
       grill_expected},
  };
  for (const Case& c : cases) {
    const Mat12 local =
        std::holds_alternative<model::Constant>(c.kind)
            ? timoshenko_local_stiffness(std::get<model::Constant>(c.kind).props, kE, kG, l)
            : variable_section_local_stiffness(c.kind, kE, kG, l);
    const Eigen12 k = to_eigen(local_to_global(local, r));
    const Vec6 load = local_to_global6(r, c.local_load);
    const Vec6 expected = local_to_global6(r, c.local_expected);
    const int n = static_cast<int>(c.active.size());
    Eigen::MatrixXd kk(n, n);
    Eigen::VectorXd f(n);
    for (int a = 0; a < n; ++a) {
      f(a) = load(c.active[a]);
      for (int b = 0; b < n; ++b) kk(a, b) = k(6 + c.active[a], 6 + c.active[b]);
    }
    ASSERT_TRUE(kk.allFinite()) << c.name;
    const Eigen::VectorXd u = kk.ldlt().solve(f);
    for (int a = 0; a < n; ++a) {
      EXPECT_NEAR(u(a), expected(c.active[a]), 1e-9 * expected.cwiseAbs().maxCoeff())
          << c.name << " " << a;
    }
  }
}

TEST(BarStiffness, RandomBarsAreSymmetricAndFreeOfRigidBodyForces) {
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> coord(-8.0, 8.0);
  std::uniform_real_distribution<double> small(-0.5, 0.5);
  for (int trial = 0; trial < 300; ++trial) {
    Vec3 p1{coord(rng), coord(rng), coord(rng)};
    Vec3 p2{coord(rng), coord(rng), coord(rng)};
    if (trial % 10 == 0) p2 = {p1.x, p1.y, p1.z + 4.0};  // vertical bars too
    const auto frame = BarFrame::make(p1, p2, coord(rng));
    ASSERT_TRUE(frame.has_value());
    const model::SectionKind kind = random_section(rng);
    Mat12 k = std::holds_alternative<model::Constant>(kind)
                  ? timoshenko_local_stiffness(std::get<model::Constant>(kind).props, kE, kG,
                                               frame->length)
                  : variable_section_local_stiffness(kind, kE, kG, frame->length);
    std::vector<std::size_t> released;
    for (const std::size_t dof : {4u, 5u, 10u, 11u}) {
      if (rng() % 4 == 0) released.push_back(dof);
    }
    k = condense_releases(k, released).matrix;
    Eigen12 kg = to_eigen(local_to_global(k, frame->rotation()));
    // Equal end offsets keep both bar ends a rigid translate of the chord.
    if (trial % 3 == 0) {
      const Vec3 e{small(rng), small(rng), small(rng)};
      const Eigen12 link = to_eigen(eccentric_link_matrix(e, e));
      kg = link.transpose() * kg * link;
    }
    const double scale = kg.cwiseAbs().maxCoeff();
    EXPECT_LE((kg - kg.transpose()).cwiseAbs().maxCoeff(), 1e-12 * scale) << trial;

    // Rigid motions: u = t + w x (p - p1), theta = w; a unit t or w at a time.
    const Vec3 d{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    for (int mode = 0; mode < 6; ++mode) {
      Eigen::Matrix<double, 12, 1> u = Eigen::Matrix<double, 12, 1>::Zero();
      if (mode < 3) {
        u(mode) = 1.0;
        u(6 + mode) = 1.0;
      } else {
        Eigen::Vector3d w = Eigen::Vector3d::Zero();
        w(mode - 3) = 1.0;
        const Eigen::Vector3d arm(d.x, d.y, d.z);
        u.segment<3>(3) = w;
        u.segment<3>(6) = w.cross(arm);
        u.segment<3>(9) = w;
      }
      const double residual = (kg * u).cwiseAbs().maxCoeff();
      EXPECT_LE(residual, 1e-10 * scale * u.cwiseAbs().maxCoeff()) << trial << " mode " << mode;
    }
  }
}

TEST(BarStiffness, VarParaWithEqualStationsEqualsConstantSection) {
  const double l = 3.7;
  for (const bool shear : {false, true}) {
    const model::Props s = steel_props(shear);
    const Mat12 constant = timoshenko_local_stiffness(s, kE, kG, l);
    const Mat12 para = variable_section_local_stiffness(model::VarPara{s, s, s}, kE, kG, l);
    const Mat12 lin = variable_section_local_stiffness(model::VarLin{s, s, U'y'}, kE, kG, l);
    for (std::size_t i = 0; i < 144; ++i) {
      EXPECT_NEAR(para.data[i], constant.data[i], 1e-12 * max_abs(constant)) << i;
      EXPECT_NEAR(lin.data[i], constant.data[i], 1e-12 * max_abs(constant)) << i;
    }
  }
}

/// Composite Simpson rule on [0, l] with n (even) intervals.
template <class F>
double simpson(F f, double l, int n) {
  const double h = l / n;
  double sum = f(0.0) + f(l);
  for (int i = 1; i < n; ++i) sum += (i % 2 == 1 ? 4.0 : 2.0) * f(i * h);
  return sum * h / 3.0;
}

TEST(BarStiffness, TaperedCantileverMatchesUnitLoadIntegrals) {
  // Tapered cantilevers: tip responses from the element against the unit-load integrals
  // of the varying rigidities. The height doubles along the bar, so the inertia about
  // the axis normal to it grows eightfold (cube rule) and the other one twofold.
  const model::Props root = steel_props(false);
  const auto tip = [&](double iy_factor, double iz_factor) {
    model::Props t = root;
    t.sx *= 2.0;
    t.ix *= 3.0;
    t.iy *= iy_factor;
    t.iz *= iz_factor;
    return t;
  };
  const double l = 6.0;
  const double p = 1.0e4;
  struct Case {
    const char* name;
    model::SectionKind kind;
  };
  const Case cases[] = {
      {"linear, height along z", model::VarLin{root, tip(8.0, 2.0), U'z'}},
      {"linear, height along y", model::VarLin{root, tip(2.0, 8.0), U'y'}},
      {"parabolic", model::VarPara{root, tip(3.0, 3.0), tip(8.0, 8.0)}},
  };
  for (const Case& c : cases) {
    const Mat12 k = variable_section_local_stiffness(c.kind, kE, kG, l);
    const auto at = [&](double x) { return model::props_at(c.kind, x / l); };
    Vec6 expected;
    expected << p * simpson([&](double x) { return 1.0 / (kE * at(x).sx); }, l, 2000),
        p * simpson([&](double x) { return (l - x) * (l - x) / (kE * at(x).iz); }, l, 2000),
        p * simpson([&](double x) { return (l - x) * (l - x) / (kE * at(x).iy); }, l, 2000),
        p * simpson([&](double x) { return 1.0 / (kG * at(x).ix); }, l, 2000),
        -p * simpson([&](double x) { return (l - x) / (kE * at(x).iy); }, l, 2000),
        p * simpson([&](double x) { return (l - x) / (kE * at(x).iz); }, l, 2000);
    // Axial and transverse tip forces, and the torque: columns of the flexibility.
    const Eigen::Matrix<double, 6, 6> flex = to_eigen(k).block<6, 6>(6, 6).inverse();
    const Vec6 got(flex(0, 0) * p, flex(1, 1) * p, flex(2, 2) * p, flex(3, 3) * p,
                   flex(4, 2) * p, flex(5, 1) * p);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(got(i), expected(i), 1e-8 * std::abs(expected(i))) << c.name << " " << i;
    }
  }
}

TEST(BarStiffness, EccentricEndsTurnAxialLoadIntoBending) {
  // Cantilever along X whose axis runs at offset e from its nodes; an axial force P at
  // the tip node acts off the axis: the bar bends under the moment P e.
  const auto frame = BarFrame::make({0, 0, 0}, {4, 0, 0}, 0.0);
  const double l = frame->length;
  const double p = 5.0e4;
  const double e = 0.3;
  const model::Props s = steel_props(false);
  const double ea = kE * s.sx, eiy = kE * s.iy, eiz = kE * s.iz;
  struct Case {
    const char* name;
    Vec3 offset;
    Vec6 expected;  // ux, uy, uz, rx, ry, rz of the tip node
  };
  const Case cases[] = {
      {"axis above the nodes", {0, 0, e},
       (Vec6() << p * l / ea + e * e * p * l / eiy, 0, e * p * l * l / (2 * eiy), 0,
        -e * p * l / eiy, 0)
           .finished()},
      {"axis beside the nodes", {0, e, 0},
       (Vec6() << p * l / ea + e * e * p * l / eiz, e * p * l * l / (2 * eiz), 0, 0, 0,
        e * p * l / eiz)
           .finished()},
  };
  EXPECT_EQ(eccentric_link_matrix(std::nullopt, std::nullopt), Mat12::identity());
  for (const Case& c : cases) {
    const Eigen12 link = to_eigen(eccentric_link_matrix(c.offset, c.offset));
    const Mat12 k = from_eigen(link.transpose() * to_eigen(global_constant_bar(*frame, s)) * link);
    const Vec6 u = cantilever_tip(k, (Vec6() << p, 0, 0, 0, 0, 0).finished());
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(u(i), c.expected(i), 1e-9 * c.expected.cwiseAbs().maxCoeff())
          << c.name << " " << i;
    }
  }
}

TEST(BarStiffness, EndForcesOfSolvedCantileverBalanceTheLoad) {
  // Tip load P along local y on a cantilever of length L: the end forces that the
  // solved displacements give are the load at the tip and the clamp reactions -P, -P L.
  const double l = 3.0;
  const double p = 2.0e3;
  const Mat12 k = timoshenko_local_stiffness(steel_props(true), kE, kG, l);
  const Vec6 tip = cantilever_tip(k, (Vec6() << 0, p, 0, 0, 0, 0).finished());
  Vec12 u{};
  for (std::size_t i = 0; i < 6; ++i) u[6 + i] = tip(static_cast<int>(i));
  const Vec12 f = mat12_mul_vec(k, u);
  const Vec12 expected{0, -p, 0, 0, 0, -p * l, 0, p, 0, 0, 0, 0};
  for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(f[i], expected[i], 1e-9 * p * l) << i;
}

}  // namespace
}  // namespace ksn::elements
