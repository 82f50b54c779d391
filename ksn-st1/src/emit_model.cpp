// The model section of the script: concretes, materials, sections, nodes, bars, tendons,
// soil springs and supports, stored in dicts keyed by the deck's own ids.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "emit_lookup.hpp"
#include "ksn/st1/emit.hpp"
#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::st1 {
namespace {

std::string f(double x) { return float_literal(x); }

/// The first concrete of each material id.
std::unordered_map<model::Id, const ConcreteDef*> concretes_by_material(const Deck& deck) {
  // emplace leaves an existing entry alone, which is what makes the first concrete win. The
  // pointers refer to records inside the deck and are valid only while it is unchanged.
  std::unordered_map<model::Id, const ConcreteDef*> out;
  for (const ConcreteDef& c : deck.materiau_defs) out.emplace(c.material, &c);
  return out;
}

/// The ids that bars name through `field` with no record of that id, ascending, each once: the
/// script defines a flagged placeholder for each so that every bar line runs.
template <class Record>
std::vector<model::Id> ids_without_record(const std::vector<model::Bar>& bars, const std::vector<Record>& records,
                                          model::Id model::Bar::*field) {
  // Works for materials and sections alike, with the bar field choosing which id is checked. Bars
  // naming 4, 2, 4 and 1 against a single record 1 give {2, 4}.
  std::unordered_set<model::Id> known;
  for (const Record& r : records) known.insert(r.id);
  std::vector<model::Id> missing;
  for (const model::Bar& b : bars) {
    if (!known.contains(b.*field)) missing.push_back(b.*field);
  }
  // unique removes only neighbouring repeats, so the sort has to come first; it also makes the
  // placeholder order independent of bar order.
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  return missing;
}

// Has to run before the materials: their lines call modulus on entries of this dict when the
// script runs. With no concrete in the deck the dict is not written, and no later line refers to
// it.
void emit_concretes(std::string& out, const Deck& deck) {
  if (deck.materiau_defs.empty()) return;
  out += "concretes = {}\n";
  for (const ConcreteDef& c : deck.materiau_defs) {
    if (script_full(out)) return;
    out += text::format("concretes[{}] = kestrane.Concrete({}, {}, cement={}", c.material, string_literal(c.code),
                        f(c.fck), string_literal(c.cement));
    // rh and h0 are written only when the deck states them; otherwise the call's own defaults
    // apply.
    if (c.rh) out += ", rh=" + f(*c.rh);
    if (c.h0) out += ", h0=" + f(*c.h0);
    out += text::format(", material={})\n", c.material);
  }
  out += '\n';
}

/// The stress unit of the deck's own elastic moduli (its elastic materials and the moduli a
/// MATERIAU block took over): Pa when one of them is of the order of 1e9 to 1e11 (concrete
/// or steel in N and m), else the concrete laws' MPa.
bool deck_moduli_in_pa(const Deck& deck, const model::Model& m) {
  // The limit lies between the two scales: steel at 2.1e11 in Pa passes, the same steel at 2.1e5
  // in MPa does not. Infinite and NaN moduli are ignored, so they cannot decide the unit.
  const auto pa = [](double e) { return std::isfinite(e) && std::fabs(e) >= 1e8; };
  // One modulus of Pa size is enough to settle the unit for the whole deck.
  return std::ranges::any_of(m.materials, [&](const model::Material& mat) { return pa(mat.e); }) ||
         std::ranges::any_of(deck.materiau_defs, [&](const ConcreteDef& c) { return c.deck_modulus && pa(*c.deck_modulus); });
}

/// The modulus of material `id` from its MATERIAU concrete, in the deck's stress unit, and
/// the NOTE saying which unit that is.
std::pair<std::string, std::string> concrete_modulus(model::Id id, bool pa) {
  // The modulus is returned as script text and evaluated when the script runs, so for id 3 the
  // material line reads E=concretes[3].modulus(28) * 1e6. The caller decides where to place the
  // note.
  if (pa) {
    return {text::format("concretes[{}].modulus(28) * 1e6", id),
            text::format("# NOTE: material {0} takes the modulus of its MATERIAU concrete; the concrete law gives it "
                         "in MPa, and the deck's elastic moduli are in Pa, so it is converted to Pa (x 1e6).\n",
                         id)};
  }
  return {text::format("concretes[{}].modulus(28)", id),
          text::format("# NOTE: material {0} takes the modulus of its MATERIAU concrete, in MPa as the concrete law "
                       "gives it: the rest of the deck must then be in MN and m.\n",
                       id)};
}

// Writes the deck's own materials first, then one entry for each id that bars use without a
// record, so that every mats[...] lookup in the bar lines succeeds.
void emit_materials(std::string& out, const Deck& deck, const model::Model& m) {
  const auto concretes = concretes_by_material(deck);
  const bool pa = deck_moduli_in_pa(deck, m);
  out += "mats = {}\n";
  for (const model::Material& mat : m.materials) {
    if (script_full(out)) return;
    std::string args;
    // A concrete of the same id takes precedence over the elastic modulus stored in the material,
    // but nu still comes from the material.
    if (concretes.contains(mat.id)) {
      const auto [modulus, note] = concrete_modulus(mat.id, pa);
      out += note;
      args = text::format("E={}, nu={}", modulus, f(mat.nu));
    } else {
      args = text::format("E={}, nu={}", f(mat.e), f(mat.nu));
    }
    // The stored rho is a weight per volume, and dividing by g_dyn turns it into the mass density
    // the call receives: 25 with g_dyn = 9.81 gives about 2.548.
    if (mat.rho) args += ", rho=" + f(*mat.rho / mat.g_dyn);
    // Written only when it differs from 9.81 by more than rounding; otherwise the call's default
    // stands.
    if (std::fabs(mat.g_dyn - 9.81) > 1e-12) args += ", g_dyn=" + f(mat.g_dyn);
    if (mat.alpha_temp) args += ", alpha_temp=" + f(*mat.alpha_temp);
    out += text::format("mats[{}] = m.add_material({})\n", mat.id, args);
  }
  for (const model::Id id : ids_without_record(m.bars, m.materials, &model::Bar::material)) {
    if (script_full(out)) return;
    // No elastic record exists here, so there is no nu, rho or thermal coefficient to carry over:
    // only the concrete's modulus and a fixed nu of 0.2 are written.
    if (concretes.contains(id)) {
      const auto [modulus, note] = concrete_modulus(id, pa);
      out += text::format(
          "# NOTE: material {0} is carried only by a time-dependent MATERIAU block; its static stiffness uses "
          "{1}, nu=0.2 (concrete).\n",
          id, modulus);
      out += note;
      out += text::format("mats[{}] = m.add_material(E={}, nu=0.2)\n", id, modulus);
    } else {
      out += text::format(
          "# NOTE: the deck defines no elastic material for bar material id {} (a traffic/forfaitaire deck needs "
          "none). A flagged default is emitted so the model CONSTRUCTS; set a real E via m.add_material before any "
          "stiffness analysis.\n",
          id);
      out += text::format("mats[{}] = m.add_material(E=35000000.0, nu=0.2)  # placeholder: deck states no modulus\n", id);
    }
  }
  out += '\n';
}

}  // namespace

// The doubled braces are format escapes for the literal ones of a Python dict. The four main
// properties are always present, while sy, sz and ipol appear only if set, so a missing key means
// "not stated" and not zero.
std::string props_dict_literal(const model::Props& p) {
  std::string out = text::format("{{\"sx\": {}, \"ix\": {}, \"iy\": {}, \"iz\": {}", f(p.sx), f(p.ix), f(p.iy), f(p.iz));
  if (p.sy) out += ", \"sy\": " + f(*p.sy);
  if (p.sz) out += ", \"sz\": " + f(*p.sz);
  if (p.ipol) out += ", \"ipol\": " + f(*p.ipol);
  return out + "}";
}

// Index i of the flags matches the i-th name, so the order is fixed: flags {1, 0, 1, 0, 1, 0} give
// "dx dz ry". No blocked DOF gives an empty string.
std::string blocked_dof_names(const std::array<bool, 6>& blocked) {
  static constexpr const char* kNames[] = {"dx", "dy", "dz", "rx", "ry", "rz"};
  std::string out;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!blocked[i]) continue;
    if (!out.empty()) out += ' ';
    out += kNames[i];
  }
  return out;
}

namespace {

// A constant section passes its properties as plain arguments, while the variable ones pass a dict
// per station. Ids that bars use without a section get a placeholder afterwards, as for materials.
void emit_sections(std::string& out, const model::Model& m) {
  out += "secs = {}\n";
  for (const model::Section& s : m.sections) {
    if (script_full(out)) return;
    out += std::visit(
        Overloaded{
            [&](const model::Constant& c) {
              const model::Props& p = c.props;
              std::string line =
                  text::format("secs[{}] = m.add_section(sx={}, iy={}, iz={}, ix={}", s.id, f(p.sx), f(p.iy), f(p.iz), f(p.ix));
              if (p.ipol) line += ", ipol=" + f(*p.ipol);
              if (p.sy) line += ", sy=" + f(*p.sy);
              if (p.sz) line += ", sz=" + f(*p.sz);
              return line + ")\n";
            },
            [&](const model::VarLin& v) {
              // 'z' and 'Z' select the z axis; every other character the y axis.
              const char* axis = v.axis == U'z' || v.axis == U'Z' ? "z" : "y";
              return text::format("secs[{}] = m.add_section_var_lin(origin={}, extremity={}, axis=\"{}\")\n", s.id,
                                  props_dict_literal(v.or_), props_dict_literal(v.ex), axis);
            },
            [&](const model::VarPara& v) {
              return text::format("secs[{}] = m.add_section_var_para(origin={}, mid={}, extremity={})\n", s.id,
                                  props_dict_literal(v.or_), props_dict_literal(v.mi), props_dict_literal(v.ex));
            },
        },
        s.kind);
  }
  for (const model::Id id : ids_without_record(m.bars, m.sections, &model::Bar::section)) {
    out += text::format(
        "# NOTE: the deck gives no cross-section (CARA) for bar section id {}. A flagged default (a 1 m x 1 m "
        "square) is emitted so the model CONSTRUCTS; set the real properties via m.add_section before any "
        "stiffness analysis.\n",
        id);
    // For the 1 x 1 square both bending inertias are b*h^3/12 = 1/12, about 0.0833, and the area
    // is 1.
    out += text::format(
        "secs[{}] = m.add_section(sx=1.0, iy={}, iz={}, ix={})  # placeholder: deck states no section\n", id,
        f(1.0 / 12.0), f(1.0 / 12.0), f(0.1406));
  }
  out += '\n';
}

std::string vec_literal(const model::Vec3& v) { return text::format("[{}, {}, {}]", f(v.x), f(v.y), f(v.z)); }

// Depends on the nodes, secs and mats dicts written earlier. Optional arguments are collected in a
// tail that follows beta, so a plain bar keeps a short line.
void emit_bars(std::string& out, const model::Model& m) {
  out += "bars = {}\n";
  for (const model::Bar& b : m.bars) {
    if (script_full(out)) return;
    poll_interrupt();
    std::string tail;
    if (b.releases.ry_or) tail += ", ry_or=True";
    if (b.releases.rz_or) tail += ", rz_or=True";
    if (b.releases.ry_ex) tail += ", ry_ex=True";
    if (b.releases.rz_ex) tail += ", rz_ex=True";
    // Either form of soil counts, a uniform one or a list of zones; emit_soil later writes the
    // matching call for this bar.
    const bool foundation = b.soil.has_value() || !b.soil_zones.empty();
    if (foundation && (b.ecc_or || b.ecc_ex)) {
      // The NOTE goes straight to the output and so lands above the bar's own line. The end
      // releases collected before this test are still written.
      out += text::format(
          "# NOTE: bar {} has EXC eccentricities AND a Winkler foundation -- kestrane cannot combine the two (the "
          "soil would attach at bar-end, not node, DOFs), so the offsets are NOT emitted; this bar runs on-axis on "
          "its foundation.\n",
          b.id);
    } else {
      if (b.ecc_or) tail += ", ecc_or=" + vec_literal(*b.ecc_or);
      if (b.ecc_ex) tail += ", ecc_ex=" + vec_literal(*b.ecc_ex);
    }
    out += text::format("bars[{}] = m.add_bar(nodes[{}], nodes[{}], section=secs[{}], material=mats[{}], beta={}{})\n",
                        b.id, b.n1, b.n2, b.section, b.material, f(b.beta), tail);
  }
  out += '\n';
}

/// The first node and the first bar of each id.
struct Lookup {
  // Both maps hold pointers into the model passed to the constructor, which must stay alive and
  // unmodified while the Lookup is used.
  std::unordered_map<model::Id, const model::Node*> nodes;
  std::unordered_map<model::Id, const model::Bar*> bars;

  explicit Lookup(const model::Model& m) {
    for (const model::Node& n : m.nodes) nodes.emplace(n.id, &n);
    for (const model::Bar& b : m.bars) bars.emplace(b.id, &b);
  }
  // Returns null for an unknown id, and callers test for it before reading a position.
  const model::Node* node(model::Id id) const {
    const auto it = nodes.find(id);
    return it == nodes.end() ? nullptr : it->second;
  }
};

/// The trace's y at abscissa x, the trace read as y(x) through its points in order.
double trace_y(const std::vector<std::array<double, 3>>& trace, double x) {
  // Linear interpolation between neighbouring points, held constant beyond both ends. The trace is
  // expected to run from its lowest abscissa to its highest. Points (0, 0.1) and (10, 0.5) give
  // 0.3 at x = 5, 0.1 at x = -2 and 0.5 at x = 12; an empty trace gives 0.
  if (trace.empty()) return 0.0;
  if (x <= trace.front()[0]) return trace.front()[1];
  if (x >= trace.back()[0]) return trace.back()[1];
  for (std::size_t i = 0; i + 1 < trace.size(); ++i) {
    const auto& a = trace[i];
    const auto& b = trace[i + 1];
    // min and max let a segment inside the trace run backwards. When several segments cover x, the
    // first in trace order is used.
    if (x < std::min(a[0], b[0]) || x > std::max(a[0], b[0])) continue;
    // A vertical step has no slope, so the first point's y is taken and the division below never
    // sees a zero width.
    if (std::fabs(b[0] - a[0]) < 1e-12) return a[1];
    return a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]);
  }
  // Consecutive segments leave no gap between the first and last abscissa, so finite input has
  // returned before this point.
  return trace.back()[1];
}

/// The script text of one cable's jacking force: the PREC's TENSION is a stress, so the force
/// is TENSION * SECTION; without either the force is unknown, and the script says so next to
/// the 0 it writes in its place.
std::string cable_force(std::string& out, const Deck& deck, const DeckCable& c) {
  // Appends its NOTE to the output itself and returns only the force text, so it has to be called
  // before the line that uses that text is started.
  const PrecRecord* p = first_with(deck.prec_defs, &PrecRecord::id, c.prec);
  // Both factors stay visible in the script as a product instead of a computed number, so a reader
  // can recognise the deck's TENSION and SECTION.
  if (p != nullptr && p->tension && p->section) return f(*p->tension) + " * " + f(*p->section);
  // The reasons are tested in order, and the null test must come first because the others read the
  // record. If both values are absent, only TENSION is named.
  const std::string why = p == nullptr   ? text::format("names PREC {}, which the deck does not define", c.prec)
                          : !p->tension ? text::format("has PREC {} without TENSION", c.prec)
                                        : text::format("has PREC {} without SECTION (the steel area)", c.prec);
  out += text::format(
      "# NOTE: CABLE {} {}: its force (TENSION, a stress, times SECTION) is unknown, so its tendons carry force 0; "
      "set the force before tensioning.\n",
      c.id, why);
  return "0";
}

/// Whether a trace point leaves the bars' local y axis: a kestrane.Tendon has no other offset.
bool has_z_offsets(const DeckCable& c) {
  // The negated comparison also reports a NaN offset, while -0.0 counts as zero.
  return std::ranges::any_of(c.trace, [](const std::array<double, 3>& p) { return !(p[2] == 0.0); });
}

/// The tendon's eccentricity is along its bar's local y, which for a bar along X is global Y:
/// the vertical of a PLANE deck (whose NOEUD and EXC drop Z), a horizontal axis otherwise.
void note_z_offsets(std::string& out, const DeckCable& c, model::AnalysisOption option) {
  // Only the comment differs between the two branches. In both, the tendon values come from the Y
  // offsets alone.
  if (!has_z_offsets(c)) return;
  if (option == model::AnalysisOption::Plane) {
    out += text::format(
        "# NOTE: CABLE {} TRACE gives Z offsets, out of the plane of a PLANE deck (its vertical is Y, as for NOEUD "
        "and EXC): they are not lowered; give the tendon's profile as Y.\n",
        c.id);
  } else {
    out += text::format(
        "# NOTE: CABLE {} TRACE gives Z offsets (the vertical profile); a kestrane.Tendon offsets along its bar's "
        "local y (global Y for a bar along X) only, so they are not lowered: the tendons take the Y offsets.\n",
        c.id);
  }
}

void emit_tendons(std::string& out, const Deck& deck, const Lookup& look, model::AnalysisOption option) {
  if (deck.cable_defs.empty()) return;
  out += "tendons = {}\n";
  for (const DeckCable& c : deck.cable_defs) {
    if (script_full(out)) return;
    // This call and the next may each append a NOTE, so they run while no tendon line is open; the
    // bars' entries are gathered in a separate string for the same reason.
    const std::string force = cable_force(out, deck, c);
    note_z_offsets(out, c, option);
    std::string items;
    for (const model::Id bar_id : c.bars) {
      double x1 = 0.0, x2 = 0.0;
      if (const auto bar = look.bars.find(bar_id); bar != look.bars.end()) {
        // The trace is read against the node's global X, not against a distance measured along the
        // cable or the bar.
        if (const model::Node* n = look.node(bar->second->n1)) x1 = n->pos.x;
        if (const model::Node* n = look.node(bar->second->n2)) x2 = n->pos.x;
      }
      if (!items.empty()) items += ", ";
      // Each bar samples the trace at its start, middle and end. A bar from X = 0 to 10 on a trace
      // through (0, 0), (5, -0.4) and (10, 0) gets 0, -0.4 and 0, and every bar of the cable gets
      // the same force.
      items += text::format("kestrane.Tendon(bars[{}], {}, {}, {}, {})", bar_id, f(trace_y(c.trace, x1)),
                            f(trace_y(c.trace, 0.5 * (x1 + x2))), f(trace_y(c.trace, x2)), force);
    }
    out += text::format("tendons[{}] = [{}]\n", c.id, items);
  }
  out += '\n';
}

// Zones take precedence: a bar with both zones and a uniform soil gets only the bar_soil_zones
// call.
void emit_soil(std::string& out, const model::Model& m, const Lookup& look) {
  bool any = false;
  for (const model::Bar& b : m.bars) {
    if (script_full(out)) return;
    if (!b.soil_zones.empty()) {
      std::string zones;
      for (const model::SoilZone& z : b.soil_zones) {
        if (!zones.empty()) zones += ", ";
        // A zone is four stiffnesses followed by the abscissa where it ends. Its start is implied
        // by the end of the zone before it, so the order of the zones matters.
        zones += text::format("[{}, {}, {}, {}, {}]", f(z.props.kfx), f(z.props.kfy), f(z.props.kfz), f(z.props.kmx),
                              f(z.x_end));
      }
      // The length is not stored with the bar, so it is taken from the two end nodes. If either is
      // unknown the coverage check is skipped and the zones are written as they stand.
      const model::Node* a = look.node(b.n1);
      const model::Node* e = look.node(b.n2);
      if (a != nullptr && e != nullptr) {
        const double dx = e->pos.x - a->pos.x, dy = e->pos.y - a->pos.y, dz = e->pos.z - a->pos.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The last zone is taken as the furthest one, so the zones must be in ascending order.
        // back() is valid because this branch runs only for a non-empty list.
        const double last = b.soil_zones.back().x_end;
        // The tolerance grows with the length, so rounding in the square root does not create a
        // sliver zone: on a bar 10 long, zones ending at 8 are padded up to 10, but a gap below
        // 1e-8 is ignored.
        if (last < length - 1e-9 * std::max(1.0, length)) {
          out += text::format(
              "# NOTE: bar {} soil zones stop at {} but the bar is {} long; the uncovered span had no soil -- padded "
              "with an explicit zero-stiffness zone so the model is valid.\n",
              b.id, f(last), f(length));
          zones += text::format(", [0, 0, 0, 0, {}]", f(length));
        }
      }
      out += text::format("m.bar_soil_zones(bars[{}], [{}])\n", b.id, zones);
      any = true;
    } else if (b.soil) {
      out += text::format("m.bar_soil(bars[{}], kfx={}, kfy={}, kfz={}, kmx={})\n", b.id, f(b.soil->kfx),
                          f(b.soil->kfy), f(b.soil->kfz), f(b.soil->kmx));
      any = true;
    }
  }
  if (any) out += '\n';
}

// An entry can produce two lines, the rigid part first and then its springs. The DOF names, spring
// names and blocked flags all share the order x, y, z, then the rotations.
void emit_supports(std::string& out, const model::Model& m) {
  for (const model::Support& s : m.supports) {
    if (script_full(out)) return;
    // A rotation of 0 is the same as none and is left out of the call.
    const bool rotated = s.rot_alpha && !(*s.rot_alpha == 0.0);
    const std::string rot = rotated ? ", rot_alpha=" + f(*s.rot_alpha) : std::string();
    // The script's spring supports block nothing, so a spring entry's blocked DOFs (a pin with a
    // rotational spring) are written as a rigid support on the same node before its springs.
    const bool springs =
        std::holds_alternative<model::ElasticDiag>(s.kind) || std::holds_alternative<model::ElasticFull>(s.kind);
    // For a pin that blocks dx and dy and has a krz spring, this writes dofs="dx dy" and the
    // visitor below adds the elastic_support line with krz. The rotation is repeated on both so
    // that they share the same axes.
    if (springs && std::ranges::any_of(s.blocked, [](bool b) { return b; })) {
      out += text::format("m.support(nodes[{}], dofs=\"{}\"{})\n", s.node, blocked_dof_names(s.blocked), rot);
    }
    out += std::visit(
        Overloaded{
            [&](const model::Rigid&) {
              return text::format("m.support(nodes[{}], dofs=\"{}\"{})\n", s.node, blocked_dof_names(s.blocked), rot);
            },
            [&](const model::ElasticDiag& d) {
              static constexpr const char* kNames[] = {"kx", "ky", "kz", "krx", "kry", "krz"};
              std::string springs;
              for (std::size_t i = 0; i < 6; ++i) {
                // An unset spring is omitted, while a stated stiffness of 0 is still written.
                if (d.k[i]) springs += text::format(", {}={}", kNames[i], f(*d.k[i]));
              }
              return text::format("m.elastic_support(nodes[{}]{}{})\n", s.node, springs, rot);
            },
            [&](const model::Unilateral& u) {
              // The call takes one sign for all its DOFs, so the first one set in DOF order is
              // used, and +1 when none is set.
              double sign = 1.0;
              for (const auto& v : u.sign) {
                if (v) {
                  sign = *v;
                  break;
                }
              }
              return text::format("m.unilateral_support(nodes[{}], dofs=\"{}\", sign={})\n", s.node,
                                  blocked_dof_names(s.blocked), f(sign));
            },
            [&](const model::ElasticFull& e) {
              // The matrix entries are written as one flat list, in the order they are stored.
              std::string k;
              for (const double v : e.k) {
                if (!k.empty()) k += ", ";
                k += f(v);
              }
              return text::format("m.elastic_full_support(nodes[{}], k=[{}]{})\n", s.node, k, rot);
            },
        },
        s.kind);
  }
  if (!m.supports.empty()) out += '\n';
}

}  // namespace

// The order of the calls is the order of dependency in the script: bars read nodes, secs and mats,
// then tendons, soil and supports read bars or nodes. Moving a call ahead of what it refers to
// would make the script fail on an undefined name.
void emit_model(std::string& out, const Deck& deck, const model::Model& emitted) {
  emit_concretes(out, deck);
  emit_materials(out, deck, emitted);
  emit_sections(out, emitted);
  out += "nodes = {}\n";
  for (const model::Node& n : emitted.nodes) {
    // Leaves the whole function, since bars and supports could not be written without the
    // remaining nodes.
    if (script_full(out)) return;
    poll_interrupt();
    out += text::format("nodes[{}] = m.add_node({}, {}, {})\n", n.id, f(n.pos.x), f(n.pos.y), f(n.pos.z));
  }
  out += '\n';
  emit_bars(out, emitted);
  // Built once and shared by the tendon and soil steps, which both need to get from a bar to its
  // end nodes by id.
  const Lookup look(emitted);
  emit_tendons(out, deck, look, emitted.option);
  emit_soil(out, emitted, look);
  emit_supports(out, emitted);
}

}  // namespace ksn::st1
