// The loop gives each heated bar the stiffness of its section at one abscissa, so the frame
// settles whatever the forces elsewhere along the bar: a beam cut at its mid-span node reads
// its bars short of the peak moment and converges above its hot capacity. Each bar's section is
// therefore solved again, with the same hot laws and temperatures, for the forces at its ends
// and where its moments peak; forces no admissible state carries are the member's failure. A
// restrained end beyond its section is hinged at its capacity instead, and the member fails
// only where the span then cannot carry the load.
#include "fire_section_capacity.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "ksn/analysis/static_solve.hpp"
#include "ksn/fiber/linalg.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fire::detail {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>;

// A resolved state meets its forces within this share of their scale, or as closely as the
// loop's own state met its forces.
constexpr double kTolerance = 1e-6;
constexpr std::size_t kNewtonSteps = 60;
// A fibre on a plateau or a descending branch stiffens the Newton matrix by this share of its
// initial modulus. A flange all on its plateau leaves the tangent singular about the web's axis
// though no force acts about it, and the initial rigidities instead crawl up the plateau a few
// per cent per step, stopping short of the plastic moment; the floor keeps the step the
// tangent's where fibres still carry an increment.
constexpr double kTangentFloor = 1e-6;
constexpr std::size_t kBacktracks = 30;
// The continuation towards forces a direct solve misses: steps of the way down to this share
// of it, and at most this many solves.
constexpr double kShortestStep = 1.0 / 1024.0;
constexpr std::size_t kContinuationSolves = 64;
// Shear samples along a bar between which a change of sign marks a moment peak.
constexpr int kShearSamples = 32;

// One bar's hot section, its strain planes (ε, dε/dy, dε/dz) and resultants (N, Σσ·A·y, Σσ·A·z)
// about the bar axis, where the frame's forces act, with its fibres' positions, areas,
// free thermal strains and admissible strains laid out once for the solves.
struct HotSection {
  const PreparedFireBar& p;
  double eps_dead = 0.0;
  std::vector<double> y, z, area, eps_th, lo, hi;
  /// The smallest modulus each fibre brings to a Newton matrix (`kTangentFloor` of its initial).
  std::vector<double> least;
  /// The rigidities at the fibres' initial moduli: the step when the tangent is singular.
  std::optional<fiber::Lu3> initial;
  /// The rigidities at the converged state's secant moduli: the first guess of a plane.
  std::optional<fiber::Lu3> secant;
  /// The smallest scale of each resultant: that of a strain of 1e-3 at the initial moduli.
  Vec3 floor{};
  /// The misfit of each resultant the loop accepted in the converged state: a state carries
  /// forces it meets as closely (a section on its plateaus meets them no closer).
  Vec3 accepted{};
};

// Adds w·g·gᵀ to a symmetric 3 × 3 matrix.
void add_outer(Mat3& k, double w, const Vec3& g) {
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) k[i * 3 + j] += w * g[i] * g[j];
  }
}

HotSection hot_section(const PreparedFireBar& p, const FireBarState& state, double n, const NewtonOptions& o) {
  HotSection s{p, o.eps_dead, {}, {}, {}, {}, {}, {}, {}, std::nullopt, std::nullopt, {}, {}};
  const std::size_t nc = p.concrete_count();
  Mat3 k0{};
  Mat3 ks{};
  double s_eps = 1e-12, ly = 1e-12, lz = 1e-12;
  for (std::size_t f = 0; f < p.fiber_count(); ++f) {
    const bool concrete = f < nc;
    const std::size_t r = f - nc;
    const Vec3 g{1.0, concrete ? p.fiber_y[f] : p.rebar_y[r], concrete ? p.fiber_z[f] : p.rebar_z[r]};
    const double area = concrete ? p.fiber_area[f] : p.rebar_area[r];
    const double eps_th = concrete ? p.fiber_eps_th[f] : p.rebar_eps_th[r];
    const auto [lo, hi] = admissible_strains(p, f);
    s.y.push_back(g[1]);
    s.z.push_back(g[2]);
    s.area.push_back(area);
    s.eps_th.push_back(eps_th);
    s.lo.push_back(lo);
    s.hi.push_back(hi);
    const double e0 = initial_modulus(p, f);
    s.least.push_back(kTangentFloor * e0);
    add_outer(k0, e0 * area, g);
    add_outer(ks, (concrete ? state.fiber_modulus[f] : state.steel_modulus[r]) * area, g);
    for (std::size_t i = 0; i < 3; ++i) s.floor[i] += 1e-3 * e0 * area * std::abs(g[i]);
    const double eps = concrete ? state.fiber_strain[f] : state.steel_strain[r];
    s_eps = std::max({s_eps, std::abs(eps), std::abs(eps_th)});
    ly = std::max(ly, std::abs(g[1]));
    lz = std::max(lz, std::abs(g[2]));
  }
  s.initial = fiber::lu_factor<3>(k0);
  s.secant = fiber::lu_factor<3>(ks);
  const double tol = o.tol_force * (s_eps * state.section.es + std::abs(n) + std::abs(state.n));
  s.accepted = {tol, tol * ly, tol * lz};
  return s;
}

struct Response {
  Vec3 resultants{};
  Mat3 tangent{};
  bool admissible = true;
};

Response respond(const HotSection& s, const Vec3& plane) {
  Response out;
  double n = 0.0, mz = 0.0, my = 0.0, kn = 0.0, kny = 0.0, knz = 0.0, kyy = 0.0, kyz = 0.0, kzz = 0.0;
  for (std::size_t f = 0; f < s.area.size(); ++f) {
    const double y = s.y[f];
    const double z = s.z[f];
    const double mechanical = plane[0] + plane[1] * y + plane[2] * z - s.eps_th[f];
    out.admissible = out.admissible && mechanical >= s.lo[f] && mechanical <= s.hi[f];
    const FibreState st = fibre_state(s.p, f, mechanical, s.eps_dead);
    const double force = st.stress * s.area[f];
    n += force;
    mz += force * y;
    my += force * z;
    const double k = std::max(st.tangent, s.least[f]) * s.area[f];
    kn += k;
    kny += k * y;
    knz += k * z;
    kyy += k * y * y;
    kyz += k * y * z;
    kzz += k * z * z;
  }
  out.resultants = {n, mz, my};
  out.tangent = {kn, kny, knz, kny, kyy, kyz, knz, kyz, kzz};
  return out;
}

// Newton steps on the section's tangent (floored fibre by fibre; its initial rigidities where it
// does not lower the misfit) with halving backtracks, from `plane` to the plane whose resultants
// are `target`: that plane when every fibre lies within its admissible strains there.
std::optional<Vec3> carry(const HotSection& s, const Vec3& target, Vec3 plane) {
  Vec3 scale{};
  for (std::size_t i = 0; i < 3; ++i) scale[i] = std::max({std::abs(target[i]), s.floor[i], 1e-300});
  const auto misfit = [&](const Vec3& r) {
    double worst = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
      const double m = std::abs(target[i] - r[i]) / std::max(kTolerance * scale[i], s.accepted[i]);
      worst = std::isnan(m) ? std::numeric_limits<double>::infinity() : std::max(worst, m);
    }
    return worst;
  };
  Response now = respond(s, plane);
  double e = misfit(now.resultants);
  for (std::size_t step = 0; step < kNewtonSteps; ++step) {
    poll_interrupt();
    if (e <= 1.0) break;
    const Vec3 residual{target[0] - now.resultants[0], target[1] - now.resultants[1], target[2] - now.resultants[2]};
    const std::array<std::optional<fiber::Lu3>, 2> matrices{fiber::lu_factor<3>(now.tangent), s.initial};
    bool moved = false;
    for (const auto& m : matrices) {
      if (!m || moved) continue;
      const Vec3 d = fiber::lu_solve<3>(*m, residual);
      double factor = 1.0;
      for (std::size_t t = 0; t < kBacktracks && !moved; ++t, factor /= 2.0) {
        const Vec3 trial{plane[0] + factor * d[0], plane[1] + factor * d[1], plane[2] + factor * d[2]};
        Response r = respond(s, trial);
        const double et = misfit(r.resultants);
        if (et < e) {
          plane = trial;
          now = std::move(r);
          e = et;
          moved = true;
        }
      }
    }
    if (!moved) return std::nullopt;
  }
  if (!(e <= 1.0) || !now.admissible) return std::nullopt;
  return plane;
}

Vec3 between(const Vec3& a, const Vec3& b, double t) {
  return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
}

// The continuation from `plane`, which carries `from`, along the straight way to `to` in steps
// halved down to `kShortestStep` of it: the share of the way it reaches and the plane there.
std::pair<double, Vec3> walk(const HotSection& s, const Vec3& from, Vec3 plane, const Vec3& to) {
  double reached = 0.0;
  double step = 0.5;
  for (std::size_t solve = 0; solve < kContinuationSolves && step >= kShortestStep && reached < 1.0; ++solve) {
    const double next = std::min(1.0, reached + step);
    if (const auto found = carry(s, between(from, to, next), plane)) {
      reached = next;
      plane = *found;
    } else {
      step /= 2.0;
    }
  }
  return {reached, plane};
}

// When the section does not carry `target`, the most of it that it carries on the straight way
// to it from `from`; none when it carries `target`. `start` is an admissible plane that carries
// `read`: where `from` is other forces, the way first leads from `read` to them, so that the way
// to `target` starts from a plane that carries `from` (a plane near another capacity, read on
// its plateaus, leads Newton's steps nowhere). When the section does not carry `from`, the most
// it carries on the way to it.
std::optional<Vec3> short_of(const HotSection& s, const Vec3& read, const Vec3& start, const Vec3& from,
                             const Vec3& target) {
  Vec3 guess = start;
  if (s.secant) {
    const Vec3 d = fiber::lu_solve<3>(*s.secant, {target[0] - read[0], target[1] - read[1], target[2] - read[2]});
    guess = {start[0] + d[0], start[1] + d[1], start[2] + d[2]};
  }
  if (carry(s, target, guess)) return std::nullopt;
  Vec3 plane = start;
  if (from != read) {
    const auto [reached, there] = walk(s, read, start, from);
    if (reached < 1.0) return between(read, from, reached);
    plane = there;
  }
  const double reached = walk(s, from, plane, target).first;
  if (reached == 1.0) return std::nullopt;
  return between(from, target, reached);
}

// Where the shear `comp` changes sign along the bar, found by bisection between samples: the
// peaks of the moment it is the slope of.
void shear_zeros(const analysis::BarForces& bar, analysis::ForceComponent comp, std::vector<double>& out) {
  const auto sign = [&](double xi) {
    const double v = bar.force_at(comp, xi);
    return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
  };
  double last_x = 0.0;
  int last = sign(0.0);
  for (int i = 1; i <= kShearSamples; ++i) {
    const double x = static_cast<double>(i) / kShearSamples;
    const int now = sign(x);
    if (now == 0) continue;
    if (last != 0 && now != last) {
      // A shear of 0 at the midpoint is itself the peak (a stretch of constant moment).
      double a = last_x;
      double b = x;
      for (int k = 0; k < 60; ++k) {
        const int mid = sign(0.5 * (a + b));
        if (mid == 0) break;
        (mid == last ? a : b) = 0.5 * (a + b);
      }
      out.push_back(0.5 * (a + b));
    }
    last = now;
    last_x = x;
  }
}

// The ends, then the moment peaks between them in order; a peak found within rounding of an end
// or of another peak (the shear's zero at a bar's end) is that point.
std::vector<double> peak_points(const analysis::BarForces& bar) {
  std::vector<double> peaks;
  shear_zeros(bar, analysis::ForceComponent::Ty, peaks);
  shear_zeros(bar, analysis::ForceComponent::Tz, peaks);
  std::sort(peaks.begin(), peaks.end());
  constexpr double kSame = 1e-9;
  std::vector<double> out{0.0, 1.0};
  for (const double xi : peaks) {
    if (xi > kSame && xi < 1.0 - kSame && (out.size() == 2 || xi - out.back() > kSame)) out.push_back(xi);
  }
  return out;
}

// N, Σσ·A·y, Σσ·A·z of a section carrying the frame's internal forces about the bar axis.
Vec3 section_target(const std::array<double, 6>& f) { return {f[0], -f[5], f[4]}; }

}  // namespace

std::optional<FireError::SectionCapacity> forces_beyond_sections(std::span<const PreparedFireBar> bars,
                                                                 std::span<const FireBarState> states,
                                                                 const analysis::CaseResults& results,
                                                                 const NewtonOptions& options,
                                                                 const std::function<bool(std::int64_t, double)>& skip,
                                                                 bool from_axial) {
  for (std::size_t k = 0; k < bars.size(); ++k) {
    const PreparedFireBar& p = bars[k];
    const FireBarState& state = states[k];
    const analysis::BarForces& bar = results.bar_forces[p.bar_index];
    const Vec3 from = section_target(bar.forces_at(options.recovery_xi));
    const HotSection section = hot_section(p, state, from[0], options);
    // The converged plane and its resultants, carried from the section's centre to the axis.
    const double yc = state.section.yc;
    const double zc = state.section.zc;
    const Vec3 start{state.eps_xx - state.theta_z * yc - state.theta_y * zc, state.theta_z, state.theta_y};
    // What `start` carries: the frame's forces where the bar is read, in the state's own frame;
    // in another frame's (hinged) forces, the section's own resultants.
    const Vec3 read = from_axial ? Vec3{state.n, state.mz + state.n * yc, state.my + state.n * zc} : from;
    for (const double xi : peak_points(bar)) {
      if (skip && skip(p.bar, xi)) continue;
      const Vec3 target = section_target(bar.forces_at(xi));
      const Vec3 origin = from_axial ? Vec3{target[0], 0.0, 0.0} : from;
      const auto carried = short_of(section, read, start, origin, target);
      if (!carried) continue;
      const Vec3& c = *carried;
      return FireError::SectionCapacity{
          p.bar, xi, {target[0], target[2], -target[1]}, {c[0], c[2], -c[1]}, options.recovery_xi, std::nullopt, std::nullopt};
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> restraining_support(const model::Model& working, std::size_t bar_index, double xi) {
  if (xi != 0.0 && xi != 1.0) return std::nullopt;
  const model::Bar& bar = working.bars[bar_index];
  const std::int64_t node = xi == 0.0 ? bar.n1 : bar.n2;
  const auto support = std::find_if(working.supports.begin(), working.supports.end(),
                                    [&](const model::Support& s) { return s.node == node; });
  if (support == working.supports.end()) return std::nullopt;
  const auto& b = support->blocked;
  if (!b[3] && !b[4] && !b[5]) return std::nullopt;
  model::Model released = working.deep_copy();
  auto& freed = released.supports[static_cast<std::size_t>(support - working.supports.begin())].blocked;
  freed[3] = freed[4] = freed[5] = false;
  if (!analysis::solve_static(released)) return std::nullopt;
  return node;
}

std::optional<FireError::SectionCapacity::HingedSpan> beyond_hinged_ends(const model::Model& working,
                                                                        std::span<const PreparedFireBar> bars,
                                                                        std::span<const FireBarState> states,
                                                                        const analysis::CaseResults& results,
                                                                        const FireError::SectionCapacity& refused,
                                                                        const NewtonOptions& options) {
  model::Model released = working.deep_copy();
  std::optional<analysis::Results> solved;
  const analysis::CaseResults* current = &results;
  std::vector<std::pair<std::int64_t, double>> held;
  std::vector<std::int64_t> hinges;
  FireError::SectionCapacity end = refused;
  std::int64_t node = *refused.restraint_node;
  const auto failing = [&](const FireError::SectionCapacity& at) {
    return FireError::SectionCapacity::HingedSpan{at.bar, at.xi, at.forces, at.carried, hinges};
  };
  while (true) {
    const double needed = std::hypot(end.forces[1], end.forces[2]);
    const double share = needed > 0.0 ? std::hypot(end.carried[1], end.carried[2]) / needed : 0.0;
    const auto at_node = std::find_if(released.nodes.begin(), released.nodes.end(),
                                      [&](const model::Node& n) { return n.id == node; });
    const std::size_t r = 6 * static_cast<std::size_t>(at_node - released.nodes.begin());
    // The moment goes on the rotations the support held (about X and Y together when its frame
    // is turned about Z): a plane model refuses any other, rounding's included.
    std::array<bool, 3> held_rotation{};
    for (model::Support& s : released.supports) {
      if (s.node != node) continue;
      const bool turned = s.rot_alpha && *s.rot_alpha != 0.0;
      held_rotation[0] = held_rotation[0] || s.blocked[3] || (turned && s.blocked[4]);
      held_rotation[1] = held_rotation[1] || s.blocked[4] || (turned && s.blocked[3]);
      held_rotation[2] = held_rotation[2] || s.blocked[5];
      s.blocked[3] = s.blocked[4] = s.blocked[5] = false;
    }
    const auto moment = [&](std::size_t c) { return held_rotation[c] ? share * current->reactions[r + 3 + c] : 0.0; };
    released.load_cases.front().loads.push_back(model::Nodal{node, 0.0, 0.0, 0.0, moment(0), moment(1), moment(2)});
    hinges.push_back(node);
    held.push_back({end.bar, end.xi});
    auto again = analysis::solve_static(released);
    if (!again) return failing(end);
    solved.emplace(std::move(*again));
    current = &solved->cases.front();
    const auto hinged = [&](std::int64_t bar, double xi) {
      return std::find(held.begin(), held.end(), std::pair{bar, xi}) != held.end();
    };
    const auto index = [&](std::int64_t bar) {
      return std::find_if(bars.begin(), bars.end(), [&](const PreparedFireBar& p) { return p.bar == bar; })->bar_index;
    };
    // Restrained ends yield first: the span is read once none of them is beyond its section.
    const auto restrained = [&](std::int64_t bar, double xi) {
      if (xi != 0.0 && xi != 1.0) return false;
      const model::Bar& b = released.bars[index(bar)];
      const std::int64_t at = xi == 0.0 ? b.n1 : b.n2;
      return std::any_of(released.supports.begin(), released.supports.end(), [&](const model::Support& s) {
        return s.node == at && (s.blocked[3] || s.blocked[4] || s.blocked[5]);
      });
    };
    // The frame's forces at the bars' read points need not lie within the sections now: each
    // point's capacity is sought from its axial force alone.
    const auto next_end = forces_beyond_sections(
        bars, states, *current, options,
        [&](std::int64_t bar, double xi) { return hinged(bar, xi) || !restrained(bar, xi); }, true);
    if (!next_end) {
      const auto next = forces_beyond_sections(bars, states, *current, options, hinged, true);
      if (!next) return std::nullopt;
      return failing(*next);
    }
    const auto restraint = restraining_support(released, index(next_end->bar), next_end->xi);
    if (!restraint) return failing(*next_end);
    end = *next_end;
    node = *restraint;
  }
}

}  // namespace ksn::fire::detail
