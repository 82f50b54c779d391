// Per-case results from a solved block: full displacements in global axes, reactions as
// the bars' nodal forces minus the applied loads, and every bar's end forces.
#include "ksn/analysis/bed_share.hpp"
#include "ksn/analysis/recovery.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "ksn/scheduler/pool.hpp"
#include "ksn/solver/huge_pages.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {
namespace {

/// u ← S u for the six values starting at `u`.
void to_global(const elements::Mat6& s, double* u) {
  std::array<double, 6> v;
  for (std::size_t r = 0; r < 6; ++r) {
    double sum = 0.0;
    for (std::size_t c = 0; c < 6; ++c) sum += s(r, c) * u[c];
    v[r] = sum;
  }
  std::copy(v.begin(), v.end(), u);
}

double value_at(std::span<const double> column, std::size_t e) {
  if (e >= column.size()) throw std::logic_error("equation number outside the solution column");
  return column[e];
}

bool all_finite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace

std::vector<double> expand_solution(const assembly::DofMap& dofs,
                                    const assembly::SupportFrames& frames,
                                    std::span<const double> column,
                                    std::span<const std::pair<std::size_t, double>> imposed) {
  const std::size_t n = dofs.dofs_per_node * dofs.n_nodes;
  std::vector<double> u(n, 0.0);
  for (std::size_t i = 0; i < n && i < dofs.eq.size(); ++i) {
    if (const auto e = dofs.eq[i]) u[i] = value_at(column, *e);
  }
  for (const auto& [i, v] : imposed) {
    if (i >= n) throw std::logic_error("imposed displacement outside the DOF layout");
    u[i] = v;
  }
  for (std::size_t p = 0; p < dofs.n_nodes && p < frames.size(); ++p) {
    if (frames[p]) to_global(*frames[p], &u[6 * p]);
  }
  return u;
}

std::array<double, 6> node_displacements_from_solution(
    const assembly::DofMap& dofs, const assembly::SupportFrames& frames,
    std::span<const double> column, std::span<const std::pair<std::size_t, double>> imposed,
    std::size_t position) {
  if (position >= dofs.n_nodes) throw std::logic_error("node position outside the DOF layout");
  const std::size_t first = 6 * position;
  std::array<double, 6> u{};
  for (std::size_t k = 0; k < 6; ++k) {
    if (first + k >= dofs.eq.size()) break;
    if (const auto e = dofs.eq[first + k]) u[k] = value_at(column, *e);
  }
  for (const auto& [i, v] : imposed) {
    if (i >= first && i < first + 6) u[i - first] = v;
  }
  if (position < frames.size() && frames[position]) to_global(*frames[position], u.data());
  return u;
}

std::unordered_map<model::Id, std::size_t> node_index_map(std::span<const model::Node> nodes) {
  std::unordered_map<model::Id, std::size_t> map;
  map.reserve(nodes.size());
  for (std::size_t p = 0; p < nodes.size(); ++p) map.insert_or_assign(nodes[p].id, p);
  return map;
}

CaseResults recover_case(const PreparedSystem& sys, const model::Model& model,
                         const model::LoadCase& load_case, const SolutionBlock& block,
                         std::size_t position, std::span<const double> full,
                         std::span<const elements::Vec12> bar_loads,
                         std::span<const std::pair<std::size_t, double>> imposed,
                         const SpanLoadMaps& maps) {
  return recover_case(sys.dof_map, sys.frames, sys.elements, model, load_case, block, position,
                      full, bar_loads, imposed, maps);
}

CaseResults recover_case(const assembly::DofMap& dofs, const assembly::SupportFrames& frames,
                         std::span<const assembly::BarElement> elements, const model::Model& model,
                         const model::LoadCase& load_case, const SolutionBlock& block,
                         std::size_t position, std::span<const double> full,
                         std::span<const elements::Vec12> bar_loads,
                         std::span<const std::pair<std::size_t, double>> imposed,
                         const SpanLoadMaps& maps) {
  if (position >= static_cast<std::size_t>(block.cols())) {
    throw std::logic_error("case position outside the solution block");
  }
  const std::span<const double> column(block.col(static_cast<Eigen::Index>(position)).data(),
                                       static_cast<std::size_t>(block.rows()));
  CaseResults out;
  out.u_full = expand_solution(dofs, frames, column, imposed);
  const auto span = bar_span_loads(model.bars.size(), elements, load_case.loads, maps);
  auto terms = bar_span_terms(model.bars.size(), load_case.loads, maps);
  const auto released = released_bar_loads(model, elements, load_case.loads);
  const std::vector<BedLoadShare> bed_shares = bed_load_shares(model, elements, load_case.loads);

  std::vector<double> h(out.u_full.size(), 0.0);
  out.bar_forces.reserve(elements.size());
  // A large frame's records are tens of megabytes per case, written once here.
  solver::advise_huge_pages(out.bar_forces.data(), elements.size() * sizeof(BarForces));
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const assembly::BarElement& el = elements[e];
    const std::size_t a = 6 * el.node_or;
    const std::size_t b = 6 * el.node_ex;
    if (a + 6 > out.u_full.size() || b + 6 > out.u_full.size() || el.bar >= model.bars.size() ||
        el.bar >= bar_loads.size()) {
      throw std::logic_error("element outside the prepared layout");
    }
    elements::Vec12 g;
    for (std::size_t k = 0; k < 6; ++k) {
      g[k] = out.u_full[a + k];
      g[6 + k] = out.u_full[b + k];
    }
    const BarEndForces f = bar_end_forces(el, g);
    for (std::size_t k = 0; k < 6; ++k) {
      h[a + k] += f.f_node[k];
      h[b + k] += f.f_node[6 + k];
    }
    BarEndForces own = f;
    if (!released.empty()) set_released_end_rotations(el, released[e], own.d_local);
    BarForces bf = bar_forces_record(el, model.bars[el.bar].id, own, bar_loads[el.bar], share_of(bed_shares, e));
    if (span) bf.span_load = (*span)[el.bar];
    if (terms) {
      std::vector<SpanTerm>& loads = (*terms)[el.bar];
      bf.span_terms.insert(bf.span_terms.begin(), loads.begin(), loads.end());
    }
    out.bar_forces.push_back(bf);
  }
  const std::size_t m = std::min(full.size(), h.size());
  for (std::size_t i = 0; i < m; ++i) h[i] = h[i] - full[i];
  out.reactions = std::move(h);
  out.case_id = static_cast<std::uint64_t>(load_case.id);
  out.non_superposable = false;
  return out;
}

std::vector<CaseResults> par_case_recovery(const PreparedSystem& sys, const model::Model& model,
                                           std::span<const model::LoadCase> cases,
                                           const SolutionBlock& block,
                                           std::span<const std::vector<double>> full,
                                           std::span<const std::vector<elements::Vec12>> bar_loads,
                                           std::span<const ImposedList> imposed,
                                           const SpanLoadMaps& maps) {
  if (full.size() < cases.size() || bar_loads.size() < cases.size() ||
      imposed.size() < cases.size()) {
    throw std::logic_error("per-case load lists shorter than the case list");
  }
  return pool::par_map(cases.size(), 1, [&](std::size_t j) {
    return recover_case(sys, model, cases[j], block, j, full[j], bar_loads[j], imposed[j], maps);
  });
}

std::expected<std::vector<CaseResults>, AnalysisError> recover_cases(
    const PreparedSystem& sys, const model::Model& model, std::span<const model::LoadCase> cases,
    const SolutionBlock& block, std::span<const std::vector<double>> full,
    std::span<const std::vector<elements::Vec12>> bar_loads, std::span<const ImposedList> imposed) {
  const SpanLoadMaps maps = find_case_with_span_loads(cases) != nullptr
                                ? SpanLoadMaps::build(model, sys.elements)
                                : SpanLoadMaps{};
  std::vector<CaseResults> records =
      par_case_recovery(sys, model, cases, block, full, bar_loads, imposed, maps);
  for (const CaseResults& r : records) {
    if (!all_finite(r.u_full) || !all_finite(r.reactions)) {
      // Ids print signed, as the user gave them.
      return std::unexpected(AnalysisError(solver::SolverError{solver::SolverError::NonFiniteSolution{
          text::format("load case {}", static_cast<std::int64_t>(r.case_id))}}));
    }
  }
  return records;
}

}  // namespace ksn::analysis
