// The RESU evaluator: the static items of a request (NOEUD, APPUI, BARRE, CABLE) answered
// from one resolved source as output tables, with a NOTE table wherever an output cannot be
// produced, so a RESU block always prints something.
#pragma once

#include <span>
#include <vector>

#include "ksn/analysis/results.hpp"
#include "ksn/analysis/typed_envelope.hpp"
#include "ksn/model/model.hpp"
#include "ksn/output/request.hpp"
#include "ksn/output/table.hpp"

namespace ksn::output {

/// @brief Tables of the static items of `request`, in item order. A source that neither
/// resolves nor is an envelope gives the one NOTE "RESU {label}"; dynamic items are left to
/// `dynamic_result_tables`. Never fails.
/// @param[in] results the static results `sources` was built from (read by effort envelopes)
/// @param[in] combinations, envelopes typed definitions the source may name (may be empty)
/// @param[in] n_compression_positive axial forces print compression-positive
std::vector<OutputTable> evaluate_resu(const ResuRequest& request, const model::Model& model,
                                       const analysis::Results& results, const analysis::EnvelopeSources& sources,
                                       std::span<const analysis::Combination> combinations,
                                       std::span<const analysis::Envelope> envelopes, bool n_compression_positive);

}  // namespace ksn::output
