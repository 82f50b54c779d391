// In-span terms of one case's loads, per bar: the concentrated, partial-span and
// kinematic loads whose effect between the ends the span-load polynomial cannot hold.
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "ksn/analysis/recovery.hpp"
#include "ksn/assembly/loads.hpp"

namespace ksn::analysis {
namespace {

/// Relative abscissae beyond which a linear load counts as covering the whole span (its
/// effect is then in the span-load polynomial).
constexpr double kFullSpanStart = 1e-12;
constexpr double kFullSpanEnd = 0.999999999999;

bool full_span(const model::BarLinear& l) { return l.x1 <= kFullSpanStart && l.x2 >= kFullSpanEnd; }

/// The loaded part [a, b] of a load given from x1 to x2, each end clamped to the bar.
struct Segment {
  double a;
  double b;
  /// Change of the load per unit ξ (0 when x1 = x2).
  double slope_factor;
  /// Position of a between x1 and x2.
  double ratio_at_a;
};

Segment segment(double x1, double x2) {
  const double a = std::clamp(std::min(x1, x2), 0.0, 1.0);
  const double b = std::clamp(std::max(x1, x2), 0.0, 1.0);
  if (x2 == x1) return {a, b, 0.0, 0.0};
  return {a, b, 1.0 / (x2 - x1), (a - x1) / (x2 - x1)};
}

void set_force(SpanTerm& t, std::size_t power, const model::Vec3& q) {
  t.c[static_cast<std::size_t>(SpanChannel::Fx)][power] = q.x;
  t.c[static_cast<std::size_t>(SpanChannel::Fy)][power] = q.y;
  t.c[static_cast<std::size_t>(SpanChannel::Fz)][power] = q.z;
}

void set_strain(SpanTerm& t, std::size_t power, const model::Strain4& s) {
  for (std::size_t k = 0; k < 4; ++k) {
    t.c[static_cast<std::size_t>(SpanChannel::Eps) + k][power] = s[k];
  }
}

/// A moment (mx, my, mz): the torque on the torque channel, the bending moments on theirs.
void set_moment(SpanTerm& t, std::size_t power, const model::Vec3& m) {
  t.c[static_cast<std::size_t>(SpanChannel::Tx)][power] = m.x;
  t.c[static_cast<std::size_t>(SpanChannel::My)][power] = m.y;
  t.c[static_cast<std::size_t>(SpanChannel::Mz)][power] = m.z;
}

SpanTerm point(double at) { return SpanTerm{true, at, at, {}}; }

/// The linear density from v1 at x1 to v2 at x2 on its segment: `set` writes its value at
/// the segment's start (power 0) and its change per unit ξ (power 1).
template <class Set>
void linear_density(SpanTerm& t, const Segment& s, const model::Vec3& v1, const model::Vec3& v2, Set set) {
  const model::Vec3 dv{v2.x - v1.x, v2.y - v1.y, v2.z - v1.z};
  set(t, 0, {v1.x + dv.x * s.ratio_at_a, v1.y + dv.y * s.ratio_at_a, v1.z + dv.z * s.ratio_at_a});
  set(t, 1, {dv.x * s.slope_factor, dv.y * s.slope_factor, dv.z * s.slope_factor});
}

/// The in-span term of a linear load: its forces unless they span the whole bar (the
/// span-load polynomial holds those), and its line moment.
SpanTerm linear_load(const model::BarLinear& l, const elements::BarFrame& axes) {
  const Segment s = segment(l.x1, l.x2);
  SpanTerm t{false, s.a, s.b, {}};
  const auto local = [&](const model::Vec3& v) { return assembly::load_to_bar_frame(v, l.frame, axes); };
  if (!full_span(l)) linear_density(t, s, local({l.wx1, l.wy1, l.wz1}), local({l.wx2, l.wy2, l.wz2}), set_force);
  if (model::carries_moment(l)) {
    linear_density(t, s, local({0.0, 0.0, l.mz1}), local({0.0, 0.0, l.mz2}), set_moment);
  }
  return t;
}

SpanTerm linear_strain(const model::ImposedStrainLinear& l) {
  const Segment s = segment(l.x1, l.x2);
  model::Strain4 at_a;
  model::Strain4 slope;
  for (std::size_t k = 0; k < 4; ++k) {
    at_a[k] = l.e1[k] + (l.e2[k] - l.e1[k]) * s.ratio_at_a;
    slope[k] = (l.e2[k] - l.e1[k]) * s.slope_factor;
  }
  SpanTerm t{false, s.a, s.b, {}};
  set_strain(t, 0, at_a);
  set_strain(t, 1, slope);
  return t;
}

/// The Lagrange parabola through e0, emid, e1 at ξ = 0, 1/2, 1, in powers of ξ.
SpanTerm parabolic_strain(const model::ImposedStrainParabolic& l) {
  model::Strain4 c1;
  model::Strain4 c2;
  for (std::size_t k = 0; k < 4; ++k) {
    c1[k] = 4.0 * l.emid[k] - 3.0 * l.e0[k] - l.e1[k];
    c2[k] = 2.0 * (l.e0[k] + l.e1[k]) - 4.0 * l.emid[k];
  }
  SpanTerm t{false, 0.0, 1.0, {}};
  set_strain(t, 0, l.e0);
  set_strain(t, 1, c1);
  set_strain(t, 2, c2);
  return t;
}

SpanTerm shear_slip(const model::ShearDislocation& l) {
  // The equivalent loads of a slip (vy, vz) are those of the extremity moved by +(vy, vz)
  // against a clamped origin, so beyond the point the bar sits at −(vy, vz) from before it.
  SpanTerm t = point(std::clamp(l.at, 0.0, 1.0));
  t.c[static_cast<std::size_t>(SpanChannel::Gy)][0] = -l.vy;
  t.c[static_cast<std::size_t>(SpanChannel::Gz)][0] = -l.vz;
  return t;
}

}  // namespace

bool carries_span_terms(const model::Load& load) {
  return std::visit(
      [](const auto& l) {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, model::BarLinear>) {
          return !full_span(l) || model::carries_moment(l);
        } else {
          return std::is_same_v<L, model::BarConcentrated> ||
                 std::is_same_v<L, model::ImposedStrainLinear> ||
                 std::is_same_v<L, model::ImposedStrainParabolic> ||
                 std::is_same_v<L, model::Dislocation> || std::is_same_v<L, model::ShearDislocation>;
        }
      },
      load);
}

std::optional<std::vector<std::vector<SpanTerm>>> bar_span_terms(
    std::size_t n_bars, std::span<const model::Load> loads, const SpanLoadMaps& maps) {
  if (std::none_of(loads.begin(), loads.end(), carries_span_terms)) return std::nullopt;
  std::vector<std::vector<SpanTerm>> terms(n_bars);
  const auto add = [&](model::Id bar, auto make) {
    const auto [p, axes] = maps.locate(bar);
    if (!axes) return;
    if (p >= terms.size()) throw std::logic_error("bar position outside the model's bars");
    terms[p].push_back(make(*axes));
  };
  for (const model::Load& load : loads) {
    if (!carries_span_terms(load)) continue;
    std::visit(
        [&](const auto& l) {
          using L = std::decay_t<decltype(l)>;
          if constexpr (std::is_same_v<L, model::BarConcentrated>) {
            add(l.bar, [&](const elements::BarFrame& axes) {
              SpanTerm t = point(l.at);
              set_force(t, 0, assembly::load_to_bar_frame({l.fx, l.fy, l.fz}, l.frame, axes));
              // A moment at an end acts on the end section, which the end forces read.
              if (l.at > 0.0 && l.at < 1.0) {
                set_moment(t, 0, assembly::load_to_bar_frame({l.mx, l.my, l.mz}, l.frame, axes));
              }
              return t;
            });
          } else if constexpr (std::is_same_v<L, model::BarLinear>) {
            add(l.bar, [&](const elements::BarFrame& axes) { return linear_load(l, axes); });
          } else if constexpr (std::is_same_v<L, model::ImposedStrainLinear>) {
            add(l.bar, [&](const elements::BarFrame&) { return linear_strain(l); });
          } else if constexpr (std::is_same_v<L, model::ImposedStrainParabolic>) {
            add(l.bar, [&](const elements::BarFrame&) { return parabolic_strain(l); });
          } else if constexpr (std::is_same_v<L, model::Dislocation>) {
            add(l.bar, [&](const elements::BarFrame&) {
              SpanTerm t = point(std::clamp(l.at, 0.0, 1.0));
              set_strain(t, 0, l.jump);
              return t;
            });
          } else if constexpr (std::is_same_v<L, model::ShearDislocation>) {
            add(l.bar, [&](const elements::BarFrame&) { return shear_slip(l); });
          }
        },
        load);
  }
  return terms;
}

}  // namespace ksn::analysis
