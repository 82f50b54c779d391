// Newton's method for clamped soil springs on a prepared system: each spring carries
// −k·v within [lo, hi] (v a nodal displacement or a bar's mean one), so the structure's energy is convex and piecewise quadratic, and a
// Newton step with an exact line search on it converges in a few steps where the
// initial-stress fixed point crawls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <Eigen/Dense>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/model/model.hpp"
#include "ksn/solver/sparse_ldlt.hpp"

namespace ksn::analysis::nonlinear {

/// One free equation of a soil law's displacement, and its weight.
struct SoilTerm {
  std::size_t eq = 0;
  double weight = 0.0;
};

/// One clamped spring of the prepared system: a nodal spring on one free equation (one term
/// of weight 1), or the mean of a bar's bed along one axis (the terms of the bar's uniform unit
/// load, the bed's stiffness over them being at least k·wwᵀ).
struct SoilLaw {
  /// The law's displacement is Σ weight·u[eq]; its correction load is the weights times the
  /// correction. Distinct equations.
  std::vector<SoilTerm> terms;
  /// The spring's stiffness on that displacement (the sum of the elastic-support springs on a
  /// nodal DOF; a bar's modulus over its length).
  double k = 0.0;
  double lo = 0.0;
  double hi = 0.0;

  /// The law's displacement in the free displacements `u`.
  double displacement(std::span<const double> u) const;
  /// The soil's force at displacement v: −k·v clamped to [lo, hi].
  double force(double v) const;
  /// The load that turns the elastic spring's force into the soil's: k·v + force(v).
  double correction(double v) const { return k * v + force(v); }
};

/// @brief The force scale of a load case on the laws, for its convergence and its "bears
/// nothing" tests: the largest of each law's elastic force k·v and soil force at its linear
/// displacement v (`linear`, one per law). It is taken from the problem's own forces, so that a
/// load in any units, however small, is judged as the same load in newtons; zero only when no
/// law is loaded and none is held off zero by its caps, where the linear solution stands.
double soil_force_scale(std::span<const SoilLaw> laws, std::span<const double> linear);

/// The outcome of `converge_soil`.
struct SoilConvergence {
  enum class Outcome : std::uint8_t {
    Converged,   ///< `u` is the equilibrium
    Unbounded,   ///< the loads move the structure off without limit
    NotUnique,   ///< the equilibrium leaves the structure free to move on the bearing springs
    OutOfPasses, ///< the pass limit was reached
  };
  Outcome outcome = Outcome::Converged;
  /// Free-DOF displacements of the last iterate.
  std::vector<double> u;
  /// For `NotUnique`: the springs that bear something, on which the structure can tip.
  std::vector<bool> bearing;
};

/// The springs of one call, the symbolic analysis of the stiffness they modify, and the free
/// motions of the structure without them.
class SoilNewton {
 public:
  /// @param[in] model the model `sys` was prepared from (for the node positions)
  /// @param[in] sys the prepared system, every spring in its stiffness
  static std::expected<SoilNewton, AnalysisError> build(const model::Model& model, const PreparedSystem& sys,
                                                        std::vector<SoilLaw> laws);

  /// @brief From the linear solution `u0` of the right-hand side `rhs` (every spring
  /// elastic), Newton steps on the springs' regimes, each with the exact minimum of the
  /// energy along it where the regimes change on the way, until the regimes hold at a Newton
  /// point or the correction loads change by at most `tol` from one solve to the next.
  ///
  /// Where the springs still bearing leave the structure a rigid motion (the motions of the
  /// structure without its soil springs that keep those springs still), a step on which the
  /// loads work is that motion, and the line search tells whether anything stops it; one on
  /// which they do not is the equilibrium of the deformations, and an equilibrium reached so,
  /// or with such a motion through springs bearing nothing, is not unique. A mechanism that is
  /// not a rigid motion of the structure (a chain of hinges) is stepped on the stiffness with a
  /// small share of the released springs kept.
  /// @param[in] passes passes allowed, the linear solution being the first
  /// @param[in] shift per law, the part of its displacement that the prescribed DOFs give
  /// (empty: none)
  std::expected<SoilConvergence, AnalysisError> converge(std::span<const double> rhs, std::vector<double> u0,
                                                         double tol, std::size_t passes,
                                                         std::span<const double> shift = {}) const;

  std::span<const SoilLaw> laws() const { return laws_; }

 private:
  /// A stored entry of the stiffness and the share of a law's k it carries (w_a·w_b).
  struct Entry {
    std::size_t at = 0;
    double share = 0.0;
  };

  SoilNewton(const PreparedSystem& sys, std::vector<SoilLaw> laws, solver::LdltSymbolic symbolic,
             std::vector<std::vector<Entry>> entries, Eigen::MatrixXd motions)
      : sys_(&sys),
        laws_(std::move(laws)),
        symbolic_(std::move(symbolic)),
        entries_(std::move(entries)),
        motions_(std::move(motions)) {}

  /// The rigid motions (orthonormal columns) that keep every spring not in `released` still.
  Eigen::MatrixXd face_motions(const std::vector<bool>& released) const;

  const PreparedSystem* sys_;
  std::vector<SoilLaw> laws_;
  solver::LdltSymbolic symbolic_;
  /// Per law, the entries of k·wwᵀ in the stiffness's values.
  std::vector<std::vector<Entry>> entries_;
  /// Rigid motions of the structure without its soil springs, on the free equations,
  /// orthonormal columns (none when its supports, beds and other springs hold it).
  Eigen::MatrixXd motions_;
};

/// The rigid motions (orthonormal columns on the free equations) of the structure less the
/// stiffness whose product `removed` gives: the six rigid-body motions that no support blocks,
/// less those the rest resists.
Eigen::MatrixXd free_motions(const model::Model& model, const PreparedSystem& sys,
                             const std::function<Eigen::VectorXd(const Eigen::VectorXd&)>& removed);

/// How a refusal names the clamped springs of a driver: all of them ("soil springs") and each
/// kind in a count ("springs").
struct SoilNouns {
  std::string_view all;
  std::string_view each;
};

/// The refusal of a load case whose soil cannot hold the structure: the loads move it off
/// (`bearing` empty), or it is free to tip on the springs that bear something (`bearing`),
/// named by their `labels`.
AnalysisError soil_gives_way(const model::LoadCase& load_case, SoilNouns nouns, std::span<const std::string> labels,
                             const std::vector<bool>& bearing);

}  // namespace ksn::analysis::nonlinear
