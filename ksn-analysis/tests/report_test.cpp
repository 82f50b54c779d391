// Calculation reports: plain-text and Markdown renderings of sections and rows (values,
// citations, verdicts and margins), copy-on-append, and the citation guard.
#include "ksn/analysis/report.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace ksn::analysis {
namespace {

ReportRow row_q() { return make_report_row("q", 2.0, "m", "pier 1"); }

Report one_row_report(const ReportRow& row) {
  ReportSection section{"H", {}};
  section.add_row(row);
  Report report{"T", {}};
  report.add_section(section);
  return report;
}

TEST(ReportRows, RenderValueEntityCitationAndVerdictPieces) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto with = [](auto edit) {
    ReportRow r = row_q();
    edit(r);
    return r;
  };
  const struct {
    const char* what;
    ReportRow row;
    std::string plain;
    std::string markdown;
  } cases[] = {
      {"value only", row_q(), "  q = 2.0 m  [pier 1]\n", "| q | 2.0 m | pier 1 | - | - |\n"},
      {"no unit", with([](ReportRow& r) { r.unit.clear(); }), "  q = 2.0  [pier 1]\n",
       "| q | 2.0 | pier 1 | - | - |\n"},
      {"no entity", with([](ReportRow& r) { r.entity.clear(); }), "  q = 2.0 m  []\n",
       "| q | 2.0 m |  | - | - |\n"},
      {"pass", with([](ReportRow& r) {
         r.verdict = Verdict::Pass;
         r.margin = 0.25;
       }),
       "  q = 2.0 m  [pier 1]  -> OK (margin 0.25)\n",
       "| q | 2.0 m | pier 1 | - | OK (margin 0.25) |\n"},
      {"fail without margin", with([](ReportRow& r) { r.verdict = Verdict::Fail; }),
       "  q = 2.0 m  [pier 1]  -> NOT OK (margin 0.0)\n",
       "| q | 2.0 m | pier 1 | - | NOT OK (margin 0.0) |\n"},
      {"citation then verdict", with([](ReportRow& r) {
         r.citation = "EN 1998-2 7.4";
         r.verdict = Verdict::Fail;
         r.margin = -0.1234567;
       }),
       "  q = 2.0 m  [pier 1]  (EN 1998-2 7.4)  -> NOT OK (margin -0.123457)\n",
       "| q | 2.0 m | pier 1 | EN 1998-2 7.4 | NOT OK (margin -0.123457) |\n"},
      {"empty citation", with([](ReportRow& r) { r.citation = ""; }), "  q = 2.0 m  [pier 1]  ()\n",
       "| q | 2.0 m | pier 1 |  | - |\n"},
      {"margin without verdict", with([](ReportRow& r) { r.margin = 0.7; }),
       "  q = 2.0 m  [pier 1]\n", "| q | 2.0 m | pier 1 | - | - |\n"},
      {"NaN", make_report_row("q", nan, "", "e"), "  q = NaN  [e]\n", "| q | NaN | e | - | - |\n"},
      {"+inf", make_report_row("q", inf, "kN", "e"), "  q = +inf kN  [e]\n",
       "| q | +inf kN | e | - | - |\n"},
      {"-inf", make_report_row("q", -inf, "", "e"), "  q = -inf  [e]\n",
       "| q | -inf | e | - | - |\n"},
      {"negative zero", make_report_row("q", -0.0, "", "e"), "  q = 0.0  [e]\n",
       "| q | 0.0 | e | - | - |\n"},
      {"plain texts as held, Markdown cells escaped", make_report_row("a|b", -1e-7, "m\nx", "<bar 2>"),
       "  a|b = -0.0 m\nx  [<bar 2>]\n", "| a\\|b | -0.0 m x | <bar 2> | - | - |\n"},
  };
  for (const auto& c : cases) {
    const Report report = one_row_report(c.row);
    EXPECT_EQ(report.render(), "===== T =====\n\n## H\n" + c.plain) << c.what;
    EXPECT_EQ(
        report.render_markdown(),
        "# T\n\n## H\n\n| Quantity | Value | Entity | Clause | Verdict |\n|---|---|---|---|---|\n" +
            c.markdown)
        << c.what;
  }
}

TEST(ReportRender, SectionsInOrderIncludingEmptyOnes) {
  ReportSection piers{"Piers", {}};
  piers.add_row(make_report_row("delta_R", -0.012, "m", "pier P3"));
  ReportRow check = make_report_row("delta_Ra", 0.05, "m", "pier P3");
  check.citation = "held text";
  check.verdict = Verdict::Pass;
  check.margin = 0.76;
  piers.add_row(check);
  Report report{"Note de calcul", {}};
  report.add_section(ReportSection{"Empty", {}});
  report.add_section(piers);

  EXPECT_EQ(report.render(),
            "===== Note de calcul =====\n"
            "\n"
            "## Empty\n"
            "\n"
            "## Piers\n"
            "  delta_R = -0.012 m  [pier P3]\n"
            "  delta_Ra = 0.05 m  [pier P3]  (held text)  -> OK (margin 0.76)\n");
  EXPECT_EQ(report.render_markdown(),
            "# Note de calcul\n"
            "\n"
            "## Empty\n"
            "\n"
            "| Quantity | Value | Entity | Clause | Verdict |\n"
            "|---|---|---|---|---|\n"
            "\n"
            "## Piers\n"
            "\n"
            "| Quantity | Value | Entity | Clause | Verdict |\n"
            "|---|---|---|---|---|\n"
            "| delta_R | -0.012 m | pier P3 | - | - |\n"
            "| delta_Ra | 0.05 m | pier P3 | held text | OK (margin 0.76) |\n");
  EXPECT_EQ(report.render(), report.render());
}

TEST(ReportRender, AReportWithoutSectionsIsItsTitleLine) {
  const Report report{"T", {}};
  EXPECT_EQ(report.render(), "===== T =====\n");
  EXPECT_EQ(report.render_markdown(), "# T\n");
}

TEST(ReportBuilding, AppendingCopiesSoLaterChangesStayOut) {
  ReportSection section{"H", {}};
  ReportRow row = row_q();
  section.add_row(row);
  row.quantity = "changed";
  Report report{"T", {}};
  report.add_section(section);
  report.add_section(section);
  section.add_row(make_report_row("late", 1.0, "", ""));
  section.heading = "changed";
  EXPECT_EQ(report.render(),
            "===== T =====\n\n## H\n  q = 2.0 m  [pier 1]\n\n## H\n  q = 2.0 m  [pier 1]\n");
}

TEST(CitationGuard, ReturnsHeldTextUntrimmedAndRefusesBlankText) {
  const std::string refusal =
      "REPORT: refusing to cite 'EC2 6.2.3' — no held clause text was supplied (v1 presents held "
      "citations only; it does not mint clause numbers)";
  const struct {
    const char* what;
    std::optional<std::string_view> held;
    std::optional<std::string> returned;
  } cases[] = {
      {"none", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt},
      {"ASCII blanks and line breaks", " \t\n\r\v\f ", std::nullopt},
      {"Unicode blanks", "\u00a0\u0085\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000",
       std::nullopt},
      {"surrounded text", "  VRd,c = ...  \n", "  VRd,c = ...  \n"},
      {"text after a no-break space", "\u00a0x", "\u00a0x"},
      {"zero-width space is not white space", "\u200b", "\u200b"},
      {"malformed bytes are text", "\xff", "\xff"},
  };
  for (const auto& c : cases) {
    const auto got = require_citation("EC2 6.2.3", c.held);
    if (c.returned) {
      ASSERT_TRUE(got) << c.what;
      EXPECT_EQ(*got, *c.returned) << c.what;
    } else {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error().message(), refusal) << c.what;
    }
  }
}

}  // namespace
}  // namespace ksn::analysis
