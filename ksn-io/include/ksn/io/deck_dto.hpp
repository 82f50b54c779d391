// The YAML model deck as read: one record per deck block, holding exactly what the deck
// says (ids as integers, numbers as doubles, words as text). Meaning is given later by
// the lowering into a model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ksn/io/yaml_value.hpp"

namespace ksn::io {

using Array3 = std::array<double, 3>;
using Array4 = std::array<double, 4>;
using Array5 = std::array<double, 5>;

/// One set of cross-section properties; every value may be absent.
struct PropsDto {
  std::optional<double> sx{}, sy{}, sz{}, ix{}, iy{}, iz{}, ipol{}, vy{}, wy{}, vz{}, wz{},
      exty{}, extz{};

  bool operator==(const PropsDto&) const = default;
};

/// One item of `nodes`.
struct NodeDto {
  std::int64_t id = 0;
  double x = 0.0, y = 0.0, z = 0.0;

  bool operator==(const NodeDto&) const = default;
};

/// One item of `materials`.
struct MaterialDto {
  std::int64_t id = 0;
  std::optional<std::string> name{};
  /// Young's modulus (deck key `E`).
  double E = 0.0;
  double nu = 0.2;
  std::optional<double> rho{};
  double g_dyn = 9.81;
  std::optional<double> alpha_temp{};

  bool operator==(const MaterialDto&) const = default;
};

/// One item of `sections`.
struct SectionDto {
  std::int64_t id = 0;
  std::optional<std::string> name{};
  std::string kind{};
  std::optional<PropsDto> props{}, props_or{}, props_mi{}, props_ex{};
  std::optional<std::string> axis{};

  bool operator==(const SectionDto&) const = default;
};

/// One item of `bars`.
struct BarDto {
  std::int64_t id = 0, n1 = 0, n2 = 0, section = 0, material = 0;
  double beta = 0.0;
  std::vector<std::string> releases{};
  std::optional<Array3> ecc_or{}, ecc_ex{};
  /// [kfx, kfy, kfz, kmx]
  std::optional<Array4> soil{};
  /// [kfx, kfy, kfz, kmx, x_end] per zone.
  std::vector<Array5> soil_zones{};

  bool operator==(const BarDto&) const = default;
};

/// One item of `supports`.
struct SupportDto {
  std::int64_t node = 0;
  std::vector<std::string> fixed{};
  std::optional<std::vector<double>> elastic_diag{};
  std::optional<std::vector<double>> elastic_full{};
  std::optional<double> rot_alpha{};

  bool operator==(const SupportDto&) const = default;
};

/// One item of `cable_elements`.
struct CableElementDto {
  std::int64_t id = 0, n1 = 0, n2 = 0;
  double l0 = 0.0, ea = 0.0, w = 0.0;

  bool operator==(const CableElementDto&) const = default;
};

/// One load of a load case; every kind shares these fields and reads its own.
struct LoadDto {
  std::string type{};
  std::optional<std::int64_t> node{}, bar{};
  double fx = 0.0, fy = 0.0, fz = 0.0, mx = 0.0, my = 0.0, mz = 0.0;
  std::string frame = "global";
  std::optional<double> dx{}, dy{}, dz{}, rx{}, ry{}, rz{};
  double dt = 0.0, gy = 0.0, gz = 0.0, gx = 0.0, at = 0.0;
  std::optional<Array3> w1{}, w2{}, wmid{};
  double eps_x = 0.0, kappa_x = 0.0, kappa_y = 0.0, kappa_z = 0.0, x1 = 0.0, x2 = 1.0;
  std::optional<Array4> e1{}, e2{}, jump{};
  double vy = 0.0, vz = 0.0;
  /// The fields the deck wrote, bit k for field k of the load's field table: the lowering
  /// refuses values written in fields the load's kind does not read, and tells an absent
  /// gravity from a written 0.
  std::uint64_t written = 0;

  bool operator==(const LoadDto&) const = default;
};

/// One item of `load_cases`.
struct LoadCaseDto {
  std::int64_t id = 0;
  std::optional<std::string> name{};
  std::vector<LoadDto> loads{};

  bool operator==(const LoadCaseDto&) const = default;
};

/// One item of `study`: the sections of one bar where detailed results are reported.
struct StudySectionDto {
  std::int64_t bar = 0;
  std::optional<std::string> name{};
  std::optional<std::uint64_t> divisions{};
  std::optional<std::vector<double>> rel{};
  std::optional<std::vector<double>> abs{};

  bool operator==(const StudySectionDto&) const = default;
};

/// The root record of a deck.
struct ModelDto {
  std::string option{};
  std::optional<YamlValue> units{};
  std::vector<MaterialDto> materials{};
  std::vector<SectionDto> sections{};
  std::vector<NodeDto> nodes{};
  std::vector<BarDto> bars{};
  std::vector<SupportDto> supports{};
  std::vector<CableElementDto> cable_elements{};
  std::vector<LoadCaseDto> load_cases{};
  std::vector<StudySectionDto> study{};
  std::optional<YamlValue> combinations{};
  std::optional<YamlValue> envelopes{};

  bool operator==(const ModelDto&) const = default;
};

}  // namespace ksn::io
