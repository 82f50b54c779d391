// The unit-load sweep of an influence line: one unit nodal load case per load node, one
// preparation and factorisation, the unit block solved in column batches, and the effect
// read from every solved column in case order.
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

#include "ksn/analysis/influence_line.hpp"
#include "ksn/analysis/multi_case_solve.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/solver/sparse_llt.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::analysis {
namespace {

// Finds an influence line's ordinates by putting a unit load on each load node in turn and reading
// one effect from the solution. The public entries all end in sweep, which refuses bad requests,
// puts the unit cases on a load-free copy of the model, validates and prepares that copy, and then
// hands consecutive ranges of cases to sweep_batch. The effect's ids are turned into positions
// once, by resolve, and ordinate applies them to each solved column. Case k loads load_nodes[k]
// and fills values[k], so the caller's node order is kept. The first error ends the sweep without
// a partial line.
constexpr const char* kSweepDriver = "the influence-line/moving-load unit sweep";
constexpr const char* kSweepCablesLiftedBy =
    "tangent-state influence products about a converged solve_cable_static state";

/// Refuses an effect whose target the model does not have: its line would be zeros, or a
/// force extrapolated past the bar's ends, that read like a genuine result.
std::expected<void, AnalysisError> check_target(const InfluenceEffect& effect, const model::Model& m) {
  const auto missing = [](std::string argument, std::string value, std::string must_be) {
    return std::unexpected(AnalysisError(
        AnalysisError::InfluenceTargetMissing{std::move(argument), std::move(value), std::move(must_be)}));
  };
  const auto has_node = [&](std::int64_t id) {
    return std::any_of(m.nodes.begin(), m.nodes.end(), [&](const model::Node& n) { return n.id == id; });
  };
  const auto check_comp = [&](std::uint64_t comp) -> std::expected<void, AnalysisError> {
    // comp is unsigned, so this one upper bound covers the whole range 0..5.
    if (comp < 6) return {};
    return missing("comp", text::format("{}", comp), "a component index in 0..5");
  };
  if (const auto* e = std::get_if<ReactionEffect>(&effect)) {
    // Existence is tested before support, so that an unknown id is reported as such and not as an
    // unsupported node.
    if (!has_node(e->node)) return missing("node", text::format("{}", e->node), "a node of the model");
    const bool supported = std::any_of(m.supports.begin(), m.supports.end(),
                                       [&](const model::Support& s) { return s.node == e->node; });
    if (!supported) {
      return missing("node", text::format("{}", e->node), "a supported node of the model (a reaction needs a support)");
    }
    return check_comp(e->comp);
  }
  if (const auto* e = std::get_if<DisplacementEffect>(&effect)) {
    if (!has_node(e->node)) return missing("node", text::format("{}", e->node), "a node of the model");
    return check_comp(e->comp);
  }
  // The two branches above have returned, so only a bar force is left; std::get would throw if the
  // variant held a further alternative.
  const auto& e = std::get<BarForceEffect>(effect);
  if (std::none_of(m.bars.begin(), m.bars.end(), [&](const model::Bar& b) { return b.id == e.bar; })) {
    return missing("bar", text::format("{}", e.bar), "a bar of the model");
  }
  // Written as a negated range test so that a NaN xi, which fails both comparisons, is refused
  // too.
  if (!(e.xi >= 0.0 && e.xi <= 1.0)) {
    return missing("xi", text::format("{}", e.xi), "a relative abscissa along the bar in [0, 1]");
  }
  return check_comp(e.force_comp);
}

/// The effect bound to positions of the prepared model.
struct ResolvedEffect {
  // None stays in place when an id is not found or a component is out of range, and ordinate then
  // gives 0. Since sweep runs check_target first, a bad target ends as an error instead of a line
  // of zeros.
  enum class Kind { None, Reaction, Displacement, BarForce } kind = Kind::None;
  /// Node position (reaction, displacement) or bar position (bar force).
  std::size_t position = 0;
  std::size_t comp = 0;
  double xi = 0.0;
  std::int64_t bar_id = 0;
  /// Positions of the bars that touch the reaction node, in bar order.
  std::vector<std::size_t> bars_at_node;
};

// Ids are searched for here once, so that ordinate can index directly for each column. The
// positions hold only for the model passed in, whose node and bar order must be that of the
// prepared system.
ResolvedEffect resolve(const InfluenceEffect& effect, const model::Model& m,
                       const std::unordered_map<model::Id, std::size_t>& nodes) {
  ResolvedEffect r;
  const auto node_position = [&](std::int64_t id) -> std::optional<std::size_t> {
    const auto hit = nodes.find(id);
    if (hit == nodes.end()) return std::nullopt;
    return hit->second;
  };
  if (const auto* e = std::get_if<ReactionEffect>(&effect)) {
    const auto p = node_position(e->node);
    if (!p || e->comp >= 6) return r;
    r.kind = ResolvedEffect::Kind::Reaction;
    r.position = *p;
    r.comp = static_cast<std::size_t>(e->comp);
    for (std::size_t b = 0; b < m.bars.size(); ++b) {
      // The two ends share one test, so a bar with both ends on the node is listed once.
      if (m.bars[b].n1 == e->node || m.bars[b].n2 == e->node) r.bars_at_node.push_back(b);
    }
  } else if (const auto* e = std::get_if<DisplacementEffect>(&effect)) {
    const auto p = node_position(e->node);
    if (!p || e->comp >= 6) return r;
    r.kind = ResolvedEffect::Kind::Displacement;
    r.position = *p;
    r.comp = static_cast<std::size_t>(e->comp);
  } else if (const auto* e = std::get_if<BarForceEffect>(&effect)) {
    for (std::size_t b = 0; b < m.bars.size(); ++b) {
      // The first bar with the id decides, and the loop returns there.
      if (m.bars[b].id != e->bar) continue;
      if (e->force_comp >= 6) return r;
      r.kind = ResolvedEffect::Kind::BarForce;
      r.position = b;
      r.comp = static_cast<std::size_t>(e->force_comp);
      r.xi = e->xi;
      r.bar_id = e->bar;
      return r;
    }
  }
  return r;
}

/// What the ordinate of one unit case needs of its load vectors, beside the right-hand side.
struct UnitLoads {
  // Right-hand side on the free DOFs. sweep_batch moves it out before the solve, so ordinate must
  // rely on the other two fields only.
  std::vector<double> free;
  /// Applied load at the reaction DOF.
  double applied = 0.0;
  /// End-load terms of the effect bar.
  elements::Vec12 bar_terms{};
};

// Gathers the twelve end displacements of a bar from a solved column: entries 0..5 belong to
// node_or and 6..11 to node_ex, the same order in which bar_end_forces results are read below.
elements::Vec12 end_displacements(const PreparedSystem& sys, const assembly::BarElement& el,
                                  std::span<const double> column) {
  const auto a = node_displacements_from_solution(sys.dof_map, sys.frames, column, {}, el.node_or);
  const auto b = node_displacements_from_solution(sys.dof_map, sys.frames, column, {}, el.node_ex);
  elements::Vec12 g;
  for (std::size_t k = 0; k < 6; ++k) {
    g[k] = a[k];
    g[6 + k] = b[k];
  }
  return g;
}

double ordinate(const PreparedSystem& sys, const model::Model& m, const ResolvedEffect& eff,
                const UnitLoads& loads, std::span<const double> column) {
  switch (eff.kind) {
    case ResolvedEffect::Kind::None:
      return 0.0;
    case ResolvedEffect::Kind::Displacement:
      return node_displacements_from_solution(sys.dof_map, sys.frames, column, {}, eff.position)[eff.comp];
    case ResolvedEffect::Kind::Reaction: {
      // The reaction follows from the balance of the node: the end forces of the bars meeting
      // there, less the load applied directly to it. If the unit load acts on the reaction DOF
      // itself and the node is fully held, the bars stay unloaded, and the ordinate is 0 - 1 = -1.
      double sum = 0.0;
      for (std::size_t b : eff.bars_at_node) {
        const assembly::BarElement& el = sys.elements[b];
        const BarEndForces f = bar_end_forces(el, end_displacements(sys, el, column));
        // The half of the force vector is chosen by which end of the bar sits on the node. Both
        // sides of the comparison are node positions, not ids.
        sum += el.node_or == eff.position ? f.f_node[eff.comp] : f.f_node[6 + eff.comp];
      }
      return sum - loads.applied;
    }
    case ResolvedEffect::Kind::BarForce: {
      const assembly::BarElement& el = sys.elements[eff.position];
      const BarEndForces f = bar_end_forces(el, end_displacements(sys, el, column));
      // The end-load terms of this very case go into the record, so the loads and the column
      // passed in must come from the same unit case.
      const BarForces record = bar_forces_record(el, m.bars[eff.position].id, f, loads.bar_terms);
      return record.force_at(static_cast<ForceComponent>(eff.comp), eff.xi);
    }
  }
  return 0.0;
}

/// Load vectors, solve and ordinates of the unit cases [first, first + width).
std::expected<void, AnalysisError> sweep_batch(const PreparedSystem& sys, const model::Model& copy,
                                               const ResolvedEffect& eff, std::size_t first,
                                               std::size_t width, std::vector<double>& values) {
  // Inside the batch j counts from 0, while the case position is first + j: with first = 64, j = 5
  // is position 69, whose id is 70. The caller keeps first + width within the case list.
  const std::span<const model::LoadCase> cases(copy.load_cases.data() + first, width);
  // Each call only reads the shared system and returns its own UnitLoads, so the cases can be
  // built in any order.
  auto built = pool::par_try_map(width, 0, [&](std::size_t j) -> std::expected<UnitLoads, AnalysisError> {
    poll_interrupt();
    auto loads = assembly::assemble_load_vector(cases[j].loads, sys.index, sys.elements, sys.dof_map, sys.frames);
    if (!loads) return std::unexpected(AnalysisError(std::move(loads.error())));
    // Imposed displacements must enter the free vector before it is moved into the result below.
    apply_imposed_displacements(sys.spring_triplets, sys.dof_map.eq, loads->imposed, loads->free);
    UnitLoads out;
    // The full vector holds six entries per node, so node position 3 with component 2 is read at 6
    // · 3 + 2 = 20.
    if (eff.kind == ResolvedEffect::Kind::Reaction) out.applied = loads->full[6 * eff.position + eff.comp];
    if (eff.kind == ResolvedEffect::Kind::BarForce) out.bar_terms = loads->bar_loads[eff.position];
    out.free = std::move(loads->free);
    return out;
  });
  if (!built) return std::unexpected(std::move(built.error()));
  std::vector<std::vector<double>> rhs(width);
  for (std::size_t j = 0; j < width; ++j) rhs[j] = std::move((*built)[j].free);
  auto block = solve_packed_cases(sys, cases, rhs);
  if (!block) return std::unexpected(std::move(block.error()));
  const auto rows = static_cast<std::size_t>(block->rows());
  for (std::size_t j = 0; j < width; ++j) {
    poll_interrupt();
    const std::span<const double> column(block->col(static_cast<Eigen::Index>(j)).data(), rows);
    const double v = ordinate(sys, copy, eff, (*built)[j], column);
    // Without this test an infinite or NaN ordinate would pass into the line as a value. Only the
    // effect read from the column is examined, and the error names the unit case by its id.
    if (!std::isfinite(v)) {
      return std::unexpected(AnalysisError(solver::SolverError{
          solver::SolverError::NonFiniteSolution{text::format("load case {}", cases[j].id)}}));
    }
    values[first + j] = v;
  }
  return {};
}

}  // namespace

std::size_t unit_batch_columns(std::size_t n_free, std::size_t n_cases) {
  // Dividing the budget instead of multiplying n_free by n_cases avoids an overflow, and the zero
  // test guards that division. The lower limit of 1 keeps the batch loop's step above zero even
  // without cases.
  if (n_free == 0 || n_cases <= kUnitBlockBudget / n_free) return std::max<std::size_t>(n_cases, 1);
  // The integer divisions round down to whole solver groups: a budget of 1000 entries, 30 free
  // DOFs and groups of 8 would give 33, then 32 columns.
  const std::size_t fit = kUnitBlockBudget / n_free / solver::kSolveColumns * solver::kSolveColumns;
  // One full group is the least width, even where it exceeds the budget: with 200 free DOFs in the
  // same example, 5 columns fit, which rounds to 0 and is raised to 8.
  return std::max(fit, solver::kSolveColumns);
}

namespace {

/// The ordinates of the sweep, and the abscissae into `abscissae` when it is given (checked
/// once the model is validated, before anything is factored).
std::expected<std::vector<double>, AnalysisError> sweep(const model::Model& model, const InfluenceEffect& effect,
                                                        std::span<const std::int64_t> load_nodes,
                                                        std::uint64_t load_comp, std::size_t batch_columns,
                                                        std::vector<double>* abscissae) {
  if (!model.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CablesRejected{kSweepDriver, kSweepCablesLiftedBy}));
  }
  // Must precede the building of the unit cases, where load_comp indexes a six-entry array.
  if (load_comp >= 6) {
    return std::unexpected(AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{
        text::format("influence_line load_comp={} must be a SPATIALE DOF index in 0..5", load_comp)}}));
  }
  if (auto target = check_target(effect, model); !target) return std::unexpected(std::move(target.error()));
  const std::size_t n = load_nodes.size();
  model::Model copy = model.without_loads();
  copy.load_cases.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    model::Nodal unit{load_nodes[k]};
    // The array order sets the meaning of load_comp: 0..2 are the forces along x, y and z, 3..5
    // the moments, so 4 puts the unit on my.
    double* components[6] = {&unit.fx, &unit.fy, &unit.fz, &unit.mx, &unit.my, &unit.mz};
    *components[load_comp] = 1.0;
    // Ids start at 1 in load-node order. A node listed twice gets two cases, and so two ordinates.
    copy.load_cases.push_back(model::LoadCase{static_cast<model::Id>(k + 1), std::nullopt, {unit}});
  }
  auto index = copy.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  // The line and the surfaces place their ordinates at the load nodes' positions, which
  // validation leaves unread on a node held on every DOF.
  for (const std::int64_t id : load_nodes) {
    // The lookup is dereferenced untested and relies on validation having resolved the nodes of
    // the unit cases. It also has to run before the index is moved into the preparation.
    if (auto placed = model::check_finite_position(id, copy.nodes[*index->node(id)].pos); !placed) {
      return std::unexpected(AnalysisError(std::move(placed.error())));
    }
  }
  if (abscissae) {
    auto s = line_abscissae(copy, load_nodes);
    if (!s) return std::unexpected(std::move(s.error()));
    *abscissae = std::move(*s);
  }
  auto sys = prepare_linear_system(copy, std::move(*index));
  if (!sys) return std::unexpected(std::move(sys.error()));
  const auto positions = node_index_map(copy.nodes);
  const ResolvedEffect eff = resolve(effect, copy, positions);

  std::vector<double> values(n, 0.0);
  const std::size_t n_free = sys->dof_map.n_free;
  // Zero asks for the automatic width. A given width smaller than n is rounded up to a whole
  // group, so with groups of 8 a request for 10 becomes 16.
  std::size_t width = batch_columns == 0 ? unit_batch_columns(n_free, n) : batch_columns;
  if (width < n) {
    // Batches start on the solver's group boundaries, so each library call sees the same
    // columns as in one block.
    width = (width + solver::kSolveColumns - 1) / solver::kSolveColumns * solver::kSolveColumns;
  }
  // A batch holds its unit loads on the free DOFs, their packed copy and its solutions.
  const std::size_t widest = std::min(width, n);
  // Three blocks of doubles are counted, 24 bytes per entry: 64 columns on 10000 free DOFs need
  // 15360000 bytes. The room is asked for before the first batch allocates.
  memory::require_room(memory::bytes(memory::bytes(widest, n_free), 3 * sizeof(double)),
                       text::format("the influence-line unit block of {} free DOFs x {} load nodes", n_free, widest));
  for (std::size_t first = 0; first < n; first += width) {
    poll_interrupt();
    // The last batch takes what is left: 20 cases at a width of 8 run as 8, 8 and 4.
    const std::size_t w = std::min(width, n - first);
    auto done = sweep_batch(*sys, copy, eff, first, w, values);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return values;
}

}  // namespace

std::expected<InfluenceLine, AnalysisError> influence_line(const model::Model& model,
                                                           const InfluenceEffect& effect,
                                                           std::span<const std::int64_t> load_nodes,
                                                           std::uint64_t load_comp) {
  return influence_line_batched(model, effect, load_nodes, load_comp, 0);
}

std::expected<std::vector<double>, AnalysisError> unit_sweep_ordinates(const model::Model& model,
                                                                      const InfluenceEffect& effect,
                                                                      std::span<const std::int64_t> load_nodes,
                                                                      std::uint64_t load_comp) {
  // The null pointer skips the abscissae, so the checks made by line_abscissae do not apply to
  // this entry.
  return sweep(model, effect, load_nodes, load_comp, 0, nullptr);
}

std::expected<InfluenceLine, AnalysisError> influence_line_batched(
    const model::Model& model, const InfluenceEffect& effect, std::span<const std::int64_t> load_nodes,
    std::uint64_t load_comp, std::size_t batch_columns) {
  InfluenceLine line;
  // sweep fills line.x before the factorisation; if a later step fails, the local line is dropped
  // with it.
  auto values = sweep(model, effect, load_nodes, load_comp, batch_columns, &line.x);
  if (!values) return std::unexpected(std::move(values.error()));
  line.load_nodes.assign(load_nodes.begin(), load_nodes.end());
  line.values = std::move(*values);
  return line;
}

}  // namespace ksn::analysis
