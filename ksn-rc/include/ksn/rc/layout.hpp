// Rebar cages composed bar by bar, row by row and by mirror images, and their
// mechanics-free properties.
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include "ksn/rc/section.hpp"

namespace ksn::rc {

/// Appends, after the bars present and in their order, a copy of every bar with z negated
/// (`flip_z`) or y negated; the sign flips for a zero coordinate too.
void mirror_rebars(std::vector<RcRebar>& layout, bool flip_z);

/// Appends `count` bars at height `z` from `y0` to `y1`, ends included (one bar at the
/// middle). Throws std::bad_alloc, leaving the layout as it was, when the grown layout
/// cannot be held.
void append_rebar_row(std::vector<RcRebar>& layout, std::size_t count, double y0, double y1, double z, double area,
                      double fyk);

/// Total area, area-weighted centroid and number of bars.
struct LayoutProperties {
  double total_area = 0.0;
  double centroid_y = 0.0;
  double centroid_z = 0.0;
  std::size_t bar_count = 0;
};

/// The properties of a layout whose bars have finite "rebar.y", "rebar.z", "rebar.area",
/// "rebar.fyk", positive areas and positive fyk; `EmptyLayout` without bars.
std::expected<LayoutProperties, RcSectionError> rebar_layout_properties(const std::vector<RcRebar>& layout);

}  // namespace ksn::rc
