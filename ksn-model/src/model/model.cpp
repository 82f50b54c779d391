// Whole-model copies and the names and keywords of the analysis option.

#include "ksn/model/model.hpp"

#include <string>

#include "ksn/text/keyword.hpp"

namespace ksn::model {

// Gives the display name, keyword and left-out DOFs of an analysis option, reads the option back
// from its keyword, and copies models with or without loads. The parser compares with keyword()
// itself, so the two agree by construction, but a new option must also join the parser's list.
std::string_view option_name(AnalysisOption option) {
  switch (option) {
    case AnalysisOption::Plane: return "Plane";
    case AnalysisOption::Grill: return "Grill";
    case AnalysisOption::Spatiale: return "Spatiale";
  }
  return "Spatiale";
}

std::string_view keyword(AnalysisOption option) {
  switch (option) {
    case AnalysisOption::Plane: return "plane";
    case AnalysisOption::Grill: return "grill";
    case AnalysisOption::Spatiale: return "spatiale";
  }
  return "spatiale";
}

// True marks a DOF left out, in the order dx, dy, dz, rx, ry, rz. Plane keeps dx, dy and rz; Grill
// keeps the other three; Spatiale gets the value-initialised array, all false.
std::array<bool, 6> inactive_dofs(AnalysisOption option) {
  switch (option) {
    case AnalysisOption::Plane: return {false, false, true, true, true, false};
    case AnalysisOption::Grill: return {true, true, false, false, false, true};
    case AnalysisOption::Spatiale: break;
  }
  return {};
}

std::optional<AnalysisOption> analysis_option_from_keyword(std::string_view word) {
  const std::string lower = text::ascii_lower(word);
  for (const auto option : {AnalysisOption::Plane, AnalysisOption::Grill, AnalysisOption::Spatiale}) {
    if (lower == keyword(option)) return option;
  }
  return std::nullopt;
}

Model Model::deep_copy() const { return *this; }

Model Model::without_loads() const {
  // Fields are copied one by one, so a field added to Model stays at its default here until it is
  // listed.
  Model copy;
  copy.option = option;
  copy.nodes = nodes;
  copy.bars = bars;
  copy.sections = sections;
  copy.materials = materials;
  copy.supports = supports;
  copy.cables = cables;
  copy.warping_sections = warping_sections;
  return copy;
}

}  // namespace ksn::model
