// E-weighted composite sections: the linear thermo-elastic rigidities of fibres with their own
// moduli and free thermal strains, about the modulus-weighted centroid.
#pragma once

#include <cmath>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <variant>

#include "ksn/fiber/hot_material.hpp"
#include "ksn/fiber/mesh.hpp"

namespace ksn::fiber {

/// A fibre at (y, z) of area `area` (≥ 0), modulus `e` (≥ 0; 0 is a dead fibre) and free
/// thermal strain `eps_th` (tension positive). Not the ambient `Fiber`.
struct CompositeFiber {
  double y = 0.0;
  double z = 0.0;
  double area = 0.0;
  double e = 0.0;
  double eps_th = 0.0;
};

/// The section's linear response about (yc, zc): eps(y, z) = eps_xx + theta_y·(z − zc) +
/// theta_z·(y − yc); N = es·eps_xx − n_th; Mz = ei_zz·theta_z + ei_yz·theta_y − m_th_z;
/// My = ei_yy·theta_y + ei_yz·theta_z − m_th_y.
struct CompositeSection {
  double es = 0.0;
  double n_th = 0.0;
  double yc = 0.0;
  double zc = 0.0;
  double ei_zz = 0.0;
  double ei_yz = 0.0;
  double ei_yy = 0.0;
  double m_th_z = 0.0;
  double m_th_y = 0.0;
  /// Principal-axis angle 0.5·atan(2·ei_yz/(ei_zz − ei_yy)) in [−π/4, π/4]: the principal
  /// axis nearest y, turned from y towards z.
  double beta = 0.0;
  bool operator==(const CompositeSection&) const = default;
};

/// Why a composite section could not be integrated (variants in this order).
struct CompositeSectionError {
  struct NoFiber {
    bool operator==(const NoFiber&) const = default;
  };
  struct NonFiniteInput {
    std::size_t fiber = 0;
    bool operator==(const NonFiniteInput&) const = default;
  };
  struct NegativeArea {
    std::size_t fiber = 0;
    bool operator==(const NegativeArea&) const = default;
  };
  struct NegativeModulus {
    std::size_t fiber = 0;
    bool operator==(const NegativeModulus&) const = default;
  };
  struct NonPositiveRigidity {
    bool operator==(const NonPositiveRigidity&) const = default;
  };
  struct TemperatureCount {
    std::size_t temperatures = 0;
    std::size_t fibers = 0;
    bool operator==(const TemperatureCount&) const = default;
  };

  using Variant =
      std::variant<NoFiber, NonFiniteInput, NegativeArea, NegativeModulus, NonPositiveRigidity, TemperatureCount>;
  Variant value;

  /// The text the user sees.
  std::string message() const;

  bool operator==(const CompositeSectionError&) const = default;
};

std::expected<CompositeSection, CompositeSectionError> integrate_composite_section(
    std::span<const CompositeFiber> fibers);

/// The fibres of a mesh at its cell temperatures (°C, one per fibre, each finite and above
/// −273): germ, cell area, the material's hot modulus and thermal strain; then integrated.
std::expected<CompositeSection, CompositeSectionError> composite_from_mesh(const FiberMesh& mesh,
                                                                           const FireMaterial& material,
                                                                           std::span<const double> temperatures);

/// A temperature the fire code accepts: finite and above absolute zero (−273 °C).
inline bool valid_temperature(double theta) { return std::isfinite(theta) && theta > -273.0; }

}  // namespace ksn::fiber
