// Equivalent loads of a post-tensioned tendon or a pretensioned strand on its bar.
#include <array>
#include <utility>

#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

using model::Vec3;

Vec3 operator*(double s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

model::Nodal nodal(model::Id node, const Vec3& f, const Vec3& m) {
  return model::Nodal{node, f.x, f.y, f.z, m.x, m.y, m.z};
}

/// The bar of a tendon and its local frame; absent for a bar the model does not know.
struct TendonBar {
  const model::Bar* bar;
  elements::BarFrame frame;
};

std::expected<std::optional<TendonBar>, AnalysisError> tendon_bar(const PhasingState& state,
                                                                 model::Id id) {
  const auto pos = state.index.bar(id);
  if (!pos) return std::optional<TendonBar>{};
  const model::Bar& bar = state.model->bars[*pos];
  const auto& nodes = state.model->nodes;
  auto frame = elements::BarFrame::make(nodes[*state.index.node(bar.n1)].pos,
                                        nodes[*state.index.node(bar.n2)].pos, bar.beta);
  if (!frame) {
    return std::unexpected(AnalysisError(assembly::AssemblyError{assembly::AssemblyError::BadReference{
        text::format("tendon bar {} local frame: {}", id, frame.error().message())}}));
  }
  return std::optional<TendonBar>{TendonBar{&bar, *frame}};
}

/// End slopes e′(0) and e′(L) of the parabolic profile; both 0 when L <= 0.
std::pair<double, double> end_slopes(const model::Tendon& t, double length) {
  if (!(length > 0.0)) return {0.0, 0.0};
  return {(4.0 * t.e_mid - 3.0 * t.e_start - t.e_end) / length,
          (t.e_start - 4.0 * t.e_mid + 3.0 * t.e_end) / length};
}

/// dφ/dξ at ξ = 0, 0.5, 1 of the cubic φ through (k/3, f_k), k = 0..3, from its forward
/// differences in t = 3ξ.
std::array<double, 3> cubic_slopes(const std::array<double, 4>& f) {
  const double d1 = f[1] - f[0];
  const double d2 = f[2] - 2.0 * f[1] + f[0];
  const double d3 = f[3] - 3.0 * f[2] + 3.0 * f[1] - f[0];
  return {3.0 * (d1 - d2 / 2.0 + d3 / 3.0), 3.0 * (d1 + d2 - d3 / 24.0),
          3.0 * (d1 + 2.5 * d2 + 11.0 * d3 / 6.0)};
}

}  // namespace

std::expected<std::vector<model::Load>, AnalysisError> tendon_anchor_loads(
    const PhasingState& state, const model::Tendon& tendon, double length) {
  auto tb = tendon_bar(state, tendon.bar);
  if (!tb) return std::unexpected(std::move(tb.error()));
  std::vector<model::Load> out;
  if (!*tb) return out;
  const elements::BarFrame& fr = (*tb)->frame;
  const double p = tendon.force;
  const auto [s0, s1] = end_slopes(tendon, length);
  out.push_back(nodal((*tb)->bar->n1, p * (fr.x + s0 * fr.y), (-p * tendon.e_start) * fr.z));
  out.push_back(nodal((*tb)->bar->n2, -p * (fr.x + s1 * fr.y), (p * tendon.e_end) * fr.z));
  return out;
}

std::expected<std::vector<model::Load>, AnalysisError> tendon_equivalent_loads(
    const PhasingState& state, const model::Tendon& tendon, double length,
    const std::optional<model::PretensionBond>& pretension) {
  const bool developed_bond =
      pretension && (pretension->origin_transfer || pretension->extremity_transfer);
  if (pretension) {
    if (auto ok = pretension->validate(); !ok) {
      return std::unexpected(AnalysisError(AnalysisError::BondProfile{tendon.bar, ok.error().message()}));
    }
    if (pretension->state == model::BenchState::OnBench) return std::vector<model::Load>{};
  }
  if (!developed_bond) {
    std::vector<model::Load> out{tendon.equivalent_bar_load(length)};
    auto anchors = tendon_anchor_loads(state, tendon, length);
    if (!anchors) return std::unexpected(std::move(anchors.error()));
    out.insert(out.end(), anchors->begin(), anchors->end());
    return out;
  }

  // A free end develops the force over the transmission length: the anchor loads carry the
  // developed fractions and the bond shear enters as a distributed axial load.
  auto tb = tendon_bar(state, tendon.bar);
  if (!tb) return std::unexpected(std::move(tb.error()));
  std::vector<model::Load> out;
  const double n = tendon.force;
  const auto f = [&](double x) { return pretension->transfer_fraction(x, length); };
  const double f_mid = f(length / 2.0);
  if (*tb) {
    const elements::BarFrame& fr = (*tb)->frame;
    const auto [s0, s1] = end_slopes(tendon, length);
    out.push_back(nodal((*tb)->bar->n1, (n * f(0.0)) * fr.x + (n * f_mid * s0) * fr.y,
                        (-n * f_mid * tendon.e_start) * fr.z));
    out.push_back(nodal((*tb)->bar->n2, (-n * f(length)) * fr.x + (-n * f_mid * s1) * fr.y,
                        (n * f_mid * tendon.e_end) * fr.z));
  }
  const auto slopes = cubic_slopes({f(0.0), f(length / 3.0), f(2.0 * length / 3.0), f(length)});
  const std::array<double, 3> q{n / length * slopes[0], n / length * slopes[1], n / length * slopes[2]};
  if (q[0] != 0.0 || q[1] != 0.0 || q[2] != 0.0) {
    model::BarParabolic axial{model::LoadFrame::Local, tendon.bar};
    axial.wx0 = q[0];
    axial.wxm = q[1];
    axial.wx1 = q[2];
    out.push_back(axial);
  }
  const double w = tendon.balancing_udl(length);
  if (length > 0.0 && w != 0.0) {
    out.push_back(model::BarUniform{model::LoadFrame::Local, tendon.bar, 0.0, f_mid * w, 0.0});
  }
  return out;
}

}  // namespace ksn::analysis
