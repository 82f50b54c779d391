// The Python `StudySpec` class: a declared study section (ETUDE/SUP/SEUL) — a bar, the
// layout of its sections and an optional label. Post-processing only.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/debug_text.hpp"
#include "api/section_abscissa.hpp"
#include "core/declare.hpp"
#include "ksn/model/study.hpp"

namespace ksn::py {

/// What a Python `StudySpec` holds: its own copy of the abscissa layout.
struct PyStudySpec {
  model::StudySpec spec;
};

}  // namespace ksn::py

// The namespace is closed before this line and reopened after it, so the macro stands at global
// scope with a qualified type name, as it does in the payload headers.
KSN_PY_PAYLOAD(ksn::py::PyStudySpec, StudySpec)

namespace ksn::py {

namespace {

// Nothing is checked against a model here, as none is at hand: a bar id that does not exist is
// stored like any other. The abscissa and the name are taken by value and moved in, so the spec
// owns its data.
PyStudySpec new_study_spec(std::int64_t bar, PySectionAbscissa abscissa, std::optional<std::string> name) {
  return PyStudySpec{model::StudySpec{bar, std::move(abscissa.value), std::move(name)}};
}

std::int64_t spec_bar(const PyStudySpec& self) { return self.spec.bar; }
std::optional<std::string> spec_name(const PyStudySpec& self) { return self.spec.name; }
// Wraps a copy of the layout in a new Python object, so the object handed out does not share
// storage with the spec.
PySectionAbscissa spec_abscissa(const PyStudySpec& self) { return PySectionAbscissa{self.spec.abscissa}; }

// The bar length is an argument because the spec knows only the bar's id. Each pair has the
// absolute distance first and the relative one second: with length 8, a section at mid-span is (4,
// 0.5).
std::vector<std::pair<double, double>> spec_resolve(const PyStudySpec& self, double length) {
  return resolve_sections(self.spec.abscissa, length);
}

// The fields are printed as bar, name, abscissa, while the constructor takes bar, abscissa, name.
// They carry their names in the text, so it must not be read by position.
std::string spec_text(const PyStudySpec& self) {
  return "StudySpec(bar=" + std::to_string(self.spec.bar) + ", name=" + optional_text_repr(self.spec.name) +
         ", abscissa=" + abscissa_repr(self.spec.abscissa) + ")";
}

constexpr Member study_spec_members[] = {
    property<"StudySpec.bar", spec_bar>("Bar id the sections lie on."),
    property<"StudySpec.name", spec_name>("Optional study-section label (echoed into the output rows)."),
    property<"StudySpec.abscissa", spec_abscissa>("The abscissa specification."),
    method<"StudySpec.resolve(length)", spec_resolve>(
        "Resolve the declared abscissae to ordered `(s_abs, xi)` sections for a bar of length `length`."),
};

}  // namespace

}  // namespace ksn::py

// Leaving `name` out is the same as passing None: both reach `new_study_spec` as an empty
// optional.
KSN_PY_CLASS(StudySpec) = ksn::py::class_def<ksn::py::PyStudySpec>({
    .name = "StudySpec",
    .doc = "A user-declared **study section** specification (`kestrane.StudySpec`): the bar and the abscissae\n"
           "(ETUDE/SUP/SEUL) where detailed internal forces (EFFORT) and displacements (DEPLA) are reported. Pure\n"
           "post-processing — does **not** influence the stiffness matrix or solve. (Distinct from the recovered\n"
           "`StudySection` result rows returned by `solve_yaml_study`.) Build via\n"
           "`StudySpec(bar, abscissa, name=None)`.",
    .members = ksn::py::study_spec_members,
    .constructor = ksn::py::constructor<"StudySpec(bar, abscissa, name=None)", ksn::py::new_study_spec>(),
    .repr = ksn::py::text_slot<ksn::py::spec_text>(),
});
