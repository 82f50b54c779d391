// `Model` support, soil-spring and bar-soil methods. One rule is enforced across
// supports, a single support frame per node; everything else is stored as given and
// validated when an analysis runs.
#include <array>
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

#include "api/keywords.hpp"
#include "api/model_methods.hpp"
#include "core/error.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py::model_api {

namespace {

// A node has a single support frame: a non-zero angle conflicts with an earlier support
// on the node carrying another non-zero angle (exact comparison; NaN equals nothing).
void check_single_frame(const PyModel& self, std::int64_t node, std::optional<double> rot_alpha) {
  // A missing angle and an explicit 0.0 are treated alike, as an unturned support.
  const double a = rot_alpha.value_or(0.0);
  // An unturned support is accepted on any node, even one that already has a turned support.
  if (a == 0.0) return;
  for (const model::Support& s : self.record.supports) {
    if (s.node != node || !s.rot_alpha) continue;
    const double b = *s.rot_alpha;
    // With 0.5 already on the node, a second support at 0.5 passes and one at 0.3 raises; an
    // earlier angle of 0.0 conflicts with neither. The message gives the earlier angle first, then
    // the new one.
    if (b != 0.0 && b != a) {
      raise_value_error(text::format(
          "node {}: conflicting support rot_alpha ({} vs {}); a node has a single support frame", node, b, a));
    }
  }
}

// Returns a reference into the model's own bar list, so callers edit the bar in place. Adding or
// removing bars may invalidate it, so it should not be kept. An unknown id raises instead of
// returning.
model::Bar& find_bar(PyModel& self, std::int64_t bar) {
  for (model::Bar& b : self.record.bars) {
    if (b.id == bar) return b;
  }
  raise_value_error(text::format("unknown bar {}", bar));
}

}  // namespace

void support(PyModel& self, std::int64_t node, std::string dofs, std::optional<double> rot_alpha) {
  // Both this check and the parsing below come before the push, so a refused call adds no support.
  check_single_frame(self, node, rot_alpha);
  const std::array<bool, 6> blocked = parse_dof_list(dofs);
  self.record.supports.push_back(model::Support{node, blocked, model::Rigid{}, rot_alpha});
}

void elastic_support(PyModel& self, std::int64_t node, std::optional<double> kx, std::optional<double> ky,
                     std::optional<double> kz, std::optional<double> krx, std::optional<double> kry,
                     std::optional<double> krz, std::optional<double> rot_alpha) {
  check_single_frame(self, node, rot_alpha);
  // The empty braces leave all six DOFs unblocked, as the stiffnesses do the holding. A stiffness
  // not given stays an empty optional here and is not turned into 0.0.
  self.record.supports.push_back(
      model::Support{node, {}, model::ElasticDiag{{kx, ky, kz, krx, kry, krz}}, rot_alpha});
}

void elastic_full_support(PyModel& self, std::int64_t node, std::array<double, 21> k,
                          std::optional<double> rot_alpha) {
  check_single_frame(self, node, rot_alpha);
  self.record.supports.push_back(model::Support{node, {}, model::ElasticFull{k}, rot_alpha});
}

// Takes no angle, so the single-frame check has nothing to compare and the support is stored
// without one.
void unilateral_support(PyModel& self, std::int64_t node, std::string dofs, Omittable<double> sign) {
  const std::array<bool, 6> blocked = parse_dof_list(dofs);
  model::Unilateral kind;
  for (std::size_t d = 0; d < 6; ++d) {
    // The one sign given applies to each blocked DOF, 1.0 if omitted; the other entries keep the
    // default of `model::Unilateral`.
    if (blocked[d]) kind.sign[d] = sign.value_or(1.0);
  }
  self.record.supports.push_back(model::Support{node, blocked, kind, std::nullopt});
}

void soil_spring(PyModel& self, std::int64_t node, Omittable<std::string> dof, Omittable<Unchecked> f_lo,
                 Omittable<Unchecked> f_hi) {
  const std::size_t index = parse_dof(dof.value_or("dz"));
  // With both bounds omitted the force range runs from 0.0 to infinity, which means no upper
  // limit. Calls add up: a second spring on the same node and DOF is appended beside the first.
  self.soil_springs.push_back(analysis::SoilSpring{node, index, f_lo.value_or(0.0),
                                                   f_hi.value_or(std::numeric_limits<double>::infinity())});
}

void bar_soil(PyModel& self, std::int64_t bar, Omittable<double> kfx, Omittable<double> kfy,
              Omittable<double> kfz, Omittable<double> kmx) {
  model::Bar& b = find_bar(self, bar);
  b.soil = model::SoilProps{kfx.value_or(0.0), kfy.value_or(0.0), kfz.value_or(0.0), kmx.value_or(0.0)};
  // Uniform soil replaces zones set earlier on the bar. The reverse does not hold:
  // `bar_soil_zones` leaves `soil` as it was, so the order of the two calls matters.
  b.soil_zones.clear();
}

void bar_soil_zones(PyModel& self, std::int64_t bar, std::vector<std::array<double, 5>> zones) {
  std::vector<model::SoilZone> parsed;
  parsed.reserve(zones.size());
  // The first four numbers follow the order used by `bar_soil`: kfx, kfy, kfz, kmx. The fifth goes
  // to the zone itself.
  for (const auto& z : zones) parsed.push_back(model::SoilZone{model::SoilProps{z[0], z[1], z[2], z[3]}, z[4]});
  // The whole list replaces the bar's former zones, so an empty list removes them.
  find_bar(self, bar).soil_zones = std::move(parsed);
}

void bar_soil_plastic(PyModel& self, std::int64_t bar, Omittable<std::string> axis, Omittable<double> p_lim,
                      Omittable<bool> pos, Omittable<bool> neg) {
  const std::string word = ascii_lower(axis.value_or("fz"));
  using analysis::SoilCapAxis;
  // Left without a value on purpose of the chain below: each branch either assigns it or raises,
  // and a new branch must do the same.
  SoilCapAxis parsed;
  if (word == "fx") {
    parsed = SoilCapAxis::Fx;
  } else if (word == "fy") {
    parsed = SoilCapAxis::Fy;
  } else if (word == "fz") {
    parsed = SoilCapAxis::Fz;
  } else if (word == "mx") {
    parsed = SoilCapAxis::Mx;
  } else {
    raise_value_error("unknown soil axis '" + word + "' (expected fx/fy/fz/mx)");
  }
  // Caps accumulate on the model, and a repeated call for the same bar and axis adds a record
  // instead of replacing one. Both directions are on unless the script turns one off.
  self.bar_soil_caps.push_back(
      analysis::BarSoilCap{bar, p_lim.value_or(0.0), parsed, pos.value_or(true), neg.value_or(true)});
}

}  // namespace ksn::py::model_api
