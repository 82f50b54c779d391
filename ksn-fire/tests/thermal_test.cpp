// The thermal solver: invariants of the explicit march (uniform fields, walls, the heat balance
// of a sub-step, the stable step), the gas-surface balance, a heated section, the history
// counts and the refusal texts in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include "ksn/fiber/hot_material.hpp"
#include "ksn/fiber/mesh.hpp"
#include "ksn/fire/thermal.hpp"

namespace {

using namespace ksn::fire;
using ksn::fiber::FiberMesh;
using ksn::fiber::FireMaterial;
using ksn::fiber::MeshPoint;

const FireMaterial kConcrete{1.5, 2400, 30e9, 30e6, ksn::fiber::Aggregate::Siliceous,
                             ksn::fiber::ConductivityLimit::Lower};

// Corners run from the origin along y first, so edge 0 lies at z = 0, edge 1 at y = side, edge 2
// at z = side and edge 3 at y = 0. The tests index boundary conditions and facets by this order.
FiberMesh square_mesh(double side, double spacing) {
  const std::vector<MeshPoint> square{{0, 0}, {side, 0}, {side, side}, {0, side}};
  return *ksn::fiber::mesh_simple_polygon(square, spacing, 0.0);
}

std::vector<EdgeBc> all(EdgeBc bc, std::size_t n = 4) { return std::vector<EdgeBc>(n, bc); }
const EdgeBc kAdiabatic{EdgeBc::Adiabatic{}};

// A step that unexpectedly succeeds yields a text that matches no refusal, so the comparison fails
// cleanly instead of reading an error that is not there.
std::string error_text(const std::expected<ThermalStepReport, ThermalError>& r) {
  return r ? std::string("stepped") : r.error().message();
}

TEST(ThermalSolver, UniformFieldsStayPut) {
  const FiberMesh mesh = square_mesh(0.2, 0.05);
  std::vector<double> field(mesh.germs.size(), 300.0);
  const auto adiabatic = ThermalSolver::make(mesh, kConcrete, all(kAdiabatic));
  const auto report = adiabatic->step(field, 3600);
  ASSERT_TRUE(report);
  // Exact equality is intended: cells at the same temperature exchange a flow of exactly zero, so
  // no rounding may creep in however many sub-steps run.
  EXPECT_EQ(field, std::vector<double>(mesh.germs.size(), 300.0));
  // Still cut into sub-steps no longer than the stable step.
  const double stable = *adiabatic->stable_time_step(field);
  // The stable step is read after the march, yet it applies to each sub-step because the field has
  // not changed. In a field that heats up, the count could not be predicted from one value.
  EXPECT_EQ(report->substeps, static_cast<std::uint64_t>(std::ceil(3600 / stable)));
  EXPECT_LE(report->shortest, stable);

  const auto wall = ThermalSolver::make(mesh, kConcrete, all(EdgeBc{EdgeBc::Wall{300.0, 0.01}}));
  ASSERT_TRUE(wall->step(field, 3600));
  EXPECT_EQ(field, std::vector<double>(mesh.germs.size(), 300.0));

  // A single cell with adiabatic edges has no conductance: one sub-step of the whole step.
  const FiberMesh one = square_mesh(0.2, 1.0);
  std::vector<double> t{20.0};
  const auto lone = ThermalSolver::make(one, kConcrete, all(kAdiabatic));
  // With nothing flowing in or out there is no stability limit, and the solver must cope with an
  // infinite stable step when it divides the time step by it.
  EXPECT_TRUE(std::isinf(*lone->stable_time_step(t)));
  EXPECT_EQ(lone->step(t, 60)->substeps, 1u);
}

TEST(ThermalSolver, LongMarchTendsToTheWallTemperature) {
  const FiberMesh mesh = square_mesh(0.1, 0.025);
  std::vector<double> field(mesh.germs.size(), 20.0);
  const auto wall = ThermalSolver::make(mesh, kConcrete, all(EdgeBc{EdgeBc::Wall{400.0, 0.0}}));
  // 2e5 s is about 55 hours, long enough in a section 0.1 m wide for the difference from the 20 °C
  // start to decay below the tolerance.
  ASSERT_TRUE(wall->step(field, 2e5));
  for (const double t : field) EXPECT_NEAR(t, 400.0, 1e-6);
}

TEST(ThermalSolver, EachSubStepBalancesStoredHeatAgainstBoundaryInflow) {
  const FiberMesh mesh = square_mesh(0.2, 0.04);
  std::vector<double> field(mesh.germs.size());
  for (std::size_t i = 0; i < field.size(); ++i) field[i] = 20.0 + 500.0 * mesh.germs[i].y;
  // One edge of each sort: bare gas with radiation, a wall behind a resistance, an adiabatic edge,
  // and gas with convection alone behind a protection layer.
  std::vector<EdgeBc> bcs{EdgeBc{EdgeBc::Gas{900.0, 25.0, 0.7, 0.0}}, EdgeBc{EdgeBc::Wall{100.0, 0.05}}, kAdiabatic,
                          EdgeBc{EdgeBc::Gas{600.0, 50.0, 0.0, 0.02}}};
  const auto solver = ThermalSolver::make(mesh, kConcrete, bcs);
  // Stepping by exactly the stable step of the starting field gives a single sub-step, so the
  // whole exchange happens at the start temperatures and can be recomputed by hand.
  const double h = *solver->stable_time_step(field);
  // Inflow at the start temperatures, as the solver computes it.
  double inflow = 0.0;
  // Boundary facets suffice: what one cell gives its neighbour the other receives, so inner flows
  // cancel in the sum. Edge 2 is adiabatic and has no branch below.
  for (const auto& f : mesh.boundary_facets) {
    const double t_i = field[f.cell];
    const double k = ksn::fiber::concrete_conductivity(kConcrete.conductivity_limit, t_i);
    if (f.edge == 0) {
      // Resistance of the concrete between the cell's germ and the facet, with the conductivity at
      // the cell's own temperature. The same flow crosses it from the surface into the cell.
      const double r = f.distance / k;
      inflow += f.length * (surface_temperature(25.0, 0.7, r, 900.0, t_i) - t_i) / r;
    } else if (f.edge == 1) {
      inflow += f.length * (100.0 - t_i) / (f.distance / k + 0.05);
    } else if (f.edge == 3) {
      // The protection is in series with the concrete, so the surface temperature solved for is
      // that of the protection's outer face.
      const double r = f.distance / k + 0.02;
      inflow += f.length * (surface_temperature(50.0, 0.0, r, 600.0, t_i) - t_i) / r;
    }
  }
  std::vector<double> capacity(field.size());
  // Capacities must be taken before the step: the explicit march uses the properties at the start
  // temperatures, and those of the heated field would upset the balance.
  for (std::size_t i = 0; i < field.size(); ++i) {
    capacity[i] = ksn::fiber::concrete_density(kConcrete, field[i]) *
                  ksn::fiber::concrete_specific_heat(kConcrete.moisture_pct, field[i]) * mesh.areas[i];
  }
  const std::vector<double> before = field;
  const auto report = solver->step(field, h);
  ASSERT_EQ(report->substeps, 1u);
  double stored = 0.0;
  for (std::size_t i = 0; i < field.size(); ++i) stored += capacity[i] * (field[i] - before[i]);
  EXPECT_NEAR(stored, h * inflow, 1e-9 * std::abs(h * inflow));
}

TEST(ThermalSolver, SurfaceTemperatureBalance) {
  const double alpha = 25, r = 0.01, tg = 945.3, ti = 150;
  // Without radiation the balance is linear and the surface is a weighted mean of gas and cell:
  // (25·945.3 + 150/0.01) / (25 + 100) ≈ 309.06 °C.
  EXPECT_NEAR(surface_temperature(alpha, 0.0, r, tg, ti), (alpha * tg + ti / r) / (alpha + 1 / r), 1e-12);
  const double ts = surface_temperature(alpha, 0.7, r, tg, ti);
  const double h = 0.7 * kStefanBoltzmann, x = ts + 273, tgk = tg + 273;
  // Heat received equals heat conducted, α(Tg − x) + h(Tg⁴ − x⁴) = (x − Ti)/r in kelvin, gathered
  // as k·x + h·x⁴ = j. The offset is 273, as in the solver's temperature bounds.
  const double k = alpha + 1 / r, j = alpha * tgk + h * std::pow(tgk, 4) + (ti + 273) / r;
  EXPECT_LT(std::abs(k * x + h * std::pow(x, 4) - j), 1e-12 * j);
  EXPECT_GT(ts, ti);
  EXPECT_LT(ts, tg);
}

TEST(ThermalSolver, SectionHeatedFromBelow) {
  const FiberMesh mesh = square_mesh(0.3, 0.02);
  std::vector<EdgeExposure> edges(4);
  // The other three edges keep the default exposure, which has no curve and lets no heat through.
  edges[0].curve = ExposureCurve::of_kind(ExposureCurve::Kind::Standard);
  const auto h1 = run_thermal_history(mesh, kConcrete, edges, 0.7, 20.0, 60.0, 8);
  const auto h2 = run_thermal_history(mesh, kConcrete, edges, 0.7, 20.0, 60.0, 8);
  ASSERT_TRUE(h1);
  // Two identical runs must agree to the last bit, in the final field and in the samples.
  EXPECT_EQ(h1->final_temps, h2->final_temps);
  EXPECT_EQ(h1->samples, h2->samples);
  const double gas = ExposureCurve::of_kind(ExposureCurve::Kind::Standard).gas_temperature(60);
  // Cells of one column, bottom to top, cool with the distance from the exposed edge.
  for (std::size_t a = 0; a < mesh.germs.size(); ++a) {
    // The standard curve keeps rising, so the gas temperature at 60 minutes bounds whatever the
    // section met earlier.
    EXPECT_LT(h1->final_temps[a], gas);
    for (std::size_t b = 0; b < mesh.germs.size(); ++b) {
      // Pairs the cells with equal y, to rounding, where a is nearer the heated edge at z = 0.
      if (std::abs(mesh.germs[a].y - mesh.germs[b].y) < 1e-9 && mesh.germs[a].z < mesh.germs[b].z - 1e-9) {
        EXPECT_GT(h1->final_temps[a], h1->final_temps[b]);
      }
    }
  }
  EXPECT_GT(h1->final_temps[0], 400.0);
}

TEST(ThermalHistory, StepAndSampleCounts) {
  const FiberMesh one = square_mesh(0.2, 1.0);
  const std::vector<EdgeExposure> adiabatic(4);
  // No conductance: the outer step is D/400.
  const auto h400 = run_thermal_history(one, kConcrete, adiabatic, 0.7, 20.0, 60.0, 64);
  EXPECT_EQ(h400->n_steps, 400u);
  // 64 requested samples over 400 steps give a stride of 400/64 = 6, rounded down. Steps 0, 6, …,
  // 396 make 67 samples, and the end at step 400, off the stride, adds one more.
  EXPECT_EQ(h400->samples.size(), 68u);
  EXPECT_EQ(h400->sample_times_min[1], 6 * h400->dt / 60);
  EXPECT_EQ(h400->sample_times_min.back(), 60.0);
  EXPECT_EQ(h400->dt * 400, 3600.0);
  // Asking for no samples still keeps the initial and the final field.
  EXPECT_EQ(run_thermal_history(one, kConcrete, adiabatic, 0.7, 20.0, 60.0, 0)->samples.size(), 2u);
  const auto h0 = run_thermal_history(one, kConcrete, adiabatic, 0.7, 20.0, 0.0, 64);
  EXPECT_EQ(h0->samples.size(), 1u);
  EXPECT_EQ(h0->dt, 0.0);
  EXPECT_EQ(h0->n_steps, 0u);
  EXPECT_EQ(h0->final_temps, std::vector<double>{20.0});
  // A fire of negative length, -inf included, is the initial field alone.
  for (const double d : {-5.0, -1e-300, -std::numeric_limits<double>::infinity()}) {
    const auto h = run_thermal_history(one, kConcrete, adiabatic, 0.7, 20.0, d, 64);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->samples.size(), 1u);
    EXPECT_EQ(h->dt, 0.0);
    EXPECT_EQ(h->n_steps, 0u);
    EXPECT_EQ(h->final_temps, std::vector<double>{20.0});
  }
  // A NaN one would read so too: it is refused, after the field's own checks.
  EXPECT_EQ(run_thermal_history(one, kConcrete, adiabatic, 0.7, 20.0, std::nan(""), 64).error().message(),
            "duration_min must be a number of minutes, got NaN");
  // Both the initial temperature and the duration are bad here; matching the message of the run
  // with a valid duration shows that the field is checked first.
  EXPECT_EQ(run_thermal_history(one, kConcrete, adiabatic, 0.7, -300.0, std::nan(""), 64).error().message(),
            run_thermal_history(one, kConcrete, adiabatic, 0.7, -300.0, 60.0, 64).error().message());
  // An infinite one would only fail on a time step the caller never gave: it is refused by name.
  EXPECT_EQ(run_thermal_history(one, kConcrete, adiabatic, 0.7, 20.0, std::numeric_limits<double>::infinity(), 64)
                .error()
                .message(),
            "duration_min must be a finite number of minutes, got inf");
  // A very long fire on a conducting mesh hits the cap of 8000 outer steps.
  const FiberMesh mesh = square_mesh(0.2, 0.05);
  const auto h8000 = run_thermal_history(mesh, kConcrete, adiabatic, 0.7, 20.0, 1e6, 64);
  EXPECT_EQ(h8000->n_steps, 8000u);
  // The stride is 8000/64 = 125 and step 8000 falls on it, so the end adds no extra sample:
  // 8000/125 + 1 = 65.
  EXPECT_EQ(h8000->samples.size(), 65u);
  EXPECT_DOUBLE_EQ(h8000->sample_times_min.back(), 1e6);
  EXPECT_EQ(h8000->final_temps, std::vector<double>(mesh.germs.size(), 20.0));
  // Each outer step lasts 6e7 s / 8000 = 7500 s, longer than the mesh's stable step, so the solver
  // has to cut it further.
  EXPECT_GT(h8000->total_substeps, 8000u);
}

TEST(ThermalSolver, RefusalsInOrder) {
  const FiberMesh triangle = *ksn::fiber::mesh_simple_polygon(std::vector<MeshPoint>{{0, 0}, {1, 0}, {0, 1}}, 0.2, 0);
  EXPECT_EQ(ThermalSolver::make(triangle, kConcrete, all(kAdiabatic)).error().message(),
            "expected one boundary condition per polygon edge (3), got 4");
  // Edges 0 and 1 are valid, so the refusal must name edge 2, where the condition under test sits.
  const auto edge_text = [&](EdgeBc bc) {
    return ThermalSolver::make(triangle, kConcrete, {kAdiabatic, EdgeBc{EdgeBc::Wall{20, 0}}, bc}).error().message();
  };
  EXPECT_EQ(edge_text(EdgeBc{EdgeBc::Gas{900, 25, 1.5, 0}}),
            "invalid boundary condition on edge 2: resultant emissivity must be in [0, 1]");
  EXPECT_EQ(edge_text(EdgeBc{EdgeBc::Wall{-273, -1}}),
            "invalid boundary condition on edge 2: wall temperature must be finite and above absolute zero");
  EXPECT_EQ(edge_text(EdgeBc{EdgeBc::Wall{20, NAN}}),
            "invalid boundary condition on edge 2: protection resistance must be finite and >= 0");
  // All four gas values are bad and the temperature is reported first; with it mended, the next
  // case reports the convection coefficient.
  EXPECT_EQ(edge_text(EdgeBc{EdgeBc::Gas{INFINITY, -1, 2, -1}}),
            "invalid boundary condition on edge 2: gas temperature must be finite and above absolute zero");
  EXPECT_EQ(edge_text(EdgeBc{EdgeBc::Gas{900, -1, 2, -1}}),
            "invalid boundary condition on edge 2: convection coefficient must be finite and >= 0");
  EXPECT_EQ(edge_text(EdgeBc{EdgeBc::Gas{900, 25, 1, -1}}),
            "invalid boundary condition on edge 2: protection resistance must be finite and >= 0");

  const auto solver = ThermalSolver::make(triangle, kConcrete, all(kAdiabatic, 3));
  std::vector<double> short_field(2, 20.0);
  // The field is too short as well, so these cases also pin that the time step is checked before
  // the field.
  for (const double dt : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    EXPECT_EQ(error_text(solver->step(short_field, dt)), "time step must be finite and > 0");
  }
  EXPECT_EQ(error_text(solver->step(short_field, 1)),
            "temperature field has 2 entries for a mesh of " + std::to_string(triangle.germs.size()) + " fibers");
  std::vector<double> field(triangle.germs.size(), 20.0);
  field[1] = -273.0;
  field[2] = NAN;
  EXPECT_EQ(error_text(solver->step(field, 1)), "temperature of fiber 1 is non-finite or below absolute zero");
  // Just above the −273 bound, fiber 1 now passes and the scan goes on to the NaN in fiber 2.
  field[1] = -272.9;
  EXPECT_EQ(error_text(solver->step(field, 1)), "temperature of fiber 2 is non-finite or below absolute zero");

  // Concrete of almost no heat capacity has a stable step far below a second: the sub-step cap
  // ends the step.
  FireMaterial weightless = kConcrete;
  // Tiny but positive, so the material check lets it through. The 500 °C wall matters too: a lone
  // cell without conductance would take the step in one go.
  weightless.rho_20 = 1e-250;
  const FiberMesh one = square_mesh(0.2, 1.0);
  const auto capped = ThermalSolver::make(one, weightless, all(EdgeBc{EdgeBc::Wall{500, 0}}));
  std::vector<double> t{20.0};
  EXPECT_EQ(error_text(capped->step(t, 1)), "CFL sub-stepping exceeded max_substeps = 1000000");

  // A hot concrete outside its domain is refused where it enters the solver, not by the sub-step
  // cap its negative heat capacity would otherwise run into.
  const auto walls = all(EdgeBc{EdgeBc::Wall{500, 0}});
  FireMaterial hollow = kConcrete;
  hollow.rho_20 = -2400;
  EXPECT_EQ(ThermalSolver::make(one, hollow, walls).error().message(),
            "concrete rho_20 = -2400 is not a finite number > 0 (kg/m³)");
  // The bound is strict: zero density, which would leave no heat capacity to divide by, is refused
  // like a negative one.
  hollow.rho_20 = 0.0;
  EXPECT_EQ(ThermalSolver::make(one, hollow, walls).error().message(),
            "concrete rho_20 = 0 is not a finite number > 0 (kg/m³)");
  FireMaterial soft = kConcrete;
  // The modulus is checked along with the rest of the material, though the heat balance tested
  // above draws on density, specific heat and conductivity.
  soft.e_20 = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ThermalSolver::make(one, soft, walls).error().message(), "concrete e_20 = inf is not a finite number > 0 (Pa)");
  FireMaterial wet = kConcrete;
  wet.moisture_pct = 3.5;
  EXPECT_EQ(ThermalSolver::make(one, wet, walls).error().message(), "concrete moisture_pct = 3.5 is outside [0, 3] %");
}

}  // namespace
