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

PyStoredResults store_or_raise(std::expected<io::StoredResults, io::IoError> outcome) {
  if (!outcome) raise_io_error(outcome.error());
  return PyStoredResults{std::move(*outcome)};
}

PyStoredResults results_from_json_body(std::string text) {
  return store_or_raise(io::StoredResults::from_json(text));
}

PyStoredResults read_results_body(std::string path) {
  auto text = io::read_text_file(path);
  if (!text) raise_io_error(text.error());
  return store_or_raise(io::StoredResults::from_json(*text));
}

void store_write(const PyStoredResults& self, std::string path) {
  check_path(path);
  auto written = io::write_results_file(self.record, path);
  if (!written) raise_io_error(written.error());
}

std::expected<std::string, io::IoError> store_to_json(const PyStoredResults& self) { return self.record.to_json(); }

std::vector<std::int64_t> store_case_ids(const PyStoredResults& self) {
  std::vector<std::int64_t> ids;
  ids.reserve(self.record.cases.size());
  for (const io::CaseRecord& c : self.record.cases) ids.push_back(c.case_id);
  return ids;
}

// Only the first case record of an id is searched, and in it the first record of the node.
double store_node_disp(const PyStoredResults& self, std::int64_t case_id, std::int64_t node, std::string dof) {
  const std::size_t d = parse_dof(dof);
  for (const io::CaseRecord& c : self.record.cases) {
    if (c.case_id != case_id) continue;
    for (const io::NodeRecord& r : c.displacements) {
      if (r.node == node) return r.values[d];
    }
    break;
  }
  raise_value_error(text::format("no stored result for node {} case {}", node, case_id));
}

std::uint64_t store_schema_version(const PyStoredResults& self) { return self.record.schema_version; }

constexpr Member stored_results_members[] = {
    method<"StoredResults.write(path)", store_write>("Write to a file path."),
    method<"StoredResults.to_json()", store_to_json>("Re-serialize to a JSON string."),
    method<"StoredResults.case_ids()", store_case_ids>("The case ids present in the store."),
    method<"StoredResults.node_disp(case_id, node, dof)", store_node_disp>(
        "Displacement component (`\"dx\"..\"rz\"`) at a node in a case (by case id + node id)."),
    property<"StoredResults.schema_version", store_schema_version>("Schema version of the stored file."),
};

}  // namespace

}  // namespace ksn::py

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
