// The Python `Vehicle` class: a road vehicle composed of axles built from wheels. Read-only.
#include <string>
#include <tuple>
#include <vector>

#include "api/influence_line.hpp"
#include "api/special_traffic.hpp"
#include "core/declare.hpp"

namespace ksn::py {

namespace {

using WheelArg = Fields<"y, load", double, double>;
using VehicleAxleArg = Fields<"x_offset, wheels", double, std::vector<WheelArg>>;

// Rebuilds the nested `(x_offset, [(y, load), …])` input as engine records, keeping the axles and
// their wheels in the order given. No axle is sorted, merged or dropped, so two axles at one
// offset stay two.
PyVehicle new_vehicle(std::string name, std::vector<VehicleAxleArg> axles) {
  PyVehicle v;
  v.record.name = std::move(name);
  for (const auto& [x_offset, wheels] : axles) {
    analysis::VehicleAxle axle;
    axle.x_offset = x_offset;
    // An empty wheel list runs this loop zero times; the axle is still added to the vehicle and
    // shows up in `axle_loads`.
    for (const auto& [y, load] : wheels) axle.wheels.push_back({y, load});
    v.record.axles.push_back(std::move(axle));
  }
  return v;
}

std::string vehicle_name(const PyVehicle& self) { return self.record.name; }

// Drops the transverse positions: an axle at 1.5 with wheels (-1, 50) and (1, 50) comes out as
// (1.5, 100). The sums are worked out at each call, one entry per axle in the vehicle's order.
std::vector<AxleTuple> axle_loads(const PyVehicle& self) {
  std::vector<AxleTuple> out;
  for (const analysis::VehicleAxle& a : self.record.axles) out.emplace_back(a.x_offset, a.load());
  return out;
}

constexpr Member vehicle_members[] = {
    property<"Vehicle.name", vehicle_name>("The vehicle label (metadata only)."),
    method<"Vehicle.axle_loads()", axle_loads>(
        "`[(x_offset, total_load), …]`: each axle's wheel loads summed (-0.0 for an axle without wheels), what\n"
        "the vehicle lowers to on a longitudinal influence line."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(Vehicle) = ksn::py::class_def<ksn::py::PyVehicle>({
    .name = "Vehicle",
    .doc = "A road vehicle (`kestrane.Vehicle`) composed of axles `(x_offset, [(y, load), …])`; on a longitudinal\n"
           "influence line each axle is one point load, the sum of its wheel loads.",
    .members = ksn::py::vehicle_members,
    .constructor = ksn::py::constructor<"Vehicle(name, axles)", ksn::py::new_vehicle>(),
});
