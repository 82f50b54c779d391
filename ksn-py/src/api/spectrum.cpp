// The Python `Spectrum` class (table, EN 1998-1 elastic and design, PS-92) and the module
// functions `srss` and `cqc` over given modal responses.
#include "api/spectrum.hpp"

#include <string>
#include <tuple>
#include <vector>

#include "core/body_domain.hpp"
#include "core/declare.hpp"
#include "ksn/analysis/response_spectrum.hpp"
#include "ksn/analysis/spectrum_check.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

using analysis::Spectrum;

/// The spectrum once its parameters pass the checks every constructor shares. The engine words
/// those refusals (NaN included), so the constructors take their numbers unchecked.
PySpectrum checked(Spectrum spectrum) {
  if (auto ok = analysis::check_spectrum(spectrum); !ok) raise_value_error(ok.error().message());
  return PySpectrum{std::move(spectrum)};
}

PySpectrum table(std::vector<std::tuple<Unchecked, Unchecked>> points) {
  Spectrum::Table t;
  t.points.reserve(points.size());
  for (const auto& [period, acceleration] : points) t.points.emplace_back(period, acceleration);
  return checked(Spectrum{std::move(t)});
}

PySpectrum ec8_elastic(Unchecked ag, Unchecked s, Unchecked tb, Unchecked tc, Unchecked td, Unchecked eta) {
  return checked(Spectrum{Spectrum::Ec8Elastic{ag, s, tb, tc, td, eta}});
}

PySpectrum ec8_design(Unchecked ag, Unchecked s, Unchecked tb, Unchecked tc, Unchecked td, Unchecked q,
                      Omittable<Unchecked> beta) {
  return checked(Spectrum{Spectrum::Ec8Design{ag, s, tb, tc, td, q, beta.value_or(0.2)}});
}

PySpectrum ps92(Unchecked ag, std::string site, Omittable<Unchecked> q, Omittable<bool> design) {
  const auto p = analysis::ps92_site_parameters(site);
  if (!p) raise_value_error(text::format("unknown PS-92 site '{}' (use S0..S3)", site));
  return checked(Spectrum{Spectrum::Ps92{design.value_or(true), ag, p->tb, p->tc, p->td, p->ra, p->rm,
                                         q.value_or(1.0)}});
}

// A negative period reads the spectrum at 0 and an infinite one (a rigid mode) at its tail; a NaN
// one would read the formulas at 0 or a table at its last period, a value a caller cannot tell
// from a real one.
double sa(const PySpectrum& self, Unchecked t) {
  require<domain::NotNaN>("sa", "t", t);
  return analysis::spectral_acceleration(self.record, t);
}

double srss(Uncheckeds vals) { return analysis::srss(vals); }

// A double sum that is not a number reads 0: a NaN anywhere, an infinite value (inf - inf) or a
// negative frequency (r^1.5 of a negative r) would give that 0, and a negative ratio the answer
// for |xi|; each is refused after the lengths. An infinite frequency or ratio reads the
// correlation's limit.
double cqc(Uncheckeds vals, Uncheckeds omegas, Unchecked xi) {
  if (omegas.size() != vals.size()) {
    raise_value_error(text::format("cqc: omegas (len {}) must have the same length as vals (len {})", omegas.size(),
                                   vals.size()));
  }
  require_each<domain::Finite>("cqc", "vals", vals);
  require_each<domain::AtLeastZero>("cqc", "omegas", omegas);
  require<domain::AtLeastZero>("cqc", "xi", xi);
  return analysis::cqc_combination(vals, omegas, xi);
}

constexpr Member spectrum_members[] = {
    static_method<"Spectrum.table(points)", table>(
        "A tabulated spectrum from `(period, acceleration)` tuples, linearly interpolated, flat outside the range.\n"
        "At least one row; periods finite and strictly ascending, accelerations finite and >= 0 (a refusal\n"
        "names the row)."),
    static_method<"Spectrum.ec8_elastic(ag, s, tb, tc, td, eta)", ec8_elastic>(
        "EN 1998-1 §3.2.2.2 elastic spectrum `Se(T)`: ground acceleration `ag` >= 0, soil factor `s` > 0, corner\n"
        "periods `0 < tb <= tc <= td` (s), damping correction `eta = √(10/(5+ξ))` (ξ in %) within [0.55, √2]:\n"
        "1 at 5 % damping; a damping ratio given as `eta` is refused."),
    static_method<"Spectrum.ec8_design(ag, s, tb, tc, td, q, beta=0.2)", ec8_design>(
        "EN 1998-1 §3.2.2.5 design spectrum `Sd(T)` with behaviour factor `q` >= 1 and lower bound `beta·ag`\n"
        "(`beta` >= 0); `ag`, `s` and the corner periods as in `ec8_elastic`."),
    static_method<"Spectrum.ps92(ag, site, q=1.0, design=True)", ps92>(
        "PS-92 normalised spectrum of site class `site` (\"S0\" .. \"S3\") scaled by `ag` >= 0: the design spectrum\n"
        "`RD(T)` (q >= 1 floors the rising branch at `RM/q`) or, with `design=False`, the elastic `RE(T)`."),
    method<"Spectrum.sa(t)", sa>(
        "Spectral acceleration at period `t` (s): a negative period reads the spectrum at 0 (a table at its first\n"
        "period), an infinite one (a rigid mode) at its tail; a NaN one is refused."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(Spectrum) = ksn::py::class_def<ksn::py::PySpectrum>({
    .name = "Spectrum",
    .doc = "An acceleration response spectrum (`kestrane.Spectrum`): build with `table` / `ec8_elastic` / "
           "`ec8_design`.",
    .members = ksn::py::spectrum_members,
});

KSN_PY_FUNCTION(srss) = ksn::py::function<"srss(vals)", ksn::py::srss>(
    "SRSS combination `√(Σ rᵢ²)` of modal responses `vals`; 0 for an empty list. The values are taken as\n"
    "given: a NaN one gives NaN.");

KSN_PY_FUNCTION(cqc) = ksn::py::function<"cqc(vals, omegas, xi)", ksn::py::cqc>(
    "CQC combination `√(Σᵢ Σⱼ rᵢ ρᵢⱼ rⱼ)` of modal responses `vals` with Der Kiureghian's equal-damping\n"
    "correlation of the angular frequencies `omegas` (rad/s) and damping ratio `xi`; 0 for empty lists, and 0\n"
    "for a double sum that is negative. The two lists must have one length; then the values must be finite,\n"
    "the frequencies >= 0 (0 a rigid mode) and `xi` >= 0, each refused by name. An infinite frequency is\n"
    "correlated with no other (the limit), an infinite `xi` gives the limit 2√r/(1 + r) of the frequency ratio r\n"
    "<= 1, and values of any finite size are combined without overflow.");
