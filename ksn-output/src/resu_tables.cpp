// DEPLA, PRESS, CONTR and CONTRG tables of a RESU BARRE item.
#include <array>

#include "columns.hpp"
#include "ksn/model/section_props.hpp"
#include "ksn/output/resu_tables.hpp"
#include "ksn/text/format.hpp"

namespace ksn::output {
namespace {

using detail::value_at;

/// Stress s (n + m_y - m_z) at fibre (y, z); a term whose modulus is zero is left out.
double fibre_stress(const model::Props& p, double n, double my, double mz, double y, double z, double s) {
  const double tn = p.sx != 0.0 ? n / p.sx : 0.0;
  const double ty = p.iy != 0.0 ? my * z / p.iy : 0.0;
  const double tz = p.iz != 0.0 ? mz * y / p.iz : 0.0;
  const double v = s * (tn + ty - tz);
  return v == 0.0 ? 0.0 : v;
}

std::vector<OutputRow> fibre_stress_rows(std::span<const std::int64_t> selected, const analysis::CaseResults& state,
                                         const TableContext& ctx) {
  PositionMap sections;
  for (std::size_t i = 0; i < ctx.model.sections.size(); ++i) sections[ctx.model.sections[i].id] = i;
  const double s = ctx.n_compression_positive ? -1.0 : 1.0;
  std::vector<OutputRow> rows;
  for (const std::int64_t id : selected) {
    const auto bar = ctx.bar_positions.find(id);
    if (bar == ctx.bar_positions.end() || bar->second >= state.bar_forces.size()) continue;
    const auto sec = sections.find(ctx.model.bars[bar->second].section);
    if (sec == sections.end()) continue;
    const auto& f = state.bar_forces[bar->second].f_local;
    for (std::size_t end = 0; end < 2; ++end) {
      const model::Props p = model::props_at(ctx.model.sections[sec->second].kind, static_cast<double>(end));
      const double n = end == 0 ? -f[0] : f[6];
      const double my = end == 0 ? -f[4] : f[10];
      const double mz = end == 0 ? -f[5] : f[11];
      const double vy = p.vy.value_or(0.0), wy = p.wy.value_or(0.0);
      const double vz = p.vz.value_or(0.0), wz = p.wz.value_or(0.0);
      rows.push_back({OutputCell::of(static_cast<double>(id)), OutputCell::of(static_cast<double>(end)),
                      OutputCell::of(fibre_stress(p, n, my, mz, vy, 0.0, s)),
                      OutputCell::of(fibre_stress(p, n, my, mz, -wy, 0.0, s)),
                      OutputCell::of(fibre_stress(p, n, my, mz, 0.0, vz, s)),
                      OutputCell::of(fibre_stress(p, n, my, mz, 0.0, -wz, s))});
    }
  }
  return rows;
}

}  // namespace

std::vector<std::size_t> option_components(model::AnalysisOption option) {
  switch (option) {
    case model::AnalysisOption::Plane:
      return {0, 1, 5};
    case model::AnalysisOption::Grill:
      return {2, 3, 4};
    case model::AnalysisOption::Spatiale:
      break;
  }
  return {0, 1, 2, 3, 4, 5};
}

OutputTable build_node_dof_table(std::string title, std::span<const std::size_t> components,
                                 std::span<const std::int64_t> selected_bars, const PositionMap& bar_positions,
                                 const model::Model& model, const PositionMap& node_positions,
                                 std::span<const double> node_values) {
  OutputTable t;
  t.title = std::move(title);
  t.columns = detail::node_columns("BARRE", components);
  t.columns.insert(t.columns.begin() + 1, detail::id_column("NOEUD"));
  for (const std::int64_t id : selected_bars) {
    const auto bar = bar_positions.find(id);
    if (bar == bar_positions.end()) continue;
    const model::Bar& b = model.bars[bar->second];
    for (const std::int64_t node : {b.n1, b.n2}) {
      const auto pos = node_positions.find(node);
      if (pos == node_positions.end()) continue;
      OutputRow row{OutputCell::of(static_cast<double>(id)), OutputCell::of(static_cast<double>(node))};
      for (const std::size_t k : components) row.push_back(OutputCell::of(value_at(node_values, 6 * pos->second + k)));
      t.rows.push_back(std::move(row));
    }
  }
  return t;
}

std::vector<OutputTable> build_resu_table(const ResuItem& item, const analysis::CaseResults* state,
                                          const TableContext& ctx) {
  if (!item.depla && !item.contr && !item.contrg && !item.press) return {};
  const std::string label = resu_source_label(ctx.source_kind, ctx.source_id);
  if (state == nullptr) {
    std::string names;
    const std::array<std::pair<bool, const char*>, 4> flags{
        {{item.depla, "DEPLA"}, {item.contr, "CONTR"}, {item.contrg, "CONTRG"}, {item.press, "PRESS"}}};
    for (const auto& [set, name] : flags) {
      if (!set) continue;
      if (!names.empty()) names += '/';
      names += name;
    }
    return {note_record_formatted(
        text::format("BARRE {}", label),
        text::format("{} not produced for an ENV source (envelopes carry per-bar EFFORT min/max only)", names))};
  }
  const std::vector<std::int64_t> selected = build_selection_set(item.selection, ctx.bar_ids);
  std::vector<OutputTable> out;
  if (item.depla) {
    out.push_back(build_node_dof_table(text::format("DEPLA {}", label), ctx.components, selected, ctx.bar_positions,
                                       ctx.model, ctx.node_positions, state->u_full));
  }
  if (item.press) {
    out.push_back(build_node_dof_table(text::format("PRESS {}", label), ctx.components, selected, ctx.bar_positions,
                                       ctx.model, ctx.node_positions, state->reactions));
  }
  const char* note = detail::sign_note(ctx.n_compression_positive);
  if (item.contr) {
    out.push_back({text::format("CONTR {} {}", label, note), detail::bar_columns("END", detail::kEndWidth, ctx.components),
                   detail::end_force_rows(selected, *state, ctx)});
  }
  if (item.contrg) {
    std::vector<OutputColumn> cols{detail::id_column("BARRE"), detail::end_column("END")};
    for (const char* h : {"S_VY", "S_WY", "S_VZ", "S_WZ"}) cols.push_back(detail::value_column(h));
    out.push_back({text::format("CONTRG {} {}", label, note), std::move(cols), fibre_stress_rows(selected, *state, ctx)});
  }
  return out;
}

}  // namespace ksn::output
