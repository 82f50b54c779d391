// Payloads of the Python influence-surface classes (`InfluenceSurface`,
// `ScatteredInfluenceSurface`) and the argument forms their scans share: wheels as
// (dx, dy, load) triples and the checked raster of step counts.
#pragma once

#include <cstdint>
#include <vector>

#include "core/domain.hpp"
#include "core/fields.hpp"
#include "core/instance.hpp"
#include "ksn/analysis/influence_surface.hpp"
#include "ksn/analysis/scattered_influence_surface.hpp"

namespace ksn::py {

/// What a Python `InfluenceSurface` holds: the record, never changed once the instance exists.
struct PyInfluenceSurface {
  analysis::InfluenceSurface record;
};

/// What a Python `ScatteredInfluenceSurface` holds, never changed once the instance exists.
struct PyScatteredInfluenceSurface {
  analysis::ScatteredInfluenceSurface record;
};

/// A wheel as scripts give it: (dx, dy, load). A wheel whose dx or dy is not finite stands on
/// the deck at no position, so the scan would read the pattern without it: it is refused by name.
using WheelArg = Fields<"dx, dy, load", Finite, Finite, double>;

/// The wheel pattern of the given triples, in their order.
std::vector<analysis::WheelLoad> wheels_of(const std::vector<WheelArg>& wheels);

/// The raster of a surface scan; refused counts raise ValueError with the engine's text.
analysis::ScanRaster scan_raster(std::uint64_t steps_x, std::uint64_t steps_y);

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyInfluenceSurface, InfluenceSurface)
KSN_PY_PAYLOAD(ksn::py::PyScatteredInfluenceSurface, ScatteredInfluenceSurface)
