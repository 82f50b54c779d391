// Text pieces shared by the mesh documents: numbers, escaped attribute values, point lines.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ksn/io/mesh_export.hpp"

namespace ksn::io::mesh {

/// `names` with each repeat of a name given the first free suffix "_2", "_3", … from its second
/// use on, so that a viewer keeps every field; distinct names come back as they are.
std::vector<std::string> unique_names(std::span<const std::string_view> names);

/// The names a document gives `fields` (one data block): `unique_names` of their names.
template <class Field>
std::vector<std::string> unique_field_names(std::span<const Field> fields) {
  std::vector<std::string_view> names;
  names.reserve(fields.size());
  for (const Field& f : fields) names.push_back(f.name);
  return unique_names(names);
}

/// The sign-convention comment line of the VTU and XDMF documents.
void append_sign_comment(std::string& out);

/// Whether an XML 1.0 document may hold `c` (its Char production): tab, line feed, carriage
/// return, U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to U+10FFFF.
bool xml_char(char32_t c);

/// The code point at byte `i` of `text`, advancing `i`; nothing (and one byte consumed) where
/// the bytes there are not UTF-8.
std::optional<char32_t> next_char(std::string_view text, std::size_t& i);

/// Appends `value` as an XML attribute value: "&", "<", ">" and the double quote become
/// entity references, so no field name can end the attribute or break the document; tab,
/// line feed and carriage return become character references, which a reader keeps (it
/// would read them raw as blanks). A character XML does not allow, or bytes that are not
/// UTF-8, become U+FFFD: the file writers refuse such names first (`check_field_names`).
void append_attribute(std::string& out, std::string_view value);

/// Appends a count or index in decimal.
void append_count(std::string& out, std::size_t value);

/// One line per vector: ten spaces and its three values separated by blanks.
void append_vector_lines(std::string& out, std::span<const Point3> values);

/// Ten spaces, then "{value} " per value.
void append_value_row(std::string& out, std::span<const double> values);

/// A VTK `PointData` or `CellData` block (`element`) of scalar fields under their
/// `unique_field_names`, the first one named as the active scalars; nothing when there are no fields.
void append_scalar_block(std::string& out, std::string_view element,
                         std::span<const ScalarField> scalars);

}  // namespace ksn::io::mesh
