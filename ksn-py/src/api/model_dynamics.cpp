// `Model` time-domain dynamics: direct time histories, the seismic and harmonic force
// histories they integrate, and the end forces of one bar along a displacement history.
#include <string>
#include <utility>

#include "api/model_methods.hpp"
#include "api/scheme.hpp"
#include "core/error.hpp"
#include "ksn/analysis/force_histories.hpp"
#include "ksn/analysis/modal_transient.hpp"
#include "ksn/analysis/time_integration.hpp"

namespace ksn::py::model_api {

// Without an argument both coefficients are 0; otherwise the pair keeps its order. time_history
// applies the same rule itself to its own argument type.
std::tuple<double, double> rayleigh_pair(const Omittable<RayleighArg>& rayleigh) {
  if (!rayleigh) return {0.0, 0.0};
  return std::tuple<double, double>(*rayleigh);
}

TimeHistories time_history(const PyModel& self, Unchecked dt, NumberTable<domain::Any> force,
                           Omittable<Uncheckeds> u0, Omittable<Uncheckeds> v0,
                           Omittable<RayleighCoefficients> rayleigh, Omittable<std::string> scheme,
                           Omittable<Unchecked> alpha, Omittable<std::vector<NodalMassArg>> nodal_masses) {
  // The scheme word and alpha are resolved before integration starts, so a refusal at this step
  // costs no solving. The defaults are "average" and 0.
  const analysis::NewmarkScheme parsed =
      newmark_scheme("time_history", scheme.value_or("average"), alpha.value_or(0.0));
  const auto [ra, rb] = rayleigh ? std::tuple<double, double>(*rayleigh) : std::tuple<double, double>(0.0, 0.0);
  // Omitted initial displacements and velocities go to the engine as empty vectors; no zero vector
  // of the model's size is built here.
  analysis::TimeHistoryResult r =
      take_or_raise(analysis::time_integrate(self.record, dt, force, u0.value_or(std::vector<double>{}),
                                        v0.value_or(std::vector<double>{}), ra, rb, parsed,
                                        nodal_mass_records(nodal_masses)),
               "time history failed: ");
  // r is local, so the histories are moved out rather than copied.
  return TimeHistories{std::move(r.displacements), std::move(r.velocities), std::move(r.accelerations),
                       std::move(r.energy)};
}

// Nodal masses pass through the same conversion as in time_history, but nothing links the two
// calls: a script must give both the same list if the forces are to match the integrated mass.
Rows seismic_force(const PyModel& self, std::uint64_t dir, Uncheckeds accel,
                   Omittable<std::vector<NodalMassArg>> nodal_masses) {
  return take_or_raise(analysis::seismic_force_history(self.record, dir, accel, nodal_mass_records(nodal_masses)),
                       "seismic force failed: ");
}

// The returned rows do not carry dt, so a script that integrates them has to pass the same dt
// again to time_history.
Rows harmonic_force(const PyModel& self, std::int64_t node, std::uint64_t comp, Unchecked amplitude,
                    Unchecked omega, Unchecked dt, std::uint64_t nsteps) {
  return take_or_raise(analysis::harmonic_force_history(self.record, node, comp, amplitude, omega, dt, nsteps),
                  "harmonic force failed: ");
}

// Reads the displacement history it is given and solves nothing in time itself, so u must come
// from this same model. Each entry of the result holds twelve values for the one bar.
std::vector<std::array<double, 12>> bar_force_history(const PyModel& self, Rows u, std::int64_t bar) {
  return take_or_raise(analysis::bar_force_history(self.record, u, bar), "bar force history failed: ");
}

}  // namespace ksn::py::model_api
