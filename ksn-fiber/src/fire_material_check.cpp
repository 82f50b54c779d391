// The domain check of a hot concrete's numbers, made where the record enters (its constructor in
// the binding, the heat solver).
#include <cmath>

#include "ksn/fiber/hot_material.hpp"
#include "ksn/text/format.hpp"

namespace ksn::fiber {

std::string FireMaterialError::message() const { return text::format("{} = {} is {}", field, value, domain); }

std::expected<void, FireMaterialError> check_fire_material(const FireMaterial& m) {
  if (!(std::isfinite(m.moisture_pct) && m.moisture_pct >= 0.0 && m.moisture_pct <= 3.0)) {
    return std::unexpected(FireMaterialError{"moisture_pct", m.moisture_pct, "outside [0, 3] %"});
  }
  const struct {
    const char* name;
    double value;
    const char* unit;
  } positive[] = {{"rho_20", m.rho_20, "kg/m³"}, {"e_20", m.e_20, "Pa"}, {"fck_20", m.fck_20, "Pa"}};
  for (const auto& f : positive) {
    if (!(std::isfinite(f.value) && f.value > 0.0)) {
      return std::unexpected(FireMaterialError{f.name, f.value, text::format("not a finite number > 0 ({})", f.unit)});
    }
  }
  return {};
}

}  // namespace ksn::fiber
