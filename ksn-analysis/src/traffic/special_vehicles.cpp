// The special-vehicle library table and the Bc two-truck file.
#include "ksn/analysis/special_vehicles.hpp"

#include <cmath>

namespace ksn::analysis {

// Load patterns are written out as axles, blocks or both, one entry per special vehicle. The total
// weight is summed from that same table, so a changed load changes the weight with it. A value
// outside the listed cases yields an empty pattern. The two-truck file is built separately, from
// one distance.
ConvoyPattern special_vehicle_geometry(SpecialVehicle vehicle) {
  switch (vehicle) {
    case SpecialVehicle::C1: return {{{0.0, 6.0}, {2.75, 12.0}, {4.1, 12.0}}, {{8.325, 7.75, 64.0}}};
    case SpecialVehicle::C2: return {{{0.0, 7.0}, {2.75, 12.75}, {4.1, 12.75}}, {{6.825, 7.75, 87.5}}};
    case SpecialVehicle::D2F1: return {{}, {{0.0, 21.7, 245.0}}};
    case SpecialVehicle::D3F1: return {{}, {{0.0, 17.05, 250.0}}};
    case SpecialVehicle::D3F2: return {{}, {{0.0, 9.3, 125.0}, {24.0, 9.3, 125.0}}};
    case SpecialVehicle::E2F1: return {{}, {{0.0, 31.0, 350.0}}};
    case SpecialVehicle::E3F1: return {{}, {{0.0, 26.35, 400.0}}};
    case SpecialVehicle::E3F2: return {{}, {{0.0, 12.4, 188.0}, {24.0, 12.4, 188.0}}};
    case SpecialVehicle::VS_48_GRUE: return {{{0.0, 24.0}, {1.65, 24.0}, {3.68, 24.0}, {5.33, 24.0}}, {}};
  }
  return {};
}

// C1 gives 6 + 12 + 12 from its axles and 64 from its block, 94 in all; an empty pattern weighs 0.
double special_vehicle_total_weight(SpecialVehicle vehicle) {
  const ConvoyPattern p = special_vehicle_geometry(vehicle);
  double axles = 0.0;
  for (const PatternAxle& a : p.axles) axles += a.load;
  double blocks = 0.0;
  for (const PatternSegment& s : p.segments) blocks += s.total;
  return axles + blocks;
}

ConvoyPattern bc_two_truck_file(double front_axle_distance) {
  // NaN is tested first because std::max would hand it back; shorter distances are raised to 10.5.
  // With 12.0 the second truck's axles stand at 12.0, 16.5 and 18.0.
  const double d = std::isnan(front_axle_distance) ? 10.5 : std::max(front_axle_distance, 10.5);
  return {{{0.0, 6.0}, {4.5, 12.0}, {6.0, 12.0}, {d, 6.0}, {4.5 + d, 12.0}, {6.0 + d, 12.0}}, {}};
}

}  // namespace ksn::analysis
