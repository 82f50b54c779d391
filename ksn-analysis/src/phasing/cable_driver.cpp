// The cable-aware phasage driver and the final states of the active cables.
#include <cmath>
#include <utility>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_cables.hpp"
#include "ksn/elements/cable_element.hpp"

namespace ksn::analysis {

// Runs a phasage on a model with cables and reports the cables' final forces. A run starts from a
// zero accumulation, the events are played on it in order, and each cable still active is then
// solved between its displaced anchors. The cable states are read from the same run that `finish`
// consumes, so they have to be taken first. The first error ends the run.
std::expected<PhasageRun, AnalysisError> new_with_cables(const model::Model& model,
                                                         const model::TimeDependentConcrete& concrete, double t0) {
  auto state = PhasingState::create(model, concrete, t0);
  if (!state) return std::unexpected(std::move(state.error()));
  state->kernel = CreepKernel{};
  PhasingAccumulation zero = PhasageRun::zero_accumulation(*state);
  return PhasageRun::assemble(std::move(*state), std::move(zero));
}

std::expected<std::vector<CablePhaseState>, AnalysisError> cable_phase_states(const PhasageRun& run) {
  std::vector<CablePhaseState> out;
  for (const auto& [id, l0] : run.active_cables) {
    const model::CableElement& c = run.model->cables[*run.index.cable(id)];
    const model::Vec3 p1 = anchor_position(run, c.n1).point;
    const model::Vec3 p2 = anchor_position(run, c.n2).point;
    auto s = elements::solve_cable_element_3d(p1, p2, l0, c.ea, c.w, kPhasageCableOptions);
    if (!s) return std::unexpected(AnalysisError(AnalysisError::CoupledCable{id, std::move(s.error())}));
    const double h = s->end_forces.h;
    const double v1 = s->end_forces.v1;
    // The vertical force changes by the cable's whole weight from one end to the other. With h =
    // 30, v1 = -40, w = 2 and l0 = 40 the far end has -40 + 80 = 40, so both tensions are 50.
    out.push_back({id, l0, h, std::hypot(h, v1), std::hypot(h, v1 + c.w * l0), {s->f1.x, s->f1.y, s->f1.z},
                   {s->f2.x, s->f2.y, s->f2.z}});
  }
  return out;
}

std::expected<std::pair<Phasage, std::vector<CablePhaseState>>, AnalysisError> solve_phasage_cables(
    const model::Model& model, const model::TimeDependentConcrete& concrete, double t0,
    std::span<const PhaseEvent> events) {
  // Refused before any state is built, even when the event list is empty.
  if (model.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CableEventRejected{CableEventError{CableEventError::NoCables{}}}));
  }
  auto run = new_with_cables(model, concrete, t0);
  if (!run) return std::unexpected(std::move(run.error()));
  if (auto ok = run_events(*run, events); !ok) return std::unexpected(std::move(ok.error()));
  // Taken before `finish`, which moves the run away.
  auto states = cable_phase_states(*run);
  if (!states) return std::unexpected(std::move(states.error()));
  return std::pair{finish(std::move(*run)), std::move(*states)};
}

}  // namespace ksn::analysis
