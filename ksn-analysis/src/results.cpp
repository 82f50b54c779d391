// Results record: node lookups and the in-span force and displacement recovery of a bar
// from its end values and span load.
#include "ksn/analysis/results.hpp"

#include <stdexcept>
#include <string>

#include "ksn/analysis/second_order_span.hpp"

namespace ksn::analysis {

namespace {

// A NaN coefficient counts as present, so that it propagates into the result.
bool nonzero(double c) { return !(c == 0.0); }

// Moment shape of a linear (g1) and a parabolic (g2) span-load term; zero at both ends.
double g1(double xi) { return (xi * xi * xi - xi) / 6.0 - (xi * xi - xi) / 4.0; }
double g2(double xi) { return (xi * xi * xi * xi - xi) / 12.0 - (xi * xi - xi) / 6.0; }

/// Shear slip from the origin to ξ, per L²/(G·As), of the shear that the linear and parabolic
/// span-load parts add to the linear interpolation of the end shears, and its ξ-derivative
/// per L/(G·As): ∫ −(c1·(ξ² − ξ)/2 + c2·(ξ³ − ξ)/3) dξ.
double span_slip(double c1, double c2, double x) {
  const double x2 = x * x, x3 = x2 * x, x4 = x3 * x;
  return -(c1 * (x3 / 3.0 - x2 / 2.0) / 2.0 + c2 * (x4 / 4.0 - x2 / 2.0) / 3.0);
}
double span_shear(double c1, double c2, double x) {
  const double x2 = x * x, x3 = x2 * x;
  return -(c1 * (x2 - x) / 2.0 + c2 * (x3 - x) / 3.0);
}

// Clamped–clamped deflection shapes of the linear and parabolic span-load parts beyond
// their resultant, and their ξ-derivatives.
double phi1(double x) {
  const double x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x;
  return -x4 / 48.0 + x5 / 120.0 + x3 / 60.0 - x2 / 240.0;
}
double phi2(double x) {
  const double x2 = x * x, x3 = x2 * x, x4 = x3 * x, x6 = x4 * x2;
  return -x4 / 72.0 + x6 / 360.0 + x3 / 60.0 - x2 / 180.0;
}
double dphi1(double x) {
  const double x2 = x * x, x3 = x2 * x, x4 = x3 * x;
  return -x3 / 12.0 + x4 / 24.0 + x2 / 20.0 - x / 120.0;
}
double dphi2(double x) {
  const double x2 = x * x, x3 = x2 * x, x5 = x3 * x2;
  return -x3 / 18.0 + x5 / 60.0 + x2 / 20.0 - x / 90.0;
}

std::optional<double> lookup(const Results& r, const std::vector<double> CaseResults::*field,
                             std::size_t case_pos, std::int64_t node, std::size_t dof) {
  if (dof >= r.dofs_per_node || case_pos >= r.cases.size()) return std::nullopt;
  const auto it = r.node_index.find(node);
  if (it == r.node_index.end()) return std::nullopt;
  const std::vector<double>& values = r.cases[case_pos].*field;
  const std::size_t at = dof + r.dofs_per_node * it->second;
  if (at >= values.size()) {
    throw std::logic_error("results state " + std::to_string(case_pos) + " holds " +
                           std::to_string(values.size()) + " values, too few for node " +
                           std::to_string(node));
  }
  return values[at];
}

}  // namespace

Results::Results(std::vector<CaseResults> cases_in, std::span<const model::Node> nodes)
    : cases(std::move(cases_in)) {
  node_index.reserve(nodes.size());
  for (std::size_t p = 0; p < nodes.size(); ++p) node_index.insert_or_assign(nodes[p].id, p);
}

Results::Results(std::vector<CaseResults> cases_in, std::span<const model::Node> nodes,
                 std::span<const model::Bar> bars)
    : Results(std::move(cases_in), nodes) {
  auto solved_on = std::make_shared<SolvedGeometry>();
  solved_on->nodes.assign(nodes.begin(), nodes.end());
  solved_on->bars.reserve(bars.size());
  for (const model::Bar& b : bars) solved_on->bars.push_back({b.id, b.n1, b.n2});
  geometry = std::move(solved_on);
}

std::optional<double> Results::node_disp(std::size_t case_pos, std::int64_t node,
                                         std::size_t dof) const {
  return lookup(*this, &CaseResults::u_full, case_pos, node, dof);
}

std::optional<double> Results::reaction(std::size_t case_pos, std::int64_t node,
                                        std::size_t dof) const {
  return lookup(*this, &CaseResults::reactions, case_pos, node, dof);
}

namespace {

/// The internal force from the end forces and the span-load polynomial.
double end_value_force(const BarForces& bf, ForceComponent comp, double xi) {
  const auto& f = bf.f_local;
  const auto& span_load = bf.span_load;
  const double l = bf.length;
  switch (comp) {
    case ForceComponent::N:
    case ForceComponent::Ty:
    case ForceComponent::Tz: {
      const auto k = static_cast<std::size_t>(comp);
      const double c1 = span_load[3 * k + 1];
      const double c2 = span_load[3 * k + 2];
      double value = xi * f[6 + k] - (1.0 - xi) * f[k];
      if (nonzero(c1) || nonzero(c2)) {
        value -= l * (c1 * (xi * xi - xi) / 2.0 + c2 * (xi * xi * xi - xi) / 3.0);
      }
      return value;
    }
    case ForceComponent::Mx:
      return -f[3];
    case ForceComponent::My: {
      const double c1z = span_load[7];
      const double c2z = span_load[8];
      double value = xi * f[10] - (1.0 - xi) * f[4] - (f[2] + f[8]) * (l / 2.0) * xi * (1.0 - xi);
      if (nonzero(c1z) || nonzero(c2z)) value -= l * l * (c1z * g1(xi) + c2z * g2(xi));
      return value;
    }
    case ForceComponent::Mz: {
      const double c1y = span_load[4];
      const double c2y = span_load[5];
      double value = xi * f[11] - (1.0 - xi) * f[5] + (f[1] + f[7]) * (l / 2.0) * xi * (1.0 - xi);
      if (nonzero(c1y) || nonzero(c2y)) value += l * l * (c1y * g1(xi) + c2y * g2(xi));
      return value;
    }
  }
  throw std::logic_error("force component index out of range");
}

}  // namespace

double BarForces::force_at(ForceComponent comp, double xi) const {
  double value = end_value_force(*this, comp, xi);
  if (!span_terms.empty()) value += span_terms_force(span_terms, static_cast<std::size_t>(comp), xi, length);
  if (second_order) value += second_order_moment_change(*this, comp, xi);
  return value;
}

void BarForces::add_scaled(double coef, const BarForces& other) {
  // A second-order state is not superposable: its in-span P-delta would be lost in a sum.
  if (second_order || other.second_order) throw std::logic_error("a second-order bar state in a linear combination");
  for (std::size_t i = 0; i < 12; ++i) f_local[i] += coef * other.f_local[i];
  for (std::size_t i = 0; i < 12; ++i) d_local[i] += coef * other.d_local[i];
  for (std::size_t i = 0; i < 9; ++i) span_load[i] += coef * other.span_load[i];
  for (const SpanTerm& t : other.span_terms) span_terms.push_back(t.scaled(coef));
}

std::array<double, 6> BarForces::forces_at(double xi) const {
  std::array<double, 6> out{};
  for (std::size_t c = 0; c < 6; ++c) out[c] = force_at(static_cast<ForceComponent>(c), xi);
  return out;
}

std::array<double, 6> BarForces::local_disp_at(double xi) const {
  if (second_order) return second_order_local_disp(*this, xi);
  const auto& f = f_local;
  const auto& d = d_local;
  const double l = length;
  const double x2 = xi * xi;
  const double x3 = x2 * xi;

  const double h1 = 1.0 - 3.0 * x2 + 2.0 * x3;
  const double h2 = l * (xi - 2.0 * x2 + x3);
  const double h3 = 3.0 * x2 - 2.0 * x3;
  const double h4 = l * (x3 - x2);
  const double dh1 = 6.0 * x2 - 6.0 * xi;
  const double dh2 = l * (1.0 - 4.0 * xi + 3.0 * x2);
  const double dh3 = 6.0 * xi - 6.0 * x2;
  const double dh4 = l * (3.0 * x2 - 2.0 * xi);

  double u = (1.0 - xi) * d[0] + xi * d[6];
  const double tx = (1.0 - xi) * d[3] + xi * d[9];
  double v = h1 * d[1] + h2 * d[5] + h3 * d[7] + h4 * d[11];
  double tz = (dh1 * d[1] + dh2 * d[5] + dh3 * d[7] + dh4 * d[11]) / l;
  double w = h1 * d[2] - h2 * d[4] + h3 * d[8] - h4 * d[10];
  double ty = -(dh1 * d[2] - dh2 * d[4] + dh3 * d[8] - dh4 * d[10]) / l;

  // Bending under the span load, measured from the chord of the end displacements: the
  // resultant from the end shears as a uniform load, the rest from the c1 and c2 shapes.
  const double bubble = x2 * (1.0 - xi) * (1.0 - xi);
  const double dbubble = 2.0 * xi * (1.0 - xi) * (1.0 - 2.0 * xi);
  if (nonzero(eiz)) {
    const double wy = -(f[1] + f[7]) * l * l * l / (24.0 * eiz);
    v += wy * bubble;
    tz += wy * dbubble / l;
    const double c1y = span_load[4];
    const double c2y = span_load[5];
    if (nonzero(c1y) || nonzero(c2y)) {
      v += (l * l * l * l / eiz) * (c1y * phi1(xi) + c2y * phi2(xi));
      tz += (l * l * l / eiz) * (c1y * dphi1(xi) + c2y * dphi2(xi));
    }
  }
  if (nonzero(eiy)) {
    const double wz = -(f[2] + f[8]) * l * l * l / (24.0 * eiy);
    w += wz * bubble;
    ty -= wz * dbubble / l;
    const double c1z = span_load[7];
    const double c2z = span_load[8];
    if (nonzero(c1z) || nonzero(c2z)) {
      w += (l * l * l * l / eiy) * (c1z * phi1(xi) + c2z * phi2(xi));
      ty -= (l * l * l / eiy) * (c1z * dphi1(xi) + c2z * dphi2(xi));
    }
  }

  // Axial stretch of the span load beyond the end interpolation: u' = N/EA with N falling by
  // the load's resultant from the origin, less the part the end displacements already hold.
  const double c0x = span_load[0];
  const double c1x = span_load[1];
  const double c2x = span_load[2];
  if (nonzero(ea) && (nonzero(c0x) || nonzero(c1x) || nonzero(c2x))) {
    const double x4 = x3 * xi;
    u -= (l * l / ea) * (c0x * (x2 - xi) / 2.0 + c1x * (x3 - xi) / 6.0 + c2x * (x4 - xi) / 12.0);
  }

  // Shear deformation, corrected by a cubic so that it adds nothing to v and w at the ends.
  const double cubic = 3.0 * x2 - 2.0 * x3;
  const double dcubic = 6.0 * xi * (1.0 - xi);
  if (nonzero(gasy)) {
    const double ay = (f[7] - f[1]) * l / (2.0 * gasy);
    v += (f[7] * x2 / 2.0 - (xi - x2 / 2.0) * f[1]) * l / gasy - cubic * ay;
    tz += (xi * f[7] - (1.0 - xi) * f[1]) / gasy - ay * dcubic / l;
    const double c1y = span_load[4];
    const double c2y = span_load[5];
    if (nonzero(c1y) || nonzero(c2y)) {
      const double end = span_slip(c1y, c2y, 1.0);
      v += (l * l / gasy) * (span_slip(c1y, c2y, xi) - cubic * end);
      tz += (l / gasy) * (span_shear(c1y, c2y, xi) - dcubic * end);
    }
  }
  if (nonzero(gasz)) {
    const double az = (f[8] - f[2]) * l / (2.0 * gasz);
    w += (f[8] * x2 / 2.0 - (xi - x2 / 2.0) * f[2]) * l / gasz - cubic * az;
    ty -= (xi * f[8] - (1.0 - xi) * f[2]) / gasz - az * dcubic / l;
    const double c1z = span_load[7];
    const double c2z = span_load[8];
    if (nonzero(c1z) || nonzero(c2z)) {
      const double end = span_slip(c1z, c2z, 1.0);
      w += (l * l / gasz) * (span_slip(c1z, c2z, xi) - cubic * end);
      ty -= (l / gasz) * (span_shear(c1z, c2z, xi) - dcubic * end);
    }
  }

  std::array<double, 6> out{u, v, w, tx, ty, tz};
  if (!span_terms.empty()) {
    const auto extra = span_terms_disp(span_terms, xi, l, {eiy, eiz, gasy, gasz, ea});
    for (std::size_t k = 0; k < 6; ++k) out[k] += extra[k];
  }
  return out;
}

}  // namespace ksn::analysis
