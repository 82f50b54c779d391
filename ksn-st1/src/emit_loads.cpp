// The load-case section of the script: one `m.load_case` per case, one `LoadCase` call per
// load as the interpreter stored it, self weights scaled to the materials' g_dyn.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "ksn/st1/emit.hpp"
#include "ksn/st1/gravity.hpp"
#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::st1 {
namespace {

/// What the self-weight lines read of the materials: the g_dyn of the first mass-bearing
/// material, and whether two neighbouring mass-bearing materials disagree on it.
struct Gravity {
  std::optional<double> g_ref;
  bool disagree = false;
};

// Materials without rho are skipped and do not reset the comparison, so two mass-bearing ones are
// still compared when a massless one stands between them.
Gravity gravity_of(const model::Model& m) {
  Gravity g{reference_g_dyn(m), false};
  std::optional<double> previous;
  for (const model::Material& mat : m.materials) {
    if (!mat.rho) continue;
    // The tolerance is relative with a floor of 1e-12, which absorbs rounding only: 9.81 against
    // 10.0 differs by 0.19, far above the limit of 9.81e-12, and sets the flag.
    if (previous && std::fabs(*previous - mat.g_dyn) > std::max(std::fabs(*previous), 1.0) * 1e-12) g.disagree = true;
    previous = mat.g_dyn;
  }
  return g;
}

std::string f(double x) { return float_literal(x); }

// Both flags are always written out. A frame that is neither Local nor Projected gives False for
// both, which is how the remaining case is expressed.
std::string frame_args(model::LoadFrame frame) {
  return text::format("local={}, projected={}", frame == model::LoadFrame::Local ? "True" : "False",
                      frame == model::LoadFrame::Projected ? "True" : "False");
}

std::string strain(const model::Strain4& e) { return float_list_literal(e); }

// Lists just the components that the load states. A stated displacement of 0 is written, because
// the test is for presence and not for value: dx = 0 and rz = 0.01 give both arguments, and dy is
// left out.
std::string support_args(const model::SupportDisp& l) {
  const std::pair<const char*, const std::optional<double>*> parts[] = {
      {"dx", &l.dx}, {"dy", &l.dy}, {"dz", &l.dz}, {"rx", &l.rx}, {"ry", &l.ry}, {"rz", &l.rz}};
  std::string out;
  for (const auto& [name, value] : parts) {
    if (!*value) continue;
    if (!out.empty()) out += ", ";
    out += text::format("{}={}", name, f(**value));
  }
  return out;
}

// Scales the load to the reference g_dyn before writing it. The result may hold two lines, since
// the NOTE about differing materials comes first, directly above the call it qualifies.
std::string self_weight_line(const std::string& lc, const model::SelfWeight& l, const Gravity& g) {
  const model::SelfWeight w = scaled_self_weight(l, g.g_ref);
  const double gx = w.gx, gy = w.gy, gz = w.gz;
  std::string out;
  if (g.disagree) {
    // g_ref is read only under this flag, and the flag takes at least two mass-bearing materials
    // to be set.
    out += text::format(
        "# NOTE: mass-bearing materials disagree on g_dyn; self_weight uses g_dyn={} -- the static self-weight of "
        "bars with a different g_dyn is approximate (split the load case per material if exactness is needed).\n",
        f(*g.g_ref));
  }
  out += text::format("{}.self_weight(gx={}, gy={}, gz={})\n", lc, f(gx), f(gy), f(gz));
  return out;
}

// Returns complete script lines for one load, newline included. The visitor has one lambda per
// load type, so an alternative added to the variant needs its own here.
std::string load_line(const std::string& lc, const model::Load& load, const Gravity& g) {
  return std::visit(
      Overloaded{
          [&](const model::Nodal& l) {
            // Nodes and bars are looked up by deck id in the script's dicts, so the model section
            // has to come before the load cases in the script.
            return text::format("{}.nodal_force(nodes[{}], fx={}, fy={}, fz={}, mx={}, my={}, mz={})\n", lc, l.node,
                                f(l.fx), f(l.fy), f(l.fz), f(l.mx), f(l.my), f(l.mz));
          },
          [&](const model::BarUniform& l) {
            return text::format("{}.bar_uniform(bars[{}], wx={}, wy={}, wz={}, {})\n", lc, l.bar, f(l.wx), f(l.wy),
                                f(l.wz), frame_args(l.frame));
          },
          [&](const model::BarLinear& l) {
            // The whole bar is the call's default range.
            const bool whole = l.x1 <= 1e-12 && l.x2 >= 0.999999999999;
            // The bounds run from 0 to 1 and are compared with a small tolerance, so x2 =
            // 0.9999999999999 still counts as the full bar. With x1 = 0.25 and x2 = 1 both are
            // written, even though only one differs from the default.
            const std::string range = whole ? std::string() : text::format(", x1={}, x2={}", f(l.x1), f(l.x2));
            return text::format("{}.bar_linear(bars[{}], wx1={}, wy1={}, wz1={}, wx2={}, wy2={}, wz2={}, {}{})\n", lc,
                                l.bar, f(l.wx1), f(l.wy1), f(l.wz1), f(l.wx2), f(l.wy2), f(l.wz2),
                                frame_args(l.frame), range);
          },
          [&](const model::BarParabolic& l) {
            // Three ordinates per component: suffix 0 at the start, m in the middle and 1 at the
            // end.
            return text::format(
                "{}.bar_parabolic(bars[{}], wx0={}, wy0={}, wz0={}, wxm={}, wym={}, wzm={}, wx1={}, wy1={}, wz1={}, "
                "{})\n",
                lc, l.bar, f(l.wx0), f(l.wy0), f(l.wz0), f(l.wxm), f(l.wym), f(l.wzm), f(l.wx1), f(l.wy1), f(l.wz1),
                frame_args(l.frame));
          },
          [&](const model::ImposedStrain& l) {
            return text::format("{}.imposed_strain(bars[{}], eps_x={}, kappa_x={}, kappa_y={}, kappa_z={})\n", lc,
                                l.bar, f(l.eps_x), f(l.kappa_x), f(l.kappa_y), f(l.kappa_z));
          },
          [&](const model::ImposedStrainLinear& l) {
            // x1 and x2 are written even for a full range, unlike bar_linear above. Each strain
            // goes out as one list of four values.
            return text::format("{}.imposed_strain_linear(bars[{}], x1={}, x2={}, e1={}, e2={})\n", lc, l.bar,
                                f(l.x1), f(l.x2), strain(l.e1), strain(l.e2));
          },
          [&](const model::ImposedStrainParabolic& l) {
            return text::format("{}.imposed_strain_parabolic(bars[{}], e0={}, emid={}, e1={})\n", lc, l.bar,
                                strain(l.e0), strain(l.emid), strain(l.e1));
          },
          [&](const model::Dislocation& l) {
            return text::format("{}.dislocation(bars[{}], at={}, jump={})\n", lc, l.bar, f(l.at), strain(l.jump));
          },
          [&](const model::ShearDislocation& l) {
            return text::format("{}.shear_dislocation(bars[{}], at={}, vy={}, vz={})\n", lc, l.bar, f(l.at), f(l.vy),
                                f(l.vz));
          },
          [&](const model::SupportDisp& l) {
            // When no component is set, the argument list ends in a comma, which Python accepts in
            // a call.
            return text::format("{}.support_disp(nodes[{}], {})\n", lc, l.node, support_args(l));
          },
          [&](const model::Thermal& l) {
            return text::format("{}.thermal(bars[{}], dt={}, gy={}, gz={})\n", lc, l.bar, f(l.dt), f(l.gy), f(l.gz));
          },
          [&](const model::SelfWeight& l) { return self_weight_line(lc, l, g); },
          [&](const model::BarConcentrated& l) {
            return text::format("{}.bar_concentrated(bars[{}], at={}, fx={}, fy={}, fz={}, {})\n", lc, l.bar, f(l.at),
                                f(l.fx), f(l.fy), f(l.fz), frame_args(l.frame));
          },
      },
      load);
}

}  // namespace

// Expects the same model the script's model section was written from, because the lines refer to
// its node and bar ids.
void emit_load_cases(std::string& out, const model::Model& emitted) {
  // Read once for all cases, as the materials do not change between them.
  const Gravity g = gravity_of(emitted);
  for (std::size_t n = 0; n < emitted.load_cases.size(); ++n) {
    // A full script ends the section here, or in the middle of a case at the check inside the load
    // loop. Either way what has been written consists of whole lines.
    if (script_full(out)) return;
    const model::LoadCase& c = emitted.load_cases[n];
    // A case without a name is titled by its id, for example "case 7".
    std::string name = c.name ? *c.name : text::format("case {}", c.id);
    for (char& ch : name) {
      // Double quotes become single ones before the literal is built, so the title shown in the
      // script can differ from the deck's in this respect.
      if (ch == '"') ch = '\'';
    }
    // The variable is numbered by position and not by case id, so two cases with the same id still
    // get separate variables: the first is lc0, the second lc1.
    const std::string lc = text::format("lc{}", n);
    // The name goes through the string literal form: a trailing backslash, a line break or
    // an escape sequence in a deck title cannot break or alter the script.
    out += text::format("{} = m.load_case({})\n", lc, string_literal(name));
    for (const model::Load& load : c.loads) {
      if (script_full(out)) return;
      // Polled per load and not per case, so that a single case with very many loads can still be
      // interrupted.
      poll_interrupt();
      out += load_line(lc, load, g);
    }
    out += '\n';
  }
}

}  // namespace ksn::st1
