// The restraints of a lateral-torsional buckling member, read from the blocked DOFs of the
// supports at its nodes, and the refusal of a member they leave unstable.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/ltb.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis::detail {

/// @brief The restraints of a member whose nodes are `member_nodes` (first to last, one per
/// bar end), node k at reduced node `node_at[k]`, from the supports' blocked DOFs in
/// their frames (springs hold nothing). A node holds w when its blocked translations span the
/// lateral direction (local z when `lateral_along_z`, else local y), w' when its blocked
/// rotations span the other transverse axis, phi when they span the member axis.
/// @return the restraints, or the refusal of an end node without support, of an end that holds
/// neither w nor phi, or of a member its supports leave free to twist or sway as a whole
std::expected<LtbRestraints, AnalysisError> ltb_member_restraints(const model::Model& model,
                                                                  const model::ModelIndex& index,
                                                                  std::span<const model::Id> member_nodes,
                                                                  const elements::BarFrame& frame,
                                                                  bool lateral_along_z,
                                                                  std::span<const std::size_t> node_at);

}  // namespace ksn::analysis::detail
