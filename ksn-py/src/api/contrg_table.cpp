// CONTRG fibre-stress table of a solved case: the normal stress at each given fibre point of
// each bar's section, at one end of the bar.
#include "api/contrg_table.hpp"

#include <array>
#include <stdexcept>
#include <utility>

#include "api/keywords.hpp"
#include "ksn/analysis/resu_selector_error.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

using analysis::BarEnd;
using analysis::ResuSelectorError;

[[noreturn]] void refuse(ResuSelectorError::Variant why) { raise_value_error(ResuSelectorError{std::move(why)}.message()); }

const analysis::BarForces& first_record(const analysis::CaseResults& state, std::int64_t bar) {
  for (const analysis::BarForces& b : state.bar_forces) {
    if (b.bar == bar) return b;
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
    const std::array<double, 12>& f = first_record(state, bar).f_local;
    // Internal forces, tension-positive: the origin end forces negated.
    const double n = at == BarEnd::Origin ? -f[0] : f[6];
    const double my = at == BarEnd::Origin ? -f[4] : f[10];
    const double mz = at == BarEnd::Origin ? -f[5] : f[11];
    analysis::ResuRow row{text::format("bar {}", bar), {}};
    row.values.reserve(fibres.size());
    for (const auto& [label, y, z] : fibres) row.values.push_back(normal_stress(n, my, mz, props->second, y, z));
    table.rows.push_back(std::move(row));
  }
  return PyResuTable{std::move(table)};
}

}  // namespace ksn::py
