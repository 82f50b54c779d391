// The Python `ResuTable` class: read-only view of a presentation table made by `Results`.
#include "api/resu_table.hpp"

#include <string>
#include <tuple>
#include <vector>

#include "core/declare.hpp"

namespace ksn::py {

namespace {

using TableRow = std::tuple<std::string, std::vector<double>>;

std::string table_keyword(const PyResuTable& self) {
  return std::string(analysis::family_text(self.record.keyword));
}

std::vector<std::string> table_columns(const PyResuTable& self) { return self.record.columns; }

std::vector<TableRow> table_rows(const PyResuTable& self) {
  std::vector<TableRow> rows;
  rows.reserve(self.record.rows.size());
  for (const analysis::ResuRow& row : self.record.rows) rows.emplace_back(row.entity, row.values);
  return rows;
}

std::string table_render(const PyResuTable& self) { return self.record.render(); }

constexpr Member table_members[] = {
    method<"ResuTable.keyword()", table_keyword>(
        "The RESU keyword this table presents (`\"DEPLA\"`/`\"CONTR\"`/`\"CONTRG\"`/`\"PRESS\"`)."),
    method<"ResuTable.columns()", table_columns>(
        "The column labels (component / DOF / fibre headers), in fixed order."),
    method<"ResuTable.rows()", table_rows>(
        "The rows as `(entity, [values...])` pairs, in canonical ascending-id order."),
    method<"ResuTable.render()", table_render>(
        "The byte-stable plain-text render of the table (title + header + one row per entity). Values are\n"
        "right-aligned in 16-byte columns; a column holding a longer text widens to one byte more than its\n"
        "longest, so every value stays under its header."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(ResuTable) = ksn::py::class_def<ksn::py::PyResuTable>({
    .name = "ResuTable",
    .doc = "A RESU / LISTER presentation table (`kestrane.ResuTable`) — see `Results.table` / "
           "`Results.contrg_table`.\n"
           "Lossless view over the solved results; `render()` is byte-identical on a re-run.",
    .members = ksn::py::table_members,
    .str = ksn::py::text_slot<ksn::py::table_render>(),
});
