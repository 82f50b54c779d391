// Mesh documents for a mesh viewer: a solved bar model as VTK XML UnstructuredGrid (.vtu)
// or XDMF 3.0, and section fibre points as VTK XML PolyData (.vtp). Every value is inline
// decimal text, so the same inputs give the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ksn/analysis/results.hpp"
#include "ksn/io/io_error.hpp"
#include "ksn/model/records.hpp"

namespace ksn::io {

using Point3 = std::array<double, 3>;
/// A two-node line cell: zero-based indices of its first and second point.
using LineCell = std::array<std::size_t, 2>;

/// One three-component value per point.
struct VectorField {
  std::string name;
  std::vector<Point3> values;
};

/// One value per cell (VTU, XDMF) or per point (VTP).
struct ScalarField {
  std::string name;
  std::vector<double> values;
};

/// The mesh and fields of a solved bar model.
struct BarMesh {
  /// Every model node in creation order.
  std::vector<Point3> points;
  /// Every bar whose two end nodes are model nodes, in model order.
  std::vector<LineCell> cells;
  /// "disp_case{id}" per state: dx, dy, dz of each point (0 where the results hold none).
  std::vector<VectorField> vectors;
  /// When there is a state: "N_case0" .. "Mz_case0", the internal forces of each cell's bar
  /// at its origin in the first state (0 where that state has no record for the bar).
  std::vector<ScalarField> scalars;
};

/// Builds the mesh and fields of `results` over the model's nodes and bars. Refused (a Model
/// error naming the node or bar that differs in both models) when the results were computed
/// on a model whose nodes or bars are not those of `nodes` and `bars`.
std::expected<BarMesh, IoError> bar_mesh(std::span<const model::Node> nodes,
                                         std::span<const model::Bar> bars,
                                         const analysis::Results& results);

/// The first non-finite point, then the first field name `check_field_names` refuses (scalar
/// fields of kind "cell"), then the first non-finite value among vector fields and scalar
/// fields, as a message; nothing when all pass.
std::optional<std::string> check_export_fields(std::span<const Point3> points,
                                               std::span<const VectorField> vectors,
                                               std::span<const ScalarField> scalars);

/// The first field whose name holds a character an XML 1.0 document cannot carry (a control
/// character other than tab, line feed and carriage return, U+FFFE, U+FFFF) or bytes that are
/// not UTF-8, as a message naming the field ("{kind} field '{name}' is named with U+001B,
/// which an XML document cannot hold", the name's such characters escaped as "\u{1b}"; the
/// vector fields are of kind "vector", the scalar ones of `scalar_kind`); nothing when every
/// name can be written. The file writers refuse such names, as `check_export_fields` does.
std::optional<std::string> check_field_names(std::span<const VectorField> vectors,
                                             std::span<const ScalarField> scalars,
                                             std::string_view scalar_kind);

/// VTU document text, unchecked (`vtu_document` checks first). Non-finite values are written
/// "NaN", "inf", "-inf"; field names are
/// escaped as XML attribute values ("&amp;", "&lt;", "&gt;", "&quot;", and "&#9;", "&#10;",
/// "&#13;" for the blanks a reader would otherwise normalise), so ordinary names appear
/// unchanged and no name can break the document; a character XML does not allow is written
/// U+FFFD (`check_field_names` refuses it first). The same holds for XDMF and VTP.
std::string render_vtu(std::span<const Point3> points, std::span<const LineCell> cells,
                       std::span<const VectorField> vectors, std::span<const ScalarField> scalars);
/// XDMF 3.0 document text, values inline.
std::string render_xdmf(std::span<const Point3> points, std::span<const LineCell> cells,
                        std::span<const VectorField> vectors, std::span<const ScalarField> scalars);
/// VTP document text: one vertex per point, scalar fields as point data.
std::string render_vtp(std::span<const Point3> points, std::span<const ScalarField> scalars);

/// The VTU document of `results` over the model, checked as `write_vtu_file` checks it: a
/// non-finite value or a name `check_field_names` refuses is a Model error, never written.
std::expected<std::string, IoError> vtu_document(std::span<const model::Node> nodes,
                                                 std::span<const model::Bar> bars,
                                                 const analysis::Results& results);
/// The VTP document of a point cloud, checked as `write_vtp_file` checks it.
std::expected<std::string, IoError> vtp_document(std::span<const Point3> points,
                                                 std::span<const ScalarField> scalars);

/// The VTU document of `results` over the model as it stands, non-finite values written "NaN",
/// "inf", "-inf" for a look at a faulty state: refused only where no reader could open the
/// text (the results of another model, a name `check_field_names` refuses).
std::expected<std::string, IoError> vtu_text(std::span<const model::Node> nodes,
                                             std::span<const model::Bar> bars,
                                             const analysis::Results& results);
/// The VTP document of a point cloud with its non-finite values as they are: refused only for a
/// name `check_field_names` refuses or a scalar field of another length than the points.
std::expected<std::string, IoError> vtp_text(std::span<const Point3> points,
                                             std::span<const ScalarField> scalars);

/// Checks the mesh of `results` and writes it as a VTU file at `path`. A non-finite value is
/// a Model error and writes nothing; a failed write is a Read error and leaves any existing
/// file unchanged.
std::expected<void, IoError> write_vtu_file(std::span<const model::Node> nodes,
                                            std::span<const model::Bar> bars,
                                            const analysis::Results& results,
                                            const std::string& path);
/// As `write_vtu_file`, as XDMF.
std::expected<void, IoError> write_xdmf_file(std::span<const model::Node> nodes,
                                             std::span<const model::Bar> bars,
                                             const analysis::Results& results,
                                             const std::string& path);
/// Checks the points (finite), the field names (`check_field_names`, kind "scalar") and each
/// scalar field (one finite value per point) and writes the VTP file at `path`, with the
/// failures of `write_vtu_file`.
std::expected<void, IoError> write_vtp_file(const std::string& path, std::span<const Point3> points,
                                            std::span<const ScalarField> scalars);

}  // namespace ksn::io
