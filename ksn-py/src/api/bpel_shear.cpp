// The BPEL 91 (art. 7.2.2) serviceability shear check: `BpelElsLimits` holds the concrete
// strengths and the reduction coefficient and gives the admissible shear at a study point;
// `ShearLimitCheck` is the outcome of one check and turns itself into a report row.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "api/report.hpp"
#include "core/body_domain.hpp"
#include "core/declare.hpp"
#include "ksn/analysis/report.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

/// What a Python `BpelElsLimits` holds: strengths that satisfy the constructor's bounds.
struct PyBpelElsLimits {
  double f_tj;
  double f_cj;
  double k;
};

/// What a Python `ShearLimitCheck` holds.
struct PyShearLimitCheck {
  double tau;
  std::optional<double> tau_admissible;
  double delta_tau;
  bool passed;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyBpelElsLimits, BpelElsLimits)
KSN_PY_PAYLOAD(ksn::py::PyShearLimitCheck, ShearLimitCheck)

namespace ksn::py {

namespace {

/// Margin reported for a stress state outside the concrete resistance domain.
constexpr double kOutsideDomain = -1e40;

/// The smaller of two values, the other one where one is NaN.
double min_of(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

PyBpelElsLimits new_limits(double f_tj, double f_cj, Omittable<double> k_arg) {
  const double k = k_arg.value_or(1.0);
  if (!(f_tj > 0.0)) raise_value_error(text::format("TAULIMITE BPELELS: tension strength f_tj = {} must be > 0", f_tj));
  if (!(f_cj > 4.0 * f_tj)) {
    raise_value_error(text::format(
        "TAULIMITE BPELELS: compression strength f_cj = {} must exceed 4*f_tj = {} (manual §12.9: v2 > 4*v1)", f_cj,
        4.0 * f_tj));
  }
  if (!(k > 0.0)) raise_value_error(text::format("TAULIMITE BPELELS: reduction coefficient k = {} must be > 0", k));
  return PyBpelElsLimits{f_tj, f_cj, k};
}

/// τ_max at (σx, σt), compression positive; absent outside the resistance domain.
std::optional<double> admissible(const PyBpelElsLimits& c, double sx, double st) {
  constexpr double kTwoThirds = 2.0 / 3.0;
  double tau2 = 0.0;
  if (sx < 0.0) {
    // Longitudinal tension: the longitudinal stress takes no further part.
    tau2 = 0.4 * c.f_tj * (c.f_tj + kTwoThirds * st);
  } else {
    const double a = c.f_tj + kTwoThirds * (sx + st);
    const double b = 0.6 * c.f_cj - (sx + st);
    if (!(a >= 0.0) || !(b >= 0.0)) return std::nullopt;
    tau2 = min_of(0.4 * c.f_tj * a + sx * st, 2.0 * (c.f_tj / c.f_cj) * b * a + sx * st);
  }
  if (!(tau2 >= 0.0)) return std::nullopt;
  return std::sqrt(tau2);
}

/// A NaN stress fails every test of the domain and reads as a point outside it (None, the margin
/// −1e40 and a failed verdict); a NaN shear fails the verdict. So NaN is refused, naming it.
void stresses(std::string_view callable, double sigma_x, double sigma_t) {
  require<domain::NotNaN>(callable, "sigma_x", sigma_x);
  require<domain::NotNaN>(callable, "sigma_t", sigma_t);
}

std::optional<double> tau_admissible(const PyBpelElsLimits& self, double sigma_x, Omittable<double> sigma_t) {
  stresses("tau_admissible", sigma_x, sigma_t.value_or(0.0));
  return admissible(self, sigma_x, sigma_t.value_or(0.0));
}

PyShearLimitCheck shear_check(const PyBpelElsLimits& self, double tau, double sigma_x, Omittable<double> sigma_t) {
  require<domain::NotNaN>("shear_check", "tau", tau);
  stresses("shear_check", sigma_x, sigma_t.value_or(0.0));
  const std::optional<double> tau_max = admissible(self, sigma_x, sigma_t.value_or(0.0));
  if (!tau_max) return PyShearLimitCheck{tau, std::nullopt, kOutsideDomain, false};
  const double bound = self.k * *tau_max;
  const double delta = min_of(bound - tau, tau + bound);
  return PyShearLimitCheck{tau, tau_max, delta, delta >= 0.0};
}

double check_tau(const PyShearLimitCheck& self) { return self.tau; }
std::optional<double> check_tau_admissible(const PyShearLimitCheck& self) { return self.tau_admissible; }
double check_delta_tau(const PyShearLimitCheck& self) { return self.delta_tau; }
bool check_passed(const PyShearLimitCheck& self) { return self.passed; }

PyReportRow report_row(const PyShearLimitCheck& self, std::string entity, Omittable<std::string> unit) {
  analysis::ReportRow row =
      analysis::make_report_row("delta_tau (BPEL ELS adm. shear)", self.delta_tau, unit.value_or("MPa"), entity);
  row.citation = "BPEL 91 art. 7.2.2";
  row.verdict = self.passed ? analysis::Verdict::Pass : analysis::Verdict::Fail;
  row.margin = self.delta_tau;
  return PyReportRow{std::move(row)};
}

constexpr Member limits_members[] = {
    method<"BpelElsLimits.tau_admissible(sigma_x, sigma_t=0.0)", tau_admissible>(
        "Admissible shear τ_max at a point with longitudinal stress `sigma_x` and transverse stress `sigma_t`\n"
        "(compression positive); None outside the concrete resistance domain. A NaN stress is refused."),
    method<"BpelElsLimits.shear_check(tau, sigma_x, sigma_t=0.0)", shear_check>(
        "Check the tangent stress `tau` against ±k·τ_max: a `ShearLimitCheck`. A NaN `tau` or stress is\n"
        "refused."),
};

constexpr Member check_members[] = {
    method<"ShearLimitCheck.report_row(entity, unit=\"MPa\")", report_row>(
        "A report row: quantity \"delta_tau (BPEL ELS adm. shear)\", the margin, the citation\n"
        "\"BPEL 91 art. 7.2.2\" and the verdict."),
    property<"ShearLimitCheck.tau", check_tau>("The checked tangent stress."),
    property<"ShearLimitCheck.tau_admissible", check_tau_admissible>("τ_max, None outside the domain."),
    property<"ShearLimitCheck.delta_tau", check_delta_tau>("The margin δτ (−1e40 outside the domain)."),
    property<"ShearLimitCheck.passed", check_passed>("True when δτ ≥ 0."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(BpelElsLimits) = ksn::py::class_def<ksn::py::PyBpelElsLimits>({
    .name = "BpelElsLimits",
    .doc = "The **BPEL 91 serviceability shear limits** (`kestrane.BpelElsLimits`, TAULIMITE ... BPELELS): tensile\n"
           "strength `f_tj` > 0, compressive strength `f_cj` > 4·f_tj and reduction coefficient `k` > 0.",
    .members = ksn::py::limits_members,
    .constructor = ksn::py::constructor<"BpelElsLimits(f_tj, f_cj, k=1.0)", ksn::py::new_limits>(),
});

KSN_PY_CLASS(ShearLimitCheck) = ksn::py::class_def<ksn::py::PyShearLimitCheck>({
    .name = "ShearLimitCheck",
    .doc = "The outcome of one **BPEL ELS shear check** (`kestrane.ShearLimitCheck`): τ, τ_max, the margin δτ and\n"
           "the verdict; `report_row` turns it into a calculation-report row.",
    .members = ksn::py::check_members,
});
