// libFuzzer entry point: any list of plane points (NaN, infinities, duplicates, huge values)
// must triangulate to indices inside the list, never crash or loop without bound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ksn/analysis/delaunay.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<ksn::PlanePoint> points(size / sizeof(ksn::PlanePoint));
  if (!points.empty()) std::memcpy(points.data(), data, points.size() * sizeof(ksn::PlanePoint));
  for (const auto& tris : {ksn::triangulate_point_set(points), ksn::delaunay_triangulate_sorted(points)}) {
    for (const auto& t : tris) {
      for (std::size_t i : t) {
        if (i >= points.size()) throw std::logic_error("triangle index outside the point list");
      }
    }
  }
  return 0;
}
