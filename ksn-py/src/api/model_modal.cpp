// `Model` modal analyses: the nodal masses or blocks as the script gives them, one engine
// analysis, and the outcome as a list of frequencies or a new `ModalResult`.
#include <string>
#include <utility>

#include "api/model_methods.hpp"
#include "api/modal_result.hpp"
#include "core/error.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/analysis/on_state.hpp"

namespace ksn::py::model_api {

namespace {

// Converts the masses a script gives into engine records, runs one modal analysis on the model's
// structural record and wraps what comes back. An omitted mass argument becomes an empty list, so
// the engine is called in the same way with or without masses. A failure is raised through
// `take_or_raise` under one of two prefixes, the second being for the solves that also receive a
// tangent state. The model is taken by const reference throughout, so nothing is stored on it.
constexpr const char* kModalPrefix = "modal analysis failed: ";
constexpr const char* kOnStatePrefix = "on-state modal analysis failed: ";

}  // namespace

// `temporal_wind` uses this conversion too, so a change here also reaches the wind response.
// Records keep the script's order, and a node listed twice yields two records: nothing is merged
// or summed at this point.
std::vector<analysis::NodalMass> nodal_mass_records(const Omittable<std::vector<NodalMassArg>>& nodal_masses) {
  std::vector<analysis::NodalMass> masses;
  for (const auto& [node, values] : nodal_masses.value_or(std::vector<NodalMassArg>{})) {
    std::array<double, 6> m{};
    for (std::size_t k = 0; k < 6; ++k) m[k] = values[k];
    masses.push_back(analysis::NodalMass{node, m});
  }
  return masses;
}

std::vector<double> modal_frequencies(const PyModel& self) {
  return take_or_raise(analysis::modal_frequencies(self.record), kModalPrefix);
}

PyModalResult modal_analysis(const PyModel& self, Omittable<std::vector<NodalMassArg>> nodal_masses) {
  return PyModalResult{
      take_or_raise(analysis::modal_analysis(self.record, nodal_mass_records(nodal_masses)), kModalPrefix)};
}

PyModalResult modal_analysis_full(const PyModel& self, Omittable<std::vector<NodalBlockArg>> nodal_blocks) {
  std::vector<analysis::NodalMassBlock> blocks;
  for (const auto& [node, rows] : nodal_blocks.value_or(std::vector<NodalBlockArg>{})) {
    // The block is copied term by term without being made symmetric: a value given at [0][4]
    // leaves [4][0] as the script set it.
    std::array<std::array<double, 6>, 6> m{};
    for (std::size_t r = 0; r < 6; ++r)
      for (std::size_t c = 0; c < 6; ++c) m[r][c] = rows[r][c];
    blocks.push_back(analysis::NodalMassBlock{node, m});
  }
  return PyModalResult{take_or_raise(analysis::modal_analysis_full(self.record, blocks), kModalPrefix)};
}

PyModalResult modal_analysis_on_state(const PyModel& self, const PyTangentState& tangent,
                                      Omittable<std::vector<NodalMassArg>> nodal_masses) {
  return PyModalResult{take_or_raise(
      analysis::modal_analysis_on_state(self.record, tangent.record, nodal_mass_records(nodal_masses)),
      kOnStatePrefix)};
}

std::vector<double> modal_frequencies_on_state(const PyModel& self, const PyTangentState& tangent) {
  return take_or_raise(analysis::modal_frequencies_on_state(self.record, tangent.record), kOnStatePrefix);
}

}  // namespace ksn::py::model_api
