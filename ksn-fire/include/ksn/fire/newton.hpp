// Structural fire analysis: a frame whose heated bars carry fibre sections at the temperatures
// of one fire instant, solved to mechanical equilibrium by re-solving the linear static kernel
// with hot equivalent sections until moduli and forces settle.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/fiber/composite.hpp"
#include "ksn/fiber/hot_material.hpp"
#include "ksn/fiber/mesh.hpp"
#include "ksn/model/model.hpp"

namespace ksn::fire {

/// Options of the fire Newton loop.
struct NewtonOptions {
  /// Iteration 1 and every multiple of `periode` run on secant moduli, the others on tangents,
  /// as long as the tangent steps help: after a tangent step fails, or a tangent cycle does not
  /// halve the residual of the secant iterations, every iteration runs on secant moduli.
  std::uint64_t periode = 5;
  std::uint64_t max_iterations = 200;
  /// Modulus tolerance, relative to the bar's largest initial modulus.
  double tol_modulus = 1e-10;
  double tol_force = 1e-9;
  /// Relative abscissa at which each heated bar's forces are read.
  double recovery_xi = 0.5;
  /// Tensile mechanical strain above which a concrete fibre is dead.
  double eps_dead = 1e-14;
};

/// A steel point fibre with its own hot law and temperature.
struct RebarFiber {
  double y = 0.0;
  double z = 0.0;
  double area = 0.0;
  double temp_c = 0.0;
  fiber::SteelFireMaterial material;
};

/// One heated bar, read through references to the caller's data for the call.
struct FireBar {
  std::int64_t bar = 0;
  const fiber::FiberMesh* mesh = nullptr;
  const fiber::FireMaterial* material = nullptr;
  /// One temperature (°C) per mesh fibre.
  std::span<const double> temps_c;
  std::span<const RebarFiber> rebar;
};

/// A heated bar at convergence: its hot composite section, strain plane and fibre states.
struct FireBarState {
  std::int64_t bar = 0;
  fiber::CompositeSection section;
  double eps_xx = 0.0;
  /// d eps / dy.
  double theta_z = 0.0;
  /// d eps / dz.
  double theta_y = 0.0;
  /// Σ σ·A, Σ σ·A·(y − yc), Σ σ·A·(z − zc) over all fibres.
  double n = 0.0;
  double mz = 0.0;
  double my = 0.0;
  std::vector<double> fiber_strain;
  std::vector<double> fiber_stress;
  std::vector<double> fiber_modulus;
  std::vector<double> steel_strain;
  std::vector<double> steel_stress;
  std::vector<double> steel_modulus;
};

struct FireResult {
  /// The converged iteration's solve of the single load case, flagged non-superposable.
  analysis::CaseResults case_results;
  std::vector<FireBarState> bar_states;
  /// Iterations run, within `max_iterations`: those of a run whose tangent steps lost the
  /// stiffness, then those of the secant run that found the equilibrium.
  std::uint64_t iterations = 0;
};

/// Why a fire analysis failed (variants in this order).
struct FireError {
  struct LoadCaseCount {
    std::size_t count = 0;
  };
  struct CablesPresent {
    std::size_t count = 0;
  };
  struct MissingBar {
    std::int64_t bar = 0;
  };
  struct DuplicateBar {
    std::int64_t bar = 0;
  };
  struct NonConstantSection {
    std::int64_t bar = 0;
  };
  struct TemperatureFieldLength {
    std::int64_t bar = 0;
    std::size_t fibers = 0;
    std::size_t length = 0;
  };
  struct FiberTemperature {
    std::int64_t bar = 0;
    std::size_t fiber = 0;
  };
  struct RebarTemperature {
    std::int64_t bar = 0;
    std::size_t rebar = 0;
  };
  /// A steel fibre off the section's plane (a non-finite coordinate) or with an area that is
  /// not a finite amount >= 0: the fibre would carry a force no section holds.
  struct RebarGeometry {
    std::int64_t bar = 0;
    std::size_t rebar = 0;
    double y = 0.0;
    double z = 0.0;
    double area = 0.0;
  };
  struct ThermalLoadOnFireBar {
    std::int64_t bar = 0;
  };
  struct BadOptions {
    std::string reason;
  };
  struct SectionIntegration {
    std::int64_t bar = 0;
    fiber::CompositeSectionError error;
  };
  struct SingularHotRigidity {
    std::int64_t bar = 0;
  };
  struct Kernel {
    analysis::AnalysisError error;
  };
  /// The iteration cap reached. Near the member's capacity, on either side of it, the secant
  /// iterations can crawl past the cap (a section far along its yield plateau): this says that the
  /// loop has not decided, and a larger cap converges below the capacity or names the failure.
  struct NotConverged {
    std::uint64_t max_iterations = 0;
  };
  struct NoForces {
    std::int64_t bar = 0;
  };
  /// A converged state with a fibre whose mechanical strain lies beyond its hot law's admissible
  /// range (concrete shorter than −εcu1(θ), steel beyond ±εu(θ)); the furthest, by strain over
  /// limit, over every heated bar. The laws carry nothing there: the fibre has crushed or
  /// ruptured, and the member has failed at the fire instant of these temperatures.
  struct StrainLimit {
    std::int64_t bar = 0;
    /// Where the bar's state was recovered (`recovery_xi`).
    double xi = 0.0;
    /// A steel fibre (rebar order) rather than a concrete one (mesh order).
    bool steel = false;
    std::size_t fiber = 0;
    /// Total strain less the fibre's free thermal strain.
    double strain = 0.0;
    double limit = 0.0;
  };
  /// A heated bar whose stiffness the fire state has taken while the model is sound cold: its
  /// hot section has no fibre left stiff, or its stiff fibres give no bending rigidity, or the
  /// frame is no longer positive-definite with it (the bar keeping the smallest share of its
  /// cold stiffness). No equilibrium exists at the fire instant of these temperatures: the
  /// member has failed.
  struct LostStiffness {
    std::int64_t bar = 0;
    /// Where the bar's fibre state is read (`recovery_xi`).
    double xi = 0.0;
    /// Fibres with a modulus left in the state the failing iteration ran on, and all fibres.
    std::size_t concrete_stiff = 0;
    std::size_t concrete = 0;
    std::size_t steel_stiff = 0;
    std::size_t steel = 0;
    /// The smallest of the hot axial and bending rigidities over the cold ones (0 when the hot
    /// section has none).
    double share = 0.0;
    /// The text of the failure that showed the loss.
    std::string cause;
    /// Local (y, z) of the centroid of the section's mesh (of its steel fibres when it has none),
    /// when it lies off the bar axis (the line through the bar's nodes, which fibre coordinates are
    /// measured from) by more than 1e-6 of the section's size √A: a section drawn off its own
    /// centroid takes the frame's axial force eccentrically, and a cold column can fail so.
    std::optional<std::array<double, 2>> off_axis;
  };

  /// A converged state whose forces at a point of a heated bar (an end, or where its bending
  /// moments peak under its span loads) no strain plane of its hot section carries with every
  /// fibre within its hot law's admissible strains. The frame reads each bar's stiffness at
  /// `recovery_xi` only and settles whatever the forces elsewhere: the section there has failed,
  /// and with it the member, at the fire instant of these temperatures.
  struct SectionCapacity {
    std::int64_t bar = 0;
    /// Where along the bar the forces lie beyond the section.
    double xi = 0.0;
    /// N, My, Mz there, and the most of them the section carries on the straight way towards
    /// them from the forces where the bar is read (`recovery_xi`, `from_xi`).
    std::array<double, 3> forces{};
    std::array<double, 3> carried{};
    double from_xi = 0.0;
    /// When the point is the bar's end at a support blocking a rotation without which the frame
    /// still stands, that support's node: the moment there is a restraint moment, which a hinge
    /// would shed, and the refusal says so rather than that the member has failed.
    std::optional<std::int64_t> restraint_node;
    /// Where a restraint moment passes its end section, the frame is solved again with a hinge
    /// at each refused restrained end carrying its section's capacity: the first point whose
    /// forces its hot section then does not carry. Set, the member fails even where its ends
    /// yield; absent, the span carries the load with its ends at their capacity.
    struct HingedSpan {
      std::int64_t bar = 0;
      double xi = 0.0;
      std::array<double, 3> forces{};
      std::array<double, 3> carried{};
      /// The support nodes whose rotations were freed, in the order they were refused.
      std::vector<std::int64_t> hinges;
    };
    std::optional<HingedSpan> hinged;
  };

  /// A converged state whose axial forces the frame cannot carry with the hot stiffnesses it
  /// converged on: K − KG(N) of the state is not positive-definite, so its compressed members
  /// stand above their hot elastic buckling load. The loop is first order and settles such a
  /// state all the same; it is no equilibrium, and the member has failed at the fire instant of
  /// these temperatures.
  struct Buckling {
    /// The heated bar with the largest compression (`heated`), or the frame's most compressed bar.
    std::int64_t bar = 0;
    bool heated = true;
    /// Its mean axial force (negative), and that force times the critical multiplier.
    double n = 0.0;
    double carried = 0.0;
    /// The critical multiplier of the state's axial forces, below 1.
    double factor = 0.0;
  };

  using Variant =
      std::variant<LoadCaseCount, CablesPresent, MissingBar, DuplicateBar, NonConstantSection, TemperatureFieldLength,
                   FiberTemperature, RebarTemperature, RebarGeometry, ThermalLoadOnFireBar, BadOptions, SectionIntegration,
                   SingularHotRigidity, Kernel, NotConverged, NoForces, StrainLimit, LostStiffness, SectionCapacity,
                   Buckling>;
  Variant value;

  /// The text the user sees.
  std::string message() const;
};

/// Solves the model's single load case with its heated bars at their fibre temperatures. The
/// model and the bars are only read; every iteration runs the whole linear static pipeline on
/// a private working copy. A run whose tangent steps end in a state without stiffness is run
/// again on secant moduli from the unstrained state, with the iterations left: only a loss met
/// there too is the member's failure (`LostStiffness`). A converged state is refused as the
/// member's failure when a fibre at `recovery_xi` passes its admissible strain (`StrainLimit`) or
/// when a heated bar's forces at its ends or moment peaks lie beyond its hot section
/// (`SectionCapacity`), or when its axial forces pass the frame's hot buckling load (`Buckling`).
std::expected<FireResult, FireError> solve_fire(const model::Model& model, std::span<const FireBar> bars,
                                                const NewtonOptions& options);

}  // namespace ksn::fire
