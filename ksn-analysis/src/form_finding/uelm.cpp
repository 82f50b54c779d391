// UELM single-span form finding: funicular predetermination and its outer fixed point.
#include "ksn/analysis/uelm.hpp"

#include <algorithm>
#include <cmath>

#include "id_lookup.hpp"
#include "ksn/analysis/dense_ops.hpp"
#include "ksn/elements/catenary.hpp"

namespace ksn::analysis {
namespace {

using form_finding_detail::position_of;

using E = FormFindingError;

E layout(const char* reason) { return E{E::BadUelmLayout{reason}}; }

std::optional<FormFindingError> check_stage1(const UelmStage1Input& in, const std::optional<UelmCorrection>& c) {
  const std::size_t n = in.hanger_x.size();
  if (n == 0) return layout("no hanger points");
  if (in.hanger_load.size() != n) return layout("hanger_load length != hanger_x length");
  const double span = in.x_right - in.x_left;
  if (!std::isfinite(span) || !(span > 0.0)) return layout("x_right must exceed x_left");
  for (std::size_t i = 0; i < n; ++i) {
    const double x = in.hanger_x[i];
    if (!(x > in.x_left && x < in.x_right)) return layout("hanger abscissa outside the open span");
    if (i > 0 && !(x > in.hanger_x[i - 1])) return layout("hanger abscissae must be strictly increasing");
    if (!std::isfinite(in.hanger_load[i])) return layout("non-finite hanger load");
  }
  if (in.sag_node >= n) return layout("sag_node out of range");
  if (!std::isfinite(in.sag) || !(in.sag > 0.0)) return layout("sag must be finite and > 0");
  if (!std::isfinite(in.w) || in.w < 0.0) return layout("w must be finite and >= 0");
  if (c && (!std::isfinite(c->sag) || !(c->sag > 0.0))) {
    return layout("virtual sag became non-positive (outer fixed point diverged)");
  }
  return std::nullopt;
}

}  // namespace

double simple_beam_moment(const UelmStage1Input& in, std::span<const double> xs, double a) {
  const double b = in.x_right - in.x_left;
  double reaction = in.w * b / 2.0;
  for (std::size_t i = 0; i < xs.size() && i < in.hanger_load.size(); ++i) {
    reaction += (in.x_right - xs[i]) * in.hanger_load[i] / b;
  }
  double m = reaction * a - in.w * a * a / 2.0;
  for (std::size_t i = 0; i < xs.size() && i < in.hanger_load.size(); ++i) {
    const double at = xs[i] - in.x_left;
    if (a > at) m -= (a - at) * in.hanger_load[i];
  }
  return m;
}

std::vector<double> cable_profile_ordinates(const UelmStage1Input& in, std::span<const double> xs,
                                            std::span<const double> node_x, double h,
                                            std::span<const double> correction) {
  const double b = in.x_right - in.x_left;
  std::vector<double> out;
  out.reserve(node_x.size());
  for (std::size_t i = 0; i < node_x.size(); ++i) {
    const double a = node_x[i] - in.x_left;
    const double c = i < correction.size() ? correction[i] : 0.0;
    out.push_back(c + in.z_left + a * (in.z_right - in.z_left) / b - simple_beam_moment(in, xs, a) / h);
  }
  return out;
}

std::expected<UelmStage1Result, FormFindingError> uelm_stage1_solve(const UelmStage1Input& in,
                                                                    const std::optional<UelmCorrection>& correction,
                                                                    const CableSolverOptions& element_options) {
  if (auto bad = check_stage1(in, correction)) return std::unexpected(std::move(*bad));
  const std::size_t n = in.hanger_x.size();
  std::vector<double> xs = in.hanger_x;
  std::vector<double> dz(n, 0.0);
  if (correction) {
    xs[in.sag_node] = correction->x_sag;
    if (correction->dz.size() != n) return std::unexpected(layout("virtual profile correction length mismatch"));
    dz = correction->dz;
  }
  const double m_s = simple_beam_moment(in, xs, xs[in.sag_node] - in.x_left);
  if (!std::isfinite(m_s) || !(m_s > 0.0)) {
    return std::unexpected(layout("simple-beam moment at the sag node must be > 0 (downward net load)"));
  }
  UelmStage1Result out;
  out.h = m_s / (correction ? correction->sag : in.sag);
  out.node_z = cable_profile_ordinates(in, xs, xs, out.h, dz);
  std::vector<double> px{in.x_left}, pz{in.z_left};
  px.insert(px.end(), xs.begin(), xs.end());
  pz.insert(pz.end(), out.node_z.begin(), out.node_z.end());
  px.push_back(in.x_right);
  pz.push_back(in.z_right);
  for (std::size_t j = 0; j <= n; ++j) {
    auto seg = elements::solve_catenary_l0(px[j + 1] - px[j], pz[j + 1] - pz[j], out.h, in.ea, in.w, element_options);
    if (!seg) return std::unexpected(E{E::UelmSegment{j, std::move(seg.error())}});
    out.segment_l0.push_back(seg->l0);
  }
  return out;
}

std::expected<UelmResults, FormFindingError> solve_uelm(const model::Model& model, const UelmStage1Input& input,
                                                        const UelmLayout& lay, const FormFindingOptions& options) {
  if (options.max_iterations == 0) return std::unexpected(E{E::BadOptions{"max_iterations must be >= 1"}});
  if (!std::isfinite(options.tol_dev_rel) || !(options.tol_dev_rel > 0.0)) {
    return std::unexpected(E{E::BadOptions{"tol_dev_rel must be finite and > 0"}});
  }
  const std::size_t n = input.hanger_x.size();
  if (lay.segment_cables.size() != n + 1) return std::unexpected(layout("segment_cables must have hanger_x.len() + 1 entries"));
  if (lay.cable_nodes.size() != n) return std::unexpected(layout("cable_nodes must have hanger_x.len() entries"));
  model::Model work = model.deep_copy();
  std::vector<std::size_t> segments;
  for (std::int64_t id : lay.segment_cables) {
    const auto c = position_of(work.cables, id);
    if (!c) return std::unexpected(E{E::UnknownMissingCable{id}});
    if (std::find(segments.begin(), segments.end(), *c) != segments.end()) {
      return std::unexpected(layout("duplicate cable id in segment_cables"));
    }
    segments.push_back(*c);
  }
  std::vector<std::size_t> nodes;
  for (std::int64_t id : lay.cable_nodes) {
    const auto p = position_of(work.nodes, id);
    if (!p) return std::unexpected(E{E::TargetMissingNode{id}});
    if (!(work.nodes[*p].pos.y == 0.0)) {
      return std::unexpected(layout(
          "UELM span must lie in the global X-Z plane (y = 0); use solve_initial_state for spatial problems"));
    }
    nodes.push_back(*p);
  }
  const double scale = span_scale(work.nodes);
  const double tol = options.tol_dev_rel * scale;

  auto pass1 = uelm_stage1_solve(input, std::nullopt, options.cable_static.element);
  if (!pass1) return std::unexpected(std::move(pass1.error()));
  const std::vector<double> target_z = pass1->node_z;
  const double target_x = input.hanger_x[input.sag_node];
  UelmCorrection correction{std::vector<double>(n, 0.0), input.sag, target_x};
  std::vector<double> trace;
  std::size_t passes = 0;
  while (true) {
    auto stage1 = uelm_stage1_solve(input, correction, options.cable_static.element);
    if (!stage1) return std::unexpected(std::move(stage1.error()));
    for (std::size_t j = 0; j < segments.size(); ++j) work.cables[segments[j]].l0 = stage1->segment_l0[j];
    auto state = solve_cable_static(work, options.cable_static);
    if (!state) return std::unexpected(E{E::Equilibrium{std::move(state.error())}});
    const std::vector<double>& u = state->results.cases[0].u_full;
    std::vector<double> dev;
    for (std::size_t j = 0; j < n; ++j) dev.push_back(work.nodes[nodes[j]].pos.z + u[6 * nodes[j] + 2] - target_z[j]);
    const std::size_t s = nodes[input.sag_node];
    dev.push_back(work.nodes[s].pos.x + u[6 * s] - target_x);
    const double d = max_abs(dev);
    trace.push_back(d);
    if (tol >= d) {
      return UelmResults{std::move(stage1->segment_l0), target_z, std::move(dev), std::move(trace), std::move(*state),
                         stage1->h, target_x, d, scale, passes};
    }
    if (passes >= options.max_iterations) {
      return std::unexpected(E{E::NotConverged{passes, d, tol, std::move(trace)}});
    }
    ++passes;
    for (std::size_t j = 0; j < n; ++j) {
      if (j == input.sag_node) {
        correction.sag += dev[j];
      } else {
        correction.dz[j] -= dev[j];
      }
    }
    correction.x_sag -= dev[n];
  }
}

}  // namespace ksn::analysis
