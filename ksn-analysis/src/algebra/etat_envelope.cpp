// Component-wise min/max merge of solved states.
#include "ksn/analysis/etat_envelope.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace ksn::analysis {

namespace {

// The held value gives way to a number when it is NaN; a NaN candidate never wins.
double lower(double held, double v) {
  if (std::isnan(v)) return held;
  if (std::isnan(held)) return v;
  return v < held ? v : held;
}
double upper(double held, double v) {
  if (std::isnan(v)) return held;
  if (std::isnan(held)) return v;
  return v > held ? v : held;
}

bool same_shape(const CaseResults& a, const CaseResults& b) {
  if (a.u_full.size() != b.u_full.size() || a.reactions.size() != b.reactions.size() ||
      a.bar_forces.size() != b.bar_forces.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.bar_forces.size(); ++i) {
    if (a.bar_forces[i].bar != b.bar_forces[i].bar) return false;
  }
  return true;
}

void merge_values(std::vector<double>& lo, std::vector<double>& hi, const std::vector<double>& v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    lo[i] = lower(lo[i], v[i]);
    hi[i] = upper(hi[i], v[i]);
  }
}

void merge_displacements(std::array<double, 12>& lo, std::array<double, 12>& hi,
                         const std::array<double, 12>& v) {
  for (std::size_t i = 0; i < 12; ++i) {
    lo[i] = lower(lo[i], v[i]);
    hi[i] = upper(hi[i], v[i]);
  }
}

// The internal force at the origin is the stored origin end force negated: the least
// internal force there is the greatest stored value. At the extremity they are the same.
void merge_end_forces(std::array<double, 12>& lo, std::array<double, 12>& hi,
                      const std::array<double, 12>& v) {
  for (std::size_t i = 0; i < 6; ++i) {
    lo[i] = upper(lo[i], v[i]);
    hi[i] = lower(hi[i], v[i]);
  }
  for (std::size_t i = 6; i < 12; ++i) {
    lo[i] = lower(lo[i], v[i]);
    hi[i] = upper(hi[i], v[i]);
  }
}

}  // namespace

std::expected<std::pair<CaseResults, CaseResults>, PhasageEnvelopeError> etat_envelope(
    std::span<const CaseResults> states) {
  if (states.empty()) {
    return std::unexpected(PhasageEnvelopeError{PhasageEnvelopeError::EmptySelection{}});
  }
  const CaseResults& first = states.front();
  for (const CaseResults& s : states) {
    if (!same_shape(first, s)) {
      return std::unexpected(PhasageEnvelopeError{PhasageEnvelopeError::ShapeMismatch{}});
    }
  }
  CaseResults lo = first;
  CaseResults hi = first;
  for (const CaseResults& s : states.subspan(1)) {
    merge_values(lo.u_full, hi.u_full, s.u_full);
    merge_values(lo.reactions, hi.reactions, s.reactions);
    for (std::size_t b = 0; b < s.bar_forces.size(); ++b) {
      merge_end_forces(lo.bar_forces[b].f_local, hi.bar_forces[b].f_local, s.bar_forces[b].f_local);
      merge_displacements(lo.bar_forces[b].d_local, hi.bar_forces[b].d_local, s.bar_forces[b].d_local);
    }
  }
  for (CaseResults* r : {&lo, &hi}) {
    r->case_id = kSynthesizedCaseId;
    r->non_superposable = true;
  }
  return std::pair<CaseResults, CaseResults>(std::move(lo), std::move(hi));
}

}  // namespace ksn::analysis
