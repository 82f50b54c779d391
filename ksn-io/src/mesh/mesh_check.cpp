// Finiteness checks run before a mesh document is written to a file.
#include "mesh_check.hpp"

#include <cmath>

#include "ksn/io/mesh_export.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"

namespace ksn::io {

namespace {

bool finite(const Point3& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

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

}  // namespace mesh

std::optional<std::string> check_export_fields(std::span<const Point3> points,
                                               std::span<const VectorField> vectors,
                                               std::span<const ScalarField> scalars) {
  if (auto message = mesh::check_points(points)) return message;
  for (const VectorField& f : vectors)
    for (const Point3& v : f.values)
      if (!finite(v)) return text::format("vector field '{}' has a non-finite value", f.name);
  for (const ScalarField& f : scalars)
    for (const double v : f.values)
      if (!std::isfinite(v)) return text::format("cell field '{}' has a non-finite value", f.name);
  return std::nullopt;
}

}  // namespace ksn::io
