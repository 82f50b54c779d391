// Mesh documents: exact text of small documents, the structure of a solved model's VTU and
// XDMF (points, cells, displacement and end-force fields), the finiteness checks and the
// file writes.
#include "ksn/io/mesh_export.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "xml_tree.hpp"

namespace {

using ksn::analysis::BarForces;
using ksn::analysis::CaseResults;
using ksn::analysis::Results;
using ksn::io::Point3;
using ksn::io::ScalarField;
using ksn::io::VectorField;
using ksn::io::testing::XmlElement;
using ksn::io::testing::XmlParser;
namespace fs = std::filesystem;

// NaN compares unequal even to itself, so the tests that use it look at rendered text and error
// messages and never compare it as a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Ids start at 1 while mesh cells refer to points by zero-based position, so node 1 becomes point
// 0 and node 3 becomes point 2. The differing coordinates (4 along x, 3 along z) show up swapped
// axes or reordered points.
std::vector<ksn::model::Node> nodes() {
  return {{.id = 1, .pos = {0, 0, 0}}, {.id = 2, .pos = {4, 0, 0}}, {.id = 3, .pos = {4, 0, 3}}};
}

/// Bar 12 ends at a node the model lacks: it must be left out of cells and cell fields.
std::vector<ksn::model::Bar> bars() {
  // The unusable bar sits between the two good ones, so the tests see that the remaining cells
  // close up: bar 10 becomes cell 0 and bar 11 becomes cell 1.
  return {
      {.id = 10, .n1 = 1, .n2 = 2}, {.id = 12, .n1 = 3, .n2 = 99}, {.id = 11, .n1 = 2, .n2 = 3}};
}

/// Cases 1 and 2 over nodes 1 and 2 (node 3 unknown to the results); the first case holds
/// forces for bars 12 and 10 only, in that order.
Results solved() {
  CaseResults a;
  a.case_id = 1;
  // Each node takes six entries, three translations then three rotations. Node 2 starts at index
  // 6, so its displacement is 0.5, 0.25, -1.5, and the 9s are rotations that must not turn up in
  // any displacement field.
  a.u_full = {0.001, 0, -0.002, 0, 0, 0, 0.5, 0.25, -1.5, 9, 9, 9};
  a.reactions.assign(12, 0.0);
  BarForces f12;
  f12.bar = 12;
  // Bar 12 is dropped from the mesh, yet its record comes first. Matching records to cells by
  // position instead of by bar id would put this large value in the output.
  f12.f_local.fill(1e6);
  BarForces f10;
  f10.bar = 10;
  f10.length = 4;
  // The first six values belong to the origin end and the last six to the other end. The moments
  // 5, 6 and 7, 8 differ in size, so reading the wrong end changes the exported result.
  f10.f_local = {-10, 2, 3, 4, 5, 6, 10, -2, -3, -4, 7, 8};
  a.bar_forces = {f12, f10};
  // The copy carries the same bar forces under a second case id, so it is the number of force
  // fields, not their values, that shows only the first case being exported.
  CaseResults b = a;
  b.case_id = 2;
  b.u_full.assign(12, 1.0);
  const auto n = nodes();
  // The results get only the first two nodes, which matches the 12 entries of u_full at six per
  // node. Node 3 stays in the mesh but has no displacement of its own.
  return Results({a, b}, std::span(n).first(2));
}

// Values are compared as parsed doubles, so the spelling of a number does not matter here; the
// exact-text tests cover that. std::stod throws on a word that does not start with a number, which
// fails the calling test.
std::vector<double> numbers(const XmlElement& e) {
  std::vector<double> out;
  for (const auto& w : e.words()) out.push_back(std::stod(w));
  return out;
}

// Builds the mesh from model and results, renders it and parses the text back, so the checks run
// on what a reader of the file would see and not on the mesh structure.
TEST(MeshExport, VtuOfSolvedModelHasPointsCellsAndFields) {
  const auto n = nodes();
  const auto b = bars();
  const auto mesh = ksn::io::bar_mesh(n, b, solved()).value();
  const XmlElement vtk =
      XmlParser::parse(ksn::io::render_vtu(mesh.points, mesh.cells, mesh.vectors, mesh.scalars));
  EXPECT_EQ(vtk.name, "VTKFile");
  EXPECT_EQ(vtk.attr("type"), "UnstructuredGrid");
  const XmlElement& piece = vtk.only("UnstructuredGrid").only("Piece");
  // The point count follows the model's nodes, not the two nodes known to the results; the cell
  // count is 2 because bar 12 has no second node.
  EXPECT_EQ(piece.attr("NumberOfPoints"), "3");
  EXPECT_EQ(piece.attr("NumberOfCells"), "2");
  EXPECT_EQ(numbers(piece.only("Points").only("DataArray")),
            (std::vector<double>{0, 0, 0, 4, 0, 0, 4, 0, 3}));

  const auto cell_arrays = piece.only("Cells").all("DataArray");
  // The size is asserted, not just expected, because the lines after it index into the array and
  // must not run when it is shorter.
  ASSERT_EQ(cell_arrays.size(), 3u);
  EXPECT_EQ(cell_arrays[0]->attr("Name"), "connectivity");
  // Zero-based point positions, not node ids: bar 10 joins nodes 1 and 2 and gives 0 1, bar 11
  // joins nodes 2 and 3 and gives 1 2.
  EXPECT_EQ(cell_arrays[0]->words(), (std::vector<std::string>{"0", "1", "1", "2"}));
  EXPECT_EQ(cell_arrays[1]->attr("Name"), "offsets");
  // A VTK offset is the end of a cell's entries in the connectivity list. With two points per bar
  // the first cell ends at 2 and the second at 4.
  EXPECT_EQ(cell_arrays[1]->words(), (std::vector<std::string>{"2", "4"}));
  EXPECT_EQ(cell_arrays[2]->attr("Name"), "types");
  // Type 3 is VTK's code for a two-point line, given once per cell.
  EXPECT_EQ(cell_arrays[2]->words(), (std::vector<std::string>{"3", "3"}));

  const XmlElement& point_data = piece.only("PointData");
  // The first vector field is named as the active one. Displacement names carry the case id, so
  // the first case appears as 1.
  EXPECT_EQ(point_data.attr("Vectors"), "disp_case1");
  const auto disp = point_data.all("DataArray");
  ASSERT_EQ(disp.size(), 2u);
  EXPECT_EQ(disp[0]->attr("Name"), "disp_case1");
  EXPECT_EQ(disp[0]->attr("NumberOfComponents"), "3");
  // The last three zeros are node 3, which the results do not know: it is filled with zeros so
  // that the array still has one vector per point.
  EXPECT_EQ(numbers(*disp[0]), (std::vector<double>{0.001, 0, -0.002, 0.5, 0.25, -1.5, 0, 0, 0}));
  EXPECT_EQ(disp[1]->attr("Name"), "disp_case2");
  EXPECT_EQ(numbers(*disp[1]), (std::vector<double>{1, 1, 1, 1, 1, 1, 0, 0, 0}));

  const XmlElement& cell_data = piece.only("CellData");
  // Force field names carry 0 for the first case although its id is 1, unlike the displacement
  // names. Code that pairs the two kinds of field by suffix must allow for that.
  EXPECT_EQ(cell_data.attr("Scalars"), "N_case0");
  const auto forces = cell_data.all("DataArray");
  const char* names[] = {"N_case0", "Ty_case0", "Tz_case0", "Mx_case0", "My_case0", "Mz_case0"};
  // Six components for the first case only; the second case also holds forces and would make it
  // twelve if it were exported.
  ASSERT_EQ(forces.size(), 6u);
  // Bar 10 at its origin, N tension-positive: the negated origin end forces; bar 11 has no
  // record in the first case.
  const double origin_10[] = {10, -2, -3, -4, -5, -6};
  // Each array has one value per cell. For k = 0 the stored -10 of bar 10 is negated to 10, and
  // bar 11 follows with 0 as it has no record.
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(forces[k]->attr("Name"), names[k]);
    EXPECT_EQ(numbers(*forces[k]), (std::vector<double>{origin_10[k], 0.0})) << names[k];
  }
}

// Uses the same mesh as the VTU test, so both formats are held to the same points, cell order,
// names and values.
TEST(MeshExport, XdmfOfSolvedModelHasTopologyGeometryAndAttributes) {
  const auto n = nodes();
  const auto b = bars();
  const auto mesh = ksn::io::bar_mesh(n, b, solved()).value();
  const XmlElement xdmf =
      XmlParser::parse(ksn::io::render_xdmf(mesh.points, mesh.cells, mesh.vectors, mesh.scalars));
  EXPECT_EQ(xdmf.attr("Version"), "3.0");
  const XmlElement& grid = xdmf.only("Domain").only("Grid");
  const XmlElement& topology = grid.only("Topology");
  EXPECT_EQ(topology.attr("TopologyType"), "Polyline");
  EXPECT_EQ(topology.attr("NumberOfElements"), "2");
  // Dimensions are rows by columns: two cells with two point positions each. The geometry below is
  // three points by three coordinates in the same way.
  EXPECT_EQ(topology.only("DataItem").attr("Dimensions"), "2 2");
  EXPECT_EQ(topology.only("DataItem").words(), (std::vector<std::string>{"0", "1", "1", "2"}));
  const XmlElement& geometry = grid.only("Geometry").only("DataItem");
  EXPECT_EQ(geometry.attr("Dimensions"), "3 3");
  EXPECT_EQ(numbers(geometry), (std::vector<double>{0, 0, 0, 4, 0, 0, 4, 0, 3}));

  const auto attributes = grid.all("Attribute");
  // Two displacement fields, one per case, come first, then the six force components of the first
  // case. That order makes index 2 the axial force and index 7 the last moment.
  ASSERT_EQ(attributes.size(), 8u);
  EXPECT_EQ(attributes[0]->attr("Name"), "disp_case1");
  EXPECT_EQ(attributes[0]->attr("Center"), "Node");
  EXPECT_EQ(attributes[0]->only("DataItem").attr("Dimensions"), "3 3");
  EXPECT_EQ(numbers(attributes[1]->only("DataItem")),
            (std::vector<double>{1, 1, 1, 1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(attributes[2]->attr("Name"), "N_case0");
  EXPECT_EQ(attributes[2]->attr("AttributeType"), "Scalar");
  EXPECT_EQ(attributes[2]->attr("Center"), "Cell");
  // A cell scalar has a single dimension, the number of cells, where a vector field gives points
  // by components.
  EXPECT_EQ(attributes[2]->only("DataItem").attr("Dimensions"), "2");
  EXPECT_EQ(numbers(attributes[2]->only("DataItem")), (std::vector<double>{10, 0}));
  EXPECT_EQ(attributes[7]->attr("Name"), "Mz_case0");
}

TEST(MeshExport, VtuTextIsExact) {
  // The values probe number formatting: negative zero keeps its sign, 1e21 is written out as a 1
  // with 21 zeros, and 1e-7 becomes 0.0000001, so no exponent appears in the document.
  const std::vector<Point3> points = {{1, 0.5, -0.0}, {1e21, 1e-7, -2}};
  const std::vector<ksn::io::LineCell> cells = {{0, 1}};
  // The suffix -1 shows that the renderer takes the field name as given. The NaN and the infinity
  // below go through too, because rendering does not check for finite values; they are spelled NaN
  // and inf.
  const std::vector<VectorField> vectors = {{"disp_case-1", {{0.1, 0, 0}, {0, 0, kNaN}}}};
  const std::vector<ScalarField> scalars = {{"N_case0", {-3.5}}, {"Ty_case0", {kInf}}};
  // The comparison covers every blank. Index lists and scalar arrays end with a space after the
  // last value, while rows of three components do not, so a change to either join shows up here.
  EXPECT_EQ(ksn::io::render_vtu(points, cells, vectors, scalars),
            "<?xml version=\"1.0\"?>\n"
            "<!-- EFFORT cell-data sign convention: N tension-positive (internal FE); legacy "
            "RESU/LISTER output flips N to compression-positive -->\n"
            "<VTKFile type=\"UnstructuredGrid\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
            "  <UnstructuredGrid>\n"
            "    <Piece NumberOfPoints=\"2\" NumberOfCells=\"1\">\n"
            "      <Points>\n"
            "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n"
            "          1 0.5 -0\n"
            "          1000000000000000000000 0.0000001 -2\n"
            "        </DataArray>\n"
            "      </Points>\n"
            "      <Cells>\n"
            "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n"
            "          0 1 \n"
            "        </DataArray>\n"
            "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n"
            "          2 \n"
            "        </DataArray>\n"
            "        <DataArray type=\"UInt8\" Name=\"types\" format=\"ascii\">\n"
            "          3 \n"
            "        </DataArray>\n"
            "      </Cells>\n"
            "      <PointData Vectors=\"disp_case-1\">\n"
            "        <DataArray type=\"Float64\" Name=\"disp_case-1\" NumberOfComponents=\"3\" "
            "format=\"ascii\">\n"
            "          0.1 0 0\n"
            "          0 0 NaN\n"
            "        </DataArray>\n"
            "      </PointData>\n"
            "      <CellData Scalars=\"N_case0\">\n"
            "        <DataArray type=\"Float64\" Name=\"N_case0\" format=\"ascii\">\n"
            "          -3.5 \n"
            "        </DataArray>\n"
            "        <DataArray type=\"Float64\" Name=\"Ty_case0\" format=\"ascii\">\n"
            "          inf \n"
            "        </DataArray>\n"
            "      </CellData>\n"
            "    </Piece>\n"
            "  </UnstructuredGrid>\n"
            "</VTKFile>\n");
}

// Fixes the XDMF text down to its spacing, including the blank before the closing mark of the XML
// declaration, which the VTU text does not have.
TEST(MeshExport, XdmfTextIsExact) {
  const std::vector<Point3> points = {{0, 0, 0}, {2.5, 0, 0}};
  const std::vector<ksn::io::LineCell> cells = {{0, 1}};
  const std::vector<VectorField> vectors = {{"disp_case1", {{0, 0, 0}, {0, 0, -0.01}}}};
  // A whole number is written without a decimal point: 12, not 12.0.
  const std::vector<ScalarField> scalars = {{"N_case0", {12}}};
  EXPECT_EQ(
      ksn::io::render_xdmf(points, cells, vectors, scalars),
      "<?xml version=\"1.0\" ?>\n"
      "<!-- EFFORT cell-data sign convention: N tension-positive (internal FE); legacy "
      "RESU/LISTER output flips N to compression-positive -->\n"
      "<Xdmf Version=\"3.0\">\n"
      "  <Domain>\n"
      "    <Grid Name=\"kestrane\" GridType=\"Uniform\">\n"
      "      <Topology TopologyType=\"Polyline\" NumberOfElements=\"1\" NodesPerElement=\"2\">\n"
      "        <DataItem Dimensions=\"1 2\" NumberType=\"Int\" Precision=\"8\" Format=\"XML\">\n"
      "          0 1 \n"
      "        </DataItem>\n"
      "      </Topology>\n"
      "      <Geometry GeometryType=\"XYZ\">\n"
      "        <DataItem Dimensions=\"2 3\" NumberType=\"Float\" Precision=\"8\" Format=\"XML\">\n"
      "          0 0 0\n"
      "          2.5 0 0\n"
      "        </DataItem>\n"
      "      </Geometry>\n"
      "      <Attribute Name=\"disp_case1\" AttributeType=\"Vector\" Center=\"Node\">\n"
      "        <DataItem Dimensions=\"2 3\" NumberType=\"Float\" Precision=\"8\" Format=\"XML\">\n"
      "          0 0 0\n"
      "          0 0 -0.01\n"
      "        </DataItem>\n"
      "      </Attribute>\n"
      "      <Attribute Name=\"N_case0\" AttributeType=\"Scalar\" Center=\"Cell\">\n"
      "        <DataItem Dimensions=\"1\" NumberType=\"Float\" Precision=\"8\" Format=\"XML\">\n"
      "          12 \n"
      "        </DataItem>\n"
      "      </Attribute>\n"
      "    </Grid>\n"
      "  </Domain>\n"
      "</Xdmf>\n");
}

// A point cloud has no lines, so each point becomes a vertex cell of its own: two points give
// connectivity 0 1 and offsets 1 2. The text has no sign convention comment, unlike the bar-model
// documents.
TEST(MeshExport, VtpTextIsExact) {
  const std::vector<Point3> points = {{0.1, -0.2, 0}, {0.3, 0.2, 0}};
  // The first field becomes the active scalar. Large and small values are again written without an
  // exponent: -2e7 as -20000000 and 1e-3 as 0.001.
  const std::vector<ScalarField> scalars = {{"stress", {-2e7, 1.5e6}}, {"strain", {0, 1e-3}}};
  EXPECT_EQ(ksn::io::render_vtp(points, scalars),
            "<?xml version=\"1.0\"?>\n"
            "<VTKFile type=\"PolyData\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
            "  <PolyData>\n"
            "    <Piece NumberOfPoints=\"2\" NumberOfVerts=\"2\" NumberOfLines=\"0\" "
            "NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n"
            "      <Points>\n"
            "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n"
            "          0.1 -0.2 0\n"
            "          0.3 0.2 0\n"
            "        </DataArray>\n"
            "      </Points>\n"
            "      <Verts>\n"
            "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n"
            "          0 1 \n"
            "        </DataArray>\n"
            "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n"
            "          1 2 \n"
            "        </DataArray>\n"
            "      </Verts>\n"
            "      <PointData Scalars=\"stress\">\n"
            "        <DataArray type=\"Float64\" Name=\"stress\" format=\"ascii\">\n"
            "          -20000000 1500000 \n"
            "        </DataArray>\n"
            "        <DataArray type=\"Float64\" Name=\"strain\" format=\"ascii\">\n"
            "          0 0.001 \n"
            "        </DataArray>\n"
            "      </PointData>\n"
            "    </Piece>\n"
            "  </PolyData>\n"
            "</VTKFile>\n");
}

TEST(MeshExport, NoCaseAndNoBarEdgeShapes) {
  const auto n = nodes();
  const auto b = bars();
  const std::vector<ksn::model::Bar> no_bars;

  // With no cases there are no fields, and the field sections are then left out entirely instead
  // of being written empty.
  const auto empty = ksn::io::bar_mesh(n, b, Results({}, n)).value();
  const std::string vtu =
      ksn::io::render_vtu(empty.points, empty.cells, empty.vectors, empty.scalars);
  EXPECT_EQ(vtu.find("PointData"), std::string::npos);
  EXPECT_EQ(vtu.find("CellData"), std::string::npos);
  const std::string xdmf =
      ksn::io::render_xdmf(empty.points, empty.cells, empty.vectors, empty.scalars);
  EXPECT_EQ(xdmf.find("Attribute"), std::string::npos);

  // The opposite case: the results have fields but there are no cells to carry them, so the cell
  // arrays are present and empty.
  const auto barless = ksn::io::bar_mesh(n, no_bars, solved()).value();
  const std::string text =
      ksn::io::render_vtu(barless.points, barless.cells, barless.vectors, barless.scalars);
  EXPECT_NE(text.find("NumberOfCells=\"0\""), std::string::npos);
  // An empty array still gets its line, holding only the ten blanks of indentation.
  EXPECT_NE(text.find("Name=\"connectivity\" format=\"ascii\">\n          \n        </DataArray>"),
            std::string::npos);
  EXPECT_NE(text.find("Name=\"Mz_case0\" format=\"ascii\">\n          \n        </DataArray>"),
            std::string::npos);
  // The document stays well formed and keeps all six force fields, so the set of field names does
  // not depend on the model having bars.
  EXPECT_EQ(XmlParser::parse(text)
                .only("UnstructuredGrid")
                .only("Piece")
                .only("CellData")
                .all("DataArray")
                .size(),
            6u);
}

TEST(MeshExport, FieldNamesAreEscapedInAttributes) {
  const std::vector<Point3> points = {{0, 0, 0}};
  // A reader turns raw blanks in an attribute into spaces: they go as character references.
  const std::string name = "a\"b<c>&d\te\nf\rg";
  const std::vector<VectorField> vectors = {{name, {{1, 2, 3}}}};
  // One cell value is passed although no cells are; the renderer writes the field all the same, as
  // it does not compare lengths.
  const std::vector<ScalarField> scalars = {{name, {4}}};
  const std::string vtu = ksn::io::render_vtu(points, {}, vectors, scalars);
  // Tab, line feed and carriage return become &#9;, &#10; and &#13;, next to the usual entities
  // for the quote, angle brackets and ampersand.
  EXPECT_NE(vtu.find(R"(Vectors="a&quot;b&lt;c&gt;&amp;d&#9;e&#10;f&#13;g")"), std::string::npos);
  // The element is held by value because the parsed tree it comes from is a temporary that ends
  // with this statement. In the XDMF check below, all() gives pointers into the tree, so there the
  // root is kept in a variable.
  const XmlElement piece = XmlParser::parse(vtu).only("UnstructuredGrid").only("Piece");
  EXPECT_EQ(piece.only("PointData").attr("Vectors"), name);
  EXPECT_EQ(piece.only("PointData").only("DataArray").attr("Name"), name);
  EXPECT_EQ(piece.only("CellData").only("DataArray").attr("Name"), name);
  const auto xdmf = XmlParser::parse(ksn::io::render_xdmf(points, {}, vectors, scalars));
  for (const auto* a : xdmf.only("Domain").only("Grid").all("Attribute"))
    EXPECT_EQ(a->attr("Name"), name);
  const auto vtp = XmlParser::parse(ksn::io::render_vtp(points, scalars));
  EXPECT_EQ(vtp.only("PolyData").only("Piece").only("PointData").attr("Scalars"), name);
}

TEST(MeshExport, NamesNoXmlDocumentCanHoldAreRefusedByName) {
  const std::vector<Point3> one = {{0, 0, 0}};
  // Each message names the first offending character and spells unprintable ones as escapes. The
  // literal "temp\x1b" "C" is split because C is a hex digit and would join the escape, and the
  // name with a null byte needs its explicit length. The last name is the byte pattern of a
  // surrogate, which UTF-8 does not allow, so it is reported as a byte and not as a character.
  const struct {
    std::string name;
    const char* message;
  } cases[] = {
      {"temp\x1b" "C", "scalar field 'temp\\u{1b}C' is named with U+001B, which an XML document cannot hold"},
      {std::string("a\0b", 3), "scalar field 'a\\0b' is named with U+0000, which an XML document cannot hold"},
      {"\x0b", "scalar field '\\u{b}' is named with U+000B, which an XML document cannot hold"},
      {"x\xEF\xBF\xBE", "scalar field 'x\\u{fffe}' is named with U+FFFE, which an XML document cannot hold"},
      {"\xEF\xBF\xBF\x01", "scalar field '\\u{ffff}\\u{1}' is named with U+FFFF, which an XML document cannot hold"},
      {"bad\xFF", "scalar field 'bad\\xFF' is named with the byte 0xFF, which is not UTF-8"},
      {"\xED\xA0\x80", "scalar field '\\xED\\xA0\\x80' is named with the byte 0xED, which is not UTF-8"},
  };
  const std::string vtp = (fs::temp_directory_path() / "ksn_mesh_unwritable_name.vtp").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The first field holds a tab and U+FFFD, both allowed in XML, so the check must pass over it
    // and report the second field.
    const std::vector<ScalarField> scalars = {{"fine \t\xEF\xBF\xBD", {1}}, {c.name, {2}}};
    EXPECT_EQ(ksn::io::check_field_names({}, scalars, "scalar"), c.message);
    const auto written = ksn::io::write_vtp_file(vtp, one, scalars);
    // error() may only be called on a failed result, so the test stops here if the write went
    // through.
    ASSERT_FALSE(written.has_value());
    // The writer reports the same text as the check, with the error kind put in front.
    EXPECT_EQ(written.error().message(), std::string("model error: ") + c.message);
    // The refusal must come before the file is created, not after a partial write.
    EXPECT_FALSE(fs::exists(vtp));
    // Unchecked, the renderer still writes a document a reader takes, the character replaced.
    const auto doc = XmlParser::parse(ksn::io::render_vtp(one, scalars));
    EXPECT_EQ(doc.only("PolyData").only("Piece").only("PointData").all("DataArray").size(), 2u);
  }
  // The bar-model writers check the names of both kinds of field.
  const std::vector<VectorField> vectors = {{"disp\x07", {{0, 0, 0}}}};
  EXPECT_EQ(ksn::io::check_export_fields(one, vectors, {}),
            "vector field 'disp\\u{7}' is named with U+0007, which an XML document cannot hold");
  // The name is refused even though the field has no values, so the name check does not depend on
  // the data.
  const std::vector<ScalarField> cells = {{"N\x1f", {}}};
  EXPECT_EQ(ksn::io::check_export_fields(one, {}, cells),
            "cell field 'N\\u{1f}' is named with U+001F, which an XML document cannot hold");
}

TEST(MeshExport, CheckNamesTheFirstNonFiniteValue) {
  const std::vector<Point3> good = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}, {1, 0, 0}};
  // The check goes through points, then vector fields, then cell fields, and stops at the first
  // hit: the first row also has a NaN in its vector field, and the third one in its cell field,
  // yet only the earlier problem is named. Point numbers are zero-based. Messages write numbers as
  // 1.0 or 1e16, unlike the documents, which use no exponent.
  const struct {
    std::vector<Point3> points;
    std::vector<VectorField> vectors;
    std::vector<ScalarField> scalars;
    const char* message;
  } cases[] = {
      {{{0, 0, 0}, {1, 2, 3}, {4, 5, 6}, {1, kNaN, 0}},
       {{"v", {{kNaN, 0, 0}}}},
       {},
       "point 3 has a non-finite coordinate [1.0, NaN, 0.0]"},
      {{{1e16, -kInf, 1.5e-7}}, {}, {}, "point 0 has a non-finite coordinate [1e16, -inf, 1.5e-7]"},
      {good,
       {{"disp_case1", {{0, 0, 0}}}, {"disp_case2", {{0, kInf, 0}}}},
       {{"N_case0", {kNaN}}},
       "vector field 'disp_case2' has a non-finite value"},
      {good,
       {{"disp_case1", {{0, 0, 0}}}},
       {{"N_case0", {1}}, {"Ty_case0", {2, -kInf}}},
       "cell field 'Ty_case0' has a non-finite value"},
  };
  // The vector fields here hold fewer values than there are points, and the check still reports
  // only the non-finite value; it does not compare lengths.
  for (const auto& c : cases)
    EXPECT_EQ(ksn::io::check_export_fields(c.points, c.vectors, c.scalars), c.message);
  // An empty optional means there is nothing to report.
  EXPECT_EQ(ksn::io::check_export_fields(good, {}, {}), std::nullopt);
}

// Binary mode keeps line ends as they are on disk, so the comparison is byte for byte. A file that
// cannot be opened reads as an empty string, which does not match a rendered document.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test an empty folder of its own. GoogleTest builds a new fixture object per test, so
// the folder name is worked out afresh each time, before SetUp runs.
class MeshFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears anything left under the same name; removing a path that does not exist is not an
    // error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Names are sorted because directory iteration has no fixed order. Every entry counts, so a
  // leftover temporary file or an unexpected folder would show up as well.
  std::vector<fs::path> listing() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  // One folder per test and run: tests may run in parallel processes.
  fs::path dir_ =
      fs::temp_directory_path() /
      ("ksn_mesh_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
       "_" + std::to_string(std::random_device{}()));
};

// The writers must store exactly what the renderers return for the same mesh, which ties the files
// to the exact-text tests above.
TEST_F(MeshFiles, WritesTheRenderedDocuments) {
  const auto n = nodes();
  const auto b = bars();
  const Results r = solved();
  const auto mesh = ksn::io::bar_mesh(n, b, r).value();
  ASSERT_TRUE(ksn::io::write_vtu_file(n, b, r, (dir_ / "m.vtu").string()).has_value());
  EXPECT_EQ(slurp(dir_ / "m.vtu"),
            ksn::io::render_vtu(mesh.points, mesh.cells, mesh.vectors, mesh.scalars));
  ASSERT_TRUE(ksn::io::write_xdmf_file(n, b, r, (dir_ / "m.xdmf").string()).has_value());
  EXPECT_EQ(slurp(dir_ / "m.xdmf"),
            ksn::io::render_xdmf(mesh.points, mesh.cells, mesh.vectors, mesh.scalars));
  // Three values for the three mesh points; a field of another length is refused by the writer.
  const std::vector<ScalarField> s = {{"s", {1, 2, 3}}};
  ASSERT_TRUE(ksn::io::write_vtp_file((dir_ / "p.vtp").string(), mesh.points, s).has_value());
  EXPECT_EQ(slurp(dir_ / "p.vtp"), ksn::io::render_vtp(mesh.points, s));
  // The full listing shows that nothing but the three requested files remains in the folder.
  EXPECT_EQ(listing(), (std::vector<fs::path>{"m.vtu", "m.xdmf", "p.vtp"}));
}

TEST_F(MeshFiles, RefusedDocumentsAndWritesLeaveNoFile) {
  const auto n = nodes();
  const auto b = bars();
  // A changeable copy is spoiled with one NaN; solved() can be called again later for intact
  // results.
  Results r = solved();
  r.cases[0].u_full[1] = kNaN;  // node 1, dy, case id 1
  const std::string vtu = (dir_ / "m.vtu").string();
  EXPECT_EQ(ksn::io::write_vtu_file(n, b, r, vtu).error().message(),
            "model error: vector field 'disp_case1' has a non-finite value");
  EXPECT_EQ(ksn::io::write_xdmf_file(n, b, r, (dir_ / "m.xdmf").string()).error().message(),
            "model error: vector field 'disp_case1' has a non-finite value");
  // The document function applies the same check as the file writers and returns the same error,
  // without touching the disk.
  EXPECT_EQ(ksn::io::vtu_document(n, b, r).error().message(),
            "model error: vector field 'disp_case1' has a non-finite value");
  // The unchecked renderer still writes the value, and the text for a look at the state shows it.
  const auto mesh = ksn::io::bar_mesh(n, b, r).value();
  EXPECT_NE(ksn::io::render_vtu(mesh.points, mesh.cells, mesh.vectors, mesh.scalars).find("NaN"),
            std::string::npos);
  EXPECT_EQ(ksn::io::vtu_text(n, b, r).value(), ksn::io::render_vtu(mesh.points, mesh.cells, mesh.vectors,
                                                                     mesh.scalars));

  const std::vector<Point3> two = {{0, 0, 0}, {1, 0, 0}};
  const std::string vtp = (dir_ / "p.vtp").string();
  const std::vector<ScalarField> long_field = {{"sig", {1, 2, 3}}};
  // The first field is finite, so the message must name the second one.
  const std::vector<ScalarField> nan_field = {{"ok", {1, 2}}, {"sig", {1, kNaN}}};
  const std::vector<Point3> bad_point = {{0, 0, 0}, {kInf, 0, 0}};
  const struct {
    std::vector<Point3> points;
    std::vector<ScalarField> fields;
    std::string message;
  } clouds[] = {
      {two, long_field, "model error: scalar field 'sig' has 3 values but there are 2 points"},
      {two, nan_field, "model error: scalar field 'sig' has a non-finite value"},
      {bad_point, {}, "model error: point 1 has a non-finite coordinate [inf, 0.0, 0.0]"},
  };
  // Writing a cloud and building its document must refuse the same input with the same message.
  for (const auto& c : clouds) {
    EXPECT_EQ(ksn::io::write_vtp_file(vtp, c.points, c.fields).error().message(), c.message);
    EXPECT_EQ(ksn::io::vtp_document(c.points, c.fields).error().message(), c.message);
  }
  // The text of a cloud shows its non-finite values; only a field of another length is refused.
  EXPECT_EQ(ksn::io::vtp_text(two, long_field).error().message(), clouds[0].message);
  EXPECT_EQ(ksn::io::vtp_text(two, nan_field).value(), ksn::io::render_vtp(two, nan_field));
  EXPECT_EQ(ksn::io::vtp_text(bad_point, {}).value(), ksn::io::render_vtp(bad_point, {}));
  // Checked before the failing write below, so that a file left by a refused document is not
  // mistaken for one left by that write.
  EXPECT_TRUE(listing().empty());

  // Intact results are used here because r would be refused for its NaN before any file is opened.
  // The folder "missing" is never created, so opening the file fails, and that failure carries the
  // "read error: " prefix even though it is a write.
  const auto failed =
      ksn::io::write_vtu_file(n, b, solved(), (dir_ / "missing" / "m.vtu").string());
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message().starts_with("read error: ")) << failed.error().message();
  // The writer must not have created the absent parent folder either, as it would appear in the
  // listing.
  EXPECT_TRUE(listing().empty());
}

}  // namespace
