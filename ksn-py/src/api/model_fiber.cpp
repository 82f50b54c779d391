// `Model.add_fiber_bar`: records the fibre layout of a bar as given. The bar, the law
// indices and the number of stations are checked by the material-nonlinear analysis.
#include <utility>

#include "api/model_methods.hpp"

namespace ksn::py::model_api {

void add_fiber_bar(PyModel& self, std::int64_t bar, std::vector<FiberArg> fibers, std::vector<PyAmbientLaw> laws,
                   Omittable<std::uint64_t> points) {
  fiber::FiberSpec spec;
  spec.bar = bar;
  spec.rule = fiber::GaussLobatto{points.value_or(5)};
  spec.fibers.reserve(fibers.size());
  for (const auto& [y, z, area, law_index] : fibers) spec.fibers.push_back(fiber::Fiber{y, z, area, law_index});
  spec.laws.reserve(laws.size());
  for (PyAmbientLaw& law : laws) spec.laws.push_back(std::move(law.record));
  self.fiber_specs.push_back(std::move(spec));
}

}  // namespace ksn::py::model_api
