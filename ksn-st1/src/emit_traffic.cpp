// The EXEC SURCH section of the script: the EN 1991-2 LM1 lane loads on the lanes of the TABLIER
// carriageway, at their worst on the reaction influence line of every supported node.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ksn/analysis/carriageway.hpp"
#include "ksn/st1/emit.hpp"
#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"

namespace ksn::st1 {
namespace {

/// The nodes of the supports, each once, in the order of its first support.
std::vector<DeckId> observed_nodes(const model::Model& model) {
  std::vector<DeckId> out;
  for (const model::Support& s : model.supports) {
    if (std::find(out.begin(), out.end(), s.node) == out.end()) out.push_back(s.node);
  }
  return out;
}

std::vector<DeckId> carried_bars(const TablierRecord& tablier, const model::Model& model) {
  if (!tablier.bars.empty()) return tablier.bars;
  std::vector<DeckId> out;
  for (const model::Bar& b : model.bars) out.push_back(b.id);
  return out;
}

/// "name[id], name[id], ..." over `ids`.
std::string indexed_list(const char* name, const std::vector<DeckId>& ids) {
  std::string out;
  for (const DeckId id : ids) {
    if (!out.empty()) out += ", ";
    out += text::format("{}[{}]", name, id);
  }
  return out;
}

bool has_lm1_alphas(std::uint32_t traffic_class) {
  return traffic_class == 1 || traffic_class == 2 || traffic_class == 4 || traffic_class == 5 ||
         traffic_class == 6;
}

}  // namespace

void emit_traffic(std::string& out, const Deck& deck) {
  if (!deck.carriageway) return;
  const TablierRecord& tablier = *deck.carriageway;
  const model::Model& model = deck.model;
  out += "\n# ===== EXEC SURCH -- traffic moving-load influence-line analysis (manual ch.7) =====\n";
  const std::vector<DeckId> bars = carried_bars(tablier, model);
  const std::vector<DeckId> observed = observed_nodes(model);
  if (bars.empty() || observed.empty()) {
    out += "# NOTE: TABLIER carriageway present but the deck has no carried bars / no support to observe a "
           "reaction influence line -- no traffic placement emitted.\n";
    return;
  }
  if (!(std::isfinite(tablier.width) && tablier.width > 0.0)) {
    out += "# NOTE: TABLIER carriageway width is not determinable from the block (no ZONE_TRANS strips) -- "
           "traffic surcharge not lowered; build the carriageway explicitly with m.add_carriageway(bars, width, "
           "class) + InfluenceLine.lm1_worst_placement(...).\n";
    return;
  }
  const auto lanes = analysis::Carriageway::create({}, tablier.width, analysis::BridgeClass::Premiere);
  if (lanes && lanes->lanes.empty()) {
    out += text::format(
        "# NOTE: TABLIER carriageway width {} m holds no traffic lane (lanes are 3 m wide) -- no traffic placement "
        "emitted.\n",
        tablier.width);
    return;
  }
  std::uint32_t bridge_class = tablier.bridge_class;
  if (bridge_class < 1 || bridge_class > 3) {
    out += text::format("# NOTE: TABLIER bridge class {} is out of the Fasc.61 1..3 range -- using class 1.\n",
                        bridge_class);
    bridge_class = 1;
  }
  std::uint32_t traffic_class = tablier.traffic_class;
  if (!has_lm1_alphas(traffic_class)) {
    out += text::format("# NOTE: TABLIER traffic class {} has no built-in EN LM1 alphas -- using class 2.\n",
                        traffic_class);
    traffic_class = 2;
  }
  // The study places the LM1 loads on the carriageway's own lanes, not on the notional lanes of
  // EN 1991-2, and the traffic loads are in kN whatever unit the deck is written in: the note
  // says both, so that no result reads as something it is not.
  const std::size_t lane_count = lanes ? lanes->lanes.size() : 0;
  out += text::format(
      "# NOTE: the deck's LM1/Bc/Bt/Mc120/AL/LM3 surcharge cases are represented by the EN 1991-2 LM1 lane loads of "
      "traffic class {} (tandems and UDLs) on the {} lanes of {} m that Model.add_carriageway divides the TABLIER "
      "width of {} m into (equal Fascicule 61 lanes, not the 3 m notional lanes of EN 1991-2, which "
      "InfluenceLine.lm1_en_worst_placement places), at their worst on each support's reaction influence line. The "
      "placements and the printed reactions are in kN, whatever force unit the model is written in. Reproduce a "
      "specific model with Carriageway.lm3(...) / InfluenceLine.worst_placement(...) as needed.\n",
      traffic_class, lane_count, lane_count > 0 ? lanes->lanes.front().width : 0.0, tablier.width);
  // The unit load and the reaction both act across the deck: dy in a plane frame, dz otherwise.
  const int comp = model.option == model::AnalysisOption::Plane ? 1 : 2;
  out += "traffic_results = {}\n";
  out += text::format("_cw = m.add_carriageway([{}], {}, {})\n", indexed_list("bars", bars),
                      float_literal(tablier.width), bridge_class);
  // Model.influence_line sweeps an upward unit load; a weight of -1 on every lane turns the LM1
  // loads downward, so that `max` is the bearing reaction and effects carry the dead-load signs.
  out += text::format("_down = [-1] * _cw.lane_count  # traffic acts along -{}\n", comp == 1 ? "dy" : "dz");
  std::vector<DeckId> all_nodes;
  for (const model::Node& n : model.nodes) all_nodes.push_back(n.id);
  out += text::format("_tload_nodes = [{}]\n", indexed_list("nodes", all_nodes));
  for (const DeckId n : observed) {
    if (script_full(out)) return;
    const std::string name = id_name(n);
    out += text::format(
        "il_r{} = m.influence_line(\"reaction\", load_nodes=_tload_nodes, load_comp={}, node=nodes[{}], comp={})\n",
        name, comp, n, comp);
    out += text::format("gp_r{0} = il_r{0}.lm1_worst_placement(_cw, {1}, weights=_down)\n", name, traffic_class);
    out += text::format("traffic_results[{}] = gp_r{}\n", n, name);
    out += text::format("__ksn_solves__.append((\"traffic\", gp_r{}))\n", name);
    out += text::format(
        "print(\"SURCH LM1 lane loads, reaction at node {} in kN: max=%g min=%g\" % (gp_r{1}.max, gp_r{1}.min))\n", n,
        name);
  }
}

}  // namespace ksn::st1
