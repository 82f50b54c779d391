// The error of the co-rotational frame analysis: refused features, element refusals at an
// accepted state, failures of the analysis layer, Newton non-convergence, an unstable
// converged state and a limit point passed between load levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/elements/corot_element_error.hpp"
#include "ksn/model/records.hpp"

namespace ksn::analysis {

/// Why a co-rotational analysis failed (variants in this order). `message()` is the text
/// the user reads.
struct CorotError {
  /// The first option that breaks its rule; `reason` e.g. "substeps must be >= 1".
  struct BadOptions { std::string reason; };
  struct LoadCaseCount { std::size_t count = 0; };
  struct VariableSection { model::Id bar = 0; };
  struct CablesPresent {};
  /// `feature` names what is refused, e.g. "ROT support frame (rot_alpha)".
  struct UnsupportedSupport { model::Id node = 0; std::string feature; };
  /// `load_class` is the load's kind name, e.g. "SelfWeight".
  struct UnsupportedLoad { std::string load_class; };
  /// `component` is the DOF index 0..5.
  struct UnattachedFreeDof { model::Id node = 0; std::size_t component = 0; };
  struct ElementFailure { model::Id bar = 0; elements::CorotElementError error; };
  struct Analysis { AnalysisError error; };
  /// `residual` and `tol` are the last residual maximum and its tolerance. When the residual
  /// met its tolerance and only the energy test failed, `energy` and `energy_tol` hold the
  /// last iteration's energy and its tolerance, and the text says so. `chart_rotation` is
  /// set when the last line search met a nodal rotation past the element's rotation chart:
  /// more substeps cannot pass it, and the text says so instead of advising them.
  struct NotConverged {
    std::vector<double> residual_trace;
    std::size_t substep = 0;
    std::size_t substeps = 0;
    std::size_t iterations = 0;
    double residual = 0.0;
    double tol = 0.0;
    std::optional<double> energy{};
    std::optional<double> energy_tol{};
    std::optional<double> chart_rotation{};
    /// Set when the last line search passed the element's guard on a bar's end rotation
    /// within its chord from a state near it: the bar and that rotation. A finer mesh passes
    /// it, more substeps do not, and the text says so.
    std::optional<model::Id> guard_bar{};
    double guard_angle = 0.0;
  };

  /// The solve converged to a state whose tangent has `negative_pivots` negative pivots; past
  /// the bifurcation at the load factor `bifurcation` when the branch showed one.
  struct UnstableState {
    std::uint64_t negative_pivots = 0;
    std::optional<double> bifurcation{};
  };
  /// The equilibrium branch from the unloaded structure reaches a limit point, or with
  /// `bifurcation` a bifurcation (its tangent loses definiteness while the branch goes on to
  /// higher loads), between the load factors `lower` and `upper` (fractions of the case, 1e-6 of
  /// the substep apart; the text names `lower`), in substep `substep` of `substeps`, which ends
  /// at the load factor `lambda`: the state the solve reached lies past a snap-through or on
  /// another branch (`reached`), or the solve found none.
  struct LimitPointPassed {
    double lower = 0.0;
    double upper = 0.0;
    std::size_t substep = 0;
    std::size_t substeps = 0;
    double lambda = 0.0;
    bool reached = true;
    bool bifurcation = false;
  };

  using Variant = std::variant<BadOptions, LoadCaseCount, VariableSection, CablesPresent,
                               UnsupportedSupport, UnsupportedLoad, UnattachedFreeDof,
                               ElementFailure, Analysis, NotConverged, UnstableState,
                               LimitPointPassed>;
  Variant value;

  template <class V>
    requires detail::IsAlternative<std::remove_cvref_t<V>, Variant>::value
  CorotError(V&& v) : value(std::forward<V>(v)) {}
  /// An analysis-layer failure (`Analysis`).
  CorotError(AnalysisError e) : value(Analysis{std::move(e)}) {}

  /// The text the user sees.
  std::string message() const;
};

/// @brief Why a solve stopped at the element's rotation chart: `rotation` is the largest
/// nodal rotation refused (rad). The bars measure their end rotations as angles, so a coarse
/// mesh turns its nodes as far as a fine one (exactly so in pure bending) and neither a finer
/// mesh nor more substeps pass the limit.
std::string rotation_chart_text(double rotation);

}  // namespace ksn::analysis
