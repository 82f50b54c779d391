// Lowering of composed convoys onto point loads.
#include "ksn/analysis/convoy.hpp"

#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::analysis {

double VehicleAxle::load() const {
  double sum = -0.0;
  for (const Wheel& w : wheels) sum += w.load;
  return sum;
}

std::expected<ConvoyPattern, TrafficError> convoy_to_pattern(const ConvoyEntries& entries) {
  ConvoyPattern out;
  bool loaded = false;
  for (const auto& [offset, vehicle] : entries) {
    for (const VehicleAxle& a : vehicle.axles) {
      if (a.wheels.empty()) continue;
      const double load = a.load();
      if (load != 0.0) loaded = true;
      out.axles.push_back({a.x_offset + offset, load});
    }
  }
  if (!loaded) return std::unexpected(TrafficError{TrafficError::EmptyConvoy{}});
  return out;
}

ConvoyEntries convoy_repeated(const Vehicle& vehicle, double spacing, std::size_t count) {
  ConvoyEntries out;
  // A count beyond what the process can hold is an allocation failure, refused before it is tried.
  memory::require_room(memory::bytes(count, sizeof(ConvoyEntries::value_type)),
                       text::format("a convoy of {} vehicles", count));
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.emplace_back(static_cast<double>(i) * spacing, vehicle);
  return out;
}

}  // namespace ksn::analysis
