// Column sets, sign notes and the end-force rows shared by the static RESU tables.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "ksn/analysis/results.hpp"
#include "ksn/output/resu_tables.hpp"
#include "ksn/output/table.hpp"

namespace ksn::output::detail {

inline constexpr std::uint16_t kValueWidth = 11;
inline constexpr std::uint16_t kValuePrecision = 4;
inline constexpr std::uint16_t kIdWidth = 6;
inline constexpr std::uint16_t kEndWidth = 4;

OutputColumn id_column(const char* header);
OutputColumn end_column(const char* header);
OutputColumn value_column(const char* header);

/// The id column, then one value column per component headed "DX".."RZ".
std::vector<OutputColumn> node_columns(const char* id_header, std::span<const std::size_t> components);
/// "BARRE", `second` (an Integer column of width 4), then "N".."Mz" per component.
std::vector<OutputColumn> bar_columns(const char* second, std::uint16_t second_width,
                                      std::span<const std::size_t> components);

/// "(N+ = compression)" or "(N+ = tension)".
const char* sign_note(bool n_compression_positive);

/// N printed compression-positive when asked; a zero stays +0.0.
double signed_axial(double n, bool n_compression_positive);

/// The value at `i` of a state vector, 0.0 beyond its end.
inline double value_at(std::span<const double> v, std::size_t i) { return i < v.size() ? v[i] : 0.0; }

/// END 0 (negated origin end forces) and END 1 (extremity end forces) of each selected bar
/// that has a force record in `state`.
std::vector<OutputRow> end_force_rows(std::span<const std::int64_t> selected, const analysis::CaseResults& state,
                                      const TableContext& ctx);

}  // namespace ksn::output::detail
