// Nonlinear soil springs by an initial-stress fixed point: clamp each spring's reaction,
// apply the difference as a nodal correction, re-solve on the same factor.
#include "ksn/analysis/winkler_soil.hpp"

#include <array>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/single_case.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/text/format.hpp"
#include "support_nonlinearity.hpp"

namespace ksn::analysis {

namespace {

constexpr const char* kDriver = "the plastic/no-tension Winkler soil driver";
constexpr const char* kWhat = "nonlinear Winkler soil";

// The clamp needs an ordered, NaN-free interval and a DOF the nodal load can carry.
std::optional<AnalysisError> check_springs(std::span<const SoilSpring> springs) {
  for (std::size_t i = 0; i < springs.size(); ++i) {
    const SoilSpring& s = springs[i];
    if (s.dof > 5) {
      return nonlinear::unsupported(text::format(
          "soil spring {} (node {}): dof {} must be a SPATIALE index in 0..5", i, s.node, s.dof));
    }
    if (std::isnan(s.f_lo) || std::isnan(s.f_hi) || s.f_lo > s.f_hi) {
      return nonlinear::unsupported(text::format(
          "soil spring {} (node {}, dof {}): bounds f_lo = {} and f_hi = {} must be numbers with "
          "f_lo <= f_hi",
          i, s.node, nonlinear::dof_name(s.dof), s.f_lo, s.f_hi));
    }
  }
  return std::nullopt;
}

// Spring constant of the first elastic support on the spring's node with that DOF's spring.
double spring_stiffness(const model::Model& model, const SoilSpring& s) {
  for (const model::Support& sup : model.supports) {
    if (sup.node != s.node) continue;
    const auto* diag = std::get_if<model::ElasticDiag>(&sup.kind);
    if (diag != nullptr && diag->k[s.dof]) return *diag->k[s.dof];
  }
  return 0.0;
}

struct ConvergedCase {
  model::LoadCase loads;
  SingleCaseSolution solution;
};

std::expected<ConvergedCase, AnalysisError> fixed_point(
    const PreparedSystem& sys, const model::Model& model, const model::LoadCase& load_case,
    std::span<const SoilSpring> springs, std::span<const double> k, std::size_t limit) {
  std::vector<double> c(springs.size(), 0.0);
  double scale = 1.0;
  for (std::size_t pass = 0;; ++pass) {
    if (pass >= limit) return std::unexpected(AnalysisError::NotConverged{kWhat, limit});
    model::LoadCase augmented{load_case.id, load_case.name, load_case.loads};
    for (std::size_t i = 0; i < springs.size(); ++i) {
      if (c[i] == 0.0) continue;
      const SoilSpring& s = springs[i];
      const auto pos = sys.index.node(s.node);
      if (!pos) {
        return std::unexpected(model::ModelError{
            model::ModelError::LoadCaseMissing{load_case.id, text::format("node {}", s.node)}});
      }
      if (nonlinear::dof_inactive(model.option, s.dof)) {
        return std::unexpected(nonlinear::unsupported(text::format(
            "nodal force on node {} (case {}) has a non-zero {} component ({}), which is "
            "inactive under {}",
            s.node, load_case.id, nonlinear::dof_name(s.dof), c[i],
            model::option_name(model.option))));
      }
      // The spring acts in its node's support frame; the nodal load is in global axes.
      std::array<double, 6> force{};
      force[s.dof] = c[i];
      const std::array<double, 6> g = nonlinear::to_global(sys.frames[*pos], force);
      augmented.loads.emplace_back(model::Nodal{s.node, g[0], g[1], g[2], g[3], g[4], g[5]});
    }
    auto solved = solve_single_case(sys, augmented);
    if (!solved) return std::unexpected(std::move(solved.error()));

    double change = 0.0;
    for (std::size_t i = 0; i < springs.size(); ++i) {
      const SoilSpring& s = springs[i];
      const auto pos = sys.index.node(s.node);
      double u = 0.0;
      if (pos) {
        const std::span<const double> node_u(solved->u_full.data() + 6 * *pos, 6);
        u = nonlinear::to_frame(sys.frames[*pos], node_u)[s.dof];
      }
      const double r = -(k[i] * u);
      if (pass == 0) scale = nonlinear::max_ignoring_nan(scale, std::fabs(r));
      const double next = k[i] * u + nonlinear::clamp_between(r, s.f_lo, s.f_hi);
      change = nonlinear::max_ignoring_nan(change, std::fabs(next - c[i]));
      c[i] = next;
    }
    if (change <= 1e-10 * scale) return ConvergedCase{std::move(augmented), std::move(*solved)};
  }
}

}  // namespace

std::expected<Results, AnalysisError> solve_static_plastic_soil(const model::Model& model,
                                                                std::span<const SoilSpring> springs,
                                                                std::optional<std::size_t> cap) {
  if (!model.cables.empty()) return std::unexpected(nonlinear::cables_rejected(kDriver));
  if (auto bad = check_springs(springs)) return std::unexpected(std::move(*bad));
  if (springs.empty() || model.load_cases.empty()) return solve_static(model);

  std::vector<double> k;
  k.reserve(springs.size());
  for (const SoilSpring& s : springs) k.push_back(spring_stiffness(model, s));
  const std::size_t limit = cap.value_or(kSoilPassLimit);
  if (limit == 0) return std::unexpected(AnalysisError::NotConverged{kWhat, 0});

  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto sys = prepare_linear_system(model, std::move(*index));
  if (!sys) return std::unexpected(std::move(sys.error()));

  return nonlinear::converge_all_cases(
      *sys, model, [&](const model::LoadCase& lc) { return fixed_point(*sys, model, lc, springs, k, limit); });
}

}  // namespace ksn::analysis
