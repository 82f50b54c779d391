// Plain-text rendering of a presentation table.
#include "ksn/analysis/report_text.hpp"
#include "ksn/analysis/resu_table.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace ksn::analysis {

namespace {

constexpr std::size_t kLabelWidth = 12;
constexpr std::size_t kCellWidth = 16;

// The field that keeps a column aligned: the standard width, or one byte more than the
// column's widest text, so that every cell is padded to the same right edge.
std::size_t field_width(std::size_t standard, std::size_t widest) {
  return widest < standard ? standard : widest + 1;
}

}  // namespace

std::string ResuTable::render() const {
  std::vector<std::vector<std::string>> cells;
  cells.reserve(rows.size());
  std::size_t widest_label = std::string_view("entity").size();
  std::vector<std::size_t> widest(columns.size());
  for (std::size_t j = 0; j < columns.size(); ++j) widest[j] = columns[j].size();
  for (const ResuRow& row : rows) {
    widest_label = std::max(widest_label, row.entity.size());
    std::vector<std::string>& texts = cells.emplace_back();
    texts.reserve(row.values.size());
    for (std::size_t j = 0; j < row.values.size(); ++j) {
      texts.push_back(text::report_number(row.values[j]));
      if (j < widest.size()) widest[j] = std::max(widest[j], texts.back().size());
    }
  }
  const std::size_t label_width = field_width(kLabelWidth, widest_label);
  // A row holding more values than there are columns keeps the standard width past them.
  auto width_of = [&](std::size_t j) { return j < widest.size() ? field_width(kCellWidth, widest[j]) : kCellWidth; };

  std::string out = text::format("# RESU {} (case {})\n", family_text(keyword), case_index);
  out += pad_to_width("entity", label_width);
  for (std::size_t j = 0; j < columns.size(); ++j) out += pad_to_width(columns[j], width_of(j));
  out += '\n';
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += pad_to_width(rows[r].entity, label_width);
    for (std::size_t j = 0; j < cells[r].size(); ++j) out += pad_to_width(cells[r][j], width_of(j));
    out += '\n';
  }
  return out;
}

}  // namespace ksn::analysis
