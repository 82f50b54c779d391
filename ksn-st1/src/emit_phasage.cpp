// The PHASAGE section of the script: one staged-construction timeline per PHASAGE block, with
// its activations where the deck writes them, dates, loads, snapshots and the tensioning of its
// cables (constant force or with the loss chain), then the solve against the deck's first
// time-dependent concrete.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emit_lookup.hpp"
#include "ksn/st1/emit.hpp"
#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"

namespace ksn::st1 {
namespace {

std::string f(double x) { return float_literal(x); }

/// "prefix[a], prefix[b]" over the sorted distinct ids.
std::string dict_items(std::vector<DeckId> ids, std::string_view prefix) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::string out;
  for (const DeckId id : ids) {
    if (!out.empty()) out += ", ";
    out += text::format("{}[{}]", prefix, id);
  }
  return out;
}

std::string id_list_literal(const std::vector<DeckId>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    out += int_literal(ids[i]);
  }
  return out + "]";
}

/// ", name=value" for each non-zero value (NaN included).
template <std::size_t N>
std::string nonzero_keywords(const std::array<double, N>& values, const std::array<std::string_view, N>& names) {
  std::string out;
  for (std::size_t k = 0; k < N; ++k) {
    if (values[k] != 0.0) out += text::format(", {}={}", names[k], f(values[k]));
  }
  return out;
}

/// The relaxation class that a 1000-hour loss in percent stands for.
std::optional<std::string_view> relaxation_class(double r1000) {
  if (std::fabs(r1000 - 2.5) < 0.25) return "2";
  if (std::fabs(r1000 - 4.0) < 0.25) return "3";
  if (std::fabs(r1000 - 8.0) < 0.5) return "1";
  return std::nullopt;
}

/// A pretensioned strand anchored by bond over a transmission length.
bool bond_ramp(const PrecRecord& p) {
  const bool law = p.pretension && (*p.pretension == "lineaire" || *p.pretension == "parabol" ||
                                    *p.pretension == "bilineaire");
  return law && p.lg_scel && *p.lg_scel > 0.0;
}

/// The X-length of bar `id` of the deck's model (a missing node at x = 0, a missing bar 0).
double x_length(const model::Model& m, DeckId id) {
  const model::Bar* bar = first_with(m.bars, &model::Bar::id, id);
  if (bar == nullptr) return 0.0;
  const model::Node* a = first_with(m.nodes, &model::Node::id, bar->n1);
  const model::Node* b = first_with(m.nodes, &model::Node::id, bar->n2);
  return std::fabs((b != nullptr ? b->pos.x : 0.0) - (a != nullptr ? a->pos.x : 0.0));
}

class PhasageWriter {
 public:
  PhasageWriter(std::string& out, const Deck& deck) : out_(out), deck_(deck) {
    for (const model::Support& s : deck.model.supports) support_nodes_.push_back(s.node);
    std::sort(support_nodes_.begin(), support_nodes_.end());
    support_nodes_.erase(std::unique(support_nodes_.begin(), support_nodes_.end()), support_nodes_.end());
  }

  void block(const PhasageBlock& b);

 private:
  void activate(const ActivateBars& row);
  void activate_supports(const ActivateSupports& row);
  void stage_loads(const StageLoads& loads);
  void tension(const TendonTension& row);
  void loss_chain(const DeckCable& cable, const PrecRecord& p, std::optional<std::string_view> cls, bool bench);
  void release(const BenchRelease& row);

  std::string& out_;
  const Deck& deck_;
  /// The nodes that carry a support, ascending; the bars and support nodes active so far.
  std::vector<DeckId> support_nodes_;
  std::set<DeckId> active_bars_;
  std::set<DeckId> active_supports_;
  /// The block places its supports itself (an ACTIVER APPUI that names one): a bar brings none
  /// of its own, and a support placed before any bar reaches its node waits for the first one.
  /// A row that names none would leave the structure on no support at all.
  bool placed_supports_ = false;
  std::set<DeckId> active_nodes_;
  std::set<DeckId> waiting_supports_;
  double clock_ = 28.0;
  std::size_t loads_ = 0;
};

void PhasageWriter::block(const PhasageBlock& b) {
  out_ += text::format("# ===== PHASAGE {} ({}) construction staging (manual ch.9) =====\n", b.number,
                       comment_text(b.name.value_or("")));
  if (deck_.materiau_defs.size() > 1) {
    out_ += text::format(
        "# NOTE: multiple MATERIAU concretes; solve_phasage uses the first (concretes[{}]) as the time law -- "
        "scope per-material creep via each Concrete's material= id.\n",
        deck_.materiau_defs.front().material);
  }
  bool any_activation = false;
  placed_supports_ = false;
  std::optional<double> first_date;
  for (const PhasageRow& row : b.rows) {
    if (std::holds_alternative<ActivateBars>(row)) {
      any_activation = true;
    } else if (const auto* a = std::get_if<ActivateSupports>(&row); a != nullptr && !a->nodes.empty()) {
      placed_supports_ = true;
    } else if (const auto* d = std::get_if<ClockDate>(&row); d != nullptr && !first_date) {
      first_date = d->t;
    }
  }
  out_ += "tl = kestrane.Timeline()\n";
  active_bars_.clear();
  active_supports_.clear();
  active_nodes_.clear();
  waiting_supports_.clear();
  if (!any_activation) {
    std::vector<DeckId> all;
    for (const model::Bar& bar : deck_.model.bars) all.push_back(bar.id);
    if (placed_supports_) {
      activate(ActivateBars{std::move(all)});
    } else {
      out_ += text::format("tl.activate(bars=[{}], supports=[{}])\n", dict_items(std::move(all), "bars"),
                           dict_items(support_nodes_, "nodes"));
    }
  }
  // The clock starts at the first date, never before day 1 (NaN counts as before).
  const double t0 = first_date ? (*first_date >= 1.0 ? *first_date : 1.0) : 28.0;
  clock_ = t0;
  loads_ = 0;
  for (const PhasageRow& row : b.rows) {
    if (script_full(out_)) return;
    std::visit(Overloaded{
                   [&](const ActivateBars& a) { activate(a); },
                   [&](const ActivateSupports& a) { activate_supports(a); },
                   [&](const ClockDate& d) {
                     if (d.t > clock_) {
                       out_ += text::format("tl.date({})\n", f(d.t));
                       clock_ = d.t;
                     }
                   },
                   [&](const EtatSnapshot& e) { out_ += text::format("tl.etat({})\n", string_literal(e.label)); },
                   [&](const StageLoads& l) { stage_loads(l); },
                   [&](const TendonTension& t) { tension(t); },
                   [&](const BenchRelease& r) { release(r); },
               },
               row);
  }
  if (!deck_.materiau_defs.empty()) {
    out_ += text::format("phs = m.solve_phasage(concretes[{}], {}, tl)\n", deck_.materiau_defs.front().material,
                         f(t0));
    out_ += "phs_res = phs.results()\n";
    out_ += "phs_labels = phs.etat_labels()\n";
    out_ += text::format("print(\"PHASAGE {} solved; etats:\", phs_labels)\n", b.number);
  } else {
    out_ += text::format(
        "# NOTE: PHASAGE {} has no MATERIAU concrete to drive solve_phasage -- define a time-dependent material "
        "(MATERIAU block) to supply the creep/shrinkage law.\n",
        b.number);
  }
  out_ += '\n';
}

// An activation casts its bars where the deck writes it, with the supports of their nodes that are
// not active yet, so a span built after another joins the structure the earlier stages left. In a
// block that places its supports itself, a bar brings only the supports already placed on its nodes.
void PhasageWriter::activate(const ActivateBars& row) {
  std::vector<DeckId> bars;
  std::vector<DeckId> supports;
  for (const DeckId id : row.bars) {
    if (!active_bars_.insert(id).second) continue;
    bars.push_back(id);
    const model::Bar* bar = first_with(deck_.model.bars, &model::Bar::id, id);
    if (bar == nullptr) continue;
    for (const DeckId node : {bar->n1, bar->n2}) {
      active_nodes_.insert(node);
      const bool brought = placed_supports_ ? waiting_supports_.erase(node) > 0
                                            : std::binary_search(support_nodes_.begin(), support_nodes_.end(), node);
      if (brought && active_supports_.insert(node).second) supports.push_back(node);
    }
  }
  if (bars.empty()) return;
  out_ += text::format("tl.activate(bars=[{}], supports=[{}])\n", dict_items(std::move(bars), "bars"),
                       dict_items(std::move(supports), "nodes"));
}

// A support goes in where the deck places it, on the structure the earlier stages left; one on
// a node that no active bar reaches yet goes in with the first bar that does.
void PhasageWriter::activate_supports(const ActivateSupports& row) {
  std::vector<DeckId> supports;
  for (const DeckId node : row.nodes) {
    if (active_supports_.contains(node)) continue;
    if (!active_nodes_.contains(node)) {
      waiting_supports_.insert(node);
    } else if (active_supports_.insert(node).second) {
      supports.push_back(node);
    }
  }
  if (supports.empty()) return;
  out_ += text::format("tl.activate(supports=[{}])\n", dict_items(std::move(supports), "nodes"));
}

void PhasageWriter::stage_loads(const StageLoads& loads) {
  const std::string name = text::format("ld_{}", loads_++);
  out_ += name + " = kestrane.PhaseLoads()\n";
  for (const PhasageLoadRow& row : loads.rows) {
    if (script_full(out_)) return;
    if (const auto* bar_row = std::get_if<PhasageBarRow>(&row)) {
      const std::string kw = nonzero_keywords<3>(bar_row->forces, {"wx", "wy", "wz"});
      for (const DeckId id : bar_row->bars) {
        if (script_full(out_)) return;
        out_ += text::format("{}.bar_uniform(bars[{}]{})\n", name, id, kw);
      }
    } else {
      const auto& node_row = std::get<PhasageNodeRow>(row);
      out_ += text::format("{}.nodal_force(nodes[{}]{})\n", name, node_row.node,
                           nonzero_keywords<6>(node_row.forces, {"fx", "fy", "fz", "mx", "my", "mz"}));
    }
  }
  out_ += text::format("tl.charg({})\n", name);
}

void PhasageWriter::tension(const TendonTension& row) {
  for (const DeckId c : row.cables) {
    if (script_full(out_)) return;
    const DeckCable* cable = first_with(deck_.cable_defs, &DeckCable::id, c);
    if (cable == nullptr) {
      out_ += text::format("# NOTE: TENDRE names cable {} but the deck defines no such CABLE; nothing is tensioned.\n",
                           c);
      continue;
    }
    const std::int64_t simul = std::max<std::int64_t>(cable->simul, 1);
    const PrecRecord* p = first_with(deck_.prec_defs, &PrecRecord::id, cable->prec);
    std::optional<std::string_view> cls = p != nullptr && p->r1000 ? relaxation_class(*p->r1000) : std::nullopt;
    // The relaxation law reads the stress against the steel's strength and gives a loss only
    // through the steel area: without either the class would be dropped without a word.
    if (cls && !(p->rg && *p->rg > 0.0 && p->section && *p->section > 0.0)) {
      out_ += text::format(
          "# NOTE: PREC {} R1000 {} gives a relaxation class but no {} -- relaxation not lowered for this "
          "tendon.\n",
          p->id, f(*p->r1000),
          p->rg && *p->rg > 0.0 ? "SECTION (the steel area)" : "RG (the steel's strength fpk)");
      cls.reset();
    }
    const bool constant =
        p == nullptr || (!p->pretension && !cls && (!p->e || !p->section));
    if (!constant) {
      loss_chain(*cable, *p, cls, row.bench);
      continue;
    }
    std::string indent;
    if (simul >= 2) {
      out_ += text::format("for _i in range({}):\n", simul);
      indent = "    ";
    }
    out_ += text::format("{}for _t in tendons[{}]:\n{}    tl.prestress(_t)\n", indent, c, indent);
  }
}

void PhasageWriter::loss_chain(const DeckCable& cable, const PrecRecord& p, std::optional<std::string_view> cls,
                               bool bench) {
  const bool ramp = bond_ramp(p);
  const std::int64_t simul = std::max<std::int64_t>(cable.simul, 1);
  if (p.r1000 && !relaxation_class(*p.r1000)) {
    out_ += text::format(
        "# NOTE: PREC {} R1000 {} is not a recognized EC2 relaxation class (2.5/4.0/8.0 -> class 2/3/1) -- "
        "relaxation not lowered for this tendon.\n",
        p.id, f(*p.r1000));
  }
  if (p.pretension && !ramp) {
    const bool no_length = !p.lg_scel || !(*p.lg_scel > 0.0);
    out_ += text::format(
        "# NOTE: PREC {} PRETENSION '{}'{} not lowered as a bond ramp -- tensioned as a constant-section "
        "(post-tension) strand with losses.\n",
        p.id, comment_text(*p.pretension), no_length ? " (no LG_SCEL transmission length)" : "");
  }
  std::string common;
  if (p.e && p.section) common += ", ep=" + f(*p.e);
  if (p.e && !p.section) {
    out_ += text::format(
        "# NOTE: PREC {} gives E but no SECTION -- without the steel area the tendon bears no loss, so ep is not "
        "lowered.\n",
        p.id);
  }
  if (p.section) common += ", ap=" + f(*p.section);
  if (cls) common += text::format(", relaxation=\"{}\"", *cls);
  if (p.tension) common += ", sigma_pi=" + f(*p.tension);
  if (p.rg) common += ", fpk=" + f(*p.rg);
  out_ += text::format("# CABLE {} (PREC {}): {} loss-chain prestress{}{}\n", cable.id, p.id,
                       ramp ? "PRETENSION bond-ramp" : "post-tension",
                       ramp ? text::format(", {} l_bt={}", comment_text(*p.pretension), f(*p.lg_scel)) : "",
                       simul >= 2 ? text::format(", SIMUL x{}", simul) : "");
  std::string indent;
  if (simul >= 2) {
    out_ += text::format("for _i in range({}):\n", simul);
    indent = "    ";
  }
  const std::size_t n = cable.bars.size();
  std::vector<double> lengths(n);
  for (std::size_t i = 0; i < n; ++i) lengths[i] = x_length(deck_.model, cable.bars[i]);
  // afters[i]: the length of the bars after bar i.
  std::vector<double> afters(n, 0.0);
  for (std::size_t i = n; i-- > 1;) afters[i - 1] = afters[i] + lengths[i];
  double before = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (script_full(out_)) return;
    std::string kw = common;
    if (ramp) {
      const double l_bt = *p.lg_scel;
      const double after = afters[i];
      kw += text::format(", pretension={}, l_bt={}", string_literal(*p.pretension), f(l_bt));
      if (*p.pretension == "bilineaire") {
        if (p.lg1) kw += ", bond_lg1=" + f(*p.lg1);
        if (p.coef) kw += ", bond_alpha=" + f(*p.coef);
      }
      if (bench) kw += ", on_bench=True";
      if (l_bt > before) {
        kw += ", origin_transfer=True";
        if (before != 0.0) kw += ", origin_offset=" + f(before);
      }
      if (l_bt > after) {
        kw += ", extremity_transfer=True";
        if (after != 0.0) kw += ", extremity_offset=" + f(after);
      }
    }
    out_ += text::format("{}tl.prestress_losses(tendons[{}][{}]{})\n", indent, cable.id, i, kw);
    before += lengths[i];
  }
}

void PhasageWriter::release(const BenchRelease& row) {
  std::vector<DeckId> off_bench;
  std::vector<DeckId> bars;
  for (const DeckId c : row.cables) {
    const DeckCable* cable = first_with(deck_.cable_defs, &DeckCable::id, c);
    const PrecRecord* p = cable != nullptr ? first_with(deck_.prec_defs, &PrecRecord::id, cable->prec) : nullptr;
    if (p == nullptr || !bond_ramp(*p)) {
      off_bench.push_back(c);
      continue;
    }
    bars.insert(bars.end(), cable->bars.begin(), cable->bars.end());
  }
  if (!off_bench.empty()) {
    out_ += text::format(
        "# NOTE: RELACHER_BANC cables {} -- not PRE-tensioned on a bench (no PRETENSION/LG_SCEL bond); nothing to "
        "release for these.\n",
        id_list_literal(off_bench));
  }
  if (bars.empty()) {
    out_ += text::format("# NOTE: RELACHER_BANC cables {} -- no on-bench bars resolved; nothing to release.\n",
                         id_list_literal(row.cables));
  } else {
    out_ += text::format("tl.release_bench([{}])\n", dict_items(std::move(bars), "bars"));
  }
}

}  // namespace

void emit_phasages(std::string& out, const Deck& deck) {
  if (deck.phasage_defs.empty()) return;
  PhasageWriter writer(out, deck);
  for (const PhasageBlock& b : deck.phasage_defs) {
    if (script_full(out)) return;
    writer.block(b);
  }
}

}  // namespace ksn::st1
