// Load cases and the thirteen load kinds. A load holds no heap data, so a load list is
// a flat array. Relative abscissae (x1, x2, at) run from 0 at the origin to 1 at the
// extremity and are range-checked by validation, not here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ksn/model/records.hpp"

namespace ksn::model {

/// Frame of a distributed or concentrated bar load (codes 0, 1, 2).
enum class LoadFrame : std::uint8_t {
  Global = 0,     ///< global axes, per unit bar length
  Local = 1,      ///< bar local axes
  Projected = 2,  ///< global densities per unit projected length
};

/// Generalised strain quadruple [eps_x, kappa_x, kappa_y, kappa_z], local frame.
using Strain4 = std::array<double, 4>;

/// Kind 0: force and moment on a node, global frame.
struct Nodal {
  Id node = 0;
  double fx = 0.0, fy = 0.0, fz = 0.0, mx = 0.0, my = 0.0, mz = 0.0;

  bool operator==(const Nodal&) const = default;
};

/// Kind 1: uniform line load, N/m.
struct BarUniform {
  LoadFrame frame = LoadFrame::Global;
  Id bar = 0;
  double wx = 0.0, wy = 0.0, wz = 0.0;

  bool operator==(const BarUniform&) const = default;
};

/// Kind 2: linear line load from w1 at relative abscissa x1 to w2 at x2, zero outside; with
/// a line moment about the frame's z axis (N·m/m) from mz1 to mz2 over the same stretch, such
/// as a bond force acting off the bar's axis in its local y.
struct BarLinear {
  LoadFrame frame = LoadFrame::Global;
  Id bar = 0;
  double wx1 = 0.0, wy1 = 0.0, wz1 = 0.0;
  double wx2 = 0.0, wy2 = 0.0, wz2 = 0.0;
  double x1 = 0.0, x2 = 1.0;
  double mz1 = 0.0, mz2 = 0.0;

  bool operator==(const BarLinear&) const = default;
};

/// Kind 3: line load on the parabola through its values at xi = 0, 0.5 and 1.
struct BarParabolic {
  LoadFrame frame = LoadFrame::Global;
  Id bar = 0;
  double wx0 = 0.0, wy0 = 0.0, wz0 = 0.0;
  double wxm = 0.0, wym = 0.0, wzm = 0.0;
  double wx1 = 0.0, wy1 = 0.0, wz1 = 0.0;

  bool operator==(const BarParabolic&) const = default;
};

/// Kind 4: uniform imposed generalised strain, local frame.
struct ImposedStrain {
  Id bar = 0;
  double eps_x = 0.0, kappa_x = 0.0, kappa_y = 0.0, kappa_z = 0.0;

  bool operator==(const ImposedStrain&) const = default;
};

/// Kind 5: imposed strain varying linearly from e1 at x1 to e2 at x2.
struct ImposedStrainLinear {
  Id bar = 0;
  double x1 = 0.0, x2 = 1.0;
  Strain4 e1{};
  Strain4 e2{};

  bool operator==(const ImposedStrainLinear&) const = default;
};

/// Kind 6: imposed strain on the parabola through e0, emid, e1 at xi = 0, 0.5, 1.
struct ImposedStrainParabolic {
  Id bar = 0;
  Strain4 e0{};
  Strain4 emid{};
  Strain4 e1{};

  bool operator==(const ImposedStrainParabolic&) const = default;
};

/// Kind 7: concentrated relative jump at `at`: axial gap, twist, rotations about y, z.
struct Dislocation {
  Id bar = 0;
  double at = 0.0;
  Strain4 jump{};

  bool operator==(const Dislocation&) const = default;
};

/// Kind 8: transverse relative slip across the section at `at`.
struct ShearDislocation {
  Id bar = 0;
  double at = 0.0;
  double vy = 0.0, vz = 0.0;

  bool operator==(const ShearDislocation&) const = default;
};

/// Kind 9: imposed displacement of a supported node, per DOF dx..rz; absent entries
/// are not prescribed.
struct SupportDisp {
  Id node = 0;
  std::optional<double> dx{}, dy{}, dz{}, rx{}, ry{}, rz{};

  bool operator==(const SupportDisp&) const = default;
};

/// Kind 10: uniform temperature change and gradients dT/dy, dT/dz across the section.
struct Thermal {
  Id bar = 0;
  double dt = 0.0, gy = 0.0, gz = 0.0;

  bool operator==(const Thermal&) const = default;
};

/// Kind 11: self weight of every bar with the gravity vector (gx, gy, gz).
struct SelfWeight {
  double gx = 0.0, gy = 0.0, gz = -9.81;

  bool operator==(const SelfWeight&) const = default;
};

/// Kind 12: concentrated force, and moment (mx, my, mz), at relative abscissa `at`. A moment
/// at `at` = 0 or 1 acts on the bar's end section, on the bar's side of its end releases (an
/// anchor): the bar's end forces read the section just inside it.
struct BarConcentrated {
  LoadFrame frame = LoadFrame::Global;
  Id bar = 0;
  double at = 0.0;
  double fx = 0.0, fy = 0.0, fz = 0.0;
  double mx = 0.0, my = 0.0, mz = 0.0;

  bool operator==(const BarConcentrated&) const = default;
};

/// Whether a line or concentrated load carries a moment.
inline bool carries_moment(const BarLinear& l) { return l.mz1 != 0.0 || l.mz2 != 0.0; }
inline bool carries_moment(const BarConcentrated& l) { return l.mx != 0.0 || l.my != 0.0 || l.mz != 0.0; }

/// A load; its kind code is `index()` (0..12 in the order above).
using Load = std::variant<Nodal, BarUniform, BarLinear, BarParabolic, ImposedStrain,
                          ImposedStrainLinear, ImposedStrainParabolic, Dislocation,
                          ShearDislocation, SupportDisp, Thermal, SelfWeight, BarConcentrated>;

/// A load case: its loads are superposed.
struct LoadCase {
  Id id = 0;
  std::optional<std::string> name{};
  std::vector<Load> loads{};

  bool operator==(const LoadCase&) const = default;
};

}  // namespace ksn::model
