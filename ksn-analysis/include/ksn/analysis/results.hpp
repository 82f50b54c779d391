// The solved static state of a model: per state, the full displacement and reaction vectors
// and the end forces of every bar, with the node and in-span queries read from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "ksn/analysis/span_terms.hpp"
#include "ksn/model/records.hpp"

namespace ksn::analysis {

/// `case_id` of a synthesised state (combination, envelope and the like).
inline constexpr std::uint64_t kSynthesizedCaseId = std::numeric_limits<std::uint64_t>::max();

/// Internal force components of a bar, in their index order 0..5.
enum class ForceComponent : std::uint8_t { N = 0, Ty = 1, Tz = 2, Mx = 3, My = 4, Mz = 5 };

/// @brief The axial force a bar's geometric stiffness is built from: the mean of its
/// tension-positive origin (−f_local[0]) and extremity (f_local[6]) values.
///
/// Under an axial load spread along the bar (self weight of a column) N varies linearly and
/// its mean does not depend on which way the bar was drawn, where the origin value does;
/// where N is constant the mean is the origin value bit for bit.
inline double mean_axial_force(const std::array<double, 12>& f_local) {
  return 0.5 * (f_local[6] - f_local[0]);
}

/// The second-order share of a bar's state: the axial force of its geometric stiffness and
/// the end forces that stiffness adds, from which the in-span queries solve the beam-column
/// along the bar (`second_order_span.hpp`).
struct SecondOrderSpan {
  /// Tension-positive axial force N, taken constant along the bar.
  double axial = 0.0;
  /// The geometric part of `BarForces::f_local`, same layout.
  std::array<double, 12> geometric{};
};

/// One bar in one state: its local end forces and displacements, and what the in-span
/// queries need of the bar (length, rigidities, span load).
struct BarForces {
  /// Local end forces N, Ty, Tz, Mx, My, Mz at the origin, then at the extremity, as the
  /// nodes exert them on the bar.
  std::array<double, 12> f_local{};
  /// Local end displacements u, v, w, θx, θy, θz at the origin, then at the extremity, of
  /// the bar's own ends: at a released rotation, the bar's end rotation (under its loads,
  /// with no moment there), not its node's.
  std::array<double, 12> d_local{};
  /// Bar id.
  std::int64_t bar = 0;
  /// Bar length L, m (> 0).
  double length = 0.0;
  /// E·Iy for the in-span deflection w (plane x–z); 0 switches that term off.
  double eiy = 0.0;
  /// E·Iz for the in-span deflection v (plane x–y); 0 switches that term off.
  double eiz = 0.0;
  /// E·A for the in-span axial displacement u under loads along the bar; 0 switches it off.
  double ea = 0.0;
  /// G·As_y for the shear deformation in the plane x–y; 0 switches it off.
  double gasy = 0.0;
  /// G·As_z for the shear deformation in the plane x–z; 0 switches it off.
  double gasz = 0.0;
  /// (c0, c1, c2) for local x, y, z in that order: the span load per unit length along that
  /// axis is c0 + c1·ξ + c2·ξ². Only c1 and c2 enter the in-span formulas: the constant part
  /// is carried exactly by the end forces.
  std::array<double, 9> span_load{};
  /// The loads on part of the span or at a point of it (empty for most bars): their effect
  /// between the ends, which neither the end forces nor `span_load` carry.
  std::vector<SpanTerm> span_terms{};
  /// Set in a second-order state: the bending moments and transverse displacements between
  /// the ends then carry the axial force's P-delta along the deflected bar.
  std::optional<SecondOrderSpan> second_order{};

  /// Internal force `comp` at relative abscissa `xi` (0 origin, 1 extremity), N
  /// tension-positive: −F at the origin, the extremity end force at the extremity. `xi` is
  /// not clamped; values outside [0, 1] extrapolate the same polynomials. In a second-order
  /// state My and Mz add, between the ends, the axial force times the deflection along the
  /// bar (`second_order_moment_change`); Ty and Tz stay the transverse forces in the bar's
  /// local axes, as at its ends.
  double force_at(ForceComponent comp, double xi) const;
  /// The six internal forces N, Ty, Tz, Mx, My, Mz at `xi`, each exactly as `force_at`.
  std::array<double, 6> forces_at(double xi) const;
  /// Local displacements u, v, w, θx, θy, θz at `xi`: end interpolation plus the clamped
  /// deflection of the span load and the in-span terms, the axial stretch of the loads along
  /// the bar, and the shear deformation where the rigidities are given. Rigidities are the
  /// mid-span ones: on a varying section the in-span terms are those of that constant one.
  /// In a second-order state, the beam-column's (`second_order_local_disp`).
  std::array<double, 6> local_disp_at(double xi) const;

  /// Adds `coef` times `other`'s end values, span load and in-span terms: one term of a
  /// linear combination of states of the same bar.
  void add_scaled(double coef, const BarForces& other);

  /// The same bar with its rigidities and length but zero forces, displacements and span
  /// loads: the starting record of a sum of states.
  BarForces zeroed() const {
    BarForces out;
    out.bar = bar;
    out.length = length;
    out.eiy = eiy;
    out.eiz = eiz;
    out.ea = ea;
    out.gasy = gasy;
    out.gasz = gasz;
    return out;
  }
};

/// One solved state.
struct CaseResults {
  /// Global displacements, 6 per node in node creation order (ux, uy, uz, rx, ry, rz).
  std::vector<double> u_full;
  /// Global support reactions, same layout as `u_full`.
  std::vector<double> reactions;
  /// One record per bar, in the model's bar order.
  std::vector<BarForces> bar_forces;
  /// Id of the solved load case; `kSynthesizedCaseId` for a synthesised state.
  std::uint64_t case_id = 0;
  /// True for a state that linear combination must refuse (nonlinear drivers, envelope
  /// min/max states).
  bool non_superposable = false;
};

/// The nodes (ids and positions) and bars (ids and end nodes) of the model a record's
/// states were computed on: what a store or an export needs to line them up with a model.
struct SolvedGeometry {
  struct BarEnds {
    std::int64_t id = 0;
    std::int64_t n1 = 0;
    std::int64_t n2 = 0;
  };
  std::vector<model::Node> nodes;
  std::vector<BarEnds> bars;
};

/// What the two states of a min/max envelope were taken over (defined in envelope.hpp).
struct EnvelopeMembers;

/// The solved static states of one model, addressed by position. Read-only once built.
struct Results {
  /// The states, in the producer's order (load-case order for the linear pipeline).
  std::vector<CaseResults> cases;
  /// Node id to position in the model's node list.
  std::unordered_map<std::int64_t, std::size_t> node_index;
  /// Values per node in `u_full` and `reactions`; always 6.
  std::size_t dofs_per_node = 6;
  /// The model the states were computed on; absent for a record built without its bars.
  std::shared_ptr<const SolvedGeometry> geometry;
  /// Set on the record of a min/max envelope (state 0 the minimum, state 1 the maximum):
  /// the combinations it was taken over, whose own values the reads between bar ends need.
  std::shared_ptr<const EnvelopeMembers> envelope_members;

  /// Takes over `cases` and indexes `nodes` by id in list order (a repeated id keeps its
  /// last position; ids are unique in a validated model).
  Results(std::vector<CaseResults> cases, std::span<const model::Node> nodes);
  /// The same, also recording `nodes` and `bars` as the model the states were computed on.
  Results(std::vector<CaseResults> cases, std::span<const model::Node> nodes,
          std::span<const model::Bar> bars);

  /// Displacement `dof` (0..5, ux..rz) of node id `node` in state `case_pos`; absent for an
  /// unknown node, a DOF index ≥ 6 or a position past the last state. Throws
  /// std::logic_error when the state's vector is too short for a known node.
  std::optional<double> node_disp(std::size_t case_pos, std::int64_t node, std::size_t dof) const;
  /// Support reaction, read like `node_disp`.
  std::optional<double> reaction(std::size_t case_pos, std::int64_t node, std::size_t dof) const;
};

}  // namespace ksn::analysis
