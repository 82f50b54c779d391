// Tables of the MODE, SPECTRE, HISTORIQUE and FLAMBEMENT items of a RESU request, from the
// modal, spectral, time-history and buckling results at hand.
#pragma once

#include <vector>

#include "ksn/analysis/modal_result.hpp"
#include "ksn/analysis/response_spectrum.hpp"
#include "ksn/analysis/time_integration.hpp"
#include "ksn/output/request.hpp"
#include "ksn/output/table.hpp"

namespace ksn::output {

/// @brief The dynamic results a request may print, each absent when null; the results they
/// point to outlive the call.
struct DynamicResults {
  /// Critical load multipliers as `buckling_loads` returns them (ascending).
  const std::vector<double>* buckling_factors = nullptr;
  const analysis::ModalResult* modal = nullptr;
  /// SPECTRE prints its per-mode base shears and the combined base shear.
  const analysis::ResponseSpectrumResult* spectral = nullptr;
  const analysis::TimeHistoryResult* history = nullptr;
};

/// @brief One table per MODE, SPECTRE, HISTORIQUE or FLAMBEMENT item whose result is present,
/// in item order; rows in selection order. Static items and items without their result are
/// skipped silently; the request's source is not read. Never fails.
std::vector<OutputTable> dynamic_result_tables(const ResuRequest& request, const DynamicResults& results);

}  // namespace ksn::output
