// Rebar rows, mirror images and layout properties.
#include "ksn/rc/layout.hpp"

#include <cmath>

#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::rc {

// Builds bar lists in place and reduces them to section properties. Both builders append to the
// caller's vector and leave the bars already there unchanged, so rows and mirror images can be
// chained, a mirror step doubling whatever the list holds at that moment. Bar values are not
// checked while building; rebar_layout_properties checks them before it sums.
void mirror_rebars(std::vector<RcRebar>& layout, bool flip_z) {
  // Taken before the loop, so the appended images are not mirrored again.
  const std::size_t n = layout.size();
  layout.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    RcRebar copy = layout[i];
    if (flip_z) {
      copy.z = -copy.z;
    } else {
      copy.y = -copy.y;
    }
    layout.push_back(copy);
  }
}

void append_rebar_row(std::vector<RcRebar>& layout, std::size_t count, double y0, double y1, double z, double area,
                      double fyk) {
  memory::require_room(memory::bytes(memory::plus(layout.size(), count), sizeof(RcRebar)),
                       text::format("a layout of {} more bars", count));
  layout.reserve(layout.size() + count);
  // A lone bar goes midway: y0 = -0.1 and y1 = 0.3 put it at 0.1.
  if (count == 1) {
    layout.push_back(RcRebar{(y0 + y1) * 0.5, z, area, fyk});
    return;
  }
  // Both ends carry a bar, so 4 bars from -0.15 to 0.15 are 0.1 apart. The guard keeps count - 1
  // from wrapping when count is 0.
  const double spacing = count >= 2 ? (y1 - y0) / static_cast<double>(count - 1) : 0.0;
  for (std::size_t i = 0; i < count; ++i) layout.push_back(RcRebar{spacing * static_cast<double>(i) + y0, z, area, fyk});
}

std::expected<LayoutProperties, RcSectionError> rebar_layout_properties(const std::vector<RcRebar>& layout) {
  using E = RcSectionError;
  if (layout.empty()) return std::unexpected(E{E::EmptyLayout{}});
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const RcRebar& r = layout[i];
    if (!std::isfinite(r.y)) return std::unexpected(E{E::NonFiniteRebar{"rebar.y"}});
    if (!std::isfinite(r.z)) return std::unexpected(E{E::NonFiniteRebar{"rebar.z"}});
    if (!std::isfinite(r.area)) return std::unexpected(E{E::NonFiniteRebar{"rebar.area"}});
    if (!std::isfinite(r.fyk)) return std::unexpected(E{E::NonFiniteRebar{"rebar.fyk"}});
    // Strictly positive areas keep the total nonzero for the centroid divisions below.
    if (!(r.area > 0.0)) return std::unexpected(E{E::RebarArea{i}});
    if (!(r.fyk > 0.0)) return std::unexpected(E{E::RebarFyk{i}});
  }
  double a = 0.0, sy = 0.0, sz = 0.0;
  for (const RcRebar& r : layout) {
    a += r.area;
    sy += r.area * r.y;
    sz += r.area * r.z;
  }
  return LayoutProperties{a, sy / a, sz / a, layout.size()};
}

}  // namespace ksn::rc
