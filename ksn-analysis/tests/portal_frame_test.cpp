// A 3-D portal frame under lateral loads, checked against a dense stiffness computation
// written here from the textbook 12x12 Euler-Bernoulli frame element.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <vector>

#include "frame_fixture.hpp"
#include "ksn/analysis/static_solve.hpp"

namespace ksn::analysis {
namespace {

using namespace testing;
using Mat12 = Eigen::Matrix<double, 12, 12>;
using Vec12 = Eigen::Matrix<double, 12, 1>;

// Four columns 3.5 m high on fixed bases, a rectangular 6 x 4 m top ring and a rolled
// diagonal; loads along X, Y and a torque at the top.
model::Model portal() {
  model::Model m = empty_frame();
  const double h = 3.5;
  const double xy[4][2] = {{0, 0}, {6, 0}, {6, 4}, {0, 4}};
  for (int i = 0; i < 4; ++i) {
    add_node(m, i + 1, xy[i][0], xy[i][1], 0.0);
    add_node(m, i + 11, xy[i][0], xy[i][1], h);
    add_support(m, i + 1, kFixed);
    add_bar(m, i + 1, i + 1, i + 11);
  }
  add_bar(m, 5, 11, 12);
  add_bar(m, 6, 12, 13, 0.4);
  add_bar(m, 7, 13, 14);
  add_bar(m, 8, 14, 11);
  add_bar(m, 9, 11, 13, -0.7);
  add_case(m, 1, {model::Nodal{11, 2.0e4, 0.0, 0.0}, model::Nodal{14, 1.5e4, 0.0, 0.0}});
  add_case(m, 2, {model::Nodal{12, 0.0, -3.0e4, -1.0e4, 0.0, 0.0, 5.0e3}});
  return m;
}

// Textbook local axes: x along the bar; z the part of global Z normal to x (y = Y for a
// vertical bar); y and z then turned by the roll angle about x. Rows are x, y, z.
Eigen::Matrix3d local_axes(const Eigen::Vector3d& a, const Eigen::Vector3d& b, double beta) {
  const Eigen::Vector3d x = (b - a).normalized();
  Eigen::Vector3d y0, z0;
  if (std::fabs(std::fabs(x.z()) - 1.0) < 1e-12) {
    y0 = Eigen::Vector3d::UnitY();
    z0 = x.cross(y0);
  } else {
    z0 = (Eigen::Vector3d::UnitZ() - x.z() * x).normalized();
    y0 = z0.cross(x);
  }
  Eigen::Matrix3d r;
  r.row(0) = x;
  r.row(1) = std::cos(beta) * y0 + std::sin(beta) * z0;
  r.row(2) = std::cos(beta) * z0 - std::sin(beta) * y0;
  return r;
}

Mat12 local_stiffness(double l) {
  const double g = kE / (2 * (1 + kNu));
  Mat12 k = Mat12::Zero();
  const double ea = kE * kA / l, gj = g * kIx / l;
  k(0, 0) = k(6, 6) = ea;
  k(0, 6) = k(6, 0) = -ea;
  k(3, 3) = k(9, 9) = gj;
  k(3, 9) = k(9, 3) = -gj;
  // Bending in x-y (v, θz: 1, 5, 7, 11) about z; in x-z (w, θy: 2, 4, 8, 10) about y, where
  // θy = -dw/dx flips the signs of the coupling terms.
  const auto bend = [&](int v1, int t1, int v2, int t2, double ei, double s) {
    const double a = 12 * ei / (l * l * l), b = 6 * ei / (l * l), c = 4 * ei / l, d = 2 * ei / l;
    k(v1, v1) = k(v2, v2) = a;
    k(v1, v2) = k(v2, v1) = -a;
    k(v1, t1) = k(t1, v1) = k(v1, t2) = k(t2, v1) = s * b;
    k(v2, t1) = k(t1, v2) = k(v2, t2) = k(t2, v2) = -s * b;
    k(t1, t1) = k(t2, t2) = c;
    k(t1, t2) = k(t2, t1) = d;
  };
  bend(1, 5, 7, 11, kE * kIz, 1.0);
  bend(2, 4, 8, 10, kE * kIy, -1.0);
  return k;
}

struct DenseBar {
  int n1, n2;
  Mat12 t;  // local = t · global
  Mat12 k_local;
};

TEST(PortalFrame, MatchesDenseTextbookStiffness) {
  const model::Model m = portal();
  const auto r = solve_static(m);
  ASSERT_TRUE(r.has_value()) << r.error().message();

  const std::size_t n_nodes = m.nodes.size();
  const std::size_t n = 6 * n_nodes;
  std::vector<DenseBar> bars;
  Eigen::MatrixXd k = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
  for (const model::Bar& b : m.bars) {
    const int p1 = static_cast<int>(r->node_index.at(b.n1));
    const int p2 = static_cast<int>(r->node_index.at(b.n2));
    const auto pos = [&](int p) {
      const model::Vec3& v = m.nodes[static_cast<std::size_t>(p)].pos;
      return Eigen::Vector3d(v.x, v.y, v.z);
    };
    const Eigen::Matrix3d rot = local_axes(pos(p1), pos(p2), b.beta);
    Mat12 t = Mat12::Zero();
    for (int i = 0; i < 4; ++i) t.block<3, 3>(3 * i, 3 * i) = rot;
    const Mat12 kl = local_stiffness((pos(p2) - pos(p1)).norm());
    const Mat12 kg = t.transpose() * kl * t;
    const int at[2] = {6 * p1, 6 * p2};
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) k.block<6, 6>(at[i], at[j]) += kg.block<6, 6>(6 * i, 6 * j);
    }
    bars.push_back({p1, p2, t, kl});
  }
  std::vector<int> free;
  for (std::size_t p = 0; p < n_nodes; ++p) {
    if (m.nodes[p].pos.z > 0) {
      for (int d = 0; d < 6; ++d) free.push_back(static_cast<int>(6 * p) + d);
    }
  }
  const auto nf = static_cast<Eigen::Index>(free.size());
  Eigen::MatrixXd kff(nf, nf);
  for (Eigen::Index i = 0; i < nf; ++i) {
    for (Eigen::Index j = 0; j < nf; ++j) kff(i, j) = k(free[i], free[j]);
  }
  const Eigen::LLT<Eigen::MatrixXd> llt(kff);

  for (std::size_t c = 0; c < m.load_cases.size(); ++c) {
    SCOPED_TRACE(c);
    Eigen::VectorXd f = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(n));
    for (const model::Load& load : m.load_cases[c].loads) {
      const auto& l = std::get<model::Nodal>(load);
      const auto p = static_cast<Eigen::Index>(6 * r->node_index.at(l.node));
      f.segment<6>(p) << l.fx, l.fy, l.fz, l.mx, l.my, l.mz;
    }
    Eigen::VectorXd ff(nf);
    for (Eigen::Index i = 0; i < nf; ++i) ff(i) = f(free[i]);
    const Eigen::VectorXd uf = llt.solve(ff);
    Eigen::VectorXd u = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(n));
    for (Eigen::Index i = 0; i < nf; ++i) u(free[i]) = uf(i);
    const Eigen::VectorXd reactions = k * u - f;

    const CaseResults& cr = r->cases[c];
    const double u_scale = u.cwiseAbs().maxCoeff();
    const double f_scale = f.cwiseAbs().maxCoeff();
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_NEAR(cr.u_full[i], u(static_cast<Eigen::Index>(i)), 1e-9 * u_scale) << "dof " << i;
      EXPECT_NEAR(cr.reactions[i], reactions(static_cast<Eigen::Index>(i)), 1e-8 * f_scale)
          << "dof " << i;
    }
    for (std::size_t b = 0; b < bars.size(); ++b) {
      Vec12 g;
      g << u.segment<6>(6 * bars[b].n1), u.segment<6>(6 * bars[b].n2);
      const Vec12 d = bars[b].t * g;
      const Vec12 fl = bars[b].k_local * d;
      for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(cr.bar_forces[b].d_local[static_cast<std::size_t>(i)], d(i), 1e-9 * u_scale);
        EXPECT_NEAR(cr.bar_forces[b].f_local[static_cast<std::size_t>(i)], fl(i), 1e-8 * f_scale)
            << "bar " << b << " component " << i;
      }
    }
  }
}

}  // namespace
}  // namespace ksn::analysis
