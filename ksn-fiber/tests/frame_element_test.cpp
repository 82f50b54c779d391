// The force-based fibre element: stations, build checks, elastic flexibility and stiffness
// against beam theory, and the state determination.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "fiber_sections.hpp"
#include "ksn/fiber/frame.hpp"
#include "ksn/fiber/linalg.hpp"

namespace {

using namespace ksn::fiber;
using namespace ksn::fiber::testing;

constexpr double kE = 2e11;
constexpr double kL = 3.0;
constexpr double kGJ = 1e7;

// The yield stress is set so high, at a strain of 1e12 / 2e11 = 5, that the elements built from
// this law stay elastic in the tests.
const std::vector<AmbientLaw> kElastic{Ec3Bilinear{kE, 1e12, std::nullopt}};

// Builds the shared 0.2 × 0.4 element of 4 × 8 fibres. An omitted gasy or gasz leaves shear
// flexibility out of that plane, which the beam-matrix test relies on.
FiberElement element(const IntegrationRule& rule, std::optional<double> gasy = std::nullopt,
                     std::optional<double> gasz = std::nullopt) {
  auto el = FiberElement::build(kL, kGJ, gasy, gasz, rule, rectangle(0.2, 0.4, 4, 8), kElastic);
  EXPECT_TRUE(el.has_value()) << el.error().message();
  return *el;
}

TEST(FiberElementStations, GaussLobattoAndHinge) {
  const auto two = integration_stations(GaussLobatto{2}, kL);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].xi, 0.0);
  EXPECT_EQ(two[1].xi, 1.0);
  // Weights carry the bar length, so they sum to kL rather than 1, while xi stays in [0, 1].
  EXPECT_EQ(two[0].weight, kL / 2);
  const auto three = integration_stations(GaussLobatto{3}, kL);
  EXPECT_DOUBLE_EQ(three[0].weight, kL / 6);
  EXPECT_DOUBLE_EQ(three[1].weight, 2 * kL / 3);
  EXPECT_EQ(three[1].xi, 0.5);
  for (std::size_t n = 1; n <= 7; ++n) {
    const auto s = integration_stations(GaussLobatto{n}, kL);
    ASSERT_EQ(s.size(), n);
    const double sum = std::accumulate(s.begin(), s.end(), 0.0, [](double a, const Station& st) { return a + st.weight; });
    EXPECT_NEAR(sum, kL, 1e-14) << n;
    // Exact for polynomials of degree 2n - 3: ∫₀¹ ξ^(2n-3) dξ.
    if (n >= 2) {
      // For n = 2 this integrates ξ and gives 1/2. The guard also keeps the unsigned 2n - 3 from
      // wrapping around at n = 1.
      double integral = 0.0;
      for (const Station& st : s) integral += st.weight / kL * std::pow(st.xi, 2 * n - 3);
      EXPECT_NEAR(integral, 1.0 / (2 * n - 2), 1e-14) << n;
    }
    for (std::size_t i = 1; i < n; ++i) EXPECT_LT(s[i - 1].xi, s[i].xi);
  }
  // A concentrated hinge is a single station whose weight is the hinge length as given, so its
  // weights do not add up to the bar length.
  const auto hinge = integration_stations(Concentrated{1.0, 0.25}, kL);
  ASSERT_EQ(hinge.size(), 1u);
  EXPECT_EQ(hinge[0].weight, 0.25);
}

TEST(FiberElementBuild, Refusals) {
  const auto fibers = rectangle(0.2, 0.4, 4, 8);
  const auto text = [&](double l, double gj, std::optional<double> gasy, std::optional<double> gasz,
                        IntegrationRule rule, std::vector<Fiber> f) {
    auto el = FiberElement::build(l, gj, gasy, gasz, rule, std::move(f), kElastic);
    return el ? std::string("built") : el.error().message();
  };
  EXPECT_EQ(text(0, kGJ, {}, {}, GaussLobatto{5}, fibers), "bad frame-element input: l must be finite and > 0");
  EXPECT_EQ(text(kL, NAN, {}, {}, GaussLobatto{5}, fibers), "bad frame-element input: gj must be finite and > 0");
  EXPECT_EQ(text(kL, kGJ, 0.0, {}, GaussLobatto{5}, fibers),
            "bad frame-element input: gasy must be finite and > 0 when given");
  // The two counts just outside the accepted range 1 to 7.
  for (std::size_t n : {0, 8}) {
    EXPECT_EQ(text(kL, kGJ, {}, {}, GaussLobatto{n}, fibers),
              "bad frame-element input: GaussLobatto points must be in 1..=7");
  }
  // Both shear stiffnesses are given so that the refusal can only concern the hinge data and not a
  // singular flexibility.
  EXPECT_EQ(text(kL, kGJ, 1e9, 1e9, Concentrated{1.5, 0.2}, fibers),
            "bad frame-element input: Concentrated xi must be in [0, 1]");
  EXPECT_EQ(text(kL, kGJ, 1e9, 1e9, Concentrated{1.0, 0.0}, fibers),
            "bad frame-element input: Concentrated hinge_length must be finite and > 0");
  EXPECT_EQ(text(kL, kGJ, {}, {}, GaussLobatto{5}, {}), "fiber section: fiber engine needs at least one fiber");
  // Both fibres have y = 0, so the section cannot resist Mz. The section error is passed on behind
  // the prefix "fiber section: ", and only the start of the text is compared.
  std::vector<Fiber> on_a_line{{0, -0.1, 1e-3, 0}, {0, 0.1, 1e-3, 0}};
  EXPECT_EQ(text(kL, kGJ, {}, {}, GaussLobatto{5}, on_a_line).rfind("fiber section: sup-tangent section matrix", 0),
            0u);
  const std::string singular = FrameElementError{FrameElementError::SingularFlexibility{}}.message();
  // In each bending plane a station sees the end moments with factors ξ - 1 and ξ. At ξ = 1 the
  // first factor is zero, so that end moment causes no deformation and the flexibility cannot be
  // inverted.
  EXPECT_EQ(text(kL, kGJ, {}, {}, Concentrated{1.0, 0.2}, fibers), singular);
  // Shear adds an independent term in the y plane only. The z plane is left with one station for
  // two end moments and stays singular.
  EXPECT_EQ(text(kL, kGJ, 1e9, {}, Concentrated{0.5, 0.2}, fibers), singular);
  EXPECT_EQ(text(kL, kGJ, {}, {}, GaussLobatto{1}, fibers), singular);
  // The hinge supplies the pair (0, 1) and shear the pair (1, 1). They are independent, so one
  // station is enough once both shear stiffnesses are given.
  EXPECT_EQ(text(kL, kGJ, 1e9, 1e9, Concentrated{1.0, 0.2}, fibers), "built");
  // Stations at the two ends see one end moment each, so the flexibility is regular without shear.
  EXPECT_EQ(text(kL, kGJ, {}, {}, GaussLobatto{2}, fibers), "built");
}

TEST(FiberElement, ElasticFlexibilityIsExact) {
  const auto fibers = rectangle(0.2, 0.4, 4, 8);
  // The references are summed over the same fibres the element uses, so the discretisation error
  // of the section drops out of the comparison.
  double ea = 0, eiz = 0, eiy = 0;
  for (const Fiber& f : fibers) {
    ea += kE * f.area;
    eiz += kE * f.area * f.y * f.y;
    eiy += kE * f.area * f.z * f.z;
  }
  const double gasy = 5e9, gasz = 7e9;
  // The bending integrands are quadratic in ξ. Three stations integrate up to degree 3 exactly, so
  // 3, 5 and 7 must agree with theory to rounding; two stations would not.
  for (std::size_t n : {3, 5, 7}) {
    const FiberElement el = element(GaussLobatto{n}, gasy, gasz);
    // The forces are arbitrary, since the flexibility of an elastic element does not depend on
    // them.
    const auto ev = *el.evaluate(Vec6{1e3, 0, 2e3, -1e3, 5e2, 3e3}, {}, SectionSolveOptions{});
    const Mat6& f = ev.flexibility;
    EXPECT_NEAR(f[0], kL / ea, 1e-12 * kL / ea);
    EXPECT_NEAR(f[7], kL / kGJ, 1e-15);
    // The shear force is the sum of both end moments over L, so the same term 1/(GA·L) is added
    // with a plus sign to the diagonal and to the coupling entry.
    const double sy = 1 / (gasy * kL), sz = 1 / (gasz * kL);
    EXPECT_NEAR(f[2 * 6 + 2], kL / eiz / 3 + sy, 1e-12 * kL / eiz);
    // The coupling is the integral of ξ(ξ - 1), which is -1/6, while the diagonal integrals of (ξ
    // - 1)² and ξ² are both 1/3.
    EXPECT_NEAR(f[2 * 6 + 3], -kL / eiz / 6 + sy, 1e-12 * kL / eiz);
    EXPECT_NEAR(f[3 * 6 + 3], kL / eiz / 3 + sy, 1e-12 * kL / eiz);
    EXPECT_NEAR(f[4 * 6 + 4], kL / eiy / 3 + sz, 1e-12 * kL / eiy);
    EXPECT_NEAR(f[4 * 6 + 5], -kL / eiy / 6 + sz, 1e-12 * kL / eiy);
    EXPECT_NEAR(f[0 * 6 + 2], 0.0, 1e-20);
  }
}

TEST(FiberElement, ElasticLocalStiffnessIsTheBeamMatrix) {
  const FiberElement el = element(GaussLobatto{5});
  const auto ev = *el.evaluate(Vec6{}, {}, SectionSolveOptions{});
  const Mat6 kb = *lu6_inverse(ev.flexibility);
  // The 6 × 6 basic stiffness has no rigid-body modes; expanding it to 12 × 12 adds them through
  // the element's equilibrium.
  const Mat12x12 k = basic_to_local_stiffness(kb, kL);
  double eiz = 0, eiy = 0;
  for (const Fiber& f : rectangle(0.2, 0.4, 4, 8)) {
    eiz += kE * f.area * f.y * f.y;
    eiy += kE * f.area * f.z * f.z;
  }
  // Each end has three translations followed by three rotations, so 1 and 5 are the y translation
  // and the rotation about z of the first end, and 11 is that rotation at the second.
  const auto at = [&](int i, int j) { return k[i * 12 + j]; };
  EXPECT_NEAR(at(1, 1), 12 * eiz / (kL * kL * kL), 1e-9 * eiz);
  EXPECT_NEAR(at(1, 5), 6 * eiz / (kL * kL), 1e-9 * eiz);
  EXPECT_NEAR(at(5, 5), 4 * eiz / kL, 1e-9 * eiz);
  EXPECT_NEAR(at(5, 11), 2 * eiz / kL, 1e-9 * eiz);
  EXPECT_NEAR(at(2, 2), 12 * eiy / (kL * kL * kL), 1e-9 * eiy);
  // The sign is opposite to that of entry (1, 5), because a positive rotation about y moves the
  // bar towards negative z.
  EXPECT_NEAR(at(2, 4), -6 * eiy / (kL * kL), 1e-9 * eiy);
  EXPECT_NEAR(at(3, 9), -kGJ / kL, 1e-9 * kGJ);
  // Rigid-body translation along y produces no force.
  std::array<double, 12> u{};
  u[1] = u[7] = 1.0;
  for (double x : basic_deformations(u, kL)) EXPECT_EQ(x, 0.0);
}

TEST(FiberElement, StateDetermination) {
  const FiberElement el = element(GaussLobatto{4});
  // A null state means no warm start. Zero deformation is already in balance with zero forces, so
  // no iteration is spent.
  const FiberElementState zero = *el.state_determination(Vec6{}, nullptr, {}, {});
  EXPECT_EQ(zero.q, Vec6{});
  EXPECT_EQ(zero.iterations, 0u);
  const Vec6 v{1e-4, 2e-3, 1e-3, -2e-3, 5e-4, 1e-3};
  const FiberElementState s = *el.state_determination(v, nullptr, {}, {});
  EXPECT_GT(s.iterations, 0u);
  // Feeding the forces found back through evaluate must return the prescribed deformations, which
  // checks the solution independently of the solver's own convergence test.
  const auto ev = *el.evaluate(s.q, {}, SectionSolveOptions{});
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(ev.v[k], v[k], 1e-11 * std::abs(v[k]));
  // Warm-started from its own answer, nothing is left to do.
  EXPECT_EQ(el.state_determination(v, &s, {}, {})->iterations, 0u);
  EXPECT_EQ(el.state_determination(Vec6{NAN, 0, 0, 0, 0, 0}, nullptr, {}, {}).error().message(),
            "bad frame-element input: basic deformations must be finite");
  EXPECT_EQ(el.state_determination(v, nullptr, {}, {0, 1e-12, 40, 1e-3}).error().message(),
            "bad frame-element input: max_iterations and max_backtracks must be >= 1");
  // The stations' force tolerances are the section options', refused under the section's text.
  SectionSolveOptions loose;
  loose.tol_rel = 0.0;
  EXPECT_EQ(el.state_determination(v, nullptr, loose, {}).error().message(),
            "fiber section: bad engine options: tol_rel must be finite and > 0");
  loose = {};
  loose.eps_ref = NAN;
  EXPECT_EQ(el.state_determination(v, nullptr, loose, {}).error().message(),
            "fiber section: bad engine options: eps_ref must be finite and > 0");
}

// An elongated bar of a law without tension cracks through: it carries no force, whatever the
// share of the elongation each station takes.
TEST(FiberElement, CrackedThroughCarriesNoForce) {
  const std::vector<AmbientLaw> concrete{Ec2ParabolaRectangle{2e7, 0.002, 0.0035, 2.0}};
  auto el = FiberElement::build(kL, kGJ, {}, {}, GaussLobatto{3}, rectangle(0.2, 0.4, 2, 4), concrete);
  ASSERT_TRUE(el.has_value());
  // An elongation of 0.05 over 3 m is a mean strain of about 0.017, with no bending to close the
  // crack anywhere.
  const Vec6 v{0.05, 0, 0, 0, 0, 0};
  auto s = el->state_determination(v, nullptr, {}, {10, 1e-12, 10, 1e-3});
  ASSERT_TRUE(s.has_value()) << s.error().message();
  // The expected force is zero, so the bound is absolute.
  for (double q : s->q) EXPECT_LE(std::abs(q), 1e-6);
  double elongation = 0.0;
  for (std::size_t i = 0; i < s->sections.size(); ++i) {
    // No station may go into compression to make up for another. How the stations share the
    // elongation is left open; only the weighted sum below is fixed.
    EXPECT_GE(s->sections[i].plane.eps0, 0.0);
    elongation += el->stations()[i].weight * s->sections[i].plane.eps0;
  }
  EXPECT_NEAR(elongation, v[0], 1e-12 * v[0]);
}

}  // namespace

namespace {

// The global form through Γ·T is the local form rotated.
TEST(FiberElement, GlobalStiffnessThroughBasicToGlobal) {
  const double c = std::cos(0.4), s = std::sin(0.4);
  // The rows are the local axes in global coordinates: a turn of 0.4 rad about Z and a roll with
  // cosine 0.6 and sine 0.8. They are orthonormal, as both routes require.
  const std::array<double, 9> r{c, s, 0.0, -s * 0.6, c * 0.6, 0.8, s * 0.8, -c * 0.8, 0.6};
  Mat6 k{};
  for (int i = 0; i < 6; ++i) {
    // Every entry is nonzero, so all basic components are coupled and a term lost on either route
    // changes the result; for example k[0] = 4 and k[1] = 0.5.
    for (int j = 0; j < 6; ++j) k[i * 6 + j] = 1.0 / (1.0 + i + j) + (i == j ? 3.0 : 0.0);
  }
  const Mat12x12 a = element_to_global(r, basic_to_local_stiffness(k, kL));
  const Mat12x12 b = basic_to_global_stiffness(k, basic_to_global(r, kL));
  for (int i = 0; i < 144; ++i) EXPECT_NEAR(a[i], b[i], 1e-12);
}

}  // namespace

namespace {

// Γ·T's zeros are skipped when forming the global tangent; the sums must come out bit for bit
// as the full product's, also when k_basic holds an infinity (0·∞ is NaN and must count).
TEST(FiberElement, GlobalStiffnessSkippingZerosIsExact) {
  const double c = std::cos(0.4), s = std::sin(0.4);
  const std::array<std::array<double, 9>, 2> rotations{{
      {c, s, 0.0, -s * 0.6, c * 0.6, 0.8, s * 0.8, -c * 0.8, 0.6},  // skew: few zeros
      {0.0, 0.0, 1.0, 0.0, 1.0, 0.0, -1.0, 0.0, 0.0},               // vertical column: mostly zeros
  }};
  for (const bool infinite : {false, true}) {
    for (const std::array<double, 9>& r : rotations) {
      Mat6 k{};
      // The matrix is deliberately not symmetric, so a swapped index pair would change the result.
      for (int i = 0; i < 36; ++i) k[i] = std::sin(1.0 + i) * 1e6;
      if (infinite) k[2 * 6 + 4] = std::numeric_limits<double>::infinity();
      const BasicToGlobal gt = basic_to_global(r, kL);
      // Reference product k·Γ·T, formed with no zero skipped: the infinity in row 2 meets the
      // zeros in row 4 of gt and leaves NaN there. The terms are added in order of kk, since
      // another order could round differently and break the bitwise match.
      std::array<double, 72> kg{};
      for (int i = 0; i < 6; ++i) {
        for (int kk = 0; kk < 6; ++kk) {
          for (int j = 0; j < 12; ++j) kg[i * 12 + j] += k[i * 6 + kk] * gt[kk * 12 + j];
        }
      }
      Mat12x12 full{};
      for (int i = 0; i < 6; ++i) {
        for (int a = 0; a < 12; ++a) {
          if (gt[i * 12 + a] == 0.0) continue;  // a zero on the left adds nothing, whatever kg holds
          for (int b = 0; b < 12; ++b) full[a * 12 + b] += gt[i * 12 + a] * kg[i * 12 + b];
        }
      }
      const Mat12x12 got = basic_to_global_stiffness(k, gt);
      // Bytes are compared because NaN is unequal to itself under ==, and because == would let 0.0
      // and -0.0 pass as the same.
      EXPECT_EQ(std::memcmp(got.data(), full.data(), sizeof(Mat12x12)), 0) << "infinite " << infinite;
    }
  }
}

}  // namespace

namespace {

// Past yielding, with a station on the plastic surface (a hinge), the basic stiffness is the
// derivative of the basic forces the state determination finds: central differences of q(v).
TEST(FiberElement, PlasticBasicStiffnessIsTheDerivativeOfTheForces) {
  const std::vector<AmbientLaw> steel{Ec3Bilinear{kE, 2.5e8, std::nullopt}};
  auto el = FiberElement::build(4.0, kGJ, {}, {}, GaussLobatto{5}, rectangle(0.15, 0.15, 8, 8), steel);
  ASSERT_TRUE(el.has_value());
  // The elastic stiffness only supplies the scale for the comparison below.
  const Mat6 elastic = *lu6_inverse(el->evaluate(Vec6{}, {}, SectionSolveOptions{})->flexibility);
  // Basic deformations are ordered elongation, twist, two end rotations about z, two about y.
  // Entry 4, the first-end rotation about y, is large in each case so that this end yields.
  for (const Vec6& v : {Vec6{-2e-4, 0, 0, 0, -0.04, 0.01}, Vec6{1e-4, 1e-3, 2e-3, -1e-3, -0.03, -0.02}, Vec6{-1e-3, 0, 0, 0, -0.3, 0.02}, Vec6{-1e-3, 0, 0, 0, -0.3, -0.2}, Vec6{5e-4, 0, 0.01, 0, -0.3, 0.1}}) {
    const auto s = el->state_determination(v, nullptr, {}, {});
    ASSERT_TRUE(s.has_value()) << s.error().message();
    // The first end has yielded through: its rotational stiffness is a few % of the elastic 4·EI/L.
    EXPECT_LT(s->k_basic[4 * 6 + 4], 0.1 * 4 * kE * std::pow(0.15, 4) / 12 / 4.0);
    for (int c = 0; c < 6; ++c) {
      // The step follows the size of the component, 3e-8 for 0.3, with a floor of 1e-10 so that
      // components equal to zero are still perturbed.
      const double h = 1e-7 * std::max(std::abs(v[c]), 1e-3);
      Vec6 up = v, down = v;
      up[c] += h;
      down[c] -= h;
      // Both perturbed solves start from the same converged state, so neither side is favoured by
      // its starting point.
      const auto qu = el->state_determination(up, &*s, {}, {});
      const auto qd = el->state_determination(down, &*s, {}, {});
      ASSERT_TRUE(qu && qd);
      for (int a = 0; a < 6; ++a) {
        // The index a · 7 picks the diagonal of the 6 × 6 matrix. The geometric mean of two
        // diagonal terms has the units of entry (a, c), so axial, torsional and rotational entries
        // can share one tolerance.
        const double scale = std::sqrt(elastic[a * 7] * elastic[c * 7]);
        EXPECT_NEAR(s->k_basic[a * 6 + c], (qu->q[a] - qd->q[a]) / (2 * h), 1e-6 * scale) << a << ", " << c;
      }
    }
  }
}

}  // namespace

// A bar in double curvature, its curvature rate falling linearly from κ0 at one end to -κ0 at
// the other, dissipates at most Mp·(|θ1| + |θ2|) on its end rotations: the end hinges' work,
// which end moments at ±Mp reach, rather than Mp·∫|κ| of its own rates (half as much again).
TEST(FiberElement, PlasticWorkBoundTakesTheEndHinges) {
  constexpr double fy = 3.55e8, kappa = 1e-3;
  const std::vector<Fiber> fibers = rectangle(0.2, 0.4, 4, 8);
  auto el = FiberElement::build(kL, kGJ, {}, {}, GaussLobatto{5}, fibers, {Ec3Bilinear{kE, fy, std::nullopt}});
  ASSERT_TRUE(el.has_value()) << el.error().message();
  double mp = 0.0;
  // The lever arm is y because the curvature below acts in the y direction: Mp = 3.55e8 · 0.004 =
  // 1.42e6.
  for (const Fiber& f : fibers) mp += fy * f.area * std::abs(f.y);
  std::vector<std::array<double, 3>> rates;
  Vec6 v{};
  double own = 0.0;
  for (const auto& s : el->stations()) {
    const double k = kappa * (1.0 - 2.0 * s.xi);
    // The rate triple is ordered as N, Mz, My, so the middle entry is the curvature that goes with
    // y and with the end rotations v[2] and v[3].
    rates.push_back({0.0, k, 0.0});
    // The end rotations are integrated from the same rates, which keeps the two inputs compatible.
    // Each comes to -κL/6 = -5e-4, so the hinges dissipate 1.42e6 · 1e-3 = 1420.
    v[2] += s.weight * (s.xi - 1.0) * k;
    v[3] += s.weight * s.xi * k;
    own += s.weight * mp * std::abs(k);
  }
  const double hinges = mp * (std::abs(v[2]) + std::abs(v[3]));
  EXPECT_NEAR(el->plastic_work_bound(v, rates, 0.0), hinges, 1e-12 * hinges);
  // The exact ratio is 2/3, but five stations integrate the kinked |κ| as 0.456 · κL instead of
  // 0.5 · κL, which makes it 0.73; hence the limit of 0.75.
  EXPECT_LT(hinges, 0.75 * own);
}
