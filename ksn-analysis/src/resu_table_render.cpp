// Plain-text rendering of a presentation table.
#include "ksn/analysis/report_text.hpp"
#include "ksn/analysis/resu_table.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"

namespace ksn::analysis {

namespace {

constexpr std::size_t kLabelWidth = 12;
constexpr std::size_t kCellWidth = 16;

}  // namespace

std::string ResuTable::render() const {
  std::string out = text::format("# RESU {} (case {})\n", family_text(keyword), case_index);
  out += pad_to_width("entity", kLabelWidth);
  for (const std::string& col : columns) out += pad_to_width(col, kCellWidth);
  out += '\n';
  for (const ResuRow& row : rows) {
    out += pad_to_width(row.entity, kLabelWidth);
    for (const double v : row.values) out += pad_to_width(text::report_number(v), kCellWidth);
    out += '\n';
  }
  return out;
}

}  // namespace ksn::analysis
