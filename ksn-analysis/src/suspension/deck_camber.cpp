// Deck camber: checks in a fixed order, then shift, equilibrium, deviation and update until the
// largest deviation is within the tolerance.
#include "ksn/analysis/deck_camber.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "camber_step.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/dof_map.hpp"

namespace ksn::analysis {
namespace {

/// The rise of a target, relative to the span scale, by which the camber's sensitivity is probed.
constexpr double kCamberProbe = 1e-6;

// Wraps a reason text as the BadOptions alternative, used here for option values and for target
// values that are not finite.
SuspensionError bad(const char* reason) { return SuspensionError{SuspensionError::BadOptions{reason}}; }

// Tests the targets in list order, each for a repeated node before its value, so the first
// offending target decides the error. DuplicateTarget carries the later index of the pair: nodes
// 4, 7, 4 give index 2.
std::expected<void, SuspensionError> check_targets(std::span<const CamberTarget> targets) {
  if (targets.empty()) return std::unexpected(SuspensionError{SuspensionError::NoTargets{}});
  for (std::size_t j = 0; j < targets.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      if (targets[i].node == targets[j].node) {
        return std::unexpected(SuspensionError{SuspensionError::DuplicateTarget{j}});
      }
    }
    if (!std::isfinite(targets[j].z)) return std::unexpected(bad("target value must be finite"));
  }
  return {};
}

/// max(diagonal of the nodes' bounding box, 1).
double span_scale(std::span<const model::Node> nodes) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double lo[3] = {inf, inf, inf};
  double hi[3] = {-inf, -inf, -inf};
  for (const model::Node& n : nodes) {
    const double p[3] = {n.pos.x, n.pos.y, n.pos.z};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  // With no nodes the bounds are still infinite and the diagonal would come out infinite, which
  // would make the tolerance infinite too.
  if (nodes.empty()) return 1.0;
  const double dx = hi[0] - lo[0];
  const double dy = hi[1] - lo[1];
  const double dz = hi[2] - lo[2];
  return std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0);
}

}  // namespace

// Finds the fabrication heights whose deformed position under the load case meets the targets.
// Each pass sets the cambered heights on a working copy, solves equilibrium, measures the
// deviations and either returns or corrects the camber. Cable models take a Newton step, while
// cable-free ones subtract the deviation. The result holds the state, camber and deviations of the
// same last pass, so they agree with each other.
std::expected<CamberResults, SuspensionError> solve_deck_camber(const model::Model& model,
                                                                std::span<const CamberTarget> targets,
                                                                const CamberOptions& options) {
  if (options.max_iterations == 0) return std::unexpected(bad("max_iterations must be >= 1"));
  if (!(std::isfinite(options.tol_dev_rel) && options.tol_dev_rel > 0.0)) {
    return std::unexpected(bad("tol_dev_rel must be finite and > 0"));
  }
  if (auto checked = check_targets(targets); !checked) return std::unexpected(std::move(checked.error()));
  // The deviation is read from the first solved case, so one camber answers to exactly one set of
  // loads.
  if (model.load_cases.size() != 1) {
    return std::unexpected(SuspensionError{SuspensionError::LoadCaseCount{model.load_cases.size()}});
  }
  auto index = model.validate();
  if (!index) return std::unexpected(SuspensionError{SuspensionError::Consumer{AnalysisError(std::move(index.error()))}});
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) return std::unexpected(SuspensionError{SuspensionError::Consumer{AnalysisError(std::move(dofs.error()))}});
  std::vector<std::size_t> positions;
  positions.reserve(targets.size());
  for (const CamberTarget& t : targets) {
    const auto p = index->node(t.node);
    if (!p) return std::unexpected(SuspensionError{SuspensionError::MissingNode{t.node}});
    // Offset 2 is the vertical translation. Without an equation there the support holds the node,
    // and no camber correction could be driven by its displacement.
    if (!dofs->eq[dofs->dofs_per_node * *p + 2]) {
      return std::unexpected(SuspensionError{SuspensionError::BlockedTarget{t.node}});
    }
    positions.push_back(*p);
  }

  const double span = span_scale(model.nodes);
  const double tol = options.tol_dev_rel * span;
  const std::size_t n = targets.size();
  // Heights are rebuilt each pass from these starting values plus the total camber, so corrections
  // do not pile up in the working copy.
  std::vector<double> base(n);
  for (std::size_t k = 0; k < n; ++k) base[k] = model.nodes[positions[k]].pos.z;
  std::vector<double> camber(n, 0.0);
  model::Model w = model.deep_copy();
  std::vector<double> trace;
  // Pass 0 solves the uncambered geometry. A max_iterations of 1 therefore allows two solves with
  // one correction between them.
  for (std::uint64_t pass = 0;; ++pass) {
    for (std::size_t k = 0; k < n; ++k) w.nodes[positions[k]].pos.z = base[k] + camber[k];
    using State = std::variant<CableStaticResults, Results>;
    std::optional<State> state;
    if (!w.cables.empty()) {
      auto solved = solve_cable_static(w, options.inner);
      if (!solved) {
        return std::unexpected(SuspensionError{SuspensionError::Equilibrium{pass, std::move(solved.error())}});
      }
      state.emplace(std::move(*solved));
    } else {
      auto solved = solve_static(w);
      if (!solved) return std::unexpected(SuspensionError{SuspensionError::FrameSolve{pass, std::move(solved.error())}});
      state.emplace(std::move(*solved));
    }
    const auto* cable = std::get_if<CableStaticResults>(&*state);
    const Results& results = cable ? cable->results : std::get<Results>(*state);
    if (results.cases.empty()) throw std::logic_error("camber: the dead-load solve returned no case");
    const std::vector<double>& u = results.cases.front().u_full;
    std::vector<double> d(n);
    double m = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      // Cambered height plus vertical displacement minus target: base 10, camber 0, displacement
      // -0.2 and target 10 give -0.2, a node that ends too low.
      d[k] = (base[k] + camber[k]) + u[6 * positions[k] + 2] - targets[k].z;
      if (std::abs(d[k]) > m) m = std::abs(d[k]);
    }
    trace.push_back(m);
    // Tested before the iteration limit, so the last allowed pass can still succeed. The returned
    // pass equals the number of corrections applied.
    if (tol >= m) {
      const CamberStateKind kind = cable ? CamberStateKind::Cable : CamberStateKind::Linear;
      return CamberResults{kind, std::move(*state), std::move(camber), std::move(d), std::move(trace), m, span, pass};
    }
    if (pass >= options.max_iterations) {
      return std::unexpected(SuspensionError{SuspensionError::NotConverged{pass, m, tol, std::move(trace)}});
    }
    // Subtracting the deviation contracts only by k_stay / (k_stay + k_deck) per pass on a
    // deck the cables hold, close to 1 on a slender one: there the camber takes Newton steps.
    if (cable) {
      // The probe rise scales with the span. The deviations must belong to the geometry now in the
      // working copy, which the call leaves as it came.
      auto step = suspension_detail::camber_newton_step(w, positions, u, d, kCamberProbe * span, options.inner);
      if (!step) return std::unexpected(SuspensionError{SuspensionError::Equilibrium{pass, std::move(step.error())}});
      // An empty step means a singular sensitivity, and control then falls through to the plain
      // subtraction below.
      if (*step) {
        for (std::size_t k = 0; k < n; ++k) camber[k] += (**step)[k];
        continue;
      }
    }
    // Treats a height change as passing one to one into the deformed height: a deviation of -0.2
    // raises the camber by 0.2.
    for (std::size_t k = 0; k < n; ++k) camber[k] -= d[k];
  }
}

}  // namespace ksn::analysis
