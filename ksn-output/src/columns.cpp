// Column sets, sign notes and end-force rows of the static RESU tables.
#include "columns.hpp"

namespace ksn::output::detail {
namespace {
constexpr const char* kNodeHeaders[] = {"DX", "DY", "DZ", "RX", "RY", "RZ"};
constexpr const char* kBarHeaders[] = {"N", "Ty", "Tz", "Mx", "My", "Mz"};
}  // namespace

OutputColumn id_column(const char* header) { return {ColumnKind::integer(), header, kIdWidth}; }
OutputColumn end_column(const char* header) { return {ColumnKind::integer(), header, kEndWidth}; }
OutputColumn value_column(const char* header) {
  return {ColumnKind::exponent(kValuePrecision), header, kValueWidth};
}

std::vector<OutputColumn> node_columns(const char* id_header, std::span<const std::size_t> components) {
  std::vector<OutputColumn> cols{id_column(id_header)};
  for (const std::size_t k : components) cols.push_back(value_column(kNodeHeaders[k]));
  return cols;
}

std::vector<OutputColumn> bar_columns(const char* second, std::uint16_t second_width,
                                      std::span<const std::size_t> components) {
  std::vector<OutputColumn> cols{id_column("BARRE"), {ColumnKind::integer(), second, second_width}};
  for (const std::size_t k : components) cols.push_back(value_column(kBarHeaders[k]));
  return cols;
}

const char* sign_note(bool n_compression_positive) {
  return n_compression_positive ? "(N+ = compression)" : "(N+ = tension)";
}

double signed_axial(double n, bool n_compression_positive) {
  const double v = n_compression_positive ? -n : n;
  return v == 0.0 ? 0.0 : v;
}

std::vector<OutputRow> end_force_rows(std::span<const std::int64_t> selected, const analysis::CaseResults& state,
                                      const TableContext& ctx) {
  std::vector<OutputRow> rows;
  for (const std::int64_t id : selected) {
    const auto it = ctx.bar_positions.find(id);
    if (it == ctx.bar_positions.end() || it->second >= state.bar_forces.size()) continue;
    const auto& f = state.bar_forces[it->second].f_local;
    for (std::size_t end = 0; end < 2; ++end) {
      OutputRow row{OutputCell::of(static_cast<double>(id)), OutputCell::of(static_cast<double>(end))};
      for (const std::size_t k : ctx.components) {
        // Internal forces: the origin end force negated, the extremity end force as it is.
        double v = end == 0 ? -f[k] : f[6 + k];
        if (k == 0) v = signed_axial(v, ctx.n_compression_positive);
        row.push_back(OutputCell::of(v));
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

}  // namespace ksn::output::detail
