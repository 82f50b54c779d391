// `Model.add_fiber_bar` and `Model.add_fiber_hinge`: record the fibre layout of a bar as
// given. The bar, the rule, the law indices and the fibres are checked by the
// material-nonlinear analysis.
#include <utility>

#include "api/model_methods.hpp"

namespace ksn::py::model_api {

namespace {

void add_spec(PyModel& self, std::int64_t bar, fiber::IntegrationRule rule, std::vector<FiberArg> fibers,
              std::vector<PyAmbientLaw> laws) {
  fiber::FiberSpec spec;
  spec.bar = bar;
  spec.rule = rule;
  spec.fibers.reserve(fibers.size());
  for (const auto& [y, z, area, law_index] : fibers) spec.fibers.push_back(fiber::Fiber{y, z, area, law_index});
  spec.laws.reserve(laws.size());
  for (PyAmbientLaw& law : laws) spec.laws.push_back(std::move(law.record));
  self.fiber_specs.push_back(std::move(spec));
}

}  // namespace

void add_fiber_bar(PyModel& self, std::int64_t bar, std::vector<FiberArg> fibers, std::vector<PyAmbientLaw> laws,
                   Omittable<std::uint64_t> points) {
  add_spec(self, bar, fiber::GaussLobatto{points.value_or(5)}, std::move(fibers), std::move(laws));
}

void add_fiber_hinge(PyModel& self, std::int64_t bar, std::vector<FiberArg> fibers, std::vector<PyAmbientLaw> laws,
                     Unchecked hinge_length, Omittable<Unchecked> xi) {
  add_spec(self, bar, fiber::Concentrated{xi.value_or(0.5), hinge_length}, std::move(fibers), std::move(laws));
}

}  // namespace ksn::py::model_api
