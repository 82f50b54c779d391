// Lateral-torsional buckling on the reduced 8-DOF element (w, w', phi, phi' per node): the
// member checks and its sub-element data from a linear static solve, its restraints, and the
// smallest positive multiplier of KG x = mu KE x.
#include "ksn/analysis/ltb.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "dense_system.hpp"
#include "ksn/analysis/buckling.hpp"
#include "ksn/analysis/dense_eigen.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/text/format.hpp"
#include "ltb_restraints.hpp"

namespace ksn::analysis {

namespace {

using detail::unsupported;

constexpr std::size_t kSubElementsPerBar = 40;

std::unexpected<AnalysisError> refuse(std::string text) { return std::unexpected(unsupported(std::move(text))); }

model::Vec3 difference(const model::Vec3& a, const model::Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

double norm(const model::Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

double cross_norm(const model::Vec3& a, const model::Vec3& b) {
  return norm({a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x});
}

/// The member's constants, read from its section, warping entry and material.
struct MemberConstants {
  double ei_weak = 0.0;
  double gj = 0.0;
  double ei_w = 0.0;
  double i0_sq = 0.0;
  double beta_x = 0.0;
  ForceComponent moment = ForceComponent::My;
};

std::expected<MemberConstants, AnalysisError> member_constants(const model::Model& model,
                                                               const model::ModelIndex& index,
                                                               const model::Bar& first) {
  const model::Section& section = model.sections[index.sections.at(first.section)];
  const auto* constant = std::get_if<model::Constant>(&section.kind);
  if (constant == nullptr) {
    return refuse(
        "LTB: the member section must be constant (prismatic) — variable sections are not supported by the "
        "reduced LTB element");
  }
  const model::Material& material = model.materials[index.materials.at(first.material)];
  const model::WarpingSection* warping = nullptr;
  for (const model::WarpingSection& w : model.warping_sections) {
    if (w.section == section.id) {
      warping = &w;
      break;
    }
  }
  if (warping == nullptr) {
    return refuse(text::format(
        "LTB: section {} has no warping constants (Iw, βx) — add a Model::warping_sections entry; the 12-DOF "
        "frame element cannot form the Wagner term without the warping DOF (diagnostics, not silence)",
        section.id));
  }
  const model::Props& p = constant->props;
  if (!(p.iy > 0.0 && p.iz > 0.0)) return refuse("LTB: the section needs positive iy and iz (both bending inertias)");
  if (!(p.ix > 0.0)) return refuse("LTB: the section needs a positive ix (St-Venant torsion constant)");
  if (std::abs(p.iy - p.iz) <= std::max(p.iy, p.iz) * std::numeric_limits<double>::epsilon()) {
    return refuse("LTB: iy == iz — the major/minor bending axis is ambiguous for this section");
  }
  MemberConstants c;
  c.ei_weak = material.e * std::min(p.iy, p.iz);
  c.gj = material.e / (2.0 * (1.0 + material.nu)) * p.ix;
  c.ei_w = material.e * warping->iw;
  c.beta_x = warping->beta_x;
  if (p.sx > 0.0) c.i0_sq = p.ipol ? *p.ipol / p.sx : (p.iy + p.iz) / p.sx;
  // Bending about the strong axis buckles about the weak one.
  c.moment = p.iy < p.iz ? ForceComponent::Mz : ForceComponent::My;
  return c;
}

// A mono-symmetric section couples weak-axis bending and twist under axial compression
// through the shear centre's offset from the centroid (the flexural-torsional mode), which the
// section records do not carry: without it the answer is the doubly symmetric one, up to twice
// the real buckling load. Compression counts once N·i0 reaches 1e-9 of the largest moment, so
// rounding in a bending-only state does not.
std::expected<void, AnalysisError> refuse_monosymmetric_compression(const LtbSubElements& sub, model::Id section,
                                                                    double beta_x, double length) {
  const double radius = sub.i0_sq.front() > 0.0 ? std::sqrt(sub.i0_sq.front()) : length;
  if (!(std::abs(beta_x) > 1e-9 * radius)) return {};
  double compression = 0.0;
  double moment = 0.0;
  for (std::size_t k = 0; k < sub.n_mid.size(); ++k) {
    compression = std::max(compression, -sub.n_mid[k]);
    moment = std::max({moment, std::abs(sub.m_start[k]), std::abs(sub.m_end[k])});
  }
  if (!(compression > 0.0 && compression * radius > 1e-9 * moment)) return {};
  return refuse(text::format(
      "LTB: section {} is mono-symmetric (βx = {}) and the member is in axial compression — its "
      "flexural-torsional buckling couples through the shear centre's offset from the centroid, which the "
      "section records do not carry, so the doubly symmetric answer would overstate the buckling load; "
      "analyse the member without axial compression",
      section, beta_x));
}

}  // namespace

LtbRestraints ltb_fork_restraints(std::size_t n_nodes) {
  LtbRestraints fork{std::vector<bool>(n_nodes, false), std::vector<bool>(n_nodes, false),
                     std::vector<bool>(n_nodes, false)};
  fork.lateral.front() = fork.lateral.back() = true;
  fork.twist.front() = fork.twist.back() = true;
  return fork;
}

std::expected<LtbResult, AnalysisError> ltb_member_eigen(const LtbSubElements& sub, const LtbRestraints& held) {
  const std::size_t n = sub.length.size();
  if (n == 0) return refuse("LTB: empty member");
  const auto size = static_cast<Eigen::Index>(4 * (n + 1));
  Eigen::MatrixXd ke = Eigen::MatrixXd::Zero(size, size);
  Eigen::MatrixXd kg = Eigen::MatrixXd::Zero(size, size);
  for (std::size_t k = 0; k < n; ++k) {
    const elements::Mat8 e = elements::ltb_elastic_stiffness(sub.ei_weak[k], sub.gj[k], sub.ei_w[k], sub.length[k]);
    const elements::Mat8 g = elements::ltb_geometric_stiffness(sub.m_start[k], sub.m_end[k], sub.n_mid[k],
                                                               sub.i0_sq[k], sub.beta_x[k], sub.length[k]);
    const auto base = static_cast<Eigen::Index>(4 * k);
    for (std::size_t r = 0; r < 8; ++r) {
      for (std::size_t c = 0; c < 8; ++c) {
        ke(base + static_cast<Eigen::Index>(r), base + static_cast<Eigen::Index>(c)) += e(r, c);
        kg(base + static_cast<Eigen::Index>(r), base + static_cast<Eigen::Index>(c)) += g(r, c);
      }
    }
  }
  std::vector<Eigen::Index> kept;
  for (std::size_t j = 0; j <= n; ++j) {
    const auto b = static_cast<Eigen::Index>(4 * j);
    if (!held.lateral[j]) kept.push_back(b);
    if (!held.slope[j]) kept.push_back(b + 1);
    if (!held.twist[j]) kept.push_back(b + 2);
    kept.push_back(b + 3);
  }
  const auto m = static_cast<Eigen::Index>(kept.size());
  Eigen::MatrixXd ke_r(m, m);
  Eigen::MatrixXd kg_r(m, m);
  for (Eigen::Index r = 0; r < m; ++r) {
    for (Eigen::Index c = 0; c < m; ++c) {
      ke_r(r, c) = ke(kept[r], kept[c]);
      kg_r(r, c) = kg(kept[r], kept[c]);
    }
  }
  std::optional<EigenPairs> pairs = generalized_eigenpairs(kg_r, ke_r);
  if (!pairs) return refuse("LTB: the elastic stiffness is not positive-definite (check restraints / rigidities)");
  const double floor = buckling_eigenvalue_floor(pairs->values);
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < pairs->values.size(); ++i) {
    const double mu = pairs->values[i];
    if (mu > floor && (!best || 1.0 / mu < 1.0 / pairs->values[*best])) best = i;
  }
  if (!best) return refuse("LTB: no positive critical multiplier — the reference state does not buckle laterally-torsionally");
  const auto y = pairs->vectors.col(static_cast<Eigen::Index>(*best));
  Eigen::Index crest = 0;
  for (Eigen::Index i = 1; i < y.size(); ++i) {
    if (std::abs(y(i)) > std::abs(y(crest))) crest = i;
  }
  const double scale = y.size() > 0 && y(crest) != 0.0 ? y(crest) : 1.0;
  LtbResult result;
  result.critical_multiplier = 1.0 / pairs->values[*best];
  result.mode.assign(static_cast<std::size_t>(size), 0.0);
  for (Eigen::Index i = 0; i < m; ++i) result.mode[static_cast<std::size_t>(kept[i])] = y(i) / scale;
  return result;
}

std::expected<LtbResult, AnalysisError> ltb_uniform_moment_member(double ei_weak, double gj, double ei_w,
                                                                  double beta_x, double l, std::uint64_t n_elem) {
  if (n_elem == 0) return refuse("LTB: n_elem must be >= 1");
  if (!(ei_weak > 0.0 && gj > 0.0 && ei_w > 0.0 && l > 0.0)) {
    return refuse("LTB: ei_weak, gj, ei_w and l must all be > 0");
  }
  const auto n = static_cast<std::size_t>(n_elem);
  const LtbSubElements sub{
      .length = std::vector<double>(n, l / static_cast<double>(n)),
      .ei_weak = std::vector<double>(n, ei_weak),
      .gj = std::vector<double>(n, gj),
      .ei_w = std::vector<double>(n, ei_w),
      .m_start = std::vector<double>(n, 1.0),
      .m_end = std::vector<double>(n, 1.0),
      .n_mid = std::vector<double>(n, 0.0),
      .i0_sq = std::vector<double>(n, 0.0),
      .beta_x = std::vector<double>(n, beta_x),
  };
  return ltb_member_eigen(sub, ltb_fork_restraints(n + 1));
}

std::expected<LtbResult, AnalysisError> lateral_torsional_buckling(const model::Model& model,
                                                                   std::span<const model::Id> member_bars,
                                                                   std::size_t ref_case) {
  if (member_bars.empty()) return refuse("LTB: the member has no bars");
  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  std::vector<const model::Bar*> bars;
  std::vector<std::size_t> positions;
  for (const model::Id id : member_bars) {
    const auto it = index->bars.find(id);
    if (it == index->bars.end()) return refuse(text::format("LTB: unknown bar id {}", id));
    bars.push_back(&model.bars[it->second]);
    positions.push_back(it->second);
  }
  for (const model::Bar* b : bars) {
    if (b->section != bars.front()->section || b->material != bars.front()->material) {
      return refuse("LTB: the member must share one section and one material across all its bars");
    }
  }
  auto constants = member_constants(model, *index, *bars.front());
  if (!constants) return std::unexpected(std::move(constants.error()));
  const auto pos_of = [&](model::Id node) { return model.nodes[index->nodes.at(node)].pos; };
  // The supports are judged before the static solve: a member they leave free is a mechanism
  // the solve would refuse without saying which restraint is missing.
  std::vector<model::Id> member_nodes{bars.front()->n1};
  for (const model::Bar* b : bars) member_nodes.push_back(b->n2);
  const model::Bar& first = *bars.front();
  const auto frame = elements::BarFrame::make(pos_of(first.n1), pos_of(first.n2), first.beta);
  if (!frame) return refuse("LTB: degenerate (zero-length) member bar");
  auto held = detail::ltb_member_restraints(model, *index, member_nodes, *frame,
                                            constants->moment == ForceComponent::Mz, kSubElementsPerBar);
  if (!held) return std::unexpected(std::move(held.error()));
  auto solved = solve_static(model);
  if (!solved) return std::unexpected(std::move(solved.error()));
  if (ref_case >= solved->cases.size()) {
    return refuse(text::format("LTB: reference load case {} out of range", ref_case));
  }
  const auto vector_of = [&](const model::Bar& b) { return difference(pos_of(b.n2), pos_of(b.n1)); };
  const model::Vec3 d0 = vector_of(*bars.front());
  if (norm(d0) == 0.0) return refuse("LTB: degenerate (zero-length) member bar");
  LtbSubElements sub;
  const CaseResults& state = solved->cases[ref_case];
  for (std::size_t k = 0; k < bars.size(); ++k) {
    const model::Bar& b = *bars[k];
    if (k > 0 && b.n1 != bars[k - 1]->n2) {
      return refuse("LTB: the member bars are not connected end-to-end (chain order matters)");
    }
    const model::Vec3 dk = vector_of(b);
    const double length = norm(dk);
    if (length == 0.0) return refuse("LTB: degenerate (zero-length) member bar");
    if (cross_norm(d0, dk) > 1e-9 * norm(d0) * length) {
      return refuse("LTB: the member is not straight (its bars are not collinear)");
    }
    const BarForces& forces = state.bar_forces[positions[k]];
    const double n_sub = static_cast<double>(kSubElementsPerBar);
    for (std::size_t s = 0; s < kSubElementsPerBar; ++s) {
      const double xi0 = static_cast<double>(s) / n_sub;
      const double xi1 = static_cast<double>(s + 1) / n_sub;
      sub.length.push_back(length / n_sub);
      sub.ei_weak.push_back(constants->ei_weak);
      sub.gj.push_back(constants->gj);
      sub.ei_w.push_back(constants->ei_w);
      sub.m_start.push_back(forces.force_at(constants->moment, xi0));
      sub.m_end.push_back(forces.force_at(constants->moment, xi1));
      sub.n_mid.push_back(forces.force_at(ForceComponent::N, (xi0 + xi1) / 2.0));
      sub.i0_sq.push_back(constants->i0_sq);
      sub.beta_x.push_back(constants->beta_x);
    }
  }
  double length = 0.0;
  for (const double l : sub.length) length += l;
  if (auto r = refuse_monosymmetric_compression(sub, first.section, constants->beta_x, length); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return ltb_member_eigen(sub, *held);
}

}  // namespace ksn::analysis
