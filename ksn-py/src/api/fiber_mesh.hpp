// Payload of the Python `FiberMesh` class, and the conversion of Python point lists.
#pragma once

#include <tuple>
#include <vector>

#include "core/instance.hpp"
#include "ksn/fiber/mesh.hpp"

namespace ksn::py {

/// What a Python `FiberMesh` holds: one mesh record, never changed after it is built.
struct PyFiberMesh {
  fiber::FiberMesh mesh;
};

/// The (y, z) tuples of a Python point list as mesh points.
template <class Coordinate>
std::vector<fiber::MeshPoint> mesh_points(const std::vector<std::tuple<Coordinate, Coordinate>>& points) {
  std::vector<fiber::MeshPoint> out;
  out.reserve(points.size());
  for (const auto& [y, z] : points) out.push_back({y, z});
  return out;
}

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyFiberMesh, FiberMesh)
