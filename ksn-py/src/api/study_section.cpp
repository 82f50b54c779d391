// The Python `StudySection` class: internal forces (EFFORT) and local displacements (DEPLA)
// of one solved case at one abscissa of a bar. Read-only.
#include "api/study_section.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/declare.hpp"

namespace ksn::py {

namespace {

// Like the accessors after it, this reads a field of the solved row and computes nothing. `xi` and
// `s_abs` are both stored, so they agree only as far as the solve made them agree: on a bar of
// length 8, xi = 0.25 goes with s_abs = 2.
double section_xi(const PyStudySection& self) { return self.row.xi; }
// An empty optional stands for a section declared without a label, which is different from an
// empty text.
std::optional<std::string> section_name(const PyStudySection& self) { return self.row.name; }
double section_s_abs(const PyStudySection& self) { return self.row.s_abs; }
std::int64_t section_bar_id(const PyStudySection& self) { return self.row.bar_id; }
// The six values are returned by value, so what a script does with them cannot change the stored
// row. The order is fixed by the row and repeated only in the property text below; the two must be
// kept in step.
std::array<double, 6> section_forces(const PyStudySection& self) { return self.row.forces; }
std::array<double, 6> section_disp_local(const PyStudySection& self) { return self.row.disp_local; }

constexpr Member study_section_members[] = {
    property<"StudySection.xi", section_xi>("Relative abscissa `xi ∈ [0,1]` (origin → extremity)."),
    property<"StudySection.name", section_name>("Optional study-section label (echoed from the `study:` spec)."),
    property<"StudySection.s_abs", section_s_abs>("Absolute distance from the origin end (`xi · L`)."),
    property<"StudySection.bar_id", section_bar_id>("Bar id the section lies on."),
    property<"StudySection.forces", section_forces>(
        "EFFORT — internal stress resultants `[N, Ty, Tz, Mx, My, Mz]` (tension-positive)."),
    property<"StudySection.disp_local", section_disp_local>(
        "DEPLA — local-frame displacements `[u, v, w, θx, θy, θz]`."),
};

}  // namespace

}  // namespace ksn::py

// No constructor is listed, as the rows are results: the study solve makes them and wraps each one
// in the payload.
KSN_PY_CLASS(StudySection) = ksn::py::class_def<ksn::py::PyStudySection>({
    .name = "StudySection",
    .doc = "One recovered **study section** (`ETUDE`/`SUP`/`SEUL`): EFFORT + DEPLA at a relative abscissa on a\n"
           "bar (`kestrane.StudySection`). Returned by [`solve_yaml_study`]. **Sign convention:** `forces`\n"
           "carries the internal **tension-positive** six-vector `[N, Ty, Tz, Mx, My, Mz]` (see\n"
           "`BAR_FORCE_SIGN_CONVENTION`); `disp_local` is `[u, v, w, θx, θy, θz]` in the local bar frame.",
    .members = ksn::py::study_section_members,
});
