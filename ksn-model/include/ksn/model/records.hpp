// Structural records of a model: nodes, bars, sections, materials, supports, cable
// elements and warping sections. Field order is the order of the canonical text, which
// the model fingerprint hashes, so it must not change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ksn::model {

/// Record id: one id space per record kind.
using Id = std::int64_t;

/// Active degrees of freedom of the whole model (codes 0, 1, 2 in this order).
enum class AnalysisOption : std::uint8_t {
  Plane = 0,     ///< keeps dx, dy, rz: frame in the global X-Y plane
  Grill = 1,     ///< keeps dz, rx, ry: grillage in the global X-Y plane
  Spatiale = 2,  ///< keeps all six
};

/// Value name of an option: "Plane", "Grill" or "Spatiale".
std::string_view option_name(AnalysisOption option);
/// Keyword of an option: "plane", "grill" or "spatiale".
std::string_view keyword(AnalysisOption option);
/// Option of a keyword, matched after ASCII lowercasing; absent when unknown.
std::optional<AnalysisOption> analysis_option_from_keyword(std::string_view word);
/// The DOFs (dx, dy, dz, rx, ry, rz) every node loses to an option.
std::array<bool, 6> inactive_dofs(AnalysisOption option);

/// A point or vector in global coordinates, m.
struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  bool operator==(const Vec3&) const = default;
};

/// A node of the bar model.
struct Node {
  Id id = 0;
  /// Global position, m.
  Vec3 pos{};

  bool operator==(const Node&) const = default;
};

/// Moment releases at the bar ends (rotation about local y / z released).
struct EndReleases {
  bool ry_or = false;
  bool rz_or = false;
  bool ry_ex = false;
  bool rz_ex = false;

  bool operator==(const EndReleases&) const = default;
};

/// Winkler foundation moduli per unit length: along local x, y, z (N/m2) and torsional.
struct SoilProps {
  double kfx = 0.0;
  double kfy = 0.0;
  double kfz = 0.0;
  double kmx = 0.0;

  bool operator==(const SoilProps&) const = default;
};

/// One zone of a piecewise-constant foundation: its moduli, then the absolute abscissa
/// (m from the origin end) of its far edge. A zone starts where the previous one ends.
struct SoilZone {
  SoilProps props{};
  double x_end = 0.0;

  bool operator==(const SoilZone&) const = default;
};

/// A bar (frame) element between two nodes.
struct Bar {
  Id id = 0;
  /// Origin node.
  Id n1 = 0;
  /// Extremity node.
  Id n2 = 0;
  Id section = 0;
  Id material = 0;
  /// Roll angle of the local y and z axes about the bar axis, radians.
  double beta = 0.0;
  EndReleases releases{};
  /// Rigid offset of the origin end from its node, global frame, m; absent: on-axis.
  std::optional<Vec3> ecc_or{};
  /// Rigid offset of the extremity end from its node.
  std::optional<Vec3> ecc_ex{};
  /// Uniform foundation along the whole bar.
  std::optional<SoilProps> soil{};
  /// Piecewise foundation; when not empty it replaces `soil`.
  std::vector<SoilZone> soil_zones{};

  bool operator==(const Bar&) const = default;
};

/// Cross-section properties at one station of a bar.
struct Props {
  /// Area, m2.
  double sx = 0.0;
  /// Reduced shear area along local y; absent: no shear deformation along y.
  std::optional<double> sy{};
  /// Reduced shear area along local z.
  std::optional<double> sz{};
  /// St-Venant torsion constant, m4.
  double ix = 0.0;
  /// Second moment of area about local y, m4.
  double iy = 0.0;
  /// Second moment of area about local z, m4.
  double iz = 0.0;
  /// Polar moment of inertia.
  std::optional<double> ipol{};
  /// Centroid to extreme fibre along local y.
  std::optional<double> vy{};
  /// Centroid to the opposite extreme fibre along local y.
  std::optional<double> wy{};
  /// Centroid to extreme fibre along local z.
  std::optional<double> vz{};
  /// Centroid to the opposite extreme fibre along local z.
  std::optional<double> wz{};
  /// Shear-centre offset from the centroid along local y.
  std::optional<double> exty{};
  /// Shear-centre offset from the centroid along local z.
  std::optional<double> extz{};

  bool operator==(const Props&) const = default;
};

/// The same properties all along the bar.
struct Constant {
  Props props{};

  bool operator==(const Constant&) const = default;
};

/// Linear variation between the origin and extremity stations; `axis` ('y' or 'z')
/// names the direction in which the section height varies.
struct VarLin {
  /// Origin station (`or` in the field lists; renamed because `or` is a C++ token).
  Props or_{};
  /// Extremity station.
  Props ex{};
  /// One Unicode code point.
  char32_t axis = U'y';

  bool operator==(const VarLin&) const = default;
};

/// Reciprocal values on a parabola through the stations at xi = 0, 1/2 and 1.
struct VarPara {
  Props or_{};
  Props mi{};
  Props ex{};

  bool operator==(const VarPara&) const = default;
};

/// How a section varies along its bar (kinds in this order: Constant, VarLin, VarPara).
using SectionKind = std::variant<Constant, VarLin, VarPara>;

/// A model cross-section.
struct Section {
  Id id = 0;
  std::optional<std::string> name{};
  SectionKind kind{};

  bool operator==(const Section&) const = default;
};

/// A material.
struct Material {
  Id id = 0;
  std::optional<std::string> name{};
  /// Young's modulus, Pa.
  double e = 0.0;
  /// Poisson ratio.
  double nu = 0.2;
  /// Mass density, kg/m3.
  std::optional<double> rho{};
  /// Gravity turning weight density into mass, m/s2.
  double g_dyn = 9.81;
  /// Thermal expansion coefficient, 1/K.
  std::optional<double> alpha_temp{};

  bool operator==(const Material&) const = default;
};

/// Fixed support: the blocked DOFs are fixed.
struct Rigid {
  bool operator==(const Rigid&) const = default;
};

/// One optional spring stiffness per DOF dx..rz in the support frame.
struct ElasticDiag {
  std::array<std::optional<double>, 6> k{};

  bool operator==(const ElasticDiag&) const = default;
};

/// Compression-only (DECOL) support: per listed DOF the sign of the admitted reaction,
/// +1.0 (reaction >= 0) or -1.0 (reaction <= 0); absent for unlisted DOFs.
struct Unilateral {
  std::array<std::optional<double>, 6> sign{};

  bool operator==(const Unilateral&) const = default;
};

/// Symmetric 6x6 stiffness, column-packed lower triangle: K(i,j), i >= j, sits at
/// index 6j - j(j-1)/2 + (i - j).
struct ElasticFull {
  std::array<double, 21> k{};

  bool operator==(const ElasticFull&) const = default;
};

/// Kind of a support (kinds in this order: Rigid, ElasticDiag, Unilateral, ElasticFull).
using SupportKind = std::variant<Rigid, ElasticDiag, Unilateral, ElasticFull>;

/// A support on one node. Several supports may name the same node.
struct Support {
  Id node = 0;
  /// Blocked flags dx, dy, dz, rx, ry, rz in the support frame.
  std::array<bool, 6> blocked{};
  SupportKind kind{};
  /// Rotation of the support frame about global Z, radians; absent: global axes.
  std::optional<double> rot_alpha{};

  bool operator==(const Support&) const = default;
};

/// Elastic-catenary cable between two anchor nodes (own id space).
struct CableElement {
  Id id = 0;
  Id n1 = 0;
  Id n2 = 0;
  /// Unstrained length, m.
  double l0 = 0.0;
  /// Axial rigidity, N.
  double ea = 0.0;
  /// Weight per unit unstrained length along global -Z, N/m.
  double w = 0.0;

  bool operator==(const CableElement&) const = default;
};

/// Warping constants of a section, read by lateral-torsional buckling.
struct WarpingSection {
  /// Id of the section it extends.
  Id section = 0;
  /// Warping constant, m6.
  double iw = 0.0;
  /// Wagner monosymmetry coefficient, m.
  double beta_x = 0.0;

  bool operator==(const WarpingSection&) const = default;
};

}  // namespace ksn::model
