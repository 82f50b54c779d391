// The Python `Model` class: constructor and building methods.
#include "api/model.hpp"

#include <optional>
#include <string>

#include "core/declare.hpp"

namespace ksn::py {

namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

PyModel new_model(Omittable<std::string> option) {
  const std::string word = ascii_lower(option.value_or("spatiale"));
  PyModel m;
  if (word == "plane") {
    m.record.option = model::AnalysisOption::Plane;
  } else if (word == "grill") {
    m.record.option = model::AnalysisOption::Grill;
  } else if (word == "spatiale") {
    m.record.option = model::AnalysisOption::Spatiale;
  } else {
    raise_value_error("unknown option '" + word + "'");
  }
  return m;
}

std::int64_t add_node(PyModel& self, double x, double y, double z) {
  const std::int64_t id = self.next_node_id;
  self.record.nodes.push_back(model::Node{id, model::Vec3{x, y, z}});
  ++self.next_node_id;
  return id;
}

PyLoadCase load_case(Handle<PyModel> self, std::optional<std::string> name) {
  auto m = self.exclusive();
  const std::int64_t id = m->next_load_case_id;
  m->record.load_cases.push_back(model::LoadCase{id, std::move(name), {}});
  ++m->next_load_case_id;
  return PyLoadCase{std::move(self), m->record.load_cases.size() - 1};
}

constexpr Member model_members[] = {
    method<"Model.add_node(x, y, z)", add_node>("Add a node at `(x, y, z)` (global frame, m) and return its id."),
    method<"Model.load_case(name=None)", load_case>("Create a load case and return a handle to add loads to it."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(Model) = ksn::py::class_def<ksn::py::PyModel>({
    .name = "Model",
    .doc = "A structural model (`kestrane.Model`) built incrementally: nodes, materials, sections,\n"
           "bars, supports and load cases. `option` is \"plane\", \"grill\" or \"spatiale\".",
    .members = ksn::py::model_members,
    .constructor = ksn::py::constructor<"Model(option=\"spatiale\")", ksn::py::new_model>(),
});
