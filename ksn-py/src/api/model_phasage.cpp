// `Model` staged-construction solves: the timeline run under a chosen creep kernel, the
// cable-aware run, and the refusal of the staged run on a plastic soil bed once its arguments
// have converted.
#include <string>
#include <utility>
#include <vector>

#include "api/keywords.hpp"
#include "api/model_methods.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_cables.hpp"
#include "ksn/analysis/staged_event_errors.hpp"
#include "ksn/model/hereditary.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py::model_api {

namespace {

// The kernel word is read before the engine runs; kelvin_chain fits its chain now.
analysis::CreepKernel creep_kernel(const std::string& word, const model::TimeDependentConcrete& law) {
  // Lowering the word first makes the match ignore case, so "Volterra" selects the same kernel as
  // "volterra". The error at the end therefore quotes the lowered word, not the one typed.
  const std::string w = ascii_lower(word);
  using Kind = analysis::CreepKernel::Kind;
  // The second field holds a fitted chain, which this kernel and Volterra do without, hence the
  // nullopt in both.
  if (w == "one_shot" || w == "oneshot") return analysis::CreepKernel{Kind::OneShot, std::nullopt};
  if (w == "volterra") return analysis::CreepKernel{Kind::Volterra, std::nullopt};
  if (w == "kelvin_chain" || w == "kelvin") {
    // The fit reads the concrete law alone, not `t0` or the timeline. Its failure carries its own
    // text, without the "phasage failed: " prefix of the engine run.
    auto chain = model::KelvinChain::fit_default(law);
    if (!chain) raise_value_error("kelvin_chain kernel fit failed: " + chain.error().message());
    return analysis::CreepKernel{Kind::KelvinChain, std::move(*chain)};
  }
  raise_value_error(text::format("unknown creep kernel '{}' (expected one_shot / volterra / kelvin_chain)", w));
}

}  // namespace

PyPhasage solve_phasage(const PyModel& self, const PyConcrete& concrete, double t0, const PyTimeline& timeline,
                        Omittable<std::string> kernel) {
  // An omitted kernel takes the same path as the word "one_shot", so the default is checked
  // against the list like a typed word.
  analysis::CreepKernel k = creep_kernel(kernel ? *kernel : std::string("one_shot"), concrete.law);
  auto run = take_or_raise(analysis::solve_phasage(self.record, concrete.law, t0, std::move(k), timeline.events),
                           "phasage failed: ");
  return phasage_from_run(std::move(run), self.record);
}

CablePhasageResult solve_phasage_cables(const PyModel& self, const PyConcrete& concrete, double t0,
                                        const PyTimeline& timeline) {
  // There is no kernel argument here, so `creep_kernel` is not involved; the engine hands back the
  // run and the cable states together.
  auto [run, cables] = take_or_raise(analysis::solve_phasage_cables(self.record, concrete.law, t0, timeline.events),
                                     "cable phasage failed: ");
  std::vector<PyCablePhaseState> states;
  states.reserve(cables.size());
  // Moving each state spares a copy; `cables` is not read again, and the list keeps the engine's
  // order.
  for (analysis::CablePhaseState& c : cables) states.push_back(PyCablePhaseState{std::move(c)});
  return {phasage_from_run(std::move(run), self.record), std::move(states)};
}

// Raises on every call. The parameters are unnamed because none is read, and the message is the
// engine's own text for this refusal, so the wording is kept in one place.
void solve_phasage_pse(const PyModel&, const PyConcrete&, double, const PyTimeline&) {
  raise_value_error(analysis::PhasageEnvelopeError{analysis::PhasageEnvelopeError::PseNotImplemented{}}.message());
}

}  // namespace ksn::py::model_api
