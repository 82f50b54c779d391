// `Model` creep phasing: one load case held from its loading age while the concrete creeps and
// shrinks, over given dates or over dates a scheme generates; one result case per date.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/keywords.hpp"
#include "api/model_methods.hpp"
#include "ksn/analysis/creep_phasing.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py::model_api {

namespace {

// The scheme word is read before the engine runs, so a bad word reports nothing else.
analysis::DateScheme date_scheme(const std::string& word) {
  const std::string w = ascii_lower(word);
  if (w == "construction") return analysis::DateScheme::Construction;
  if (w == "aging") return analysis::DateScheme::Aging;
  raise_value_error(text::format("date scheme must be 'construction' or 'aging', got '{}'", w));
}

PyResults creep_results(analysis::CreepPhasing phasing, const PyModel& self) {
  return PyResults{analysis::Results(std::move(phasing.cases), self.record.nodes, self.record.bars)};
}

}  // namespace

PyResults solve_creep_phasing(const PyModel& self, const PyConcrete& concrete, double t0,
                              std::vector<double> dates, Omittable<std::uint64_t> case_pos) {
  return creep_results(take_or_raise(analysis::solve_creep_phasing(self.record, concrete.law, t0, dates,
                                                                   case_pos.value_or(0)),
                                     "creep phasing failed: "),
                       self);
}

PyResults solve_creep_phasing_auto(const PyModel& self, const PyConcrete& concrete, double t0, double t_end,
                                   Omittable<std::string> scheme, Omittable<double> d0,
                                   Omittable<std::uint64_t> case_pos) {
  const analysis::DateScheme s = date_scheme(scheme ? *scheme : std::string("construction"));
  return creep_results(take_or_raise(analysis::solve_creep_phasing_auto(self.record, concrete.law, t0, t_end, s,
                                                                        d0.value_or(1.0), case_pos.value_or(0)),
                                     "creep phasing failed: "),
                       self);
}

}  // namespace ksn::py::model_api
