// The Python `Carriageway` class: the lane division of a chargeable width over carried
// deck-line bars, and the EN LM1 factors and per-lane loads of a traffic class on it.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "api/road_traffic.hpp"
#include "api/special_traffic.hpp"
#include "api/traffic_refusals.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

using Alphas = std::tuple<double, double, double, double, double, double>;

// Reports the lane division held in a carriageway record and computes LM1 and LM3 loading on it.
// The LM1 functions first turn the class number into a traffic class and then look up factors or
// lane loads. `lm3` and `lm3_custom` share one path: they parse the arguments, let
// `checked_lm3_lanes` judge lanes, clearance and weights, and give the checked lanes, a load
// pattern, the gap and the scan steps to `lm3_place`. A refusal raises on the spot, so the order
// of the steps decides which of several bad arguments is reported.
std::uint64_t lane_count(const PyCarriageway& self) { return self.record.lanes.size(); }

// Besides serving Python, this feeds `lm1_lane_loads`, which returns its loads in lane order, so
// the order of the record's lanes must be kept.
std::vector<double> lane_widths(const PyCarriageway& self) {
  std::vector<double> out;
  for (const analysis::Lane& l : self.record.lanes) out.push_back(l.width);
  return out;
}

std::vector<double> lane_centres(const PyCarriageway& self) {
  std::vector<double> out;
  for (const analysis::Lane& l : self.record.lanes) out.push_back(l.centre);
  return out;
}

std::vector<std::int64_t> carried_bars(const PyCarriageway& self) { return self.record.carried_bars; }
double chargeable_width(const PyCarriageway& self) { return self.record.chargeable_width; }

// Returns nothing when the count agrees; a mismatch comes back as an error value and is raised.
void check_lane_count(const PyCarriageway& self, std::uint64_t requested) {
  value_or_raise(self.record.check_lane_count(requested));
}

// The carriageway parameter is unnamed because the factors depend on the class alone: two
// carriageways give the same six values for the same class.
Alphas lm_alphas(const PyCarriageway&, std::uint8_t number) {
  const auto a = value_or_raise(analysis::EurocodeAlpha::of_class(traffic_class_arg(number)));
  // Six doubles in the order the doc string promises; the compiler would not notice two of them
  // swapped.
  return {a.alpha_q1_axle, a.alpha_qi_axle, a.alpha_q1, a.alpha_qi, a.alpha_qr, a.beta_q};
}

std::vector<LaneLoadTuple> lm1_lane_loads(const PyCarriageway& self, std::uint8_t number) {
  const analysis::TrafficClass c = traffic_class_arg(number);
  const std::vector<double> widths = lane_widths(self);
  // The chargeable width goes along with the lane widths because the tonnage classes scale the
  // UDLs by `(lanes / chargeable_width) · 3`: 2 lanes on 7.5 m give a factor of 0.8, 3 lanes on 9
  // m give 1.
  return lane_load_tuples(value_or_raise(analysis::lm1_lane_loads_for_class(c, widths, self.record.chargeable_width)));
}

// Keeps absent weights apart from an empty list, which becomes an empty span. The span views the
// caller's vector, so the optional passed in must outlive the result.
std::optional<std::span<const double>> span_of(const std::optional<std::vector<double>>& weights) {
  if (!weights) return std::nullopt;
  return std::span<const double>(*weights);
}

std::vector<std::size_t> lane_indices(const Omittable<std::vector<std::uint64_t>>& lanes) {
  // The braces build a vector with the single element 0, the first lane, and not an empty vector.
  if (!lanes) return {0};
  // Picks the range constructor and converts each index to `std::size_t`. A list that is given but
  // empty stays empty; the default does not replace it.
  return {lanes->begin(), lanes->end()};
}

/// The checked lanes of an LM3 placement; then the numbers its checks do not speak of are judged:
/// the clearance and the weights.
analysis::Lm3Lanes checked_lm3_lanes(std::string_view callable, const PyCarriageway& self,
                             const Omittable<std::vector<std::uint64_t>>& lanes, analysis::TrafficClass c,
                             double clearance, const WeightsArg& weights) {
  const std::vector<std::size_t> vs = lane_indices(lanes);
  // Comes before the two checks below, so a call with both a bad lane and a bad clearance reports
  // the lane.
  analysis::Lm3Lanes checked = value_or_raise(analysis::lm3_lanes(self.record, vs, c, span_of(weights)));
  // A clearance of 0.0 passes, while -0.5 or NaN raises. `callable` carries the Python method
  // name, so the message fits whichever of the two LM3 methods was called.
  require<domain::AtLeastZero>(callable, "clearance", clearance);
  judge_weights(callable, weights);
  return checked;
}

// Judges the steps first, then the vehicle name, the class, and last the lanes with clearance and
// weights. Omitted arguments mean 2000 steps, class 1 and no clearance.
PyLm3Placement lm3(const PyCarriageway& self, const PyInfluenceLine& il, std::string vehicle,
                   Omittable<std::vector<std::uint64_t>> lanes, Omittable<std::uint8_t> number,
                   Omittable<double> clearance, WeightsArg weights,
                   Omittable<std::uint64_t> steps) {
  const analysis::ScanSteps s = scan_steps(steps.value_or(2000));
  const analysis::SpecialVehicle v = parse_special_vehicle(vehicle);
  const analysis::TrafficClass c = traffic_class_arg(number.value_or(1));
  const double gap = clearance.value_or(0.0);
  const analysis::Lm3Lanes checked = checked_lm3_lanes("lm3", self, lanes, c, gap, weights);
  // The library pattern is used as it comes, without the tonne conversion that `lm3_custom`
  // applies to loads given by the caller.
  return PyLm3Placement{
      value_or_raise(analysis::lm3_place(il.record, checked, analysis::special_vehicle_load_pattern(v), gap, s))};
}

PyLm3Placement lm3_custom(const PyCarriageway& self, const PyInfluenceLine& il, std::vector<AxleArg> axles,
                          std::vector<SegmentArg> blocks, Omittable<std::vector<std::uint64_t>> lanes,
                          Omittable<std::uint8_t> number, Omittable<double> clearance,
                          WeightsArg weights, Omittable<std::uint64_t> steps) {
  const analysis::ScanSteps s = scan_steps(steps.value_or(2000));
  const analysis::TrafficClass c = traffic_class_arg(number.value_or(1));
  // Builds a local pattern, so the scaling below leaves `axles` and `blocks` in the caller's
  // tonnes.
  analysis::ConvoyPattern pattern = pattern_of(axles, blocks);
  // Must run exactly once before the placement, which works in kN: at 9.81 kN/t an axle of 10 t
  // becomes 98.1 kN. Offsets are in metres and stay as they are.
  for (analysis::PatternAxle& a : pattern.axles) a.load = a.load * analysis::kTonneToKn;
  // A block carries its total load, not a load per metre, so its length plays no part: 20 t
  // becomes 196.2 kN over 2 m or 10 m alike.
  for (analysis::PatternSegment& g : pattern.segments) g.total = g.total * analysis::kTonneToKn;
  const double gap = clearance.value_or(0.0);
  const analysis::Lm3Lanes checked = checked_lm3_lanes("lm3_custom", self, lanes, c, gap, weights);
  // Reads the original blocks, whose lengths the conversion did not touch, and stops a block of
  // zero or negative length before the placement uses the pattern.
  judge_blocks("lm3_custom", "blocks", blocks);
  return PyLm3Placement{value_or_raise(analysis::lm3_place(il.record, checked, pattern, gap, s))};
}

// The defaults written in the signatures are text for Python, while the values in force come from
// the `value_or` calls and `lane_indices`. Change both together, for instance `steps=2000` in the
// two LM3 entries.
constexpr Member carriageway_members[] = {
    property<"Carriageway.lane_count", lane_count>("Number of notional traffic lanes (Fasc. 61 Art. 2.2)."),
    property<"Carriageway.lane_widths", lane_widths>("Per-lane width (m)."),
    property<"Carriageway.lane_centres", lane_centres>(
        "Per-lane transverse centre position from the carriageway axis (m, signed)."),
    property<"Carriageway.carried_bars", carried_bars>("Carried deck-line bar ids."),
    property<"Carriageway.chargeable_width", chargeable_width>("Largeur chargeable (m)."),
    method<"Carriageway.check_lane_count(requested)", check_lane_count>(
        "Refuse a lane count other than the one derived from the chargeable width (Fasc. 61 Art. 2.2)."),
    method<"Carriageway.lm_alphas(class)", lm_alphas>(
        "EN 1991-2 LM1 adjustment factors `(αQ1, αQi, αq1, αqi, αqr, βQ)` held for traffic class 1, 2, 4, 5 or 6\n"
        "(class 3 is not held)."),
    method<"Carriageway.lm1_lane_loads(class)", lm1_lane_loads>(
        "EN 1991-2 LM1 load of every lane, `[(udl, [(offset, load), …]), …]` in lane order; the tonnage classes\n"
        "4-6 scale the UDLs by `(lanes / chargeable_width) · 3`. `udl` is a line load per metre along the\n"
        "deck (kN/m: αq·qk in kN/m² times the lane width); offsets in m and axle loads in kN."),
    method<"Carriageway.lm3(il, vehicle, lanes=..., class=1, clearance=0.0, weights=None, steps=2000)", lm3>(
        "EN 1991-2 LM3: library special vehicle `vehicle` (t, converted with 9.81 kN/t) on the one designated\n"
        "lane of `lanes` (default `[0]`), the frequent LM1 of `class` outside its footprint widened by\n"
        "`clearance` (`LGEXCLU`, half each side) and on the other lanes; an `Lm3Placement`.\n\n"
        "`clearance` in m; the effects are in kN times the unit of the line's ordinates. Once the placement's own\n"
        "checks pass, a `clearance` that is NaN or below 0 and a NaN weight are refused, naming them (an infinite\n"
        "clearance leaves no accompanying load on the vehicle's lane)."),
    method<"Carriageway.lm3_custom(il, axles, blocks, lanes=..., class=1, clearance=0.0, weights=None, "
           "steps=2000)",
           lm3_custom>(
        "As `lm3` for a custom convoy (`CONV`): axles `(offset_m, load_t)` and blocks `(start_m, length_m,\n"
        "total_t)`, converted with 9.81 kN/t; the effects are in kN times the unit of the line's ordinates.\n"
        "As there, a NaN or negative `clearance` and a NaN weight are refused, and so is a block whose length is\n"
        "not > 0; a convoy without a loaded axle or block is refused."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(Carriageway) = ksn::py::class_def<ksn::py::PyCarriageway>({
    .name = "Carriageway",
    .doc = "A declarative carriageway (`kestrane.Carriageway`): carried deck-line bars, chargeable width and its\n"
           "Fascicule 61 Titre II Art. 2.2 division into equal traffic lanes. Made by `Model.add_carriageway`.",
    .members = ksn::py::carriageway_members,
});
