// Payload of the Python `SectionAbscissa` class, and the resolution and representation of
// study-section abscissae shared with `StudySpec`.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/instance.hpp"
#include "ksn/model/study.hpp"

namespace ksn::py {

/// What a Python `SectionAbscissa` holds: the lists as given, unclamped.
struct PySectionAbscissa {
  model::SectionAbscissa value;
};

/// The ordered (s_abs, xi) sections of `abscissa` along a bar of `length`; ValueError for a
/// division count above `model::kMaxStudyDivisions`.
std::vector<std::pair<double, double>> resolve_sections(const model::SectionAbscissa& abscissa,
                                                        double length);

/// "SectionAbscissa.rel([0.5, 1.0])", "SectionAbscissa.abs([..])" or "SectionAbscissa.divisions(4)".
std::string abscissa_repr(const model::SectionAbscissa& abscissa);

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PySectionAbscissa, SectionAbscissa)
