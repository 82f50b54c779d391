// The Python `TendonLosses` class: the loss-chain inputs of one tensioned tendon (friction,
// set-back, elastic shortening, steel relaxation, coupling mode and pretension bond).
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "api/keywords.hpp"
#include "api/pretension_bond.hpp"
#include "api/tendon_losses.hpp"
#include "core/body_domain.hpp"
#include "core/declare.hpp"
#include "core/domain.hpp"
#include "core/error.hpp"
#include "ksn/model/tendon.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

// Turns the keyword arguments of the Python constructor into one model::TendonLosses record and
// lets Python read that record back. A constructor call enters new_losses, which has
// losses_from_arguments fill and check the numbers and then adds the pretension bond. Only the
// relaxation word, a given length and a NaN p0 are judged at that point; the other numbers are
// stored as they come, so anchor_stress_slope checks its coefficients when called. The getters
// undo the storage form where it differs from the Python one: a length of 0 and an unset
// relaxation or pretension read as None.
model::TendonLosses losses_from_arguments(Omittable<double> p0, Omittable<double> mu, Omittable<double> alpha,
                                          Omittable<double> k, Omittable<double> s, Omittable<double> delta,
                                          Omittable<double> ep, Omittable<double> ap,
                                          const std::optional<std::string>& relaxation, Omittable<double> sigma_pi,
                                          Omittable<double> fpk, Omittable<bool> bonded, std::optional<double> length) {
  model::TendonLosses r;
  // An omitted number is stored as 0, so from here on the record cannot tell it from an explicit
  // 0.0.
  r.p0 = p0.value_or(0.0);
  r.mu = mu.value_or(0.0);
  r.alpha = alpha.value_or(0.0);
  r.k = k.value_or(0.0);
  r.s = s.value_or(0.0);
  r.delta = delta.value_or(0.0);
  r.ep = ep.value_or(0.0);
  r.ap = ap.value_or(0.0);
  r.sigma_pi = sigma_pi.value_or(0.0);
  r.fpk = fpk.value_or(0.0);
  // The one default that is not zero: leaving the argument out means bonded coupling, and False
  // has to be asked for.
  r.bonded = bonded.value_or(true);
  // Zero marks a length that was not given; get_length turns it back into None.
  r.length = length.value_or(0.0);
  // Runs before the length and p0 checks, so an unknown word is the first thing reported when
  // several arguments are wrong. Without a word the record keeps its own default.
  if (relaxation) r.relaxation = parse_relaxation_class(*relaxation);
  // Tests the argument as well as the stored value, because the 0.0 of an omitted length must pass
  // while an explicit 0.0 must not. The negated comparison also catches NaN, for which "greater
  // than 0" is false, and isfinite catches infinity: 12.5 passes, while 0, -3, NaN and infinity
  // are refused.
  if (length && !(r.length > 0.0 && std::isfinite(r.length))) {
    raise_value_error(text::format("TendonLosses: length = {} is not a positive finite tendon length", r.length));
  }
  // Every other number is stored as given and judged by the run that tensions the tendon; a NaN
  // jacking force would read as "not set" there and in `jacking_force`, an answer a caller cannot
  // tell from the tendon's own force.
  if (std::isnan(r.p0)) raise_value_error(text::format("TendonLosses: p0 = {} is not finite", r.p0));
  return r;
}

namespace {

// The parameters follow the order of the signature text in the class definition at the end. Most
// are doubles side by side, so two swapped ones would still compile and fill the wrong fields;
// keep both lists in step. Note that pretension comes before length here, while
// losses_from_arguments takes no pretension.
PyTendonLosses new_losses(Omittable<double> p0, Omittable<double> mu, Omittable<double> alpha, Omittable<double> k,
                          Omittable<double> s, Omittable<double> delta, Omittable<double> ep, Omittable<double> ap,
                          std::optional<std::string> relaxation, Omittable<double> sigma_pi, Omittable<double> fpk,
                          Omittable<bool> bonded, std::optional<PyPretensionBond> pretension,
                          std::optional<double> length) {
  model::TendonLosses r =
      losses_from_arguments(p0, mu, alpha, k, s, delta, ep, ap, relaxation, sigma_pi, fpk, bonded, length);
  // Added after the conversion, which knows nothing of the bond; None leaves the record without
  // one.
  if (pretension) r.pretension = pretension->record;
  return PyTendonLosses{r};
}

// An omitted p0 is stored as 0.0, so such an instance answers with the fallback.
double jacking_force(const PyTendonLosses& self, double fallback) { return self.record.jacking_force(fallback); }
// The losses store their coefficients as given for the run to judge; the slope reads them now,
// and a negative one would make friction add stress, so it is refused as friction_force does.
double anchor_stress_slope(const PyTendonLosses& self, double sigma0) {
  // Checked before k, so mu is the one named when both are negative. Both checks come before the
  // slope is computed.
  require<domain::NotBelowZero>("anchor_stress_slope", "mu", self.record.mu);
  require<domain::NotBelowZero>("anchor_stress_slope", "k", self.record.k);
  // With sigma0 = 1000, mu = 0.2, alpha = 0.1, k = 0.01 and s = 10 the documented formula gives
  // 1000·(0.02 + 0.1)/10 = 12 per unit length; at s = 0 it gives 1000·0.01 = 10.
  return self.record.anchor_stress_slope(sigma0);
}

double get_p0(const PyTendonLosses& self) { return self.record.p0; }
double get_mu(const PyTendonLosses& self) { return self.record.mu; }
// Keeps the sign it was given, although the slope formula uses the absolute value.
double get_alpha(const PyTendonLosses& self) { return self.record.alpha; }
double get_k(const PyTendonLosses& self) { return self.record.k; }
double get_s(const PyTendonLosses& self) { return self.record.s; }
double get_delta(const PyTendonLosses& self) { return self.record.delta; }
double get_ep(const PyTendonLosses& self) { return self.record.ep; }
double get_ap(const PyTendonLosses& self) { return self.record.ap; }
// Reverses the parsing done at construction by turning the stored class back into its word. The
// optional is tested before it is dereferenced, and the returned string owns its text.
std::optional<std::string> get_relaxation(const PyTendonLosses& self) {
  if (!self.record.relaxation) return std::nullopt;
  return std::string(relaxation_class_word(*self.record.relaxation));
}
double get_sigma_pi(const PyTendonLosses& self) { return self.record.sigma_pi; }
double get_fpk(const PyTendonLosses& self) { return self.record.fpk; }
bool get_bonded(const PyTendonLosses& self) { return self.record.bonded; }
// Construction refuses a given length that is not positive, so a stored value not above 0 means
// the argument was omitted.
std::optional<double> get_length(const PyTendonLosses& self) {
  if (!(self.record.length > 0.0)) return std::nullopt;
  return self.record.length;
}
// Wraps the stored record in a new payload, so the caller receives a separate Python object.
std::optional<PyPretensionBond> get_pretension(const PyTendonLosses& self) {
  if (!self.record.pretension) return std::nullopt;
  return PyPretensionBond{*self.record.pretension};
}

// Each entry ties a Python signature to one of the functions above. The properties name a getter
// and no setter.
constexpr Member losses_members[] = {
    method<"TendonLosses.jacking_force(fallback)", jacking_force>(
        "`p0` when it is > 0, else `fallback` (the tendon's own force)."),
    method<"TendonLosses.anchor_stress_slope(sigma0)", anchor_stress_slope>(
        "Linearised friction stress slope near the anchor for the jacking stress `sigma0` = P0/Ap:\n"
        "sigma0·(mu·|alpha| + k·s)/s, the angular deviation taken as spread evenly from the anchor to s;\n"
        "sigma0·k at s ≤ 0, where the deviation has not begun. A negative `mu` or `k`, which would make friction\n"
        "add stress, is refused."),
    property<"TendonLosses.p0", get_p0>(
        "Jacking force P0, in the model's force unit (0 or less: the tendon's own force; the run refuses a\n"
        "negative P0)."),
    property<"TendonLosses.mu", get_mu>("Curvature friction coefficient, per rad."),
    property<"TendonLosses.alpha", get_alpha>("Cumulative angular deviation from the anchor to `s`, rad."),
    property<"TendonLosses.k", get_k>("Wobble friction coefficient, per unit length."),
    property<"TendonLosses.s", get_s>("Curvilinear distance of the section from the anchor, model length unit."),
    property<"TendonLosses.delta", get_delta>("Anchorage set-back (draw-in), model length unit."),
    property<"TendonLosses.ep", get_ep>("Tendon steel modulus, in the stress unit of P0/ap."),
    property<"TendonLosses.ap", get_ap>("Tendon steel area; P0/ap is the jacking stress."),
    property<"TendonLosses.relaxation", get_relaxation>("Relaxation class \"1\", \"2\" or \"3\", or None."),
    property<"TendonLosses.sigma_pi", get_sigma_pi>("Initial stress of the relaxation law, in the stress unit of P0/ap."),
    property<"TendonLosses.fpk", get_fpk>("Characteristic tensile strength of the steel, in the stress unit of P0/ap."),
    property<"TendonLosses.bonded", get_bonded>("Bonded (sectional) coupling, or unbonded (mean over the free length)."),
    property<"TendonLosses.pretension", get_pretension>("The pretension bond profile (a copy), or None."),
    property<"TendonLosses.length", get_length>("The tendon's own length from the anchor to its dead end, or None."),
};

}  // namespace

}  // namespace ksn::py

// The defaults in the signature text repeat the fallbacks of losses_from_arguments, such as
// bonded=True, and must change together with them. The two shared documentation texts are macros
// so that they join the neighbouring string literals.
KSN_PY_CLASS(TendonLosses) = ksn::py::class_def<ksn::py::PyTendonLosses>({
    .name = "TendonLosses",
    .doc = "The **loss-chain inputs** of one tensioned tendon (`kestrane.TendonLosses`): friction, anchorage\n"
           "set-back, elastic shortening, steel relaxation class and stresses, coupling mode and, for a\n"
           "pre-tensioned strand, its `PretensionBond`. Every default is the no-loss value.\n\n"
           LOSS_UNITS_DOC "\n\n" SETBACK_DOC,
    .members = ksn::py::losses_members,
    .constructor = ksn::py::constructor<
        "TendonLosses(p0=0.0, mu=0.0, alpha=0.0, k=0.0, s=0.0, delta=0.0, ep=0.0, ap=0.0, relaxation=None, "
        "sigma_pi=0.0, fpk=0.0, bonded=True, pretension=None, length=None)",
        ksn::py::new_losses>(),
});
