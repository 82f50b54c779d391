// The special-vehicle name parser and the module functions that return library vehicles,
// SETRA convoy types and custom convoys as plain (axles, segments) data, in tonnes.
#include <string>
#include <tuple>

#include "api/influence_line.hpp"
#include "api/special_traffic.hpp"
#include "core/declare.hpp"
#include "core/error.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

// The position in this table is cast straight to `analysis::SpecialVehicle`, so the order must
// follow the enumerators. VS_48_GRUE is absent because `parse_special_vehicle` matches it by its
// own spellings.
constexpr std::string_view kVehicleNames[] = {"C1", "C2", "D2F1", "D3F1", "D3F2", "E2F1", "E3F1", "E3F2"};

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    // Works on ASCII bytes alone, whatever the locale; the bytes of an accented UTF-8 letter pass
    // through unchanged.
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

// `dropped` is a set of single characters, not a substring: "._ " removes dots, underscores and
// spaces wherever they stand.
std::string without(std::string_view text, std::string_view dropped) {
  std::string out;
  for (char ch : text) {
    if (dropped.find(ch) == std::string_view::npos) out.push_back(ch);
  }
  return out;
}

std::tuple<std::vector<AxleTuple>, std::vector<SegmentTuple>, double> special_vehicle_pattern(std::string name) {
  const analysis::SpecialVehicle v = parse_special_vehicle(name);
  auto [axles, segments] = pattern_tuple(analysis::special_vehicle_geometry(v));
  // The total weight is asked of the engine, not summed from the axles and segments returned
  // beside it.
  return {std::move(axles), std::move(segments), analysis::special_vehicle_total_weight(v)};
}

PatternTuple custom_convoi(std::vector<AxleArg> axles, std::vector<SegmentArg> blocks) {
  return pattern_tuple(pattern_of(axles, blocks));
}

// Stricter than `parse_special_vehicle`, since only dots are dropped: "d2.f1" is found, "D2_F1" is
// refused.
PatternTuple convoi_type(std::string name) {
  const std::string word = without(ascii_upper(name), ".");
  // Starts at 1 to leave out C1, which is no convoy type here. `i` remains the enumerator's value,
  // so the table must not be shortened instead.
  for (std::size_t i = 1; i < std::size(kVehicleNames); ++i) {
    if (word == kVehicleNames[i]) {
      return pattern_tuple(analysis::special_vehicle_geometry(static_cast<analysis::SpecialVehicle>(i)));
    }
  }
  raise_value_error(text::format("unknown convoy-type '{}' (expected C2/D2F1/D3F1/D3F2/E2F1/E3F1/E3F2)", word));
}

}  // namespace

analysis::SpecialVehicle parse_special_vehicle(std::string_view name) {
  const std::string word = without(ascii_upper(name), "._ ");
  for (std::size_t i = 0; i < std::size(kVehicleNames); ++i) {
    if (word == kVehicleNames[i]) return static_cast<analysis::SpecialVehicle>(i);
  }
  // Underscores and spaces are gone by now, so "VS_48_GRUE" and "vs 48 grue" both arrive as
  // "VS48GRUE".
  if (word == "VS48GRUE" || word == "VS48" || word == "GRUE48") return analysis::SpecialVehicle::VS_48_GRUE;
  raise_value_error(text::format(
      "unknown LM3 special vehicle '{}'; expected one of C1/C2/D2F1/D3F1/D3F2/E2F1/E3F1/E3F2/VS_48_GRUE (the "
      "vehicle is required - no default)",
      word));
}

}  // namespace ksn::py

KSN_PY_FUNCTION(custom_convoi) = ksn::py::function<"custom_convoi(axles, blocks)", ksn::py::custom_convoi>(
    "A custom convoy as the flat pattern `(axles, segments)`: the same values in the same order, in the caller's\n"
    "units (tonnes for `Carriageway.lm3_custom`, kN for the influence-line extremes).");
KSN_PY_FUNCTION(convoi_type) = ksn::py::function<"convoi_type(name)", ksn::py::convoi_type>(
    "SETRA 1982/83 convoy type (C2, D2F1, D3F1, D3F2, E2F1, E3F1, E3F2) as `(axles, segments)` in tonnes,\n"
    "nominal loads (`EXCEPTIONAL_CONVOY_FACTOR` not applied, no dynamic amplification).");
KSN_PY_FUNCTION(special_vehicle_pattern) =
    ksn::py::function<"special_vehicle_pattern(name)", ksn::py::special_vehicle_pattern>(
        "LM3 library vehicle as `(axles, blocks, total_t)` in tonnes: axles `(offset, load)`, blocks\n"
        "`(start, length, total)`, and the total weight.");
