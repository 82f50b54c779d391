// The material-nonlinear frame solve: bars declared with a `FiberSpec` become force-based
// fibre elements, the others stay linear; the single load case is applied in substeps, each
// solved by small-displacement Newton iterations with a backtracking line search on the
// sparse LDLT of the tangent (one symbolic analysis, a numeric refactorisation per
// iteration). A load step whose iterations fail where a law softens is cut in halves from the
// last converged state before any refusal; one that fails with no law softening is refused at
// once. Only a narrow model surface is accepted; the rest is refused up front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/fiber/fiber_spec.hpp"
#include "ksn/fiber/frame.hpp"
#include "ksn/model/model.hpp"
#include "ksn/solver/csc_matrix.hpp"

namespace ksn::fiber {

struct MaterialNlOptions {
  /// The elements' state determinations: their iteration caps (`element`) and tolerances (the
  /// stations' forces by `section.tol_rel` and `section.eps_ref`, the basic deformations by
  /// `element`'s); the stations run no section solve of their own.
  SectionSolveOptions section{400, 1e-12, 30, 1e-3};
  ElementSolveOptions element{100, 1e-12, 40, 1e-3};
  /// Newton iterations allowed per substep.
  std::size_t max_iterations = 60;
  double tol_rel = 1e-10;
  double tol_abs = 0.0;
  std::size_t substeps = 1;
  /// Line-search trials per Newton iteration.
  std::size_t max_backtracks = 40;
  /// Requests the solve refuses: composition with the co-rotational kernel, a staged state.
  bool corot_composition = false;
  bool phasing_state = false;
};

/// One integration station of a fibre bar in the converged state (engine signs).
struct StationState {
  double xi = 0.0;
  StrainPlane plane;
  Resultants resultants;
};

struct MaterialNlResults {
  /// Six per node (ux, uy, uz, rx, ry, rz), node creation order; 0 at blocked DOFs.
  std::vector<double> displacements;
  /// Internal end forces minus applied loads, same layout.
  std::vector<double> reactions;
  /// Per fibre bar in bar order: (bar id, [N, T, Mz1, Mz2, My1, My2]).
  std::vector<std::pair<std::int64_t, Vec6>> bar_forces;
  /// Per fibre bar in bar order: (bar id, its stations in ascending xi).
  std::vector<std::pair<std::int64_t, std::vector<StationState>>> section_states;
  /// |r|∞ at the entry of each substep and after each accepted Newton step.
  std::vector<double> residual_trace;
  std::vector<std::int64_t> node_ids;
  std::size_t iterations = 0;
};

/// Why the material-nonlinear solve failed (variants in this order).
struct MaterialNlError {
  struct BadOptions {
    std::string text;
  };
  struct LoadCaseCount {
    std::size_t count = 0;
  };
  struct CablesPresent {};
  struct CorotComposition {};
  struct PhasingState {};
  struct SpecBarMissing {
    std::int64_t bar = 0;
  };
  struct DuplicateSpec {
    std::int64_t bar = 0;
  };
  struct BarFeature {
    std::int64_t bar = 0;
    std::string feature;
  };
  struct SupportNotRigid {
    std::int64_t node = 0;
    std::string feature;
  };
  struct LoadClass {
    std::string kind;
  };
  struct FreeNode {
    std::int64_t node = 0;
    std::size_t component = 0;
  };
  struct FiberBar {
    std::int64_t bar = 0;
    FrameElementError error;
  };
  struct Analysis {
    analysis::AnalysisError error;
  };
  /// The substep (1-based) that did not converge, with the residual trace so far.
  struct NotConverged {
    std::vector<double> trace;
    std::size_t substep = 0;
    std::size_t substeps = 0;
    std::size_t iterations = 0;
    /// The failing load step's residual at its start and its tolerance there, of the kind
    /// (forces or moments) furthest from it: read from the last converged state, so that the
    /// digits do not follow the rounding of the iterates after it.
    double residual = 0.0;
    double tolerance = 0.0;
    /// Whether a move of the iteration proved the load beyond the frame's collapse load: its
    /// work exceeds the most the fibre sections within their plastic capacity dissipate on it.
    bool beyond_collapse = false;
    /// Whether the last iteration's tangent had lost its positive definiteness (a pivot not
    /// above rounding of its diagonal entry, or a fibre element free along a mode), as it
    /// does at the frame's collapse load.
    bool tangent_lost = false;
    /// Unproven, the fibre where a law softens: the one nearest its law's admissible strain in
    /// the last converged state (`converged`), whose digits rounding does not decide, else (from
    /// the unloaded start) the one a trial state of the iterations showed
    /// (`FiberElement::softened_fiber`), or the one nearest such a limit in the last state: the
    /// search presumes laws that do not soften.
    struct Softened {
      std::int64_t bar = 0;
      std::size_t station = 0;
      double xi = 0.0;
      std::size_t fiber = 0;
      double strain = 0.0;
      std::optional<double> limit;
      bool past = false;
      bool converged = false;
    };
    std::optional<Softened> softened;
  };

  /// A converged substep with a fibre beyond its law's admissible strain (the furthest, by
  /// strain over limit): the laws hold their stress there, the fibre has crushed or ruptured.
  struct StrainLimit {
    std::int64_t bar = 0;
    std::size_t station = 0;
    double xi = 0.0;
    std::size_t fiber = 0;
    double strain = 0.0;
    double limit = 0.0;
    std::size_t substep = 0;
    std::size_t substeps = 0;
  };

  using Variant = std::variant<BadOptions, LoadCaseCount, CablesPresent, CorotComposition, PhasingState, SpecBarMissing,
                               DuplicateSpec, BarFeature, SupportNotRigid, LoadClass, FreeNode, FiberBar, Analysis,
                               NotConverged, StrainLimit>;
  Variant value;

  /// The text the user sees.
  std::string message() const;
};

/// Seconds spent in one Newton iteration's phases (for benchmarks).
struct NewtonIterationTimes {
  /// The substep (1-based) the iteration belongs to.
  std::size_t substep = 0;
  /// Line-search trials, each one state determination of every fibre element.
  std::size_t trials = 0;
  double state_determination = 0.0;
  double assembly = 0.0;
  double refactorisation = 0.0;
  double solve = 0.0;
};

/// What a profiled solve records: every Newton iteration's phase times and the last
/// tangent it factorised.
struct MaterialNlProfile {
  std::vector<NewtonIterationTimes> iterations;
  solver::CscMatrix last_tangent;
};

/// Solves `model` (one load case of nodal forces) with the bars named by `specs` as
/// force-based fibre elements. Reads the model and the specs; changes neither.
std::expected<MaterialNlResults, MaterialNlError> material_nl_solve(const model::Model& model,
                                                                    std::span<const FiberSpec> specs,
                                                                    const MaterialNlOptions& options);
/// As above, recording the solve's profile.
std::expected<MaterialNlResults, MaterialNlError> material_nl_solve(const model::Model& model,
                                                                    std::span<const FiberSpec> specs,
                                                                    const MaterialNlOptions& options,
                                                                    MaterialNlProfile& profile);

}  // namespace ksn::fiber
