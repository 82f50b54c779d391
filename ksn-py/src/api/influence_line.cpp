// The Python `InfluenceLine` class: the sampled line, its ordinates and the extremes of
// uniform, point, moving and pattern loads and of the EN 1991-2 LM1, LM2, LM4 and
// unloaded-train models evaluated on it. Read-only.
#include "api/influence_line.hpp"

#include "api/influence_line_methods.hpp"
#include "api/traffic_refusals.hpp"

#include <utility>

#include "core/declare.hpp"
#include "core/error.hpp"
#include "ksn/analysis/il_kernels.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

// Turns a raw count from Python into the checked type the kernels take. The scanning methods below
// call it before they start a kernel, so a count above the limit ends in a ValueError and not in a
// long scan.
analysis::ScanSteps scan_steps(std::uint64_t steps) {
  auto checked = analysis::ScanSteps::of(steps);
  // Has to run before the dereference below, which is valid only when the check succeeded.
  if (!checked) raise_value_error(checked.error().message());
  return *checked;
}

PyInfluenceLine influence_line_object(analysis::InfluenceLine line) { return PyInfluenceLine{std::move(line)}; }

// Copies the script's lists into the engine's pattern, keeping their order. It judges nothing:
// methods that accept segments call judge_blocks first, and a new caller has to do the same if it
// wants lengths refused.
analysis::ConvoyPattern pattern_of(const std::vector<AxleArg>& axles, const std::vector<SegmentArg>& segments) {
  analysis::ConvoyPattern p;
  p.axles.reserve(axles.size());
  // The binding follows the field order of AxleArg, offset before load. Both are doubles, so a
  // swap would compile and exchange positions with forces.
  for (const auto& [offset, load] : axles) p.axles.push_back({offset, load});
  p.segments.reserve(segments.size());
  for (const auto& [start, length, total] : segments) p.segments.push_back({start, length, total});
  return p;
}

// The way back from pattern_of: element 0 of the result collects the axles and element 1 the
// segments, each in pattern order. An empty list in the pattern stays an empty list in the tuple.
PatternTuple pattern_tuple(const analysis::ConvoyPattern& pattern) {
  PatternTuple out;
  for (const analysis::PatternAxle& a : pattern.axles) std::get<0>(out).emplace_back(a.offset, a.load);
  for (const analysis::PatternSegment& g : pattern.segments) std::get<1>(out).emplace_back(g.start, g.length, g.total);
  return out;
}

namespace {

using analysis::Extreme;
using namespace influence_api;

/// w on every zone of one sign: (w x positive area, w x negative area), never reordered.
Extreme sign_matched(const analysis::SignedAreas& areas, double w) { return {w * areas.first, w * areas.second}; }

// Returned by value, so a script that edits the list it receives does not touch the record the
// kernels read.
std::vector<double> il_x(const PyInfluenceLine& self) { return self.record.x; }
// A copy too, parallel to x: entry i is the ordinate at abscissa i.
std::vector<double> il_values(const PyInfluenceLine& self) { return self.record.values; }

// Reads between the samples, unlike point_load_extreme, which takes only the sampled ordinates as
// candidates.
double il_at(const PyInfluenceLine& self, double xq) { return analysis::il_ordinate_at(self.record, xq); }

// No scan is needed, because a uniform load may cover just the zones that help. With signed areas
// (6, -2) and q = 10, the maximum loads the positive zones for 60 and the minimum loads the
// negative ones for -20.
Extreme udl_extreme(const PyInfluenceLine& self, double q) {
  return sign_matched(analysis::il_signed_areas(self.record), q);
}

// With sampled ordinates between 0.2 and 0.8 and p = 100 the result is (80, 20). The minimum stays
// at 20 because leaving the line unloaded is not a candidate.
Extreme point_load_extreme(const PyInfluenceLine& self, double p) {
  return analysis::point_load_extreme(self.record, p);
}

// Takes axles alone, so there is no segment length to judge before the pattern is built.
Extreme moving_load_extreme(const PyInfluenceLine& self, std::vector<AxleArg> axles, Omittable<std::uint64_t> steps) {
  // pattern_of is used here just to convert the axles, with an empty segment list. The pattern is
  // a named local, so its axles stay alive for the whole kernel call.
  const analysis::ConvoyPattern pattern = pattern_of(axles, {});
  // The default is written twice, here and in the signature text of the member table. Change both
  // together, or the help shown to Python will differ from what runs.
  const analysis::ScanSteps s = scan_steps(steps.value_or(1000));
  return analysis::il_axles_extreme(self.record, pattern.axles, s);
}

// The UDL goes on the zones of its sign and the tandem on the best position for the sign of its
// axles, each as a downward load: a negative load or factor would relieve the extreme it enters.
// The LM2 axle and the LM4 crowd load are placed the same way.
using LoadFactor = Number<traffic_domain::NotNegative>;

// Extremises the uniform load and the tandem separately, then adds the results. This works because
// the uniform load does not depend on where the tandem stands. The four load arguments refuse
// negative values through their type, while axle_spacing is a plain double and gets no such check.
Extreme lm1(const PyInfluenceLine& self, LoadFactor qk, LoadFactor alpha_q, LoadFactor qk_axle, LoadFactor alpha_q_axle,
            double axle_spacing, Omittable<std::uint64_t> steps) {
  // The step count is judged before any area or scan is computed, so a refused count costs no
  // work.
  const analysis::ScanSteps s = scan_steps(steps.value_or(1000));
  const analysis::SignedAreas areas = analysis::il_signed_areas(self.record);
  // This is the load of one axle, not of the pair: 300 with a factor of 0.9 gives 270 per axle and
  // 540 for the tandem.
  const double t = qk_axle * alpha_q_axle;
  // The first axle is the reference at offset 0 and the second follows at the spacing, so a
  // spacing of 1.2 gives offsets 0 and 1.2. Both carry the same load.
  const analysis::PatternAxle tandem[] = {{0.0, t}, {axle_spacing, t}};
  // One call gives both ends, and the position behind the maximum may differ from the one behind
  // the minimum.
  const Extreme axles = analysis::il_axles_extreme(self.record, tandem, s);
  // The factored line load per metre. It is kept apart from t because it multiplies an area, while
  // t multiplies ordinates.
  const double u = qk * alpha_q;
  // Maximum goes with maximum and minimum with minimum. With areas (6, -2), u = 27 and axle
  // extremes (420, -90), the result is 162 + 420 = 582 and -54 - 90 = -144.
  return {u * areas.first + axles.first, areas.second * u + axles.second};
}

// The factored axle goes through the same kernel as point_load_extreme, so the two methods agree
// for equal loads. A qak of 400 with beta_q = 0.8 is a single load of 320.
Extreme lm2(const PyInfluenceLine& self, LoadFactor qak, LoadFactor beta_q) {
  return analysis::point_load_extreme(self.record, qak * beta_q);
}

// The same calculation as udl_extreme, but the argument type refuses a negative load. A crowd of 5
// kN/m² on a 3 m width is qfk = 15, which on areas (6, -2) gives (90, -30).
Extreme lm4(const PyInfluenceLine& self, LoadFactor qfk) {
  return sign_matched(analysis::il_signed_areas(self.record), qfk);
}

// With lo > hi the kernel counts the stretch between them on both sides, so a load outside the
// "interval" would exceed the load on the whole line; a NaN bound lifts its side's limit, which
// counts the whole line and the other side again, so it is refused by name.
Extreme udl_outside(const PyInfluenceLine& self, double q, Real lo, Real hi) {
  // Equal bounds pass and exclude a stretch of no length, which leaves the load on the whole line.
  // A comparison with NaN is false, so this test could not stop a NaN bound; that refusal has to
  // happen in the Real parameters, before the body runs.
  if (lo > hi) {
    // The message carries both bounds as received, so the user can see which pair was reversed.
    // Real is unwrapped with value() for the formatter.
    raise_value_error(text::format(
        "udl_outside: the interval [lo, hi] = [{}, {}] is reversed; it needs lo <= hi",
        lo.value(), hi.value()));
  }
  // On a line with ordinate 0.5 over 10 m, the interval [4, 6] leaves 8 m loaded. The areas are
  // (4, 0), and q = 10 gives (40, 0). Here q is a plain double, so its sign is not restricted as
  // it is for the traffic loads above.
  return sign_matched(analysis::il_signed_areas_outside(self.record, lo, hi), q);
}

// Slides axles and segments together as one rigid group. The segments keep their place relative to
// the axles, so they may cover zones that relieve the effect, unlike the uniform load of lm1,
// which is laid on zones of one sign.
Extreme pattern_extreme(const PyInfluenceLine& self, std::vector<AxleArg> axles, std::vector<SegmentArg> segments,
                        Omittable<std::uint64_t> steps) {
  // Runs before the pattern is built and before the step count is judged, so a call with both a
  // bad segment and a bad count reports the segment. The method and argument names are passed
  // along for the error text.
  judge_blocks("pattern_extreme", "segments", segments);
  // A segment holds its total load, not a load per metre: a total of 30 over a length of 6 acts as
  // 5 per metre.
  const analysis::ConvoyPattern pattern = pattern_of(axles, segments);
  const analysis::ScanSteps s = scan_steps(steps.value_or(1000));
  // The kernel gets the whole pattern, not only its axles as in moving_load_extreme, so that each
  // position it tries counts the segments too.
  return analysis::il_pattern_extreme(self.record, pattern, s);
}

// Evaluates one given position without a scan, so it needs no step count and returns a single
// number. It can be used to look at one placement of a pattern whose extremes come from
// pattern_extreme.
double pattern_effect_at(const PyInfluenceLine& self, std::vector<AxleArg> axles, std::vector<SegmentArg> segments,
                         double r) {
  // The same refusal as in pattern_extreme, under this method's own name, so a pattern rejected by
  // one method is rejected by the other.
  judge_blocks("pattern_effect_at", "segments", segments);
  // The pattern is a temporary that lives until the end of this full expression, which covers the
  // kernel call.
  return analysis::pattern_effect_at(self.record, pattern_of(axles, segments), r);
}

// Takes no load argument because the load is fixed. Areas of (6, -2) give (60, -20).
Extreme unloaded_train(const PyInfluenceLine& self) {
  // The literal is in kN per metre, so the result is in kN even when the model itself works in N.
  // Other methods follow the unit of the load the caller passes.
  return sign_matched(analysis::il_signed_areas(self.record), 10.0);
}

// Joins the methods defined above with those declared in influence_api, which the using directive
// brings into reach without a qualifier. A function defined in this file's unnamed namespace hides
// one of the same name there, so a new helper must not reuse such a name. The signature strings
// fix the Python argument order and show the defaults, and both have to match the bound function
// and the value_or calls in its body.
constexpr Member influence_line_members[] = {
    property<"InfluenceLine.x", il_x>(
        "Abscissae of the load nodes along the line (m): the first node's X, then the plan distance from node to\n"
        "node in list order (X-Y, or X-Z in a plane model). A line drawn along +X reads its nodes' X; the same\n"
        "deck drawn along Y or at any plan angle reads the same lengths, so its extremes are the same. Every\n"
        "position argument of the methods (`xq`, `lo`, `hi`, `r`) is such an abscissa."),
    property<"InfluenceLine.values", il_values>(
        "Influence ordinates (effect per unit load at each position).\n\n"
        "The ordinate is the effect of a +1 N load along the sweep's `load_comp` (upward for the default +dz, and\n"
        "for +dy in a plane model): per N for a reaction or force, m for a moment, m/N for a displacement."),
    method<"InfluenceLine.il_at(xq)", il_at>("Interpolated ordinate at position `xq`."),
    method<"InfluenceLine.udl_extreme(q)", udl_extreme>(
        "Extreme effect `(max, min)` of a uniform load `q` on the favourable zones.\n\n"
        "`q` is a line load per metre along the line, in the caller's force unit per m; the extremes are in that\n"
        "force unit times the unit of the line's ordinates."),
    method<"InfluenceLine.point_load_extreme(p)", point_load_extreme>(
        "Extreme effect `(max, min)` of a single moving point load `p` (the caller's force unit; the extremes in\n"
        "that unit times the unit of the line's ordinates).\n\n"
        "Only the sampled ordinates are candidates (the zero beyond the line is not), so a line\n"
        "positive everywhere reports a positive minimum."),
    method<"InfluenceLine.moving_load_extreme(axles, steps=1000)", moving_load_extreme>(
        "Extreme effect `(max, min)` of a moving convoy `[(offset, load), …]` slid in `steps` increments.\n\n"
        "`steps` is at most 1e9 (0 counts as 1). Offsets in m, loads in the caller's force unit; the extremes\n"
        "are in that unit times the unit of the line's ordinates."),
    method<"InfluenceLine.lm1(qk, alpha_q, qk_axle, alpha_q_axle, axle_spacing, steps=1000)", lm1>(
        "EN1991-2 LM1 extreme `(max, min)`: UDL `αq·qk` + tandem `αQ·Qk` (two axles spaced `axle_spacing`).\n\n"
        "`qk` is the lane's line load per metre along the line (kN/m: the EN 9 kN/m² times the lane width, e.g.\n"
        "27 kN/m for a 3 m lane 1), `qk_axle` the load of one tandem axle (kN: 300 for lane 1, two wheels) and\n"
        "`axle_spacing` in m (1.2). The extremes are in kN times the unit of the line's ordinates (kN·m for a\n"
        "moment line): multiply by 1000 for the model's N and N·m.\n\n"
        "The loads act along the line's unit load, upward for the default `load_comp=2`: for gravity traffic\n"
        "the effect's max is minus the returned min and its min minus the returned max. `qk`, `alpha_q`, `qk_axle`\n"
        "and `alpha_q_axle` are each >= 0: a negative one, which would relieve the extremes, is refused."),
    method<"InfluenceLine.lm2(qak, beta_q)", lm2>(
        "EN1991-2 LM2 extreme `(max, min)`: single moving axle `βQ·Qak`.\n\n"
        "`qak` is the axle load in the caller's force unit (400 kN in EN 1991-2); the extremes are in that unit\n"
        "times the unit of the line's ordinates. `qak` and `beta_q` are each >= 0: a negative one, which would\n"
        "relieve the extremes, is refused.\n\n"
        "Only the sampled ordinates are candidates (the zero beyond the line is not), so a line\n"
        "positive everywhere reports a positive minimum."),
    method<"InfluenceLine.lm4(qfk)", lm4>(
        "EN1991-2 LM4 (crowd) extreme `(max, min)`: uniform `qfk` on the sign-matched IL zones.\n\n"
        "`qfk` is a line load per metre along the line in the caller's force unit per m (kN/m for the EN 5 kN/m²\n"
        "times the loaded width); the extremes are in that force unit times the unit of the line's ordinates. A\n"
        "negative `qfk`, which would relieve the extremes, is refused."),
    method<"InfluenceLine.udl_outside(q, lo, hi)", udl_outside>(
        "Extreme `(max, min)` of a UDL `q` on the sign-matched IL zones **outside** the interval `[lo, hi]`.\n\n"
        "`lo > hi` raises `ValueError` naming both (no stretch is counted twice), and so does a NaN bound, which\n"
        "would lift its side's limit; an infinite one keeps its meaning. `q` is a line load per metre\n"
        "(the caller's force unit per m), `lo` and `hi` in m; the extremes are in that force unit times the\n"
        "unit of the line's ordinates."),
    method<"InfluenceLine.pattern_extreme(axles, segments, steps=1000)", pattern_extreme>(
        "Extreme `(max, min)` of a moving Fascicule-61 `ConvoyPattern`: point axles `[(offset, load), …]`\n"
        "plus uniformly loaded segments `[(start, length, total), …]`, slid in `steps` increments (at most\n"
        "1e9). Multiply by the family's dynamic and transverse coefficients yourself. A segment whose length is\n"
        "not > 0 (NaN included) would carry nothing and is refused, naming it; a segment carries its total over\n"
        "its length as the abscissae round, so one shorter than the rounding of its position is its point load.\n\n"
        "Offsets, starts and lengths in m; loads and segment totals in the caller's unit (tonnes for the\n"
        "Fascicule 61 patterns, kN for the EN rail patterns); the extremes are in that unit times the unit of the\n"
        "line's ordinates."),
    method<"InfluenceLine.pattern_effect_at(axles, segments, r)", pattern_effect_at>(
        "Effect of a Fascicule-61 pattern placed with its reference at `r` (exact trapezoidal\n"
        "integration of the uniform segments over the influence line). A segment whose length is not > 0 is\n"
        "refused, naming it, as `pattern_extreme` refuses it."),
    method<"InfluenceLine.unloaded_train()", unloaded_train>(
        "EN 1991-2 unloaded train extreme `(max, min)`: 10,0 kN/m on the sign-matched zones (§6.3.4,\n"
        "§6.8.1(7)P, any number of lengths), with no α factor. The extremes are in kN times the unit of the\n"
        "line's ordinates."),
    method<"InfluenceLine.lm2_class(class, one_wheel=False)", lm2_class>(
        "EN1991-2 LM2 extreme `(max, min)` of traffic class `class`: one axle `βQ·400` kN (one wheel `βQ·200`)\n"
        "times the largest and smallest sampled ordinates (not clamped at 0: a line positive everywhere gives a\n"
        "positive minimum). The extremes are in kN times the unit of the line's ordinates."),
    method<"InfluenceLine.lm1_en_worst_placement(roulable_width, class, weights=None, steps=1000)",
           lm1_en_worst_placement>(
        "Governing EN 1991-2 LM1 placement on the notional lanes of `roulable_width` (lanes 1-3, the UDL of the\n"
        "other lanes, the residual area), one transverse weight per notional lane; an `EnLm1Placement`.\n\n"
        "`roulable_width` in m. The placed loads are the EN ones: tandem axles of αQ·300, αQ·200 and αQ·100 kN\n"
        "and αq·9 kN/m² on lane 1 (2.5 kN/m² elsewhere) times each lane's width as kN/m along the line, so the\n"
        "extremes are in kN times the unit of the line's ordinates (kN·m for a moment line): multiply by 1000\n"
        "for the model's N and N·m. A NaN weight, which would drop its lane, or an infinite one, which would deal\n"
        "the lanes out of order, is refused, naming it."),
    method<"InfluenceLine.worst_placement(carriageway, udl=0.0, axles=..., segments=..., weights=None, steps=1000, "
           "lane_mode=None, degressivity=None)",
           worst_placement>(
        "Governing placement of one lane load (line load `udl` plus the convoy `axles` / `segments`) on every lane\n"
        "of `carriageway`: the independent-file cumul, or `lane_mode`; `weights` times the `degressivity` vector.\n\n"
        "`udl` per metre along the line and the axle loads in the caller's units; the extremes are in that force\n"
        "unit times the unit of the line's ordinates. A NaN `udl`, a NaN weight where the lane mode reads the\n"
        "weights, or a segment whose length is not > 0 would drop loads from the answer: each is refused, naming\n"
        "it, after the placement's own checks. A weight keeps its sign: a negative one turns its lane's load to\n"
        "the other side of the line, so the lane enters the other extreme (every weight -1 is traffic acting\n"
        "against the line's unit load, as the converted scripts' `_down` weights give it). A `udl` of -inf gives\n"
        "a lane entry of 0, not NaN, where the line has no zone of the sign, as every finite `udl` does."),
    method<"InfluenceLine.lm1_worst_placement(carriageway, class, weights=None, steps=1000, lane_mode=None, "
           "degressivity=None)",
           lm1_worst_placement>(
        "Governing placement of the EN 1991-2 LM1 lane loads of traffic class `class` on `carriageway`.\n"
        "The loads carry the class factors, so \"en_class\" contributes unit weights here: `lane_weights` reports\n"
        "the weights used (the caller's, or unit).\n\n"
        "Without `lane_mode` the lane numbering is searched (\"numbering\"): LM1 lanes 1, 2, 3, … go to the\n"
        "carriageway lanes, one each, where they are most adverse for the max and, separately, for the min (a\n"
        "lane whose load would relieve stays unloaded), so the result does not depend on the side the\n"
        "carriageway's lane 0 was drawn on. `lane_mode=\"cumul\"` keeps LM1 lane k on carriageway lane k-1.\n\n"
        "The lane loads are those of `Carriageway.lm1_lane_loads` (kN axles, kN/m line loads), so the\n"
        "extremes are in kN times the unit of the line's ordinates. A NaN weight where the lane mode reads the\n"
        "weights would drop its lane: it is refused, naming it, after the placement's own checks."),
    method<"InfluenceLine.lm4_worst_placement(carriageway, weights=None)", lm4_worst_placement>(
        "Governing placement of the EN 1991-2 LM4 crowd load (5 kN/m² over each lane) on `carriageway`.\n\n"
        "Each lane carries 5 kN/m² times its width as kN/m along the line; the extremes are in kN times the\n"
        "unit of the line's ordinates. A NaN weight, which would drop its lane, is refused, naming it."),
    method<"InfluenceLine.worst_placement_per_lane(carriageway, lane_loads, weights=None, steps=1000)",
           worst_placement_per_lane>(
        "Governing placement of one `(udl, axles)` load per lane of `carriageway` (the independent-file cumul).\n\n"
        "`udl` per metre along the line and the axle loads in the caller's units (kN/m and kN from\n"
        "`lm1_lane_loads`); the extremes are in that force unit times the unit of the line's ordinates. A NaN\n"
        "`udl` or weight, which would drop its lane, is refused, naming it, after the placement's own checks; a\n"
        "weight keeps its sign and a `udl` of -inf its zero entries, as in `worst_placement`."),
    method<"InfluenceLine.lm3(vehicle_axles, steps=1000)", lm3>(
        "EN 1991-2 LM3 special vehicle alone: extreme `(max, min)` of the axles `[(offset, load), …]` slid along\n"
        "the line (no accompanying load, no unit conversion). A vehicle without a loaded axle is refused.\n\n"
        "Offsets in m and axle loads in the caller's unit (kN, or tonnes from `special_vehicle_pattern` unless\n"
        "converted with 9.81 kN/t); the extremes are in that unit times the unit of the line's ordinates."),
    method<"InfluenceLine.lm3_with_lm1(vehicle_axles, clearance, lm1_q_freq, steps=1000)", lm3_with_lm1>(
        "LM3 axles co-extremised with the frequent LM1 line load `lm1_q_freq` (kN/m) on the sign-matched zones\n"
        "outside the vehicle footprint widened by `clearance` (half each side). A vehicle without a loaded axle\n"
        "is refused, as is a `clearance` that is NaN or below 0 (an infinite one leaves no accompanying load),\n"
        "then a negative `lm1_q_freq`, which would relieve the extremes.\n\n"
        "Axle loads in kN, offsets and `clearance` in m; the extremes are in kN times the unit of the line's\n"
        "ordinates."),
    method<"InfluenceLine.lm3_vehicle_lane_extreme(axles_kn, segments_kn, clearance, acc_udl, steps=2000)",
           lm3_vehicle_lane_extreme>(
        "The special-vehicle lane term of LM3: axles and blocks (kN) slid with `acc_udl` outside the widened\n"
        "footprint; a vehicle without a loaded axle or block is refused, as are a block whose length is not > 0\n"
        "and a `clearance` that is NaN or below 0, then a negative `acc_udl`, which would relieve the extremes.\n"
        "Offsets, lengths and `clearance` in m, `acc_udl` in kN/m; the\n"
        "extremes are in kN times the unit of the line's ordinates."),
    method<"InfluenceLine.lm71(alpha, steps=2000)", lm71>(
        "EN 1991-2 LM71 extreme `(max, min)`: the four 250α kN axles slid with relieving axles omitted, plus\n"
        "80α kN/m on the sign-matched zones outside the group widened by 0.8 m. `alpha` is one of\n"
        "`LM71_ALPHA_CLASSES`; `steps` at most 1e9. The extremes are in kN times the unit of the line's\n"
        "ordinates (kN·m for a moment line): multiply by 1000 for the model's N and N·m."),
    method<"InfluenceLine.lm71_dynamic(alpha, l_phi, steps=2000, maintenance=...)", lm71_dynamic>(
        "`lm71` times the dynamic factor Φ of `l_phi` (Φ2 for \"careful\", Φ3 for \"standard\", the default):\n"
        "both extremes are scaled. `l_phi` in m; the extremes in kN times the unit of the line's ordinates."),
    method<"InfluenceLine.pattern_extreme_dynamic(axles, segments, l_phi, steps=1000, maintenance=...)",
           pattern_extreme_dynamic>(
        "`pattern_extreme` of a rail pattern (SW/0, SW/2, …) times the dynamic factor Φ of `l_phi`.\n\n"
        "`l_phi` in m; the EN rail patterns are in kN, so the extremes are in kN times the unit of the line's\n"
        "ordinates. A segment whose length is not > 0 is refused, naming it, after the factor's own checks."),
};

}  // namespace

}  // namespace ksn::py

// The functions defined here take the instance by const reference and the table binds x and values
// as plain properties, so the record stays as it was when the object was created. The table is
// local to this source file, which is why the class is defined here.
KSN_PY_CLASS(InfluenceLine) = ksn::py::class_def<ksn::py::PyInfluenceLine>({
    .name = "InfluenceLine",
    .doc = "An influence line (`kestrane.InfluenceLine`) with moving-load / EN1991-2 traffic helpers. Extreme methods\n"
           "return `(max, min)`.",
    .members = ksn::py::influence_line_members,
});
