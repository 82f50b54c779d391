// Builders of the DEPLA, PRESS and CONTR presentation tables and of their LISTER selections.
#include "ksn/analysis/resu_table.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

using Table = std::expected<ResuTable, ResuSelectorError>;

const std::vector<std::string>& node_columns() {
  static const std::vector<std::string> cols{"dx", "dy", "dz", "rx", "ry", "rz"};
  return cols;
}

const std::vector<std::string>& bar_columns() {
  static const std::vector<std::string> cols{"N", "Ty", "Tz", "Mx", "My", "Mz"};
  return cols;
}

std::optional<ResuSelectorError> check_case(const Results& results, std::size_t case_index) {
  if (case_index < results.cases.size()) return std::nullopt;
  return ResuSelectorError{ResuSelectorError::CaseOutOfRange{case_index, results.cases.size()}};
}

void sort_unique(std::vector<std::int64_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Rows of `ids` (already ordered) read from displacements (DEPLA) or reactions (PRESS); a
// component the results do not hold prints as 0.0.
ResuTable node_table(const Results& results, std::size_t case_index, ResuFamily family,
                     const std::vector<std::int64_t>& ids) {
  ResuTable table{
      .columns = node_columns(), .rows = {}, .case_index = case_index, .keyword = family};
  table.rows.reserve(ids.size());
  for (const std::int64_t id : ids) {
    ResuRow row{text::format("node {}", id), {}};
    row.values.reserve(6);
    for (std::size_t dof = 0; dof < 6; ++dof) {
      const auto v = family == ResuFamily::Press ? results.reaction(case_index, id, dof)
                                                 : results.node_disp(case_index, id, dof);
      row.values.push_back(v.value_or(0.0));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

// Bar id to the first of its bar-force records in stored order.
std::unordered_map<std::int64_t, std::size_t> first_record_of(const CaseResults& state) {
  std::unordered_map<std::int64_t, std::size_t> at;
  at.reserve(state.bar_forces.size());
  for (std::size_t i = 0; i < state.bar_forces.size(); ++i) at.emplace(state.bar_forces[i].bar, i);
  return at;
}

// Internal forces at `end`: the origin end forces act on the bar from outside, so the section
// forces there are their negatives; at the extremity they are the stored forces themselves.
std::vector<double> end_forces(const BarForces& bf, BarEnd end) {
  std::vector<double> values(6);
  for (std::size_t k = 0; k < 6; ++k) {
    values[k] = end == BarEnd::Origin ? -bf.f_local[k] : bf.f_local[6 + k];
  }
  return values;
}

Table bar_table(const Results& results, std::size_t case_index, BarEnd end,
                const std::vector<std::int64_t>& ids) {
  const CaseResults& state = results.cases[case_index];
  const auto at = first_record_of(state);
  ResuTable table{
      .columns = bar_columns(), .rows = {}, .case_index = case_index, .keyword = ResuFamily::Contr};
  table.rows.reserve(ids.size());
  for (const std::int64_t id : ids) {
    const auto it = at.find(id);
    if (it == at.end())
      return std::unexpected(ResuSelectorError{ResuSelectorError::UnknownBar{id}});
    table.rows.push_back(
        ResuRow{text::format("bar {}", id), end_forces(state.bar_forces[it->second], end)});
  }
  return table;
}

}  // namespace

std::string_view family_text(ResuFamily family) {
  switch (family) {
    case ResuFamily::Depla:
      return "DEPLA";
    case ResuFamily::Contr:
      return "CONTR";
    case ResuFamily::Contrg:
      return "CONTRG";
    case ResuFamily::Press:
      return "PRESS";
  }
  std::unreachable();
}

std::vector<std::int64_t> sorted_bar_ids(const CaseResults& state) {
  std::vector<std::int64_t> ids;
  ids.reserve(state.bar_forces.size());
  for (const BarForces& bf : state.bar_forces) ids.push_back(bf.bar);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::int64_t> sorted_node_ids(const Results& results) {
  std::vector<std::int64_t> ids;
  ids.reserve(results.node_index.size());
  for (const auto& [id, pos] : results.node_index) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

Table resu_depla(const Results& results, std::size_t case_index) {
  if (auto e = check_case(results, case_index)) return std::unexpected(std::move(*e));
  return node_table(results, case_index, ResuFamily::Depla, sorted_node_ids(results));
}

Table resu_press(const Results& results, std::size_t case_index) {
  if (auto e = check_case(results, case_index)) return std::unexpected(std::move(*e));
  return node_table(results, case_index, ResuFamily::Press, sorted_node_ids(results));
}

Table resu_contr(const Results& results, std::size_t case_index, BarEnd end) {
  if (auto e = check_case(results, case_index)) return std::unexpected(std::move(*e));
  return bar_table(results, case_index, end, sorted_bar_ids(results.cases[case_index]));
}

Table lister_nodes(const Results& results, std::size_t case_index, ResuFamily family,
                   std::span<const std::int64_t> nodes) {
  if (auto e = check_case(results, case_index)) return std::unexpected(std::move(*e));
  if (family == ResuFamily::Contr || family == ResuFamily::Contrg) {
    return std::unexpected(ResuSelectorError{ResuSelectorError::UnknownSelector{
        text::format("{} is a bar family — use lister_bars", family_text(family))}});
  }
  for (const std::int64_t id : nodes) {
    if (!results.node_index.contains(id)) {
      return std::unexpected(ResuSelectorError{ResuSelectorError::UnknownNode{id}});
    }
  }
  std::vector<std::int64_t> ids(nodes.begin(), nodes.end());
  sort_unique(ids);
  return node_table(results, case_index, family, ids);
}

Table lister_bars(const Results& results, std::size_t case_index, ResuFamily family, BarEnd end,
                  std::span<const std::int64_t> bars) {
  if (auto e = check_case(results, case_index)) return std::unexpected(std::move(*e));
  if (family != ResuFamily::Contr) {
    return std::unexpected(ResuSelectorError{ResuSelectorError::UnknownSelector{
        text::format("{} is not a per-bar end-force family — use lister_nodes / resu_contrg",
                     family_text(family))}});
  }
  std::unordered_set<std::int64_t> known;
  for (const BarForces& bf : results.cases[case_index].bar_forces) known.insert(bf.bar);
  for (const std::int64_t id : bars) {
    if (!known.contains(id))
      return std::unexpected(ResuSelectorError{ResuSelectorError::UnknownBar{id}});
  }
  std::vector<std::int64_t> ids(bars.begin(), bars.end());
  sort_unique(ids);
  return bar_table(results, case_index, end, ids);
}

}  // namespace ksn::analysis
