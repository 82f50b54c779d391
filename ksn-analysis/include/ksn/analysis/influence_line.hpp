// Influence lines by a unit-load sweep: every load node becomes one unit load case, the model
// is prepared and factored once, and the chosen effect is read from each case's solution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <variant>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// The support reaction of `node`, global component `comp` (0..5), as the support exerts it.
struct ReactionEffect {
  std::int64_t node = 0;
  std::uint64_t comp = 0;
};

/// The global displacement component `comp` (0..5) of `node`.
struct DisplacementEffect {
  std::int64_t node = 0;
  std::uint64_t comp = 0;
};

/// The internal force `force_comp` (N, Ty, Tz, Mx, My, Mz) of `bar` at relative abscissa
/// `xi`, local axes, N tension-positive.
struct BarForceEffect {
  std::int64_t bar = 0;
  double xi = 0.0;
  std::uint64_t force_comp = 0;
};

using InfluenceEffect = std::variant<ReactionEffect, DisplacementEffect, BarForceEffect>;

/// One ordinate per load node, in the order given (duplicates kept): the effect under a unit
/// load at that node, and the node's abscissa along the line (`line_abscissae`).
struct InfluenceLine {
  std::vector<std::int64_t> load_nodes;
  std::vector<double> x;
  std::vector<double> values;
};

/// Doubles the unit block (free DOFs x load nodes) may hold at once (128 MiB); a larger block
/// is solved in column batches.
inline constexpr std::size_t kUnitBlockBudget = std::size_t{1} << 24;

/// @brief The abscissa of each load node along the line they trace in plan: the first node's
/// global X, then the plan distance from node to node added in list order, so a line drawn
/// along +X reads its nodes' X exactly and the same line drawn in any plan direction reads the
/// same lengths. The plan is X-Y, or X-Z in a plane model (whose Y is vertical); nodes that
/// share a plan point (a node listed twice, a pier under its deck node) share an abscissa.
/// Refuses a list whose path turns back by more than a right angle, naming the node that lies
/// behind. Every load node must be a node of the model (callers validate it first).
std::expected<std::vector<double>, AnalysisError> line_abscissae(const model::Model& model,
                                                                 std::span<const std::int64_t> load_nodes);

/// @brief The influence line of `effect` for a unit load in global direction `load_comp`
/// (0..5) moved over `load_nodes`.
///
/// Refuses, in this order: a model with cable elements; `load_comp` of 6 or more; an effect
/// whose target the model does not have (a bar or node it lacks, a reaction at a node without
/// a support, a bar abscissa `xi` outside [0, 1], a component of 6 or more); validation of the
/// model with its unit cases (a missing load node, a unit load in a DOF the option does not
/// carry); load nodes that fold back in plan (`line_abscissae`); the preparation; a load
/// vector; a solve failing its residual check; a non-finite ordinate. The model is only read.
std::expected<InfluenceLine, AnalysisError> influence_line(const model::Model& model,
                                                           const InfluenceEffect& effect,
                                                           std::span<const std::int64_t> load_nodes,
                                                           std::uint64_t load_comp);

/// @brief The ordinates alone of `influence_line`, for load nodes in any order and layout (the
/// grid of a surface): the same refusals but the abscissae's, and no abscissa.
std::expected<std::vector<double>, AnalysisError> unit_sweep_ordinates(const model::Model& model,
                                                                      const InfluenceEffect& effect,
                                                                      std::span<const std::int64_t> load_nodes,
                                                                      std::uint64_t load_comp);

/// @brief As `influence_line`, solving the unit block in batches of `batch_columns` columns
/// (rounded up to the solver's group width); the ordinates are the same bits whatever the
/// batch width. For tests and benchmarks.
std::expected<InfluenceLine, AnalysisError> influence_line_batched(
    const model::Model& model, const InfluenceEffect& effect, std::span<const std::int64_t> load_nodes,
    std::uint64_t load_comp, std::size_t batch_columns);

/// @brief Columns per batch for a system of `n_free` equations and `n_cases` unit cases: all
/// of them while the block fits `kUnitBlockBudget`, else the widest multiple of the solver's
/// group width that does (at least one group).
std::size_t unit_batch_columns(std::size_t n_free, std::size_t n_cases);

}  // namespace ksn::analysis
