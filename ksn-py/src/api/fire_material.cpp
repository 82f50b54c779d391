// The hot concrete of EN 1992-1-2: `fire_material` and its `FireMaterial` class, the stateless
// `fire_concrete_*` functions and the per-fibre evaluators of the hot concrete law.
#include "api/fire_material.hpp"

#include <cmath>
#include <expected>
#include <string>
#include <tuple>

#include "core/declare.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/keyword.hpp"

namespace ksn::py {

namespace {

using fiber::Aggregate;

/// A refused keyword or value, with its text.
struct FireMaterialError {
  std::string text;
  std::string message() const { return text; }
};

// The word is lowered before it is compared, so case does not matter, and the error quotes the
// lowered word. With `short_forms` false, "SIL" becomes "sil", matches neither full name and is
// refused as 'sil'.
std::expected<Aggregate, FireMaterialError> parse_aggregate(const std::string& word, bool short_forms) {
  const std::string lower = text::ascii_lower(word);
  if (lower == "siliceous" || (short_forms && lower == "sil")) return Aggregate::Siliceous;
  if (lower == "calcareous" || (short_forms && lower == "cal")) return Aggregate::Calcareous;
  return std::unexpected(
      FireMaterialError{text::format("unknown aggregate '{}' (use 'siliceous' or 'calcareous')", lower)});
}

// Checks run in the order moisture, aggregate, then the finished record. A call with moisture 5
// and an unknown aggregate therefore reports the moisture.
std::expected<PyFireMaterial, FireMaterialError> fire_material(std::string aggregate, Unchecked moisture_pct,
                                                               Unchecked rho_20, Unchecked e_20, Unchecked fck_20) {
  // Both ends are allowed, so 0 and 3 pass. The test is written as a negated "in range", which NaN
  // cannot satisfy, so NaN is refused too.
  if (!(std::isfinite(moisture_pct) && moisture_pct >= 0.0 && moisture_pct <= 3.0)) {
    return std::unexpected(FireMaterialError{text::format(
        "moisture_pct must be finite and in [0, 3] % (EN 1992-1-2 section 3.3.2(2)); got {}", moisture_pct.value())});
  }
  // This is the one caller that allows 'sil' and 'cal'; the `fire_concrete_*` functions accept the
  // full names only.
  const auto kind = parse_aggregate(aggregate, true);
  if (!kind) return std::unexpected(kind.error());
  // The fields are filled by position and the first four are all plain numbers, so their order
  // must follow the record's. The conductivity limit is fixed to `Lower` here, and `conductivity`
  // later reads it back from the record.
  const fiber::FireMaterial record{moisture_pct, rho_20, e_20, fck_20, *kind, fiber::ConductivityLimit::Lower};
  // The density, cold modulus and cold strength have not been tested up to this point; this check
  // covers them. The prefix tells the caller which function refused the value.
  if (auto ok = fiber::check_fire_material(record); !ok) {
    return std::unexpected(FireMaterialError{"fire_material: " + ok.error().message()});
  }
  // No method bound below changes the record, so the checks made above hold for the life of the
  // object and the methods do not repeat them.
  return PyFireMaterial{record};
}

// Scales the cold strength by the aggregate's factor, so the result has the unit of `fck_20`: a
// factor of 0.5 on a strength of 30 gives 15.
double fck(const PyFireMaterial& self, Unchecked theta_c) {
  return fiber::concrete_strength_factor(self.record.aggregate, theta_c) * self.record.fck_20;
}
// The material is left unnamed because this strain depends on temperature alone. Two materials
// give the same value, which is also the first entry of `fire_concrete_strains`.
double eps_c1(const PyFireMaterial&, Unchecked theta_c) { return fiber::concrete_peak_strain(theta_c); }
double eps_cu1(const PyFireMaterial&, Unchecked theta_c) { return fiber::concrete_ultimate_strain(theta_c); }
// The factor is k_c·0.0025/ε_c1. With k_c = 0.75 and ε_c1 = 0.01 it is 0.75·0.0025/0.01 = 0.1875,
// so a cold modulus of 30000 drops to 5625.
double e_modulus(const PyFireMaterial& self, Unchecked theta_c) {
  return fiber::concrete_modulus_factor(self.record.aggregate, theta_c) * self.record.e_20;
}
double density(const PyFireMaterial& self, Unchecked theta_c) { return fiber::concrete_density(self.record, theta_c); }
double conductivity(const PyFireMaterial& self, Unchecked theta_c) {
  return fiber::concrete_conductivity(self.record.conductivity_limit, theta_c);
}
// Uses the moisture stored at construction. `fire_concrete_specific_heat` calls the same engine
// function with a moisture given per call, and so has to test its range itself.
double specific_heat(const PyFireMaterial& self, Unchecked theta_c) {
  return fiber::concrete_specific_heat(self.record.moisture_pct, theta_c);
}
double thermal_strain(const PyFireMaterial& self, Unchecked theta_c) {
  return fiber::concrete_thermal_strain(self.record.aggregate, theta_c);
}

std::expected<double, FireMaterialError> fire_concrete_kc(std::string aggregate, Unchecked theta_c) {
  const auto kind = parse_aggregate(aggregate, false);
  if (!kind) return std::unexpected(kind.error());
  return fiber::concrete_strength_factor(*kind, theta_c);
}

std::expected<double, FireMaterialError> fire_concrete_ke(std::string aggregate, Unchecked theta_c) {
  const auto kind = parse_aggregate(aggregate, false);
  if (!kind) return std::unexpected(kind.error());
  return fiber::concrete_modulus_factor(*kind, theta_c);
}

// The peak strain comes first and the ultimate strain second. Neither needs an aggregate, so there
// is no keyword to refuse and the result is returned directly.
std::tuple<double, double> fire_concrete_strains(Unchecked theta_c) {
  return {fiber::concrete_peak_strain(theta_c), fiber::concrete_ultimate_strain(theta_c)};
}

std::expected<double, FireMaterialError> fire_concrete_specific_heat(Unchecked moisture_pct, Unchecked theta_c) {
  // The negation matters: NaN makes both comparisons false and is refused, while a test for `< 0.0
  // || > 3.0` would let it pass.
  if (!(moisture_pct >= 0.0 && moisture_pct <= 3.0)) {
    return std::unexpected(FireMaterialError{"moisture_pct must be in 0..=3"});
  }
  return fiber::concrete_specific_heat(moisture_pct, theta_c);
}

std::expected<double, FireMaterialError> fire_concrete_thermal_strain(std::string aggregate, Unchecked theta_c) {
  const auto kind = parse_aggregate(aggregate, false);
  if (!kind) return std::unexpected(kind.error());
  return fiber::concrete_thermal_strain(*kind, theta_c);
}

// The strain is passed on as given, so free thermal strain has to be taken off before the call.
// With a total strain of -0.001, a thermal strain of 0.002 and no other part, `eps_e` is -0.003.
double fiber_stress(const PyFireMaterial& material, Unchecked theta_c, Unchecked eps_e) {
  return fiber::hot_concrete_stress(material.record, theta_c, eps_e);
}
// Stress divided by strain would be 0/0 at zero strain, which is why the law answers with the
// initial tangent there.
double fiber_secant_modulus(const PyFireMaterial& material, Unchecked theta_c, Unchecked eps_e) {
  return fiber::hot_concrete_secant(material.record, theta_c, eps_e);
}
// This is the local slope, not the ratio that `fiber_secant_modulus` gives. Past the peak it is 0,
// so a stiffness built from it can vanish while the secant is still positive.
double fiber_tangent_modulus(const PyFireMaterial& material, Unchecked theta_c, Unchecked eps_e) {
  return fiber::hot_concrete_tangent(material.record, theta_c, eps_e);
}

constexpr Member material_members[] = {
    method<"FireMaterial.fck(theta_c)", fck>("f_c,θ = k_c(θ)·fck_20."),
    method<"FireMaterial.eps_c1(theta_c)", eps_c1>("Strain at peak stress ε_c1,θ."),
    method<"FireMaterial.eps_cu1(theta_c)", eps_cu1>("Ultimate strain ε_cu1,θ."),
    method<"FireMaterial.e_modulus(theta_c)", e_modulus>("E(θ) = k_c·0.0025/ε_c1·e_20."),
    method<"FireMaterial.density(theta_c)", density>("Density ρ(θ) (kg/m³)."),
    method<"FireMaterial.conductivity(theta_c)", conductivity>("Thermal conductivity (W/(m·K)), lower limit."),
    method<"FireMaterial.specific_heat(theta_c)", specific_heat>(
        "Specific heat c_p(θ) (J/(kg·K)) at the material's moisture."),
    method<"FireMaterial.thermal_strain(theta_c)", thermal_strain>("Free thermal strain ε_th(θ)."),
};

}  // namespace

}  // namespace ksn::py

// The definition lists no constructor; `fire_material` is the function here that builds the
// object, after its checks.
KSN_PY_CLASS(FireMaterial) = ksn::py::class_def<ksn::py::PyFireMaterial>({
    .name = "FireMaterial",
    .doc = "EN 1992-1-2 concrete at elevated temperature (read-only): strength, strains, modulus and\n"
           "thermal properties at a temperature in °C.",
    .members = ksn::py::material_members,
});

KSN_PY_FUNCTION(fire_material) =
    ksn::py::function<"fire_material(aggregate, moisture_pct, rho_20, e_20, fck_20)", ksn::py::fire_material>(
        "Hot concrete of aggregate 'siliceous' ('sil') or 'calcareous' ('cal'), moisture in % of weight\n"
        "(0 to 3), density at 20 °C, cold modulus and cold characteristic strength (each finite and > 0).");

KSN_PY_FUNCTION(fire_concrete_kc) =
    ksn::py::function<"fire_concrete_kc(aggregate, theta_c)", ksn::py::fire_concrete_kc>(
        "Strength reduction k_c(θ) = f_c,θ/f_ck for 'siliceous' or 'calcareous' aggregate.");

// The two reductions agree where ε_c1,θ is 0.0025. As the peak strain grows, the modulus falls
// faster than the strength: at ε_c1,θ = 0.005, k_E is half of k_c.
KSN_PY_FUNCTION(fire_concrete_ke) =
    ksn::py::function<"fire_concrete_ke(aggregate, theta_c)", ksn::py::fire_concrete_ke>(
        "Modulus reduction k_E(θ) = k_c(θ)·0.0025/ε_c1,θ.");

KSN_PY_FUNCTION(fire_concrete_strains) = ksn::py::function<"fire_concrete_strains(theta_c)",
                                                           ksn::py::fire_concrete_strains>("(ε_c1,θ, ε_cu1,θ).");

KSN_PY_FUNCTION(fire_concrete_specific_heat) =
    ksn::py::function<"fire_concrete_specific_heat(moisture_pct, theta_c)", ksn::py::fire_concrete_specific_heat>(
        "Specific heat c_p(θ) (J/(kg·K)) at a moisture content of 0 to 3 %.");

// Equals `FireMaterial.thermal_strain` for the same aggregate and temperature, without needing a
// material's density, modulus or strength.
KSN_PY_FUNCTION(fire_concrete_thermal_strain) =
    ksn::py::function<"fire_concrete_thermal_strain(aggregate, theta_c)", ksn::py::fire_concrete_thermal_strain>(
        "Free thermal strain ε_th(θ) of 'siliceous' or 'calcareous' concrete.");

KSN_PY_FUNCTION(fiber_stress) =
    ksn::py::function<"fiber_stress(material, theta_c, eps_e)", ksn::py::fiber_stress>(
        "Hot concrete stress (tension positive, ≤ 0) at the mechanical strain `eps_e`.");

KSN_PY_FUNCTION(fiber_secant_modulus) =
    ksn::py::function<"fiber_secant_modulus(material, theta_c, eps_e)", ksn::py::fiber_secant_modulus>(
        "Hot concrete secant σ/ε (≥ 0; the initial tangent at ε = 0).");

KSN_PY_FUNCTION(fiber_tangent_modulus) =
    ksn::py::function<"fiber_tangent_modulus(material, theta_c, eps_e)", ksn::py::fiber_tangent_modulus>(
        "Hot concrete tangent dσ/dε (≥ 0; 0 past the peak).");
