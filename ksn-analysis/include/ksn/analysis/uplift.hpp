// Static analysis with compression-only (DECOL) supports and elastoplastic support yield
// caps: the contact set of each load case, each managed support DOF blocked, released or
// loaded at its cap, and the model solved with it.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// A yield cap on a blocked DOF of a rigid or DECOL support: the reaction is held within
/// ±`f_y`, the node flowing beyond it.
struct SupportYieldCap {
  model::Id node = 0;
  /// DOF 0..5 (dx..rz).
  std::size_t dof = 0;
  /// Yield force, finite and > 0.
  double f_y = 0.0;
};

/// Results of the capped driver with the plastic offset left on each cap's DOF.
struct UpliftPlasticResults {
  Results results;
  /// One per cap, in the caps' order.
  std::vector<double> plastic_offsets;
};

/// @brief Linear statics with DECOL supports lifting off and capped support DOFs yielding;
/// the load cases form a loading history through the plastic offsets, every returned case
/// is non-superposable.
///
/// Each load case is first solved with every managed DOF blocked at its offset; when a
/// reaction breaks its bound (the DECOL sign, ±f_y; compared in the support frame), the
/// contact problem reduced to the managed DOFs is solved by a primal active set that releases
/// or blocks one DOF at a time, and the model is solved once more with each managed DOF
/// blocked (carrying its offset), released (lifted off) or released and loaded with ±f_y
/// (yielding). With no DECOL DOF and no cap, or no load case, the result is that of
/// `solve_static`.
/// @param[in] cap iteration limit per load case, the all-blocked solve and each change of
/// the contact set counting one (absent: 2 × managed DOFs + 10); 0 fails at once
/// @return the results and offsets, or: cable elements refused; a cap refused; a load case
/// whose supports cannot hold the structure (they lift off or yield and leave it free to
/// move), naming them; not converged ("DECOL active-set"); validation, preparation and
/// solve errors as returned
std::expected<UpliftPlasticResults, AnalysisError> solve_static_uplift_plastic(
    const model::Model& model, std::span<const SupportYieldCap> caps,
    std::optional<std::size_t> cap = std::nullopt);

/// @brief `solve_static_uplift_plastic` without caps: DECOL supports only.
std::expected<Results, AnalysisError> solve_static_uplift(
    const model::Model& model, std::optional<std::size_t> cap = std::nullopt);

}  // namespace ksn::analysis
