// Model validation: every check in its fixed order, returning the first failure.

#include "ksn/model/validate.hpp"

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "finite_check.hpp"
#include "meaning_check.hpp"
#include "stiffness_range.hpp"
#include "ksn/model/bar_axis.hpp"
#include "ksn/model/text_escape.hpp"
#include "ksn/model/model.hpp"
#include "ksn/model/section_props.hpp"
#include "ksn/text/format.hpp"

namespace ksn::model {
namespace {

using ksn::text::format;

constexpr double kMinNormal = std::numeric_limits<double>::min();

std::unexpected<ModelError> fail(ModelError::Variant v) {
  return std::unexpected(ModelError{std::move(v)});
}

std::optional<std::size_t> find(const std::unordered_map<Id, std::size_t>& map, Id id) {
  const auto it = map.find(id);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

template <class T>
std::expected<void, ModelError> index_list(std::unordered_map<Id, std::size_t>& map,
                                           const std::vector<T>& list, const char* kind) {
  map.reserve(list.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (!map.emplace(list[k].id, k).second) {
      return fail(ModelError::Duplicate{kind, list[k].id});
    }
  }
  return {};
}

std::expected<void, ModelError> check_material(const Material& m) {
  const auto invalid = [&](std::string message) {
    return fail(ModelError::MaterialInvalid{m.id, std::move(message)});
  };
  if (!(std::isfinite(m.e) && m.e > 0.0)) {
    return invalid(format("E must be finite and > 0 (got {})", m.e));
  }
  if (!(std::isfinite(m.nu) && m.nu > -1.0 && m.nu < 0.5)) {
    return invalid(format("nu must be in (-1, 0.5) (got {})", m.nu));
  }
  if (!(std::isfinite(m.g_dyn) && m.g_dyn > 0.0)) {
    return invalid(format("g_dyn must be finite and > 0 (got {})", m.g_dyn));
  }
  if (m.rho && !(std::isfinite(*m.rho) && *m.rho >= 0.0)) {
    return invalid(format("rho must be finite and >= 0 (got {})", *m.rho));
  }
  if (m.alpha_temp && !std::isfinite(*m.alpha_temp)) {
    return invalid(format("alpha_temp must be finite (got {})", *m.alpha_temp));
  }
  return {};
}

RequiredProps required_for(AnalysisOption option) {
  switch (option) {
    case AnalysisOption::Plane: return {true, false, false, true};
    case AnalysisOption::Grill: return {false, true, true, false};
    case AnalysisOption::Spatiale: break;
  }
  return {true, true, true, true};
}

std::expected<void, ModelError> check_section(const Section& s, AnalysisOption option) {
  const RequiredProps required = required_for(option);
  if (const auto* c = std::get_if<Constant>(&s.kind)) {
    return check_station_props(s.id, "", c->props, required);
  }
  if (const auto* l = std::get_if<VarLin>(&s.kind)) {
    const char32_t a = l->axis;
    if (a != U'y' && a != U'Y' && a != U'z' && a != U'Z') {
      std::string quoted;
      append_char_literal(quoted, a);
      return fail(ModelError::Unsupported{
          format("section {} VAR LIN axis {} (must be 'y' or 'z')", s.id, quoted)});
    }
    if (auto r = check_station_props(s.id, "or ", l->or_, required); !r) return r;
    return check_station_props(s.id, "ex ", l->ex, required);
  }
  const auto& p = std::get<VarPara>(s.kind);
  const RequiredProps all{true, true, true, true};
  if (auto r = check_station_props(s.id, "or ", p.or_, all); !r) return r;
  if (auto r = check_station_props(s.id, "mi ", p.mi, all); !r) return r;
  return check_station_props(s.id, "ex ", p.ex, all);
}

std::expected<void, ModelError> check_warping(const WarpingSection& w, const ModelIndex& index) {
  const auto invalid = [&](std::string message) {
    return fail(ModelError::SectionInvalid{w.section, std::move(message)});
  };
  if (!index.section(w.section)) {
    return invalid("warping_sections references an unknown section id");
  }
  if (!(std::isfinite(w.iw) && w.iw > 0.0)) {
    return invalid(format("warping constant iw must be finite and > 0 (got {})", w.iw));
  }
  if (!std::isfinite(w.beta_x)) {
    return invalid(format("warping beta_x must be finite (got {})", w.beta_x));
  }
  return {};
}

// Length tolerance: 1e-9 of the bounding-box diagonal of all nodes (non-finite coordinates
// skipped: an infinite one would make every bar zero-length before the finite check names
// its node), never below the smallest normal double.
double length_tolerance(const std::vector<Node>& nodes) {
  double lo[3], hi[3];
  bool seen[3] = {false, false, false};
  for (const Node& n : nodes) {
    const double c[3] = {n.pos.x, n.pos.y, n.pos.z};
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(c[k])) continue;
      if (!seen[k]) {
        lo[k] = hi[k] = c[k];
        seen[k] = true;
      } else {
        lo[k] = std::fmin(lo[k], c[k]);
        hi[k] = std::fmax(hi[k], c[k]);
      }
    }
  }
  double d[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < 3; ++k) {
    if (seen[k]) d[k] = hi[k] - lo[k];
  }
  // hypot: squares of coordinates beyond 1e154 would overflow and make every bar zero-length.
  const double diagonal = std::hypot(d[0], d[1], d[2]);
  return std::fmax(1e-9 * diagonal, kMinNormal);
}

/// |d|, NaN when a component is NaN: the three-argument std::hypot of libstdc++ reads a NaN beside two
/// zeros as 0, which would make a bar with a NaN coordinate "zero length" before the finite check names it.
double norm(const Vec3& d) {
  if (std::isnan(d.x) || std::isnan(d.y) || std::isnan(d.z)) return std::numeric_limits<double>::quiet_NaN();
  return std::hypot(d.x, d.y, d.z);
}

/// The first finite node coordinate beyond 1e153 in magnitude: the squared length of a bar
/// reaching it would leave the range of a double (2^1024), and beside it every ordinary bar
/// would be "zero length" (1e-9 of the model's extent). NaN and infinities are left to the
/// finite check, which names them.
std::expected<void, ModelError> check_coordinate_range(const std::vector<Node>& nodes) {
  constexpr double kLargest = 1e153;
  for (const Node& n : nodes) {
    const std::pair<const char*, double> coordinates[] = {{"x", n.pos.x}, {"y", n.pos.y}, {"z", n.pos.z}};
    for (const auto& [axis, value] : coordinates) {
      if (std::isfinite(value) && std::abs(value) > kLargest) {
        return fail(ModelError::Meaningless{
            format("node {} coordinate {}", n.id, axis),
            "at most 10^153 in magnitude, where the squares of the model's lengths stay within the range of a double",
            value});
      }
    }
  }
  return {};
}

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

std::expected<void, ModelError> check_bar(const Model& model, const ModelIndex& index,
                                          const Bar& bar, double len_tol) {
  const auto p1 = index.node(bar.n1);
  if (!p1) return fail(ModelError::BarMissingNode{bar.id, bar.n1});
  const auto p2 = index.node(bar.n2);
  if (!p2) return fail(ModelError::BarMissingNode{bar.id, bar.n2});
  const auto ps = index.section(bar.section);
  if (!ps) return fail(ModelError::BarMissingSection{bar.id, bar.section});
  if (!index.material(bar.material)) {
    return fail(ModelError::BarMissingMaterial{bar.id, bar.material});
  }
  const Vec3& a = model.nodes[*p1].pos;
  const Vec3& b = model.nodes[*p2].pos;
  const double length = norm(bar_axis(a, b, bar));
  if (length <= len_tol) return fail(ModelError::ZeroLength{bar.id});
  // A non-finite coordinate or offset is named by the finite check that follows the bars.
  if (finite(a) && finite(b) && finite(bar.ecc_or.value_or(Vec3{})) && finite(bar.ecc_ex.value_or(Vec3{}))) {
    // The element forms the squared length; the nodes are within range, the end offsets may not be.
    if (std::isinf(length * length)) {
      return fail(ModelError::Meaningless{
          format("bar {} length between nodes {} and {} with its end offsets", bar.id, bar.n1, bar.n2),
          "short enough to square within the range of a double", length});
    }
    const Material& material = model.materials[*index.material(bar.material)];
    if (auto r = check_stiffness_range(bar, model.sections[*ps], material, length); !r) return r;
  }

  double last_zone_end = 0.0;
  for (std::size_t k = 0; k < bar.soil_zones.size(); ++k) {
    const double x_end = bar.soil_zones[k].x_end;
    if (x_end <= last_zone_end || !std::isfinite(x_end)) {
      return fail(ModelError::Unsupported{
          format("bar {} soil_zones must be strictly ascending within (0, L]; zone {} ends at "
                 "{} (after {})",
                 bar.id, k, x_end, last_zone_end)});
    }
    last_zone_end = x_end;
  }
  if (!bar.soil_zones.empty() || bar.soil) {
    if (has_shear_area(model.sections[*ps].kind)) {
      return fail(ModelError::Unsupported{
          format("bar {} combines a Winkler foundation with reduced shear sections (sy/sz), "
                 "which is not allowed",
                 bar.id)});
    }
    if (bar.ecc_or || bar.ecc_ex) {
      return fail(ModelError::Unsupported{
          format("bar {} combines an eccentric rigid link (EXC) with a Winkler foundation, which "
                 "is not supported (the foundation would attach at bar-end, not node, DOFs)",
                 bar.id)});
    }
  }
  // Tested after the offsets: the zones measure a bar without offsets.
  if (!bar.soil_zones.empty() && std::fabs(last_zone_end - length) > 1e-6 * length) {
    return fail(ModelError::Unsupported{
        format("bar {} soil_zones last zone ends at {} but must reach the bar length {}", bar.id,
               last_zone_end, length)});
  }
  return {};
}

std::expected<void, ModelError> check_cable(const Model& model, const ModelIndex& index,
                                            const CableElement& c, double len_tol) {
  const auto invalid = [&](std::string message) {
    return fail(ModelError::CableInvalid{c.id, std::move(message)});
  };
  const std::pair<const char*, double> fields[] = {{"l0", c.l0}, {"ea", c.ea}, {"w", c.w}};
  for (const auto& [name, value] : fields) {
    if (!std::isfinite(value)) return invalid(format("{} must be finite (got {})", name, value));
  }
  if (c.ea <= 0.0) return invalid(format("ea must be > 0 (got {})", c.ea));
  if (c.l0 <= 0.0) return invalid(format("l0 must be > 0 (got {})", c.l0));
  if (c.w < 0.0) return invalid(format("w must be >= 0 (got {})", c.w));
  const auto p1 = index.node(c.n1);
  if (!p1) return fail(ModelError::CableMissingNode{c.id, c.n1});
  const auto p2 = index.node(c.n2);
  if (!p2) return fail(ModelError::CableMissingNode{c.id, c.n2});

  const Vec3& a = model.nodes[*p1].pos;
  const Vec3& b = model.nodes[*p2].pos;
  const double h = std::hypot(b.x - a.x, b.y - a.y);
  const double chord = std::hypot(h, b.z - a.z);
  if (chord <= len_tol) {
    return invalid(format("anchor nodes {} and {} coincide (chord {} <= len_tol {})", c.n1, c.n2,
                          chord, len_tol));
  }
  const double scale = std::fmax(chord, c.l0);
  if (h <= 1e-12 * scale) {
    return invalid(
        format("vertical chord (horizontal projection {} vs scale {}): the (H,V) catenary "
               "parameterization degenerates; vertical hangers are not supported",
               h, scale));
  }
  const double max_strain = 0.05;
  const double limit = 1.05 * c.l0;
  if (chord >= limit) {
    return invalid(format("chord {} exceeds the stretched length {} the linear-elastic catenary "
                          "admits (l0 = {}, max mean strain {})",
                          chord, limit, c.l0, max_strain));
  }
  if (c.w == 0.0 && chord <= c.l0) {
    return invalid(format("weightless (w = 0) and slack (chord {} <= l0 {}): zero tension, "
                          "indeterminate geometry — a cable cannot push",
                          chord, c.l0));
  }
  return {};
}

std::expected<void, ModelError> check_cables(const Model& model, const ModelIndex& index,
                                             double len_tol) {
  if (model.cables.empty()) return {};
  if (model.option != AnalysisOption::Spatiale) {
    return fail(ModelError::Unsupported{
        format("cable elements require the SPATIALE option (a catenary needs dx, dy, dz and the "
               "global -Z weight; {} auto-blocks some of them)",
               option_name(model.option))});
  }
  for (const CableElement& c : model.cables) {
    if (auto r = check_cable(model, index, c, len_tol); !r) return r;
  }
  for (const Support& s : model.supports) {
    if (std::holds_alternative<Unilateral>(s.kind)) {
      return fail(ModelError::Unsupported{
          "cable elements combined with DECOL unilateral supports: no driver couples the uplift "
          "active-set with the cable Newton (rejected by design pending a combined driver)"});
    }
  }
  return {};
}

// A blocked translation holds whatever kind of support carries it: an elastic support may block
// some DOFs and spring others (a pin with a rotational spring).
bool restrains_translation(const Support& s) {
  if (s.blocked[0] || s.blocked[1] || s.blocked[2]) return true;
  if (std::holds_alternative<Rigid>(s.kind) || std::holds_alternative<Unilateral>(s.kind)) return false;
  if (const auto* d = std::get_if<ElasticDiag>(&s.kind)) {
    for (int k = 0; k < 3; ++k) {
      if (d->k[k] && *d->k[k] != 0.0) return true;
    }
    return false;
  }
  const auto& k = std::get<ElasticFull>(s.kind).k;
  return k[0] != 0.0 || k[6] != 0.0 || k[11] != 0.0;
}

std::expected<void, ModelError> check_range(const char* kind, Id bar, double x1, double x2) {
  if (x1 >= 0.0 && x1 <= 1.0 && x1 <= x2 && x2 >= 0.0 && x2 <= 1.0) return {};
  return fail(ModelError::Unsupported{
      format("{} on bar {} needs 0 ≤ x1 ≤ x2 ≤ 1 (got x1={}, x2={})", kind, bar, x1, x2)});
}

// The two passes over a case's loads: the references and ranges every load is judged on first,
// then the rules that read a load against the model's option and densities. Every case passes
// the first before any meets the second, so a model with several faults reports the same one
// whatever rules are added to the second.
enum class LoadRules { References, Model };

// Checks one load of case `case_id` under one pass; `index` resolves its references, which
// the second pass reads as already checked.
struct LoadCheck {
  const Model& model;
  const ModelIndex& index;
  Id case_id;
  LoadRules rules;

  bool references() const { return rules == LoadRules::References; }

  std::expected<void, ModelError> missing(const char* what, Id id) const {
    return fail(ModelError::LoadCaseMissing{case_id, format("{} {}", what, id)});
  }
  std::expected<void, ModelError> bar(Id id) const {
    if (!index.bar(id)) return missing("bar", id);
    return {};
  }
  std::expected<void, ModelError> at_in_range(const char* kind, Id bar_id, double at) const {
    if (auto r = bar(bar_id); !r) return r;
    if (at >= 0.0 && at <= 1.0) return {};
    return fail(ModelError::Unsupported{
        format("{} 'at'={} on bar {} must be in [0,1]", kind, at, bar_id)});
  }

  /// Refuses a non-zero part (a NaN included) of a node's six values on a DOF the option
  /// leaves out, `what` naming the load.
  std::expected<void, ModelError> node_in_plane(const char* what, Id node, const std::array<double, 6>& v) const {
    static constexpr const char* kDof[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};
    std::array<std::size_t, 3> inactive{};
    switch (model.option) {
      case AnalysisOption::Plane:
        inactive = {2, 3, 4};
        break;
      case AnalysisOption::Grill:
        inactive = {0, 1, 5};
        break;
      case AnalysisOption::Spatiale:
        return {};
    }
    for (const std::size_t d : inactive) {
      if (!(v[d] == 0.0)) {
        return fail(ModelError::Unsupported{
            format("{} on node {} (case {}) has a non-zero {} component ({}), which is inactive under {}", what,
                   node, case_id, kDof[d], v[d], option_name(model.option))});
      }
    }
    return {};
  }
  std::expected<void, ModelError> operator()(const Nodal& l) const {
    if (!references()) return {};
    if (!index.node(l.node)) return missing("node", l.node);
    return node_in_plane("nodal force", l.node, {l.fx, l.fy, l.fz, l.mx, l.my, l.mz});
  }
  // A force along a translation the option leaves out has no DOF to act on: the bar would
  // hand half of it to a restrained end as a phantom reaction and drop the rest.
  std::expected<void, ModelError> in_plane(const char* kind, Id bar_id, LoadFrame frame,
                                           Vec3 w) const {
    if (model.option == AnalysisOption::Spatiale) return {};
    double tol = 0.0;
    if (frame == LoadFrame::Local) {
      const Bar& b = model.bars[*index.bar(bar_id)];
      const LocalAxes a = local_axes(
          bar_axis(model.nodes[*index.node(b.n1)].pos, model.nodes[*index.node(b.n2)].pos, b),
          b.beta);
      // A roll of a right angle leaves rounding of 1e-16 on the axis it turned away from.
      tol = 1e-12 * std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
      w = {w.x * a.x.x + w.y * a.y.x + w.z * a.z.x, w.x * a.x.y + w.y * a.y.y + w.z * a.z.y,
           w.x * a.x.z + w.y * a.y.z + w.z * a.z.z};
    }
    struct Component { const char* dof; double value; };
    Component inactive[2] = {{"dz", w.z}, {"dz", w.z}};
    if (model.option == AnalysisOption::Grill) inactive[0] = {"dx", w.x}, inactive[1] = {"dy", w.y};
    for (const auto& c : inactive) {
      if (std::abs(c.value) > tol) {
        return fail(ModelError::Unsupported{
            format("{} on bar {} (case {}) has a non-zero {} component ({}), which is inactive "
                   "under {}",
                   kind, bar_id, case_id, c.dof, c.value, option_name(model.option))});
      }
    }
    return {};
  }

  // One part of an imposed deformation: a stretch or slip along a local axis, or a twist or
  // curvature about one (axis 0, 1, 2 for local x, y, z). `sense` is the direction its positive
  // value moves along that axis: a curvature kappa_y is w'' and turns the section by -w' about
  // y, a gradient dT/dy bows the bar towards +y, a turn of -v' about z.
  struct Part {
    const char* field;
    int axis;
    bool rotation;
    double value;
    double sense = 1.0;
  };
  // An imposed deformation whose motion has a part along a DOF the option leaves out meets ends
  // that cannot follow it: the bar reports the forces of its clamped self (EI kappa, 12 EI v / L^3)
  // and the supports their reactions, where the bar drawn in space is free of force. Parts that
  // cancel on the inactive DOFs (two curvatures of a rolled bar summing to one in the plane) pass.
  std::expected<void, ModelError> deforms_in_plane(const char* kind, Id bar_id,
                                                   std::initializer_list<Part> parts,
                                                   const char* of = "") const {
    if (model.option == AnalysisOption::Spatiale) return {};
    const Bar& b = model.bars[*index.bar(bar_id)];
    const Vec3 along = bar_axis(model.nodes[*index.node(b.n1)].pos, model.nodes[*index.node(b.n2)].pos, b);
    const LocalAxes a = local_axes(along, b.beta);
    const Vec3 axes[3] = {a.x, a.y, a.z};
    // A rotation part weighs as its turn over the bar's length, so that a stretch and a
    // curvature, or a gap and a rotation jump, compare in one unit.
    const double length = norm(along);
    const auto weight = [&](const Part& p) { return p.rotation ? length : 1.0; };
    const auto component = [](const Vec3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; };
    // The inactive global components: a translation along Z and the rotations about X and Y in
    // a plane model, the translations along X and Y and the rotation about Z in a grill.
    struct Inactive {
      const char* dof;
      bool rotation;
      int global;
    };
    const bool plane = model.option == AnalysisOption::Plane;
    const Inactive inactive[3] = {
        plane ? Inactive{"rx", true, 0} : Inactive{"dx", false, 0},
        plane ? Inactive{"ry", true, 1} : Inactive{"dy", false, 1},
        plane ? Inactive{"dz", false, 2} : Inactive{"rz", true, 2},
    };
    // A roll of a right angle leaves rounding of 1e-16 on the axis it turned away from, and a
    // strain computed from a section's resultants (a fire's) rounding of as much on the parts
    // that cancel; a part below 1e-12 of the whole deformation is that rounding.
    constexpr double kTol = 1e-12;
    double size = 0.0;
    for (const Part& p : parts) size += std::abs(p.value) * weight(p);
    for (const Inactive& g : inactive) {
      double sum = 0.0;
      for (const Part& p : parts) {
        if (p.rotation == g.rotation) sum += p.sense * p.value * weight(p) * component(axes[p.axis], g.global);
      }
      if (!(std::abs(sum) > kTol * size)) continue;
      for (const Part& p : parts) {
        if (p.rotation != g.rotation || !(std::abs(component(axes[p.axis], g.global)) > kTol) ||
            p.value == 0.0) {
          continue;
        }
        std::string dofs;
        for (const Inactive& h : inactive) {
          if (h.rotation == p.rotation && std::abs(component(axes[p.axis], h.global)) > kTol) {
            dofs += format("{}{}", dofs.empty() ? "" : " and ", h.dof);
          }
        }
        return fail(ModelError::Unsupported{
            format("{} on bar {} (case {}) has a non-zero {}{} ({}), which acts on {}, inactive "
                   "under {}",
                   kind, bar_id, case_id, p.field, of, p.value, dofs, option_name(model.option))});
      }
    }
    return {};
  }
  std::expected<void, ModelError> strain_in_plane(const char* kind, Id bar_id, const Strain4& e,
                                                  const char* of) const {
    return deforms_in_plane(kind, bar_id,
                            {{"eps_x", 0, false, e[0]}, {"kappa_x", 0, true, e[1]},
                             {"kappa_y", 1, true, e[2], -1.0}, {"kappa_z", 2, true, e[3]}},
                            of);
  }

  std::expected<void, ModelError> operator()(const BarUniform& l) const {
    if (references()) return bar(l.bar);
    return in_plane("bar_uniform", l.bar, l.frame, {l.wx, l.wy, l.wz});
  }
  std::expected<void, ModelError> operator()(const BarParabolic& l) const {
    if (references()) return bar(l.bar);
    for (const Vec3 w : {Vec3{l.wx0, l.wy0, l.wz0}, Vec3{l.wxm, l.wym, l.wzm},
                         Vec3{l.wx1, l.wy1, l.wz1}}) {
      if (auto r = in_plane("bar_parabolic", l.bar, l.frame, w); !r) return r;
    }
    return {};
  }
  std::expected<void, ModelError> operator()(const ImposedStrain& l) const {
    if (references()) return bar(l.bar);
    return strain_in_plane("imposed_strain", l.bar, {l.eps_x, l.kappa_x, l.kappa_y, l.kappa_z}, "");
  }
  std::expected<void, ModelError> operator()(const ImposedStrainParabolic& l) const {
    if (references()) return bar(l.bar);
    if (auto r = strain_in_plane("imposed_strain_parabolic", l.bar, l.e0, " of e0"); !r) return r;
    if (auto r = strain_in_plane("imposed_strain_parabolic", l.bar, l.emid, " of emid"); !r) return r;
    return strain_in_plane("imposed_strain_parabolic", l.bar, l.e1, " of e1");
  }
  std::expected<void, ModelError> operator()(const BarLinear& l) const {
    if (references()) {
      if (auto r = bar(l.bar); !r) return r;
      return check_range("bar_linear", l.bar, l.x1, l.x2);
    }
    if (auto r = in_plane("bar_linear", l.bar, l.frame, {l.wx1, l.wy1, l.wz1}); !r) return r;
    return in_plane("bar_linear", l.bar, l.frame, {l.wx2, l.wy2, l.wz2});
  }
  std::expected<void, ModelError> operator()(const ImposedStrainLinear& l) const {
    if (references()) {
      if (auto r = bar(l.bar); !r) return r;
      return check_range("imposed_strain_linear", l.bar, l.x1, l.x2);
    }
    if (auto r = strain_in_plane("imposed_strain_linear", l.bar, l.e1, " of e1"); !r) return r;
    return strain_in_plane("imposed_strain_linear", l.bar, l.e2, " of e2");
  }
  std::expected<void, ModelError> operator()(const Dislocation& l) const {
    if (references()) return at_in_range("dislocation", l.bar, l.at);
    return deforms_in_plane("dislocation", l.bar,
                            {{"axial gap", 0, false, l.jump[0]}, {"twist", 0, true, l.jump[1]},
                             {"rotation about y", 1, true, l.jump[2], -1.0},
                             {"rotation about z", 2, true, l.jump[3]}});
  }
  std::expected<void, ModelError> operator()(const ShearDislocation& l) const {
    if (references()) return at_in_range("dislocation", l.bar, l.at);
    return deforms_in_plane("shear_dislocation", l.bar,
                            {{"vy", 1, false, l.vy}, {"vz", 2, false, l.vz}});
  }
  std::expected<void, ModelError> operator()(const BarConcentrated& l) const {
    if (references()) return at_in_range("bar_concentrated", l.bar, l.at);
    return in_plane("bar_concentrated", l.bar, l.frame, {l.fx, l.fy, l.fz});
  }
  std::expected<void, ModelError> operator()(const SupportDisp& l) const {
    if (references()) {
      if (!index.node(l.node)) return missing("node", l.node);
      return {};
    }
    // A prescribed zero on a DOF the option leaves out says what the option already holds.
    return node_in_plane("support_disp", l.node,
                         {l.dx.value_or(0.0), l.dy.value_or(0.0), l.dz.value_or(0.0), l.rx.value_or(0.0),
                          l.ry.value_or(0.0), l.rz.value_or(0.0)});
  }
  std::expected<void, ModelError> operator()(const Thermal& l) const {
    const auto pb = index.bar(l.bar);
    if (references() && !pb) return missing("bar", l.bar);
    if (l.dt == 0.0 && l.gy == 0.0 && l.gz == 0.0) return {};
    if (!references()) {
      // A gradient dT/dy bends the bar about local z, dT/dz about local y.
      return deforms_in_plane("thermal", l.bar,
                              {{"dt", 0, false, l.dt}, {"gy", 2, true, l.gy, -1.0}, {"gz", 1, true, l.gz}});
    }
    const Bar& b = model.bars[*pb];
    const auto pm = index.material(b.material);
    if (!pm) return fail(ModelError::BarMissingMaterial{b.id, b.material});
    if (!model.materials[*pm].alpha_temp) {
      return fail(ModelError::Unsupported{format(
          "thermal load on bar {} but material {} has no alpha_temp", l.bar, b.material)});
    }
    return {};
  }
  // A bar without rho carries no weight; a self weight that no bar can carry is a forgotten
  // density, not a load of zero.
  std::expected<void, ModelError> operator()(const SelfWeight& l) const {
    if (references()) return {};
    bool weighs = false;
    for (const Bar& b : model.bars) {
      const auto pm = index.material(b.material);
      weighs = weighs || (pm && model.materials[*pm].rho);
    }
    if (!weighs) {
      return fail(ModelError::Unsupported{format(
          "self weight in case {} but no bar's material has rho, so it would carry nothing",
          case_id)});
    }
    struct Component { const char* g; const char* dof; double value; };
    Component inactive[2] = {{"gz", "dz", l.gz}, {"gz", "dz", l.gz}};
    if (model.option == AnalysisOption::Grill) {
      inactive[0] = {"gx", "dx", l.gx}, inactive[1] = {"gy", "dy", l.gy};
    }
    if (model.option == AnalysisOption::Spatiale) return {};
    for (const auto& c : inactive) {
      if (std::abs(c.value) > 0.0) {
        return fail(ModelError::Unsupported{
            format("self weight in case {} has gravity along {} ({}={}), which is inactive under {}{}",
                   case_id, c.dof, c.g, c.value, option_name(model.option),
                   model.option == AnalysisOption::Plane ? " (give a plane model's gravity as gy with gz=0)"
                                                         : "")});
      }
    }
    return {};
  }
};

}  // namespace

std::expected<ModelIndex, ModelError> ModelIndex::build(const Model& model) {
  ModelIndex index;
  if (auto r = index_list(index.nodes, model.nodes, "node"); !r) return std::unexpected(r.error());
  if (auto r = index_list(index.sections, model.sections, "section"); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = index_list(index.materials, model.materials, "material"); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = index_list(index.bars, model.bars, "bar"); !r) return std::unexpected(r.error());
  if (auto r = index_list(index.cables, model.cables, "cable element"); !r) {
    return std::unexpected(r.error());
  }
  return index;
}

std::optional<std::size_t> ModelIndex::node(Id id) const { return find(nodes, id); }
std::optional<std::size_t> ModelIndex::section(Id id) const { return find(sections, id); }
std::optional<std::size_t> ModelIndex::material(Id id) const { return find(materials, id); }
std::optional<std::size_t> ModelIndex::bar(Id id) const { return find(bars, id); }
std::optional<std::size_t> ModelIndex::cable(Id id) const { return find(cables, id); }

std::expected<void, ModelError> check_translation_restraint(const Model& model) {
  if (model.bars.empty()) return {};
  for (const Support& s : model.supports) {
    if (restrains_translation(s)) return {};
  }
  for (const Bar& b : model.bars) {
    if (b.soil || !b.soil_zones.empty()) return {};
  }
  return fail(ModelError::RigidBodyTranslation{});
}

namespace {

std::expected<void, ModelError> check_case_rules(const Model& model, const ModelIndex& index,
                                                 const LoadCase& load_case, LoadRules rules) {
  const LoadCheck check{model, index, load_case.id, rules};
  for (const Load& load : load_case.loads) {
    if (auto r = std::visit(check, load); !r) return r;
  }
  return {};
}

}  // namespace

std::expected<void, ModelError> validate_load_case(const Model& model, const ModelIndex& index,
                                                   const LoadCase& load_case) {
  for (const LoadRules rules : {LoadRules::References, LoadRules::Model}) {
    if (auto r = check_case_rules(model, index, load_case, rules); !r) return r;
  }
  for (std::size_t k = 0; k < load_case.loads.size(); ++k) {
    if (auto r = check_finite_load(load_case.id, k + 1, load_case.loads[k]); !r) return r;
  }
  return {};
}

namespace {

// The numbers no rule of validation speaks of are named after every rule has passed, so the
// first fault of a model holding several is always the one the rules report.
std::expected<void, ModelError> check_numbers(const Model& model, const ModelIndex& index) {
  if (auto r = check_finite_structure(model, index); !r) return r;
  if (auto r = check_meaningful_structure(model); !r) return r;
  for (const LoadCase& lc : model.load_cases) {
    for (std::size_t k = 0; k < lc.loads.size(); ++k) {
      if (auto r = check_finite_load(lc.id, k + 1, lc.loads[k]); !r) return r;
    }
  }
  return {};
}

}  // namespace

std::expected<ModelIndex, ModelError> Model::validate() const {
  auto index = ModelIndex::build(*this);
  if (!index) return index;
  const auto stop = [](const std::expected<void, ModelError>& r) { return !r.has_value(); };

  for (const Material& m : materials) {
    if (auto r = check_material(m); stop(r)) return std::unexpected(r.error());
  }
  for (const Section& s : sections) {
    if (auto r = check_section(s, option); stop(r)) return std::unexpected(r.error());
  }
  for (const WarpingSection& w : warping_sections) {
    if (auto r = check_warping(w, *index); stop(r)) return std::unexpected(r.error());
  }
  if (auto r = check_coordinate_range(nodes); stop(r)) return std::unexpected(r.error());
  const double len_tol = length_tolerance(nodes);
  for (const Bar& b : bars) {
    if (auto r = check_bar(*this, *index, b, len_tol); stop(r)) return std::unexpected(r.error());
  }
  for (const Support& s : supports) {
    if (!index->node(s.node)) return std::unexpected(ModelError{ModelError::SupportMissingNode{s.node}});
  }
  if (auto r = check_cables(*this, *index, len_tol); stop(r)) return std::unexpected(r.error());
  if (auto r = check_translation_restraint(*this); stop(r)) return std::unexpected(r.error());
  for (const LoadRules rules : {LoadRules::References, LoadRules::Model}) {
    for (const LoadCase& lc : load_cases) {
      if (auto r = check_case_rules(*this, *index, lc, rules); stop(r)) return std::unexpected(r.error());
    }
  }
  if (auto r = check_numbers(*this, *index); stop(r)) return std::unexpected(r.error());
  return index;
}

}  // namespace ksn::model
