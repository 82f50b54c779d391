// The parabolic prestressing tendon over one bar and its load-balancing equivalent load.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ksn/model/loads.hpp"

namespace ksn::model {

/// A parabolic tendon over one bar: eccentricities along the bar's local +y at the origin,
/// mid-span and extremity (the profile is the parabola through the three) and the effective
/// force P, delivered to the concrete as a compression.
struct Tendon {
  /// Host bar id (not looked up when the tendon is built).
  std::int64_t bar = 0;
  double e_start = 0.0;
  double e_mid = 0.0;
  double e_end = 0.0;
  /// Effective tendon force P, N.
  double force = 0.0;

  bool operator==(const Tendon&) const = default;

  /// Parabolic sag: e_mid - (e_start + e_end) / 2.
  double sag() const;
  /// Transverse load-balancing load along local +y, -8 P sag / L^2, per unit length;
  /// 0 when the length is not positive.
  double balancing_udl(double length) const;
  /// The balancing load as one local uniform load on the host bar, (0, w_y, 0). The anchor
  /// forces and end moments are not part of it.
  BarUniform equivalent_bar_load(double length) const;
};

/// Why `value`, given as the tendon force `name`, cannot be a tendon's tension: it is
/// negative (a tendon only pulls) or not finite. Nothing for a positive force, nor for zero,
/// the force of a tendon whose force is still to be set.
std::optional<std::string> tendon_force_error(std::string_view name, double value);

}  // namespace ksn::model
