// Component-wise minimum and maximum of a list of solved states, shared by the min/max
// envelope of the results algebra and the ETAT envelope of staged construction.
#pragma once

#include <expected>
#include <span>
#include <utility>

#include "ksn/analysis/results.hpp"
#include "ksn/analysis/staged_event_errors.hpp"

namespace ksn::analysis {

/// The component-wise minimum (first) and maximum (second) of `states`: every `u_full` and
/// `reactions` value and the 24 `f_local`/`d_local` values of every bar take their own
/// extreme, a NaN never replacing a number. End forces are enveloped as internal forces (N
/// tension-positive), so the first state holds at the origin the largest stored end forces,
/// whose negation is the least internal force, and at the extremity the least. Bar ids,
/// lengths, rigidities and span loads are those of the first state. Both results are synthesised (`kSynthesizedCaseId`) and
/// non-superposable. Fails with `EmptySelection` for no state and `ShapeMismatch` when the
/// states differ in vector lengths, bar count or bar id at some position.
std::expected<std::pair<CaseResults, CaseResults>, PhasageEnvelopeError> etat_envelope(
    std::span<const CaseResults> states);

}  // namespace ksn::analysis
