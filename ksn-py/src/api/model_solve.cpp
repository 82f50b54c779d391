// `Model` static solves: each hands the structural record, and the declarations its
// driver reads, to one engine driver and wraps the result; an engine failure is raised
// with the method's own prefix. The "_capped" forms override the driver's iteration cap.
#include <string>
#include <utility>

#include "api/model_methods.hpp"
#include "core/error.hpp"
#include "ksn/analysis/bar_soil.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/analysis/uplift.hpp"
#include "ksn/analysis/winkler_soil.hpp"

namespace ksn::py::model_api {

namespace {

// Hands the model to one static driver per function and wraps the outcome for the script. The
// basic and uplift solves read the structural record, while the soil solves also pass the spring
// or bar-soil declarations kept beside it on the model. Capped and uncapped forms reach the same
// driver and differ in the iteration cap passed and in the error prefix. The two plastic-uplift
// forms share one helper, as they also have to convert their caps and return a pair.
std::optional<std::size_t> iteration_cap(const std::optional<std::uint64_t>& cap) {
  if (!cap) return std::nullopt;
  // An absent cap and a cap of 0 stay distinct: the first is passed on as nullopt, the second as
  // the number 0.
  return static_cast<std::size_t>(*cap);
}

std::vector<analysis::SupportYieldCap> records_of(const std::vector<PySupportYieldCap>& caps) {
  std::vector<analysis::SupportYieldCap> out;
  out.reserve(caps.size());
  // Unwraps the script objects one for one and in order; duplicates are kept.
  for (const PySupportYieldCap& c : caps) out.push_back(c.record);
  return out;
}

UpliftPair uplift_plastic(const PyModel& self, const std::vector<PySupportYieldCap>& caps,
                          std::optional<std::size_t> cap, const char* prefix) {
  const std::vector<analysis::SupportYieldCap> records = records_of(caps);
  // The engine returns the solution and the plastic offsets in one object, and both parts are then
  // moved out of it into the pair.
  analysis::UpliftPlasticResults out =
      take_or_raise(analysis::solve_static_uplift_plastic(self.record, records, cap), prefix);
  return UpliftPair{PyResults{std::move(out.results)}, std::move(out.plastic_offsets)};
}

}  // namespace

// `soil_springs` and `bar_soil_caps` are not passed here, so plastic soil declared on the model
// does not enter this solve.
PyResults solve(const PyModel& self) {
  return PyResults{take_or_raise(analysis::solve_static(self.record), "analysis failed: ")};
}

PyResults solve_uplift(const PyModel& self) {
  return PyResults{take_or_raise(analysis::solve_static_uplift(self.record), "uplift analysis failed: ")};
}

PyResults solve_uplift_capped(const PyModel& self, std::optional<std::uint64_t> cap) {
  // Passing None for the cap gives the driver a nullopt rather than a number.
  return PyResults{take_or_raise(analysis::solve_static_uplift(self.record, iteration_cap(cap)),
                                 "uplift (capped) analysis failed: ")};
}

UpliftPair solve_uplift_plastic(const PyModel& self, std::vector<PySupportYieldCap> caps) {
  // The nullopt leaves the cap unset, which is the one difference in input from the capped form
  // below.
  return uplift_plastic(self, caps, std::nullopt, "plastic-uplift analysis failed: ");
}

UpliftPair solve_uplift_plastic_capped(const PyModel& self, std::vector<PySupportYieldCap> caps,
                                       std::optional<std::uint64_t> cap) {
  return uplift_plastic(self, caps, iteration_cap(cap), "plastic-uplift (capped) analysis failed: ");
}

PyResults solve_plastic_soil(const PyModel& self) {
  // Uses the springs collected by `soil_spring`, in the order they were declared.
  return PyResults{take_or_raise(analysis::solve_static_plastic_soil(self.record, self.soil_springs),
                                 "plastic-soil analysis failed: ")};
}

PyResults solve_plastic_soil_capped(const PyModel& self, std::optional<std::uint64_t> cap) {
  return PyResults{
      take_or_raise(analysis::solve_static_plastic_soil(self.record, self.soil_springs, iteration_cap(cap)),
                    "plastic-soil (capped) analysis failed: ")};
}

PyResults solve_plastic_soil_bars(const PyModel& self) {
  // Reads the caps that `bar_soil_plastic` collects for soil spread along bars, not the nodal
  // springs of `solve_plastic_soil`.
  return PyResults{take_or_raise(analysis::solve_static_plastic_soil_bars(self.record, self.bar_soil_caps),
                                 "distributed plastic-soil analysis failed: ")};
}

PyResults solve_plastic_soil_bars_capped(const PyModel& self, std::optional<std::uint64_t> cap) {
  return PyResults{take_or_raise(
      analysis::solve_static_plastic_soil_bars(self.record, self.bar_soil_caps, iteration_cap(cap)),
      "distributed plastic-soil (capped) analysis failed: ")};
}

}  // namespace ksn::py::model_api
