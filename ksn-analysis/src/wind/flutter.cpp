// Flutter: checks, aerodynamic strips, the p-k branches of a speed followed side by side on the
// pool, the speed sweep and the bisection of the first unstable step.
#include "ksn/analysis/flutter.hpp"

#include "branch_tracking.hpp"
#include "mode_motion.hpp"
#include "pk_census.hpp"
#include "pk_root.hpp"
#include "still_air.hpp"
#include "strip_groups.hpp"
#include "strip_points.hpp"
#include "sweep_steps.hpp"
#include "sweep_guards.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::analysis {

namespace {

using model::Vec3;
using text::format;

constexpr double min_omega = 1e-9;
constexpr double min_cross_wind = 1e-12;
constexpr int max_bisections = 80;
constexpr double min_trial_fraction = 1e-3;
// A mode whose heave and twist at every strip stay below this fraction of the largest mode's
// is one the strips do not see.
constexpr double idle_fraction = 1e-9;
// Two branches whose roots meet closer than this (relative) have lost one of the roots.
constexpr double merge_tolerance = 1e-7;
// Steps are no shorter than the sweep's range over 2 to this power.
constexpr int max_step_splits = 16;
// The lowest mode's reduced frequency at which the branches start, from the modes in still air.
constexpr double start_reduced_frequency = 100.0;
// The sweep's last speed short of a divergence, relative to it: the branch that goes static
// keeps a root of finite frequency there, and a flutter between it and the divergence is
// reported as the divergence, within this fraction of the speed.
constexpr double short_of_divergence = 1e-6;

// Crossing speeds this close (relative) are one speed to within the bisection's rounding.
constexpr double same_crossing = 1e-8;

// The root's strain energy in mode i, as its square root: omega_hat times the modal amplitude.
double modal_energy_root(const FlutterBranch& b, std::span<const double> omega_hat, std::size_t i) {
  return omega_hat[i] * std::abs(b.shape[i]);
}

// The root's strain energy in the branch's own mode (its square root), 0 without a shape.
double own_energy(const FlutterBranch& b, std::span<const double> omega_hat) {
  return b.mode < b.shape.size() ? modal_energy_root(b, omega_hat, b.mode) : 0.0;
}

// Which of the branches that turned undamped names the instability: the one crossing first.
// Branches whose roots close in near flutter may both settle on the one root that goes
// unstable; they then cross at one speed to within rounding and their order would name it,
// so among those the branch whose own mode carries the most of the root's strain energy
// (omega_hat times its modal amplitude) is taken, the lower mode on an exact tie.
std::size_t unstable_branch(const std::vector<FlutterBranch>& crossed, const std::vector<double>& crossings,
                            double first, std::span<const double> omega_hat) {
  const auto energy = [&](const FlutterBranch& b) { return own_energy(b, omega_hat); };
  std::size_t pick = crossed.size();
  for (std::size_t k = 0; k < crossed.size(); ++k) {
    if (!(crossings[k] <= first * (1.0 + same_crossing))) continue;
    if (pick == crossed.size() || energy(crossed[k]) > energy(crossed[pick]) ||
        (energy(crossed[k]) == energy(crossed[pick]) && crossed[k].mode < crossed[pick].mode)) {
      pick = k;
    }
  }
  return pick;
}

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

std::expected<std::vector<AeroStrip>, WindError> build_strips(const model::Model& model,
                                                              const model::ModelIndex& index,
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

std::vector<AeroStrip> at_speed(std::span<const AeroStrip> strips, double u) {
  std::vector<AeroStrip> out(strips.begin(), strips.end());
  for (AeroStrip& s : out) s.u = u;
  return out;
}

// `follow_flutter_branches` given the groups of the strips at a common speed, which are the
// same at every speed.
void follow_grouped(std::span<const AeroStrip> strips, const detail::StripGroups& groups,
                    const AeroDerivatives& derivs, std::span<const double> omega_hat, double zeta, double q, double u,
                    std::span<FlutterBranch> branches) {
  const std::vector<AeroStrip> moved = at_speed(strips, u);
  // The matrices hold only at the frequency they are built for; a root at or below this one
  // (a static divergence) is read there, where the aerodynamic stiffness has its finite limit.
  double floor = omega_hat.empty() ? 0.0 : omega_hat[0];
  for (double o : omega_hat) floor = std::min(floor, o);
  floor *= min_trial_fraction;
  // The caller's own poll: only its thread asks the check, the workers read what it saw.
  poll_interrupt();
  detail::FrozenSpectra spectra;
  const auto follow = [&](std::size_t k) {
    return detail::follow_pk_branch(moved, groups, derivs, omega_hat, zeta, q, floor, spectra, branches[k]);
  };
  std::vector<FlutterBranch> followed = pool::par_map(branches.size(), 1, follow);
  std::ranges::move(followed, branches.begin());
}

}  // namespace

void follow_flutter_branches(std::span<const AeroStrip> strips, const AeroDerivatives& derivs,
                             std::span<const double> omega_hat, double zeta, double q, double u,
                             std::span<FlutterBranch> branches) {
  follow_grouped(strips, detail::group_strips(at_speed(strips, u)), derivs, omega_hat, zeta, q, u, branches);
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
    return std::unexpected(WindError{
        WindError::BuffetingParameter{format("modal damping zeta must be finite and > 0 (got {})", zeta)}});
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
      return basis_error(format("mode {} shape has {} DOFs but the model has n_full = {}", m,
                                modes.modes[m].shape.size(), n_full));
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

  // A mode the strips do not see keeps its structural root, damped by zeta: it leaves the
  // coupled problem, whose cost grows with the cube of its size.
  std::vector<double> seen(elastic.size(), 0.0);
  double most = 0.0;
  for (const AeroStrip& s : *all_strips) {
    for (std::size_t k = 0; k < elastic.size(); ++k) {
      seen[k] = std::max({seen[k], std::abs(s.h[k]), std::abs(s.alpha[k]) * s.b});
      most = std::max(most, seen[k]);
    }
  }
  std::vector<std::size_t> active;
  for (std::size_t k = 0; k < elastic.size(); ++k) {
    if (seen[k] > idle_fraction * most) active.push_back(k);
  }
  if (active.empty()) return std::unexpected(WindError{WindError::NoFlutter{sweep.u_min, sweep.u_max}});
  std::vector<AeroStrip> strips;
  for (const AeroStrip& s : *all_strips) {
    AeroStrip kept{{}, {}, s.u, s.b, s.rho, s.length};
    for (std::size_t k : active) {
      kept.h.push_back(s.h[k]);
      kept.alpha.push_back(s.alpha[k]);
    }
    strips.push_back(std::move(kept));
  }

  double q = 0.0;
  for (std::size_t k : active) q = std::max(q, elastic[k].omega);
  std::vector<double> omega_hat;
  for (std::size_t k : active) omega_hat.push_back(elastic[k].omega / q);
  // The lowest mode's normalised frequency; the highest is 1.
  const double lowest_mode = *std::ranges::min_element(omega_hat);
  const StaticDivergence divergence = static_divergence(strips, derivs, omega_hat, q);
  if (!(divergence.u > sweep.u_min)) return std::unexpected(WindError{WindError::UnstableAtLowerBound{sweep.u_min}});
  std::vector<FlutterBranch> branches;
  for (std::size_t k = 0; k < omega_hat.size(); ++k) {
    const double o = omega_hat[k];
    branches.push_back({k, {-zeta * o, o * std::sqrt(std::max(1.0 - zeta * zeta, 0.0))}, false, {}});
  }
  // Which strips share their aerodynamics is found once: it does not change with the speed.
  const detail::StripGroups groups = detail::group_strips(at_speed(strips, sweep.u_min));
  const auto follow = [&](std::span<FlutterBranch> set, double u) {
    follow_grouped(strips, groups, derivs, omega_hat, zeta, q, u, set);
  };
  const auto damped = [](const FlutterBranch& b) { return b.root.real() < 0.0; };

  const auto meet = [](const FlutterBranch& a, const FlutterBranch& b) {
    return detail::same_root(b, a, merge_tolerance);
  };

  const detail::ReducedFrequencyKnots knots = detail::reduced_frequency_knots(derivs, strips, q);
  const double grid = (sweep.u_max - sweep.u_min) / static_cast<double>(sweep.n_intervals);
  const double shortest = std::ldexp(sweep.u_max - sweep.u_min, -max_step_splits);
  // The roots of the state matrix at speed u, its matrices taken at the frequency of the least
  // damped of `reading`'s branches, where the roots that matter most are read at their own.
  const double lowest_frequency = min_trial_fraction * lowest_mode;
  const auto state_roots = [&](double u, const std::vector<FlutterBranch>& reading) {
    const auto ratio = [](const FlutterBranch& b) { return -b.root.real() / std::abs(b.root); };
    const FlutterBranch& least = *std::ranges::min_element(reading, {}, ratio);
    const double w = std::max(least.root.imag(), lowest_frequency);
    const FlutterMatrices mats =
        detail::grouped_modal_matrices(at_speed(strips, u), groups, derivs, omega_hat, zeta, q, w);
    return detail::FrozenRoots{w, state_matrix_roots(mats.k, mats.c)};
  };
  using detail::StateRoots;
  // The steps carry the branches from speed to speed; `steps.lo`, `steps.at_lo` are the last
  // step's start.
  detail::StepWalk steps{follow, state_roots, knots, omega_hat.size(), merge_tolerance, shortest,
                         grid, sweep.u_min, {}};

  // The position of the mode carrying the most of a branch's strain energy, else the mode
  // nearest its frequency.
  const auto own_mode = [&](const FlutterBranch& b) {
    std::size_t pick = 0;
    for (std::size_t i = 1; i < omega_hat.size(); ++i) {
      const bool better = b.shape.size() == omega_hat.size()
                              ? modal_energy_root(b, omega_hat, i) > modal_energy_root(b, omega_hat, pick)
                              : std::abs(omega_hat[i] - b.root.imag()) < std::abs(omega_hat[pick] - b.root.imag());
      if (better) pick = i;
    }
    return pick;
  };
  // Roots of the state matrix settled at speed u, each a branch of its own at the frequency it
  // settles to, started from its shape where it was read (`frozen_root_start`), named by its shape.
  const auto settle_at = [&](double u) {
    return [&, u](std::span<const detail::FrozenRoot> candidates) {
      const std::vector<AeroStrip> moved = at_speed(strips, u);
      const auto start = [&](std::size_t k) {
        const FlutterBranch read{0, candidates[k].root, false, {}};
        return detail::frozen_root_start(moved, groups, derivs, omega_hat, zeta, q, lowest_frequency, candidates[k],
                                         own_mode(read));
      };
      poll_interrupt();
      std::vector<FlutterBranch> found = pool::par_map(candidates.size(), 1, start);
      follow(found, u);
      for (FlutterBranch& b : found) b.mode = own_mode(b);
      return found;
    };
  };
  // The p-k roots at speed u that no branch of `set` holds, from the state matrix's `roots`
  // there (`state_roots` read at `reading` where not given). Two branches that took one root
  // leave such a root unfollowed (the one risen from the real axis among them); where none did,
  // every root is claimed and the matrix is not solved. Where no image settles to a lost root but
  // one settled onto a root two branches share, the partner beside that root is sought there.
  const auto lost_roots = [&](double u, const std::vector<FlutterBranch>& set, const std::vector<FlutterBranch>& reading,
                              StateRoots roots) -> std::vector<FlutterBranch> {
    if (detail::every_root_claimed(set, omega_hat.size(), merge_tolerance)) return {};
    if (!roots) roots = state_roots(u, reading);
    // What the images settled to, kept and discarded alike.
    std::vector<FlutterBranch> settled;
    const auto settle = [&](std::span<const detail::FrozenRoot> images) {
      std::vector<FlutterBranch> out = settle_at(u)(images);
      settled.insert(settled.end(), out.begin(), out.end());
      return out;
    };
    std::vector<FlutterBranch> lost = detail::lost_roots(*roots, set, merge_tolerance, settle);
    if (!lost.empty()) return lost;
    const auto read_at = [&](const FlutterBranch& b) { return state_roots(u, {b}); };
    return detail::shared_partner(set, settled, merge_tolerance, read_at, settle_at(u));
  };
  // A lost root still damped is followed from here on: by one of the two branches that share the
  // root nearest it, the one whose own mode carries the less of that root's strain energy (the
  // later on a tie), else as a branch of its own. The pair sharing a root is what marks where a
  // root went missing: taken from another pair, the lost root it stands for would be marked nowhere.
  const auto energy = [&](const FlutterBranch& b) { return own_energy(b, omega_hat); };
  const auto adopt = [&](std::vector<FlutterBranch>& set, FlutterBranch found) {
    std::size_t slot = set.size();
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t j = 1; j < set.size(); ++j) {
      for (std::size_t i = 0; i < j; ++i) {
        if (!meet(set[i], set[j])) continue;
        const double d = std::abs(set[i].root - found.root);
        if (d < nearest) {
          nearest = d;
          slot = energy(set[j]) > energy(set[i]) ? i : j;
        }
      }
    }
    if (slot < set.size()) {
      set[slot] = std::move(found);
    } else {
      set.push_back(std::move(found));
    }
  };

  // Still air adds its mass and little else where the lowest mode's reduced frequency is high:
  // the branches start there from the modes in still air (`still_air_branches`: a light mode's
  // root lies far below its structural one; the structural roots where the air's mass is none a
  // mass has), reached in one step, a branch that lands on a root an earlier branch holds
  // starting again from the free root nearest its start, and are followed from there to the
  // sweep's first speed.
  double narrowest = std::numeric_limits<double>::infinity();
  for (const AeroStrip& s : strips) narrowest = std::min(narrowest, s.b);
  const double start = std::min(sweep.u_min, narrowest * q * lowest_mode / start_reduced_frequency);
  const std::vector<AeroStrip> at_start = at_speed(strips, start);
  std::vector<FlutterBranch> still = detail::still_air_branches(at_start, groups, derivs, omega_hat, zeta, q);
  const bool in_still_air = !still.empty();
  if (in_still_air) {
    for (FlutterBranch& b : still) b.mode = own_mode(b);
    branches = std::move(still);
  }
  const std::vector<FlutterBranch> started = branches;
  follow(branches, start);
  for (std::size_t j = 1; j < branches.size(); ++j) {
    bool taken = false;
    bool twin = false;
    for (std::size_t i = 0; i < j && !taken; ++i) {
      taken = meet(branches[i], branches[j]);
      twin = taken && detail::meets(started[i].root, started[j].root, merge_tolerance);
    }
    if (!taken) continue;
    // Twin modes start on one value, a double root the air splits to rounding only, and settle
    // on the one shape nearest the shift. The later takes its still-air shape's part across the
    // shapes held at that value, the second root's there; where none is left, the sweep's first
    // speed seeks the second root beside the first. A free root elsewhere is another mode's.
    if (twin && in_still_air) {
      std::vector<std::complex<double>> apart = detail::apart_shape(
          started[j].shape, branches[j].root, std::span<const FlutterBranch>(branches.data(), j), merge_tolerance);
      if (!apart.empty()) branches[j].shape = std::move(apart);
      continue;
    }
    const std::complex<double> from = started[j].root;
    const FlutterMatrices mats =
        detail::grouped_modal_matrices(at_start, groups, derivs, omega_hat, zeta, q, from.imag());
    const std::vector<std::complex<double>> roots = state_matrix_roots(mats.k, mats.c);
    const std::complex<double>* pick = nullptr;
    for (const auto& r : roots) {
      if (!(r.imag() > 0.0) || !std::isfinite(r.real())) continue;
      const FlutterBranch candidate{j, r, false, {}};
      if (std::ranges::any_of(branches, [&](const FlutterBranch& b) { return meet(b, candidate); })) continue;
      if (pick == nullptr || std::abs(r - from) < std::abs(*pick - from)) pick = &r;
    }
    if (pick == nullptr) continue;
    branches[j] = detail::frozen_root_start(at_start, groups, derivs, omega_hat, zeta, q, lowest_frequency,
                                            {*pick, from.imag()}, branches[j].mode);
    follow(std::span<FlutterBranch>(&branches[j], 1), start);
  }
  if (start < sweep.u_min) {
    double u = start;
    steps.h = sweep.u_min - start;
    steps.walk(u, branches, sweep.u_min, std::numeric_limits<double>::infinity(), nullptr);
  }
  // The sweep's first speed is judged on every root, as each step's end is.
  if (!std::ranges::all_of(branches, damped)) {
    return std::unexpected(WindError{WindError::UnstableAtLowerBound{sweep.u_min}});
  }
  for (FlutterBranch& found : lost_roots(sweep.u_min, branches, branches, std::nullopt)) {
    if (!damped(found)) return std::unexpected(WindError{WindError::UnstableAtLowerBound{sweep.u_min}});
    adopt(branches, std::move(found));
  }
  // The branches reach the roots continued from those they started on; a fold of the roots over the
  // speed may open others, unstable already, that only a census of the band the modes span finds.
  {
    const auto settle = settle_at(sweep.u_min);
    const std::vector<AeroStrip> moved = at_speed(strips, sweep.u_min);
    const std::vector<std::complex<double>> held = detail::distinct_roots(branches, merge_tolerance);
    for (FlutterBranch& found :
         detail::pk_census(moved, groups, derivs, omega_hat, zeta, q, lowest_mode, 1.0, merge_tolerance, held, settle)) {
      if (detail::held(found, branches, merge_tolerance)) continue;
      if (!damped(found)) return std::unexpected(WindError{WindError::UnstableAtLowerBound{sweep.u_min}});
      adopt(branches, std::move(found));
    }
  }
  // The sweep's speeds bound the steps; every step's end is judged, so the bracket does not
  // depend on them.
  const double last = divergence.u * (1.0 - short_of_divergence);
  double u = sweep.u_min;
  double hi = 0.0;
  steps.lo = u;
  steps.at_lo = branches;
  std::vector<FlutterBranch> at_hi;
  // Every step's end, and the roots no branch held that are undamped at the last one.
  std::vector<double> ends{u};
  std::vector<FlutterBranch> lost_undamped;
  // The undamped p-k roots over the band at speed u that neither `set` nor a lost root holds: a
  // fold of the roots over the speed opens roots that no branch follows and that the state
  // matrix at one frequency does not show.
  const auto undamped_elsewhere = [&](double at, const std::vector<FlutterBranch>& set) {
    std::vector<std::complex<double>> held = detail::distinct_roots(set, merge_tolerance);
    for (const FlutterBranch& b : lost_undamped) held.push_back(b.root);
    // The band stretched to the held roots, which the air may carry past the modes' own: a held
    // root outside it cannot vouch for a path of the grid.
    double lo = lowest_mode;
    double hi = 1.0;
    for (const std::complex<double>& h : held) {
      if (!(h.imag() > 0.0)) continue;
      lo = std::min(lo, h.imag());
      hi = std::max(hi, h.imag());
    }
    const auto settle = settle_at(at);
    return detail::pk_census_undamped(at_speed(strips, at), groups, derivs, omega_hat, zeta, q, lo, hi, merge_tolerance,
                                      held, settle);
  };
  // The undamped roots the census found at the last end judged.
  std::vector<FlutterBranch> census_undamped;
  // The step's start (`at_lo`) gives the frequency its state matrix is read at.
  const auto judge = [&](double at, std::vector<FlutterBranch>& set, StateRoots roots) {
    ends.push_back(at);
    bool unstable = !std::ranges::all_of(set, damped);
    for (FlutterBranch& found : lost_roots(at, set, steps.at_lo, std::move(roots))) {
      if (damped(found)) {
        adopt(set, std::move(found));
      } else {
        lost_undamped.push_back(std::move(found));
        unstable = true;
      }
    }
    census_undamped = undamped_elsewhere(at, set);
    return unstable || !census_undamped.empty();
  };
  const detail::JudgeStep judged = judge;
  steps.h = grid;
  for (std::uint64_t j = 1; j <= sweep.n_intervals && u < last; ++j) {
    const double target = std::min(static_cast<double>(j) * grid + sweep.u_min, last);
    if (steps.walk(u, branches, target, grid, &judged)) {
      hi = u;
      at_hi = std::move(branches);
      break;
    }
  }
  if (at_hi.empty()) {
    if (!(divergence.u <= sweep.u_max)) {
      return std::unexpected(WindError{WindError::NoFlutter{sweep.u_min, sweep.u_max}});
    }
    FlutterResult out;
    out.u_cr = divergence.u;
    out.mode = elastic[active[divergence.mode]].index;
    out.instability = Instability::Divergence;
    return out;
  }

  // Each cluster of branches (one branch, or roots close together that may trade places) with a
  // root undamped at the step's end is followed alone to where one of its roots turns undamped;
  // the first such speed is the critical one.
  std::vector<FlutterBranch> crossed;
  std::vector<double> crossings;
  using Cluster = std::vector<FlutterBranch>;
  const auto all_damped = [&](const Cluster& c) { return std::ranges::all_of(c, damped); };
  const auto bisect = [&](double b_lo, double b_hi, Cluster low, Cluster high) {
    for (int i = 0; i < max_bisections; ++i) {
      const double mid = (b_hi + b_lo) * 0.5;
      if (b_lo >= mid || mid >= b_hi) break;
      Cluster trial = low;
      follow(trial, mid);
      if (all_damped(trial)) {
        b_lo = mid;
        low = std::move(trial);
      } else {
        b_hi = mid;
        high = std::move(trial);
      }
    }
    // The root that turned: the least damped of the cluster's at the crossing.
    const auto turned = std::ranges::max_element(high, {}, [](const FlutterBranch& b) { return b.root.real(); });
    crossed.push_back(std::move(*turned));
    crossings.push_back(b_hi);
  };
  {
    const std::vector<FlutterBranch>& at_lo = steps.at_lo;
    const std::size_t n = std::min(at_hi.size(), at_lo.size());
    const std::vector<std::size_t> labels = detail::clusters(std::span<const FlutterBranch>(at_lo).first(n), merge_tolerance);
    for (std::size_t k = 0; k < n; ++k) {
      if (labels[k] != k) continue;
      Cluster low;
      Cluster high;
      for (std::size_t j = k; j < n; ++j) {
        if (labels[j] != k) continue;
        low.push_back(at_lo[j]);
        high.push_back(at_hi[j]);
      }
      if (!all_damped(high)) bisect(steps.lo, hi, std::move(low), std::move(high));
    }
  }
  // A root the census found undamped may have been opened by a fold within the step, where no
  // root at its start continues to it: the step is bisected on every root, the branches followed
  // from its start and the census over the band at each speed tried.
  if (!census_undamped.empty()) {
    double b_lo = steps.lo;
    double b_hi = hi;
    std::vector<FlutterBranch> low = steps.at_lo;
    std::vector<FlutterBranch> turned = std::move(census_undamped);
    for (int i = 0; i < max_bisections; ++i) {
      const double mid = (b_hi + b_lo) * 0.5;
      if (b_lo >= mid || mid >= b_hi) break;
      std::vector<FlutterBranch> trial = low;
      follow(trial, mid);
      std::vector<FlutterBranch> found;
      if (all_damped(trial)) found = undamped_elsewhere(mid, trial);
      if (all_damped(trial) && found.empty()) {
        b_lo = mid;
        low = std::move(trial);
      } else {
        b_hi = mid;
        turned = found.empty() ? std::move(trial) : std::move(found);
      }
    }
    crossed.push_back(std::move(*std::ranges::max_element(turned, {}, [](const FlutterBranch& b) { return b.root.real(); })));
    crossings.push_back(b_hi);
  }
  // A root no branch held is traced back alone through the steps' ends to the last at which it
  // was damped, and bisected there.
  for (const FlutterBranch& found : lost_undamped) {
    FlutterBranch high = found;
    bool traced = false;
    for (std::size_t i = ends.size() - 1; i-- > 0 && !traced;) {
      FlutterBranch low = high;
      follow(std::span<FlutterBranch>(&low, 1), ends[i]);
      if (damped(low)) {
        bisect(ends[i], ends[i + 1], {std::move(low)}, {std::move(high)});
        traced = true;
      } else {
        high = std::move(low);
      }
    }
    if (!traced) return std::unexpected(WindError{WindError::UnstableAtLowerBound{sweep.u_min}});
  }
  FlutterResult out;
  out.u_cr = *std::ranges::min_element(crossings);
  const FlutterBranch& high = crossed[unstable_branch(crossed, crossings, out.u_cr, omega_hat)];
  out.omega = q * high.root.imag();
  // The root names its mode by its own shape at the reported speed, whichever branch reached it
  // and however the steps fell: the mode carrying the most of its strain energy.
  out.mode = elastic[active[own_mode(high)]].index;
  const double modulus = std::abs(high.root);
  out.damping_ratio = modulus > 0.0 ? -high.root.real() / modulus : 0.0;
  out.freq = out.omega / kTwoPi;
  return out;
}

}  // namespace ksn::analysis
