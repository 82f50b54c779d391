// `Model.influence_line`, the unit-load sweep on the model the object holds, and
// `Model.add_carriageway`, which reads nothing of the model.
#include <utility>

#include "api/influence_effect.hpp"
#include "api/keywords.hpp"
#include "api/model_methods.hpp"
#include "core/error.hpp"
#include "ksn/analysis/tangent_state.hpp"

namespace ksn::py::model_api {

// `node` and `bar` stay optional right up to the parser, so it can tell which target the script
// named; omitted components and `xi` have already become plain values by then.
PyInfluenceLine influence_line(const PyModel& self, std::string kind, std::vector<std::int64_t> load_nodes,
                               Omittable<std::uint64_t> load_comp, std::optional<std::int64_t> node,
                               Omittable<std::uint64_t> comp, std::optional<std::int64_t> bar, Omittable<Unchecked> xi,
                               Omittable<std::string> force_comp) {
  // A call giving just kind="k" and node=7 is parsed as ("k", 7, 2, no bar, 1.0, "my"), so a
  // default looks the same as that value written out.
  const analysis::InfluenceEffect effect = parse_influence_effect(
      "influence_line", kind, node, comp.value_or(2), bar, xi.value_or(1.0), force_comp.value_or("my"));
  // `load_comp` has its own default of 2, separate from the 2 that `comp` gets for the effect
  // above; changing one leaves the other alone.
  auto line = analysis::influence_line(self.record, effect, load_nodes, load_comp.value_or(2));
  // This must leave by throwing, because the next line dereferences `line`, which is undefined
  // when it holds an error.
  if (!line) raise_value_error("influence line failed: " + line.error().message());
  return influence_line_object(std::move(*line));
}

// Takes the same effect arguments as `influence_line`, but the sweep also receives the saved
// tangent, and failures carry the "staged" prefix.
PyInfluenceLine influence_line_about(const PyModel& self, const PyTangentState& tangent, std::string kind,
                                     std::vector<std::int64_t> load_nodes, Omittable<std::uint64_t> load_comp,
                                     std::optional<std::int64_t> node, Omittable<std::uint64_t> comp,
                                     std::optional<std::int64_t> bar, Omittable<Unchecked> xi,
                                     Omittable<std::string> force_comp) {
  const analysis::InfluenceEffect effect = parse_influence_effect(
      "influence_line_about", kind, node, comp.value_or(2), bar, xi.value_or(1.0), force_comp.value_or("my"));
  return influence_line_object(take_or_raise(
      analysis::influence_line_about(self.record, tangent.record, effect, load_nodes, load_comp.value_or(2)),
      "staged influence line failed: "));
}

PyCarriageway add_carriageway(const PyModel&, std::vector<std::int64_t> bars, Unchecked chargeable_width,
                              Omittable<std::uint8_t> bridge_class) {
  // An omitted class becomes 1 and passes the same check as a given one.
  const analysis::BridgeClass c = check_bridge_class(bridge_class.value_or(1));
  // `bars` is moved into the carriageway, so it must not be read after this call.
  return PyCarriageway{value_or_raise(analysis::Carriageway::create(std::move(bars), chargeable_width, c))};
}

}  // namespace ksn::py::model_api
