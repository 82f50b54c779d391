// DECOL supports and support yield caps: the contact set of each load case from the problem
// reduced to the managed DOFs (`contact_qp`), then one solve of the model with each managed
// DOF blocked, lifted off or yielding accordingly.
#include "ksn/analysis/uplift.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "contact_qp.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/analysis/single_case.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/text/format.hpp"
#include "support_nonlinearity.hpp"

namespace ksn::analysis {

namespace {

constexpr const char* kDriver = "the DECOL uplift active-set driver";
constexpr const char* kWhat = "DECOL active-set";
constexpr double kTiny = 2.2250738585072014e-308;

struct ManagedDof {
  std::optional<double> sign;
  std::optional<double> f_y;
  model::Id node = 0;
  std::size_t dof = 0;
};

struct DofState {
  enum class Kind { Active, Free, Slip };
  Kind kind = Kind::Active;
  double direction = 0.0;
};

/// An imposed displacement `value` of one managed DOF, in its node's support frame.
model::Load imposed(const ManagedDof& md, double value) {
  model::SupportDisp sd{md.node};
  std::optional<double>* const comps[6] = {&sd.dx, &sd.dy, &sd.dz, &sd.rx, &sd.ry, &sd.rz};
  *comps[md.dof] = value;
  return sd;
}

std::vector<ManagedDof> decol_dofs(const model::Model& model) {
  std::vector<ManagedDof> out;
  for (const model::Support& s : model.supports) {
    const auto* uni = std::get_if<model::Unilateral>(&s.kind);
    if (uni == nullptr) continue;
    for (std::size_t d = 0; d < 6; ++d) {
      if (s.blocked[d] && uni->sign[d])
        out.push_back(ManagedDof{uni->sign[d], std::nullopt, s.node, d});
    }
  }
  return out;
}

std::optional<AnalysisError> attach_caps(const model::Model& model,
                                         std::span<const SupportYieldCap> caps,
                                         std::vector<ManagedDof>& managed) {
  using nonlinear::unsupported;
  using text::format;
  for (std::size_t i = 0; i < caps.size(); ++i) {
    const SupportYieldCap& c = caps[i];
    if (!(std::isfinite(c.f_y) && c.f_y > 0.0)) {
      return unsupported(
          format("support yield cap {} (node {}, dof {}): f_y = {} must be finite "
                 "and > 0",
                 i, c.node, c.dof, c.f_y));
    }
    if (c.dof > 5) {
      return unsupported(
          format("support yield cap {} (node {}): dof {} must be a SPATIALE index in 0..5", i,
                 c.node, c.dof));
    }
    if (nonlinear::dof_inactive(model.option, c.dof)) {
      return unsupported(format("support yield cap {} (node {}): dof {} is inactive under {}", i,
                                c.node, c.dof, model::option_name(model.option)));
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (caps[j].node == c.node && caps[j].dof == c.dof) {
        return unsupported(
            format("support yield cap {}: duplicate cap on node {} dof {} (no silent overwrite)", i,
                   c.node, c.dof));
      }
    }
    const auto support = std::ranges::find_if(
        model.supports, [&](const model::Support& s) { return s.node == c.node; });
    if (support == model.supports.end()) {
      return unsupported(format("support yield cap {}: node {} carries no support", i, c.node));
    }
    if (std::holds_alternative<model::ElasticDiag>(support->kind) ||
        std::holds_alternative<model::ElasticFull>(support->kind)) {
      return unsupported(format(
          "support yield cap {} (node {}): caps apply to Rigid or DECOL unilateral supports only "
          "(elastic supports cap through SoilSpring f_lo/f_hi)",
          i, c.node));
    }
    if (!support->blocked[c.dof]) {
      return unsupported(
          format("support yield cap {} (node {}): dof {} is not blocked on that "
                 "support",
                 i, c.node, c.dof));
    }
    if (support->rot_alpha && !(*support->rot_alpha == 0.0)) {
      return unsupported(
          format("support yield cap {} (node {}): ROT support frames are not in the cap v1 surface",
                 i, c.node));
    }
    const auto entry = std::ranges::find_if(
        managed, [&](const ManagedDof& m) { return m.node == c.node && m.dof == c.dof; });
    if (entry != managed.end()) {
      entry->f_y = c.f_y;
    } else {
      managed.push_back(ManagedDof{std::nullopt, c.f_y, c.node, c.dof});
    }
  }
  return std::nullopt;
}

std::vector<double> offsets_by_cap(std::span<const SupportYieldCap> caps,
                                   std::span<const ManagedDof> managed,
                                   std::span<const double> offsets) {
  std::vector<double> out;
  out.reserve(caps.size());
  for (const SupportYieldCap& c : caps) {
    double value = 0.0;
    for (std::size_t m = 0; m < managed.size(); ++m) {
      if (managed[m].node == c.node && managed[m].dof == c.dof) {
        value = offsets[m];
        break;
      }
    }
    out.push_back(value);
  }
  return out;
}

struct Call {
  const model::Model& model;
  const model::ModelIndex& index;
  const assembly::SupportFrames& frames;
  std::span<const ManagedDof> managed;
  std::size_t limit;
};

// The input model without loads, with one case of the case's loads plus the managed DOFs'
// forces and offsets, and the managed DOFs blocked or released by state.
model::Model working_model(const Call& call, const model::LoadCase& load_case,
                           std::span<const DofState> states, std::span<const double> offsets) {
  model::Model w = call.model.without_loads();
  model::LoadCase lc{load_case.id, load_case.name, load_case.loads};
  for (std::size_t m = 0; m < call.managed.size(); ++m) {
    const ManagedDof& md = call.managed[m];
    if (states[m].kind == DofState::Kind::Slip) {
      std::array<double, 6> force{};
      force[md.dof] = states[m].direction * *md.f_y;
      const auto pos = call.index.node(md.node);
      const std::array<double, 6> g = pos ? nonlinear::to_global(call.frames[*pos], force) : force;
      lc.loads.emplace_back(model::Nodal{md.node, g[0], g[1], g[2], g[3], g[4], g[5]});
    } else if (states[m].kind == DofState::Kind::Active && !(offsets[m] == 0.0)) {
      lc.loads.emplace_back(imposed(md, offsets[m]));
    }
  }
  w.load_cases.push_back(std::move(lc));
  for (model::Support& s : w.supports) {
    for (std::size_t m = 0; m < call.managed.size(); ++m) {
      if (call.managed[m].node == s.node) {
        s.blocked[call.managed[m].dof] = states[m].kind == DofState::Kind::Active;
      }
    }
    // A blocked DECOL DOF without a sign is held rigidly.
    if (std::holds_alternative<model::Unilateral>(s.kind)) s.kind = model::Rigid{};
  }
  return w;
}

/// One state of the working model: its prepared system and its results.
struct Solved {
  PreparedSystem sys;
  CaseResults state;
};

std::expected<Solved, AnalysisError> solve_working(const Call& call, const model::Model& w) {
  if (auto ok = model::check_translation_restraint(w); !ok) {
    return std::unexpected(AnalysisError(std::move(ok.error())));
  }
  auto sys = prepare_linear_system(w, call.index);
  if (!sys) return std::unexpected(std::move(sys.error()));
  auto solved = solve_all_cases(*sys, w, w.load_cases);
  if (!solved) return std::unexpected(std::move(solved.error()));
  return Solved{std::move(*sys), std::move(solved->front())};
}

/// The value of each managed DOF in its node's support frame (absent nodes read 0).
std::vector<double> managed_values(const Call& call, const std::vector<double>& full) {
  std::vector<double> out(call.managed.size(), 0.0);
  for (std::size_t m = 0; m < call.managed.size(); ++m) {
    if (const auto pos = call.index.node(call.managed[m].node)) {
      const std::span<const double> v(full.data() + 6 * *pos, 6);
      out[m] = nonlinear::to_frame(call.frames[*pos], v)[call.managed[m].dof];
    }
  }
  return out;
}

/// Stiffness of the elastic-support springs acting along each managed DOF: once the DOF is
/// released they carry part of its force, which its support's reaction then does not.
std::vector<double> springs_along(const Call& call) {
  std::vector<double> out(call.managed.size(), 0.0);
  for (std::size_t m = 0; m < call.managed.size(); ++m) {
    for (const model::Support& s : call.model.supports) {
      const auto* diag = std::get_if<model::ElasticDiag>(&s.kind);
      if (s.node == call.managed[m].node && diag && diag->k[call.managed[m].dof]) {
        out[m] += *diag->k[call.managed[m].dof];
      }
    }
  }
  return out;
}

/// Reactions at the managed DOFs, in their support frames, of displacements `u_full` with no
/// load: the bars' forces on the managed nodes.
std::vector<double> managed_bar_reactions(const Call& call, const PreparedSystem& sys,
                                          const std::vector<double>& u_full) {
  std::vector<double> h(u_full.size(), 0.0);
  std::vector<bool> wanted(u_full.size() / 6, false);
  for (const ManagedDof& md : call.managed) {
    if (const auto pos = call.index.node(md.node)) wanted[*pos] = true;
  }
  for (const assembly::BarElement& el : sys.elements) {
    if (!wanted[el.node_or] && !wanted[el.node_ex]) continue;
    elements::Vec12 g;
    for (std::size_t k = 0; k < 6; ++k) {
      g[k] = u_full[6 * el.node_or + k];
      g[6 + k] = u_full[6 * el.node_ex + k];
    }
    const BarEndForces f = bar_end_forces(el, g);
    for (std::size_t k = 0; k < 6; ++k) {
      h[6 * el.node_or + k] += f.f_node[k];
      h[6 * el.node_ex + k] += f.f_node[6 + k];
    }
  }
  return managed_values(call, h);
}

/// S of the contact problem: column j the change of the managed reactions when managed DOF j
/// alone moves by one from its offset, the springs along it included.
std::expected<Eigen::MatrixXd, AnalysisError> condensed_stiffness(const Call& call,
                                                                   const PreparedSystem& sys,
                                                                   std::span<const double> springs) {
  const std::size_t n = call.managed.size();
  Eigen::MatrixXd s(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
  for (std::size_t j = 0; j < n; ++j) {
    const model::LoadCase unit{0, "", {imposed(call.managed[j], 1.0)}};
    auto solved = solve_single_case(sys, unit);
    if (!solved) return std::unexpected(std::move(solved.error()));
    const std::vector<double> column = managed_bar_reactions(call, sys, solved->u_full);
    for (std::size_t i = 0; i < n; ++i) {
      s(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = column[i];
    }
    s(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(j)) += springs[j];
  }
  return Eigen::MatrixXd((s + s.transpose()) / 2.0);
}

/// "node 3 dz (lifts off)" or "node 3 dz (yields at its cap)" for a DOF released at `bound`.
std::string giving_way_label(const ManagedDof& md, double bound) {
  return text::format("node {} {} ({})", md.node, nonlinear::dof_name(md.dof),
                      bound == 0.0 ? "lifts off" : "yields at its cap");
}

/// The refusal of a load case whose supports cannot hold the structure, naming those that
/// give way; when they are every compression-only support and nothing yields, it says so.
AnalysisError supports_give_way(const Call& call, const model::LoadCase& load_case,
                                const std::vector<double>& bounds, const std::vector<bool>& giving) {
  std::string listed;
  std::string lifted;
  bool every_decol_lifts = true;
  bool only_lift_offs = true;
  for (std::size_t m = 0; m < call.managed.size(); ++m) {
    const bool lifts = giving[m] && bounds[m] == 0.0;
    if (call.managed[m].sign && !lifts) every_decol_lifts = false;
    if (giving[m] && !lifts) only_lift_offs = false;
    if (!giving[m]) continue;
    const ManagedDof& md = call.managed[m];
    listed += (listed.empty() ? "" : ", ") + giving_way_label(md, bounds[m]);
    lifted += (lifted.empty() ? "" : ", ") + text::format("node {} {}", md.node, nonlinear::dof_name(md.dof));
  }
  if (every_decol_lifts && only_lift_offs && !lifted.empty()) {
    return AnalysisError::SupportsGiveWay{
        load_case.id,
        text::format("every compression-only support lifts off ({}) and the structure is left free to move",
                     lifted)};
  }
  return AnalysisError::SupportsGiveWay{
      load_case.id,
      text::format("the supports cannot hold the structure in one position: once these give way it is "
                   "free to move: {}",
                   listed)};
}

/// Bounds of each managed DOF's support reaction: the sign's half-line, within ±f_y.
void reaction_bounds(std::span<const ManagedDof> managed, std::vector<double>& lo,
                     std::vector<double>& hi) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (const ManagedDof& md : managed) {
    const double cap = md.f_y ? *md.f_y : kInf;
    lo.push_back(md.sign && *md.sign > 0.0 ? 0.0 : -cap);
    hi.push_back(md.sign && *md.sign < 0.0 ? 0.0 : cap);
  }
}

/// The converged state: yielding DOFs keep their displacement as offset and carry ±f_y.
CaseResults settle(const Call& call, CaseResults state, std::span<const DofState> states,
                   std::vector<double>& offsets) {
  const std::vector<double> disp = managed_values(call, state.u_full);
  for (std::size_t m = 0; m < call.managed.size(); ++m) {
    if (states[m].kind != DofState::Kind::Slip) continue;
    const ManagedDof& md = call.managed[m];
    const auto pos = call.index.node(md.node);
    if (!pos) continue;
    offsets[m] = disp[m];
    const std::span<double> r(state.reactions.data() + 6 * *pos, 6);
    std::array<double, 6> local = nonlinear::to_frame(call.frames[*pos], r);
    local[md.dof] = states[m].direction * *md.f_y;
    const std::array<double, 6> g = nonlinear::to_global(call.frames[*pos], local);
    std::copy(g.begin(), g.end(), r.begin());
  }
  return state;
}

/// The stiffness S of the contact problem, computed once per call on the first working
/// model that needs it (every working model with all DOFs held has the same stiffness).
struct CondensedCache {
  std::optional<Eigen::MatrixXd> s;
};

std::expected<CaseResults, AnalysisError> active_set(const Call& call,
                                                     const model::LoadCase& load_case,
                                                     std::vector<double>& offsets,
                                                     CondensedCache& cache) {
  using Kind = DofState::Kind;
  const std::size_t n = call.managed.size();
  std::vector<DofState> states(n);
  auto held = solve_working(call, working_model(call, load_case, states, offsets));
  if (!held) return std::unexpected(std::move(held.error()));

  // The contact problem in each DOF's support frame: the support's own reaction is the
  // reported one plus what the springs along the DOF carry.
  const std::vector<double> springs = springs_along(call);
  const std::vector<double> reaction = managed_values(call, held->state.reactions);
  const std::vector<double> disp = managed_values(call, held->state.u_full);
  nonlinear::ContactProblem problem;
  problem.r0.resize(static_cast<Eigen::Index>(n));
  double scale = 0.0;
  for (std::size_t m = 0; m < n; ++m) {
    problem.r0(static_cast<Eigen::Index>(m)) = reaction[m] + springs[m] * disp[m];
    scale = nonlinear::max_ignoring_nan(scale, std::fabs(reaction[m]));
    if (call.managed[m].f_y) scale = nonlinear::max_ignoring_nan(scale, std::fabs(*call.managed[m].f_y));
  }
  problem.tol_f = 1e-9 * std::max(scale, kTiny);
  reaction_bounds(call.managed, problem.lo, problem.hi);
  if (nonlinear::holds_everywhere(problem)) return settle(call, std::move(held->state), states, offsets);

  if (!cache.s) {
    auto s = condensed_stiffness(call, held->sys, springs);
    if (!s) return std::unexpected(std::move(s.error()));
    cache.s = std::move(*s);
  }
  problem.s = *cache.s;
  // The all-held solve was the first iteration; each change of the contact set is one more.
  const nonlinear::ContactSolution contact = nonlinear::solve_contact(problem, call.limit - 1);
  if (contact.outcome == nonlinear::ContactSolution::Outcome::OutOfSteps) {
    return std::unexpected(AnalysisError::NotConverged{kWhat, call.limit});
  }
  const bool unbounded = contact.outcome == nonlinear::ContactSolution::Outcome::Unbounded;
  const std::vector<nonlinear::ContactSide>& sides = unbounded ? contact.giving_way : contact.sides;
  std::vector<double> bounds(n, 0.0);
  std::vector<bool> released(n, false);
  for (std::size_t m = 0; m < n; ++m) {
    released[m] = sides[m] != nonlinear::ContactSide::Held;
    bounds[m] = sides[m] == nonlinear::ContactSide::Down ? problem.hi[m] : problem.lo[m];
    if (!released[m]) continue;
    states[m] = bounds[m] == 0.0 ? DofState{Kind::Free, 0.0}
                                 : DofState{Kind::Slip, sides[m] == nonlinear::ContactSide::Down ? 1.0 : -1.0};
  }
  if (unbounded) return std::unexpected(supports_give_way(call, load_case, bounds, released));
  auto final_state = solve_working(call, working_model(call, load_case, states, offsets));
  if (!final_state) {
    // Held as a whole, the structure stood: a structure that is now a mechanism is one the
    // released supports leave free to move.
    const bool mechanism =
        std::holds_alternative<AnalysisError::Solve>(final_state.error().value) ||
        (std::holds_alternative<AnalysisError::Model>(final_state.error().value) &&
         std::holds_alternative<model::ModelError::RigidBodyTranslation>(
             std::get<AnalysisError::Model>(final_state.error().value).error.value));
    if (mechanism) return std::unexpected(supports_give_way(call, load_case, bounds, released));
    return std::unexpected(std::move(final_state.error()));
  }
  return settle(call, std::move(final_state->state), states, offsets);
}

}  // namespace

std::expected<UpliftPlasticResults, AnalysisError> solve_static_uplift_plastic(
    const model::Model& model, std::span<const SupportYieldCap> caps,
    std::optional<std::size_t> cap) {
  if (!model.cables.empty()) return std::unexpected(nonlinear::cables_rejected(kDriver));
  std::vector<ManagedDof> managed = decol_dofs(model);
  if (auto bad = attach_caps(model, caps, managed)) return std::unexpected(std::move(*bad));
  if (managed.empty() || model.load_cases.empty()) {
    auto linear = solve_static(model);
    if (!linear) return std::unexpected(std::move(linear.error()));
    return UpliftPlasticResults{std::move(*linear), std::vector<double>(caps.size(), 0.0)};
  }
  const std::size_t limit = cap.value_or(2 * managed.size() + 10);
  if (limit == 0) return std::unexpected(AnalysisError::NotConverged{kWhat, 0});

  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  const assembly::SupportFrames frames = assembly::support_frames(model, *index);
  const Call call{model, *index, frames, managed, limit};
  std::vector<double> offsets(managed.size(), 0.0);

  std::vector<CaseResults> cases;
  cases.reserve(model.load_cases.size());
  CondensedCache cache;
  for (const model::LoadCase& lc : model.load_cases) {
    auto state = active_set(call, lc, offsets, cache);
    if (!state) return std::unexpected(std::move(state.error()));
    cases.push_back(std::move(*state));
  }
  Results results(std::move(cases), model.nodes, model.bars);
  nonlinear::mark_non_superposable(results);
  return UpliftPlasticResults{std::move(results), offsets_by_cap(caps, managed, offsets)};
}

std::expected<Results, AnalysisError> solve_static_uplift(const model::Model& model,
                                                          std::optional<std::size_t> cap) {
  auto out = solve_static_uplift_plastic(model, {}, cap);
  if (!out) return std::unexpected(std::move(out.error()));
  return std::move(out->results);
}

}  // namespace ksn::analysis
