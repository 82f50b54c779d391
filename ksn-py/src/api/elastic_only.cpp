// The refusal of fibre declarations by the elastic co-rotational analyses.
#include "api/elastic_only.hpp"

#include <string>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py::model_api {

namespace {

/// Ids named one by one before the rest is only counted.
constexpr std::size_t kNamed = 8;

std::string id_list(const std::vector<std::int64_t>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size() && i < kNamed; ++i) out += text::format(i == 0 ? "{}" : ", {}", ids[i]);
  if (ids.size() > kNamed) out += text::format(" and {} more", ids.size() - kNamed);
  return out;
}

}  // namespace

void refuse_fiber_declarations(const PyModel& self, std::string_view prefix) {
  std::vector<std::int64_t> bars, hinges;
  for (const fiber::FiberSpec& s : self.fiber_specs) {
    (std::holds_alternative<fiber::Concentrated>(s.rule) ? hinges : bars).push_back(s.bar);
  }
  if (bars.empty() && hinges.empty()) return;
  std::string declared;
  if (!bars.empty()) declared = text::format("fibre bars on bar{} {}", bars.size() > 1 ? "s" : "", id_list(bars));
  if (!hinges.empty()) {
    declared += text::format("{}fibre hinges on bar{} {}", declared.empty() ? "" : " and ", hinges.size() > 1 ? "s" : "",
                             id_list(hinges));
  }
  raise_value_error(text::format(
      "{}the model declares {}, which the co-rotational analyses (solve_nonlinear, arc_length_trace, ruin_load) "
      "would ignore: they are elastic, every bar keeps its linear section, so a collapse load or state from them "
      "overstates a frame that yields; solve_material_nl is the plastic analysis of the fibre bars",
      prefix, declared));
}

}  // namespace ksn::py::model_api
