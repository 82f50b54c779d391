// Newton's method for clamped soil springs on a prepared system: each spring carries
// −k·u within [lo, hi], so the structure's energy is convex and piecewise quadratic, and a
// Newton step with an exact line search on it converges in a few steps where the
// initial-stress fixed point crawls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include <Eigen/Dense>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/model/model.hpp"
#include "ksn/solver/sparse_ldlt.hpp"

namespace ksn::analysis::nonlinear {

/// One clamped spring on a free equation of the prepared system.
struct SoilLaw {
  std::size_t eq = 0;
  /// The spring's stiffness (the sum of the elastic-support springs on its DOF).
  double k = 0.0;
  double lo = 0.0;
  double hi = 0.0;

  /// The soil's force on the node at displacement u: −k·u clamped to [lo, hi].
  double force(double u) const;
  /// The nodal load that turns the elastic spring's force into the soil's: k·u + force(u).
  double correction(double u) const { return k * u + force(u); }
};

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
  std::expected<SoilConvergence, AnalysisError> converge(std::span<const double> rhs, std::vector<double> u0,
                                                         double tol, std::size_t passes) const;

  std::span<const SoilLaw> laws() const { return laws_; }

 private:
  SoilNewton(const PreparedSystem& sys, std::vector<SoilLaw> laws, solver::LdltSymbolic symbolic,
             std::vector<std::size_t> diagonal, Eigen::MatrixXd motions)
      : sys_(&sys),
        laws_(std::move(laws)),
        symbolic_(std::move(symbolic)),
        diagonal_(std::move(diagonal)),
        motions_(std::move(motions)) {}

  /// The rigid motions (orthonormal columns) that keep every spring not in `released` still.
  Eigen::MatrixXd face_motions(const std::vector<bool>& released) const;

  const PreparedSystem* sys_;
  std::vector<SoilLaw> laws_;
  solver::LdltSymbolic symbolic_;
  /// Position of each law's diagonal entry in the stiffness's values.
  std::vector<std::size_t> diagonal_;
  /// Rigid motions of the structure without its soil springs, on the free equations,
  /// orthonormal columns (none when its supports, beds and other springs hold it).
  Eigen::MatrixXd motions_;
};

}  // namespace ksn::analysis::nonlinear
