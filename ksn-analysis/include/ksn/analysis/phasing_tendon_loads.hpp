// The equivalent load set of a prestressing tendon on its bar (anchor forces and moments
// and the deviation load of its parabolic profile, or the loads of a pretensioned strand's
// developed bond), the K = 1 redistribution of live tendon forces after an increment, and
// the loads that release what removed supports and bars carried.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ksn/analysis/phasing_state.hpp"
#include "ksn/model/prestress.hpp"
#include "ksn/model/tendon.hpp"

namespace ksn::analysis {

/// @brief The anchor loads of a post-tensioned tendon: the forces on the bar's nodes, global
/// frame, P (x̂ + e′(0) ŷ) at the first and −P (x̂ + e′(L) ŷ) at the second; the moments
/// −P e_start ẑ and +P e_end ẑ on the bar's end sections (concentrated bar loads at ξ = 0
/// and 1), so they act through the bar's end releases and phase hinges. None for a bar the
/// model does not know.
/// @param[in] length the bar's length L (end slopes 0 when L <= 0)
std::expected<std::vector<model::Load>, AnalysisError> tendon_anchor_loads(
    const PhasingState& state, const model::Tendon& tendon, double length);

/// @brief The load set of a tendon whose force is `tendon.force` (positive for a
/// tensioning, negative for a loss or a release), in this order: the local uniform
/// deviation load, then the anchor loads; for a pretensioned strand the loads of its
/// developed bond (none while on the bench): with a free end, the anchor loads at the
/// developed fractions of the bar's ends, the bond shear n·f′(x) as local linear axial
/// loads with their line moment −e·n·f′(x) over the stretches of the transfer zones where f
/// changes, then the deviation load times f(L/2) (the end slopes' forces too).
std::expected<std::vector<model::Load>, AnalysisError> tendon_equivalent_loads(
    const PhasingState& state, const model::Tendon& tendon, double length,
    const std::optional<model::PretensionBond>& pretension);

/// @brief The axial force the live `tendons` of a run or a save point hold in their members, one
/// value per bar of `acc` (model bar order, bars found through `index`), tension positive, as the bar's own axial force is read (the mean of its end values): a
/// post-tensioned tendon's force; a released pretensioned strand's force times the mean of the
/// fractions developed at the bar's ends; nothing for a strand still on its bench, whose force
/// the bench holds. Each equals minus the axial force the tendon's equivalent loads put into a
/// free member, so a member prestressed by its tendons alone holds none.
///
/// Every tendon of a run lies inside its bar along its profile, bonded or in its duct until
/// grouted, and deflects with it; a tendon held only at its anchors (external) is no tendon of
/// a run: its anchor forces are nodal loads, which the member carries as an external
/// compression.
std::vector<double> tendon_axial_forces(const model::ModelIndex& index, std::span<const LiveTendon> tendons,
                                        const CaseState& acc);

/// `tendon_axial_forces` of the live tendons of `run`.
inline std::vector<double> tendon_axial_forces(const PhasageRun& run) {
  return tendon_axial_forces(run.index, run.live_tendons, run.acc);
}

/// @brief The K = 1 elastic redistribution: the concrete stress change that `increment`
/// causes at each live loss-tracked tendon of `tendons` changes its force; the load changes
/// are solved as one increment, booked into `acc` and `ledger` and stamped
/// "redistribution". Nothing is solved or stamped when no force changes.
/// @param[in,out] tendons live tendons of `run` (a sub-range of `run.live_tendons`)
/// @param[in] increment one state per model bar, model bar order
std::expected<void, AnalysisError> redistribute_tendon_forces(
    PhasageRun& run, CaseState PhasingAccumulation::* ledger, std::span<LiveTendon> tendons,
    std::span<const BarState> increment);

/// A loss input of a tendon that every "> 0" test would read as absent (not finite, or a
/// negative steel modulus), a negative friction coefficient, or a steel modulus without the area
/// its loss terms divide by, named; none when usable.
std::optional<std::string> unusable_loss_input(const TendonLosses& losses);
/// A relaxation input that would be dropped or give a meaningless term (no strength, no
/// area, a stress above the strength), named; none when sound.
std::optional<std::string> refused_loss_input(const TendonLosses& losses);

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

/// @brief Appends the release loads of a removed bar: its accumulated end forces and moments,
/// in global axes, on the end nodes that stay in the structure (nothing for a bar that
/// carries none). A bar with eccentric end links or Winkler soil that carries forces is
/// refused, naming `event` and the bar.
/// @param[in] pos the bar's position in the model; @param[in] state its accumulated state
std::expected<void, AnalysisError> bar_release_loads(const model::Model& model, const model::ModelIndex& index,
                                                     std::size_t pos, const BarState& state,
                                                     const std::set<model::Id>& staying,
                                                     std::vector<model::Load>& loads, std::string_view event);

}  // namespace ksn::analysis
