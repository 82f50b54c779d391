// Equivalent loads of a post-tensioned tendon or a pretensioned strand on its bar.
#include <utility>

#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "ksn/elements/bar_frame.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

using model::Vec3;

Vec3 operator*(double s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

model::Nodal nodal(model::Id node, const Vec3& f) { return model::Nodal{node, f.x, f.y, f.z, 0.0, 0.0, 0.0}; }

/// The moment `mz` about local z of an anchor on the end section of its bar (`at` 0 or 1):
/// on the bar's side of its end releases and phase hinges, so a hinged end still carries it.
model::BarConcentrated anchor_moment(model::Id bar, double at, double mz) {
  model::BarConcentrated out{model::LoadFrame::Local, bar, at};
  out.mz = mz;
  return out;
}

/// The tendon's eccentricity at abscissa x on the parabola through e_start, e_mid, e_end.
double eccentricity(const model::Tendon& t, double x, double length) {
  const double xi = x / length;
  return t.e_start + (4.0 * t.e_mid - 3.0 * t.e_start - t.e_end) * xi +
         2.0 * (t.e_start - 2.0 * t.e_mid + t.e_end) * xi * xi;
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
  auto frame = elements::BarFrame::of_bar(nodes[*state.index.node(bar.n1)].pos,
                                          nodes[*state.index.node(bar.n2)].pos, bar);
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

/// @brief The bond shear of a strand of force `n` on a bar of length L > 0: the axial load
/// q = n·f′(x) and, since the strand grips the concrete at its eccentricity e, the line
/// moment −e·q about local z, placed only where the developed fraction f changes. Between two
/// breakpoints of f the slope is constant (linear law, either piece of the bilinear law) or
/// linear (parabolic law), so each stretch carries one local linear load from its start to
/// its end; the moment runs linearly between its exact values there (exact for a straight
/// strand, and for a curved one to the change of e along one stretch).
void bond_shear_loads(const model::PretensionBond& bond, const model::Tendon& tendon, double n, double length,
                      std::vector<model::Load>& out) {
  const std::vector<double> xs = bond.breakpoints(length);
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    const double xa = xs[i];
    const double xb = xs[i + 1];
    const double xm = xa + 0.5 * (xb - xa);
    const double qa = n * bond.piece_density(xa, xm, length);
    const double qb = n * bond.piece_density(xb, xm, length);
    if (qa == 0.0 && qb == 0.0) continue;
    model::BarLinear axial{model::LoadFrame::Local, tendon.bar};
    axial.wx1 = qa;
    axial.wx2 = qb;
    axial.x1 = xa / length;
    axial.x2 = xb / length;
    axial.mz1 = -eccentricity(tendon, xa, length) * qa;
    axial.mz2 = -eccentricity(tendon, xb, length) * qb;
    out.push_back(axial);
  }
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
  out.push_back(nodal((*tb)->bar->n1, p * (fr.x + s0 * fr.y)));
  out.push_back(nodal((*tb)->bar->n2, -p * (fr.x + s1 * fr.y)));
  out.push_back(anchor_moment(tendon.bar, 0.0, -p * tendon.e_start));
  out.push_back(anchor_moment(tendon.bar, 1.0, p * tendon.e_end));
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
  // developed fractions at the bar's ends and the bond enters as eccentric axial loads over
  // the transfer zones, so the moment along the bar follows the developed force.
  auto tb = tendon_bar(state, tendon.bar);
  if (!tb) return std::unexpected(std::move(tb.error()));
  std::vector<model::Load> out;
  const double n = tendon.force;
  const auto f = [&](double x) { return pretension->transfer_fraction(x, length); };
  const double f_mid = f(length / 2.0);
  if (*tb) {
    const elements::BarFrame& fr = (*tb)->frame;
    const auto [s0, s1] = end_slopes(tendon, length);
    out.push_back(nodal((*tb)->bar->n1, (n * f(0.0)) * fr.x + (n * f_mid * s0) * fr.y));
    out.push_back(nodal((*tb)->bar->n2, (-n * f(length)) * fr.x + (-n * f_mid * s1) * fr.y));
    out.push_back(anchor_moment(tendon.bar, 0.0, -n * f(0.0) * tendon.e_start));
    out.push_back(anchor_moment(tendon.bar, 1.0, n * f(length) * tendon.e_end));
  }
  if (length > 0.0) bond_shear_loads(*pretension, tendon, n, length, out);
  const double w = tendon.balancing_udl(length);
  if (length > 0.0 && w != 0.0) {
    out.push_back(model::BarUniform{model::LoadFrame::Local, tendon.bar, 0.0, f_mid * w, 0.0});
  }
  return out;
}

}  // namespace ksn::analysis
