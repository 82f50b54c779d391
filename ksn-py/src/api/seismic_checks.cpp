// The JRA Part V seismic checks from Python: the ductility and residual functions, the
// `DuctilityCheck` and `ResidualCheck` results with their report rows, and `jra_note`.
// The engine checks every number with its own texts (a poisoned sample named by its step, a
// yield datum or capacity not > 0), so the numbers reach it unchecked; a poisoned sample's
// refusal is led by the argument that holds it.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "api/report.hpp"
#include "core/declare.hpp"
#include "ksn/analysis/seismic_checks.hpp"
#include "ksn/text/keyword.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"

namespace ksn::py {

/// What a Python `DuctilityCheck` holds; never changed once the instance exists.
struct PyDuctilityCheck {
  // Filled once by `ductility_check` from the engine's result. The getters and `duct_rows` all
  // read this one record, so the properties and the report rows cannot disagree.
  analysis::DuctilityCheck record;
};

/// What a Python `ResidualCheck` holds; never changed once the instance exists.
struct PyResidualCheck {
  analysis::ResidualCheck record;
};

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyDuctilityCheck, DuctilityCheck)
KSN_PY_PAYLOAD(ksn::py::PyResidualCheck, ResidualCheck)

namespace ksn::py {

namespace {

using analysis::SeismicCheckError;
using Demand = std::tuple<double, double, std::uint64_t>;

/// An argument holding the samples of one quantity, named as the caller passes it.
struct Samples {
  // Compared as text with the name in the engine's `NonFiniteSample`. If the two differ, the
  // refusal still goes out but without its lead.
  std::string_view quantity;
  // The argument's name as the Python signature spells it, such as "history", "disp" or "vel"; it
  // appears in the error text only.
  std::string_view param;
  // Borrowed, not copied: the samples must outlive the `naming` call. Callers pass views of their
  // own parameters, which do.
  std::span<const double> values;
};

/// `r`, or, for a poisoned sample, its refusal led by "{callable}: {param}[{step}] = {value}: ".
/// The engine names the sample by its quantity and step only, which a caller holding two
/// histories or counting from another origin cannot trace back to what they passed.
template <class T>
std::expected<T, SeismicCheckError> naming(std::string_view callable, std::expected<T, SeismicCheckError> r,
                                           std::initializer_list<Samples> arguments) {
  if (r) return r;
  // `bad` points into the error held by `r`, so `r` must not be moved from before the message
  // below is built.
  const auto* bad = std::get_if<SeismicCheckError::NonFiniteSample>(&r.error().value);
  // Other refusals, such as a yield value not > 0, concern no sample and go back to the caller as
  // the engine worded them.
  if (bad == nullptr) return r;
  for (const Samples& a : arguments) {
    // The quantity picks the argument when there are two histories, and the bound keeps
    // `values[step]` in range. For a `history` of three samples with a NaN at index 1, step 1 < 3
    // holds and the text starts "ductility_demand: history[1] = ".
    if (a.quantity == bad->name && bad->step < a.values.size()) {
      raise_value_error(text::format("{}: {}[{}] = {}: {}", callable, a.param, bad->step,
                                     text::real(a.values[bad->step]), r.error().message()));
    }
  }
  // Reached when no argument matches the reported quantity and step: the engine's own error is
  // returned, so the failure is never lost.
  return r;
}

// Turns the caller's word, aliases included, into the engine's name for the quantity.
// `ductility_check` keeps the returned view after the temporary string passed in is gone, so the
// view must not point into `quantity`.
std::string_view quantity_name(const std::string& quantity) {
  const auto name = analysis::parse_ductility_quantity(quantity);
  if (!name) {
    // The word is echoed in lower case: 'Shear' is reported as 'shear'.
    raise_value_error(
        text::format("quantity must be 'displacement' or 'curvature' (got '{}')", text::ascii_lower(quantity)));
  }
  return *name;
}

// Common body of the three demand functions. `callable` is the Python name that leads a refusal,
// and `name` is the engine's word for the quantity.
std::expected<Demand, SeismicCheckError> demand_of(std::string_view callable, const std::vector<double>& history,
                                                   double yield_value, std::string_view name) {
  // The same `name` goes to the engine and into the `Samples` entry, which is what lets `naming`
  // match the reported sample to "history".
  auto d = naming(callable, analysis::ductility_demand(history, yield_value, name), {{name, "history", history}});
  // The value type changes from the engine's record to `Demand`, so the error has to be wrapped
  // again rather than returned as `d`.
  if (!d) return std::unexpected(std::move(d.error()));
  // The order is the one Python unpacks, `(μ, peak_abs, peak_step)`. A history of 1, -3, 2 with a
  // yield value of 1.5 gives (2.0, 3.0, 1).
  return Demand{d->mu, d->peak_abs, d->peak_step};
}

// `quantity_name` runs while the arguments of `demand_of` are built, so an unknown quantity is
// refused before the engine looks at a number.
std::expected<Demand, SeismicCheckError> ductility_demand(Uncheckeds history, Unchecked yield_value,
                                                          Omittable<std::string> quantity) {
  return demand_of("ductility_demand", history, yield_value, quantity_name(quantity.value_or("displacement")));
}

std::expected<Demand, SeismicCheckError> curvature_ductility_demand(Uncheckeds history, Unchecked phi_y) {
  return demand_of("curvature_ductility_demand", history, phi_y, "curvature");
}

// Gives the same engine call as `ductility_demand` with its default quantity; only the function
// name leading a refusal differs.
std::expected<Demand, SeismicCheckError> displacement_ductility_demand(Uncheckeds history, Unchecked delta_y) {
  return demand_of("displacement_ductility_demand", history, delta_y, "displacement");
}

std::expected<PyDuctilityCheck, SeismicCheckError> ductility_check(Uncheckeds history, Unchecked yield_value,
                                                                   Unchecked mu_capacity,
                                                                   Omittable<std::string> quantity) {
  // Resolved first, so an unknown quantity is reported even when the history holds a NaN as well.
  const std::string_view name = quantity_name(quantity.value_or("displacement"));
  auto c = naming("ductility_check", analysis::ductility_check(history, yield_value, mu_capacity, name),
                  {{name, "history", history}});
  if (!c) return std::unexpected(std::move(c.error()));
  // The record is copied into the payload, which therefore keeps nothing of `history`.
  return PyDuctilityCheck{*c};
}

// A plain number needs no payload, so the result of `naming` is returned as it is. The engine is
// given no quantity here; the literal "displacement" has to equal the word it uses for these
// samples.
std::expected<double, SeismicCheckError> residual_displacement(Uncheckeds history) {
  return naming("residual_displacement", analysis::residual_displacement(history),
                {{"displacement", "history", history}});
}

std::expected<PyResidualCheck, SeismicCheckError> residual_displacement_check(Uncheckeds history,
                                                                              Unchecked delta_ra) {
  // The engine takes `delta_ra` before the history, so with both at fault the caller hears of
  // `delta_ra`. Only a poisoned sample gains the `history[step]` lead.
  auto c = naming("residual_displacement_check", analysis::residual_displacement_check(history, delta_ra),
                  {{"displacement", "history", history}});
  if (!c) return std::unexpected(std::move(c.error()));
  return PyResidualCheck{*c};
}

std::expected<double, SeismicCheckError> residual_displacement_settled(Uncheckeds disp, Uncheckeds vel,
                                                                       Omittable<Unchecked> tol) {
  // The two entries carry different quantities, so step 3 of the velocity is reported as `vel[3]`
  // and not as `disp[3]`. An omitted `tol` means 0.02: with a peak speed of 0.5, the final speed
  // may be at most 0.01.
  return naming("residual_displacement_settled",
                analysis::residual_displacement_settled(disp, vel, tol.value_or(0.02)),
                {{"displacement", "disp", disp}, {"velocity", "vel", vel}});
}

std::string jra_note() { return std::string(analysis::kJraNote); }

// Wraps the engine's rows one by one for Python, keeping their order. An empty list gives an empty
// list.
std::vector<PyReportRow> rows_of(std::vector<analysis::ReportRow> rows) {
  std::vector<PyReportRow> out;
  out.reserve(rows.size());
  // `rows` was taken by value and `r` is a non-const reference, so each row can be moved; a const
  // reference would turn the move into a copy.
  for (analysis::ReportRow& r : rows) out.push_back(PyReportRow{std::move(r)});
  return out;
}

double duct_mu(const PyDuctilityCheck& self) { return self.record.mu; }
bool duct_ok(const PyDuctilityCheck& self) { return self.record.ok; }
// Read from the record, not recomputed. A demand of 2 against a capacity of 4 leaves a margin of
// 0.5, and a negative margin goes with a failed check.
double duct_margin(const PyDuctilityCheck& self) { return self.record.margin; }
double duct_peak_abs(const PyDuctilityCheck& self) { return self.record.peak_abs; }
std::uint64_t duct_peak_step(const PyDuctilityCheck& self) { return self.record.peak_step; }
double duct_mu_capacity(const PyDuctilityCheck& self) { return self.record.mu_capacity; }
std::vector<PyReportRow> duct_rows(const PyDuctilityCheck& self, std::string entity) {
  return rows_of(analysis::ductility_check_report_rows(self.record, entity));
}

bool res_ok(const PyResidualCheck& self) { return self.record.ok; }
double res_margin(const PyResidualCheck& self) { return self.record.margin; }
// Keeps its sign, while the verdict and the margin use the absolute value: -0.03 against an
// allowable of 0.05 passes with a margin of 0.4.
double res_residual(const PyResidualCheck& self) { return self.record.residual; }
double res_allowable(const PyResidualCheck& self) { return self.record.allowable; }
// Takes a `unit` that `duct_rows` does not need: a residual is a length, while a ductility demand
// is a ratio.
std::vector<PyReportRow> res_rows(const PyResidualCheck& self, std::string entity, std::string unit) {
  return rows_of(analysis::residual_check_report_rows(self.record, entity, unit));
}

// The strings are what Python shows, and each is tied to its getter by hand: renaming a property
// means changing the string, not the function.
constexpr Member ductility_members[] = {
    property<"DuctilityCheck.mu", duct_mu>("Ductility demand `μ = peak/yield`."),
    property<"DuctilityCheck.ok", duct_ok>("True when `μ <= μ_a`."),
    property<"DuctilityCheck.margin", duct_margin>("Reserve margin `1 − μ/μ_a` (>= 0 passes)."),
    property<"DuctilityCheck.peak_abs", duct_peak_abs>("Peak absolute response of the history."),
    property<"DuctilityCheck.peak_step", duct_peak_step>("First step at which the peak occurs."),
    property<"DuctilityCheck.mu_capacity", duct_mu_capacity>("The user-supplied capacity `μ_a`."),
    method<"DuctilityCheck.report_rows(entity)", duct_rows>(
        "The calculation-report rows: the demand (entity with the peak and its step), then the capacity with\n"
        "the JRA note, the verdict and the margin."),
};

constexpr Member residual_members[] = {
    property<"ResidualCheck.ok", res_ok>("True when `|δ_R| <= δ_Ra`."),
    property<"ResidualCheck.margin", res_margin>("Reserve margin `1 − |δ_R|/δ_Ra` (>= 0 passes)."),
    property<"ResidualCheck.residual", res_residual>("The signed residual displacement `δ_R` (final sample)."),
    property<"ResidualCheck.allowable", res_allowable>("The user-supplied allowable `δ_Ra`."),
    method<"ResidualCheck.report_rows(entity, unit)", res_rows>(
        "The calculation-report rows: the residual, then the allowable with the JRA note, the verdict and the\n"
        "margin."),
};

}  // namespace

}  // namespace ksn::py

// No `.constructor` is given, unlike `Stage`: an instance comes from `ductility_check`, with a
// record the engine has already filled.
KSN_PY_CLASS(DuctilityCheck) = ksn::py::class_def<ksn::py::PyDuctilityCheck>({
    .name = "DuctilityCheck",
    .doc = "A JRA Part V ductility check `μ <= μ_a` (`kestrane.DuctilityCheck`): build with `ductility_check`.",
    .members = ksn::py::ductility_members,
});

KSN_PY_CLASS(ResidualCheck) = ksn::py::class_def<ksn::py::PyResidualCheck>({
    .name = "ResidualCheck",
    .doc = "A JRA Part V residual-displacement check `|δ_R| <= δ_Ra` (`kestrane.ResidualCheck`): build with\n"
           "`residual_displacement_check`.",
    .members = ksn::py::residual_members,
});

KSN_PY_FUNCTION(jra_note) = ksn::py::function<"jra_note()", ksn::py::jra_note>(
    "The JRA Part V note cited by the check rows: the capacities are user-supplied, never defaulted.");

// The default shown in the signature text is applied separately by `value_or` in the function
// body; change both together.
KSN_PY_FUNCTION(ductility_demand) =
    ksn::py::function<"ductility_demand(history, yield_value, quantity=\"displacement\")", ksn::py::ductility_demand>(
        "**Ductility demand**: `(μ, peak_abs, peak_step)` with `μ = max|history| / yield_value`; `quantity`\n"
        "is \"displacement\" (or \"depla\", \"delta\") or \"curvature\" (or \"phi\").");

KSN_PY_FUNCTION(curvature_ductility_demand) =
    ksn::py::function<"curvature_ductility_demand(history, phi_y)", ksn::py::curvature_ductility_demand>(
        "**Curvature ductility demand**: `(μ, peak_abs, peak_step)` with `μ = max|φ| / φ_y`.");

KSN_PY_FUNCTION(displacement_ductility_demand) =
    ksn::py::function<"displacement_ductility_demand(history, delta_y)", ksn::py::displacement_ductility_demand>(
        "**Displacement ductility demand**: `(μ, peak_abs, peak_step)` with `μ = max|δ| / δ_y`.");

KSN_PY_FUNCTION(ductility_check) = ksn::py::function<
    "ductility_check(history, yield_value, mu_capacity, quantity=\"displacement\")", ksn::py::ductility_check>(
    "**Ductility check**: the demand of `history` against the user-supplied capacity `mu_capacity`\n"
    "(μ_a, required: no default is held); returns a `DuctilityCheck`.");

KSN_PY_FUNCTION(residual_displacement) =
    ksn::py::function<"residual_displacement(history)", ksn::py::residual_displacement>(
        "**Residual displacement**: the signed final sample `δ_R` of `history`. A NaN or infinite sample is\n"
        "refused naming it as `history[step]` (the final one first), as `ductility_check` refuses it.");

KSN_PY_FUNCTION(residual_displacement_check) =
    ksn::py::function<"residual_displacement_check(history, delta_ra)", ksn::py::residual_displacement_check>(
        "**Residual-displacement check**: `|δ_R| <= δ_Ra` with the user-supplied allowable `delta_ra`;\n"
        "returns a `ResidualCheck`. `delta_ra` is checked first, then the history as `residual_displacement`\n"
        "checks it.");

// `tol=0.02` repeats the fallback written in the function body, so the two must stay equal.
KSN_PY_FUNCTION(residual_displacement_settled) =
    ksn::py::function<"residual_displacement_settled(disp, vel, tol=0.02)", ksn::py::residual_displacement_settled>(
        "**Settled residual displacement**: the final displacement of `disp`, refused unless the final\n"
        "speed of `vel` is at most `tol` of the peak speed (a history truncated mid-oscillation); then a NaN or\n"
        "infinite sample of `disp` is refused naming it as `disp[step]` (a sample of `vel` as `vel[step]`).");
