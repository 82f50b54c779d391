// Elastic lateral-torsional buckling of a straight prismatic member on the reduced beam
// element with warping and the Wagner term: a member of the model under a reference load
// case, the fork-supported member under uniform moment, and their shared eigen core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// The lateral-torsional critical multiplier and its mode.
struct LtbResult {
  /// Smallest positive multiplier of the reference state (Mcr in N m for a unit moment).
  double critical_multiplier = 0.0;
  /// w, w', phi, phi' per member node, first node to last; restrained entries 0, the
  /// largest-magnitude entry exactly +1.
  std::vector<double> mode;
  /// Always true: the reduced element carries the warping DOF.
  bool warping_admitted = true;
};

/// Per sub-element data of the reduced member, in member order (all lists one length).
struct LtbSubElements {
  std::vector<double> length;
  /// E min(iy, iz).
  std::vector<double> ei_weak;
  /// G ix.
  std::vector<double> gj;
  /// E iw.
  std::vector<double> ei_w;
  /// Major-axis internal moment at the two ends (linear in between).
  std::vector<double> m_start;
  std::vector<double> m_end;
  /// Internal axial force at mid-length, tension positive.
  std::vector<double> n_mid;
  /// Squared polar radius of gyration.
  std::vector<double> i0_sq;
  /// Wagner coefficient.
  std::vector<double> beta_x;
};

/// Per reduced node (one more than the sub-elements): lateral displacement w, lateral slope w'
/// and twist phi held. Warping (phi') is never held: the reduced element has no warping
/// restraint, so every end warps freely.
struct LtbRestraints {
  std::vector<bool> lateral;
  std::vector<bool> slope;
  std::vector<bool> twist;
};

/// @brief Fork conditions at the first and the last of `n_nodes` reduced nodes: w and phi held,
/// w' free.
LtbRestraints ltb_fork_restraints(std::size_t n_nodes);

/// @brief Smallest positive multiplier of KG x = mu KE x on the kept DOFs (w, w' and phi
/// dropped where held), with its crest-normalised mode. Eigenvalues mu below 1e-9 of the
/// largest |mu| are rounding, so the answer does not depend on the units or the size of the
/// reference state. Refused, naming the sub-elements, when the band factor's rounding could
/// move the multiplier by more than 0.1 % (some 2,000 of them under a sine-like mode).
std::expected<LtbResult, AnalysisError> ltb_member_eigen(const LtbSubElements& sub, const LtbRestraints& held);

/// @brief The fork-supported prismatic member of length l under a unit uniform major-axis
/// moment, in n_elem sub-elements: the multiplier is Mcr. Refuses n_elem = 0, then a rigidity
/// or length not > 0, then the first of ei_weak, gj, ei_w, beta_x and l that is not finite.
std::expected<LtbResult, AnalysisError> ltb_uniform_moment_member(double ei_weak, double gj, double ei_w,
                                                                  double beta_x, double l, std::uint64_t n_elem);

/// @brief The member made of `member_bars` (chained end to end, collinear, one constant
/// section with warping constants), each bar cut into 40 sub-elements or its share by length of
/// 640 for the member, whichever is fewer (one at least), carrying the major-axis moment and axial force of load case `ref_case`. The supports at its nodes, ends and interior
/// alike, hold it through their blocked DOFs (lateral translation, twist and lateral slope;
/// warping is free). Loads act at the shear centre. A mono-symmetric section (beta_x not 0)
/// under axial compression is refused: its flexural-torsional buckling couples through the
/// shear centre's offset, which the model's section records do not carry.
std::expected<LtbResult, AnalysisError> lateral_torsional_buckling(const model::Model& model,
                                                                   std::span<const model::Id> member_bars,
                                                                   std::size_t ref_case);

}  // namespace ksn::analysis
