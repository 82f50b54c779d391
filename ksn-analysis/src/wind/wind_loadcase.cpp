// Mean-wind load case: yawed velocity pressure at the bar ends, section coefficients at the
// wind incidence, linear drag/lift line loads and the consistent nodal twisting moments.
#include "ksn/analysis/wind_loadcase.hpp"

#include <cmath>
#include <unordered_map>

#include "ksn/elements/bar_frame.hpp"

namespace ksn::analysis {

namespace {

using model::Vec3;

// Below this transverse component the wind runs along the bar axis.
constexpr double min_yaw = 1e-12;

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 scaled(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 sum(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Below this vertical component a lift or an axis counts as horizontal.
constexpr double level_tolerance = 1e-9;

// A NaN counts as non-zero, so a poisoned value reaches the solver's load checks.
bool non_zero(double v) { return !(v == 0.0); }

// +1 when the bar as drawn already gives an upward lift ex x D, -1 when its reverse does. A
// lift with no vertical part (a vertical member, or a vertical wind) leaves the choice to the
// axis: pointing up, else along +x, else along +y. Either way both directions of one bar
// choose the same oriented axis.
double axis_orientation(const Vec3& ex, const Vec3& lift) {
  for (const double v : {lift.z, ex.z, ex.x, ex.y}) {
    if (v > level_tolerance) return 1.0;
    if (v < -level_tolerance) return -1.0;
  }
  return 1.0;
}

}  // namespace

std::optional<WindFrame> wind_frame(const Vec3& ex, const Vec3& ey, const Vec3& ez, const Vec3& w) {
  const double a = dot(w, ey);
  const double b = dot(w, ez);
  const double m = std::sqrt(a * a + b * b);
  if (m < min_yaw) return std::nullopt;
  const Vec3 drag = scaled(sum(scaled(ey, a), scaled(ez, b)), 1.0 / m);
  const Vec3 lift = cross(ex, drag);
  const double s = axis_orientation(ex, lift);
  // In the oriented frame (s ex, s ey, ez) the wind's components are (s a, b).
  return WindFrame{std::atan2(b, s * a), m, drag, scaled(lift, s), scaled(ex, s)};
}

std::expected<model::LoadCase, WindError> wind_loadcase(const model::Model& model, const WindField& field) {
  if (auto ok = validate_wind_field(field); !ok) return std::unexpected(ok.error());
  const std::optional<Vec3> w = field.unit_direction();
  if (!w) {
    const Vec3& d = field.direction;
    return std::unexpected(WindError{WindError::DegenerateDirection{std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)}});
  }

  std::unordered_map<model::Id, Vec3> positions;
  positions.reserve(model.nodes.size());
  for (const model::Node& n : model.nodes) positions.insert_or_assign(n.id, n.pos);

  model::LoadCase out{field.case_id, field.name, {}};
  for (const model::Bar& bar : model.bars) {
    const auto p1 = positions.find(bar.n1);
    if (p1 == positions.end()) return std::unexpected(WindError{WindError::BarMissingNode{bar.id, bar.n1}});
    const auto p2 = positions.find(bar.n2);
    if (p2 == positions.end()) return std::unexpected(WindError{WindError::BarMissingNode{bar.id, bar.n2}});
    const auto frame = elements::BarFrame::of_bar(p1->second, p2->second, bar);
    if (!frame) return std::unexpected(WindError{WindError::ZeroLengthBar{bar.id}});
    const AeroSection* section = field.aero_for_bar(bar.id);
    if (section == nullptr) return std::unexpected(WindError{WindError::BarWithoutAero{bar.id}});

    const std::optional<WindFrame> wf = wind_frame(frame->x, frame->y, frame->z, *w);
    if (!wf) continue;
    const AeroCoeffs c = aero_coeffs_at(*section, wf->alpha);
    const double width = section->b_ref;

    const auto pressure = [&](model::Id node, double z) -> std::expected<double, WindError> {
      const std::optional<double> q = velocity_pressure_at(field, z);
      if (!q) return std::unexpected(WindError{WindError::HeightOutOfRange{node, z, field.profile.min_height()}});
      // Only the wind component normal to the axis loads the bar.
      return *q * (wf->yaw_factor * wf->yaw_factor);
    };
    const auto p_or = pressure(bar.n1, p1->second.z);
    if (!p_or) return std::unexpected(p_or.error());
    const auto p_ex = pressure(bar.n2, p2->second.z);
    if (!p_ex) return std::unexpected(p_ex.error());

    const auto line_load = [&](double p) {
      return sum(scaled(wf->drag, (c.cd * p) * width), scaled(wf->lift, (c.cl * p) * width));
    };
    const Vec3 w1 = line_load(*p_or);
    const Vec3 w2 = line_load(*p_ex);
    if (non_zero(w1.x) || non_zero(w1.y) || non_zero(w1.z) || non_zero(w2.x) || non_zero(w2.y) || non_zero(w2.z)) {
      out.loads.push_back(model::BarLinear{model::LoadFrame::Global, bar.id, w1.x, w1.y, w1.z, w2.x, w2.y, w2.z, 0.0, 1.0});
    }

    const double t1 = ((*p_or * c.cm) * width) * width;
    const double t2 = ((*p_ex * c.cm) * width) * width;
    if (non_zero(t1) || non_zero(t2)) {
      // Consistent nodal moments of a torque varying linearly from t1 to t2 over the length.
      const double len = frame->length;
      const Vec3 m1 = scaled(wf->axis, (t1 / 3.0 + t2 / 6.0) * len);
      const Vec3 m2 = scaled(wf->axis, (t1 / 6.0 + t2 / 3.0) * len);
      out.loads.push_back(model::Nodal{bar.n1, 0.0, 0.0, 0.0, m1.x, m1.y, m1.z});
      out.loads.push_back(model::Nodal{bar.n2, 0.0, 0.0, 0.0, m2.x, m2.y, m2.z});
    }
  }
  return out;
}

}  // namespace ksn::analysis
