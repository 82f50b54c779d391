// The structural states of a phasage run: the zero state, states from full-layout
// vectors, and the in-place sum and scaling that book increments, in-span parts included.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis {

// Builds the states of a staged run and sums or scales them in place. Summation has two separate
// passes: accumulate adds end forces, displacements and span loads, while carry_second_order
// handles only the second-order part, so a state that needs both must go through both; booked does
// this for a single bar. Bars pair up by position, never by id, so the states being summed must
// follow the same bar order.
CaseState state_from_vectors(const PhasingState& state, std::vector<double> u_full,
                             std::vector<double> reactions,
                             std::span<const std::array<double, 12>> f_local,
                             std::span<const std::array<double, 12>> d_local) {
  const auto& bars = state.model->bars;
  if (f_local.size() < bars.size() || d_local.size() < bars.size()) {
    throw std::logic_error("phasing state: fewer bar records than model bars");
  }
  CaseState out;
  out.u_full = std::move(u_full);
  out.reactions = std::move(reactions);
  out.bar_forces.resize(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    BarState& b = out.bar_forces[i];
    b.f_local = f_local[i];
    b.d_local = d_local[i];
    b.bar = bars[i].id;
    b.length = state.bar_lengths[i];
  }
  out.case_id = kSynthesizedCaseId;
  out.non_superposable = true;
  return out;
}

CaseState zero_state(const PhasingState& state) {
  const std::size_t n = 6 * state.model->nodes.size();
  // Sizing the vector value-initialises its arrays, so all twelve entries of each bar start at
  // 0.0.
  const std::vector<std::array<double, 12>> zeros(state.model->bars.size());
  return state_from_vectors(state, std::vector<double>(n, 0.0), std::vector<double>(n, 0.0),
                            zeros, zeros);
}

void accumulate(CaseState& target, const CaseState& increment) {
  const auto add = [](std::vector<double>& t, const std::vector<double>& v) {
    // The shorter vector sets the range: entries the increment lacks keep their value, and entries
    // beyond the target are dropped without an error.
    const std::size_t n = std::min(t.size(), v.size());
    for (std::size_t k = 0; k < n; ++k) t[k] += v[k];
  };
  add(target.u_full, increment.u_full);
  add(target.reactions, increment.reactions);
  const std::size_t nb = std::min(target.bar_forces.size(), increment.bar_forces.size());
  for (std::size_t i = 0; i < nb; ++i) accumulate_bar(target.bar_forces[i], increment.bar_forces[i]);
}

void accumulate_bar(BarState& t, const BarState& v) {
  for (std::size_t k = 0; k < 12; ++k) {
    t.f_local[k] += v.f_local[k];
    t.d_local[k] += v.d_local[k];
  }
  add_span(t, v, 1.0);
}

void carry_second_order(CaseState& target, const CaseState& increment) {
  const std::size_t nb = std::min(target.bar_forces.size(), increment.bar_forces.size());
  for (std::size_t i = 0; i < nb; ++i) carry_bar_second_order(target.bar_forces[i], increment.bar_forces[i]);
}

void carry_bar_second_order(BarState& t, const BarState& v) {
  // An increment without a second-order part leaves the one already held as it is.
  if (!v.second_order) return;
  if (!t.second_order) t.second_order = SecondOrderSpan{};
  // The latest axial replaces the held one, while the geometric terms add up: axial -100 then -120
  // leaves -120, whereas geometric 3 then 2 gives 5.
  t.second_order->axial = v.second_order->axial;
  for (std::size_t k = 0; k < 12; ++k) t.second_order->geometric[k] += v.second_order->geometric[k];
  take_rigidities(t, v);
}

BarState booked(BarState bar, const BarState& increment) {
  accumulate_bar(bar, increment);
  carry_bar_second_order(bar, increment);
  return bar;
}

// The weight coef applies to the loads only; rigidities are copied unweighted, and a source
// without span load leaves the target's in place.
void add_span(BarState& target, const BarState& from, double coef) {
  for (std::size_t k = 0; k < 9; ++k) target.span_load[k] += coef * from.span_load[k];
  add_span_terms(target, from.span_terms, coef);
  // The bending and stretch of a span load are read with the rigidities it was solved on.
  if (carries_span_load(from)) take_rigidities(target, from);
}

void take_rigidities(BarState& target, const BarState& from) {
  target.eiy = from.eiy;
  target.eiz = from.eiz;
  target.ea = from.ea;
  target.gasy = from.gasy;
  target.gasz = from.gasz;
}

void add_span_terms(BarState& target, std::span<const SpanTerm> terms, double coef) {
  for (const SpanTerm& term : terms) {
    // Terms merge only on exactly equal point, a and b, so repeated increments of one load do not
    // lengthen the list: a held coefficient 3 with an added 1.5 at coef 2 becomes 6.
    const auto same = std::ranges::find_if(target.span_terms, [&](const SpanTerm& held) {
      return held.point == term.point && held.a == term.a && held.b == term.b;
    });
    if (same == target.span_terms.end()) {
      target.span_terms.push_back(term.scaled(coef));
      continue;
    }
    for (std::size_t ch = 0; ch < kSpanChannels; ++ch) {
      for (std::size_t j = 0; j < kSpanPowers; ++j) same->c[ch][j] += coef * term.c[ch][j];
    }
  }
}

bool carries_span_load(const BarState& bar) {
  return std::ranges::any_of(bar.span_load, [](double c) { return c != 0.0; }) ||
         std::ranges::any_of(bar.span_terms, carries_force);
}

void clear_span(BarState& bar) {
  bar.span_load = {};
  bar.span_terms.clear();
  bar.eiy = 0.0;
  bar.eiz = 0.0;
  bar.ea = 0.0;
  bar.gasy = 0.0;
  bar.gasz = 0.0;
}

// The bar id and length stay, so the record can be filled again for the same bar.
void reset_bar(BarState& bar) {
  bar.f_local = {};
  bar.d_local = {};
  clear_span(bar);
  bar.second_order.reset();
}

void scale(CaseState& state, double factor) {
  for (double& x : state.u_full) x *= factor;
  for (double& x : state.reactions) x *= factor;
  for (BarState& b : state.bar_forces) {
    for (std::size_t k = 0; k < 12; ++k) {
      b.f_local[k] *= factor;
      b.d_local[k] *= factor;
    }
    for (double& c : b.span_load) c *= factor;
    // The rigidities are not scaled: doubling a load on the same stiffness already doubles its
    // deflection.
    for (SpanTerm& t : b.span_terms) t = t.scaled(factor);
  }
}

}  // namespace ksn::analysis
