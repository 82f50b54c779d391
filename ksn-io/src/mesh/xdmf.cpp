// XDMF 3.0 document of a bar model: a uniform polyline grid with inline XML data items.
// Every data item states its type and size: a reader takes an item without them as 4-byte
// floats, which would round the shortest round-trip texts written here.
#include "ksn/io/mesh_export.hpp"
#include "mesh_text.hpp"

namespace ksn::io {

std::string render_xdmf(std::span<const Point3> points, std::span<const LineCell> cells,
                        std::span<const VectorField> vectors,
                        std::span<const ScalarField> scalars) {
  using namespace mesh;
  std::string out;
  out.reserve(1024 + 48 * points.size());
  out += "<?xml version=\"1.0\" ?>\n";
  append_sign_comment(out);
  out += "<Xdmf Version=\"3.0\">\n";
  out += "  <Domain>\n";
  out += "    <Grid Name=\"kestrane\" GridType=\"Uniform\">\n";

  out += "      <Topology TopologyType=\"Polyline\" NumberOfElements=\"";
  append_count(out, cells.size());
  out += "\" NodesPerElement=\"2\">\n";
  out += "        <DataItem Dimensions=\"";
  append_count(out, cells.size());
  out += " 2\" NumberType=\"Int\" Precision=\"8\" Format=\"XML\">\n          ";
  for (const LineCell& c : cells) {
    append_count(out, c[0]);
    out += ' ';
    append_count(out, c[1]);
    out += ' ';
  }
  out += "\n        </DataItem>\n      </Topology>\n";

  out += "      <Geometry GeometryType=\"XYZ\">\n";
  out += "        <DataItem Dimensions=\"";
  append_count(out, points.size());
  out += " 3\" NumberType=\"Float\" Precision=\"8\" Format=\"XML\">\n";
  append_vector_lines(out, points);
  out += "        </DataItem>\n      </Geometry>\n";

  const std::vector<std::string> vector_names = unique_field_names(vectors);
  const std::vector<std::string> scalar_names = unique_field_names(scalars);
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const VectorField& f = vectors[i];
    out += "      <Attribute Name=\"";
    append_attribute(out, vector_names[i]);
    out += "\" AttributeType=\"Vector\" Center=\"Node\">\n";
    out += "        <DataItem Dimensions=\"";
    append_count(out, f.values.size());
    out += " 3\" NumberType=\"Float\" Precision=\"8\" Format=\"XML\">\n";
    append_vector_lines(out, f.values);
    out += "        </DataItem>\n      </Attribute>\n";
  }
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    const ScalarField& f = scalars[i];
    out += "      <Attribute Name=\"";
    append_attribute(out, scalar_names[i]);
    out += "\" AttributeType=\"Scalar\" Center=\"Cell\">\n";
    out += "        <DataItem Dimensions=\"";
    append_count(out, f.values.size());
    out += "\" NumberType=\"Float\" Precision=\"8\" Format=\"XML\">\n";
    append_value_row(out, f.values);
    out += "\n        </DataItem>\n      </Attribute>\n";
  }
  out += "    </Grid>\n  </Domain>\n</Xdmf>\n";
  return out;
}

}  // namespace ksn::io
