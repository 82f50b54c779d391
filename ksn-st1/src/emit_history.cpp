// EXEC HISTORIQUE in the script: each selected accelerogram as seismic force histories and one
// direct time history with the deck's Rayleigh damping; a NOTE line for what cannot run.
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "emit_lookup.hpp"
#include "ksn/st1/emit.hpp"
#include "ksn/st1/emit_dynamics.hpp"
#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"

namespace ksn::st1 {
namespace {

/// The accelerograms EXEC HISTORIQUE names, in its order, and the ids that name none.
struct Selection {
  // These point into the deck's accelerogram_defs, so the deck must neither change nor go away
  // while a Selection is in use.
  std::vector<const Accelerogram*> found;
  std::vector<DeckId> missing;
};

// An empty request means every accelerogram in deck order. Otherwise the request's order is kept
// and repeats are not merged: ids 3, 9, 3 with only 3 defined give found = {3, 3} and missing =
// {9}.
Selection select(const Deck& deck, const std::vector<DeckId>& ids) {
  Selection s;
  if (ids.empty()) {
    for (const Accelerogram& a : deck.accelerogram_defs) s.found.push_back(&a);
    return s;
  }
  for (const DeckId id : ids) {
    if (const Accelerogram* a = first_with(deck.accelerogram_defs, &Accelerogram::id, id)) s.found.push_back(a);
    else s.missing.push_back(id);
  }
  return s;
}

// Average leaves the switch by break, so the final return serves it and still yields a valid
// scheme word for a value outside the enumeration.
const char* scheme_text(Accelerogram::Scheme scheme) {
  switch (scheme) {
    case Accelerogram::Scheme::Linear: return "linear";
    case Accelerogram::Scheme::Hht: return "hht";
    case Accelerogram::Scheme::Average: break;
  }
  return "average";
}

/// "[k, ...]" of the DOF numbers whose flag is set.
std::string dof_list(const std::array<bool, 6>& flags) {
  // Flags {1, 1, 0, 0, 0, 1} give "[0, 1, 5]"; no flag set gives "[]", which the script can still
  // iterate over.
  std::string out;
  for (std::size_t k = 0; k < 6; ++k) {
    if (flags[k]) out += text::format("{}{}", out.empty() ? "" : ", ", k);
  }
  return "[" + out + "]";
}

/// `_th_trans`: the equation numbers of the translations among the free DOFs the time history
/// returns, numbered as the engine does (node by node in model order, the DOFs 0..5 the option
/// keeps and no support blocks), so that the peak leaves rotations out.
void emit_translations(std::string& out, const model::Model& model) {
  // Maps a node id to its index in model order, because the script's numbering runs over
  // positions, not deck ids. emplace keeps the first position when an id is repeated.
  std::unordered_map<DeckId, std::size_t> position;
  for (std::size_t p = 0; p < model.nodes.size(); ++p) position.emplace(model.nodes[p].id, p);
  // Ordered by position so that the dict written below comes out ascending and the same on each
  // run.
  std::map<std::size_t, std::array<bool, 6>> fixed;
  for (const model::Support& s : model.supports) {
    const auto p = position.find(s.node);
    // A support on an unknown node blocks nothing and must not create an entry.
    if (p == position.end()) continue;
    std::array<bool, 6>& flags = fixed[p->second];
    const std::array<bool, 6>& blocked = s.blocked;
    // Several supports may share a node, so their blocked DOFs are combined: one blocking 0 and
    // another blocking 1 leave both out of the free list.
    for (std::size_t k = 0; k < 6; ++k) flags[k] = flags[k] || blocked[k];
  }
  std::string entries;
  for (const auto& [p, flags] : fixed) {
    entries += text::format("{}{}: {}", entries.empty() ? "" : ", ", p, dof_list(flags));
  }
  // DOFs 0-2 are translations and 3-5 rotations: a plane model keeps x, y and the rotation about
  // z, a grillage keeps z and the rotations about x and y.
  const std::array<bool, 6> kept = model.option == model::AnalysisOption::Plane
                                       ? std::array<bool, 6>{true, true, false, false, false, true}
                                   : model.option == model::AnalysisOption::Grill
                                       ? std::array<bool, 6>{false, false, true, true, true, false}
                                       : std::array<bool, 6>{true, true, true, true, true, true};
  out += "# the peak displacement is taken over the translations (DOFs 0-2) among the free DOFs\n";
  out += text::format("_th_fixed = {{{}}}  # node position -> DOFs its supports block\n", entries);
  // The script rebuilds the free-DOF list itself. With two nodes in a plane model and 0 and 1
  // blocked at position 0, _th_dofs is [5, 0, 1, 5] and _th_trans below becomes [1, 2], the places
  // of the two translations.
  out += text::format("_th_dofs = [_k for _p in range({}) for _k in {} if _k not in _th_fixed.get(_p, ())]\n",
                      model.nodes.size(), dof_list(kept));
  out += "_th_trans = [_i for _i, _k in enumerate(_th_dofs) if _k < 3]\n";
}

/// One accelerogram's force histories and time history; the translations' equation numbers
/// before the first history the script integrates (`translations_written` tells).
void emit_accelerogram(std::string& out, const model::Model& model, const Accelerogram& a, const std::string& alpha,
                       const std::string& beta, bool& translations_written) {
  // Directions with at least one non-zero sample, ascending. Only these get a force history, so a
  // record with motion along x alone costs one seismic_force call.
  std::vector<std::size_t> active;
  for (std::size_t d = 0; d < 3; ++d) {
    // NaN != 0, so a NaN sample counts as motion.
    for (const std::array<double, 3>& sample : a.samples) {
      if (sample[d] != 0.0) {
        active.push_back(d);
        break;
      }
    }
  }
  if (active.empty()) {
    out += text::format("# NOTE: accelerogram {} has an all-zero ground motion -- nothing to integrate.\n", a.id);
    return;
  }
  const std::string dt = float_literal(a.dt);
  // Written as a negation so that a NaN step is turned away along with zero and negative ones.
  if (!(a.dt > 0.0)) {
    out += text::format("# NOTE: accelerogram {} has no positive PAS_TEMPS (dt={}); the time history is not emitted "
                        "(a zero step would freeze the response).\n",
                        a.id, dt);
    return;
  }
  // The lists depend on the model alone, so one copy serves all histories. The flag is set only
  // after the early returns above: a skipped accelerogram must not claim that _th_trans exists.
  if (!translations_written) emit_translations(out, model);
  translations_written = true;
  const char* scheme = scheme_text(a.scheme);
  out += text::format("# accelerogram {}: dt={}, scheme={}, Rayleigh C = {}*M + {}*K\n", a.id, dt, scheme, alpha, beta);
  for (const std::size_t d : active) {
    // The scale is applied here, sample by sample, so the script's list holds the final ground
    // motion and needs no further factor.
    std::vector<double> values;
    values.reserve(a.samples.size());
    for (const std::array<double, 3>& sample : a.samples) values.push_back(sample[d] * a.scale);
    out += text::format("_a{0} = {1}\n", d, float_list_literal(values));
    out += text::format("_f{0} = m.seismic_force({0}, _a{0})\n", d);
  }
  // Result names carry the accelerogram's id, while _a0, _f0 and _n are reused by the next one.
  // Anything that must outlive this block therefore needs the id in its name.
  const std::string name = id_name(a.id);
  const std::string force = "force_" + name;
  if (active.size() == 1) {
    out += text::format("{} = _f{}\n", force, active[0]);
  } else {
    std::string rows;
    for (const std::size_t d : active) rows += (rows.empty() ? "_f" : ", _f") + std::to_string(d) + "[k]";
    // Adds the directions entry by entry for each row k. With directions 0 and 2 active the rows
    // are zip(_f0[k], _f2[k]), and the row count is taken from _f0, so the histories must have
    // equal lengths.
    out += text::format("{} = [[sum(v) for v in zip({})] for k in range(len(_f{}))]\n", force, rows, active[0]);
  }
  // The length of one force row sizes the zero initial displacement and velocity vectors passed to
  // time_history.
  out += text::format("_n = len({}[0])\n", force);
  // The accelerogram's own alpha belongs to the HHT scheme only; the other schemes get 0. It is
  // unrelated to the Rayleigh alpha passed in as text.
  const double hht = a.scheme == Accelerogram::Scheme::Hht ? a.alpha : 0.0;
  out += text::format("(u_{0}, v_{0}, a_{0}, e_{0}) = m.time_history({1}, {2}, [0.0]*_n, [0.0]*_n, ({3}, {4}), "
                      "\"{5}\", {6})\n",
                      name, dt, force, alpha, beta, scheme, float_literal(hht));
  out += text::format("__ksn_solves__.append((\"time_history\", u_{}))\n", name);
  // The peak is the largest single component over all steps, not a vector length. default=0.0
  // keeps max from raising when no translation is free.
  out += text::format("th_results[{0}] = max((abs(step[_i]) for step in u_{1} for _i in _th_trans), default=0.0)\n",
                      a.id, name);
  out += text::format("print(\"accelerogram {0} peak |displacement|:\", th_results[{0}])\n", a.id);
}

}  // namespace

// An absent request writes nothing at all, whereas a present but empty one runs every
// accelerogram. Undefined ids only add a NOTE, and the ones found still run.
void emit_time_histories(std::string& out, const Deck& deck) {
  if (!deck.history_request) return;
  const Selection selection = select(deck, *deck.history_request);
  out += "\n# ===== EXEC HISTORIQUE -- linear-elastic time history (manual s.10.7-10.8) =====\n";
  // Created before any early return, so th_results exists even when no history can run.
  out += "th_results = {}\n";
  if (!selection.missing.empty()) {
    std::string ids;
    for (const DeckId id : selection.missing) ids += (ids.empty() ? "" : ", ") + int_literal(id);
    out += text::format("# NOTE: EXEC HISTORIQUE references undefined accelerogram(s) [{}] -- analysis skipped.\n", ids);
  }
  if (selection.found.empty()) return;
  double alpha = 0.0, beta = 0.0;
  // The first AUTOMATIQUE set in deck order wins; later ones are ignored.
  const auto rayleigh = std::find_if(deck.damping_defs.begin(), deck.damping_defs.end(), [](const DampingSet& set) {
    return set.kind == DampingSet::Kind::Automatique;
  });
  if (rayleigh != deck.damping_defs.end()) {
    // The first coefficient multiplies M and the second K, both scaled by the set's factor: first
    // = 0.5 with scale 0.02 gives alpha = 0.01.
    alpha = rayleigh->first * rayleigh->scale;
    beta = rayleigh->second * rayleigh->scale;
  } else {
    out += "# NOTE: no AUTOMATIQUE (Rayleigh) AMORTISSEMENT set found; the time history runs undamped "
           "(alpha=beta=0). The legacy solver requires structural damping for a forced/seismic history.\n";
  }
  bool translations_written = false;
  for (const Accelerogram* a : selection.found) {
    // Checked between accelerograms, so each block is written whole or not at all.
    if (script_full(out)) return;
    emit_accelerogram(out, deck.model, *a, float_literal(alpha), float_literal(beta), translations_written);
  }
}

}  // namespace ksn::st1
