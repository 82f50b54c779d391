// Checks of the mesh-document inputs shared by the file writers.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ksn/io/mesh_export.hpp"

namespace ksn::io::mesh {

/// The message of the first point with a non-finite coordinate, if any.
std::optional<std::string> check_points(std::span<const Point3> points);

/// The checks of a VTP file: finite points, the field names a document can carry, then each
/// scalar field's length and values.
std::optional<std::string> check_vtp_inputs(std::span<const Point3> points,
                                            std::span<const ScalarField> scalars);

/// What a VTP document needs to open at all: the field names a document can carry, then one
/// value per point in each scalar field. Non-finite values are not looked at.
std::optional<std::string> check_vtp_layout(std::span<const Point3> points,
                                            std::span<const ScalarField> scalars);

}  // namespace ksn::io::mesh
