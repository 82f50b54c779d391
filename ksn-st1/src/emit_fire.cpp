// The fire section of the script (EXEC INCENDIE): per fire section carrying bars, the mesh,
// hot material, exposures and transient thermal history, the rebars of slab sections, then
// one heated bar per bar-to-section link and the fire Newton solve.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "emit_lookup.hpp"
#include "ksn/st1/emit.hpp"
#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/number.hpp"

namespace ksn::st1 {
namespace {

// Writes the script's fire study: a transient thermal run per section, then one structural solve
// with the heated bars. emit_fire_study takes the last INCENDIE block, collects the distinct
// sections linked to bars and hands each to FireWriter. Within a section the mesh, material and
// exposures must come before the thermal history, whose final temperatures then serve the rebars
// and the heated bars. Statements find each other through script names built from deck numbers by
// id_name.
std::string f(double x) { return float_literal(x); }

/// The curve expression and the protection of the exposure numbered `number`: "None" and 0
/// for none or an adiabatic face.
std::pair<std::string, double> exposure_expr(const std::vector<FireDef>& defs, DeckId number) {
  // Every alternative of the variant is searched by its number, and the first definition with that
  // number wins.
  const auto it = std::find_if(defs.begin(), defs.end(), [&](const FireDef& d) {
    return std::visit([&](const auto& r) { return r.number == number; }, d);
  });
  if (it == defs.end() || std::holds_alternative<Adiabatic>(*it)) return {"None", 0.0};
  const Exposure& e = std::get<Exposure>(*it);
  using Kind = fire::ExposureCurve::Kind;
  switch (e.curve.kind) {
    case Kind::Standard: return {"kestrane.exposure_curve_standard()", e.protection};
    case Kind::External: return {"kestrane.exposure_curve_external()", e.protection};
    case Kind::Hydrocarbon: return {"kestrane.exposure_curve_hydrocarbon()", e.protection};
    case Kind::ModifiedHydrocarbon: return {"kestrane.exposure_curve_modified_hydrocarbon()", e.protection};
    case Kind::Constant:
      return {text::format("kestrane.exposure_curve_constant({})", f(e.curve.t_const_c)), e.protection};
    // A table leaves the switch because its expression has to be assembled from the knots below.
    case Kind::Table: break;
  }
  std::string knots;
  for (const auto& [t, temp] : e.curve.knots) {
    if (!knots.empty()) knots += ", ";
    knots += text::format("({}, {})", f(t), f(temp));
  }
  return {text::format("kestrane.exposure_curve_table([{}], {})", knots, f(e.curve.alpha_c)), e.protection};
}

// Writes the sections of one study into a shared buffer. It keeps references to the buffer and the
// deck, so both must outlive it. One instance has to serve all sections, because its sets remember
// what the script already defines.
class FireWriter {
 public:
  FireWriter(std::string& out, const Deck& deck) : out_(out), deck_(deck) {}

  void section(DeckId s, double t0, double duration);

 private:
  void material(DeckId mat);
  void slab(const std::string& n, const FireSection& fs, const DalleGeometry& g, const SupInfExposures& faces);
  void perimeter(const std::string& n, const FireSection& fs, const PerimetreGeometry& g,
                 const PerEdgeExposures& faces);
  void rebars(const std::string& n, const FireSection& fs, const DalleGeometry& g);

  std::string& out_;
  const Deck& deck_;
  // Numbers of the materials and steels already written, so sections that share one define it
  // once.
  std::set<DeckId> materials_;
  std::set<DeckId> steels_;
};

// A number without a definition still gets a _fmat_ line made of defaults, because the thermal
// history and the heated bars refer to that name.
void FireWriter::material(DeckId mat) {
  if (!materials_.insert(mat).second) return;
  const ConcreteDef* c = first_with(deck_.materiau_defs, &ConcreteDef::material, mat);
  const std::string aggregate = c != nullptr && c->aggregate ? *c->aggregate : "siliceous";
  // The deck value is a fraction and the script's a percentage, held between 0 and 3: 0.02 becomes
  // 2.0 and 0.05 is cut to 3.0. Without a value, 1.5 is used.
  const double moisture =
      c != nullptr && c->moisture ? std::min(3.0, std::max(0.0, *c->moisture * 100.0)) : 1.5;
  const double rho = c != nullptr && c->rho_feu ? *c->rho_feu : 2500.0;
  // A strength that is absent or not positive is replaced, since e20 below is proportional to it:
  // 30 gives 30 * 1.5 / 0.0025 = 18000.
  const double fck = c != nullptr && c->fck > 0.0 ? c->fck : 30.0;
  // The secant modulus of the EN 1992-1-2 law at its peak strain of 0.25 %.
  const double e20 = fck * 1.5 / 0.0025;
  out_ += text::format("_fmat_{} = kestrane.fire_material({}, {}, {}, {}, {})\n", id_name(mat),
                       string_literal(aggregate), f(moisture), f(rho), f(e20), f(fck));
}

void FireWriter::slab(const std::string& n, const FireSection& fs, const DalleGeometry& g,
                      const SupInfExposures& faces) {
  const auto [curve_sup, p_sup] = exposure_expr(deck_.fire_defs, faces.sup);
  const auto [curve_inf, p_inf] = exposure_expr(deck_.fire_defs, faces.inf);
  out_ += text::format("_ep_{0} = {1}; _wd_{0} = {2}; _ml_{0} = {3}\n", n, f(g.epaisseur), f(g.largeur),
                       f(fs.maille));
  // The rectangle is centred on the origin with the thickness along y. Its corner order matters:
  // the second edge lies at +y and the fourth at -y, and the exposure lists below follow that
  // order.
  out_ += text::format(
      "_poly_{0} = [(-_ep_{0}/2, -_wd_{0}/2), (_ep_{0}/2, -_wd_{0}/2), (_ep_{0}/2, _wd_{0}/2), (-_ep_{0}/2, "
      "_wd_{0}/2)]\n",
      n);
  // The script computes the number of mesh rows through the thickness, at least two: a thickness
  // of 0.2 with a mesh size of 0.01 gives 20. The width gets just two columns.
  out_ += text::format("_ny_{0} = max(2, int(round(_ep_{0}/_ml_{0})))\n", n);
  out_ += text::format("_nz_{0} = 2\n", n);
  // Germs sit at cell centres: over a width of 1.0 the two columns lie at -0.25 and +0.25.
  out_ += text::format(
      "_germs_{0} = [(-_ep_{0}/2 + (a+0.5)*_ep_{0}/_ny_{0}, -_wd_{0}/2 + (b+0.5)*_wd_{0}/_nz_{0}) for a in "
      "range(_ny_{0}) for b in range(_nz_{0})]\n",
      n);
  out_ += text::format("_mesh_{0} = kestrane.fiber_mesh(_poly_{0}, _germs_{0}, 0.0)\n", n);
  // One entry per polygon edge. The sup face is the edge at +y and the inf face the edge at -y;
  // the two side edges get no curve and zero resistance.
  out_ += text::format("_curv_{0} = [None, {1}, None, {2}]\n", n, curve_sup, curve_inf);
  out_ += text::format("_res_{0} = [0.0, {1}, 0.0, {2}]\n", n, f(p_sup), f(p_inf));
}

void FireWriter::perimeter(const std::string& n, const FireSection& fs, const PerimetreGeometry& g,
                           const PerEdgeExposures& faces) {
  std::vector<std::pair<double, double>> points = g.points;
  std::vector<DeckId> numbers = faces.numbers;
  // Shoelace sum, positive for a counter-clockwise outline: the unit square (0,0), (1,0), (1,1),
  // (0,1) gives 2. The modulo closes the outline from the last point to the first.
  double twice_area = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto [y0, z0] = points[i];
    const auto [y1, z1] = points[(i + 1) % points.size()];
    twice_area += y0 * z1 - y1 * z0;
  }
  // Counter-clockwise order, each number staying with its point.
  if (twice_area < 0.0) {
    std::reverse(points.begin(), points.end());
    std::reverse(numbers.begin(), numbers.end());
  }
  std::string poly;
  // The bounds start inverted at infinity so that the first point replaces them.
  double ymin = std::numeric_limits<double>::infinity(), ymax = -ymin, zmin = ymin, zmax = -ymin;
  for (const auto& [y, z] : points) {
    if (!poly.empty()) poly += ", ";
    poly += text::format("({}, {})", f(y), f(z));
    ymin = std::fmin(ymin, y);
    ymax = std::fmax(ymax, y);
    zmin = std::fmin(zmin, z);
    zmax = std::fmax(zmax, z);
  }
  // Diagonal of the bounding box. The spacing below is at least an 80th of it, which limits the
  // mesh when the deck asks for a very fine one: an outline of 0.6 by 0.8 has diagonal 1.0, so a
  // mesh size of 0.005 is raised to 0.0125.
  const double d = points.empty() ? std::numeric_limits<double>::infinity()
                                  : std::sqrt((zmax - zmin) * (zmax - zmin) + (ymax - ymin) * (ymax - ymin));
  // fmax ignores a NaN operand.
  const double spacing = std::fmax(fs.maille, d / 80.0);
  out_ += text::format("_poly_{} = [{}]\n", n, poly);
  out_ += text::format("_mesh_{0} = kestrane.fire_section_mesh(_poly_{0}, {1}, {2})\n", n, f(spacing),
                       f(spacing * 0.25));
  std::string curves, resistances;
  for (const DeckId number : numbers) {
    const auto [curve, p] = exposure_expr(deck_.fire_defs, number);
    // No curve expression is empty, so testing `curves` alone keeps the separators of both lists
    // in step.
    if (!curves.empty()) {
      curves += ", ";
      resistances += ", ";
    }
    curves += curve;
    resistances += f(p);
  }
  out_ += text::format("_curv_{} = [{}]\n", n, curves);
  out_ += text::format("_res_{} = [{}]\n", n, resistances);
}

// Fills the _reb_ list that section has just created, and reads the _mesh_ and _temps_ names
// written before it. Without an armature, or with an unknown one, the list stays empty.
void FireWriter::rebars(const std::string& n, const FireSection& fs, const DalleGeometry& g) {
  if (!fs.armature) return;
  const DeckArmature* arm = first_with(deck_.armature_defs, &DeckArmature::number, *fs.armature);
  if (arm == nullptr) return;
  out_ += text::format("_grm_{0} = _mesh_{0}.germs()\n", n);
  for (const ArmatureLayer& layer : arm->layers) {
    const AcierBlock* steel = first_with(deck_.acier_defs, &AcierBlock::number, layer.acier);
    // Only the layer with the unknown steel is dropped; the remaining layers are still written.
    if (steel == nullptr) continue;
    const std::string sn = id_name(steel->number);
    // insert reports whether the number is new, so the steel is defined at its first use across
    // all sections.
    if (steels_.insert(steel->number).second) {
      out_ += text::format("_steel_{} = kestrane.steel_fire_reinforcing({}, {}, {})\n", sn, f(steel->e),
                           f(steel->fyk), string_literal(steel->kind));
    }
    const double h = g.epaisseur * 0.5;
    // The cover is measured inwards from its own face, with inf at -y as in the slab polygon. For
    // a thickness of 0.2 and a cover of 0.03, a layer from inf lies at -0.07 and one from sup at
    // +0.07.
    const double y = layer.from_inf ? layer.enrobage - h : h - layer.enrobage;
    // _yy and _tt are reused by each layer in the script, so a layer's fibres must be written
    // before the next layer sets them again.
    out_ += text::format("_yy = {}; _tt = _temp_at_y(_grm_{1}, _temps_{1}, _yy)\n", f(y), n);
    // With fewer than two bars a single fibre at mid-width is written, which also keeps nombre - 1
    // from being a zero divisor below.
    std::vector<double> zs{0.0};
    if (layer.nombre >= 2) {
      // Bars spread evenly from -0.4 l to +0.4 l.
      const double a = g.largeur * 0.1, b = g.largeur * 0.5;
      const double z0 = a - b;
      // Distance between the outermost bars. For a width of 1.0, z0 is -0.4 and the span 0.8, so
      // five bars land at -0.4, -0.2, 0, 0.2 and 0.4.
      const double span = (b - a) - z0;
      zs.clear();
      for (std::int64_t k = 0; k < layer.nombre; ++k) {
        zs.push_back(static_cast<double>(k) * span / static_cast<double>(layer.nombre - 1) + z0);
      }
    }
    for (const double z : zs) {
      // A large nombre can fill the script within one layer, so the limit is tested for each
      // fibre.
      if (script_full(out_)) return;
      out_ += text::format("_reb_{}.append(kestrane.rebar_fiber(_yy, {}, {}, _steel_{}, _tt))\n", n, f(z),
                           f(steel->area), sn);
    }
  }
}

// Writes one section in the order the script needs: material, mesh with exposures, thermal
// history, final temperatures, then rebars. An unknown section number writes nothing.
void FireWriter::section(DeckId s, double t0, double duration) {
  const FireSection* fs = first_with(deck_.fire_section_defs, &FireSection::number, s);
  if (fs == nullptr) return;
  const std::string n = id_name(s);
  const DeckId mat = fs->materiau;
  material(mat);
  const ConcreteDef* c = first_with(deck_.materiau_defs, &ConcreteDef::material, mat);
  const double emissivity = c != nullptr && c->emissivity ? *c->emissivity : 0.7;
  const auto* dalle = std::get_if<DalleGeometry>(&fs->geometry);
  const auto* supinf = std::get_if<SupInfExposures>(&fs->faces);
  const auto* outline = std::get_if<PerimetreGeometry>(&fs->geometry);
  const auto* edges = std::get_if<PerEdgeExposures>(&fs->faces);
  // A slab goes with sup/inf faces, an outline with a list of exposure numbers. The history line
  // reads the _mesh_, _curv_ and _res_ names that these calls write.
  if (dalle != nullptr && supinf != nullptr) slab(n, *fs, *dalle, *supinf);
  else if (outline != nullptr && edges != nullptr) perimeter(n, *fs, *outline, *edges);
  out_ += text::format("_hist_{0} = kestrane.fire_thermal_history(_mesh_{0}, _fmat_{1}, _curv_{0}, _res_{0}, {2}, "
                       "{3}, {4}, 48)\n",
                       n, id_name(mat), f(emissivity), f(t0), f(duration));
  out_ += text::format("__ksn_solves__.append((\"thermal_history\", _hist_{}))\n", n);
  out_ += text::format("_temps_{0} = _hist_{0}.final_temps()\n", n);
  out_ += text::format(
      "print(\"section {1} thermal: {{}} steps, dt={{:.4g}} s, Tmax={{:.1f}} C\".format(_hist_{0}.n_steps, "
      "_hist_{0}.dt, max(_temps_{0})))\n",
      n, s);
  // Written even when no rebars follow, because each heated bar refers to its section's list.
  out_ += text::format("_reb_{} = []\n", n);
  if (dalle != nullptr) rebars(n, *fs, *dalle);
}

}  // namespace

void emit_fire_study(std::string& out, const Deck& deck) {
  if (deck.incendie_defs.empty() || deck.fire_section_links.empty()) return;
  const IncendieBlock& study = deck.incendie_defs.back();
  const FeuBlock* feu = first_with(deck.feu_defs, &FeuBlock::number, study.feu);
  // Without a matching FEU block the duration is zero. The starting temperature is 20 unless the
  // block gives one.
  const double duration = feu != nullptr ? feu->duree : 0.0;
  const double t0 = feu != nullptr && feu->temp ? *feu->temp : 20.0;
  // Each section is kept once, in order of first appearance, so bars sharing a section share one
  // thermal run.
  std::vector<DeckId> sections;
  for (const auto& [bar, s] : deck.fire_section_links) {
    if (std::find(sections.begin(), sections.end(), s) == sections.end()) sections.push_back(s);
  }
  out += text::format("\n# ===== EXEC INCENDIE {} -- transient thermal ({} min) + fire_solve (manual ch.12) =====\n",
                      study.number, text::fixed(duration, 0));
  // The helper returns the temperature of the germ nearest in y and ignores z. The strict
  // comparison keeps the first germ on a tie, and an empty temperature list gives 20.0.
  out +=
      "def _temp_at_y(germs, temps, y):\n"
      "    best = temps[0] if temps else 20.0\n"
      "    bd = None\n"
      "    for (gy, _gz), t in zip(germs, temps):\n"
      "        d = abs(gy - y)\n"
      "        if bd is None or d < bd:\n"
      "            bd = d; best = t\n"
      "    return best\n";
  FireWriter writer(out, deck);
  for (const DeckId s : sections) {
    if (script_full(out)) return;
    writer.section(s, t0, duration);
  }
  out += "_firebars = []\n";
  // One heated bar per link, written after all sections because it reads their mesh, material,
  // temperatures and rebars. Bars on the same section use the same script objects.
  for (const auto& [bar, s] : deck.fire_section_links) {
    if (script_full(out)) return;
    const FireSection* fs = first_with(deck.fire_section_defs, &FireSection::number, s);
    out += text::format("_firebars.append(kestrane.fire_bar({}, _mesh_{1}, _fmat_{2}, _temps_{1}, _reb_{1}))\n", bar,
                        id_name(s), id_name(fs != nullptr ? fs->materiau : 0));
  }
  out += "_fopts = kestrane.newton_options(periode=1, max_iterations=400)\n";
  out += "fire_res = kestrane.fire_solve(m, _firebars, _fopts)\n";
  out += "__ksn_solves__.append((\"fire\", fire_res))\n";
  out += "print(\"fire_solve: {} iterations over {} heated bar(s)\".format(fire_res.iterations, fire_res.num_bars))\n";
}

}  // namespace ksn::st1
