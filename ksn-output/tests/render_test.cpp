// Rendering of output tables: layout, number forms by column kind, alignment by characters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ksn/output/table.hpp"

namespace ksn::output {
namespace {

// Checks render_table against exact strings, first for layout, then for number forms, then for
// NOTE tables. The number checks go through one_cell, which renders a table of one column and one
// row with an empty title and cuts out the cell. That works because an empty title prints no line.
std::string one_cell(OutputCell cell, ColumnKind kind, std::uint16_t width) {
  const OutputTable t{"", {{kind, "", width}}, {{std::move(cell)}}};
  // With width 4 and the value 1 the text is 10 characters; skipping 5 and taking 10 - 4 - 2 = 4
  // leaves the padded cell.
  const std::string s = render_table(t);
  // Skip the header line of `width` spaces and drop the final line feed.
  return s.substr(static_cast<std::size_t>(width) + 1, s.size() - width - 2);
}

TEST(RenderTable, Layout) {
  const OutputColumn c4{ColumnKind::integer(), "A", 4};
  const OutputColumn c3{ColumnKind::integer(), "BB", 3};
  EXPECT_EQ(render_table({"", {c4}, {{OutputCell::of(1.0)}}}), "   A\n   1\n");
  // Without columns the header and both rows still print their line feeds, three empty lines after
  // the title.
  EXPECT_EQ(render_table({"T", {}, {{OutputCell::of(1.0)}, {}}}), "T\n\n\n\n");
  EXPECT_EQ(render_table({"T", {c4, c3}, {}}), "T\n   A  BB\n");
  EXPECT_EQ(render_table({"T", {c4, c3, c4}, {{OutputCell::of(7.0)}}}), "T\n   A  BB    A\n   7   -    -\n");
  // Surplus cells are not printed; a blank prints "-".
  EXPECT_EQ(render_table({"", {c4}, {{OutputCell::blank(), OutputCell::of(2.0)}}}), "   A\n   -\n");
  // A header wider than its column pushes the rest of the line right.
  EXPECT_EQ(render_table({"", {{ColumnKind::exponent(4), "PERIOD", 11}, c3}, {}}), "     PERIOD  BB\n");
  EXPECT_EQ(render_table({"", {{ColumnKind::integer(), "X", 2}, c3}, {{OutputCell::of_text("wide"), OutputCell::of(1.0)}}}),
            " X  BB\nwide   1\n");
}

TEST(RenderTable, NumberForms) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto e4 = ColumnKind::exponent(4);
  const auto f2 = ColumnKind::fixed(2);
  const auto i = ColumnKind::integer();
  struct Case {
    double x;
    ColumnKind kind;
    const char* text;
  };
  // Rounding differs by kind: the tie 0.125 goes to even as 0.12 in fixed form, while 2.5 goes
  // away from zero to 3 as an integer. 99999.7 carries into the next exponent. Integers beyond 64
  // bits stop at the limits, and a NaN becomes 0. A rounded -0.001 keeps its sign in fixed form,
  // but -0.0 loses it.
  const Case cases[] = {
      {-0.0, e4, "0.0000e0"},     {0.0, e4, "0.0000e0"},     {1234.5678, e4, "1.2346e3"},
      {0.000123, e4, "1.2300e-4"}, {99999.7, e4, "1.0000e5"},  {-2.5, e4, "-2.5000e0"},
      {0.125, f2, "0.12"},         {-0.001, f2, "-0.00"},      {-0.0, f2, "0.00"},
      {3.0, i, "3"},               {2.5, i, "3"},              {-2.5, i, "-3"},
      {-0.4, i, "0"},              {1e300, i, "9223372036854775807"}, {-1e300, i, "-9223372036854775808"},
      {nan, i, "0"},               {nan, e4, "NaN"},           {inf, e4, "inf"},
      {-inf, f2, "-inf"},          {1.0, ColumnKind::exponent(0), "1e0"},
  };
  for (const Case& c : cases) {
    // Width 0 means no padding, so the bare number text is compared.
    EXPECT_EQ(one_cell(OutputCell::of(c.x), c.kind, 0), c.text) << c.x;
  }
  EXPECT_EQ(one_cell(OutputCell::of(-0.0), e4, 11), "   0.0000e0");
  EXPECT_EQ(one_cell(OutputCell::of(3.0), i, 6), "     3");
  // A text cell prints as it stands in any column kind, padded by characters.
  EXPECT_EQ(one_cell(OutputCell::of_text("ALL"), e4, 6), "   ALL");
  // The two bytes form one character, so width 3 needs two spaces; counting bytes would give one.
  EXPECT_EQ(one_cell(OutputCell::of_text("\xC3\xA9"), i, 3), "  \xC3\xA9");
}

TEST(RenderTable, NoteTables) {
  // Header and message are right-aligned to 64 characters: 60 + 4 and 24 + 40.
  EXPECT_EQ(render_table(note_record("CABLE CHARG 1", "CABLE output not yet implemented in RESU")),
            "CABLE CHARG 1\n" + std::string(60, ' ') + "NOTE\n" + std::string(24, ' ') +
                "CABLE output not yet implemented in RESU\n");
  const std::string long_message =
      "source not available (unsupported result type or not yet computed); nothing to display";
  // At 86 characters the message is wider than the column, so it prints unpadded and in full.
  ASSERT_EQ(long_message.size(), 86u);
  EXPECT_EQ(render_table(note_record_formatted("RESU COMB 2", long_message)),
            "RESU COMB 2\n" + std::string(60, ' ') + "NOTE\n" + long_message + "\n");
}

}  // namespace
}  // namespace ksn::output
