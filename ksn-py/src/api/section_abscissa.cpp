// The Python `SectionAbscissa` class: how the study sections of a bar are laid out
// (explicit relative abscissae, distances from the origin end, or equal divisions).
#include "api/section_abscissa.hpp"

#include <string_view>
#include <variant>

#include "core/declare.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"

namespace ksn::py {

namespace {

using Abscissa = model::SectionAbscissa;

void append_list(std::string& out, const std::vector<double>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    text::append_canonical_real(out, values[i]);
  }
  out += ']';
}

// The lists are stored as given: resolving clamps them, and a NaN abscissa stays NaN.
PySectionAbscissa rel_values(std::vector<double> values) {
  return PySectionAbscissa{Abscissa{Abscissa::rel{std::move(values)}}};
}

PySectionAbscissa abs_values(std::vector<double> values) {
  return PySectionAbscissa{Abscissa{Abscissa::abs{std::move(values)}}};
}

PySectionAbscissa division_count(std::uint64_t n) { return PySectionAbscissa{Abscissa{Abscissa::divisions{n}}}; }

std::string_view abscissa_kind(const PySectionAbscissa& self) {
  static constexpr std::string_view names[] = {"rel", "abs", "divisions"};
  return names[self.value.value.index()];
}

std::vector<std::pair<double, double>> abscissa_resolve(const PySectionAbscissa& self, double length) {
  return resolve_sections(self.value, length);
}

std::string abscissa_text(const PySectionAbscissa& self) { return abscissa_repr(self.value); }

constexpr Member abscissa_members[] = {
    static_method<"SectionAbscissa.rel(values)", rel_values>(
        "Explicit **relative** abscissae `xi ∈ [0,1]` (clamped). A single value ⇒ legacy `SEUL`."),
    static_method<"SectionAbscissa.abs(values)", abs_values>(
        "Explicit **absolute** abscissae `s` (distance from the origin end); each maps to `xi = s/L`\n"
        "(clamped to `[0,1]`)."),
    static_method<"SectionAbscissa.divisions(n)", division_count>(
        "Uniform subdivision into `n` equal segments ⇒ `n+1` sections at `xi = i/n`. `n = 0` ⇒ a single\n"
        "section at the origin."),
    method<"SectionAbscissa.kind()", abscissa_kind>("The spec name (`\"rel\"` / `\"abs\"` / `\"divisions\"`)."),
    method<"SectionAbscissa.resolve(length)", abscissa_resolve>(
        "Resolve to ordered `(s_abs, xi)` sections along a bar of length `length`, clamped to `xi ∈ [0,1]`\n"
        "(`s_abs = xi · length` is the absolute distance from the origin end)."),
};

}  // namespace

std::vector<std::pair<double, double>> resolve_sections(const model::SectionAbscissa& abscissa,
                                                        double length) {
  if (model::exceeds_division_limit(abscissa)) {
    raise_value_error(text::format("cannot resolve {} divisions: a study bar holds at most {} divisions",
                                   std::get<Abscissa::divisions>(abscissa.value).n,
                                   model::kMaxStudyDivisions));
  }
  return model::StudySpec::abscissae(abscissa, length);
}

std::string abscissa_repr(const model::SectionAbscissa& abscissa) {
  std::string out = "SectionAbscissa.";
  if (const auto* r = std::get_if<Abscissa::rel>(&abscissa.value)) {
    out += "rel(";
    append_list(out, r->xi);
  } else if (const auto* a = std::get_if<Abscissa::abs>(&abscissa.value)) {
    out += "abs(";
    append_list(out, a->s);
  } else {
    out += "divisions(";
    out += std::to_string(std::get<Abscissa::divisions>(abscissa.value).n);
  }
  out += ')';
  return out;
}

}  // namespace ksn::py

KSN_PY_CLASS(SectionAbscissa) = ksn::py::class_def<ksn::py::PySectionAbscissa>({
    .name = "SectionAbscissa",
    .doc = "**Study-section abscissa specification** (`kestrane.SectionAbscissa`): how a [`StudySpec`]'s output\n"
           "abscissae are laid out along its bar (legacy ETUDE/SUP/SEUL). All forms resolve to ordered relative\n"
           "abscissae `xi ∈ [0,1]` (origin → extremity). Build via `SectionAbscissa.rel([...])` (explicit relative,\n"
           "a single value ⇒ legacy `SEUL`), `SectionAbscissa.abs([...])` (absolute distances `s` ⇒ `xi = s/L`), or\n"
           "`SectionAbscissa.divisions(n)` (`n` equal segments ⇒ `n+1` sections; the legacy `PAS` step).",
    .members = ksn::py::abscissa_members,
    .repr = ksn::py::text_slot<ksn::py::abscissa_text>(),
});
