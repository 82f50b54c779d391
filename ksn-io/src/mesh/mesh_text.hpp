// Text pieces shared by the mesh documents: numbers, escaped attribute values, point lines.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ksn/io/mesh_export.hpp"

namespace ksn::io::mesh {

/// The names a document gives its fields: vector fields first, then scalar fields.
struct FieldNames {
  std::vector<std::string> vectors;
  std::vector<std::string> scalars;
};

/// Each field's name, a repeated name taking the first free suffix "_2", "_3", … from its
/// second use on (vectors first, then scalars), so a viewer keeps every field; a document
/// whose names are distinct keeps them as they are.
FieldNames unique_field_names(std::span<const VectorField> vectors,
                              std::span<const ScalarField> scalars);

/// The sign-convention comment line of the VTU and XDMF documents.
void append_sign_comment(std::string& out);

/// Appends `value` as an XML attribute value: "&", "<", ">" and the double quote become
/// entity references, so no field name can end the attribute or break the document.
void append_attribute(std::string& out, std::string_view value);

/// Appends a count or index in decimal.
void append_count(std::string& out, std::size_t value);

/// One line per vector: ten spaces and its three values separated by blanks.
void append_vector_lines(std::string& out, std::span<const Point3> values);

/// Ten spaces, then "{value} " per value.
void append_value_row(std::string& out, std::span<const double> values);

/// A VTK `PointData` or `CellData` block (`element`) of scalar fields under `names`, the first
/// one named as the active scalars; nothing when there are no fields.
void append_scalar_block(std::string& out, std::string_view element,
                         std::span<const ScalarField> scalars, std::span<const std::string> names);

}  // namespace ksn::io::mesh
