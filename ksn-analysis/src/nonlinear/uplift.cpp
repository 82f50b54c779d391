// DECOL supports and support yield caps by an active-set loop: each iteration prepares and
// solves a modified copy of the model, then moves each managed DOF between blocked, lifted
// off and yielding from its reaction and displacement.
#include "ksn/analysis/uplift.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "ksn/analysis/prepared_system.hpp"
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

  bool operator==(const DofState&) const = default;
};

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

// 1e-9 of the diagonal of the nodes' bounding box (NaN coordinates ignored).
double length_tolerance(const model::Model& model) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::array<double, 3> lo{kInf, kInf, kInf};
  std::array<double, 3> hi{-kInf, -kInf, -kInf};
  for (const model::Node& n : model.nodes) {
    const std::array<double, 3> p{n.pos.x, n.pos.y, n.pos.z};
    for (std::size_t a = 0; a < 3; ++a) {
      if (std::isnan(p[a])) continue;
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  double sum = 0.0;
  for (std::size_t a = 0; a < 3; ++a) {
    if (lo[a] <= hi[a]) sum += (hi[a] - lo[a]) * (hi[a] - lo[a]);
  }
  return 1e-9 * std::max(std::sqrt(sum), kTiny);
}

struct Call {
  const model::Model& model;
  const model::ModelIndex& index;
  const assembly::SupportFrames& frames;
  std::span<const ManagedDof> managed;
  std::size_t limit;
  double tol_u;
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
      model::SupportDisp sd{md.node};
      std::optional<double>* const comps[6] = {&sd.dx, &sd.dy, &sd.dz, &sd.rx, &sd.ry, &sd.rz};
      *comps[md.dof] = offsets[m];
      lc.loads.emplace_back(sd);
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

std::expected<CaseResults, AnalysisError> active_set(const Call& call,
                                                     const model::LoadCase& load_case,
                                                     std::vector<double>& offsets) {
  using Kind = DofState::Kind;
  const std::size_t n = call.managed.size();
  std::vector<DofState> states(n);
  for (std::size_t iter = 0;; ++iter) {
    if (iter >= call.limit) return std::unexpected(AnalysisError::NotConverged{kWhat, call.limit});
    model::Model w = working_model(call, load_case, states, offsets);
    if (auto ok = model::check_translation_restraint(w); !ok) {
      return std::unexpected(AnalysisError(std::move(ok.error())));
    }
    auto sys = prepare_linear_system(w, call.index);
    if (!sys) return std::unexpected(std::move(sys.error()));
    auto solved = solve_all_cases(*sys, w, w.load_cases);
    if (!solved) return std::unexpected(std::move(solved.error()));
    CaseResults state = std::move(solved->front());

    // Reaction and displacement of each managed DOF in its node's support frame.
    std::vector<double> reaction(n, 0.0), disp(n, 0.0);
    double scale = 0.0;
    for (std::size_t m = 0; m < n; ++m) {
      const ManagedDof& md = call.managed[m];
      if (const auto pos = call.index.node(md.node)) {
        const std::span<const double> r(state.reactions.data() + 6 * *pos, 6);
        const std::span<const double> u(state.u_full.data() + 6 * *pos, 6);
        reaction[m] = nonlinear::to_frame(call.frames[*pos], r)[md.dof];
        disp[m] = nonlinear::to_frame(call.frames[*pos], u)[md.dof];
      }
      scale = nonlinear::max_ignoring_nan(scale, std::fabs(reaction[m]));
      if (md.f_y) scale = nonlinear::max_ignoring_nan(scale, std::fabs(*md.f_y));
    }
    const double tol_f = 1e-9 * std::max(scale, kTiny);

    bool changed = false;
    for (std::size_t m = 0; m < n; ++m) {
      const ManagedDof& md = call.managed[m];
      const DofState before = states[m];
      const double r = reaction[m];
      switch (before.kind) {
        case Kind::Active:
          if (md.sign && *md.sign * r < -tol_f) {
            states[m] = {Kind::Free, 0.0};
          } else if (md.f_y && r > *md.f_y + tol_f) {
            states[m] = {Kind::Slip, 1.0};
          } else if (md.f_y && r < -*md.f_y - tol_f) {
            states[m] = {Kind::Slip, -1.0};
          }
          break;
        case Kind::Free:
          if (*md.sign * (disp[m] - offsets[m]) < -call.tol_u) states[m] = {Kind::Active, 0.0};
          break;
        case Kind::Slip:
          if (before.direction * (disp[m] - offsets[m]) > call.tol_u) {
            states[m] = {Kind::Active, 0.0};
          }
          break;
      }
      changed = changed || !(states[m] == before);
    }
    if (changed) continue;

    // Converged: yielding DOFs keep their displacement as offset and carry ±f_y exactly.
    for (std::size_t m = 0; m < n; ++m) {
      if (states[m].kind != Kind::Slip) continue;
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
  const Call call{model, *index, frames, managed, limit, length_tolerance(model)};
  std::vector<double> offsets(managed.size(), 0.0);

  std::vector<CaseResults> cases;
  cases.reserve(model.load_cases.size());
  for (const model::LoadCase& lc : model.load_cases) {
    auto state = active_set(call, lc, offsets);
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
