// The equivalent load set of a prestressing tendon on its bar (anchor forces and moments
// and the deviation load of its parabolic profile, or the loads of a pretensioned strand's
// developed bond), the K = 1 redistribution of live tendon forces after an increment, and
// the loads that release what removed supports carried.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "ksn/analysis/phasing_state.hpp"
#include "ksn/model/prestress.hpp"
#include "ksn/model/tendon.hpp"

namespace ksn::analysis {

/// @brief The two anchor loads of a post-tensioned tendon, global frame: at the first node
/// P (x̂ + e′(0) ŷ) and moment −P e_start ẑ, at the second −P (x̂ + e′(L) ŷ) and
/// +P e_end ẑ. None for a bar the model does not know.
/// @param[in] length the bar's length L (end slopes 0 when L <= 0)
std::expected<std::vector<model::Load>, AnalysisError> tendon_anchor_loads(
    const PhasingState& state, const model::Tendon& tendon, double length);

/// @brief The load set of a tendon whose force is `tendon.force` (positive for a
/// tensioning, negative for a loss or a release), in this order: the local uniform
/// deviation load, then the anchor loads; for a pretensioned strand the loads of its
/// developed bond (none while on the bench): with a free end, the anchor loads at the
/// developed fractions, the bond shear n·f′(x) as local linear axial loads over the
/// stretches of the transfer zones where f changes, then the deviation load times f(L/2).
std::expected<std::vector<model::Load>, AnalysisError> tendon_equivalent_loads(
    const PhasingState& state, const model::Tendon& tendon, double length,
    const std::optional<model::PretensionBond>& pretension);

/// @brief The K = 1 elastic redistribution: the concrete stress change that `increment`
/// causes at each live loss-tracked tendon of `tendons` changes its force; the load changes
/// are solved as one increment, booked into `acc` and `ledger` and stamped
/// "redistribution". Nothing is solved or stamped when no force changes.
/// @param[in,out] tendons live tendons of `run` (a sub-range of `run.live_tendons`)
/// @param[in] increment one state per model bar, model bar order
std::expected<void, AnalysisError> redistribute_tendon_forces(
    PhasageRun& run, CaseState PhasingAccumulation::* ledger, std::span<LiveTendon> tendons,
    std::span<const BarState> increment);

/// What releasing supports leaves to solve and to clear.
struct SupportRelease {
  /// One nodal load of negated reactions per released support carrying any reaction.
  std::vector<model::Load> loads;
  /// 6 × the position of each released support's node.
  std::vector<std::size_t> offsets;
};

/// @brief Removes the listed active supports from `active_supports` and returns their
/// release loads (a NaN reaction counts as non-zero) and reaction offsets; inactive ids
/// are ignored.
/// @param[in] reactions accumulated reactions, 6 per model node
SupportRelease release_support_loads(std::span<const model::Id> supports,
                                     std::set<model::Id>& active_supports,
                                     const model::ModelIndex& index,
                                     std::span<const double> reactions);

}  // namespace ksn::analysis
