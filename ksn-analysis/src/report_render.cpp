// Plain-text and Markdown renderings of a calculation report.
#include "ksn/analysis/report.hpp"
#include "ksn/text/number.hpp"

#include <string_view>

namespace ksn::analysis {

namespace {

// The number followed by its unit, or the number alone when the value has no unit.
std::string value_text(const ReportRow& row) {
  std::string out = text::report_number(row.value);
  if (!row.unit.empty()) {
    out += ' ';
    out += row.unit;
  }
  return out;
}

// One line of Markdown: a line break (LF, CR or CR LF) becomes a space, since it would end
// the heading or the table row it sits in.
std::string markdown_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
  }
  return out;
}

// A Markdown table cell: on one line, with every "|" escaped so that it does not split the
// cell ("peak |delta|" would otherwise make two more columns).
std::string markdown_cell(std::string_view text) {
  std::string out;
  for (const char c : markdown_line(text)) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string verdict_text(Verdict verdict, double margin) {
  std::string out = verdict == Verdict::Pass ? "OK" : "NOT OK";
  out += " (margin ";
  out += text::report_number(margin);
  out += ')';
  return out;
}

}  // namespace

ReportRow make_report_row(std::string_view quantity, double value, std::string_view unit,
                          std::string_view entity) {
  return ReportRow{.quantity = std::string(quantity),
                   .value = value,
                   .unit = std::string(unit),
                   .entity = std::string(entity),
                   .citation = std::nullopt,
                   .verdict = std::nullopt,
                   .margin = 0.0};
}

std::string Report::render() const {
  std::string out = "===== " + title + " =====\n";
  for (const ReportSection& section : sections) {
    out += "\n## " + section.heading + "\n";
    for (const ReportRow& row : section.rows) {
      out += "  " + row.quantity + " = " + value_text(row) + "  [" + row.entity + "]";
      if (row.citation) out += "  (" + *row.citation + ")";
      if (row.verdict) out += "  -> " + verdict_text(*row.verdict, row.margin);
      out += '\n';
    }
  }
  return out;
}

std::string Report::render_markdown() const {
  std::string out = "# " + markdown_line(title) + "\n";
  for (const ReportSection& section : sections) {
    out += "\n## " + markdown_line(section.heading) + "\n\n";
    out += "| Quantity | Value | Entity | Clause | Verdict |\n";
    out += "|---|---|---|---|---|\n";
    for (const ReportRow& row : section.rows) {
      out += "| " + markdown_cell(row.quantity) + " | " + markdown_cell(value_text(row)) + " | " +
             markdown_cell(row.entity) + " | " +
             (row.citation ? markdown_cell(*row.citation) : std::string("-")) + " | " +
             (row.verdict ? verdict_text(*row.verdict, row.margin) : std::string("-")) + " |\n";
    }
  }
  return out;
}

}  // namespace ksn::analysis
