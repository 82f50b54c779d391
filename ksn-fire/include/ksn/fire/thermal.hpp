// The transient heat conduction of a concrete section: explicit finite volumes over the cells of
// a fibre mesh, with adiabatic, wall and gas edges, and the march of a whole fire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ksn/fiber/hot_material.hpp"
#include "ksn/fiber/mesh.hpp"
#include "ksn/fire/curves.hpp"

namespace ksn::fire {

/// Stefan-Boltzmann constant (W/(m²·K⁴)).
inline constexpr double kStefanBoltzmann = 5.67e-8;
/// Kelvin = °C + 273.
inline constexpr double kKelvinOffset = 273.0;

/// The thermal condition of one polygon edge.
struct EdgeBc {
  struct Adiabatic {
    bool operator==(const Adiabatic&) const = default;
  };
  /// A prescribed surface temperature behind a protection resistance (m²·K/W).
  struct Wall {
    double t_surface_c = 0.0;
    double resistance = 0.0;
    bool operator==(const Wall&) const = default;
  };
  /// Convection and radiation from a gas, behind a protection resistance.
  struct Gas {
    double t_gas_c = 0.0;
    double alpha_conv = 0.0;
    double emissivity = 0.0;
    double resistance = 0.0;
    bool operator==(const Gas&) const = default;
  };
  using Variant = std::variant<Adiabatic, Wall, Gas>;
  Variant value;
  bool operator==(const EdgeBc&) const = default;
};

/// Why the thermal solver refused or stopped (variants in this order).
struct ThermalError {
  struct EdgeCount {
    std::size_t expected = 0;
    std::size_t got = 0;
    bool operator==(const EdgeCount&) const = default;
  };
  struct InvalidEdge {
    std::size_t edge = 0;
    std::string reason;
    bool operator==(const InvalidEdge&) const = default;
  };
  struct FieldLength {
    std::size_t length = 0;
    std::size_t fibers = 0;
    bool operator==(const FieldLength&) const = default;
  };
  struct BadTemperature {
    std::size_t fiber = 0;
    bool operator==(const BadTemperature&) const = default;
  };
  struct TimeStep {
    bool operator==(const TimeStep&) const = default;
  };
  struct SubstepCap {
    std::uint64_t max_substeps = 0;
    bool operator==(const SubstepCap&) const = default;
  };
  /// A hot concrete with a number outside its domain.
  struct BadMaterial {
    fiber::FireMaterialError error;
    bool operator==(const BadMaterial&) const = default;
  };
  /// A fire lasting a NaN or an infinite number of minutes.
  struct Duration {
    double minutes = 0.0;
    bool operator==(const Duration&) const = default;
  };

  using Variant =
      std::variant<EdgeCount, InvalidEdge, FieldLength, BadTemperature, TimeStep, SubstepCap, Duration, BadMaterial>;
  Variant value;

  /// The text the user sees.
  std::string message() const;

  bool operator==(const ThermalError&) const = default;
};

/// What one outer step did.
struct ThermalStepReport {
  std::uint64_t substeps = 0;
  /// The shortest sub-step (s).
  double shortest = 0.0;
};

/// Surface temperature (°C) of a gas edge: the root of K·x + H·x⁴ = J in kelvin, balancing
/// convection and radiation from the gas against conduction through the resistance `r` to the
/// cell at `t_cell_c`.
double surface_temperature(double alpha, double emissivity, double r, double t_gas_c, double t_cell_c);

/// Explicit heat conduction over one mesh with one condition per polygon edge. Borrows the mesh
/// and the material, which must outlive it; holds no temperature.
class ThermalSolver {
 public:
  /// Checks the count and values of the edge conditions.
  static std::expected<ThermalSolver, ThermalError> make(const fiber::FiberMesh& mesh,
                                                        const fiber::FireMaterial& material,
                                                        std::vector<EdgeBc> edge_bcs);

  /// Advances `temps` (°C, one per cell) by `dt` seconds in sub-steps within the stable step.
  /// On `SubstepCap` the field keeps the sub-steps already applied.
  std::expected<ThermalStepReport, ThermalError> step(std::span<double> temps, double dt) const;

  /// The stable explicit step (s) of a field; +∞ when no cell exchanges heat.
  std::expected<double, ThermalError> stable_time_step(std::span<const double> temps) const;

  double cfl_safety() const { return cfl_safety_; }
  std::uint64_t max_substeps() const { return max_substeps_; }

 private:
  ThermalSolver(const fiber::FiberMesh& mesh, const fiber::FireMaterial& material, std::vector<EdgeBc> edge_bcs)
      : mesh_(&mesh), material_(&material), edge_bcs_(std::move(edge_bcs)) {}

  std::optional<ThermalError> check_field(std::span<const double> temps) const;
  void conductivities(std::span<const double> temps, std::vector<double>& k) const;
  void capacities(std::span<const double> temps, std::vector<double>& c) const;
  double cfl_time_step(std::span<const double> k, std::span<const double> capacity,
                       std::vector<double>& conductance) const;

  const fiber::FiberMesh* mesh_;
  const fiber::FireMaterial* material_;
  std::vector<EdgeBc> edge_bcs_;
  double cfl_safety_ = 0.9;
  std::uint64_t max_substeps_ = 1000000;
};

/// One polygon edge of a fire: exposed to a curve behind a resistance, or adiabatic.
struct EdgeExposure {
  std::optional<ExposureCurve> curve;
  double resistance = 0.0;
};

/// Sampled temperature fields of a whole fire.
struct ThermalHistory {
  std::vector<double> sample_times_min;
  std::vector<std::vector<double>> samples;
  std::vector<double> final_temps;
  /// The fixed outer step (s).
  double dt = 0.0;
  std::uint64_t n_steps = 0;
  std::uint64_t total_substeps = 0;
};

/// Marches a section from a uniform `initial_temp_c` through `duration_min` minutes of fire, the
/// gas edges rebuilt from their curves at the start of every outer step. The outer step is the
/// cold-field stable step, capped so that a fire has 400 to 8000 outer steps. A duration of 0 gives
/// the initial field; a negative or non-finite one is refused.
std::expected<ThermalHistory, ThermalError> run_thermal_history(const fiber::FiberMesh& mesh,
                                                                const fiber::FireMaterial& material,
                                                                std::span<const EdgeExposure> edges,
                                                                double emissivity, double initial_temp_c,
                                                                double duration_min, std::uint64_t max_samples);

}  // namespace ksn::fire
