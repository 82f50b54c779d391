// The Python `Concrete` class: the time-dependent concrete law (modulus and strength growth,
// shrinkage, creep coefficient and compliance by code family) and its evaluations.
#include "api/concrete.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "api/keywords.hpp"
#include "core/body_domain.hpp"
#include "core/declare.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

// Works in three steps: the two words become enum values, omitted numbers take their defaults, and
// the finished law is checked as a whole. The defaults are written both here and in the
// constructor signature at the end of the file, and the two must be changed together.
PyConcrete new_concrete(std::string code, Unchecked fck, Omittable<std::string> cement, Omittable<Unchecked> rh,
                        Omittable<double> h0, Omittable<double> rm, Omittable<double> ts, Omittable<double> km,
                        Omittable<double> rho_s, Omittable<double> n, Omittable<double> jb, Omittable<double> jp,
                        Omittable<double> theta_max, Omittable<double> tpa, Omittable<double> w,
                        Omittable<double> c, Omittable<double> ag, std::optional<std::int64_t> material,
                        Omittable<bool> linear_creep, Omittable<bool> tensile_creep) {
  // The code is resolved before the cement word, so when both are wrong the error names the code.
  // The message shows the word in lower case, whatever case the caller typed.
  const auto family = model::concrete_code_from_keyword(code);
  if (!family) {
    raise_value_error(text::format(
        "unknown concrete code '{}' (expected ec2/bpel91/ceb90/bpel_bl/fib2010/aci_b3/bhp1/bhp2/ec2_bhp1/ec2_bhp2)",
        ascii_lower(code)));
  }
  // The default goes through the same lookup as a given word. The string is kept in a variable
  // because the error text below needs it again.
  const std::string cement_word = cement.value_or("normal");
  const auto cement_class = model::cement_class_from_keyword(cement_word);
  if (!cement_class) {
    raise_value_error(text::format("unknown cement class '{}' (expected slow/normal/rapid)", ascii_lower(cement_word)));
  }
  // Filled completely before `check_concrete` runs, so the check sees defaults and given values
  // alike.
  model::TimeDependentConcrete law;
  law.code = *family;
  law.fck = fck;
  law.cement = *cement_class;
  // The fallback values carry the units of the class doc: `rh` in percent, `h0` in mm, `rm` in cm,
  // `ts` in days. A fraction such as 0.8 for `rh` lies within [0, 100] and would be taken as 0.8 %
  // humidity.
  law.rh = rh.value_or(80.0);
  law.h0 = h0.value_or(200.0);
  law.rm = rm.value_or(0.0);
  law.ts = ts.value_or(7.0);
  law.km = km.value_or(1.0);
  law.rho_s = rho_s.value_or(0.0);
  law.n = n.value_or(0.0);
  law.jb = jb.value_or(0.0);
  law.jp = jp.value_or(0.0);
  law.theta_max = theta_max.value_or(20.0);
  law.tpa = tpa.value_or(0.0);
  law.w = w.value_or(0.0);
  law.c = c.value_or(0.0);
  law.ag = ag.value_or(0.0);
  // Unlike the fields around it this one has no default: None stays an empty optional in the law.
  law.material = material;
  // True makes `creep_coefficient_nl` return the plain coefficient, so a caller must pass False to
  // get the stress amplification.
  law.linear_creep = linear_creep.value_or(true);
  law.tensile_creep = tensile_creep.value_or(true);
  // A value outside its formula's domain (a NaN, a humidity above 100 %, fck <= 0) would pass
  // into every law and surface much later as a negative creep or a non-finite strain.
  if (auto ok = model::check_concrete(law); !ok) {
    // The error carries the field, its value and the allowed domain, so one message form serves
    // all the checks. An `rh` of 120 is reported under its own name with the value 120.
    const model::ConcreteError& e = ok.error();
    raise_value_error(text::format("Concrete: {} = {} is {}", e.field, e.value, e.domain));
  }
  // Reached only once the check has passed, so the evaluations below can rely on the law's numbers
  // being in their domains and do not test them again.
  return PyConcrete{law};
}

// A fixed offset that depends neither on the code family nor on age: fck = 30 gives 38. The value
// at a given age comes from `strength(t)`.
double fcm(const PyConcrete& self) { return self.law.fck + 8.0; }
double modulus(const PyConcrete& self, double t) { return self.law.modulus(t); }
double strength(const PyConcrete& self, double t) { return self.law.strength(t); }
double shrinkage(const PyConcrete& self, double t) { return self.law.shrinkage(t); }
// The observation age comes first and the loading age second; swapped ages give 0 instead of an
// error, since `t` is then not after `t0`.
double creep_coefficient(const PyConcrete& self, double t, double t0) { return self.law.creep_coefficient(t, t0); }

double compliance(const PyConcrete& self, double t, double t0) {
  // The pair holds the ratio first and the reference modulus Ec second. The creep coefficient
  // refers to Ec, while the elastic part uses the modulus at loading, so the two divisors differ.
  // With φ = 2, Ec = 40000 and E(t0) = 32000, J = 5e-5 + 3.125e-5 = 8.125e-5 per MPa. When t ≤ t0,
  // φ is 0 and J is 1/E(t0), not 0.
  const double ec = self.law.creep_strain_ratio().second;
  return self.law.creep_coefficient(t, t0) / ec + 1.0 / self.law.modulus(t0);
}

// Returns the ratio alone; `compliance` uses the other half of the same pair.
double creep_strain_ratio(const PyConcrete& self) { return self.law.creep_strain_ratio().first; }

double creep_coefficient_nl(const PyConcrete& self, double t, double t0, double sigma_c) {
  // The stress is compared with the strength at loading age `t0`, not at `t`, so the factor stays
  // the same as `t` grows. For sigma_c = 20 and a strength of 32 the ratio is 0.625, above 0.45,
  // and the factor is exp(1.5·0.175) ≈ 1.30, which turns φ = 2 into about 2.6.
  const double factor =
      self.law.linear_creep ? 1.0 : model::nonlinear_creep_factor(sigma_c, self.law.strength(t0));
  return self.law.creep_coefficient(t, t0) * factor;
}

// Here `t0` comes third, after the interval it applies to, whereas the other methods take it
// second.
double creep_strain_increment(const PyConcrete& self, double t1, double t2, double t0, double sigma_c) {
  return self.law.creep_strain_increment(t1, t2, t0, sigma_c);
}

// A strength not > 0 gives no amplification; a NaN one would read so and give 1.0.
double nonlinear_creep_factor(double sigma_c, double fcm_t0) {
  // Must come before the call, which would hide the NaN. Zero and negative strengths pass this
  // test and give 1, and `sigma_c` is not tested here.
  require<domain::NotNaN>("nonlinear_creep_factor", "fcm_t0", fcm_t0);
  return model::nonlinear_creep_factor(sigma_c, fcm_t0);
}

// The last entry is a static method: it takes both numbers from the caller and reads no law, so it
// ignores `linear_creep`.
constexpr Member concrete_members[] = {
    method<"Concrete.fcm()", fcm>("Mean compressive strength fcm = fck + 8 MPa."),
    method<"Concrete.modulus(t)", modulus>("Elastic modulus E(t), MPa, at age `t` days."),
    method<"Concrete.strength(t)", strength>("Mean strength fcm(t), MPa, at age `t` days."),
    method<"Concrete.shrinkage(t)", shrinkage>("Free shrinkage strain at age `t` days (shortening positive)."),
    method<"Concrete.creep_coefficient(t, t0)", creep_coefficient>(
        "Creep coefficient φ(t, t0) of a load applied at age `t0`, observed at age `t` (0 when t ≤ t0)."),
    method<"Concrete.compliance(t, t0)", compliance>("Creep compliance J(t, t0) = φ(t, t0)/Ec + 1/E(t0), per MPa."),
    method<"Concrete.creep_strain_ratio()", creep_strain_ratio>(
        "Rescale of creep strains from the reference modulus Ec to the 28-day modulus: E(28)/Ec (1.0 for aci_b3)."),
    method<"Concrete.creep_coefficient_nl(t, t0, sigma_c)", creep_coefficient_nl>(
        "Creep coefficient with the nonlinear-creep amplification for the sustained compression `sigma_c` (MPa);\n"
        "equal to `creep_coefficient` when `linear_creep` is True."),
    method<"Concrete.creep_strain_increment(t1, t2, t0, sigma_c)", creep_strain_increment>(
        "Creep strain accrued over [`t1`, `t2`] by a fibre loaded at age `t0` under `sigma_c` (MPa, compression\n"
        "positive)."),
    static_method<"Concrete.nonlinear_creep_factor(sigma_c, fcm_t0)", nonlinear_creep_factor>(
        "The nonlinear-creep amplification alone: 1 below 0.45·`fcm_t0` (or when `fcm_t0` ≤ 0), else\n"
        "exp(1.5·(sigma_c/fcm_t0 − 0.45)). A NaN `fcm_t0` is refused."),
};

}  // namespace

}  // namespace ksn::py

// The domains listed in the doc are the ones `check_concrete` enforces, so a change to that check
// has to be reflected in this text. The constructor string repeats the defaults of `new_concrete`.
KSN_PY_CLASS(Concrete) = ksn::py::class_def<ksn::py::PyConcrete>({
    .name = "Concrete",
    .doc = "A **time-dependent concrete law** (`kestrane.Concrete`) for the deferred (PHASAGE) analyses: modulus\n"
           "and strength growth, shrinkage, creep coefficient and compliance by code family. `code` is one of\n"
           "ec2 (en1992), bpel91 (bpel), ceb90 (ceb, mc90), bpel_bl (bpelbl), fib2010 (fib), aci_b3 (b3, aci, acib3),\n"
           "bhp1, bhp2, ec2_bhp1 (ec2bhp1), ec2_bhp2 (ec2bhp2); `cement` slow (s), normal (n) or rapid (r); both\n"
           "in any letter case. Units: MPa, days, `h0` in mm, `rm` in cm, `rh` in percent. Each number is held to\n"
           "the domain its formulas hold on: all finite, `fck`, `h0` and `km` > 0, `rh` in [0, 100] %, `ts`, `jb`,\n"
           "`tpa`, `w`, `c` and `ag` >= 0, `rho_s` in [0, 1] (above 100 % humidity the creep coefficient turns\n"
           "negative); one outside raises `ValueError` naming it and its value. The evaluations take any age:\n"
           "strength and modulus clamp it to 1e-6 days, no shrinkage is read before casting, no creep before\n"
           "loading, and a NaN age gives NaN.",
    .members = ksn::py::concrete_members,
    .constructor = ksn::py::constructor<
        "Concrete(code, fck, cement=\"normal\", rh=80.0, h0=200.0, rm=0.0, ts=7.0, km=1.0, rho_s=0.0, n=0.0, "
        "jb=0.0, jp=0.0, theta_max=20.0, tpa=0.0, w=0.0, c=0.0, ag=0.0, material=None, linear_creep=True, "
        "tensile_creep=True)",
        ksn::py::new_concrete>(),
});
