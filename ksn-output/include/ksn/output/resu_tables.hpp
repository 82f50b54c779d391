// The keyword tables of a RESU BARRE item (DEPLA, PRESS, CONTR, CONTRG) for one result
// source, and the shared layout of the per-end-node DEPLA and PRESS tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ksn/analysis/results.hpp"
#include "ksn/model/model.hpp"
#include "ksn/output/request.hpp"
#include "ksn/output/table.hpp"

namespace ksn::output {

/// Id to position in the model's node or bar list; for a repeated id, the last position.
using PositionMap = std::unordered_map<std::int64_t, std::size_t>;

/// @brief The printed components of a model option, as indices 0 to 5 (DX..RZ for nodes,
/// N..Mz for bars): Plane 0, 1, 5; Grill 2, 3, 4; Spatiale all six.
std::vector<std::size_t> option_components(model::AnalysisOption option);

/// @brief What every table of one request shares: the model, its bar ids in model order and
/// both position maps, the printed components, the axial sign and the source.
struct TableContext {
  const model::Model& model;
  std::span<const std::int64_t> bar_ids;
  const PositionMap& node_positions;
  const PositionMap& bar_positions;
  std::span<const std::size_t> components;
  /// Axial forces and fibre stresses print compression-positive.
  bool n_compression_positive = false;
  ResuSourceKind source_kind = ResuSourceKind::Charg;
  std::int64_t source_id = 0;
};

/// @brief The DEPLA, PRESS, CONTR and CONTRG tables a BARRE item asks for, in that order
/// (`effort` is not read here). Without a case (an envelope source) one NOTE table titled
/// "BARRE {label}" names the flags that cannot be produced. Never fails.
/// @param[in] item a BARRE item: its flags and its bar selection
/// @param[in] state the resolved source, or nullptr for an envelope source
std::vector<OutputTable> build_resu_table(const ResuItem& item, const analysis::CaseResults* state,
                                          const TableContext& ctx);

/// @brief One row per end node (origin, then extremity) of each selected bar: the bar id, the
/// node id and the node's values of each component, read at 6p + k of `node_values` (0.0
/// beyond its end). Bars and nodes absent from their maps give no row.
OutputTable build_node_dof_table(std::string title, std::span<const std::size_t> components,
                                 std::span<const std::int64_t> selected_bars, const PositionMap& bar_positions,
                                 const model::Model& model, const PositionMap& node_positions,
                                 std::span<const double> node_values);

}  // namespace ksn::output
