// VTK XML UnstructuredGrid document of a bar model: points, two-node line cells,
// displacement vectors as point data and end forces as cell data.
#include "ksn/io/mesh_export.hpp"
#include "mesh_text.hpp"

namespace ksn::io {

std::string render_vtu(std::span<const Point3> points, std::span<const LineCell> cells,
                       std::span<const VectorField> vectors, std::span<const ScalarField> scalars) {
  using namespace mesh;
  std::string out;
  out.reserve(1024 + 64 * points.size());
  out += "<?xml version=\"1.0\"?>\n";
  append_sign_comment(out);
  out += "<VTKFile type=\"UnstructuredGrid\" version=\"0.1\" byte_order=\"LittleEndian\">\n";
  out += "  <UnstructuredGrid>\n";
  out += "    <Piece NumberOfPoints=\"";
  append_count(out, points.size());
  out += "\" NumberOfCells=\"";
  append_count(out, cells.size());
  out += "\">\n";

  out += "      <Points>\n";
  out += "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n";
  append_vector_lines(out, points);
  out += "        </DataArray>\n      </Points>\n";

  out += "      <Cells>\n";
  out += "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n          ";
  for (const LineCell& c : cells) {
    append_count(out, c[0]);
    out += ' ';
    append_count(out, c[1]);
    out += ' ';
  }
  out += "\n        </DataArray>\n";
  out += "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n          ";
  for (std::size_t i = 1; i <= cells.size(); ++i) {
    append_count(out, 2 * i);
    out += ' ';
  }
  out += "\n        </DataArray>\n";
  out += "        <DataArray type=\"UInt8\" Name=\"types\" format=\"ascii\">\n          ";
  for (std::size_t i = 0; i < cells.size(); ++i) out += "3 ";  // VTK_LINE
  out += "\n        </DataArray>\n      </Cells>\n";

  const std::vector<std::string> vector_names = unique_field_names(vectors);
  if (!vectors.empty()) {
    out += "      <PointData Vectors=\"";
    append_attribute(out, vector_names.front());
    out += "\">\n";
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      out += "        <DataArray type=\"Float64\" Name=\"";
      append_attribute(out, vector_names[i]);
      out += "\" NumberOfComponents=\"3\" format=\"ascii\">\n";
      append_vector_lines(out, vectors[i].values);
      out += "        </DataArray>\n";
    }
    out += "      </PointData>\n";
  }
  append_scalar_block(out, "CellData", scalars);
  out += "    </Piece>\n  </UnstructuredGrid>\n</VTKFile>\n";
  return out;
}

}  // namespace ksn::io
