// `Results.table`, `Results.combine` and `Results.envelope`: the Python layer converts the
// arguments, maps a refusal to its fixed message and wraps the new record.
#include <span>
#include <utility>

#include "api/keywords.hpp"
#include "api/results_methods.hpp"
#include "core/convert.hpp"
#include "core/error.hpp"
#include "ksn/analysis/combine.hpp"
#include "ksn/analysis/envelope.hpp"
#include "ksn/analysis/resu_table.hpp"

namespace ksn::py {

namespace {

using analysis::ResuFamily;

std::vector<analysis::CaseTerm> case_terms(const std::vector<CaseTermArg>& terms) {
  std::vector<analysis::CaseTerm> out;
  out.reserve(terms.size());
  for (const auto& [pos, coef] : terms) out.push_back(analysis::CaseTerm{pos, coef});
  return out;
}

PyResuTable built(std::expected<analysis::ResuTable, analysis::ResuSelectorError> table) {
  if (!table) raise_engine_error(table.error());
  return PyResuTable{std::move(*table)};
}

}  // namespace

PyResuTable results_table(const PyResults& self, std::string family, Omittable<std::uint64_t> case_,
                          Omittable<std::string> end, std::optional<std::vector<std::int64_t>> nodes,
                          std::optional<std::vector<std::int64_t>> bars) {
  // The end word is checked whatever the family, and before it.
  const analysis::BarEnd at = parse_bar_end(end.value_or("origin"));
  const std::string word = ascii_lower(family);
  const std::size_t c = case_.value_or(0);
  const analysis::Results& r = self.record;
  if (word == "depla" || word == "press") {
    const ResuFamily f = word == "depla" ? ResuFamily::Depla : ResuFamily::Press;
    if (nodes) return built(analysis::lister_nodes(r, c, f, *nodes));
    return built(f == ResuFamily::Depla ? analysis::resu_depla(r, c) : analysis::resu_press(r, c));
  }
  if (word == "contr") {
    if (bars) return built(analysis::lister_bars(r, c, ResuFamily::Contr, at, *bars));
    return built(analysis::resu_contr(r, c, at));
  }
  raise_value_error("table: unknown RESU family '" + word +
                    "' (use 'depla', 'contr', 'press', or contrg_table for fibre stresses)");
}

PyResults results_combine(const PyResults& self, std::vector<CaseTermArg> terms) {
  const std::vector<analysis::CaseTerm> t = case_terms(terms);
  auto out = analysis::combine(self.record, t);
  if (!out) raise_engine_error(out.error());
  return PyResults{std::move(*out)};
}

PyResults results_envelope(const PyResults& self, std::vector<std::vector<CaseTermArg>> combos) {
  std::vector<std::vector<analysis::CaseTerm>> c;
  c.reserve(combos.size());
  for (const std::vector<CaseTermArg>& terms : combos) c.push_back(case_terms(terms));
  auto out = analysis::envelope(self.record, c);
  if (!out) raise_engine_error(out.error());
  return PyResults{std::move(*out)};
}

}  // namespace ksn::py
