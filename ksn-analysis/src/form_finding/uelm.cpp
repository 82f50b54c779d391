// UELM single-span form finding: the funicular predetermination and the equilibrium that
// corrects its segment lengths.
#include "ksn/analysis/uelm.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "id_lookup.hpp"
#include "ksn/elements/catenary.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {
namespace {

using form_finding_detail::position_of;

using E = FormFindingError;

E layout(const char* reason) { return E{E::BadUelmLayout{reason}}; }

/// The refusal `reason` of hanger i, naming the list element as the caller passes it.
E hanger_layout(const char* reason, const char* list, std::size_t i, double value) {
  return E{E::BadUelmLayout{text::format("{} ({}[{}] = {})", reason, list, i, value)}};
}

std::optional<FormFindingError> check_stage1(const UelmStage1Input& in) {
  const std::size_t n = in.hanger_x.size();
  if (n == 0) return layout("no hanger points");
  if (in.hanger_load.size() != n) return layout("hanger_load length != hanger_x length");
  const double span = in.x_right - in.x_left;
  if (!std::isfinite(span) || !(span > 0.0)) return layout("x_right must exceed x_left");
  for (std::size_t i = 0; i < n; ++i) {
    const double x = in.hanger_x[i];
    if (!(x > in.x_left && x < in.x_right)) {
      return hanger_layout("hanger abscissa outside the open span", "hanger_x", i, x);
    }
    if (i > 0 && !(x > in.hanger_x[i - 1])) return layout("hanger abscissae must be strictly increasing");
    if (!std::isfinite(in.hanger_load[i])) {
      return hanger_layout("non-finite hanger load", "hanger_load", i, in.hanger_load[i]);
    }
  }
  if (in.sag_node >= n) return layout("sag_node out of range");
  if (!std::isfinite(in.sag) || !(in.sag > 0.0)) return layout("sag must be finite and > 0");
  if (!std::isfinite(in.w) || in.w < 0.0) return layout("w must be finite and >= 0");
  // An anchor height that is not finite would reach the catenary of its end segment only as a
  // height difference, named there as the segment's and not as the argument.
  for (const auto& [name, z] : {std::pair{"z_left", in.z_left}, std::pair{"z_right", in.z_right}}) {
    if (!std::isfinite(z)) return E{E::BadUelmLayout{text::format("non-finite anchor height ({} = {})", name, z)}};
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
                                                                    const CableSolverOptions& element_options) {
  if (auto bad = check_stage1(in)) return std::unexpected(std::move(*bad));
  const std::size_t n = in.hanger_x.size();
  const std::vector<double>& xs = in.hanger_x;
  const double m_s = simple_beam_moment(in, xs, xs[in.sag_node] - in.x_left);
  if (!std::isfinite(m_s) || !(m_s > 0.0)) {
    return std::unexpected(layout("simple-beam moment at the sag node must be > 0 (downward net load)"));
  }
  UelmStage1Result out;
  out.h = m_s / in.sag;
  out.node_z = cable_profile_ordinates(in, xs, xs, out.h, {});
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
  std::vector<std::size_t> segments;
  for (std::int64_t id : lay.segment_cables) {
    const auto c = position_of(model.cables, id);
    if (!c) return std::unexpected(E{E::UnknownMissingCable{id}});
    if (std::find(segments.begin(), segments.end(), *c) != segments.end()) {
      return std::unexpected(layout("duplicate cable id in segment_cables"));
    }
    segments.push_back(*c);
  }
  for (std::int64_t id : lay.cable_nodes) {
    const auto p = position_of(model.nodes, id);
    if (!p) return std::unexpected(E{E::TargetMissingNode{id}});
    if (!(model.nodes[*p].pos.y == 0.0)) {
      return std::unexpected(layout(
          "UELM span must lie in the global X-Z plane (y = 0); use solve_initial_state for spatial problems"));
    }
  }

  auto stage1 = uelm_stage1_solve(input, options.cable_static.element);
  if (!stage1) return std::unexpected(std::move(stage1.error()));

  // Stage 2: the segment lengths that bring the cable nodes onto the funicular elevations and
  // the sag node onto its abscissa, by the initial-state Gauss-Newton from the stage-1 lengths.
  // Correcting the stage-1 inputs by the measured deviations instead contracts only slowly once
  // the cable weighs (stage 1 spreads its weight over the horizontal span): thousands of passes
  // on an ordinary main cable.
  std::vector<FormFindingUnknown> unknowns;
  for (std::int64_t id : lay.segment_cables) unknowns.push_back({FormFindingKind::Cable, id});
  std::vector<FormFindingTarget> targets;
  for (std::size_t j = 0; j < n; ++j) targets.push_back({lay.cable_nodes[j], 2, stage1->node_z[j]});
  const double target_x = input.hanger_x[input.sag_node];
  targets.push_back({lay.cable_nodes[input.sag_node], 0, target_x});
  // The model's own lengths may not even hang (a weightless segment longer than its chord):
  // the stage-1 lengths go in before the solver checks the model.
  model::Model work = model.deep_copy();
  for (std::size_t j = 0; j < segments.size(); ++j) work.cables[segments[j]].l0 = stage1->segment_l0[j];
  auto found = solve_initial_state(work, unknowns, targets, stage1->segment_l0, options);
  if (!found) return std::unexpected(std::move(found.error()));
  const double h = found->state.cables[segments.front()].h;
  return UelmResults{std::move(found->values),   std::move(stage1->node_z), std::move(found->deviations),
                     std::move(found->deviation_trace), std::move(found->state), h,
                     target_x,                  found->max_deviation,     found->span_scale,
                     found->iterations};
}

}  // namespace ksn::analysis
