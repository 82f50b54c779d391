// Lateral-torsional buckling on the reduced 8-DOF element (w, w', phi, phi' per node): the
// member checks and its sub-element data from a linear static solve, its restraints, and the
// smallest positive multiplier of KG x = mu KE x, solved on the band of the member's DOFs.
#include "ksn/analysis/ltb.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dense_system.hpp"
#include "ksn/analysis/buckling.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"
#include "ltb_band.hpp"
#include "ltb_restraints.hpp"

namespace ksn::analysis {

namespace {

using detail::unsupported;

/// Each bar is cut into 40 sub-elements, and a member of many bars shares 640 among its bars by
/// length, each bar taking one at least: the band factor's rounding grows as the fourth power of
/// the sub-elements, so a member cut finer than the answer needs only feeds it.
constexpr std::size_t kSubElementsPerBar = 40;
constexpr std::size_t kSubElementsPerMember = 640;

/// The estimate of the multiplier's relative rounding above which it is refused: some 2,000
/// sub-elements of a member under a sine-like mode.
constexpr double kRoundingLimit = 1e-3;

/// What the band eigen solve holds per member DOF: three bands of width 7 (KE, KG, the factor),
/// the Lanczos basis, which converges in a few tens of vectors, and the index maps.
constexpr std::uint64_t kBytesPerDof = sizeof(double) * (3 * 8 + 64 + 2);

/// How many binary orders apart the geometric and the elastic stiffness may stand before the
/// member's forces are scaled: the Lanczos iteration squares the pencil's eigenvalues, which the
/// band factor's conditioning raises by some forty orders more.
constexpr int kRangeExponent = 256;

std::unexpected<AnalysisError> refuse(std::string text) { return std::unexpected(unsupported(std::move(text))); }

/// The refusal of a pencil whose largest multiplier does not stand above its rounding floor.
constexpr std::string_view kNoPositiveMultiplier =
    "LTB: no positive critical multiplier — the reference state does not buckle laterally-torsionally";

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

double dot3(const model::Vec3& a, const model::Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

/// One bar of the member, in member order: its place in the caller's list and whether it is
/// drawn against the member's direction.
struct ChainLink {
  std::size_t listed = 0;
  bool reversed = false;
};

/// The member's bars from its first node to its last, and those nodes.
struct MemberChain {
  std::vector<ChainLink> links;
  std::vector<model::Id> nodes;
};

/// @brief The member the listed bars make end to end, each drawn either way. It runs along the
/// first listed bar as drawn: when the second bar joins that bar's origin, the list is walked
/// from its end. A bar that does not share a node with the one before it in the list breaks the
/// chain.
std::expected<MemberChain, AnalysisError> member_chain(const std::vector<const model::Bar*>& listed) {
  const auto broken = [] {
    return refuse("LTB: the member bars are not connected end-to-end (chain order matters)");
  };
  const std::size_t n = listed.size();
  // Walked backwards when the second bar hangs on the first bar's origin, so that the member
  // still runs along the first bar.
  const bool backwards =
      n > 1 && listed[1]->n1 != listed[0]->n2 && listed[1]->n2 != listed[0]->n2 &&
      (listed[1]->n1 == listed[0]->n1 || listed[1]->n2 == listed[0]->n1);
  MemberChain chain;
  model::Id end = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = backwards ? n - 1 - k : k;
    const model::Bar& b = *listed[i];
    bool reversed = false;
    if (k == 0) {
      // The walk's first bar: drawn along the member when the next one continues from its end.
      const model::Bar* next = n > 1 ? listed[backwards ? n - 2 : 1] : nullptr;
      reversed = next != nullptr && next->n1 != b.n2 && next->n2 != b.n2;
      chain.nodes.push_back(reversed ? b.n2 : b.n1);
      end = chain.nodes.back();
    }
    if (b.n1 == end) {
      reversed = false;
    } else if (b.n2 == end) {
      reversed = true;
    } else {
      return broken();
    }
    end = reversed ? b.n1 : b.n2;
    chain.nodes.push_back(end);
    chain.links.push_back({i, reversed});
  }
  return chain;
}

/// The binary exponent of |x|, none for 0.
std::optional<int> exponent_of(double x) {
  if (!(std::isfinite(x) && x != 0.0)) return std::nullopt;
  return std::ilogb(x);
}

/// The power of two by which the member's forces are scaled so that the geometric stiffness
/// stands within kRangeExponent binary orders of the elastic one, 0 when it already does. The
/// orders are read from the exponents of the entries' factors (moment over length, moment times
/// βx over length, N i0² over length, EI/L³, GJ/L), whose products may lie outside the doubles:
/// a Wagner coefficient of 1e300 under an ordinary moment. Both matrices' entries are linear in
/// the forces, so the scaling is exact and the multiplier is scaled back by the same power.
int force_shift(const LtbSubElements& sub) {
  std::optional<int> geometric;
  std::optional<int> elastic;
  const auto raise = [](std::optional<int>& held, int v) {
    if (!held || v > *held) held = v;
  };
  for (std::size_t k = 0; k < sub.length.size(); ++k) {
    // A length that underflows to 0 has no exponent (ilogb's sentinel would overflow the sums):
    // its element carries no finite entry to place, and the elastic factor refuses it.
    const auto length = exponent_of(sub.length[k]);
    if (!length) continue;
    const int l = *length;
    if (const auto m = exponent_of(std::max(std::abs(sub.m_start[k]), std::abs(sub.m_end[k])))) {
      raise(geometric, *m - l);
      if (const auto b = exponent_of(sub.beta_x[k])) raise(geometric, *m + *b - l);
    }
    const auto n = exponent_of(sub.n_mid[k]);
    const auto q = exponent_of(sub.i0_sq[k]);
    if (n && q) raise(geometric, *n + *q - l);
    if (const auto e = exponent_of(sub.ei_weak[k])) raise(elastic, *e - 3 * l);
    if (const auto e = exponent_of(sub.gj[k])) raise(elastic, *e - l);
    if (const auto e = exponent_of(sub.ei_w[k])) raise(elastic, *e - 3 * l);
  }
  if (!geometric || !elastic) return 0;
  const int apart = *geometric - *elastic;
  return std::abs(apart) > kRangeExponent ? -apart : 0;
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
  memory::require_room(memory::bytes(4 * (n + 1), kBytesPerDof),
                      text::format("the lateral-torsional buckling analysis of {} sub-elements", n));
  // The kept DOFs in member order; an element's eight DOFs then lie within eight consecutive
  // kept indices, so both matrices live on a band of width 7.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const std::size_t size = 4 * (n + 1);
  std::vector<std::size_t> kept_of(size, kNone);
  std::vector<std::size_t> kept;
  for (std::size_t j = 0; j <= n; ++j) {
    const bool free[4] = {!held.lateral[j], !held.slope[j], !held.twist[j], true};
    for (std::size_t d = 0; d < 4; ++d) {
      if (!free[d]) continue;
      kept_of[4 * j + d] = kept.size();
      kept.push_back(4 * j + d);
    }
  }
  constexpr std::size_t kWidth = 7;
  detail::SymmetricBand ke(kept.size(), kWidth);
  detail::SymmetricBand kg(kept.size(), kWidth);
  const int shift = force_shift(sub);
  for (std::size_t k = 0; k < n; ++k) {
    const elements::Mat8 e = elements::ltb_elastic_stiffness(sub.ei_weak[k], sub.gj[k], sub.ei_w[k], sub.length[k]);
    const elements::Mat8 g = elements::ltb_geometric_stiffness(
        std::ldexp(sub.m_start[k], shift), std::ldexp(sub.m_end[k], shift), std::ldexp(sub.n_mid[k], shift),
        sub.i0_sq[k], sub.beta_x[k], sub.length[k]);
    for (std::size_t r = 0; r < 8; ++r) {
      const std::size_t i = kept_of[4 * k + r];
      if (i == kNone) continue;
      for (std::size_t c = 0; c < 8; ++c) {
        const std::size_t j = kept_of[4 * k + c];
        if (j == kNone || j > i) continue;
        ke.at(i, j) += e(r, c);
        kg.at(i, j) += g(r, c);
      }
    }
  }
  const std::optional<detail::BandCholesky> factor = detail::BandCholesky::factor(ke);
  if (!factor) return refuse("LTB: the elastic stiffness is not positive-definite (check restraints / rigidities)");
  const detail::ExtremePairs pairs = detail::extreme_generalized_pairs(kg, *factor);
  const double floor = buckling_eigenvalue_floor(std::vector<double>{pairs.largest, pairs.smallest});
  if (!(pairs.largest > floor)) {
    return refuse(std::string(kNoPositiveMultiplier));
  }
  const std::vector<double>& y = pairs.largest_vector;
  const double rounding = detail::multiplier_rounding(ke, kg, y);
  if (!(rounding <= kRoundingLimit)) {
    return refuse(text::format(
        "LTB: the member's {} sub-elements leave its eigenproblem too ill-conditioned — the rounding of the "
        "band factor could move the multiplier by {:.2f} %; cut the member coarser (fewer bars or elements)",
        n, 100.0 * rounding));
  }
  std::size_t crest = 0;
  for (std::size_t i = 1; i < y.size(); ++i) {
    if (std::abs(y[i]) > std::abs(y[crest])) crest = i;
  }
  const double scale = !y.empty() && y[crest] != 0.0 ? y[crest] : 1.0;
  LtbResult result;
  // The forces were scaled by 2^shift: the multiplier of the given ones is 2^shift times.
  result.critical_multiplier = std::ldexp(1.0 / pairs.largest, shift);
  if (!(std::isfinite(result.critical_multiplier) &&
        result.critical_multiplier >= std::numeric_limits<double>::min())) {
    return refuse(text::format("LTB: the critical multiplier 2^{} × {} lies beyond the range of doubles", shift,
                               1.0 / pairs.largest));
  }
  result.mode.assign(size, 0.0);
  for (std::size_t i = 0; i < kept.size(); ++i) result.mode[kept[i]] = y[i] / scale;
  return result;
}

std::expected<LtbResult, AnalysisError> ltb_uniform_moment_member(double ei_weak, double gj, double ei_w,
                                                                  double beta_x, double l, std::uint64_t n_elem) {
  if (n_elem == 0) return refuse("LTB: n_elem must be >= 1");
  if (!(ei_weak > 0.0 && gj > 0.0 && ei_w > 0.0 && l > 0.0)) {
    return refuse("LTB: ei_weak, gj, ei_w and l must all be > 0");
  }
  // An infinite rigidity or length, or a Wagner coefficient that is not finite, leaves the pencil
  // without a finite entry to solve: the eigen solution would blame the restraints or say the
  // member does not buckle. Named here instead.
  const std::pair<const char*, double> numbers[] = {
      {"ei_weak", ei_weak}, {"gj", gj}, {"ei_w", ei_w}, {"beta_x", beta_x}, {"l", l}};
  for (const auto& [name, value] : numbers) {
    if (!std::isfinite(value)) return refuse(text::format("LTB: {} must be finite, got {}", name, value));
  }
  const auto n = static_cast<std::size_t>(n_elem);
  memory::require_room(memory::plus(memory::bytes(n, 9 * sizeof(double)), memory::bytes(4 * n + 4, kBytesPerDof)),
                      text::format("the lateral-torsional buckling analysis of {} elements", n));
  // The multiplier is proportional to the three rigidities taken together: they are solved for at
  // the size of the larger bending or torsional one, by a power of four (so that the scaling and
  // the factor's square roots are exact), and the multiplier is scaled back. The answer then does
  // not depend on their size.
  int exponent = 0;
  std::frexp(std::max(ei_weak, gj), &exponent);
  const int even = exponent - (exponent % 2 != 0 ? 1 : 0);
  const double unit = std::ldexp(1.0, even);
  const LtbSubElements sub{
      .length = std::vector<double>(n, l / static_cast<double>(n)),
      .ei_weak = std::vector<double>(n, ei_weak / unit),
      .gj = std::vector<double>(n, gj / unit),
      .ei_w = std::vector<double>(n, ei_w / unit),
      .m_start = std::vector<double>(n, 1.0),
      .m_end = std::vector<double>(n, 1.0),
      .n_mid = std::vector<double>(n, 0.0),
      .i0_sq = std::vector<double>(n, 0.0),
      .beta_x = std::vector<double>(n, beta_x),
  };
  auto result = ltb_member_eigen(sub, ltb_fork_restraints(n + 1));
  if (result) {
    result->critical_multiplier *= unit;
    return result;
  }
  // A fork-supported member under uniform moment always buckles: a multiplier lost below the
  // rounding floor comes of rigidities, a Wagner coefficient or a length too far apart in size.
  if (result.error().message().find(kNoPositiveMultiplier) != std::string::npos) {
    return refuse(text::format(
        "LTB: ei_weak = {}, gj = {}, ei_w = {}, beta_x = {} and l = {} are too far apart in size for the critical "
        "multiplier to stand above the rounding of the member's eigenproblem (a fork-supported member under uniform "
        "moment always buckles)",
        ei_weak, gj, ei_w, beta_x, l));
  }
  return result;
}

std::expected<LtbResult, AnalysisError> lateral_torsional_buckling(const model::Model& model,
                                                                   std::span<const model::Id> member_bars,
                                                                   std::size_t ref_case) {
  if (member_bars.empty()) return refuse("LTB: the member has no bars");
  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  std::vector<const model::Bar*> listed;
  std::vector<std::size_t> listed_positions;
  for (const model::Id id : member_bars) {
    const auto it = index->bars.find(id);
    if (it == index->bars.end()) return refuse(text::format("LTB: unknown bar id {}", id));
    listed.push_back(&model.bars[it->second]);
    listed_positions.push_back(it->second);
  }
  for (const model::Bar* b : listed) {
    if (b->section != listed.front()->section || b->material != listed.front()->material) {
      return refuse("LTB: the member must share one section and one material across all its bars");
    }
  }
  auto chain = member_chain(listed);
  if (!chain) return std::unexpected(std::move(chain.error()));
  auto constants = member_constants(model, *index, *listed.front());
  if (!constants) return std::unexpected(std::move(constants.error()));
  const auto pos_of = [&](model::Id node) { return model.nodes[index->nodes.at(node)].pos; };
  // The member runs along the first listed bar as drawn, and its frame is that bar's: the
  // moments of a bar drawn the other way are turned into it.
  const model::Bar& first = *listed.front();
  const auto frame = elements::BarFrame::make(pos_of(first.n1), pos_of(first.n2), first.beta);
  if (!frame) return refuse("LTB: degenerate (zero-length) member bar");
  // Each bar takes its 40 sub-elements or its share of the member's by length, whichever is
  // fewer, one at least, so that a member cut into many bars is not cut finer than its rounding
  // allows.
  std::vector<double> lengths;
  double total = 0.0;
  for (const ChainLink& link : chain->links) {
    const model::Bar& b = *listed[link.listed];
    lengths.push_back(norm(difference(pos_of(b.n2), pos_of(b.n1))));
    total += lengths.back();
  }
  std::vector<std::size_t> pieces;
  std::vector<std::size_t> node_at{0};
  for (const double l : lengths) {
    const double share = std::ceil(static_cast<double>(kSubElementsPerMember) * l / total);
    pieces.push_back(std::min(kSubElementsPerBar, share >= 1.0 ? static_cast<std::size_t>(share) : std::size_t{1}));
    node_at.push_back(node_at.back() + pieces.back());
  }
  // The supports are judged before the static solve: a member they leave free is a mechanism
  // the solve would refuse without saying which restraint is missing.
  auto held = detail::ltb_member_restraints(model, *index, chain->nodes, *frame,
                                            constants->moment == ForceComponent::Mz, node_at);
  if (!held) return std::unexpected(std::move(held.error()));
  auto solved = solve_static(model);
  if (!solved) return std::unexpected(std::move(solved.error()));
  if (ref_case >= solved->cases.size()) {
    return refuse(text::format("LTB: reference load case {} out of range", ref_case));
  }
  const model::Vec3 d0 = difference(pos_of(first.n2), pos_of(first.n1));
  if (norm(d0) == 0.0) return refuse("LTB: degenerate (zero-length) member bar");
  const model::Vec3& strong_axis = constants->moment == ForceComponent::Mz ? frame->z : frame->y;
  LtbSubElements sub;
  const CaseResults& state = solved->cases[ref_case];
  for (std::size_t k = 0; k < chain->links.size(); ++k) {
    const ChainLink& link = chain->links[k];
    const model::Bar& b = *listed[link.listed];
    const model::Vec3 dk = difference(pos_of(b.n2), pos_of(b.n1));
    const double length = norm(dk);
    if (length == 0.0) return refuse("LTB: degenerate (zero-length) member bar");
    if (cross_norm(d0, dk) > 1e-9 * norm(d0) * length) {
      return refuse("LTB: the member is not straight (its bars are not collinear)");
    }
    const BarForces& forces = state.bar_forces[listed_positions[link.listed]];
    // A bar drawn against the member reads its section at 1 - xi, and its internal moment, whose
    // cut faces the other way, as the opposite vector, in its own axes.
    std::optional<elements::BarFrame> own;
    if (link.reversed) {
      auto f = elements::BarFrame::make(pos_of(b.n1), pos_of(b.n2), b.beta);
      if (!f) return refuse("LTB: degenerate (zero-length) member bar");
      own = *f;
    }
    const auto moment_at = [&](double xi) {
      if (!own) return forces.force_at(constants->moment, xi);
      const double my = forces.force_at(ForceComponent::My, 1.0 - xi);
      const double mz = forces.force_at(ForceComponent::Mz, 1.0 - xi);
      return -(my * dot3(own->y, strong_axis) + mz * dot3(own->z, strong_axis));
    };
    const auto axial_at = [&](double xi) { return forces.force_at(ForceComponent::N, own ? 1.0 - xi : xi); };
    const double n_sub = static_cast<double>(pieces[k]);
    for (std::size_t s = 0; s < pieces[k]; ++s) {
      const double xi0 = static_cast<double>(s) / n_sub;
      const double xi1 = static_cast<double>(s + 1) / n_sub;
      sub.length.push_back(length / n_sub);
      sub.ei_weak.push_back(constants->ei_weak);
      sub.gj.push_back(constants->gj);
      sub.ei_w.push_back(constants->ei_w);
      sub.m_start.push_back(moment_at(xi0));
      sub.m_end.push_back(moment_at(xi1));
      sub.n_mid.push_back(axial_at((xi0 + xi1) / 2.0));
      sub.i0_sq.push_back(constants->i0_sq);
      sub.beta_x.push_back(constants->beta_x);
    }
  }
  double length = 0.0;
  for (const double l : sub.length) length += l;
  if (auto r = refuse_monosymmetric_compression(sub, first.section, constants->beta_x, length); !r) {
    return std::unexpected(std::move(r.error()));
  }
  auto result = ltb_member_eigen(sub, *held);
  if (result || constants->beta_x == 0.0 ||
      result.error().message().find(kNoPositiveMultiplier) == std::string::npos) {
    return result;
  }
  // A member bent about its strong axis always buckles, whatever its Wagner coefficient: when
  // it does without that coefficient, its multiplier was lost below the rounding of the Wagner
  // term's, and βx is what the refusal names.
  std::fill(sub.beta_x.begin(), sub.beta_x.end(), 0.0);
  if (!ltb_member_eigen(sub, *held)) return result;
  return refuse(text::format(
      "LTB: the Wagner coefficient βx = {} of section {} is too large beside the member's length of {} for the "
      "critical multiplier to stand above the rounding of the member's eigenproblem (a member bent about its "
      "strong axis always buckles)",
      constants->beta_x, first.section, total));
}

}  // namespace ksn::analysis
