// Shared steps of the second-order analysis and the bisection.
#include "refusals.hpp"

#include <algorithm>

namespace ksn::analysis::second_order_detail {

// Gives both drivers the same first steps: cable models are turned away before any assembly, then
// the model is validated and its linear system prepared, with lower-layer failures wrapped alike.
std::optional<SecondOrderError> refuse_cables(const model::Model& model, const char* driver,
                                              const char* lifted_by) {
  if (model.cables.empty()) return std::nullopt;
  return analysis_error(AnalysisError(AnalysisError::CablesRejected{driver, lifted_by}));
}

std::expected<PreparedSystem, SecondOrderError> prepare(const model::Model& model) {
  auto index = model.validate();
  if (!index) return std::unexpected(analysis_error(AnalysisError(std::move(index.error()))));
  // Validation comes first because the preparation consumes the index it yields.
  auto sys = prepare_linear_system(model, std::move(*index));
  if (!sys) return std::unexpected(analysis_error(std::move(sys.error())));
  return std::move(*sys);
}

// The bisection refuses a variable case with such a field, while solve_second_order returns the
// linear answer.
bool all_zero(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double x) { return x == 0.0; });
}

}  // namespace ksn::analysis::second_order_detail
