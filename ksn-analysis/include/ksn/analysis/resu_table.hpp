// RESU / LISTER presentation tables: one solved state shown per node (DEPLA, PRESS) or per bar
// (CONTR, CONTRG), built from a results record and printed as byte-stable plain text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ksn/analysis/bar_end.hpp"
#include "ksn/analysis/resu_selector_error.hpp"
#include "ksn/analysis/results.hpp"

namespace ksn::analysis {

/// The family of a presentation table.
enum class ResuFamily : std::uint8_t { Depla = 0, Contr = 1, Contrg = 2, Press = 3 };

/// Keyword of a family: "DEPLA", "CONTR", "CONTRG" or "PRESS".
std::string_view family_text(ResuFamily family);

/// One table line: the entity label ("node 12", "bar -3") and one value per column.
struct ResuRow {
  std::string entity;
  std::vector<double> values;

  bool operator==(const ResuRow&) const = default;
};

/// A presentation table of one state of a results record.
struct ResuTable {
  /// Column headers in their fixed order ("dx".."rz", "N".."Mz", or fibre labels for CONTRG).
  std::vector<std::string> columns;
  /// Rows in the order they print; the builders store them by ascending entity id.
  std::vector<ResuRow> rows;
  /// Position of the shown state in its results record (not the load-case id).
  std::size_t case_index = 0;
  ResuFamily keyword = ResuFamily::Depla;

  /// Plain text: the title "# RESU {keyword} (case {index})", a header line, one line per
  /// row; the label in a 12-byte field, each header and value in a 16-byte field, right-aligned.
  /// A column holding a longer text (a moment of 1e9 N·mm or more) widens to one byte more
  /// than its longest, for the header and every row alike, so the values stay under their
  /// headers.
  std::string render() const;
};

/// Displacements of every node of `results` in state `case_index`, by ascending node id.
std::expected<ResuTable, ResuSelectorError> resu_depla(const Results& results,
                                                       std::size_t case_index);
/// Support reactions of every node of `results` (supported or not), by ascending node id.
std::expected<ResuTable, ResuSelectorError> resu_press(const Results& results,
                                                       std::size_t case_index);
/// Internal forces at `end` of every bar of the state, by ascending bar id; N tension-positive.
std::expected<ResuTable, ResuSelectorError> resu_contr(const Results& results,
                                                       std::size_t case_index, BarEnd end);
/// DEPLA or PRESS over the listed nodes only (sorted, repeats dropped). The case index is
/// checked first, then the family, then each id in the caller's order.
std::expected<ResuTable, ResuSelectorError> lister_nodes(const Results& results,
                                                         std::size_t case_index, ResuFamily family,
                                                         std::span<const std::int64_t> nodes);
/// CONTR over the listed bars only (sorted, repeats dropped), checked like `lister_nodes`.
std::expected<ResuTable, ResuSelectorError> lister_bars(const Results& results,
                                                        std::size_t case_index, ResuFamily family,
                                                        BarEnd end,
                                                        std::span<const std::int64_t> bars);

/// Bar ids of the state's bar-force records, ascending (a repeated id stays repeated).
std::vector<std::int64_t> sorted_bar_ids(const CaseResults& state);
/// Node ids of the results' node index, ascending.
std::vector<std::int64_t> sorted_node_ids(const Results& results);

}  // namespace ksn::analysis
