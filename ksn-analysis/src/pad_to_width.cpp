// Right alignment of table cells by UTF-8 byte count.
#include "ksn/analysis/report_text.hpp"

namespace ksn::analysis {

std::string pad_to_width(std::string_view text, std::size_t width) {
  // A cell that fills its field keeps one space so it never runs into the previous cell.
  const std::size_t pad = text.size() < width ? width - text.size() : 1;
  std::string out(pad, ' ');
  out += text;
  return out;
}

}  // namespace ksn::analysis
