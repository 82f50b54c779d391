// Checks, work model and unknown resolution of the initial-state solver; the shared helpers.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "ksn/analysis/form_finding.hpp"
#include "id_lookup.hpp"
#include "ksn/analysis/jacobi_svd.hpp"

namespace ksn::analysis {
namespace {

using form_finding_detail::position_of;

using E = FormFindingError;

// Prepares the input of the form-finding iteration and supplies its numerical helpers. The
// argument checks run first, then the model is copied and each unknown is resolved to a position,
// with one imposed-strain load appended per bar unknown. Trial values are later written through
// those stored positions, so the copy's cables and loads must not be reordered or removed in
// between. The remaining helpers give the length scale for the tolerance and the least-squares
// step from the Jacobian columns.
std::optional<FormFindingError> check_inputs(std::span<const FormFindingUnknown> unknowns,
                                             std::span<const FormFindingTarget> targets,
                                             std::span<const double> init, const FormFindingOptions& o) {
  const auto bad = [](const char* reason) { return E{E::BadOptions{reason}}; };
  if (o.max_iterations == 0) return bad("max_iterations must be >= 1");
  // Infinity would pass the sign test alone and then accept any finite deviation as converged.
  if (!std::isfinite(o.tol_dev_rel) || !(o.tol_dev_rel > 0.0)) return bad("tol_dev_rel must be finite and > 0");
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(o.svd_rank_tol > 0.0 && o.svd_rank_tol < 1.0)) return bad("svd_rank_tol must be in (0, 1)");
  if (unknowns.empty()) return E{E::NoUnknown{}};
  if (targets.empty()) return E{E::NoTarget{}};
  if (init.size() != unknowns.size()) return E{E::InitLength{init.size(), unknowns.size()}};
  if (targets.size() < unknowns.size()) return E{E::UnderDetermined{unknowns.size(), targets.size()}};
  if (targets.size() > unknowns.size() && !o.least_squares) {
    return E{E::OverDetermined{targets.size(), unknowns.size()}};
  }
  // Tested before the pairwise duplicate searches below, whose cost grows with the square of the
  // counts.
  if (targets.size() > kFormFindingTargetCap) {
    return E{E::TooLarge{targets.size(), unknowns.size(), kFormFindingTargetCap}};
  }
  for (std::size_t i = 1; i < unknowns.size(); ++i) {
    // Searches only the entries before i, so the later copy is reported: A, B, A gives index 2.
    if (std::find(unknowns.begin(), unknowns.begin() + static_cast<std::ptrdiff_t>(i), unknowns[i]) !=
        unknowns.begin() + static_cast<std::ptrdiff_t>(i)) {
      return E{E::DuplicateUnknown{i}};
    }
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].comp > 2) return E{E::TargetComponent{targets[i].node, targets[i].comp}};
    for (std::size_t k = 0; k < i; ++k) {
      // The value plays no part: two targets on the same node and component are duplicates even if
      // they ask for different positions.
      if (targets[k].node == targets[i].node && targets[k].comp == targets[i].comp) return E{E::DuplicateTarget{i}};
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<FormFindingWorkModel, FormFindingError> prepare_form_finding(
    const model::Model& model, std::span<const FormFindingUnknown> unknowns,
    std::span<const FormFindingTarget> targets, std::span<const double> init, const FormFindingOptions& options) {
  // Must come first, since the loop below reads init[i] for each unknown and relies on equal
  // lengths.
  if (auto bad = check_inputs(unknowns, targets, init, options)) return std::unexpected(std::move(*bad));
  FormFindingWorkModel work{model.deep_copy(), {}};
  model::Model& m = work.model;
  // Bar strains go into load_cases[0], and the solver reads the results of case 0 alone.
  if (m.load_cases.size() != 1) {
    return std::unexpected(E{E::Equilibrium{CableStaticError{CableStaticError::CaseCount{m.load_cases.size()}}}});
  }
  for (std::size_t i = 0; i < unknowns.size(); ++i) {
    const FormFindingUnknown& u = unknowns[i];
    const double value = init[i];
    if (u.kind == FormFindingKind::Bar) {
      const auto bar = position_of(m.bars, u.id);
      if (!bar) return std::unexpected(E{E::UnknownMissingBar{u.id}});
      if (!std::isfinite(value)) return std::unexpected(E{E::InitialValue{value, i}});
      const auto n1 = position_of(m.nodes, m.bars[*bar].n1);
      const auto n2 = position_of(m.nodes, m.bars[*bar].n2);
      // The model is not validated yet, so a bar's end ids may not resolve; this is reported under
      // the bar's id.
      if (!n1 || !n2) return std::unexpected(E{E::UnknownMissingBar{u.id}});
      const model::Vec3 a = m.nodes[*n1].pos;
      const model::Vec3 b = m.nodes[*n2].pos;
      const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
      // The length divides the imposed shortening here and in apply_unknown_values; the negated
      // form also catches NaN.
      if (!(length > 0.0 && std::isfinite(length))) {
        return std::unexpected(E{E::BadOptions{"bar of zero length"}});
      }
      model::ImposedStrain strain;
      strain.bar = u.id;
      // A positive bar value is a shortening, hence the minus: 0.01 on a length of 5 gives a
      // strain of -0.002.
      strain.eps_x = -value / length;
      auto& loads = m.load_cases[0].loads;
      loads.push_back(strain);
      // The strain was just appended, so its index is size - 1. An index stays valid when later
      // bars make the vector reallocate; a pointer would not.
      work.unknowns.push_back({true, u.id, *bar, length, loads.size() - 1});
    } else {
      const auto cable = position_of(m.cables, u.id);
      if (!cable) return std::unexpected(E{E::UnknownMissingCable{u.id}});
      if (!std::isfinite(value) || !(value > 0.0)) return std::unexpected(E{E::InitialValue{value, i}});
      // The cable's l0 is not written yet; apply_unknown_values sets it before the first solve.
      work.unknowns.push_back({false, u.id, *cable, 0.0, std::nullopt});
    }
  }
  for (const FormFindingTarget& t : targets) {
    if (!position_of(m.nodes, t.node)) return std::unexpected(E{E::TargetMissingNode{t.node}});
  }
  return work;
}

void apply_unknown_values(std::span<const ResolvedUnknown> unknowns, model::Model& work,
                          std::span<const double> values) {
  // With fewer values than unknowns, the rest keep what the work model already holds.
  const std::size_t count = std::min(unknowns.size(), values.size());
  for (std::size_t i = 0; i < count; ++i) {
    const ResolvedUnknown& u = unknowns[i];
    if (!u.is_bar) {
      work.cables.at(u.index).l0 = values[i];
      continue;
    }
    auto& load = work.load_cases.at(0).loads.at(u.load_index.value());
    auto* strain = std::get_if<model::ImposedStrain>(&load);
    // Reached if the load at the stored index is no longer an imposed strain, meaning the load
    // list changed after preparation.
    if (strain == nullptr) throw std::logic_error("bar unknown without its shortening load");
    strain->eps_x = -values[i] / u.length;
  }
}

// Diagonal of the nodes' bounding box, but at least 1: extents 3, 4, 0 give 5, while extents 0.3,
// 0.4, 0 or an empty list give 1.
double span_scale(std::span<const model::Node> nodes) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
  for (const model::Node& n : nodes) {
    const double p[3] = {n.pos.x, n.pos.y, n.pos.z};
    for (int k = 0; k < 3; ++k) {
      if (std::isnan(p[k])) continue;
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  double sum = 0.0;
  for (int k = 0; k < 3; ++k) {
    // An axis without a usable coordinate still has hi below lo; squaring that difference would
    // make the sum infinite.
    if (hi[k] >= lo[k]) sum += (hi[k] - lo[k]) * (hi[k] - lo[k]);
  }
  const double diagonal = std::sqrt(sum);
  return diagonal > 1.0 ? diagonal : 1.0;
}

std::vector<double> negated_values(std::span<const double> values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (double x : values) out.push_back(-x);
  return out;
}

// Solves the least-squares problem through the SVD. After the decomposition a[j] is the left
// singular vector times sigma_j, so the projection is divided by sigma_j squared: a[j] = (2, 0),
// sigma 2 and rhs (6, 0) give 12 / 4 = 3 along v[j].
std::expected<std::pair<std::vector<double>, double>, FormFindingError> gauss_newton_step(
    const std::vector<std::vector<double>>& columns, std::span<const double> rhs, double svd_rank_tol) {
  // The SVD works in place, and the caller still needs its columns for the gradient test.
  std::vector<std::vector<double>> a = columns;
  std::vector<std::vector<double>> v;
  auto sigma = jacobi_svd(a, v);
  if (!sigma) return std::unexpected(E{E::SvdNotConverged{sigma.error().sweeps}});
  double s_max = 0.0;
  double s_min = std::numeric_limits<double>::infinity();
  for (double s : *sigma) {
    if (std::isnan(s)) continue;
    s_max = std::max(s_max, s);
    s_min = std::min(s_min, s);
  }
  const double ratio = s_max > 0.0 ? s_min / s_max : 0.0;
  // Must precede the divisions below: with a positive tolerance, passing means the smallest
  // singular value is above zero.
  if (ratio < svd_rank_tol) return std::unexpected(E{E::RankDeficient{ratio, svd_rank_tol}});
  const std::size_t n = a.size();
  std::vector<double> step(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    double proj = 0.0;
    for (std::size_t k = 0; k < a[j].size() && k < rhs.size(); ++k) proj += a[j][k] * rhs[k];
    const double f = proj / ((*sigma)[j] * (*sigma)[j]);
    for (std::size_t i = 0; i < n; ++i) step[i] += f * v[j][i];
  }
  return std::pair{std::move(step), ratio};
}

}  // namespace ksn::analysis
