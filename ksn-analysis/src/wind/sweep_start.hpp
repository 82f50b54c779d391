// The flutter sweep's first speed: the branches started from the modes in still air, carried to
// it, and every root there judged.
#pragma once

#include <optional>
#include <vector>

#include "ksn/analysis/flutter.hpp"
#include "pk_sweep.hpp"
#include "sweep_steps.hpp"

namespace ksn::analysis::detail {

/// The branches at `u_min`, one per mode, from where the lowest mode's reduced frequency is so
/// high that the air adds its mass and little else (`u_min` where it is lower): there they start
/// from the modes in still air (`still_air_branches`; the structural roots where the air's mass
/// is none a mass has), reached in one step, and are walked on `steps` to `u_min`. A branch that
/// lands on a root an earlier branch holds starts again: twin modes, which start on one value, from
/// the part of the later one's still-air shape across the shapes held there (`apart_shape`); any
/// other from the free root of the state matrix nearest its start.
std::vector<FlutterBranch> start_branches(const PkSweep& pk, StepWalk& steps, double u_min);

/// Judges every root at `u_min`, the branches' and those no branch holds (`PkSweep::lost_roots`
/// and a census of the band, since a fold of the roots over the speed may open roots no branch
/// reaches): false where any is undamped. A root found damped that no branch holds is taken into
/// `branches` (`PkSweep::adopt`).
bool stable_at_lower_bound(const PkSweep& pk, std::vector<FlutterBranch>& branches, double u_min);

}  // namespace ksn::analysis::detail
