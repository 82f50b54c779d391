// Pseudo-plastic bar soil: the mean bed pressure of each capped bar is a clamped soil law on
// the bar's mean displacement, converged by the soil springs' Newton, and the clamp reported as
// a uniform correction load along the bar.
#include "ksn/analysis/bar_soil.hpp"

#include <array>
#include <cmath>
#include <string>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ksn/analysis/bed_share.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/single_case.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/bedded_bar.hpp"
#include "ksn/assembly/released_dofs.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/elements/release_condensation.hpp"
#include "ksn/text/format.hpp"
#include "bar_soil_balance.hpp"
#include "soil_newton.hpp"
#include "support_nonlinearity.hpp"

namespace ksn::analysis {

namespace {

constexpr const char* kDriver = "the distributed pseudo-plastic soil driver";
constexpr const char* kWhat = "distributed plastic soil";
constexpr std::size_t kPassLimit = 2000;

// What the Newton steps and the reported loads need of one cap on the prepared system.
struct CapKinematics {
  model::Id bar = 0;
  std::size_t component = 0;
  SoilCapAxis axis = SoilCapAxis::Fz;
  /// The weights of the bar's mean displacement along the axis, times its length, on the
  /// global DOFs of its two nodes (origin then extremity).
  std::array<double, 12> weights{};
  double length = 0.0;
  /// The bed's modulus along the axis.
  double modulus = 0.0;
  /// The bed along the axis alone.
  nonlinear::CappedBed bed;
  /// Position of the bar's element.
  std::size_t element = 0;
  /// On a bar solved in pieces or with a release, 1 − k·s with k the modulus over the length and
  /// s the mean displacement times the length of the pieces and released rotations under a unit
  /// uniform load with the nodes held: the share of the bed's mean stiffness that reaches the
  /// nodes. 1 on a bar of one piece without release.
  double relief = 1.0;
  /// On a bar solved in pieces, its unit uniform load on the inner piece nodes.
  std::vector<double> inner_loads;
  /// The released rotations under a unit uniform load with the nodes held (0 elsewhere).
  elements::Vec12 released{};
};

/// ∫ along local axis `a` (0, 1, 2: x, y, z) of a jump's own displacement within its piece,
/// `h` long: ∫ of a Hermite cubic over l is l (w₁ + w₂) / 2 + l² (w₁′ − w₂′) / 12, with
/// v′ = rz and w′ = −ry.
double jump_integral(const assembly::BedJump& j, std::size_t a, double h) {
  const auto slope = [&](const std::array<double, 6>& u) { return a == 1 ? u[5] : a == 2 ? -u[4] : 0.0; };
  const double h1 = h * j.at;
  const double h2 = h - h1;
  return h1 * j.left[a] / 2.0 - h1 * h1 * slope(j.left) / 12.0 + h2 * j.right[a] / 2.0 +
         h2 * h2 * slope(j.right) / 12.0;
}

const model::Bar* find_bar(const model::Model& model, model::Id id) {
  for (const model::Bar& b : model.bars) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

double axis_modulus(const model::SoilProps& soil, SoilCapAxis axis) {
  switch (axis) {
    case SoilCapAxis::Fx:
      return soil.kfx;
    case SoilCapAxis::Fy:
      return soil.kfy;
    case SoilCapAxis::Fz:
      return soil.kfz;
    case SoilCapAxis::Mx:
      break;
  }
  return soil.kmx;
}

std::optional<AnalysisError> check_caps(const model::Model& model,
                                        std::span<const BarSoilCap> caps) {
  using nonlinear::unsupported;
  using text::format;
  for (std::size_t i = 0; i < caps.size(); ++i) {
    const BarSoilCap& c = caps[i];
    if (!(std::isfinite(c.p_lim) && c.p_lim > 0.0)) {
      return unsupported(
          format("bar soil cap {} (bar {}): p_lim = {} must be finite and > 0", i, c.bar, c.p_lim));
    }
    if (!c.pos && !c.neg) {
      return unsupported(format(
          "bar soil cap {} (bar {}): at least one of POS/NEG must admit the reaction", i, c.bar));
    }
    if (c.axis == SoilCapAxis::Mx) {
      return unsupported(
          format("bar soil cap {} (bar {}): torsional (Mx) distributed-soil caps are not in the v1 "
                 "surface (no distributed twisting-moment load class)",
                 i, c.bar));
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (caps[j].bar == c.bar && caps[j].axis == c.axis) {
        return unsupported(
            format("bar soil cap {}: duplicate cap on bar {} axis {} (no silent "
                   "overwrite)",
                   i, c.bar, soil_cap_axis_name(c.axis)));
      }
    }
    const model::Bar* bar = find_bar(model, c.bar);
    if (bar == nullptr) {
      return unsupported(format("bar soil cap {}: bar {} does not exist", i, c.bar));
    }
    if (!bar->soil_zones.empty()) {
      return unsupported(
          format("bar soil cap {} (bar {}): per-zone soil is not supported with a plastic cap (the "
                 "legacy solver allows one soil layer per plastic bar; discretize into bars)",
                 i, c.bar));
    }
    const double modulus = bar->soil ? axis_modulus(*bar->soil, c.axis) : 0.0;
    if (!(std::isfinite(modulus) && modulus > 0.0)) {
      return unsupported(
          format("bar soil cap {} (bar {}): no elastic Winkler bed on axis {} (modulus {}) to cap",
                 i, c.bar, soil_cap_axis_name(c.axis), modulus));
    }
  }
  return std::nullopt;
}

// The uniform-load weights of a bar on its nodes' global DOFs: a unit uniform load along the
// cap's axis is these weights as nodal loads, and the bed's mean displacement along it is their
// product with the displacements over the length. Taken from the bed's own matrix (the sum of
// its rows along the axis at both ends is the modulus times these weights), so that the bed less
// the law's stiffness stays positive.
CapKinematics cap_kinematics(const model::Model& model, const PreparedSystem& sys, const BarSoilCap& c) {
  std::size_t bar_pos = model.bars.size();
  for (std::size_t b = 0; b < model.bars.size(); ++b) {
    if (model.bars[b].id == c.bar) {
      bar_pos = b;
      break;
    }
  }
  if (bar_pos == model.bars.size()) throw std::logic_error("cap bar validated");
  std::size_t element = sys.elements.size();
  for (std::size_t e = 0; e < sys.elements.size(); ++e) {
    if (sys.elements[e].bar == bar_pos) {
      element = e;
      break;
    }
  }
  if (element == sys.elements.size()) throw std::logic_error("cap bar in kinematics");
  const std::optional<model::SoilProps>& soil = model.bars[bar_pos].soil;
  if (!soil) throw std::logic_error("cap bar carries a bed");
  if (c.axis == SoilCapAxis::Mx) throw std::logic_error("axis validated");
  const assembly::BarElement& el = sys.elements[element];
  const double length = el.frame.length;
  const std::size_t a = static_cast<std::size_t>(c.axis);
  const double modulus = axis_modulus(*soil, c.axis);
  CapKinematics k;
  k.bar = c.bar;
  k.component = a;
  k.axis = c.axis;
  k.length = length;
  k.modulus = modulus;
  k.bed.nodes[0] = el.node_or;
  k.bed.nodes[1] = el.node_ex;
  k.bed.rotation = el.frame.rotation();
  k.element = element;
  elements::Vec12 local{};
  if (el.bed && el.bed->chain && (el.bed->chain->pieces > 1 || !el.release_data.empty())) {
    // Condensing the pieces' inner nodes and the released rotations turns the mean-pressure
    // spring k·wwᵀ of the bed into (k / relief)·ggᵀ on the nodes, g the nodes' share of a unit
    // uniform load: a spring of stiffness k·relief on g/relief · u, which is the mean
    // displacement the nodes give, over relief. The bounds stay the pressures.
    model::BarUniform unit{model::LoadFrame::Local, c.bar};
    double* const comps[3] = {&unit.wx, &unit.wy, &unit.wz};
    *comps[a] = 1.0;
    const std::optional<assembly::BeddedLoad> share = assembly::bedded_bar_load(el, unit);
    if (!share) throw std::logic_error("a unit load on a bedded bar");
    double s = 0.0;
    for (std::size_t i = 0; i < share->inner.size(); ++i) s += share->inner_loads[i] * share->inner[i];
    // A released rotation is one more inner DOF: it turns under the load with the nodes held.
    const elements::Vec12 turned = elements::recover_released_dofs(el.release_data, share->ends, elements::Vec12{});
    for (const elements::ReleasedDof& r : el.release_data) {
      k.released[r.dof] = turned[r.dof];
      s += share->ends[r.dof] * turned[r.dof];
    }
    k.relief = 1.0 - modulus / length * s;
    k.inner_loads = share->inner_loads;
    const elements::Vec12 g = elements::condense_release_vector(el.release_data, share->ends);
    for (std::size_t col = 0; col < 12; ++col) local[col] = g[col] / k.relief;
    // The bed along the axis alone on the nodes: bar and bed, less bar and the other moduli,
    // both with their releases condensed.
    std::vector<model::SoilZone> others = el.bed->zones;
    for (model::SoilZone& z : others) {
      double* const moduli[3] = {&z.props.kfx, &z.props.kfy, &z.props.kfz};
      *moduli[a] = 0.0;
    }
    const assembly::BedChain rest =
        assembly::bed_chain(el.section_kind, el.e, el.g, others, length, el.bed->chain->pieces);
    const std::vector<std::size_t> released = assembly::released_dofs(model.bars[bar_pos].releases);
    const elements::Mat12 whole = elements::condense_releases(el.bed->chain->k_total, released).matrix;
    const elements::Mat12 without = elements::condense_releases(rest.k_total, released).matrix;
    for (std::size_t i = 0; i < k.bed.bed.data.size(); ++i) k.bed.bed.data[i] = whole.data[i] - without.data[i];
  } else {
    const auto along = [&](SoilCapAxis axis) { return c.axis == axis ? modulus : 0.0; };
    k.bed.bed = elements::winkler_uniform_stiffness(along(SoilCapAxis::Fx), along(SoilCapAxis::Fy),
                                                    along(SoilCapAxis::Fz), 0.0, length);
    for (std::size_t col = 0; col < 12; ++col) local[col] = (k.bed.bed(a, col) + k.bed.bed(a + 6, col)) / modulus;
  }
  const elements::Mat3& r = k.bed.rotation;
  // u_local = R u_global per block of three, so the global weights are Rᵀ times the local ones.
  for (std::size_t block = 0; block < 4; ++block) {
    for (std::size_t col = 0; col < 3; ++col) {
      double sum = 0.0;
      for (std::size_t row = 0; row < 3; ++row) sum += r(row, col) * local[3 * block + row];
      k.weights[3 * block + col] = sum;
    }
  }
  return k;
}

// The clamped law of a cap on the free equations: the weights in the support frames of the
// nodes, the modulus over the length, the bounds as pressures.
nonlinear::SoilLaw cap_law(const PreparedSystem& sys, const BarSoilCap& c, const CapKinematics& k) {
  nonlinear::SoilLaw law;
  for (std::size_t end = 0; end < 2; ++end) {
    const std::span<const double> global(k.weights.data() + 6 * end, 6);
    const std::array<double, 6> framed = nonlinear::to_frame(sys.frames[k.bed.nodes[end]], global);
    for (std::size_t dof = 0; dof < 6; ++dof) {
      const auto eq = sys.dof_map.eq[6 * k.bed.nodes[end] + dof];
      if (eq && framed[dof] != 0.0) law.terms.push_back({*eq, framed[dof]});
    }
  }
  law.k = k.modulus / k.length * k.relief;
  law.lo = c.neg ? -c.p_lim : 0.0;
  law.hi = c.pos ? c.p_lim : 0.0;
  return law;
}

model::BarUniform correction_load(const CapKinematics& k, double c) {
  model::BarUniform load{model::LoadFrame::Local, k.bar};
  double* const comps[3] = {&load.wx, &load.wy, &load.wz};
  *comps[k.component] = c;
  return load;
}

struct ConvergedCase {
  model::LoadCase loads;
  SingleCaseSolution solution;
};

// The law's displacement that the prescribed DOFs give: the whole mean displacement less its
// free part.
double prescribed_share(const CapKinematics& k, const nonlinear::SoilLaw& law, const SingleCaseSolution& linear) {
  double whole = 0.0;
  for (std::size_t end = 0; end < 2; ++end) {
    for (std::size_t dof = 0; dof < 6; ++dof) whole += k.weights[6 * end + dof] * linear.u_full[6 * k.bed.nodes[end] + dof];
  }
  return whole - law.displacement(std::span<const double>(linear.solution.data(),
                                                          static_cast<std::size_t>(linear.solution.rows())));
}

std::expected<ConvergedCase, AnalysisError> converge_case(const model::Model& model, const PreparedSystem& sys,
                                                          const model::LoadCase& load_case,
                                                          std::span<const CapKinematics> caps,
                                                          const nonlinear::SoilNewton& newton,
                                                          const nonlinear::CapBalance& balance, std::size_t limit) {
  auto linear = solve_single_case(sys, load_case);
  if (!linear) return std::unexpected(std::move(linear.error()));
  const nonlinear::SoilNouns nouns{"capped bar beds", "beds"};
  if (!balance.holds(*linear)) return std::unexpected(nonlinear::soil_gives_way(load_case, nouns, {}, {}));
  const std::span<const nonlinear::SoilLaw> laws = newton.laws();
  const std::span<const double> u0(linear->solution.data(), static_cast<std::size_t>(linear->solution.rows()));
  std::vector<double> shift(laws.size());
  // The span loads of a bar in pieces or with a release move its inner nodes and released
  // rotations with its nodes held.
  const std::vector<BedLoadShare> inner = bed_load_shares(model, sys.elements, load_case.loads);
  std::vector<double> v0(laws.size());
  for (std::size_t j = 0; j < laws.size(); ++j) {
    shift[j] = prescribed_share(caps[j], laws[j], *linear);
    const BedLoadShare& moved = share_of(inner, caps[j].element);
    double spans = 0.0;
    for (std::size_t i = 0; i < moved.inner.size() && i < caps[j].inner_loads.size(); ++i) {
      spans += caps[j].inner_loads[i] * moved.inner[i];
    }
    // The work of the span loads on the unit load's released rotations is the unit load's on theirs.
    for (std::size_t i = 0; i < 12; ++i) spans += caps[j].released[i] * moved.ends[i];
    // A jump also moves its own piece between the piece's nodes.
    if (const assembly::BarElement& el = sys.elements[caps[j].element]; el.bed && el.bed->chain) {
      const double h = caps[j].length / static_cast<double>(el.bed->chain->pieces);
      for (const assembly::BedJump& jump : moved.jumps) spans += jump_integral(jump, caps[j].component, h);
    }
    shift[j] += spans / caps[j].relief;
    v0[j] = laws[j].displacement(u0) + shift[j];
  }
  const double scale = nonlinear::soil_force_scale(laws, v0);
  auto done = newton.converge(linear->loads.free, std::vector<double>(u0.begin(), u0.end()), 1e-10 * scale, limit,
                              shift);
  if (!done) return std::unexpected(std::move(done.error()));
  using Outcome = nonlinear::SoilConvergence::Outcome;
  if (done->outcome == Outcome::OutOfPasses) return std::unexpected(AnalysisError::NotConverged{kWhat, limit});
  if (done->outcome != Outcome::Converged) {
    std::vector<std::string> labels;
    for (const CapKinematics& k : caps) labels.push_back(text::format("bar {} {}", k.bar, soil_cap_axis_name(k.axis)));
    return std::unexpected(nonlinear::soil_gives_way(load_case, nouns, labels, done->bearing));
  }

  // The case with the corrections as uniform loads along the bars, so that the bars' forces
  // carry the soil's pressure.
  model::LoadCase augmented{load_case.id, load_case.name, load_case.loads};
  for (std::size_t j = 0; j < caps.size(); ++j) {
    const double c = laws[j].correction(laws[j].displacement(done->u) + shift[j]);
    // As a uniform load along the bar, the correction also moves its inner piece nodes.
    if (c != 0.0) augmented.loads.emplace_back(correction_load(caps[j], c / caps[j].relief));
  }
  auto solved = solve_single_case(sys, augmented);
  if (!solved) return std::unexpected(std::move(solved.error()));
  return ConvergedCase{std::move(augmented), std::move(*solved)};
}

}  // namespace

std::string_view soil_cap_axis_name(SoilCapAxis axis) {
  switch (axis) {
    case SoilCapAxis::Fx:
      return "Fx";
    case SoilCapAxis::Fy:
      return "Fy";
    case SoilCapAxis::Fz:
      return "Fz";
    case SoilCapAxis::Mx:
      return "Mx";
  }
  return "Fz";
}

std::expected<Results, AnalysisError> solve_static_plastic_soil_bars(
    const model::Model& model, std::span<const BarSoilCap> caps, std::optional<std::size_t> cap) {
  if (!model.cables.empty()) return std::unexpected(nonlinear::cables_rejected(kDriver));
  if (caps.empty()) return solve_static(model);
  if (auto bad = check_caps(model, caps)) return std::unexpected(std::move(*bad));
  if (model.load_cases.empty()) return solve_static(model);
  const std::size_t limit = cap.value_or(kPassLimit);
  if (limit == 0) return std::unexpected(AnalysisError::NotConverged{kWhat, 0});

  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto sys = prepare_linear_system(model, std::move(*index));
  if (!sys) return std::unexpected(std::move(sys.error()));
  std::vector<CapKinematics> kinematics;
  std::vector<nonlinear::SoilLaw> laws;
  std::vector<nonlinear::CappedBed> beds;
  for (const BarSoilCap& c : caps) {
    kinematics.push_back(cap_kinematics(model, *sys, c));
    laws.push_back(cap_law(*sys, c, kinematics.back()));
    beds.push_back(kinematics.back().bed);
  }
  const nonlinear::CapBalance balance = nonlinear::CapBalance::build(model, *sys, std::move(beds), laws);
  auto newton = nonlinear::SoilNewton::build(model, *sys, std::move(laws));
  if (!newton) return std::unexpected(std::move(newton.error()));

  return nonlinear::converge_all_cases(*sys, model, [&](const model::LoadCase& lc) {
    return converge_case(model, *sys, lc, kinematics, *newton, balance, limit);
  });
}

}  // namespace ksn::analysis
