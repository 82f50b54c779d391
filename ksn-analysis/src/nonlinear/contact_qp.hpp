// The contact problem of compression-only supports and support yield caps reduced to the DOFs
// they manage, solved by a primal active set that changes one DOF at a time.
#pragma once

#include <Eigen/Dense>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ksn::analysis::nonlinear {

/// Where a managed DOF stands: held at its offset, or released at one bound of its reaction.
enum class ContactSide : std::uint8_t {
  Held,  ///< g = 0, lo <= R <= hi
  Up,    ///< R = lo, g >= 0 (lifted off along +, or yielding with the reaction at −f_y)
  Down,  ///< R = hi, g <= 0
};

/// The managed DOFs of one load case: with g their displacements from the offsets (in their
/// support frames), the support reactions are R = r0 + S g.
struct ContactProblem {
  /// Condensed stiffness of the structure on the managed DOFs (symmetric, semi-definite: a
  /// structure held only by them has zero modes).
  Eigen::MatrixXd s;
  /// Reactions with every managed DOF held at its offset.
  Eigen::VectorXd r0;
  /// Bounds of each reaction; −inf / +inf where there is none.
  std::vector<double> lo;
  std::vector<double> hi;
  /// Reactions within this of a bound count as on it.
  double tol_f = 0.0;
};

/// The outcome of `solve_contact`.
struct ContactSolution {
  enum class Outcome : std::uint8_t {
    Solved,      ///< `sides` satisfy every bound and every gap
    Unbounded,   ///< the loads move the structure without limit: no equilibrium exists
    OutOfSteps,  ///< the allowed changes were used up
  };
  Outcome outcome = Outcome::Solved;
  std::vector<ContactSide> sides;
  /// Working-set changes made (releases and re-holds).
  std::size_t changes = 0;
  /// For `Unbounded`: per DOF the bound at which it gives way (the side of a released DOF,
  /// of a held one whose reaction breaks a bound), `Held` for those that do not.
  std::vector<ContactSide> giving_way;
};

/// @brief True when every reaction of `problem.r0` lies within its bounds (to `tol_f`): the
/// state with every managed DOF held is the solution.
bool holds_everywhere(const ContactProblem& problem);

/// @brief Minimises ½ gᵀSg + r0ᵀg − Σ lo g⁺ + Σ hi g⁻ (the complementary conditions of the
/// bounds) by a primal active set from every DOF held: the held DOF whose reaction breaks
/// its bound the most is released, a released DOF whose gap closes is held again, one change
/// at a time. A face on which the structure is free to move (a zero mode of S on the
/// released DOFs) is followed along that mode while the loads do work on it.
/// @param[in] max_changes changes allowed before `OutOfSteps`
ContactSolution solve_contact(const ContactProblem& problem, std::size_t max_changes);

}  // namespace ksn::analysis::nonlinear
