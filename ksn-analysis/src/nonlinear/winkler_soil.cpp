// Nonlinear soil springs: each load case converged by Newton steps on the springs' regimes
// (`soil_newton`), then solved once more with the correction loads that turn the elastic
// springs' forces into the soil's, and reported with the soil's forces as the reactions.
#include "ksn/analysis/winkler_soil.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/single_case.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/text/format.hpp"
#include "soil_newton.hpp"
#include "support_nonlinearity.hpp"

namespace ksn::analysis {

namespace {

// Solves every load case against springs that carry force only between two bounds. Springs are
// vetted first, then one prepared linear system and one Newton solver serve all cases. For each
// case `converge_case` returns the loads with corrections added and the matching linear solution,
// recovery turns both into results, and `set_soil_reactions` then overwrites the spring reactions.
// Springs, laws and labels share one order, so index i means the same spring in each of them. The
// first case that fails ends the whole run.
constexpr const char* kDriver = "the plastic/no-tension Winkler soil driver";
constexpr const char* kWhat = "nonlinear Winkler soil";

// Stiffness of the elastic-support springs on the spring's node and DOF; several supports on
// one node add up, as they do in the stiffness.
double spring_stiffness(const model::Model& model, const SoilSpring& s) {
  double k = 0.0;
  for (const model::Support& sup : model.supports) {
    if (sup.node != s.node) continue;
    // Supports of another kind give null here, and an elastic support may leave this DOF unset;
    // both add nothing. Two supports of 1000 and 500 on the DOF give 1500.
    const auto* diag = std::get_if<model::ElasticDiag>(&sup.kind);
    if (diag != nullptr && diag->k[s.dof]) k += *diag->k[s.dof];
  }
  return k;
}

// One blocking support is enough, even if another support on the same node is elastic on that DOF.
bool blocked_by_support(const model::Model& model, const SoilSpring& s) {
  for (const model::Support& sup : model.supports) {
    if (sup.node == s.node && sup.blocked[s.dof]) return true;
  }
  return false;
}

// The clamp needs an ordered, NaN-free interval and an elastic spring on a free DOF to act
// on; a second spring on the same DOF would clamp the same force twice.
std::optional<AnalysisError> check_springs(const model::Model& model, std::span<const SoilSpring> springs) {
  using nonlinear::dof_name;
  for (std::size_t i = 0; i < springs.size(); ++i) {
    const SoilSpring& s = springs[i];
    // This must come first: the later checks index arrays with the DOF and print its name.
    if (s.dof > 5) {
      return nonlinear::unsupported(text::format(
          "soil spring {} (node {}): dof {} must be a SPATIALE index in 0..5", i, s.node, s.dof));
    }
    // NaN needs its own test because `f_lo > f_hi` is false when either side is NaN. Equal bounds
    // and infinite bounds pass, so a spring can be limited on one side only.
    if (std::isnan(s.f_lo) || std::isnan(s.f_hi) || s.f_lo > s.f_hi) {
      return nonlinear::unsupported(text::format(
          "soil spring {} (node {}, dof {}): bounds f_lo = {} and f_hi = {} must be numbers with "
          "f_lo <= f_hi",
          i, s.node, dof_name(s.dof), s.f_lo, s.f_hi));
    }
    // Each spring is compared with the earlier ones only, so the message names the later of the
    // two.
    for (std::size_t j = 0; j < i; ++j) {
      if (springs[j].node == s.node && springs[j].dof == s.dof) {
        return nonlinear::unsupported(text::format(
            "soil spring {}: duplicate spring on node {} dof {} (no silent overwrite)", i, s.node, dof_name(s.dof)));
      }
    }
    if (nonlinear::dof_inactive(model.option, s.dof)) {
      return nonlinear::unsupported(text::format("soil spring {} (node {}): dof {} is inactive under {}", i,
                                                 s.node, dof_name(s.dof), model::option_name(model.option)));
    }
    if (blocked_by_support(model, s)) {
      return nonlinear::unsupported(text::format(
          "soil spring {} (node {}, dof {}): a support blocks that DOF, so the spring carries nothing",
          i, s.node, dof_name(s.dof)));
    }
    // A node without any support also sums to zero and is refused here. That is why the node
    // lookups further down can be dereferenced once the model has been validated.
    if (!(spring_stiffness(model, s) != 0.0)) {
      return nonlinear::unsupported(text::format(
          "soil spring {} (node {}, dof {}): no elastic support spring on that DOF for the soil to clamp "
          "(declare one with elastic_support)",
          i, s.node, dof_name(s.dof)));
    }
  }
  return std::nullopt;
}

/// "node 3 dz" of a spring.
std::string spring_label(const SoilSpring& s) {
  return text::format("node {} {}", s.node, nonlinear::dof_name(s.dof));
}

// The two members belong together: the solution is that of the loads including the corrections,
// and recovery needs both.
struct ConvergedCase {
  model::LoadCase loads;
  SingleCaseSolution solution;
};

// Starts from the purely elastic solution, iterates to the displacements the soil allows, then
// expresses the difference as nodal loads so that an ordinary linear solve reproduces that state.
std::expected<ConvergedCase, AnalysisError> converge_case(const PreparedSystem& sys,
                                                          const model::LoadCase& load_case,
                                                          std::span<const SoilSpring> springs,
                                                          const nonlinear::SoilNewton& newton, std::size_t limit) {
  auto linear = solve_single_case(sys, load_case);
  if (!linear) return std::unexpected(std::move(linear.error()));
  // A view into `linear`, which must therefore outlive it; the Newton solver gets its own copy to
  // start from.
  const std::span<const double> u0(linear->solution.data(), static_cast<std::size_t>(linear->solution.rows()));
  std::vector<double> v0;
  for (const nonlinear::SoilLaw& s : newton.laws()) v0.push_back(s.displacement(u0));
  const double scale = nonlinear::soil_force_scale(newton.laws(), v0);
  // The tolerance follows the size of the spring forces at the elastic solution: a scale of 1e5
  // gives 1e-5.
  auto done = newton.converge(linear->loads.free, std::vector<double>(u0.begin(), u0.end()), 1e-10 * scale, limit);
  if (!done) return std::unexpected(std::move(done.error()));
  using Outcome = nonlinear::SoilConvergence::Outcome;
  if (done->outcome == Outcome::OutOfPasses) return std::unexpected(AnalysisError::NotConverged{kWhat, limit});
  // Running out of passes is reported above with the limit; any other outcome short of convergence
  // is reported as the soil giving way, with the labels in spring order.
  if (done->outcome != Outcome::Converged) {
    std::vector<std::string> labels;
    for (const SoilSpring& s : springs) labels.push_back(spring_label(s));
    return std::unexpected(
        nonlinear::soil_gives_way(load_case, {"soil springs", "springs"}, labels, done->bearing));
  }

  // The case with the corrections as nodal loads, in global axes.
  model::LoadCase augmented{load_case.id, load_case.name, load_case.loads};
  const std::span<const nonlinear::SoilLaw> laws = newton.laws();
  for (std::size_t i = 0; i < springs.size(); ++i) {
    // With k = 1000, u = -0.03 and f_hi = 20, the elastic spring would push 30 but the soil only
    // 20, so the load has to supply -10. A zero correction adds no load.
    const double c = laws[i].correction(laws[i].displacement(done->u));
    if (c == 0.0) continue;
    std::array<double, 6> force{};
    force[springs[i].dof] = c;
    // The correction acts along one axis of the node's support frame, while nodal loads are
    // global, so on a skewed support it can spread over several components.
    const std::array<double, 6> g = nonlinear::to_global(sys.frames[*sys.index.node(springs[i].node)], force);
    augmented.loads.emplace_back(model::Nodal{springs[i].node, g[0], g[1], g[2], g[3], g[4], g[5]});
  }
  auto solved = solve_single_case(sys, augmented);
  if (!solved) return std::unexpected(std::move(solved.error()));
  return ConvergedCase{std::move(augmented), std::move(*solved)};
}

/// The reaction of each soil spring is the soil's force: −k·u clamped, in its support frame.
void set_soil_reactions(const PreparedSystem& sys, std::span<const SoilSpring> springs,
                        std::span<const nonlinear::SoilLaw> laws, CaseResults& state) {
  for (std::size_t i = 0; i < springs.size(); ++i) {
    const std::size_t pos = *sys.index.node(springs[i].node);
    const std::span<double> r(state.reactions.data() + 6 * pos, 6);
    const std::span<const double> u(state.u_full.data() + 6 * pos, 6);
    // The linear reaction holds the elastic spring's force, so it is rotated into the support
    // frame and only the spring's own component is replaced. The others keep their values, which
    // lets several springs on one node be handled in turn.
    std::array<double, 6> local = nonlinear::to_frame(sys.frames[pos], r);
    local[springs[i].dof] = laws[i].force(nonlinear::to_frame(sys.frames[pos], u)[springs[i].dof]);
    const std::array<double, 6> g = nonlinear::to_global(sys.frames[pos], local);
    std::copy(g.begin(), g.end(), r.begin());
  }
}

}  // namespace

// An empty spring list or a model without load cases goes to the plain static solver, and `cap` is
// then not looked at. Otherwise a cap of 0 fails at once as not converged.
std::expected<Results, AnalysisError> solve_static_plastic_soil(const model::Model& model,
                                                                std::span<const SoilSpring> springs,
                                                                std::optional<std::size_t> cap) {
  if (!model.cables.empty()) return std::unexpected(nonlinear::cables_rejected(kDriver));
  if (auto bad = check_springs(model, springs)) return std::unexpected(std::move(*bad));
  if (springs.empty() || model.load_cases.empty()) return solve_static(model);

  const std::size_t limit = cap.value_or(kSoilPassLimit);
  if (limit == 0) return std::unexpected(AnalysisError::NotConverged{kWhat, 0});

  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto sys = prepare_linear_system(model, std::move(*index));
  if (!sys) return std::unexpected(std::move(sys.error()));

  std::vector<nonlinear::SoilLaw> laws;
  laws.reserve(springs.size());
  for (const SoilSpring& s : springs) {
    // The spring's elastic support names an existing node (validated), and its DOF is active
    // and blocked by no support (checked above): an equation.
    const std::size_t pos = *sys->index.node(s.node);
    // Six slots per node: position 3 with DOF 2 reads slot 20.
    const std::size_t eq = *sys->dof_map.eq[6 * pos + s.dof];
    laws.push_back({{{eq, 1.0}}, spring_stiffness(model, s), s.f_lo, s.f_hi});
  }
  // The solver takes over the laws, so later code reads them back through `newton->laws()`.
  auto newton = nonlinear::SoilNewton::build(model, *sys, std::move(laws));
  if (!newton) return std::unexpected(std::move(newton.error()));

  std::vector<CaseResults> cases;
  cases.reserve(model.load_cases.size());
  for (const model::LoadCase& lc : model.load_cases) {
    auto done = converge_case(*sys, lc, springs, *newton, limit);
    if (!done) return std::unexpected(std::move(done.error()));
    auto recovered = recover_single_case(*sys, model, done->loads, std::move(done->solution));
    if (!recovered) return std::unexpected(std::move(recovered.error()));
    // Must follow recovery, which fills in the reactions being replaced.
    set_soil_reactions(*sys, springs, newton->laws(), *recovered);
    cases.push_back(std::move(*recovered));
  }
  Results out(std::move(cases), model.nodes);
  // Clamped forces do not add up across load cases, so the results are marked against being
  // combined.
  nonlinear::mark_non_superposable(out);
  return out;
}

}  // namespace ksn::analysis
