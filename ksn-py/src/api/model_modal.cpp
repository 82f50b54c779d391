// `Model` modal analyses: the nodal masses or blocks as the script gives them, one engine
// analysis, and the outcome as a list of frequencies or a new `ModalResult`.
#include <string>
#include <utility>

#include "api/model_methods.hpp"
#include "api/modal_result.hpp"
#include "core/error.hpp"
#include "ksn/analysis/modal.hpp"

namespace ksn::py::model_api {

namespace {

constexpr const char* kModalPrefix = "modal analysis failed: ";

template <class T>
T modal_or_raise(std::expected<T, analysis::AnalysisError> outcome) {
  if (!outcome) raise_value_error(std::string(kModalPrefix) + outcome.error().message());
  return std::move(*outcome);
}

}  // namespace

std::vector<double> modal_frequencies(const PyModel& self) {
  return modal_or_raise(analysis::modal_frequencies(self.record));
}

PyModalResult modal_analysis(const PyModel& self, Omittable<std::vector<NodalMassArg>> nodal_masses) {
  std::vector<analysis::NodalMass> masses;
  for (const auto& [node, values] : nodal_masses.value_or(std::vector<NodalMassArg>{})) {
    masses.push_back(analysis::NodalMass{node, values});
  }
  return PyModalResult{modal_or_raise(analysis::modal_analysis(self.record, masses))};
}

PyModalResult modal_analysis_full(const PyModel& self, Omittable<std::vector<NodalBlockArg>> nodal_blocks) {
  std::vector<analysis::NodalMassBlock> blocks;
  for (const auto& [node, rows] : nodal_blocks.value_or(std::vector<NodalBlockArg>{})) {
    blocks.push_back(analysis::NodalMassBlock{node, rows});
  }
  return PyModalResult{modal_or_raise(analysis::modal_analysis_full(self.record, blocks))};
}

}  // namespace ksn::py::model_api
