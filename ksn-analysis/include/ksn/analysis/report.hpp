// Calculation report (note-de-calcul): titled sections of rows, each stating a quantity with
// its value and the entity it was read from, optionally a held clause citation and a held
// verdict; rendered as byte-stable plain text and GitHub Markdown.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ksn/analysis/resu_selector_error.hpp"

namespace ksn::analysis {

/// A held pass/fail verdict: printed "OK" or "NOT OK".
enum class Verdict : std::uint8_t { Pass = 0, Fail = 1 };

/// One report row. Copied into its section when added.
struct ReportRow {
  std::string quantity;
  double value = 0.0;
  /// Empty when the value has no unit.
  std::string unit;
  /// The model entity the value came from; may be empty.
  std::string entity;
  /// Verbatim held clause text; an empty text is still a citation.
  std::optional<std::string> citation;
  std::optional<Verdict> verdict;
  /// Reserve margin of the verdict; printed only with a verdict.
  double margin = 0.0;
};

/// A row stating a value only: no citation, no verdict, margin 0.0.
ReportRow make_report_row(std::string_view quantity, double value, std::string_view unit,
                          std::string_view entity);

/// A report section: a heading and its rows in the order added.
struct ReportSection {
  std::string heading;
  std::vector<ReportRow> rows;

  /// Appends a copy of `row`.
  void add_row(const ReportRow& row) { rows.push_back(row); }
};

/// A calculation report: a title and its sections in the order added.
struct Report {
  std::string title;
  std::vector<ReportSection> sections;

  /// Appends a copy of `section` with all its rows; later changes to `section` stay out.
  void add_section(const ReportSection& section) { sections.push_back(section); }

  /// Plain text: "===== title =====", then per section a blank line and "## heading", then
  /// one line per row "  q = value unit  [entity]" with the optional citation and verdict.
  std::string render() const;
  /// Markdown: "# title", then per section "## heading" and a five-column table
  /// (Quantity, Value, Entity, Clause, Verdict). A line break in the title, a heading or a
  /// cell becomes a space, and a "|" in a cell is written "\|", so every row keeps its five
  /// cells; the texts are otherwise written as held.
  std::string render_markdown() const;
};

/// The citation guard: `held` itself (untrimmed) when it holds anything besides Unicode
/// white space; otherwise the refusal to cite `code`.
std::expected<std::string, ResuSelectorError> require_citation(
    std::string_view code, std::optional<std::string_view> held);

}  // namespace ksn::analysis
