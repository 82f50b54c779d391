// The Python `LoadCase` class: a handle through which loads are attached to one case.
#include "api/model.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

std::int64_t load_case_id(const PyLoadCase& self) {
  auto m = self.model.shared();
  return m->record.load_cases.at(self.position).id;
}

constexpr Member load_case_members[] = {
    property<"LoadCase.id", load_case_id>(
        "User id of this case (referenced by reglage `(\"case\", id, ...)` unknowns, combinations and envelopes)."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(LoadCase) = ksn::py::class_def<ksn::py::PyLoadCase>({
    .name = "LoadCase",
    .doc = "A handle to a load case (`kestrane.LoadCase`), used to attach loads.",
    .members = ksn::py::load_case_members,
});
