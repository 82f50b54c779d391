// Ruin-load bracketing on the co-rotational frame: the load factor at which the single load
// case first reaches a limit or failure point, bracketed by geometric growth and bisection
// between a certified stable state and failure evidence.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ksn/analysis/corot_solve.hpp"
#include "ksn/analysis/ruin_load_error.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// @brief Options of the bracketing: the Newton options of each probe (the energy
/// tolerances are validated but not used) and those of the bracket.
struct RuinLoadOptions {
  CorotOptions corot{.substeps = 4};
  /// First target factor; finite and > 0.
  double lambda_init = 1.0;
  /// Factor between growth targets; finite and > 1.
  double growth = 2.0;
  /// Cap of the growth; finite and >= `lambda_init`.
  double lambda_max = 1e12;
  /// Relative bracket width at which the bisection stops; finite, > 0 and < 1.
  double lambda_tol_rel = 1e-6;
};

/// @brief The evidence at the upper bracket.
struct RuinOracle {
  /// A converged state whose tangent has `n_neg` > 0 negative pivots.
  struct TangentIndefinite { double lambda = 0.0; std::uint64_t n_neg = 0; };
  /// A converged state whose tangent met a pivot exactly zero or not finite.
  struct SingularTangent { double lambda = 0.0; };
  /// Newton failed after `iterations` corrections, `residual` the last accepted max-norm.
  struct Diverged { double lambda = 0.0; std::uint64_t iterations = 0; double residual = 0.0; };

  std::variant<TangentIndefinite, SingularTangent, Diverged> value;

  /// The factor at which the evidence arose.
  double lambda() const;
  /// The readable tag, e.g. "tangent_indefinite(lambda=1.000000000000e12, n_neg=1)".
  std::string tag() const;
};

/// @brief The certified bracket.
struct RuinLoad {
  RuinOracle oracle;
  /// Displacement of the certified state at `lambda_lower`, six values per node (its tangent
  /// prediction from the last converged state when the bracket closed on predictions).
  std::vector<double> u_full;
  std::vector<model::Id> node_ids;
  /// Largest certified-stable factor (0 when no probe certified a state): a converged state's, or
  /// where a divergence next to a bifurcation left the bracket to the tangents along the last
  /// converged state's prediction, the largest with a definite one.
  double lambda_lower = 0.0;
  /// Smallest factor with failure evidence.
  double lambda_upper = 0.0;
  /// Probe solves of both phases.
  std::uint64_t probes = 0;
};

/// @brief The state carried between probes.
struct ProbeState {
  std::vector<double> u;
  std::vector<double> full;
  std::vector<elements::CorotElementState> states;
  /// F . K^-1 F at a certified state (0 at the unloaded start).
  double compliance = 0.0;
  /// The load factor whose equilibrium `u` was last solved for: a state that already meets the
  /// residual test at a higher load (a load below the rounding of the internal forces) is
  /// certified there unmoved, and the tangent predictions from it start here.
  double moved_at = 0.0;
};

/// @brief What one probe found.
struct ProbeOutcome {
  struct Stable { ProbeState state; };
  /// Failure evidence, with the probe's last certified substep when it had one, and the stable
  /// states (load factor, compliance along the load) of a branch the probe followed below it,
  /// in ascending load.
  struct Evidence {
    RuinOracle oracle;
    std::optional<std::pair<double, ProbeState>> certified;
    std::vector<std::pair<double, double>> branch{};
  };
  struct Failed { CorotError error; };
  std::variant<Stable, Evidence, Failed> value;
};

/// @brief Brackets the ruin load factor of the model's single load case.
std::expected<RuinLoad, RuinLoadError> ruin_load(const model::Model& model,
                                                 const RuinLoadOptions& options);

/// @brief The same bracketing on a caller's held factor (empty on entry), which afterwards
/// counts the symbolic analyses made.
std::expected<RuinLoad, RuinLoadError> ruin_load(const model::Model& model,
                                                 const RuinLoadOptions& options,
                                                 TangentFactor& held);

/// @brief One probe: ramps `state` from `lambda_from` to `lambda_to` in the options'
/// substeps, each solved by the local iteration of `CorotNewton` (no shift) and certified by
/// the inertia of its converged tangent. A converged substep off the branch from the last
/// certified state (away from the tangent predictions of its ends, as after a jump across a
/// limit point) is followed along the branch: its state there is certified, or the limit point
/// (`Diverged` at the branch's last refused step, its last stable state certified) or bifurcation
/// (`TangentIndefinite`) found on the way is the evidence, or, with neither, the substep counts
/// as diverged.
ProbeOutcome ruin_load_probe(CorotModel& model, TangentFactor& held, ProbeState state,
                             CorotWorkspace& workspace, double lambda_from, double lambda_to,
                             const RuinLoadOptions& options);

}  // namespace ksn::analysis
