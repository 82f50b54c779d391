// VTK XML PolyData document of section fibre points: one vertex cell per point and the
// scalar fields as point data.
#include "ksn/io/mesh_export.hpp"
#include "mesh_text.hpp"

namespace ksn::io {

std::string render_vtp(std::span<const Point3> points, std::span<const ScalarField> scalars) {
  using namespace mesh;
  std::string out;
  out.reserve(512 + 48 * points.size());
  out += "<?xml version=\"1.0\"?>\n";
  out += "<VTKFile type=\"PolyData\" version=\"0.1\" byte_order=\"LittleEndian\">\n";
  out += "  <PolyData>\n";
  out += "    <Piece NumberOfPoints=\"";
  append_count(out, points.size());
  out += "\" NumberOfVerts=\"";
  append_count(out, points.size());
  out += "\" NumberOfLines=\"0\" NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n";

  out += "      <Points>\n";
  out += "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n";
  append_vector_lines(out, points);
  out += "        </DataArray>\n      </Points>\n";

  out += "      <Verts>\n";
  out += "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n          ";
  for (std::size_t i = 0; i < points.size(); ++i) {
    append_count(out, i);
    out += ' ';
  }
  out += "\n        </DataArray>\n";
  out += "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n          ";
  for (std::size_t i = 1; i <= points.size(); ++i) {
    append_count(out, i);
    out += ' ';
  }
  out += "\n        </DataArray>\n      </Verts>\n";

  append_scalar_block(out, "PointData", scalars);
  out += "    </Piece>\n  </PolyData>\n</VTKFile>\n";
  return out;
}

}  // namespace ksn::io
