// Seismic, harmonic and moving-convoy force histories over the free DOFs.
#include "ksn/analysis/force_histories.hpp"

#include <cmath>
#include <cstddef>
#include <new>
#include <optional>
#include <utility>

#include "dense_system.hpp"
#include "ksn/analysis/dense_eigen.hpp"
#include "ksn/analysis/modal_result.hpp"
#include "ksn/assembly/mass.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::analysis {
namespace {

/// Room for `samples` rows of n_free entries, `samples` saturated past 2^64. A history the process
/// cannot hold is an allocation failure named by `caller` before anything is allocated, never a
/// history that runs on until memory is exhausted.
ForceHistory room_for_samples(std::string_view caller, std::uint64_t samples, std::size_t n_free) {
  ForceHistory out;
  const std::uint64_t row_bytes =
      memory::plus(sizeof(std::vector<double>), memory::heap_block(memory::bytes(n_free, sizeof(double))));
  memory::require_room(memory::bytes(samples, row_bytes),
                       text::format("{}: a force history of {} samples over {} free DOFs", caller, samples, n_free));
  out.reserve(static_cast<std::size_t>(samples));
  return out;
}

}  // namespace

std::expected<ForceHistory, AnalysisError> seismic_force_history(const model::Model& model, std::uint64_t dir,
                                                                 std::span<const double> accel,
                                                                 std::span<const NodalMass> nodal_masses) {
  if (dir >= 6) {
    return std::unexpected(
        detail::unsupported(text::format("seismic_force_history dir={} must be a global direction in 0..5", dir)));
  }
  auto sys = detail::element_system(model);
  if (!sys) return std::unexpected(std::move(sys.error()));
  Eigen::MatrixXd m = assembly::assemble_mass(sys->elements, sys->dofs, sys->frames);
  auto added = detail::add_nodal_masses(sys->index, sys->dofs, sys->frames, m, nodal_masses);
  if (!added) return std::unexpected(std::move(added.error()));
  const std::vector<double> r = direction_influence_vector(model.nodes, sys->dofs, sys->frames, static_cast<std::size_t>(dir));
  const std::vector<double> mr = dense_matvec(m, r);
  ForceHistory out = room_for_samples("seismic_force_history", accel.size(), mr.size());
  for (double ag : accel) {
    std::vector<double> f(mr.size());
    for (std::size_t i = 0; i < mr.size(); ++i) f[i] = -mr[i] * ag;
    out.push_back(std::move(f));
  }
  return out;
}

std::expected<ForceHistory, AnalysisError> harmonic_force_history(const model::Model& model, model::Id node,
                                                                  std::uint64_t comp, double amplitude, double omega,
                                                                  double dt, std::uint64_t nsteps) {
  if (comp >= 6) {
    return std::unexpected(detail::unsupported(text::format(
        "harmonic_force_history: comp {} must be a DOF in 0..5 (full_dof would alias the next node)", comp)));
  }
  auto numbered = detail::numbered_model(model);
  if (!numbered) return std::unexpected(std::move(numbered.error()));
  const auto& [index, dofs] = *numbered;
  const auto it = index.nodes.find(node);
  if (it == index.nodes.end()) {
    return std::unexpected(detail::unsupported(text::format("harmonic_force_history: missing node {}", node)));
  }
  const auto& eq = dofs.eq[dofs.dofs_per_node * it->second + comp];
  if (!eq) {
    return std::unexpected(detail::unsupported(
        text::format("harmonic_force_history: DOF (node {}, comp {}) is blocked", node, comp)));
  }
  // A step < 0 would sample the sine backwards in time and a step of 0 all at t = 0, histories
  // that read as real; a step that is not finite has no instants to sample.
  if (!(std::isfinite(dt) && dt > 0.0)) {
    return std::unexpected(detail::unsupported(
        text::format("harmonic_force_history: dt must be a finite time step > 0 (s), got {}", dt)));
  }
  const double step = omega * dt;
  ForceHistory out = room_for_samples("harmonic_force_history", memory::plus(nsteps, 1), dofs.n_free);
  for (std::uint64_t k = 0; k <= nsteps; ++k) {
    std::vector<double> f(dofs.n_free, 0.0);
    f[*eq] = std::sin(static_cast<double>(k) * step) * amplitude;
    out.push_back(std::move(f));
  }
  return out;
}

namespace {

/// min and max where a NaN operand yields the other one.
double min_of(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : (b < a ? b : a); }
double max_of(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : (b > a ? b : a); }

void add_share(std::vector<double>& f, const ConvoyForceRows::PathStation& station, double share) {
  if (station.equation) f[*station.equation] += share;
}

/// The convoy's loads with its reference point at x_ref, lumped on the stations.
std::vector<double> convoy_step_force_vector(std::span<const ConvoyForceRows::PathStation> st, std::span<const ConvoyAxle> axles,
                                             std::span<const ConvoyBlock> blocks, double x_ref, std::size_t n) {
  std::vector<double> f(n, 0.0);
  if (st.empty()) return f;
  const std::size_t last = st.size() - 1;
  for (const auto& [offset, load] : axles) {
    const double x = offset + x_ref;
    if (x < st[0].s || x > st[last].s) continue;
    std::size_t j = 0;
    while (j < last && !(st[j].s >= x)) ++j;
    if (j == 0) {
      add_share(f, st[0], load);
      continue;
    }
    const double width = st[j].s - st[j - 1].s;
    add_share(f, st[j - 1], ((st[j].s - x) / width) * load);
    add_share(f, st[j], load * ((x - st[j - 1].s) / width));
  }
  for (const auto& [start, length, total] : blocks) {
    if (!(length > 0.0)) continue;
    const double t = start + x_ref;
    const double u = length + t;
    // The block covers [t, u] as the abscissae round; one shorter than the rounding of t (u == t)
    // is its point load, whole on the station whose tributary holds t.
    const double width = u - t;
    // Each station takes the block's load over its tributary length, whether or not the station
    // itself lies under the block: the tributary lengths tile the path, so the applied total is
    // the block's load on the deck at every position, never a sawtooth of whole shares.
    for (std::size_t i = 0; i <= last; ++i) {
      const double b = i == 0 ? st[0].s : (st[i - 1].s + st[i].s) / 2.0;
      const double c = i == last ? st[last].s : (st[i].s + st[i + 1].s) / 2.0;
      if (!(width > 0.0)) {
        if (b <= t && (t < c || (i == last && t <= c))) add_share(f, st[i], total);
        continue;
      }
      double overlap = min_of(c, u) - max_of(b, t);
      if (std::isnan(overlap) || overlap < 0.0) overlap = 0.0;
      add_share(f, st[i], total * (overlap / width));
    }
  }
  return f;
}

}  // namespace

std::expected<ConvoyForceRows, AnalysisError> ConvoyForceRows::prepare(
    const model::Model& model, std::span<const std::pair<model::Id, double>> path,
    std::span<const ConvoyAxle> axles, std::span<const ConvoyBlock> blocks, double speed, std::uint64_t comp,
    double r0, double dt) {
  if (comp >= 6) {
    return std::unexpected(
        detail::unsupported(text::format("moving_convoy_force_history: comp {} must be a DOF in 0..5", comp)));
  }
  if (!model.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CablesRejected{
        "moving-convoy dynamic excitation",
        "tangent-state moving products about a converged solve_cable_static state"}));
  }
  auto numbered = detail::numbered_model(model);
  if (!numbered) return std::unexpected(std::move(numbered.error()));
  const auto& [index, dofs] = *numbered;
  std::vector<PathStation> stations;
  stations.reserve(path.size());
  for (const auto& [node, s] : path) {
    const auto it = index.nodes.find(node);
    if (it == index.nodes.end()) {
      return std::unexpected(detail::unsupported(text::format("moving_convoy_force_history: missing node {}", node)));
    }
    stations.push_back(PathStation{s, dofs.eq[dofs.dofs_per_node * it->second + comp]});
  }
  for (std::size_t i = 0; i + 1 < stations.size(); ++i) {
    if (stations[i].s >= stations[i + 1].s) {
      return std::unexpected(
          detail::unsupported("moving_convoy_force_history: path stations must be strictly ascending in s"));
    }
  }
  ConvoyForceRows out;
  out.stations_ = std::move(stations);
  out.axles_.assign(axles.begin(), axles.end());
  out.blocks_.assign(blocks.begin(), blocks.end());
  out.advance_ = speed * dt;
  out.r0_ = r0;
  out.n_free_ = dofs.n_free;
  return out;
}

std::vector<double> ConvoyForceRows::row(std::uint64_t k) const {
  return convoy_step_force_vector(stations_, axles_, blocks_, static_cast<double>(k) * advance_ + r0_, n_free_);
}

ForceHistory ConvoyForceRows::history(std::uint64_t nsteps) const {
  ForceHistory out = room_for_samples("moving_convoy_force_history", memory::plus(nsteps, 1), n_free_);
  for (std::uint64_t k = 0; k <= nsteps; ++k) out.push_back(row(k));
  return out;
}

std::expected<ForceHistory, AnalysisError> moving_convoy_force_history(
    const model::Model& model, std::span<const std::pair<model::Id, double>> path,
    std::span<const ConvoyAxle> axles, std::span<const ConvoyBlock> blocks, double speed, std::uint64_t comp,
    double r0, double dt, std::uint64_t nsteps) {
  auto rows = ConvoyForceRows::prepare(model, path, axles, blocks, speed, comp, r0, dt);
  if (!rows) return std::unexpected(std::move(rows.error()));
  return rows->history(nsteps);
}

}  // namespace ksn::analysis
