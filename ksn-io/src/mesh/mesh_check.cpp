// Checks run before a mesh document is written: finite values, and field names a document can
// carry.
#include "mesh_check.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "ksn/io/mesh_export.hpp"
#include "ksn/model/text_escape.hpp"
#include "ksn/text/format.hpp"
#include "mesh_text.hpp"
#include "ksn/text/number.hpp"

namespace ksn::io {

namespace {

bool finite(const Point3& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

/// `value` in `digits` upper-case hexadecimal digits.
std::string hex(std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int k = digits - 1; k >= 0; --k, value >>= 4) out[static_cast<std::size_t>(k)] = kDigits[value & 0xF];
  return out;
}

/// The refusal of a field name holding a character an XML document cannot carry (or bytes
/// that are not UTF-8): a reader would refuse the whole file. The name is shown with such
/// characters escaped.
std::optional<std::string> check_name(std::string_view kind, std::string_view name) {
  std::string shown;
  std::optional<std::string> fault;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    const std::optional<char32_t> c = mesh::next_char(name, i);
    if (!c) {
      const std::string byte = hex(static_cast<unsigned char>(name[start]), 2);
      if (!fault) fault = "the byte 0x" + byte + ", which is not UTF-8";
      shown += "\\x" + byte;
      continue;
    }
    if (!mesh::xml_char(*c) && !fault) fault = "U+" + hex(*c, 4) + ", which an XML document cannot hold";
    model::append_escaped_char(shown, *c, '\'');
  }
  if (!fault) return std::nullopt;
  return text::format("{} field '{}' is named with {}", kind, shown, *fault);
}

}  // namespace

std::optional<std::string> check_field_names(std::span<const VectorField> vectors,
                                             std::span<const ScalarField> scalars, std::string_view scalar_kind) {
  for (const VectorField& f : vectors)
    if (auto message = check_name("vector", f.name)) return message;
  for (const ScalarField& f : scalars)
    if (auto message = check_name(scalar_kind, f.name)) return message;
  return std::nullopt;
}

namespace mesh {

std::optional<std::string> check_points(std::span<const Point3> points) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (finite(points[i])) continue;
    const Point3& p = points[i];
    return text::format("point {} has a non-finite coordinate [{}, {}, {}]", i,
                        text::canonical_real(p[0]), text::canonical_real(p[1]),
                        text::canonical_real(p[2]));
  }
  return std::nullopt;
}

std::optional<std::string> check_vtp_inputs(std::span<const Point3> points,
                                            std::span<const ScalarField> scalars) {
  if (auto message = check_points(points)) return message;
  if (auto message = check_field_names({}, scalars, "scalar")) return message;
  for (const ScalarField& f : scalars) {
    if (f.values.size() != points.size())
      return text::format("scalar field '{}' has {} values but there are {} points", f.name,
                          f.values.size(), points.size());
    for (const double v : f.values)
      if (!std::isfinite(v))
        return text::format("scalar field '{}' has a non-finite value", f.name);
  }
  return std::nullopt;
}

std::optional<std::string> check_vtp_layout(std::span<const Point3> points,
                                            std::span<const ScalarField> scalars) {
  if (auto message = check_field_names({}, scalars, "scalar")) return message;
  for (const ScalarField& f : scalars) {
    if (f.values.size() != points.size())
      return text::format("scalar field '{}' has {} values but there are {} points", f.name,
                          f.values.size(), points.size());
  }
  return std::nullopt;
}

}  // namespace mesh

std::optional<std::string> check_export_fields(std::span<const Point3> points,
                                               std::span<const VectorField> vectors,
                                               std::span<const ScalarField> scalars) {
  if (auto message = mesh::check_points(points)) return message;
  if (auto message = check_field_names(vectors, scalars, "cell")) return message;
  for (const VectorField& f : vectors)
    for (const Point3& v : f.values)
      if (!finite(v)) return text::format("vector field '{}' has a non-finite value", f.name);
  for (const ScalarField& f : scalars)
    for (const double v : f.values)
      if (!std::isfinite(v)) return text::format("cell field '{}' has a non-finite value", f.name);
  return std::nullopt;
}

}  // namespace ksn::io
