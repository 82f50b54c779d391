// The fixed-width text tables a RESU block prints, the one-cell NOTE table that stands in
// for a table that cannot be produced, and the renderer that turns a table into text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ksn::output {

/// @brief How a column prints a number: scientific or fixed-point notation with `precision`
/// digits after the point, or the number rounded to a signed 64-bit integer.
struct ColumnKind {
  enum class Tag : std::uint8_t { Exponent, Fixed, Integer };
  Tag tag = Tag::Integer;
  /// Digits after the point (`Exponent` and `Fixed` only).
  std::uint16_t precision = 0;

  static ColumnKind exponent(std::uint16_t p) { return {Tag::Exponent, p}; }
  static ColumnKind fixed(std::uint16_t p) { return {Tag::Fixed, p}; }
  static ColumnKind integer() { return {Tag::Integer, 0}; }
  bool operator==(const ColumnKind&) const = default;
};

/// @brief One column: its number form, its header and the minimum width of every cell, in
/// characters.
struct OutputColumn {
  ColumnKind kind;
  std::string header;
  std::uint16_t width = 0;
  bool operator==(const OutputColumn&) const = default;
};

/// @brief One cell: a number printed by its column's kind, a blank ("-") or a text printed
/// as it stands whatever the column's kind.
struct OutputCell {
  enum class Tag : std::uint8_t { Number, Blank, Text };
  Tag tag = Tag::Blank;
  double number = 0.0;
  std::string text;

  static OutputCell of(double x) { return {Tag::Number, x, {}}; }
  static OutputCell blank() { return {Tag::Blank, 0.0, {}}; }
  static OutputCell of_text(std::string t) { return {Tag::Text, 0.0, std::move(t)}; }
  bool operator==(const OutputCell&) const = default;
};

using OutputRow = std::vector<OutputCell>;

/// @brief A titled table. A row may hold fewer cells than there are columns (the missing ones
/// print "-") or more (the surplus is not printed).
struct OutputTable {
  /// No title line when empty.
  std::string title;
  std::vector<OutputColumn> columns;
  std::vector<OutputRow> rows;
  bool operator==(const OutputTable&) const = default;
};

/// @brief The NOTE table titled `title` whose one `Integer` column "NOTE" of width 64 holds
/// one row with the text `message`.
OutputTable note_record(std::string title, const char* message);

/// @brief The same NOTE table, taking over a message the caller composed.
OutputTable note_record_formatted(std::string title, std::string message);

/// @brief The table as text: the title line (when not empty), the header line, one line per
/// row, every line ending in "\n". Cells are right-aligned to their column's width counted in
/// Unicode scalar values and joined by one space; a wider text is written whole.
std::string render_table(const OutputTable& table);

}  // namespace ksn::output
