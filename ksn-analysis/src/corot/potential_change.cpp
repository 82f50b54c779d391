// The change of total potential between two co-rotational states, element by element.
#include "potential_change.hpp"

#include <array>

#include "moment_load.hpp"

namespace ksn::analysis {

namespace {

double full_value(const CorotModel& model, std::span<const double> u, std::size_t j) {
  const auto& eq = model.dofs.eq[j];
  return eq ? u[*eq] : 0.0;
}

/// 1/2 (b - a)^T K (a + b) of an element's soil.
double soil_change(const CorotModel& model, const elements::CorotElement& el,
                   std::span<const double> u_from, std::span<const double> u_to) {
  std::array<double, 12> sum{};
  std::array<double, 12> diff{};
  for (std::size_t k = 0; k < 12; ++k) {
    const std::size_t j = 6 * (k < 6 ? el.n1 : el.n2) + k % 6;
    const double a = full_value(model, u_from, j);
    const double b = full_value(model, u_to, j);
    sum[k] = a + b;
    diff[k] = b - a;
  }
  double change = 0.0;
  for (std::size_t r = 0; r < 12; ++r) {
    double row = 0.0;
    for (std::size_t c = 0; c < 12; ++c) row += (*el.k_soil)(r, c) * sum[c];
    change += diff[r] * row;
  }
  return change / 2.0;
}

/// The work of a fixed global moment while its node's rotation vector goes straight from
/// `a` to `b`: the integral of (T(theta)^T M) . (b - a).
double moment_work(const CorotMoment& m, const model::Vec3& a, const model::Vec3& b) {
  const model::Vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
  const model::Vec3 mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
  const auto power = [&](const model::Vec3& theta) {
    const model::Vec3 g = elements::rotation_tangent_transpose_apply(theta, m.moment);
    return g.x * d.x + g.y * d.y + g.z * d.z;
  };
  return (power(a) + 4.0 * power(mid) + power(b)) / 6.0;
}

}  // namespace

double potential_change(const CorotModel& model, std::span<const double> u_from,
                        std::span<const elements::CorotElementState> from,
                        std::span<const double> u_to,
                        std::span<const elements::CorotElementState> to, double lambda) {
  double strain = 0.0;
  for (std::size_t i = 0; i < model.elements.size(); ++i) {
    // The strain energy 1/2 dn^T k_def dn changes by 1/2 (dn_to - dn_from)^T k_def (dn_to + dn_from).
    const elements::Mat7& k_def = model.elements[i].k_def;
    double element = 0.0;
    for (std::size_t r = 0; r < elements::kDeformationalDofs.size(); ++r) {
      double fn_sum = 0.0;
      for (std::size_t c = 0; c < elements::kDeformationalDofs.size(); ++c) {
        fn_sum += k_def(r, c) * (to[i].deformation[c] + from[i].deformation[c]);
      }
      element += (to[i].deformation[r] - from[i].deformation[r]) * fn_sum;
    }
    strain += element / 2.0;
    // An axial force carried from the reference state works on the whole extension change.
    strain += model.elements[i].n0 * (to[i].deformation[0] - from[i].deformation[0]);
    if (model.elements[i].k_soil) strain += soil_change(model, model.elements[i], u_from, u_to);
  }
  // Moment nodes' rotation equations carry the mapped moment, not load_free.
  std::vector<bool> moment_eq(model.n_free, false);
  double work = 0.0;
  for (const CorotMoment& m : model.moments) {
    for (const auto& eq : m.eq) {
      if (eq) moment_eq[*eq] = true;
    }
    work += moment_work(m, node_rotation(m, u_from), node_rotation(m, u_to));
  }
  for (std::size_t i = 0; i < model.load_free.size(); ++i) {
    if (!moment_eq[i]) work += model.load_free[i] * (u_to[i] - u_from[i]);
  }
  return strain - lambda * work;
}

}  // namespace ksn::analysis
