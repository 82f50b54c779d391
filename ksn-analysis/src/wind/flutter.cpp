// Flutter: checks, aerodynamic strips and the speed sweep, a loop over steps from the branches'
// start to the first unstable step's crossing.
#include "ksn/analysis/flutter.hpp"

#include "mode_motion.hpp"
#include "pk_sweep.hpp"
#include "strip_points.hpp"
#include "sweep_crossing.hpp"
#include "sweep_guards.hpp"
#include "sweep_start.hpp"
#include "sweep_steps.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

using model::Vec3;
using text::format;

constexpr double min_omega = 1e-9;
constexpr double min_cross_wind = 1e-12;
// A mode whose heave and twist at every strip stay below this fraction of the largest mode's
// is one the strips do not see.
constexpr double idle_fraction = 1e-9;
// Steps are no shorter than the sweep's range over 2 to this power.
constexpr int max_step_splits = 16;
// The sweep's last speed short of a divergence, relative to it: the branch that goes static
// keeps a root of finite frequency there, and a flutter between it and the divergence is
// reported as the divergence, within this fraction of the speed.
constexpr double short_of_divergence = 1e-6;

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

std::unexpected<WindError> sweep_error(std::string reason) {
  return std::unexpected(WindError{WindError::FlutterSweepInvalid{std::move(reason)}});
}
std::unexpected<WindError> basis_error(std::string reason) {
  return std::unexpected(WindError{WindError::ModalBasis{std::move(reason)}});
}

struct ElasticMode {
  double omega = 0.0;
  std::size_t index = 0;
};

std::expected<std::vector<AeroStrip>, WindError> build_strips(const model::Model& model, const model::ModelIndex& index,
                                                              const ModalResult& modes,
                                                              std::span<const ElasticMode> elastic,
                                                              const WindField& field, const Vec3& d) {
  const assembly::SupportFrames frames = assembly::support_frames(model, index);
  std::vector<AeroStrip> strips;
  for (const model::Bar& bar : model.bars) {
    const AeroSection* section = field.aero_for_bar(bar.id);
    if (section == nullptr) continue;
    const std::size_t i1 = *index.node(bar.n1);
    const std::size_t i2 = *index.node(bar.n2);
    const Vec3& p1 = model.nodes[i1].pos;
    const Vec3& p2 = model.nodes[i2].pos;
    const auto frame = elements::BarFrame::of_bar(p1, p2, bar);
    if (!frame) return std::unexpected(WindError{WindError::ZeroLengthBar{bar.id}});
    const double wy = dot(d, frame->y);
    const double wz = dot(d, frame->z);
    const double cross_wind = std::sqrt(wz * wz + wy * wy);
    if (cross_wind < min_cross_wind) continue;
    const double z = (p1.z + p2.z) * 0.5;
    const std::optional<double> u = field.profile.mean_velocity(z);
    if (!u) return std::unexpected(WindError{WindError::HeightOutOfRange{bar.id, z, field.profile.min_height(), true}});
    if (!(std::isfinite(*u) && *u > 0.0)) {
      return std::unexpected(WindError{WindError::WindPointInconsistent{
          format("bar {} mean wind speed must be finite and > 0 (got {})", bar.id, *u)}});
    }
    const Vec3 n{(wz * frame->z.x + wy * frame->y.x) / cross_wind, (wz * frame->z.y + wy * frame->y.y) / cross_wind,
                 (wz * frame->z.z + wy * frame->y.z) / cross_wind};
    const Vec3 t = cross(frame->x, n);
    // Two strips per bar, each over half its length. The profile's speed at mid height is only
    // checked: every evaluation sets all strips to the one speed under test (`at_speed`).
    const std::array<double, 2> at = detail::strip_positions();
    std::array<AeroStrip, 2> pair;
    pair.fill(AeroStrip{{}, {}, *u, section->b_ref, field.rho, frame->length / 2.0});
    for (const ElasticMode& em : elastic) {
      const std::vector<double>& phi = modes.modes[em.index].shape;
      const std::array<double, 6> a = detail::global_node_motion(phi, frames, i1);
      const std::array<double, 6> b = detail::global_node_motion(phi, frames, i2);
      for (std::size_t k = 0; k < 2; ++k) {
        const detail::StripMotion motion = detail::strip_motion(a, b, frame->x, t, frame->length, at[k]);
        pair[k].h.push_back(motion.h);
        pair[k].alpha.push_back(motion.alpha);
      }
    }
    std::ranges::move(pair, std::back_inserter(strips));
  }
  return strips;
}

// The modes the strips see, as positions among the n they read: a mode the strips do not see
// keeps its structural root, damped by zeta, and leaves the coupled problem, whose cost grows
// with the cube of its size.
std::vector<std::size_t> seen_modes(std::span<const AeroStrip> strips, std::size_t n) {
  std::vector<double> seen(n, 0.0);
  double most = 0.0;
  for (const AeroStrip& s : strips) {
    for (std::size_t k = 0; k < n; ++k) {
      seen[k] = std::max({seen[k], std::abs(s.h[k]), std::abs(s.alpha[k]) * s.b});
      most = std::max(most, seen[k]);
    }
  }
  std::vector<std::size_t> active;
  for (std::size_t k = 0; k < n; ++k) {
    if (seen[k] > idle_fraction * most) active.push_back(k);
  }
  return active;
}

// The strips reading the modes `active` only.
std::vector<AeroStrip> rows_of(std::span<const AeroStrip> strips, std::span<const std::size_t> active) {
  std::vector<AeroStrip> out;
  for (const AeroStrip& s : strips) {
    AeroStrip kept{{}, {}, s.u, s.b, s.rho, s.length};
    for (std::size_t k : active) {
      kept.h.push_back(s.h[k]);
      kept.alpha.push_back(s.alpha[k]);
    }
    out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace

void follow_flutter_branches(std::span<const AeroStrip> strips, const AeroDerivatives& derivs,
                             std::span<const double> omega_hat, double zeta, double q, double u,
                             std::span<FlutterBranch> branches) {
  detail::follow_grouped(strips, detail::group_strips(detail::at_speed(strips, u)), derivs, omega_hat, zeta, q, u,
                         branches);
}

std::expected<void, WindError> check_flutter_intervals(std::uint64_t n_intervals) {
  if (n_intervals < 1) return sweep_error("n_intervals must be >= 1");
  if (n_intervals > kMaxFlutterIntervals) {
    return sweep_error(format("n_intervals must be <= {} (got {})", kMaxFlutterIntervals, n_intervals));
  }
  return {};
}

std::expected<FlutterResult, WindError> flutter_speed(const model::Model& model, const ModalResult& modes,
                                                      const WindField& field, const AeroDerivatives& derivs,
                                                      double zeta, const FlutterSweep& sweep) {
  if (auto ok = tabulated_flutter_derivatives(derivs); !ok) return std::unexpected(ok.error());
  if (!(std::isfinite(sweep.u_min) && sweep.u_min > 0.0)) {
    return sweep_error(format("u_min must be finite and > 0 (got {})", sweep.u_min));
  }
  if (!(std::isfinite(sweep.u_max) && sweep.u_max > sweep.u_min)) {
    return sweep_error(
        format("u_max must be finite and > u_min (got u_max = {}, u_min = {})", sweep.u_max, sweep.u_min));
  }
  if (auto ok = check_flutter_intervals(sweep.n_intervals); !ok) return std::unexpected(ok.error());
  if (!(std::isfinite(zeta) && zeta > 0.0)) {
    return std::unexpected(
        WindError{WindError::BuffetingParameter{format("modal damping zeta must be finite and > 0 (got {})", zeta)}});
  }
  if (auto ok = validate_wind_field(field); !ok) return std::unexpected(ok.error());
  if (modes.modes.empty()) return basis_error("the modal basis is empty (run modal_analysis first)");
  auto index = model.validate();
  if (!index) return std::unexpected(WindError{WindError::ModelInvalid{index.error().message()}});
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) return std::unexpected(WindError{WindError::ModelInvalid{dofs.error().message()}});
  const std::size_t n_full = 6 * dofs->n_nodes;
  for (std::size_t m = 0; m < modes.modes.size(); ++m) {
    if (modes.modes[m].shape.size() != n_full) {
      return basis_error(
          format("mode {} shape has {} DOFs but the model has n_full = {}", m, modes.modes[m].shape.size(), n_full));
    }
  }
  std::vector<ElasticMode> elastic;
  for (std::size_t m = 0; m < modes.modes.size(); ++m) {
    const double omega = modes.modes[m].omega;
    if (omega > min_omega && omega != std::numeric_limits<double>::infinity()) elastic.push_back({omega, m});
  }
  if (elastic.empty()) {
    return basis_error(
        "no elastic modes (all rigid-body / non-finite) - the flutter eigenproblem has no restoring stiffness");
  }
  const Vec3 d = *field.unit_direction();
  auto all_strips = build_strips(model, *index, modes, elastic, field, d);
  if (!all_strips) return std::unexpected(all_strips.error());
  if (all_strips->empty()) return std::unexpected(WindError{WindError::NoAeroSection{}});

  const std::vector<std::size_t> active = seen_modes(*all_strips, elastic.size());
  if (active.empty()) return std::unexpected(WindError{WindError::NoFlutter{sweep.u_min, sweep.u_max}});
  std::vector<AeroStrip> strips = rows_of(*all_strips, active);

  double q = 0.0;
  for (std::size_t k : active) q = std::max(q, elastic[k].omega);
  std::vector<double> omega_hat;
  for (std::size_t k : active) omega_hat.push_back(elastic[k].omega / q);
  const StaticDivergence divergence = static_divergence(strips, derivs, omega_hat, q);
  if (!(divergence.u > sweep.u_min)) return std::unexpected(WindError{WindError::UnstableAtLowerBound{sweep.u_min}});
  const detail::PkSweep pk(std::move(strips), derivs, std::move(omega_hat), zeta, q);

  const auto follow = [&](std::span<FlutterBranch> set, double u) { pk.follow(set, u); };
  const auto state_roots = [&](double u, const std::vector<FlutterBranch>& reading) {
    return pk.state_roots(u, reading);
  };
  const detail::ReducedFrequencyKnots knots = detail::reduced_frequency_knots(derivs, pk.strips(), q);
  const double grid = (sweep.u_max - sweep.u_min) / static_cast<double>(sweep.n_intervals);
  const double shortest = std::ldexp(sweep.u_max - sweep.u_min, -max_step_splits);
  // The steps carry the branches from speed to speed; `steps.lo`, `steps.at_lo` are the last
  // step's start.
  detail::StepWalk steps{follow, state_roots, knots, pk.omega_hat().size(), detail::PkSweep::merged, shortest,
                         grid,   sweep.u_min, {}};

  std::vector<FlutterBranch> branches = detail::start_branches(pk, steps, sweep.u_min);
  // The sweep's first speed is judged on every root, as each step's end is.
  if (!detail::stable_at_lower_bound(pk, branches, sweep.u_min)) {
    return std::unexpected(WindError{WindError::UnstableAtLowerBound{sweep.u_min}});
  }
  // The sweep's speeds bound the steps; every step's end is judged, so the bracket does not
  // depend on them.
  const double last = divergence.u * (1.0 - short_of_divergence);
  double u = sweep.u_min;
  steps.lo = u;
  steps.at_lo = branches;
  detail::StepJudge judge{pk, steps, {u}, {}, {}};
  const detail::JudgeStep judged = judge;
  steps.h = grid;
  for (std::uint64_t j = 1; j <= sweep.n_intervals && u < last; ++j) {
    const double target = std::min(static_cast<double>(j) * grid + sweep.u_min, last);
    if (!steps.walk(u, branches, target, grid, &judged)) continue;
    const std::optional<detail::Crossing> crossing = detail::first_crossing(pk, steps, judge, u, branches);
    if (!crossing) return std::unexpected(WindError{WindError::UnstableAtLowerBound{sweep.u_min}});
    const FlutterBranch& root = crossing->root;
    FlutterResult out;
    out.u_cr = crossing->u;
    out.omega = q * root.root.imag();
    // The root names its mode by its own shape at the reported speed, whichever branch reached it
    // and however the steps fell: the mode carrying the most of its strain energy.
    out.mode = elastic[active[pk.own_mode(root)]].index;
    const double modulus = std::abs(root.root);
    out.damping_ratio = modulus > 0.0 ? -root.root.real() / modulus : 0.0;
    out.freq = out.omega / kTwoPi;
    return out;
  }
  if (!(divergence.u <= sweep.u_max)) return std::unexpected(WindError{WindError::NoFlutter{sweep.u_min, sweep.u_max}});
  FlutterResult out;
  out.u_cr = divergence.u;
  out.mode = elastic[active[divergence.mode]].index;
  out.instability = Instability::Divergence;
  return out;
}

}  // namespace ksn::analysis
