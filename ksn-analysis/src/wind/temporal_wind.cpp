// Temporal wind: stations, synthesis, lumped quasi-steady forces, integration and statistics.
#include "ksn/analysis/wind_temporal.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <new>

#include "ksn/analysis/wind_buffeting.hpp"
#include "ksn/analysis/wind_loadcase.hpp"
#include "ksn/analysis/wind_synthesis.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

#include "../nonlinear/support_nonlinearity.hpp"

namespace ksn::analysis {

namespace {

using model::Vec3;

// Computes the buffeting response of the structure in the time domain. Each bar that has an
// aerodynamic section and a transverse wind component becomes one station at its midpoint, with a
// matching wind point. A seeded synthesis yields gust histories for those points, the stations'
// force blocks turn them into nodal load histories, and these are integrated in time. The samples
// are then reduced to RMS and peak values, and the static mean response is added for the extremes.
// Loads and samples live on DOFs along the support frames, while the statistics are in global
// axes.
struct TemporalStation {
  std::size_t node1 = 0;
  std::size_t node2 = 0;
  double length = 0.0;
  ForceBlock block{};
  Vec3 drag{};
  Vec3 lift{};
  Vec3 axis{};
  // The share of the vertical gust along the lift direction.
  double lift_z = 1.0;
};

}  // namespace

// Inputs are checked first and the first failure is returned. The peaks reported are those of the
// single record drawn for this seed, so another seed gives other extremes.
std::expected<WindTimeResult, WindError> temporal_wind(const model::Model& model, const TurbulenceField& turbulence,
                                                       const WindField& wind, std::uint64_t seed, double dt,
                                                       std::uint64_t n_steps, const TemporalWindOptions& options,
                                                       std::span<const NodalMass> nodal_masses) {
  if (auto ok = validate_wind_field(wind); !ok) return std::unexpected(ok.error());
  if (auto ok = validate_turbulence_field(turbulence); !ok) return std::unexpected(ok.error());
  if (auto ok = validate_time_grid(dt, n_steps); !ok) return std::unexpected(ok.error());
  auto index = model.validate();
  if (!index) return std::unexpected(WindError{WindError::ModelInvalid{index.error().message()}});
  auto dofs = assembly::DofMap::build(model, *index);
  if (!dofs) return std::unexpected(WindError{WindError::ModelInvalid{dofs.error().message()}});
  // The load vector has three forces and three moments, and the equation table is read below as 6
  // * node + c, so fewer DOFs per node cannot be served.
  if (dofs->dofs_per_node < 6) return std::unexpected(WindError{WindError::NotSpatial{dofs->dofs_per_node}});
  const assembly::SupportFrames frames = assembly::support_frames(model, *index);
  // The field check above already refused a direction this short, so this test guards the
  // dereferences of w further down.
  const std::optional<Vec3> w = wind.unit_direction();
  if (!w) {
    const Vec3& d = wind.direction;
    return std::unexpected(WindError{WindError::DegenerateDirection{std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)}});
  }

  std::vector<WindPoint> points;
  std::vector<TemporalStation> stations;
  for (const model::Bar& bar : model.bars) {
    const AeroSection* section = wind.aero_for_bar(bar.id);
    // A bar without its own section and without a default takes no gust load. This is an error
    // only if no station remains after the loop.
    if (section == nullptr) continue;
    const std::optional<std::size_t> i1 = index->node(bar.n1);
    if (!i1) return std::unexpected(WindError{WindError::BarMissingNode{bar.id, bar.n1}});
    const std::optional<std::size_t> i2 = index->node(bar.n2);
    if (!i2) return std::unexpected(WindError{WindError::BarMissingNode{bar.id, bar.n2}});
    const Vec3& p1 = model.nodes[*i1].pos;
    const Vec3& p2 = model.nodes[*i2].pos;
    const auto frame = elements::BarFrame::of_bar(p1, p2, bar);
    if (!frame) return std::unexpected(WindError{WindError::ZeroLengthBar{bar.id}});
    const std::optional<WindFrame> wf = wind_frame(frame->x, frame->y, frame->z, *w);
    // An empty frame means that the wind runs along the bar, which leaves no transverse component
    // to act on it.
    if (!wf) continue;
    const Vec3 mid{(p1.x + p2.x) * 0.5, (p1.y + p2.y) * 0.5, (p1.z + p2.z) * 0.5};
    auto point = wind_point_at(turbulence, wind.profile, mid);
    if (!point) return std::unexpected(point.error());
    const BuffetingStation station{*point, aero_coeffs_at(*section, wf->alpha), section->b_ref, wind.rho};
    if (auto ok = validate_buffeting_station(station); !ok) return std::unexpected(ok.error());
    // Points and stations must grow together: the synthesis sees only the points, and its history
    // s is later applied to stations[s].
    points.push_back(*point);
    stations.push_back(
        {*i1, *i2, frame->length, buffeting_force_block(station), wf->drag, wf->lift, wf->axis, wf->lift.z});
  }
  if (stations.empty()) return std::unexpected(WindError{WindError::NoAeroSection{}});

  // The force history is held whole before the integration starts.
  memory::require_room(memory::bytes(memory::bytes(n_steps, dofs->n_free), sizeof(double)),
                       text::format("a wind force history of {} steps over {} free DOFs", n_steps, dofs->n_free));
  const auto steps = static_cast<std::size_t>(n_steps);

  const StochasticWindField synthesis{points,       turbulence.spectrum, turbulence.c_y, turbulence.c_z,
                                      options.n_up, options.n_freq,       *w};
  auto hist = synthesize_wind_histories(synthesis, seed, dt, n_steps);
  if (!hist) return std::unexpected(hist.error());

  // One row per time step, one column per free equation. Rows start at zero because the stations
  // add into them.
  std::vector<std::vector<double>> force(steps, std::vector<double>(dofs->n_free, 0.0));
  for (std::size_t i = 0; i < steps; ++i) {
    std::vector<double>& row = force[i];
    for (std::size_t s = 0; s < stations.size(); ++s) {
      const TemporalStation& st = stations[s];
      const double u = hist->u[s][i];
      // For a level bar in level wind the lift is vertical and the factor is 1. A lift tilted 60
      // degrees from the vertical takes half of the vertical gust.
      const double wv = hist->w[s][i] * st.lift_z;
      // The load per unit length is lumped half to each end. A drag of 200 per metre on a 10 m bar
      // puts 1000 on each node, and no end bending moments are added.
      const double h = st.length * 0.5;
      const ForceBlock& f = st.block;
      // Block rows are drag, lift and moment. Columns 0 and 2 take the along-wind and vertical
      // gusts; column 1 is not read, as only those two histories are used.
      const double f_d = f[0][0] * u + f[0][2] * wv;
      const double f_l = f[1][0] * u + f[1][2] * wv;
      const double t = (f[2][0] * u + f[2][2] * wv) * h;
      const std::array<double, 6> load{(f_d * st.drag.x + f_l * st.lift.x) * h,
                                       (f_d * st.drag.y + f_l * st.lift.y) * h,
                                       (f_d * st.drag.z + f_l * st.lift.z) * h,
                                       t * st.axis.x,
                                       t * st.axis.y,
                                       t * st.axis.z};
      for (std::size_t node : {st.node1, st.node2}) {
        // A node's DOFs lie along its support frame's axes.
        const std::array<double, 6> on_dofs = nonlinear::to_frame(frames[node], load);
        for (std::size_t c = 0; c < 6; ++c) {
          const std::optional<std::size_t> eq = dofs->eq[6 * node + c];
          // Loads are added because several bars can meet at a node. A DOF without an equation is
          // restrained, and its share of the load is dropped.
          if (eq) row[*eq] += on_dofs[c];
        }
      }
    }
  }
  // The gusts are spent once the forces are built, but hist itself must live on because its
  // frequencies are moved out below.
  hist->u.clear();
  hist->w.clear();

  // Only the gust part of the load is integrated. The mean part is solved separately and added at
  // the end, which relies on linear superposition.
  auto history = time_integrate(model, dt, force, {}, {}, options.rayleigh_alpha, options.rayleigh_beta,
                                options.scheme, nodal_masses);
  if (!history) return std::unexpected(WindError{WindError::NewmarkFailed{history.error().message()}});
  force.clear();

  auto mean = mean_wind_displacements(model, wind);
  if (!mean) return std::unexpected(mean.error());

  const std::size_t n_dofs = 6 * model.nodes.size();
  WindTimeResult out;
  out.frequencies = std::move(hist->frequencies);
  out.mean = std::move(*mean);
  out.rms.assign(n_dofs, 0.0);
  out.fluct_max.assign(n_dofs, 0.0);
  out.fluct_min.assign(n_dofs, 0.0);
  const std::vector<std::vector<double>>& samples = history->displacements;
  // The floor of 1 keeps the divisions defined if no sample came back.
  const double count = static_cast<double>(std::max<std::size_t>(samples.size(), 1));
  // Each node's motion in global axes, as the mean response is: (sample, component) of one node.
  std::vector<std::array<double, 6>> motion(samples.size());
  for (std::size_t p = 0; p < model.nodes.size(); ++p) {
    bool any_free = false;
    for (std::size_t c = 0; c < 6; ++c) any_free = any_free || dofs->eq[6 * p + c].has_value();
    // A fully restrained node keeps the zeros assigned above. On a partly restrained node the held
    // DOFs read as zero, so the rotation to global axes still gets all six components.
    if (!any_free) continue;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      std::array<double, 6> u{};
      for (std::size_t c = 0; c < 6; ++c) {
        if (const std::optional<std::size_t> eq = dofs->eq[6 * p + c]) u[c] = samples[i][*eq];
      }
      motion[i] = nonlinear::to_global(frames[p], u);
    }
    for (std::size_t c = 0; c < 6; ++c) {
      double sum = 0.0;
      double hi = -std::numeric_limits<double>::infinity();
      double lo = std::numeric_limits<double>::infinity();
      for (const auto& x : motion) {
        sum += x[c];
        if (x[c] > hi) hi = x[c];
        if (x[c] < lo) lo = x[c];
      }
      const double mu = sum / count;
      double sq = 0.0;
      for (const auto& x : motion) sq += (x[c] - mu) * (x[c] - mu);
      const std::size_t k = 6 * p + c;
      // The RMS is taken about the sample mean and divides by the full count, while the peaks are
      // measured from zero. Samples 1 and 3 give mu = 2, an RMS of 1 and a maximum of 3.
      out.rms[k] = std::sqrt(sq / count);
      out.fluct_max[k] = hi;
      out.fluct_min[k] = lo;
    }
  }
  out.extreme_max.resize(n_dofs);
  out.extreme_min.resize(n_dofs);
  for (std::size_t k = 0; k < n_dofs; ++k) {
    // A mean of -0.10 with fluctuations between -0.03 and 0.04 gives extremes of -0.13 and -0.06.
    out.extreme_max[k] = out.mean[k] + out.fluct_max[k];
    out.extreme_min[k] = out.mean[k] + out.fluct_min[k];
  }
  // The cast to the base class assigns only the layout part of the result and leaves the arrays
  // filled above untouched.
  static_cast<NodeDofLayout&>(out) = NodeDofLayout::of(model);
  out.dt = dt;
  out.n_steps = n_steps;
  return out;
}

}  // namespace ksn::analysis
