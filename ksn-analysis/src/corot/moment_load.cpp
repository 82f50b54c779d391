// The case's nodal moments on the co-rotational frame: moments fixed in global axes, whose
// image on the rotation-vector equations and whose load stiffness follow the node's rotation.
#include <algorithm>
#include <stdexcept>

#include "ksn/analysis/corot_solve.hpp"
#include "moment_load.hpp"

namespace ksn::analysis {

namespace {

double component(const model::Vec3& v, std::size_t a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

}  // namespace

model::Vec3 node_rotation(const CorotMoment& m, std::span<const double> u) {
  double theta[3] = {0.0, 0.0, 0.0};
  for (std::size_t a = 0; a < 3; ++a) {
    if (m.eq[a] && *m.eq[a] < u.size()) theta[a] = u[*m.eq[a]];
  }
  return {theta[0], theta[1], theta[2]};
}

void corot_load(const CorotModel& model, std::span<const double> u, double lambda,
                std::span<double> p) {
  if (p.size() < model.load_free.size()) throw std::logic_error("corot_load: the load vector is too short");
  for (std::size_t i = 0; i < model.load_free.size(); ++i) p[i] = lambda * model.load_free[i];
  for (const CorotMoment& m : model.moments) {
    const model::Vec3 image = elements::rotation_tangent_transpose_apply(node_rotation(m, u), m.moment);
    for (std::size_t a = 0; a < 3; ++a) {
      if (m.eq[a]) p[*m.eq[a]] = lambda * component(image, a);
    }
  }
}

std::vector<double> corot_load_full(const CorotModel& model, std::span<const double> u) {
  std::vector<double> full = model.load_full;
  for (const CorotMoment& m : model.moments) {
    const model::Vec3 image = elements::rotation_tangent_transpose_apply(node_rotation(m, u), m.moment);
    for (std::size_t a = 0; a < 3; ++a) full[6 * m.node + 3 + a] = component(image, a);
  }
  return full;
}

std::vector<MomentSkew> write_moment_load_stiffness(CorotModel& model, std::span<const double> u,
                                                    double lambda) {
  std::vector<MomentSkew> skew;
  for (const CorotMoment& m : model.moments) {
    // Zero at the unloaded state; the entries stay in the pattern.
    elements::Mat3 z{};
    if (!u.empty() && lambda != 0.0) {
      z = elements::rotation_tangent_transpose_derivative(node_rotation(m, u), m.moment);
    }
    // The residual is lambda T^T M - f_int, so the load adds -lambda Z to the tangent.
    std::size_t t = m.first_triplet;
    MomentSkew part{.eq = m.eq};
    bool any = false;
    for (std::size_t a = 0; a < 3; ++a) {
      for (std::size_t b = 0; b < 3; ++b) {
        part.block(a, b) = -lambda * ((z(a, b) - z(b, a)) / 2.0);
        if (part.block(a, b) != 0.0 && m.eq[a] && m.eq[b]) any = true;
        if (m.eq[a] && m.eq[b]) model.triplets[t++].value = -lambda * ((z(a, b) + z(b, a)) / 2.0);
      }
    }
    if (any) skew.push_back(part);
  }
  return skew;
}

}  // namespace ksn::analysis
