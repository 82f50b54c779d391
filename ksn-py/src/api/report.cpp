// The Python report classes: `ReportRow` (one provenance-carrying row), `Section` (a heading
// and its rows), `Report` (titled sections, rendered as plain text or Markdown) and the
// citation guard `require_citation`.
#include "api/report.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/keywords.hpp"
#include "core/declare.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

using analysis::Verdict;

// Verdict words are matched whole after lowering ASCII letters, without trimming.
Verdict parse_verdict(std::string_view text) {
  const std::string word = ascii_lower(text);
  if (word == "ok" || word == "pass") return Verdict::Pass;
  if (word == "ko" || word == "fail" || word == "not ok" || word == "notok") return Verdict::Fail;
  raise_value_error(text::format("verdict must be 'pass'/'ok' or 'fail' (got '{}')", word));
}

PyReportRow new_row(std::string quantity, double value, Omittable<std::string> unit, Omittable<std::string> entity,
                    std::optional<std::string> citation, std::optional<std::string> verdict,
                    Omittable<double> margin) {
  PyReportRow row{analysis::make_report_row(quantity, value, unit.value_or(""), entity.value_or(""))};
  row.record.citation = std::move(citation);
  // The margin belongs to the verdict: without one the row keeps 0.0.
  if (verdict) {
    row.record.verdict = parse_verdict(*verdict);
    row.record.margin = margin.value_or(0.0);
  }
  return row;
}

PyReportSection new_section(std::string heading) {
  return PyReportSection{{.heading = std::move(heading), .rows = {}}};
}

void section_add_row(PyReportSection& self, PyReportRow row) { self.record.add_row(row.record); }

PyReport new_report(std::string title) { return PyReport{{.title = std::move(title), .sections = {}}}; }

void report_add_section(PyReport& self, PyReportSection section) { self.record.add_section(section.record); }

std::string report_render(const PyReport& self) { return self.record.render(); }

std::string report_render_markdown(const PyReport& self) { return self.record.render_markdown(); }

std::expected<std::string, analysis::ResuSelectorError> require_citation_body(std::string code,
                                                                               std::optional<std::string> held) {
  return analysis::require_citation(code, held);
}

constexpr Member section_members[] = {
    method<"Section.add_row(row)", section_add_row>("Append a `ReportRow` (mutates the section)."),
};

constexpr Member report_members[] = {
    method<"Report.add_section(section)", report_add_section>("Append a `Section` (mutates the report)."),
    method<"Report.render()", report_render>(
        "The byte-stable plain-text note-de-calcul render (no timestamps / locale — re-run identical)."),
    method<"Report.render_markdown()", report_render_markdown>(
        "The byte-stable GitHub-markdown render (a 5-column table per section). A `|` in a cell is written\n"
        "`\\|` and a line break in a cell, the title or a heading becomes a space, so every row keeps its five\n"
        "cells; `render()` writes the texts as held."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(ReportRow) = ksn::py::class_def<ksn::py::PyReportRow>({
    .name = "ReportRow",
    .doc = "One provenance-carrying report row (`kestrane.ReportRow`): a quantity + value + unit + the model\n"
           "entity it came from, plus an optional **verbatim held** clause citation and an optional held\n"
           "pass/fail (verdict, margin). v1 never mints a clause — a citation is the text you supply.",
    .constructor = ksn::py::constructor<
        "ReportRow(quantity, value, unit=\"\", entity=\"\", citation=None, verdict=None, margin=0.0)",
        ksn::py::new_row>(),
});

KSN_PY_CLASS(Section) = ksn::py::class_def<ksn::py::PyReportSection>({
    .name = "Section",
    .doc = "One report section (`kestrane.Section`): a heading + an ordered list of rows.",
    .members = ksn::py::section_members,
    .constructor = ksn::py::constructor<"Section(heading)", ksn::py::new_section>(),
});

KSN_PY_CLASS(Report) = ksn::py::class_def<ksn::py::PyReport>({
    .name = "Report",
    .doc = "The auditable calculation report (`kestrane.Report`) — note-de-calcul / shosa-sho. Build sections of\n"
           "provenance-carrying rows, then `render()` / `render_markdown()` (byte-stable). v1 presents held\n"
           "results + held clause citations; it does not invent checks or mint clause numbers.",
    .members = ksn::py::report_members,
    .constructor = ksn::py::constructor<"Report(title)", ksn::py::new_report>(),
    .str = ksn::py::text_slot<ksn::py::report_render>(),
});

KSN_PY_FUNCTION(require_citation) = ksn::py::function<"require_citation(code, held=None)",
                                                       ksn::py::require_citation_body>(
    "The citation guard, exposed for scripts that build report rows programmatically: returns the\n"
    "verbatim held clause `text` for `code`, or raises if no held text was supplied (the v1 boundary —\n"
    "the report never mints a clause number). `held=None` or whitespace ⇒ raise.");
