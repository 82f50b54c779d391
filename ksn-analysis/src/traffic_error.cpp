// Texts of the road-traffic refusals.
#include "ksn/analysis/traffic_error.hpp"

#include "ksn/text/format.hpp"

namespace ksn::analysis {

// Turns the refusal held in the `value` variant into one readable sentence. std::visit passes the
// active alternative to a generic lambda, and the `if constexpr` chain compiles only the branch of
// that type, so each branch can read fields the other types lack. The lambda names std::string as
// its return type because some branches return a plain literal while std::visit needs one type for
// all. The last `else` takes whatever type no earlier branch names, so a new alternative needs its
// own branch before it.
std::string TrafficError::message() const {
  using text::format;
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, ChargeableWidth>) {
          // This is for a width that is no usable number at all; a positive width too narrow for a
          // lane has its own text under `NoLane`.
          return format("carriageway chargeable width = {} m must be finite and > 0 (Fascicule 61 Titre II Art. 2.1)",
                        e.width);
        } else if constexpr (std::is_same_v<T, LaneCountContradiction>) {
          // The 5..6 m band is named because the floor alone would mislead there: 5.5 m gives
          // floor(5.5/3) = 1, yet the count is 2. At 7 m the floor gives 2, so a given count of 3
          // is a contradiction.
          return format(
              "lane count {} contradicts Fascicule 61 Titre II Art. 2.2: a chargeable width of {} m yields {} lane(s) "
              "(n = floor(width/3), with 5..6 m -> 2); the count is derived, not chosen",
              e.given, e.width, e.derived);
        } else if constexpr (std::is_same_v<T, EmptyA1Cell>) {
          return format(
              "Fascicule 61 Titre II Art. 4.21 a1 has no cell for class {} with {} loaded lane(s) (empty cell - "
              "excluded by the class definition)",
              std::string(display_name(e.bridge_class)), e.loaded_lanes);
        } else if constexpr (std::is_same_v<T, LoadSystemNotHeld>) {
          return format(
              "traffic load system '{}' has no bundled primary data; supply it explicitly per {} (no numbers from "
              "memory)",
              e.system, e.source);
        } else if constexpr (std::is_same_v<T, WeightCount>) {
          return format("transverse weight vector has {} entries but the carriageway has {} lane(s)", e.entries,
                        e.lanes);
        } else if constexpr (std::is_same_v<T, RoulableWidth>) {
          // The lane width is passed twice because placeholders are filled in order and the
          // sentence quotes it both as the smallest lane and as the domain's lower bound.
          return format(
              "EN 1991-2 carriageway roulable width = {} m is below the smallest notional lane ({} m): outside the "
              "EC1-2 Table 4.1 / Setra Tableau 1-1 domain (a road carriageway is >= {} m)",
              e.width, e.lane_width, e.lane_width);
        } else if constexpr (std::is_same_v<T, Lm3Lanes>) {
          return format(
              "EN 1991-2 LM3 was given {} designated VS lanes on the longitudinal-IL path (lm3/lm3_custom), which has "
              "no transverse load path and cannot distribute one convoy across lanes without double-counting it; "
              "spread the single special vehicle across the lanes it spans with lm3_surface (place its real wheel "
              "footprint on a 2-D InfluenceSurface), or supply exactly one VS lane here",
              e.lanes);
        } else if constexpr (std::is_same_v<T, LoadedLength>) {
          // Zero is an accepted length; the text refuses only negative and non-finite ones.
          return format(
              "length law evaluated at loaded length L = {} m: L must be finite and >= 0 (it is a sum of "
              "influence-line zone lengths, Fascicule 61 Titre II Art. 4.3)",
              e.length);
        } else if constexpr (std::is_same_v<T, EmptyConvoy>) {
          return "convoy lowered to a pattern with no load (no vehicles, or vehicles with no wheels): an empty convoy "
                 "would silently return a zero effect (diagnostics, not silence)";
        } else if constexpr (std::is_same_v<T, LaneModeNeeds2D>) {
          return format(
              "lane mode '{}' needs a genuine 2-D transverse load path ({}) that the v1 longitudinal-IL + "
              "supplied-transverse-weight substrate cannot place; drive a 2-D InfluenceSurface directly (diagnostics, "
              "not silence)",
              e.mode, e.missing);
        } else if constexpr (std::is_same_v<T, DegressivityCell>) {
          return format(
              "transverse-degressivity scheme '{}' has no held coefficient for {} loaded file(s) ({}): the table cell "
              "is empty (excluded by the class definition) - no number from memory",
              e.scheme, e.files, e.detail);
        } else if constexpr (std::is_same_v<T, RemanenceFraction>) {
          return format(
              "remanence residual fraction = {} is outside the physical [0, 1] range (0 = no carry-over, 1 = full "
              "prior effect retained); supply a finite fraction in [0, 1] (diagnostics, not silence)",
              e.fraction);
        } else if constexpr (std::is_same_v<T, NoLane>) {
          // Here the width may be a valid number and still hold nothing: 2.5 m gives floor(2.5/3)
          // = 0 lanes.
          return format(
              "carriageway chargeable width = {} m holds no traffic lane (lanes are 3 m wide: n = floor(width/3), "
              "with 5..6 m -> 2), so no traffic can be placed on it",
              e.width);
        } else if constexpr (std::is_same_v<T, EmptySpecialVehicle>) {
          return "LM3 special vehicle has no loaded axle and no loaded block (no axle and no block, or every load "
                 "zero): there is no vehicle to place";
        } else {
          // The limit bounds memory, which slightly more than doubles with each lane: 10 lanes
          // need 10 x 1024 = 10240 entries, 20 lanes about 21 million.
          return format(
              "{} lanes exceed the limit of {} lanes per carriageway (the lane-assignment search holds lanes x "
              "2^lanes entries)",
              e.lanes, e.limit);
        }
      },
      value);
}

}  // namespace ksn::analysis
