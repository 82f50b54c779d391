// The Python `InfluenceSurface` class: the bilinear surface over an orthogonal or skewed node
// grid and its wheel-pattern scans, one or both travel senses. Read-only.
#include "api/influence_surface.hpp"

#include "core/declare.hpp"
#include "core/error.hpp"

namespace ksn::py {

// The `WheelArg` type already holds dx and dy finite, so nothing is checked again here. The load
// is a plain double, and a NaN load would pass through to the scan.
std::vector<analysis::WheelLoad> wheels_of(const std::vector<WheelArg>& wheels) {
  std::vector<analysis::WheelLoad> out;
  out.reserve(wheels.size());
  for (const auto& [dx, dy, load] : wheels) out.push_back({dx, dy, load});
  return out;
}

analysis::ScanRaster scan_raster(std::uint64_t steps_x, std::uint64_t steps_y) {
  // The counts are judged together because a limit applies to their product as well as to each
  // one. Two counts that are fine alone can still be refused as a pair.
  auto checked = analysis::ScanRaster::of(steps_x, steps_y);
  if (!checked) raise_value_error(checked.error().message());
  return *checked;
}

namespace {

using analysis::Extreme;

double at(const PyInfluenceSurface& self, double x, double y) {
  return analysis::surface_ordinate_at(self.record, x, y);
}

// Its body is the same as that of `convoy` up to the engine call. This one tries the pattern only
// as given, without its reversed image.
Extreme place_pattern(const PyInfluenceSurface& self, std::vector<WheelArg> wheels, Omittable<std::uint64_t> steps_x,
                      Omittable<std::uint64_t> steps_y) {
  // The raster is checked before the wheels are converted. The defaults give (100 + 1) * (20 + 1)
  // = 2121 raster positions.
  const analysis::ScanRaster steps = scan_raster(steps_x.value_or(100), steps_y.value_or(20));
  return analysis::surface_pattern_extreme(self.record, wheels_of(wheels), steps);
}

Extreme convoy(const PyInfluenceSurface& self, std::vector<WheelArg> wheels, Omittable<std::uint64_t> steps_x,
               Omittable<std::uint64_t> steps_y, Omittable<bool> both_sens) {
  const analysis::ScanRaster steps = scan_raster(steps_x.value_or(100), steps_y.value_or(20));
  // The wheels are passed once, in the given order, and the flag asks the engine for the reversed
  // image too. A symmetric pattern gains nothing from the second sense; a truck with one heavy end
  // can.
  return analysis::surface_convoy_extreme(self.record, wheels_of(wheels), steps, both_sens.value_or(true));
}

// The signatures are text shown to scripts, while the real defaults sit in the `value_or` calls
// above. The two must be changed together: 100, 20 and true.
constexpr Member influence_surface_members[] = {
    method<"InfluenceSurface.at(x, y)", at>(
        "Bilinear surface ordinate at `(x, y)` (0 outside the sampled rectangle)."),
    method<"InfluenceSurface.place_pattern(wheels, steps_x=100, steps_y=20)", place_pattern>(
        "Worst truck position (`MAX_CAM`): the wheel pattern `[(dx, dy, load), …]` anywhere from its first\n"
        "wheel entering the deck's first corner to its last leaving the opposite one; returns `(max, min)`.\n\n"
        "The extremes are exact for the bilinear surface: the summed effect is bilinear between the positions\n"
        "that put some wheel on a grid line (in x and in y), so every such position is tried, and where a wheel\n"
        "stands on the deck's edge the positions just off it (reading 0) count too. The raster of\n"
        "`steps_x × steps_y` increments adds its positions; it cannot change the extremes beyond rounding. Each\n"
        "step count is at most 1e9 (0 counts as 1), and `(steps_x + 1)(steps_y + 1)` at most 1e9 + 1.\n"
        "A wheel whose dx or dy is not finite is refused, naming it: it would stand on the deck nowhere."),
    method<"InfluenceSurface.convoy(wheels, steps_x=100, steps_y=20, both_sens=True)", convoy>(
        "Convoy extreme `(max, min)` accounting for the travel direction (`SENS`): tries the pattern and its\n"
        "longitudinally-reversed image when `both_sens` (default true), returning the more onerous.\n\n"
        "Each sense is searched as `place_pattern` does, exactly. Each step count is at most 1e9 (0 counts as\n"
        "1), and `(steps_x + 1)(steps_y + 1)` at most 1e9 + 1.\n"
        "A wheel whose dx or dy is not finite is refused, naming it: it would stand on the deck nowhere."),
};

}  // namespace

}  // namespace ksn::py

// No member here builds an instance, and nothing in the table changes one, which keeps the surface
// read-only for scripts.
KSN_PY_CLASS(InfluenceSurface) = ksn::py::class_def<ksn::py::PyInfluenceSurface>({
    .name = "InfluenceSurface",
    .doc = "A 2-D influence surface (`kestrane.InfluenceSurface`) with convoy / wheel-pattern helpers.",
    .members = ksn::py::influence_surface_members,
});
