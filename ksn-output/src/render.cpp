// Rendering of output tables: number texts by column kind, right alignment by characters.
#include <charconv>
#include <cstddef>

#include "ksn/output/table.hpp"
#include "ksn/text/number.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::output {
namespace {

constexpr std::uint16_t kNoteWidth = 64;

std::string number_text(double x, const ColumnKind& kind) {
  // A zero of either sign prints as +0.0: "-0.0000e0" would read as a negative result.
  if (x == 0.0) x = 0.0;
  switch (kind.tag) {
    case ColumnKind::Tag::Exponent:
      return text::exp_form(x, kind.precision);
    case ColumnKind::Tag::Fixed:
      return text::fixed(x, kind.precision);
    case ColumnKind::Tag::Integer:
      break;
  }
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, round_to_int64(x)).ptr;
  return std::string(buf, end);
}

/// Unicode scalar values of a UTF-8 text: every byte that is not a continuation byte.
std::size_t char_count(const std::string& s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  return n;
}

void append_padded(std::string& out, const std::string& cell, std::uint16_t width) {
  const std::size_t n = char_count(cell);
  if (n < width) out.append(width - n, ' ');
  out += cell;
}

std::string cell_text(const OutputRow& row, std::size_t j, const ColumnKind& kind) {
  if (j >= row.size()) return "-";
  const OutputCell& c = row[j];
  switch (c.tag) {
    case OutputCell::Tag::Number:
      return number_text(c.number, kind);
    case OutputCell::Tag::Text:
      return c.text;
    case OutputCell::Tag::Blank:
      break;
  }
  return "-";
}

}  // namespace

OutputTable note_record(std::string title, const char* message) {
  return note_record_formatted(std::move(title), std::string(message));
}

OutputTable note_record_formatted(std::string title, std::string message) {
  OutputTable t;
  t.title = std::move(title);
  t.columns.push_back({ColumnKind::integer(), "NOTE", kNoteWidth});
  t.rows.push_back({OutputCell::of_text(std::move(message))});
  return t;
}

std::string render_table(const OutputTable& table) {
  std::string out;
  if (!table.title.empty()) {
    out += table.title;
    out += '\n';
  }
  for (std::size_t j = 0; j < table.columns.size(); ++j) {
    if (j > 0) out += ' ';
    append_padded(out, table.columns[j].header, table.columns[j].width);
  }
  out += '\n';
  for (const OutputRow& row : table.rows) {
    for (std::size_t j = 0; j < table.columns.size(); ++j) {
      if (j > 0) out += ' ';
      const OutputColumn& col = table.columns[j];
      append_padded(out, cell_text(row, j, col.kind), col.width);
    }
    out += '\n';
  }
  return out;
}

}  // namespace ksn::output
