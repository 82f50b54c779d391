// `Model.influence_surface` and `Model.scattered_influence_surface`: one unit sweep over deck
// nodes of the model the object holds, wrapped as a surface object that keeps no reference to
// the model.
#include <utility>

#include "api/influence_effect.hpp"
#include "api/influence_surface.hpp"
#include "api/model_methods.hpp"
#include "core/error.hpp"

namespace ksn::py::model_api {

// The rows of `node_grid` go to the engine exactly as the script nested them; the effect is parsed
// first, so the sweep is not reached if parsing throws.
PyInfluenceSurface influence_surface(const PyModel& self, std::string kind,
                                     std::vector<std::vector<std::int64_t>> node_grid,
                                     Omittable<std::uint64_t> load_comp, std::optional<std::int64_t> node,
                                     Omittable<std::uint64_t> comp, std::optional<std::int64_t> bar,
                                     Omittable<Unchecked> xi, Omittable<std::string> force_comp) {
  // The first argument is this method's Python name; keep it in step with the binding when copying
  // the block, since the parser is shared by the influence methods.
  const analysis::InfluenceEffect effect = parse_influence_effect(
      "influence_surface", kind, node, comp.value_or(2), bar, xi.value_or(1.0), force_comp.value_or("my"));
  // `load_comp` falls back to 2 on its own, whatever `comp` was given. `take_or_raise` moves the
  // surface out, so the wrapper owns its result.
  return PyInfluenceSurface{take_or_raise(
      analysis::influence_surface(self.record, effect, node_grid, load_comp.value_or(2)), "influence surface failed: ")};
}

// Takes a flat list of nodes where `influence_surface` takes rows, and returns a different surface
// type; the effect arguments follow the same order and defaults.
PyScatteredInfluenceSurface scattered_influence_surface(const PyModel& self, std::string kind,
                                                        std::vector<std::int64_t> node_ids,
                                                        Omittable<std::uint64_t> load_comp,
                                                        std::optional<std::int64_t> node, Omittable<std::uint64_t> comp,
                                                        std::optional<std::int64_t> bar, Omittable<Unchecked> xi,
                                                        Omittable<std::string> force_comp) {
  // With `comp`, `xi` and `force_comp` omitted the parser receives 2, 1.0 and "my".
  const analysis::InfluenceEffect effect = parse_influence_effect("scattered_influence_surface", kind, node,
                                                                  comp.value_or(2), bar, xi.value_or(1.0),
                                                                  force_comp.value_or("my"));
  return PyScatteredInfluenceSurface{take_or_raise(
      analysis::scattered_influence_surface_build(self.record, effect, node_ids, load_comp.value_or(2)), "")};
}

}  // namespace ksn::py::model_api
