// Non-finite numbers of nodes, bars, supports and loads, each named by its record and field.
#include "finite_check.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::model {
namespace {

using ksn::text::format;

// Scans the numbers of a model, or of one load, and stops at the first NaN or infinity, returned
// as a NotFinite error with the record's text and the offending value. The two entry checks reduce
// records to name and value pairs or to six optional slots, and hand them to small helpers
// together with a callable that builds the record text. Those callables capture locals by
// reference, so they must be used while the record's scope is alive. The structure check goes
// through nodes, bars and then supports and returns at the first failure, so the order of the
// scans decides which error is reported.
struct Field {
  const char* name;
  double value;
};

// The first non-finite field, reported as "{item()} {field}". `item` names the record only when a
// field fails, so finite data cost a scan and no text.
template <class Name>
std::expected<void, ModelError> first_non_finite(const Name& item, std::initializer_list<Field> fields) {
  // The order of the braced list is the order of the report: with fx NaN and fy infinite, only fx
  // is named.
  for (const Field& f : fields) {
    if (!std::isfinite(f.value)) return std::unexpected(ModelError{ModelError::NotFinite{item() + " " + f.name, f.value}});
  }
  return {};
}

// Pairs names and components by index, so a table must follow the component order of the array.
// The table arrives as a plain pointer despite the [4], so the compiler does not check its length
// and a caller must pass at least four names.
template <class Name>
std::expected<void, ModelError> strain(const Name& item, const char* const names[4], const Strain4& e) {
  return first_non_finite(item, {{names[0], e[0]}, {names[1], e[1]}, {names[2], e[2]}, {names[3], e[3]}});
}

// The suffix is the only thing that tells one station from another in the message, because the
// record text in front is the same for each station of a load.
constexpr const char* kStrain1[4] = {"eps_x (x1)", "kappa_x (x1)", "kappa_y (x1)", "kappa_z (x1)"};
constexpr const char* kStrain2[4] = {"eps_x (x2)", "kappa_x (x2)", "kappa_y (x2)", "kappa_z (x2)"};
constexpr const char* kStrain0[4] = {"eps_x (origin)", "kappa_x (origin)", "kappa_y (origin)", "kappa_z (origin)"};
constexpr const char* kStrainMid[4] = {"eps_x (mid)", "kappa_x (mid)", "kappa_y (mid)", "kappa_z (mid)"};
constexpr const char* kStrainEnd[4] = {"eps_x (extremity)", "kappa_x (extremity)", "kappa_y (extremity)",
                                       "kappa_z (extremity)"};
// A dislocation's jump goes through the same helper as a strain, under names for a gap and three
// rotations.
constexpr const char* kJump[4] = {"axial gap", "twist", "rotation about y", "rotation about z"};

// Shared by the bar-wide soil and each soil zone; the caller's record text tells them apart. A
// negative modulus passes, as only finiteness is tested here.
template <class Name>
std::expected<void, ModelError> soil(const Name& item, const SoilProps& s) {
  return first_non_finite(item, {{"kfx", s.kfx}, {"kfy", s.kfy}, {"kfz", s.kfz}, {"kmx", s.kmx}});
}

// An empty slot holds no number and is skipped; a filled one must be finite. Names and values are
// matched by index, so both must run in the same order.
template <class Name>
std::expected<void, ModelError> optional_six(const Name& item, const char* const names[6],
                                             const std::array<std::optional<double>, 6>& values) {
  for (std::size_t k = 0; k < 6; ++k) {
    if (values[k] && !std::isfinite(*values[k])) {
      return std::unexpected(ModelError{ModelError::NotFinite{item() + " " + names[k], *values[k]}});
    }
  }
  return {};
}

constexpr const char* kSpring[6] = {"kdx", "kdy", "kdz", "krx", "kry", "krz"};
constexpr const char* kDof[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};

/// Per model node, whether an analysis reads its position: an element (a bar or a cable) ends
/// there, or one of its DOFs is free, so that rigid motions and load paths move it. A node held
/// on every DOF that no element reaches is a point of the exports alone.
std::vector<bool> positions_read(const Model& model, const ModelIndex& index) {
  // Each pass below only turns entries to true, so the passes could run in either order with the
  // same result.
  std::vector<bool> read(model.nodes.size(), false);
  const auto mark = [&](Id node) {
    // An id that the index does not know is passed over; this function decides which positions
    // matter and does not report missing nodes.
    if (const auto p = index.node(node)) read[*p] = true;
  };
  for (const Bar& b : model.bars) {
    mark(b.n1);
    mark(b.n2);
  }
  for (const CableElement& c : model.cables) {
    mark(c.n1);
    mark(c.n2);
  }
  // The DOFs that the option leaves out count as held from the start. In Plane, dz, rx and ry
  // begin as held, so a support blocking dx, dy and rz is enough to hold the node completely.
  std::vector<std::array<bool, 6>> held(model.nodes.size(), inactive_dofs(model.option));
  for (const Support& s : model.supports) {
    const auto p = index.node(s.node);
    // A support on an unknown node has no entry in `held`; without this skip the empty optional
    // would be dereferenced.
    if (!p) continue;
    // Blocks add up over the supports of a node: one that blocks dx and another that blocks dy
    // hold both.
    for (std::size_t k = 0; k < 6; ++k) held[*p][k] = held[*p][k] || s.blocked[k];
  }
  for (std::size_t p = 0; p < held.size(); ++p) {
    if (!std::ranges::all_of(held[p], [](bool h) { return h; })) read[p] = true;
  }
  return read;
}

}  // namespace

// Takes no account of what is attached to the node: NaN and infinity both fail. Whether a NaN can
// be tolerated is decided by the caller before it comes here.
std::expected<void, ModelError> check_finite_position(Id node, const Vec3& p) {
  return first_non_finite([&] { return format("node {} coordinate", node); }, {{"x", p.x}, {"y", p.y}, {"z", p.z}});
}

// `index` must have been built from this same `model`, because the positions it returns are used
// directly as subscripts into vectors sized by model.nodes.
std::expected<void, ModelError> check_finite_structure(const Model& model, const ModelIndex& index) {
  // NaN is no place (every extent passes it over) and stays where nothing reads it; an infinite
  // coordinate would stretch the model's extent and is refused on every node.
  const std::vector<bool> read = positions_read(model, index);
  for (std::size_t k = 0; k < model.nodes.size(); ++k) {
    const Node& n = model.nodes[k];
    if (read[k]) {
      if (auto r = check_finite_position(n.id, n.pos); !r) return r;
      continue;
    }
    // Tests isinf and not isfinite, so that a NaN gets through. The text is put together to match
    // that of check_finite_position, for example "node 7 coordinate x".
    for (const auto& [axis, value] : {std::pair{"x", n.pos.x}, std::pair{"y", n.pos.y}, std::pair{"z", n.pos.z}}) {
      if (std::isinf(value)) {
        return std::unexpected(ModelError{ModelError::NotFinite{format("node {} coordinate {}", n.id, axis), value}});
      }
    }
  }
  for (const Bar& b : model.bars) {
    const auto item = [&] { return format("bar {}", b.id); };
    if (auto r = first_non_finite(item, {{"beta", b.beta}}); !r) return r;
    // The pairs hold the addresses of the optional eccentricities: *ecc tells whether one is given
    // at that end, **ecc reads its vector. An end without one is skipped.
    for (const auto& [end, ecc] : {std::pair{"origin", &b.ecc_or}, std::pair{"extremity", &b.ecc_ex}}) {
      if (!*ecc) continue;
      const Vec3& e = **ecc;
      if (auto r = first_non_finite([&] { return format("{} {} eccentricity", item(), end); }, {{"ex", e.x}, {"ey", e.y}, {"ez", e.z}});
          !r) {
        return r;
      }
    }
    if (b.soil) {
      if (auto r = soil([&] { return item() + " soil"; }, *b.soil); !r) return r;
    }
    // Zones are numbered from 0 in the message, so the first zone of bar 12 reads "bar 12 soil
    // zone 0".
    for (std::size_t k = 0; k < b.soil_zones.size(); ++k) {
      if (auto r = soil([&] { return format("{} soil zone {}", item(), k); }, b.soil_zones[k].props); !r) return r;
    }
  }
  for (const Support& s : model.supports) {
    const auto item = [&] { return format("support at node {}", s.node); };
    if (s.rot_alpha) {
      if (auto r = first_non_finite(item, {{"rot_alpha", *s.rot_alpha}}); !r) return r;
    }
    // The visitor has no catch-all, so a new support kind does not compile until its numbers are
    // handled here. The explicit return types are needed where a lambda returns both {} and
    // std::unexpected.
    auto r = std::visit(Overloaded{
                            [](const Rigid&) -> std::expected<void, ModelError> { return {}; },
                            [&](const ElasticDiag& d) { return optional_six([&] { return item() + " stiffness"; }, kSpring, d.k); },
                            [&](const Unilateral& u) { return optional_six([&] { return item() + " unilateral sign"; }, kDof, u.sign); },
                            [&](const ElasticFull& f) -> std::expected<void, ModelError> {
                              // Every stored term is scanned, off the diagonal as well; k in the
                              // message is the position in the stored array, counted from 0.
                              for (std::size_t k = 0; k < f.k.size(); ++k) {
                                if (!std::isfinite(f.k[k])) {
                                  return std::unexpected(ModelError{ModelError::NotFinite{
                                      format("{} coupled stiffness term {}", item(), k), f.k[k]}});
                                }
                              }
                              return {};
                            },
                        },
                        s.kind);
    if (!r) return r;
  }
  return {};
}

// `case_id` and `position` serve only to word the error; neither is checked.
std::expected<void, ModelError> check_finite_load(Id case_id, std::size_t position, const Load& load) {
  const auto item = [&] { return format("load case {} load {}", case_id, position); };
  const auto on = [&](const char* kind, Id bar) {
    // Returns a callable and not a string, so the text is built only on failure, as in "load case
    // 2 load 3 (uniform load on bar 7) wz". `kind` and `bar` are captured by copy because they are
    // parameters of `on` and are gone by the time the callable runs; `item` outlives it and can be
    // a reference.
    return [&item, kind, bar] { return format("{} ({} on bar {})", item(), kind, bar); };
  };
  return std::visit(
      Overloaded{
          [&](const Nodal& l) {
            return first_non_finite([&] { return format("{} (nodal force on node {})", item(), l.node); },
                                    {{"fx", l.fx}, {"fy", l.fy}, {"fz", l.fz}, {"mx", l.mx}, {"my", l.my}, {"mz", l.mz}});
          },
          [&](const BarUniform& l) {
            return first_non_finite(on("uniform load", l.bar), {{"wx", l.wx}, {"wy", l.wy}, {"wz", l.wz}});
          },
          [&](const BarLinear& l) {
            return first_non_finite(on("linear load", l.bar), {{"wx1", l.wx1},
                                                               {"wy1", l.wy1},
                                                               {"wz1", l.wz1},
                                                               {"wx2", l.wx2},
                                                               {"wy2", l.wy2},
                                                               {"wz2", l.wz2},
                                                               {"mz1", l.mz1},
                                                               {"mz2", l.mz2}});
          },
          [&](const BarParabolic& l) {
            return first_non_finite(on("parabolic load", l.bar), {{"wx0", l.wx0},
                                                                  {"wy0", l.wy0},
                                                                  {"wz0", l.wz0},
                                                                  {"wxm", l.wxm},
                                                                  {"wym", l.wym},
                                                                  {"wzm", l.wzm},
                                                                  {"wx1", l.wx1},
                                                                  {"wy1", l.wy1},
                                                                  {"wz1", l.wz1}});
          },
          [&](const ImposedStrain& l) {
            return first_non_finite(on("imposed strain", l.bar), {{"eps_x", l.eps_x},
                                                                  {"kappa_x", l.kappa_x},
                                                                  {"kappa_y", l.kappa_y},
                                                                  {"kappa_z", l.kappa_z}});
          },
          [&](const ImposedStrainLinear& l) -> std::expected<void, ModelError> {
            // Kept in a variable because both stations use the same record text; x1 is scanned
            // before x2.
            const auto where = on("linear imposed strain", l.bar);
            if (auto r = strain(where, kStrain1, l.e1); !r) return r;
            return strain(where, kStrain2, l.e2);
          },
          [&](const ImposedStrainParabolic& l) -> std::expected<void, ModelError> {
            const auto where = on("parabolic imposed strain", l.bar);
            if (auto r = strain(where, kStrain0, l.e0); !r) return r;
            if (auto r = strain(where, kStrainMid, l.emid); !r) return r;
            // Here e1 is the extremity, whereas in the linear strain e1 is the first station,
            // hence a separate name table.
            return strain(where, kStrainEnd, l.e1);
          },
          [&](const Dislocation& l) { return strain(on("dislocation", l.bar), kJump, l.jump); },
          [&](const ShearDislocation& l) {
            return first_non_finite(on("shear dislocation", l.bar), {{"vy", l.vy}, {"vz", l.vz}});
          },
          [&](const SupportDisp& l) {
            // The braces put the components in the order of kDof. A component left unset is
            // skipped, while one set to zero is a number like any other.
            return optional_six([&] { return format("{} (support displacement at node {})", item(), l.node); }, kDof,
                                {l.dx, l.dy, l.dz, l.rx, l.ry, l.rz});
          },
          [&](const Thermal& l) {
            return first_non_finite(on("thermal load", l.bar), {{"dt", l.dt}, {"gy", l.gy}, {"gz", l.gz}});
          },
          [&](const SelfWeight& l) {
            return first_non_finite([&] { return item() + " (self weight)"; }, {{"gx", l.gx}, {"gy", l.gy}, {"gz", l.gz}});
          },
          [&](const BarConcentrated& l) {
            return first_non_finite(on("concentrated load", l.bar),
                                    {{"fx", l.fx}, {"fy", l.fy}, {"fz", l.fz}, {"mx", l.mx}, {"my", l.my}, {"mz", l.mz}});
          },
      },
      load);
}

}  // namespace ksn::model
