// Tables of the MODE, SPECTRE, HISTORIQUE and FLAMBEMENT items of a RESU request, from the
// modal, spectral, time-history and buckling results at hand.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/modal_result.hpp"
#include "ksn/analysis/time_integration.hpp"
#include "ksn/output/request.hpp"
#include "ksn/output/table.hpp"

namespace ksn::output {

/// @brief What the SPECTRE table reads of a response-spectrum analysis: the base shear of
/// each mode in mode order and the combined base shear.
struct SpectralShears {
  std::span<const double> modal_base_shears;
  double base_shear = 0.0;
};

/// @brief The dynamic results a request may print; each one may be absent. Views: the
/// results they refer to outlive the call.
struct DynamicResults {
  /// Critical load multipliers, ascending.
  std::optional<std::span<const double>> buckling_factors;
  const analysis::ModalResult* modal = nullptr;
  std::optional<SpectralShears> spectral;
  const analysis::TimeHistoryResult* history = nullptr;
};

/// @brief One table per MODE, SPECTRE, HISTORIQUE or FLAMBEMENT item whose result is present,
/// in item order; rows in selection order. Static items and items without their result are
/// skipped silently; the request's source is not read. Never fails.
std::vector<OutputTable> dynamic_result_tables(const ResuRequest& request, const DynamicResults& results);

}  // namespace ksn::output
