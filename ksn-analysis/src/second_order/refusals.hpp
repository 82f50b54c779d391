// Shared steps of the second-order analysis and the bisection: the cable refusal, the linear
// preparation and the all-zero test of an axial field.
#pragma once

#include <expected>
#include <span>

#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/second_order_error.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis::second_order_detail {

/// @brief `Analysis` with the cable refusal when the model has cable elements.
std::optional<SecondOrderError> refuse_cables(const model::Model& model, const char* driver,
                                              const char* lifted_by);

/// @brief Validation and `prepare_linear_system`, failures inside `Analysis`.
std::expected<PreparedSystem, SecondOrderError> prepare(const model::Model& model);

/// @brief True when every entry is exactly zero of either sign (NaN is not); true when empty.
bool all_zero(std::span<const double> values);

/// @brief A failure of a lower layer inside `Analysis`.
inline SecondOrderError analysis_error(AnalysisError e) {
  return SecondOrderError{SecondOrderError::Analysis{std::move(e)}};
}

}  // namespace ksn::analysis::second_order_detail
