// The Python `StoredResults` class, a read-only view of a JSON results store, and the module
// functions that read one from a text or a file.
#include "api/stored_results.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/file_args.hpp"
#include "api/keywords.hpp"
#include "core/declare.hpp"
#include "ksn/io/text_file.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

// Common last step of both readers. `raise_io_error` has to leave the function by raising, since
// the next line dereferences the outcome without another test. The outcome is taken by value so
// that the store can be moved into the payload instead of copied.
PyStoredResults store_or_raise(std::expected<io::StoredResults, io::IoError> outcome) {
  if (!outcome) raise_io_error(outcome.error());
  return PyStoredResults{std::move(*outcome)};
}

PyStoredResults results_from_json_body(std::string text) {
  return store_or_raise(io::StoredResults::from_json(text));
}

// Two steps can fail, reading the file and parsing its text, and both errors are raised through
// `raise_io_error`. Once the text is in memory the path is the same as for `results_from_json`.
PyStoredResults read_results_body(std::string path) {
  auto text = io::read_text_file(path);
  if (!text) raise_io_error(text.error());
  return store_or_raise(io::StoredResults::from_json(*text));
}

void store_write(const PyStoredResults& self, std::string path) {
  // Comes before the write, so that a refused path never reaches the file system.
  check_path(path);
  auto written = io::write_results_file(self.record, path);
  if (!written) raise_io_error(written.error());
}

// Returns the error as a value instead of raising it here as `store_write` does; turning it into a
// Python exception is left to the binding.
std::expected<std::string, io::IoError> store_to_json(const PyStoredResults& self) { return self.record.to_json(); }

// The index of an entry in this list is the `position` that `store_node_disp_at` expects. Ids 1,
// -1, -1 come back as three entries, and position 2 reads the second of the two cases stored under
// -1; removing repeats would break that match.
std::vector<std::int64_t> store_case_ids(const PyStoredResults& self) {
  std::vector<std::int64_t> ids;
  ids.reserve(self.record.cases.size());
  for (const io::CaseRecord& c : self.record.cases) ids.push_back(c.case_id);
  return ids;
}

// The displacement of `node` in one stored case. A node with several records there is refused,
// as the first of them need not be the one meant.
double case_node_disp(const io::CaseRecord& c, std::int64_t node, std::size_t dof, const std::string& which) {
  // The loop goes through all records instead of stopping at the first match, because the count is
  // needed to detect a node stored twice. `found` keeps the first match, which is the only one
  // whenever the function gets as far as returning.
  const io::NodeRecord* found = nullptr;
  std::size_t records = 0;
  for (const io::NodeRecord& r : c.displacements) {
    if (r.node != node) continue;
    if (found == nullptr) found = &r;
    ++records;
  }
  // `which` is the caller's wording for the case, so the text reads "no stored result for node 7
  // case 3" or "no stored result for node 7 at case position 3".
  if (found == nullptr) raise_value_error(text::format("no stored result for node {} {}", node, which));
  if (records > 1) {
    raise_value_error(text::format("node {} has {} displacement records {}; the store does not say which to read",
                                   node, records, which));
  }
  // `dof` is not checked here: both callers get it from `parse_dof`, and a new caller must do the
  // same.
  return found->values[dof];
}

// Every synthesised state (an envelope's bounds, a staged run's states) is stored under -1, so
// an id can name several cases: such a read is refused, never answered with the first case.
double store_node_disp(const PyStoredResults& self, std::int64_t case_id, std::int64_t node, std::string dof) {
  // Parsed before any search, so a wrong DOF word is reported even when the case or the node does
  // not exist either.
  const std::size_t d = parse_dof(dof);
  // Collects every position that carries the id. With stored ids 1, -1, -1, asking for 1 gives
  // position 0 and a result, while asking for -1 gives positions 1 and 2 and a refusal that lists
  // "1, 2".
  std::vector<std::size_t> positions;
  for (std::size_t p = 0; p < self.record.cases.size(); ++p) {
    if (self.record.cases[p].case_id == case_id) positions.push_back(p);
  }
  const std::string which = text::format("case {}", case_id);
  // An unknown case id gets the same text as a node that is absent from a known case.
  if (positions.empty()) raise_value_error(text::format("no stored result for node {} {}", node, which));
  if (positions.size() > 1) {
    std::string listed;
    for (const std::size_t p : positions) listed += (listed.empty() ? "" : ", ") + text::format("{}", p);
    raise_value_error(text::format(
        "case id {} is shared by {} stored cases (positions {}): read one by its position with node_disp_at",
        case_id, positions.size(), listed));
  }
  // Exactly one position is left at this point, so `front()` is valid and unambiguous.
  return case_node_disp(self.record.cases[positions.front()], node, d, which);
}

double store_node_disp_at(const PyStoredResults& self, std::uint64_t position, std::int64_t node, std::string dof) {
  const std::size_t d = parse_dof(dof);
  const std::size_t count = self.record.cases.size();
  // `position` is unsigned, so this one comparison covers the whole range. A store of 3 cases
  // accepts 0 to 2; an empty store refuses every position, 0 included.
  if (position >= count) {
    raise_value_error(text::format("case position {} out of range: the store holds {} cases", position, count));
  }
  return case_node_disp(self.record.cases[position], node, d, text::format("at case position {}", position));
}

std::uint64_t store_schema_version(const PyStoredResults& self) { return self.record.schema_version; }

constexpr Member stored_results_members[] = {
    method<"StoredResults.write(path)", store_write>("Write to a file path."),
    method<"StoredResults.to_json()", store_to_json>("Re-serialize to a JSON string."),
    method<"StoredResults.case_ids()", store_case_ids>(
        "The case id of every stored case, in the order of the file (one entry per case, repeats kept)."),
    method<"StoredResults.node_disp(case_id, node, dof)", store_node_disp>(
        "Displacement component (`\"dx\"..\"rz\"`) at a node in a case (by case id + node id), in global axes\n"
        "as `Results.node_disp` reads it (a turned support frame too).\n\n"
        "Every synthesised state (a combination, the two bounds of an envelope, the states of a staged run)\n"
        "is stored under the id -1, so an id that several cases share is refused, naming their positions:\n"
        "read those with `node_disp_at`. A node with several displacement records in the case is refused too."),
    method<"StoredResults.node_disp_at(position, node, dof)", store_node_disp_at>(
        "Displacement component (`\"dx\"..\"rz\"`) at a node in the case at `position` (0-based, the order of\n"
        "`case_ids()` and of the file), whatever its id: every stored case can be read this way. Global axes,\n"
        "as `node_disp`."),
    property<"StoredResults.schema_version", store_schema_version>("Schema version of the stored file."),
};

}  // namespace

}  // namespace ksn::py

// No constructor and no setters are listed: a store comes from `results_from_json` or
// `read_results`, and its methods take it as const.
KSN_PY_CLASS(StoredResults) = ksn::py::class_def<ksn::py::PyStoredResults>({
    .name = "StoredResults",
    .doc = "A persisted static-results set (`kestrane.StoredResults`) — read back from JSON via\n"
           "`results_from_json`; write one with `Model.results_to_json`.",
    .members = ksn::py::stored_results_members,
});

KSN_PY_FUNCTION(results_from_json) = ksn::py::function<"results_from_json(text)", ksn::py::results_from_json_body>(
    "Read a `StoredResults` set back from a JSON string.");

KSN_PY_FUNCTION(read_results) = ksn::py::function<"read_results(path)", ksn::py::read_results_body>(
    "Read a `StoredResults` set back from a JSON file path.");
