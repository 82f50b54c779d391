// The Python `RebarLayout` builder of rebar cages (bars, rows, mirror images) and its
// read-only `LayoutProperties`.
#include "api/rebar_layout.hpp"

#include <cstdint>
#include <expected>
#include <string>

#include "core/declare.hpp"
#include "core/error.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

PyRebarLayout new_rebar_layout() { return PyRebarLayout{}; }

void add_bar(PyRebarLayout& self, Unchecked y, Unchecked z, Unchecked area, Unchecked fyk) {
  self.bars.push_back(rc::RcRebar{y, z, area, fyk});
}

void row(PyRebarLayout& self, std::uint64_t count, double y0, double y1, double z, double area, double fyk) {
  rc::append_rebar_row(self.bars, count, y0, y1, z, area, fyk);
}

// The axis is one letter, either case: Y flips z, Z flips y.
void mirror(PyRebarLayout& self, std::string axis) {
  const char letter = axis.size() == 1 ? axis[0] : '\0';
  if (letter == 'Y' || letter == 'y') {
    rc::mirror_rebars(self.bars, true);
  } else if (letter == 'Z' || letter == 'z') {
    rc::mirror_rebars(self.bars, false);
  } else {
    raise_value_error(text::format("unknown reflection axis '{}' (use 'Y' to flip z, or 'Z' to flip y)", axis));
  }
}

std::size_t bar_count(const PyRebarLayout& self) { return self.bars.size(); }

std::expected<PyLayoutProperties, rc::RcSectionError> properties(const PyRebarLayout& self) {
  auto p = rc::rebar_layout_properties(self.bars);
  if (!p) return std::unexpected(p.error());
  return PyLayoutProperties{*p};
}

std::string layout_repr(const PyRebarLayout& self) { return text::format("RebarLayout(bars={})", self.bars.size()); }

double total_area(const PyLayoutProperties& self) { return self.props.total_area; }
double centroid_y(const PyLayoutProperties& self) { return self.props.centroid_y; }
double centroid_z(const PyLayoutProperties& self) { return self.props.centroid_z; }
std::size_t properties_bar_count(const PyLayoutProperties& self) { return self.props.bar_count; }

std::string properties_repr(const PyLayoutProperties& self) {
  return text::format("LayoutProperties(total_area={:.6f}, centroid_y={:.6f}, centroid_z={:.6f}, bar_count={})",
                      self.props.total_area, self.props.centroid_y, self.props.centroid_z, self.props.bar_count);
}

constexpr Member layout_members[] = {
    method<"RebarLayout.add_bar(y, z, area, fyk)", add_bar>("Append one bar as given."),
    method<"RebarLayout.row(count, y0, y1, z, area, fyk)", row>(
        "Append count equal bars at height z from y0 to y1, ends included (one bar at the middle)."),
    method<"RebarLayout.mirror(axis)", mirror>(
        "Append the mirror image of every bar: axis 'Y' flips z, 'Z' flips y (either case)."),
    method<"RebarLayout.bar_count()", bar_count>("Number of bars."),
    method<"RebarLayout.properties()", properties>(
        "Total area, area-weighted centroid and bar count (a new `LayoutProperties`), after checking every bar."),
};

constexpr Member properties_members[] = {
    property<"LayoutProperties.total_area", total_area>("Σ area (m²)."),
    property<"LayoutProperties.centroid_y", centroid_y>("Area-weighted centroid y."),
    property<"LayoutProperties.centroid_z", centroid_z>("Area-weighted centroid z."),
    property<"LayoutProperties.bar_count", properties_bar_count>("Number of bars."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(RebarLayout) = ksn::py::class_def<ksn::py::PyRebarLayout>({
    .name = "RebarLayout",
    .doc = "Builder of a passive-reinforcement cage in the local (y, z) plane: single bars, evenly spaced\n"
           "rows and mirror images. Replay its bars through `RcSection.add_rebar` to justify a section.",
    .members = ksn::py::layout_members,
    .constructor = ksn::py::constructor<"RebarLayout()", ksn::py::new_rebar_layout>(),
    .repr = ksn::py::text_slot<ksn::py::layout_repr>(),
});

KSN_PY_CLASS(LayoutProperties) = ksn::py::class_def<ksn::py::PyLayoutProperties>({
    .name = "LayoutProperties",
    .doc = "Properties of a rebar layout (read-only): total area, centroid and bar count.",
    .members = ksn::py::properties_members,
    .repr = ksn::py::text_slot<ksn::py::properties_repr>(),
});
