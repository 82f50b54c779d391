// Hot steels: the `steel_fire_*` constructors and the `SteelFireMaterial` class, the reduction
// factor functions, and `rebar_fiber` with its opaque `RebarFiber`.
#include <cmath>
#include <expected>
#include <optional>
#include <string>
#include <tuple>

#include "api/fire_material.hpp"
#include "core/declare.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

using fiber::SteelFireKind;
using Factors = std::tuple<double, double, double>;

/// A refused kind or value, with its text.
struct SteelFireError {
  std::string text;
  std::string message() const { return text; }
};

// Kinds are matched exactly, letter case included.
std::expected<fiber::RebarClass, SteelFireError> parse_rebar_kind(const std::string& kind) {
  // The short and the long spelling give the same class, so 'N_hot' and 'N_hot_rolled' build the
  // same material; 'X' has one spelling only. Anything else, such as 'n_hot' or an empty text,
  // falls through to the refusal, which quotes the word it was given and lists the short
  // spellings.
  if (kind == "N_hot" || kind == "N_hot_rolled") return fiber::RebarClass::HotRolled;
  if (kind == "N_cold" || kind == "N_cold_worked") return fiber::RebarClass::ColdWorked;
  if (kind == "X") return fiber::RebarClass::X;
  return std::unexpected(
      SteelFireError{text::format("unknown rebar kind '{}' (use 'N_hot', 'N_cold', or 'X')", kind)});
}

// Same exact matching as `parse_rebar_kind`, over a separate set of words: 'N_hot' is refused here
// just as 'cw_A' is refused there.
std::expected<fiber::PrestressClass, SteelFireError> parse_prestress_kind(const std::string& kind) {
  if (kind == "cw_A" || kind == "cold_worked_A") return fiber::PrestressClass::ColdWorkedA;
  if (kind == "cw_B" || kind == "cold_worked_B") return fiber::PrestressClass::ColdWorkedB;
  if (kind == "qt" || kind == "quenched_tempered") return fiber::PrestressClass::QuenchedTempered;
  return std::unexpected(
      SteelFireError{text::format("unknown prestress kind '{}' (use 'cw_A', 'cw_B', or 'qt')", kind)});
}

// "{name} must be finite", then "{name} must be > 0".
std::optional<SteelFireError> check_positive(const char* name, double value) {
  // Tested first so that NaN and the infinities get the "finite" text; without this line +infinity
  // would pass the test below.
  if (!std::isfinite(value)) return SteelFireError{text::format("{} must be finite", name)};
  // Refuses zero as well as negative values: 0.0 and -5.0 both end here.
  if (!(value > 0.0)) return SteelFireError{text::format("{} must be > 0", name)};
  // An empty optional means the value is accepted, so in the callers a true `if (auto e = ...)` is
  // the failing branch.
  return std::nullopt;
}

// Fixes the order of every factor tuple handed to Python: strength, proportional limit, modulus.
// All three are doubles, so swapping two of them would compile and silently change what a script
// unpacks.
Factors as_tuple(fiber::SteelReductionFactors k) { return {k.k_strength, k.k_proportional, k.k_e}; }

// The checks run in argument order and stop at the first failure: with both values wrong, the
// message names `e_20`.
std::expected<PySteelFireMaterial, SteelFireError> steel_fire_structural(Unchecked e_20, Unchecked f_y) {
  if (auto e = check_positive("e_20", e_20)) return std::unexpected(*e);
  if (auto e = check_positive("f_y", f_y)) return std::unexpected(*e);
  // The record is filled by position, the modulus first and the reference strength second, so a
  // change in the order of its fields must be followed in all three constructors. The slot that
  // holds the steel class in the other two is 0 here, as structural steel has no kind argument.
  return PySteelFireMaterial{{e_20, f_y, 0.15, 0.20, SteelFireKind::Structural, 0, false, false}};
}

// The kind is parsed before the numbers are looked at, so an unknown kind is reported even when
// `e_20` or `f_yk` is wrong too.
std::expected<PySteelFireMaterial, SteelFireError> steel_fire_reinforcing(Unchecked e_20, Unchecked f_yk,
                                                                          std::string kind) {
  const auto c = parse_rebar_kind(kind);
  if (!c) return std::unexpected(c.error());
  if (auto e = check_positive("e_20", e_20)) return std::unexpected(*e);
  if (auto e = check_positive("f_yk", f_yk)) return std::unexpected(*e);
  // The class is stored as a bare byte, in the same slot that prestressing steel uses for its own
  // enumeration. The byte therefore has a meaning only together with the `SteelFireKind` beside
  // it.
  return PySteelFireMaterial{
      {e_20, f_yk, 0.15, 0.20, SteelFireKind::Reinforcing, static_cast<std::uint8_t>(*c), false, false}};
}

// Order of refusals: kind, `e_20`, `f_pk`, then `beta`. Only the product of `f_pk` and `beta` goes
// into the record, so neither can be read back from the material.
std::expected<PySteelFireMaterial, SteelFireError> steel_fire_prestressing(Unchecked e_20, Unchecked f_pk,
                                                                           Unchecked beta, std::string kind) {
  const auto c = parse_prestress_kind(kind);
  if (!c) return std::unexpected(c.error());
  if (auto e = check_positive("e_20", e_20)) return std::unexpected(*e);
  if (auto e = check_positive("f_pk", f_pk)) return std::unexpected(*e);
  if (!std::isfinite(beta)) return std::unexpected(SteelFireError{"beta must be finite"});
  // The range is open at 0 and closed at 1: beta = 1 keeps the full `f_pk`, while 0 and 1.2 are
  // refused. With beta at most 1 and `f_pk` finite, the product stored below cannot overflow.
  if (!(beta > 0.0 && beta <= 1.0)) {
    return std::unexpected(SteelFireError{text::format("prestressing beta = {} must lie in (0, 1]", beta.value())});
  }
  // The reference strength is already reduced here: f_pk = 2000 and beta = 0.9 store 1800, and a
  // strength factor of 0.5 then makes `f_y` return 900. No later step may apply beta again.
  return PySteelFireMaterial{
      {e_20, f_pk * beta, 0.05, 0.10, SteelFireKind::Prestressing, static_cast<std::uint8_t>(*c), true, true}};
}

// One evaluation gives the three factors together; `e_modulus`, `f_y` and `f_p` each repeat it at
// their own temperature and keep one factor. The temperature is passed on as given, without a
// check here.
Factors reduction_factors(const PySteelFireMaterial& self, Unchecked theta_c) {
  return as_tuple(fiber::steel_reduction_factors(self.record, theta_c));
}
// The factor scales the modulus stored at construction: k_e = 0.6 with e_20 = 210000 gives 126000.
double e_modulus(const PySteelFireMaterial& self, Unchecked theta_c) {
  return fiber::steel_reduction_factors(self.record, theta_c).k_e * self.record.e_20;
}
// Scales `f_ref`, which is `f_y` for structural steel, `f_yk` for reinforcing steel and beta·f_pk
// for prestressing steel.
double f_y(const PySteelFireMaterial& self, Unchecked theta_c) {
  return fiber::steel_reduction_factors(self.record, theta_c).k_strength * self.record.f_ref;
}
// The proportional limit is a fraction of the same `f_ref` as the strength, not of the hot
// strength: f_ref = 500 and a factor of 0.4 give 200, whatever `f_y` returns at that temperature.
double f_p(const PySteelFireMaterial& self, Unchecked theta_c) {
  return fiber::steel_reduction_factors(self.record, theta_c).k_proportional * self.record.f_ref;
}
// Takes a temperature and no stress or strain. `stress` is odd in its strain and so zero at zero
// strain, which means that this thermal part is not contained in it.
double thermal_strain(const PySteelFireMaterial& self, Unchecked theta_c) {
  return fiber::steel_thermal_strain(self.record, theta_c);
}
// The law for `theta_c` is built anew on each call and nothing is kept in the material, so calls
// at different temperatures cannot influence one another. `tangent` and `secant` build it the same
// way and thus describe the same curve.
double stress(const PySteelFireMaterial& self, Unchecked theta_c, Unchecked eps) {
  return fiber::steel_fire_law_at(self.record, theta_c).stress(eps);
}
double tangent(const PySteelFireMaterial& self, Unchecked theta_c, Unchecked eps) {
  return fiber::steel_fire_law_at(self.record, theta_c).tangent(eps);
}
double secant(const PySteelFireMaterial& self, Unchecked theta_c, Unchecked eps) {
  return fiber::steel_fire_law_at(self.record, theta_c).secant(eps);
}

// Gives the factors without building a material, so no modulus or strength is needed. It shares
// `parse_rebar_kind` with `steel_fire_reinforcing` and so takes the same words and refuses with
// the same text; prestressing kinds are not accepted.
std::expected<Factors, SteelFireError> fire_rebar_reduction_factors(std::string kind, Unchecked theta_c) {
  const auto c = parse_rebar_kind(kind);
  if (!c) return std::unexpected(c.error());
  return as_tuple(fiber::rebar_reduction_factors(*c, theta_c));
}

// With no kind to parse there is nothing to refuse, hence the plain tuple where the function above
// returns an expected.
Factors fire_carbon_reduction_factors(Unchecked theta_c) {
  return as_tuple(fiber::carbon_steel_reduction_factors(theta_c));
}

// The fibre is stored as given: a fire solve checks its temperature, position and area, naming
// the fire bar and the fibre.
PyRebarFiber rebar_fiber(Unchecked y, Unchecked z, Unchecked area, const PySteelFireMaterial& material,
                         Unchecked temp_c) {
  // The payload order differs from the argument order: the temperature comes before the steel
  // record here and after the material in the Python call. `temp_c` and `area` are both plain
  // numbers, so a mix-up would not be caught by the compiler.
  return PyRebarFiber{y, z, area, temp_c, material.record};
}

// The signature texts leave out `self`: each function bound here takes the material first,
// followed by the parameters named in the text, in that order.
constexpr Member steel_members[] = {
    method<"SteelFireMaterial.reduction_factors(theta_c)", reduction_factors>(
        "(k_strength, k_proportional, k_E) at θ."),
    method<"SteelFireMaterial.e_modulus(theta_c)", e_modulus>("E_θ = k_E(θ)·e_20."),
    method<"SteelFireMaterial.f_y(theta_c)", f_y>("f_y,θ = k_strength(θ)·f_ref."),
    method<"SteelFireMaterial.f_p(theta_c)", f_p>("f_p,θ = k_proportional(θ)·f_ref."),
    method<"SteelFireMaterial.thermal_strain(theta_c)", thermal_strain>("Free thermal strain ε_th(θ)."),
    method<"SteelFireMaterial.stress(theta_c, eps)", stress>(
        "Stress at strain `eps` (odd in eps); NaN at a NaN strain."),
    method<"SteelFireMaterial.tangent(theta_c, eps)", tangent>(
        "dσ/dε at `eps` (even; negative when descending); NaN at a NaN strain."),
    method<"SteelFireMaterial.secant(theta_c, eps)", secant>(
        "σ/ε ≥ 0 at `eps`; E_θ on the linear branch; NaN at a NaN strain."),
};

}  // namespace

}  // namespace ksn::py

// No constructor is listed: the payload is made by the three `steel_fire_*` functions, which is
// where the positive modulus and strength are enforced. The methods rely on that and do not check
// the record again.
KSN_PY_CLASS(SteelFireMaterial) = ksn::py::class_def<ksn::py::PySteelFireMaterial>({
    .name = "SteelFireMaterial",
    .doc = "A steel at elevated temperature (read-only): reinforcing, prestressing or structural, with the\n"
           "four-branch hot stress-strain law.",
    .members = ksn::py::steel_members,
});

// Neither members nor a constructor: a script gets a fibre from `rebar_fiber` and can pass it on,
// but this class offers no way to read its values back.
KSN_PY_CLASS(RebarFiber) = ksn::py::class_def<ksn::py::PyRebarFiber>({
    .name = "RebarFiber",
    .doc = "A steel point fibre (y, z, area, temperature) carrying its own copy of a hot steel law.",
});

KSN_PY_FUNCTION(steel_fire_reinforcing) =
    ksn::py::function<"steel_fire_reinforcing(e_20, f_yk, kind)", ksn::py::steel_fire_reinforcing>(
        "Reinforcing steel of kind 'N_hot' ('N_hot_rolled'), 'N_cold' ('N_cold_worked') or 'X'.");

KSN_PY_FUNCTION(steel_fire_prestressing) =
    ksn::py::function<"steel_fire_prestressing(e_20, f_pk, beta, kind)", ksn::py::steel_fire_prestressing>(
        "Prestressing steel of kind 'cw_A', 'cw_B' or 'qt'; the strength factors apply to beta·f_pk.");

KSN_PY_FUNCTION(steel_fire_structural) =
    ksn::py::function<"steel_fire_structural(e_20, f_y)", ksn::py::steel_fire_structural>(
        "Structural carbon steel.");

// The tuple comes from `as_tuple`, so its order matches `SteelFireMaterial.reduction_factors`.
KSN_PY_FUNCTION(fire_rebar_reduction_factors) =
    ksn::py::function<"fire_rebar_reduction_factors(kind, theta_c)", ksn::py::fire_rebar_reduction_factors>(
        "(k_sy, k_sp, k_sE) of a reinforcing-steel kind at θ.");

KSN_PY_FUNCTION(fire_carbon_reduction_factors) =
    ksn::py::function<"fire_carbon_reduction_factors(theta_c)", ksn::py::fire_carbon_reduction_factors>(
        "(k_y, k_p, k_E) of structural carbon steel at θ.");

KSN_PY_FUNCTION(rebar_fiber) =
    ksn::py::function<"rebar_fiber(y, z, area, material, temp_c)", ksn::py::rebar_fiber>(
        "A steel point fibre at (y, z) of area `area` and temperature `temp_c`, with a copy of `material`;\n"
        "stored as given. `fire_solve` refuses a temperature that is not finite and above -273 °C, then a\n"
        "non-finite `y` or `z` or an area that is not finite and >= 0, naming the bar and fibre.");
