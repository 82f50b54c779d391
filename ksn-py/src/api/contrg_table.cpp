// CONTRG fibre-stress table of a solved case: the normal stress at each given fibre point of
// each bar's section, at one end of the bar.
#include "api/contrg_table.hpp"

#include <array>
#include <cmath>
#include <span>
#include <stdexcept>
#include <utility>

#include "api/keywords.hpp"
#include "ksn/analysis/envelope.hpp"
#include "ksn/analysis/resu_selector_error.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

using analysis::BarEnd;
using analysis::ResuSelectorError;

[[noreturn]] void refuse(ResuSelectorError::Variant why) { raise_value_error(ResuSelectorError{std::move(why)}.message()); }

std::size_t first_position(const analysis::CaseResults& state, std::int64_t bar) {
  for (std::size_t p = 0; p < state.bar_forces.size(); ++p) {
    if (state.bar_forces[p].bar == bar) return p;
  }
  throw std::logic_error("bar id listed for a state that holds no record of it");
}

// σ = N/Sx + My·z/Iy − Mz·y/Iz; a property that is exactly zero drops its term, and the
// "+ 0.0" makes a zero stress +0.0 whatever the sign of N.
double normal_stress(double n, double my, double mz, const BarStressProps& p, double y, double z) {
  double sigma = p.sx != 0.0 ? n / p.sx + 0.0 : 0.0;
  if (p.iy != 0.0) sigma = (my * z) / p.iy + sigma;
  if (p.iz != 0.0) sigma = sigma - (mz * y) / p.iz;
  return sigma;
}

// An infinite area or inertia would silently drop its term, as a zero one does by the table's rule,
// from a stress that reads as real; a NaN one keeps its term and shows.
void refuse_infinite_props(std::int64_t bar, const BarStressProps& p) {
  const std::pair<const char*, double> terms[] = {{"sx", p.sx}, {"iy", p.iy}, {"iz", p.iz}};
  for (const auto& [name, value] : terms) {
    if (std::isinf(value)) {
      raise_value_error(text::format("contrg_table: props_by_bar[{}] {} must be finite, got {}", bar, name, value));
    }
  }
}

}  // namespace

PyResuTable results_contrg_table(const PyResults& self, std::vector<FibreArg> fibres, BarPropsMap props_by_bar,
                                 Omittable<std::uint64_t> case_, Omittable<std::string> end) {
  const BarEnd at = parse_bar_end(end.value_or("origin"));
  const std::uint64_t c = case_.value_or(0);
  const std::vector<analysis::CaseResults>& cases = self.record.cases;
  if (c >= cases.size()) refuse(ResuSelectorError::CaseOutOfRange{c, cases.size()});
  const analysis::CaseResults& state = cases[c];

  analysis::ResuTable table;
  table.keyword = analysis::ResuFamily::Contrg;
  table.case_index = c;
  table.columns.reserve(fibres.size());
  for (const FibreArg& f : fibres) table.columns.push_back(std::get<0>(f));

  for (const std::int64_t bar : analysis::sorted_bar_ids(state)) {
    const auto props = props_by_bar.by_bar.find(bar);
    if (props == props_by_bar.by_bar.end()) refuse(ResuSelectorError::UnknownBar{bar});
    refuse_infinite_props(bar, props->second);
    // On an envelope the end forces of one state are extremes from different combinations: a
    // fibre's extreme stress is read from each combination's own end forces.
    const std::size_t pos = first_position(state, bar);
    const bool envelope = self.record.envelope_members != nullptr;
    const std::vector<analysis::BarForces> members =
        envelope ? analysis::member_bars(*self.record.envelope_members, pos) : std::vector<analysis::BarForces>{};
    const std::span<const analysis::BarForces> records =
        envelope ? std::span<const analysis::BarForces>(members) : std::span(&state.bar_forces[pos], 1);
    analysis::ResuRow row{text::format("bar {}", bar), {}};
    row.values.reserve(fibres.size());
    std::vector<double> stresses(records.size());
    for (const auto& [label, y, z] : fibres) {
      for (std::size_t m = 0; m < records.size(); ++m) {
        const std::array<double, 12>& f = records[m].f_local;
        // Internal forces, tension-positive: the origin end forces negated.
        const double n = at == BarEnd::Origin ? -f[0] : f[6];
        const double my = at == BarEnd::Origin ? -f[4] : f[10];
        const double mz = at == BarEnd::Origin ? -f[5] : f[11];
        stresses[m] = normal_stress(n, my, mz, props->second, y, z);
      }
      row.values.push_back(envelope ? analysis::envelope_extreme(c, stresses) : stresses[0]);
    }
    table.rows.push_back(std::move(row));
  }
  return PyResuTable{std::move(table)};
}

}  // namespace ksn::py
