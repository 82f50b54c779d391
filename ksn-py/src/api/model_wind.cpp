// `Model.wind_loadcase`: the mean-wind load case of a field appended to the model under the
// next load-case id (a refused field leaves the model and its id counter untouched); the
// spectral buffeting response, plain and with quasi-steady aerodynamic damping; the critical
// flutter speed; the temporal wind response.
#include "api/model_methods.hpp"
#include "api/wind_records.hpp"
#include "ksn/analysis/wind_loadcase.hpp"

namespace ksn::py::model_api {

// Passes wind fields, modes and options to the engine's wind analyses and hands their errors back
// as `std::unexpected` values instead of raising here. Building a load case is the one operation
// that changes the model: it takes exclusive access, has the case made, and then stores it and
// advances the id counter. The spectral, flutter and temporal responses read the model by const
// reference and return their own result objects. Both spectral forms go through one function,
// which differs for them in the aeroelastic flag.
std::expected<PyLoadCase, analysis::WindError> wind_loadcase(Handle<PyModel> self, const PyWindField& field,
                                                             std::optional<std::string> name) {
  auto m = self.exclusive();
  // The field belongs to the script and is const, so the name and case id of this call are written
  // to a copy. The same field can then serve for several load cases.
  analysis::WindField own = field.record;
  // This overwrites whatever name the copied field held, also when the script gives none.
  own.name = std::move(name);
  own.case_id = m->next_load_case_id;
  auto made = analysis::wind_loadcase(m->record, own);
  if (!made) return std::unexpected(made.error());
  // The push comes before the counter moves, so an exception thrown while the list grows does not
  // use up an id.
  m->record.load_cases.push_back(std::move(*made));
  ++m->next_load_case_id;
  // The returned object refers to the case by its position, not by its id: with two cases already
  // present the new one is at position 2, whatever the counter says. Removing or reordering
  // earlier cases would shift that position.
  return PyLoadCase{std::move(self), m->record.load_cases.size() - 1};
}

std::expected<PyWindSpectralResult, analysis::WindError> spectral_buffeting_aeroelastic(
    const PyModel& self, const PyModalResult& modes, const PyTurbulenceField& field, const PyWindField& aero,
    Unchecked zeta, Omittable<Unchecked> gust_period, Omittable<bool> aeroelastic) {
  // Only the list of modes is passed on here, whereas `flutter_speed` gives the engine the whole
  // modal record. If omitted, the gust period is 600.0 and aerodynamic damping is on.
  auto result = analysis::spectral_buffeting(self.record, modes.record.modes, field.record, aero.record, zeta,
                                             gust_period.value_or(600.0), aeroelastic.value_or(true));
  if (!result) return std::unexpected(result.error());
  return PyWindSpectralResult{std::move(*result)};
}

std::expected<PyWindSpectralResult, analysis::WindError> spectral_buffeting(const PyModel& self,
                                                                            const PyModalResult& modes,
                                                                            const PyTurbulenceField& field,
                                                                            const PyWindField& aero, Unchecked zeta,
                                                                            Omittable<Unchecked> gust_period) {
  // The gust period is forwarded still unresolved, so its default is set in one place. The
  // explicit false is needed because omitting the flag would turn the damping on.
  return spectral_buffeting_aeroelastic(self, modes, field, aero, zeta, gust_period, false);
}

std::expected<PyFlutterResult, analysis::WindError> flutter_speed(const PyModel& self, const PyModalResult& modes,
                                                                  const PyWindField& aero,
                                                                  const PyAeroDerivatives& derivs, Unchecked zeta,
                                                                  const PyFlutterSweep& sweep) {
  // The modes come from a separate analysis the caller has already run; nothing is recomputed from
  // the model at this level.
  auto result = analysis::flutter_speed(self.record, modes.record, aero.record, derivs.record, zeta, sweep.record);
  if (!result) return std::unexpected(result.error());
  return PyFlutterResult{*result};
}

std::expected<PyWindTimeResult, analysis::WindError> temporal_wind(const PyModel& self, const PyTurbulenceField& field,
                                                                   const PyWindField& aero, std::uint64_t seed,
                                                                   Unchecked dt, std::uint64_t n_steps,
                                                                   const PyTemporalWindOptions& opts,
                                                                   Omittable<std::vector<NodalMassArg>> nodal_masses) {
  // Masses pass through the same conversion as in `modal_analysis`, so an omitted list arrives as
  // an empty one. The seed is taken from the caller, and none is drawn here.
  auto result = analysis::temporal_wind(self.record, field.record, aero.record, seed, dt, n_steps, opts.record,
                                        nodal_mass_records(nodal_masses));
  if (!result) return std::unexpected(result.error());
  return PyWindTimeResult{std::move(*result)};
}

}  // namespace ksn::py::model_api
