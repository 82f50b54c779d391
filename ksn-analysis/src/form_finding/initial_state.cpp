// The Gauss-Newton iteration of the initial-state solver.
#include <algorithm>
#include <cmath>
#include <limits>

#include "../cable_static/cable_frame.hpp"
#include "hold_down.hpp"
#include "ksn/analysis/cable_tangent.hpp"
#include "ksn/analysis/form_finding.hpp"
#include "ksn/analysis/dense_ops.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/solver/sparse_ldlt.hpp"

namespace ksn::analysis {
namespace {

using E = FormFindingError;

/// A target resolved against the numbering.
struct ResolvedTarget {
  std::size_t node = 0;
  std::size_t comp = 0;
  double value = 0.0;
};

std::vector<double> target_deviations(std::span<const ResolvedTarget> targets,
                                      std::span<const model::Vec3> positions, std::span<const double> u_full) {
  std::vector<double> out;
  out.reserve(targets.size());
  for (const ResolvedTarget& t : targets) {
    const model::Vec3& p = positions[t.node];
    const double x = t.comp == 0 ? p.x : t.comp == 1 ? p.y : p.z;
    out.push_back(x + u_full[6 * t.node + t.comp] - t.value);
  }
  return out;
}

/// Per target, the global displacement component of one solved sensitivity column (0 on
/// blocked DOFs; through the support frame where the node has one).
std::vector<double> target_column_entries(std::span<const ResolvedTarget> targets, const assembly::DofMap& dofs,
                                          const assembly::SupportFrames& frames, std::span<const double> column) {
  std::vector<double> out;
  out.reserve(targets.size());
  for (const ResolvedTarget& t : targets) {
    out.push_back(node_displacements_from_solution(dofs, frames, column, {}, t.node)[t.comp]);
  }
  return out;
}

/// The largest admissible change of one unknown in a step; 0 for none. A weightless cable
/// changes by at most half its slack and stretch, so that one step cannot leave it slack (no
/// equilibrium) or draw it far past its chord. A weighted cable hangs at any length, so its
/// step is left to the line search: bounding it by its stretch crawls on a stiff main cable
/// whose nodes must move along the span.
double step_bound(const ResolvedUnknown& u, double value, const model::Model& work,
                  std::span<const CableElementState> states) {
  if (u.is_bar) return 0.05 * u.length;
  const elements::CableEndForces& s = states[u.index].solution.end_forces;
  if (s.w > 0.0) return 0.0;
  const double chord = std::hypot(states[u.index].solution.dxh, s.dz);
  return 1e-6 * value + 0.5 * (std::max(value - chord, 0.0) + std::hypot(s.h, s.v1) * value / work.cables[u.index].ea);
}

/// Whether a support holds the target's global coordinate: its DOF, or both horizontal DOFs
/// of a node whose support axes are turned about Z.
bool held_by_support(const ResolvedTarget& t, const assembly::DofMap& dofs, const assembly::SupportFrames& frames) {
  const std::size_t base = 6 * t.node;
  if (t.comp == 2 || !frames[t.node]) return !dofs.eq[base + t.comp];
  return !dofs.eq[base] && !dofs.eq[base + 1];
}

/// The first target whose sensitivity row is zero to the rounding of the Jacobian's largest
/// entry. Such a row makes the set rank-deficient whatever the other targets; the SVD would
/// only report the loss for the whole set, and on an exact zero row its sweeps may not settle.
std::optional<FormFindingError> unmoved_target(const std::vector<std::vector<double>>& columns,
                                               std::span<const FormFindingTarget> targets,
                                               std::span<const ResolvedTarget> rt, const assembly::DofMap& dofs,
                                               const assembly::SupportFrames& frames) {
  double largest = 0.0;
  for (const auto& col : columns) largest = std::max(largest, max_abs(col));
  for (std::size_t k = 0; k < rt.size(); ++k) {
    double row = 0.0;
    for (const auto& col : columns) row = std::max(row, std::fabs(col[k]));
    if (row <= 64.0 * std::numeric_limits<double>::epsilon() * largest) {
      return E{E::TargetUnmoved{targets[k].node, targets[k].comp, held_by_support(rt[k], dofs, frames)}};
    }
  }
  return std::nullopt;
}

/// The first cable unknown that the found form leaves hanging instead of taut
/// (`CableLowerEnd::hangs`: a stay asked to hold the deck down hangs below its anchor, pulling
/// it down; a profile that needs little from it leaves it slack).
std::optional<FormFindingError> slack_cable(std::span<const ResolvedUnknown> unknowns, const model::Model& work,
                                            const model::ModelIndex& index, std::span<const model::Vec3> positions,
                                            const CableStaticResults& state) {
  const std::vector<double>& u = state.results.cases[0].u_full;
  for (const ResolvedUnknown& unknown : unknowns) {
    if (unknown.is_bar) continue;
    const model::CableElement& cable = work.cables[unknown.index];
    const CableForceRow& row = state.cables[unknown.index];
    const auto end = cable_lower_end(cable, row, index.nodes, positions, u);
    if (end && end->hangs()) {
      return E{E::SlackCable{cable.id, end->node, end->vertical, end->pull, end->weight_along, row.l0, end->chord}};
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<FormFindingResults, FormFindingError> solve_initial_state(
    const model::Model& model, std::span<const FormFindingUnknown> unknowns,
    std::span<const FormFindingTarget> targets, std::span<const double> init, const FormFindingOptions& options) {
  auto prepared = prepare_form_finding(model, unknowns, targets, init, options);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  model::Model& work = prepared->model;
  const std::vector<ResolvedUnknown>& resolved = prepared->unknowns;
  const double scale = span_scale(work.nodes);
  const double tol = options.tol_dev_rel * scale;

  auto index = work.validate();
  if (!index) {
    return std::unexpected(E{E::Equilibrium{
        CableStaticError{CableStaticError::Analysis{AnalysisError(std::move(index.error()))}}}});
  }
  auto dofs = assembly::DofMap::build(work, *index);
  if (!dofs) return std::unexpected(E{E::Tangent{AnalysisError(std::move(dofs.error()))}});
  auto frame = cable_detail::prepare_cable_frame(work, *index, std::move(*dofs), assembly::support_frames(work, *index));
  if (!frame) return std::unexpected(E{E::Tangent{std::move(frame.error())}});
  const std::size_t n_free = frame->dofs.n_free;
  std::vector<ResolvedTarget> rt;
  for (const FormFindingTarget& t : targets) rt.push_back({index->nodes.at(t.node), t.comp, t.value});
  std::vector<std::vector<double>> unit_loads(resolved.size());
  for (std::size_t j = 0; j < resolved.size(); ++j) {
    if (!resolved[j].is_bar) continue;
    model::ImposedStrain strain;
    strain.bar = resolved[j].id;
    strain.eps_x = -1.0 / resolved[j].length;
    const std::vector<model::Load> one{strain};
    auto loads = assembly::assemble_load_vector(one, *index, frame->elements, frame->dofs, frame->frames);
    if (!loads) return std::unexpected(E{E::Tangent{AnalysisError(std::move(loads.error()))}});
    unit_loads[j] = std::move(loads->free);
    unit_loads[j].resize(n_free, 0.0);
  }

  std::vector<double> x(init.begin(), init.end());
  const auto equilibrium = [&](std::span<const double> values) {
    apply_unknown_values(resolved, work, values);
    return solve_cable_static(work, options.cable_static);
  };
  auto first = equilibrium(x);
  if (!first) return std::unexpected(E{E::Equilibrium{std::move(first.error())}});
  // The largest deviation ignores a NaN target's, which would return the initial form as found,
  // and no form meets an infinite one: either is refused by name once the call's own checks pass.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (!std::isfinite(targets[i].value)) return std::unexpected(E{E::TargetValue{targets[i].value, i}});
  }
  CableStaticResults state = std::move(*first);
  std::vector<double> r = target_deviations(rt, frame->positions, state.results.cases[0].u_full);
  double g = max_abs(r);
  std::vector<double> trace{g};
  double sigma_ratio = 1.0;
  std::size_t iterations = 0;
  const bool over = targets.size() > unknowns.size() && options.least_squares;
  // A profile that needs a cable to hold its anchor down has no taut form: the iterations
  // then fail in whatever way its hanging cable drives them to, and are named by the cause.
  const std::optional<HoldDownAsked> hold_down = hold_down_asked(work, *index, *frame, resolved, targets);
  const auto stopped = [&](FormFindingError error) {
    if (!hold_down) return error;
    return E{E::HoldDown{hold_down->cable, hold_down->node, hold_down->vertical, error.message()}};
  };

  while (!(tol >= g)) {
    if (iterations == options.max_iterations) {
      return std::unexpected(stopped(E{E::NotConverged{iterations, g, tol, std::move(trace)}}));
    }
    const std::vector<double>& u_full = state.results.cases[0].u_full;
    auto states = cable_states_at(work.cables, index->nodes, frame->positions, u_full, options.cable_static.element);
    if (!states) return std::unexpected(E{E::Equilibrium{std::move(states.error())}});
    const auto triplets = coupled_tangent_triplets(frame->k, *states, frame->frames, frame->dofs);
    auto kt = solver::CscMatrix::from_triplets(n_free, n_free, triplets);
    if (!kt) {
      return std::unexpected(E{E::Tangent{AnalysisError(assembly::AssemblyError{assembly::AssemblyError::SparseBuild{kt.error().text}})}});
    }
    auto factor = solver::LdltFactor::analyze_factorize(*kt);
    if (!factor) return std::unexpected(E{E::Tangent{AnalysisError(std::move(factor.error()))}});

    // One right-hand side per unknown, solved in one call on the one factorisation.
    const std::size_t n_unknowns = resolved.size();
    std::vector<double> block(n_free * n_unknowns, 0.0);
    std::vector<double> v(6 * work.nodes.size());
    for (std::size_t j = 0; j < n_unknowns; ++j) {
      double* b = block.data() + j * n_free;
      if (resolved[j].is_bar) {
        std::copy(unit_loads[j].begin(), unit_loads[j].end(), b);
        continue;
      }
      const std::size_t c = resolved[j].index;
      const CableElementState& s = (*states)[c];
      cable_l0_load(v, work.cables[c].w, s.anchor1, s.anchor2, s.solution, frame->frames);
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != 0.0 && frame->dofs.eq[i]) b[*frame->dofs.eq[i]] = v[i];
      }
    }
    factor->solve(block.data(), n_free, n_unknowns);
    std::vector<std::vector<double>> columns;
    columns.reserve(n_unknowns);
    for (std::size_t j = 0; j < n_unknowns; ++j) {
      columns.push_back(target_column_entries(rt, frame->dofs, frame->frames,
                                              std::span<const double>(block.data() + j * n_free, n_free)));
    }

    if (auto unmoved = unmoved_target(columns, targets, rt, frame->dofs, frame->frames)) {
      return std::unexpected(std::move(*unmoved));
    }
    auto step = gauss_newton_step(columns, negated_values(r), options.svd_rank_tol);
    if (!step) return std::unexpected(stopped(std::move(step.error())));
    sigma_ratio = step->second;
    if (over) {
      double gradient = 0.0, norm = 0.0;
      for (const auto& col : columns) {
        double jr = 0.0, jj = 0.0;
        for (std::size_t k = 0; k < col.size(); ++k) {
          jr += col[k] * r[k];
          jj += col[k] * col[k];
        }
        gradient = std::max(gradient, std::fabs(jr));
        norm = std::max(norm, std::sqrt(jj));
      }
      if (gradient <= tol * norm) break;
    }
    double limit = 1.0;
    for (std::size_t j = 0; j < n_unknowns; ++j) {
      const double b = step_bound(resolved[j], x[j], work, *states);
      const double d = std::fabs(step->first[j]);
      if (b > 0.0 && b < d) limit = std::min(limit, b / d);
    }

    ++iterations;
    bool accepted = false;
    for (std::uint64_t k = 0; k <= options.max_step_halvings && !accepted; ++k) {
      const double scale_k = limit / std::pow(2.0, static_cast<double>(k));
      std::vector<double> trial(n_unknowns);
      bool valid = true;
      for (std::size_t j = 0; j < n_unknowns; ++j) {
        trial[j] = x[j] + scale_k * step->first[j];
        if (!resolved[j].is_bar && !(std::isfinite(trial[j]) && trial[j] > 0.0)) valid = false;
      }
      if (!valid) continue;
      auto solved = equilibrium(trial);
      if (!solved) {
        if (k == options.max_step_halvings) return std::unexpected(stopped(E{E::Equilibrium{std::move(solved.error())}}));
        continue;
      }
      std::vector<double> dev = target_deviations(rt, frame->positions, solved->results.cases[0].u_full);
      const double t = max_abs(dev);
      if (t < g || t <= tol) {
        x = std::move(trial);
        state = std::move(*solved);
        r = std::move(dev);
        trace.push_back(t);
        g = t;
        accepted = true;
      }
    }
    if (!accepted) return std::unexpected(stopped(E{E::NotConverged{iterations, g, tol, std::move(trace)}}));
  }
  if (auto slack = slack_cable(resolved, work, *index, frame->positions, state)) return std::unexpected(std::move(*slack));
  return FormFindingResults{std::move(x), std::move(r), std::move(trace), std::move(state), g, scale, iterations,
                            sigma_ratio};
}

}  // namespace ksn::analysis
