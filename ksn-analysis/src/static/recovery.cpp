// Per-case results from a solved block: full displacements in global axes, reactions as
// the bars' nodal forces minus the applied loads, and every bar's end forces.
#include "ksn/analysis/bed_share.hpp"
#include "ksn/analysis/recovery.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>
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

namespace {

/// Cases one sweep of the elements recovers at most: a case's span loads, released-end
/// shares and node sums live for the whole sweep, so a long case list is swept in groups
/// that keep that scratch small while each element record still serves several cases.
constexpr std::size_t kCasesPerSweep = 8;

/// One case of a group recovered together: its solved column and its load vectors.
struct CaseColumn {
  const model::LoadCase* load_case;
  std::span<const double> column;
  std::span<const double> full;
  std::span<const elements::Vec12> bar_loads;
  std::span<const std::pair<std::size_t, double>> imposed;
};

/// What one case's recovery builds, and reads per bar, while the elements are swept.
struct CaseSweep {
  CaseResults out;
  /// The bars' forces on the nodes, summed in element order.
  std::vector<double> h;
  std::span<const elements::Vec12> bar_loads;
  std::optional<std::vector<std::array<double, 9>>> span;
  std::optional<std::vector<std::vector<SpanTerm>>> terms;
  std::vector<std::optional<elements::Vec12>> released;
  std::vector<BedLoadShare> bed_shares;
};

/// The elements whose records need more than their stiffness, found once for all the cases.
struct SpecialElements {
  std::vector<std::size_t> released;
  std::vector<std::size_t> bedded;
};

SpecialElements special_elements(std::span<const assembly::BarElement> elements) {
  return {elements_with_releases(elements), elements_with_bed_pieces(elements)};
}

CaseSweep start_case(const assembly::DofMap& dofs, const assembly::SupportFrames& frames,
                     std::span<const assembly::BarElement> elements, const model::Model& model,
                     const SpecialElements& special, const CaseColumn& c, const SpanLoadMaps& maps) {
  const std::vector<model::Load>& loads = c.load_case->loads;
  CaseSweep s;
  s.out.u_full = expand_solution(dofs, frames, c.column, c.imposed);
  s.h.assign(s.out.u_full.size(), 0.0);
  s.bar_loads = c.bar_loads;
  s.span = bar_span_loads(model.bars.size(), elements, loads, maps);
  s.terms = bar_span_terms(model.bars.size(), loads, maps);
  s.released = released_bar_loads(model, elements, special.released, loads);
  s.bed_shares = bed_load_shares(model, elements, special.bedded, loads);
  s.out.bar_forces.reserve(elements.size());
  // A large frame's records are tens of megabytes per case, written once here.
  solver::advise_huge_pages(s.out.bar_forces.data(), elements.size() * sizeof(BarForces));
  return s;
}

/// Asks for what recovery reads of the element swept next (every field before its global
/// stiffness) while this one is computed: the records are too large and far apart for the
/// processor to stream them on its own.
void prefetch_element(const assembly::BarElement& el) {
  const char* first = reinterpret_cast<const char*>(&el);
  const char* last = reinterpret_cast<const char*>(&el.k_global);
  for (const char* p = first; p < last; p += 64) __builtin_prefetch(p);
}

/// Converts to what `make` returns, so that a container's emplace builds the value in its own
/// slot instead of moving it there from a temporary.
template <class F>
struct InPlace {
  F make;
  operator std::invoke_result_t<F&>() { return make(); }
};

/// Adds the bar's forces on its nodes to the case's sums and appends its record.
void recover_bar(CaseSweep& s, const assembly::BarElement& el, std::size_t e, const model::Model& model) {
  const std::size_t a = 6 * el.node_or;
  const std::size_t b = 6 * el.node_ex;
  if (a + 6 > s.h.size() || b + 6 > s.h.size() || el.bar >= s.bar_loads.size()) {
    throw std::logic_error("element outside the prepared layout");
  }
  elements::Vec12 g;
  std::copy_n(s.out.u_full.begin() + static_cast<std::ptrdiff_t>(a), 6, g.begin());
  std::copy_n(s.out.u_full.begin() + static_cast<std::ptrdiff_t>(b), 6, g.begin() + 6);
  BarEndForces f = bar_end_forces(el, g);
  for (std::size_t k = 0; k < 6; ++k) {
    s.h[a + k] += f.f_node[k];
    s.h[b + k] += f.f_node[6 + k];
  }
  if (!s.released.empty()) set_released_end_rotations(el, s.released[e], f.d_local);
  BarForces& bf = s.out.bar_forces.emplace_back(InPlace{[&] {
    return bar_forces_record(el, model.bars[el.bar].id, f, s.bar_loads[el.bar], share_of(s.bed_shares, e));
  }});
  if (s.span) bf.span_load = (*s.span)[el.bar];
  if (s.terms) {
    std::vector<SpanTerm>& loads = (*s.terms)[el.bar];
    bf.span_terms.insert(bf.span_terms.begin(), loads.begin(), loads.end());
  }
}

CaseResults finish_case(CaseSweep& s, const CaseColumn& c) {
  const std::size_t m = std::min(c.full.size(), s.h.size());
  for (std::size_t i = 0; i < m; ++i) s.h[i] = s.h[i] - c.full[i];
  s.out.reactions = std::move(s.h);
  s.out.case_id = static_cast<std::uint64_t>(c.load_case->id);
  s.out.non_superposable = false;
  return std::move(s.out);
}

/// The results of several cases in one sweep of the elements: each element record is read
/// once for all of them. Each case's arithmetic is the same as when it is recovered alone.
std::vector<CaseResults> recover_columns(const assembly::DofMap& dofs, const assembly::SupportFrames& frames,
                                         std::span<const assembly::BarElement> elements,
                                         const model::Model& model, std::span<const CaseColumn> cases,
                                         const SpanLoadMaps& maps) {
  const SpecialElements special = special_elements(elements);
  std::vector<CaseSweep> sweeps;
  sweeps.reserve(cases.size());
  for (const CaseColumn& c : cases) sweeps.push_back(start_case(dofs, frames, elements, model, special, c, maps));
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const assembly::BarElement& el = elements[e];
    if (el.bar >= model.bars.size()) throw std::logic_error("element outside the prepared layout");
    if (e + 1 < elements.size()) prefetch_element(elements[e + 1]);
    for (CaseSweep& s : sweeps) recover_bar(s, el, e, model);
  }
  std::vector<CaseResults> out;
  out.reserve(cases.size());
  for (std::size_t j = 0; j < cases.size(); ++j) out.push_back(finish_case(sweeps[j], cases[j]));
  return out;
}

CaseColumn case_column(const model::LoadCase& load_case, const SolutionBlock& block, std::size_t position,
                       std::span<const double> full, std::span<const elements::Vec12> bar_loads,
                       std::span<const std::pair<std::size_t, double>> imposed) {
  if (position >= static_cast<std::size_t>(block.cols())) {
    throw std::logic_error("case position outside the solution block");
  }
  const std::span<const double> column(block.col(static_cast<Eigen::Index>(position)).data(),
                                       static_cast<std::size_t>(block.rows()));
  return {&load_case, column, full, bar_loads, imposed};
}

}  // namespace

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
  const CaseColumn c = case_column(load_case, block, position, full, bar_loads, imposed);
  return std::move(recover_columns(dofs, frames, elements, model, std::span(&c, 1), maps).front());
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
  std::vector<CaseColumn> columns;
  columns.reserve(cases.size());
  for (std::size_t j = 0; j < cases.size(); ++j) {
    columns.push_back(case_column(cases[j], block, j, full[j], bar_loads[j], imposed[j]));
  }
  // The cases split into one run per thread, or more where a run would exceed its group;
  // each run sweeps the elements once.
  const std::size_t groups_needed = (cases.size() + kCasesPerSweep - 1) / kCasesPerSweep;
  const std::size_t runs =
      std::min(cases.size(), std::max({pool::thread_count(), groups_needed, std::size_t{1}}));
  auto groups = pool::par_map(runs, 1, [&](std::size_t r) {
    const std::size_t first = cases.size() * r / runs;
    const std::size_t last = cases.size() * (r + 1) / runs;
    return recover_columns(sys.dof_map, sys.frames, sys.elements, model,
                           std::span<const CaseColumn>(columns).subspan(first, last - first), maps);
  });
  std::vector<CaseResults> out;
  out.reserve(cases.size());
  for (std::vector<CaseResults>& g : groups) {
    for (CaseResults& r : g) out.push_back(std::move(r));
  }
  return out;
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
