// Mesh exports for a viewer: the bar model with its static results as VTU or XDMF (`Model`
// methods), and fibre-point clouds with per-point scalars as VTP (module functions).
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "api/file_args.hpp"
#include "api/model_methods.hpp"
#include "api/point_scalar.hpp"
#include "ksn/io/mesh_export.hpp"

namespace ksn::py {

namespace {

// Turns a failed write into a Python exception; a successful one carries no value and passes
// silently.
void raise_if_failed(const std::expected<void, io::IoError>& outcome) {
  if (!outcome) raise_io_error(outcome.error());
}

// The counterpart of `raise_if_failed` for calls that yield text. `raise_io_error` does not
// return, so the text is moved out only when there is one.
std::string document_or_raise(std::expected<std::string, io::IoError> document) {
  if (!document) raise_io_error(document.error());
  return std::move(*document);
}

// Gathers the fields held by the Python `PointScalar` objects into the plain list the writers
// take. They are copied, as the objects still belong to the script, and their order is kept.
// Lengths are not compared with the point count here; the writer does that.
std::vector<io::ScalarField> scalar_fields(const std::vector<Shared<PyPointScalar>>& scalars) {
  std::vector<io::ScalarField> fields;
  fields.reserve(scalars.size());
  for (const Shared<PyPointScalar>& s : scalars) fields.push_back(s->field);
  return fields;
}

// The path is checked first, before the fields are copied and the file is written.
void write_vtp_body(std::string path, std::vector<io::Point3> points, std::vector<Shared<PyPointScalar>> scalars) {
  check_path(path);
  raise_if_failed(io::write_vtp_file(path, points, scalar_fields(scalars)));
}

// The text shows a faulty cloud as it is (NaN, inf); a document no reader could open is refused
// as `write_vtp` refuses it.
std::string vtp_string_body(std::vector<io::Point3> points, std::vector<Shared<PyPointScalar>> scalars) {
  return document_or_raise(io::vtp_text(points, scalar_fields(scalars)));
}

}  // namespace

namespace model_api {

// Passes the nodes and bars of the model together with the results to the writer. `results` should
// come from this same model, as nothing here compares the two.
void write_vtu(const PyModel& self, const PyResults& results, std::string path) {
  check_path(path);
  raise_if_failed(io::write_vtu_file(self.record.nodes, self.record.bars, results.record, path));
}

// Takes the same data as `write_vtu` but returns the document as text, so no path is involved.
std::string vtu_string(const PyModel& self, const PyResults& results) {
  return document_or_raise(io::vtu_text(self.record.nodes, self.record.bars, results.record));
}

// Works as `write_vtu` does, with the same path check and the same error handling; only the format
// differs.
void write_xdmf(const PyModel& self, const PyResults& results, std::string path) {
  check_path(path);
  raise_if_failed(io::write_xdmf_file(self.record.nodes, self.record.bars, results.record, path));
}

}  // namespace model_api

}  // namespace ksn::py

// Only the two point-cloud functions are registered here, since they need no model.
KSN_PY_FUNCTION(write_vtp) = ksn::py::function<"write_vtp(path, points, scalars)", ksn::py::write_vtp_body>(
    "Write a fibre-section `.vtp` PolyData file (see `vtp_string`). Rejects a non-finite coordinate or\n"
    "scalar, a field name an XML document cannot carry, and any scalar field whose length differs from\n"
    "the point count (`IoError` → `ValueError`).");

KSN_PY_FUNCTION(vtp_string) = ksn::py::function<"vtp_string(points, scalars)", ksn::py::vtp_string_body>(
    "Render a fibre-section `.vtp` PolyData document (string). `points` are the fibre germ coordinates\n"
    "`(x, y, z)` (z = 0 for a planar section); each becomes a `VTK_VERTEX` so ParaView renders it\n"
    "directly. `scalars` are the per-fibre `PointScalar` fields. Mirrors `Model.vtu_string`. Non-finite\n"
    "numbers are written as they are (NaN, inf); refused as `write_vtp` refuses, with the same texts\n"
    "(`ValueError`): a field whose length differs from the point count, a field name holding a character\n"
    "an XML document cannot carry (a control character other than tab, line feed and carriage return,\n"
    "U+FFFE, U+FFFF).");
