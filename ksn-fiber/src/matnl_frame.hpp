// The frame the material-nonlinear solve iterates on: its members (fibre elements and fixed
// linear stiffnesses), their state determination and internal forces, the residual and its
// tolerance, and the tangent's fixed sparse pattern with the elastic reference beside it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "ksn/assembly/dof_map.hpp"
#include "ksn/fiber/matnl.hpp"
#include "ksn/solver/csc_matrix.hpp"

namespace ksn::fiber::detail {

using States = std::vector<std::optional<FiberElementState>>;

/// Each member's station strain planes (none for a linear member): all of a state that the
/// collapse proof reads, kept for every iterate of a load step.
using StationPlanes = std::vector<std::vector<StrainPlane>>;

StationPlanes station_planes(const States& states);

/// One bar of the frame: a fibre element or a fixed global stiffness.
struct Member {
  std::int64_t bar = 0;
  std::array<std::optional<std::size_t>, 12> full{};  // full-layout positions
  std::array<std::optional<std::size_t>, 12> eq{};    // equation numbers
  BasicToGlobal gt{};
  double length = 0.0;
  std::optional<FiberElement> fiber;
  Mat12x12 k_global{};
};

struct Frame {
  std::vector<Member> members;
  std::size_t n_free = 0;
  std::size_t n_full = 0;
  const MaterialNlOptions* options = nullptr;

  /// The full-layout vector of free-DOF values (0 where a DOF has no equation).
  std::vector<double> scatter(const std::vector<double>& u_free, const assembly::DofMap& dofs) const;

  /// Every fibre element's state at the displacements, warm-started from `committed`.
  std::expected<States, MaterialNlError> evaluate(const std::vector<double>& u_full, const States& committed) const;

  /// Internal end forces in the full layout.
  struct InternalForces {
    std::vector<double> full;
    /// The largest member end force and end moment before assembly.
    std::array<double, 2> member_peak{};
    /// The rounding of the members' end forces and end moments: what no iteration gets below.
    std::array<double, 2> rounding{};
  };
  InternalForces internal_forces(const States& states, const std::vector<double>& u_full) const;

  /// An upper bound of the work the members' forces can do on the move `du_full` (full layout)
  /// in any state whose fibre stations lie within their plastic capacity: the fibre elements'
  /// bounds with the station deformation rates of the move from `before` to `after`; infinite
  /// unless every linear member moves rigidly (to rounding), since its forces have no bound.
  /// The members' bounds are summed in order and the sum returned as soon as it passes
  /// `enough`: none is negative, so the whole is no smaller.
  double plastic_work_bound(const std::vector<double>& du_full, const StationPlanes& before,
                            const StationPlanes& after, double enough) const;
};

/// The residual on the free DOFs and its tolerance. Forces (translation DOFs) and moments
/// (rotation DOFs) are measured apart, each against its own scale: the largest applied load,
/// assembled internal force and member end force of its kind. A moment's scale thus follows
/// the members' end moments, which nodal forces alone would not give it, and the test does
/// not depend on the length unit. Each tolerance is at least the rounding of the forces the
/// members carry (`InternalForces::rounding`), so that a kind the state hardly loads (the
/// moments of a column under axial load alone) is not asked for less than rounding.
struct Residual {
  std::vector<double> r;
  /// |r|∞ over every free DOF (NaN when any entry is).
  double norm = 0.0;
  /// Per kind (forces, moments): |r|∞, its scale, and max(tol_rel · scale, tol_abs, rounding).
  std::array<double, 2> part_norm{}, part_scale{}, part_tol{};
  /// Per kind: max(tol_rel · scale, rounding), the tolerance without the absolute floor.
  std::array<double, 2> part_relative_tol{};

  bool converged() const { return part_norm[0] <= part_tol[0] && part_norm[1] <= part_tol[1]; }
  /// The test of a load step's entry, before any iteration: the relative one alone, since an
  /// absolute floor as large as the load would take the unloaded start for equilibrium.
  bool converged_at_entry() const {
    return part_norm[0] <= part_relative_tol[0] && part_norm[1] <= part_relative_tol[1];
  }
  /// The larger of the kinds' residuals relative to their scales.
  double relative() const { return std::max(part_norm[0] / part_scale[0], part_norm[1] / part_scale[1]); }
  /// The kind furthest from its tolerance: its residual and its tolerance.
  std::pair<double, double> worst() const {
    const int k = part_norm[1] / part_tol[1] > part_norm[0] / part_tol[0] ? 1 : 0;
    return {part_norm[k], part_tol[k]};
  }
};

Residual residual_and_tolerance(const std::vector<double>& load, const Frame::InternalForces& internal,
                                const assembly::DofMap& dofs, const MaterialNlOptions& options);

/// The tangent's fixed pattern. Each member keeps its free local DOFs in ascending order and,
/// for every pair of them, the slot of that entry in the compressed matrix; a slot receives at
/// most one contribution per member, so the members' contributions add in member order.
struct Pattern {
  solver::CscMatrix matrix;
  struct MemberSlots {
    std::array<int, 12> free{};
    int n_free = 0;
    std::array<std::size_t, 144> slot{};  // slot[a * 12 + b] for free a and b
  };
  std::vector<MemberSlots> members;
  /// The slot of each equation's diagonal entry.
  std::vector<std::size_t> diagonal;
  /// The current tangent's values, slot by slot.
  std::vector<double> tangent;
  /// The elastic reference: every fibre element at its laws' initial stiffness, slot by slot.
  std::vector<double> elastic;
  // Per fibre member, the basic tangent last rotated and its global form: a member whose basic
  // tangent has not changed by a bit (an elastic one) keeps its global tangent.
  struct Rotated {
    std::optional<Mat6> basic;
    Mat12x12 global{};
  };
  std::vector<Rotated> rotated;
};

/// The pattern of the frame's members, with the elastic reference assembled.
std::expected<Pattern, MaterialNlError> build_pattern(const Frame& frame);

/// Rewrites `tangent` from the members' current tangents, symmetrised.
void assemble(Pattern& p, const Frame& frame, const States& states);

/// Writes tangent + mu · elastic into the matrix.
void regularise(Pattern& p, double mu);

}  // namespace ksn::fiber::detail
