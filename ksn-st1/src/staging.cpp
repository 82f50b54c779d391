// ACTIVER, DESACTIVER and PHASAGE: staged linear solves of the structure built so far.
#include "ksn/st1/staging.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "activation_ids.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/st1/gravity.hpp"
#include "ksn/st1/list.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/overloaded.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

/// Inserts into or removes from an ascending id list.
void update(std::vector<DeckId>& set, DeckId id, bool activate) {
  const auto it = std::lower_bound(set.begin(), set.end(), id);
  const bool present = it != set.end() && *it == id;
  if (activate && !present) set.insert(it, id);
  if (!activate && present) set.erase(it);
}

/// The bytes `results` holds: its records, their value arrays and the node index.
std::size_t held_bytes(const analysis::Results& results) {
  std::size_t bytes = sizeof results + results.node_index.size() * 4 * sizeof(std::size_t);
  for (const analysis::CaseResults& c : results.cases) {
    bytes += sizeof c + (c.u_full.size() + c.reactions.size()) * sizeof(double);
    for (const analysis::BarForces& f : c.bar_forces) {
      bytes += sizeof f + f.span_terms.size() * sizeof(analysis::SpanTerm);
    }
  }
  return bytes;
}

}  // namespace

model::Model staged_model(const model::Model& m, const std::vector<DeckId>& active_bars,
                          const std::vector<DeckId>& active_supports) {
  model::Model out;
  out.option = m.option;
  out.sections = m.sections;
  out.materials = m.materials;
  out.cables = m.cables;
  out.warping_sections = m.warping_sections;
  const auto bar_active = [&](model::Id id) { return std::binary_search(active_bars.begin(), active_bars.end(), id); };
  std::unordered_set<model::Id> kept_nodes;
  for (const model::Bar& b : m.bars) {
    if (!bar_active(b.id)) continue;
    out.bars.push_back(b);
    kept_nodes.insert(b.n1);
    kept_nodes.insert(b.n2);
  }
  for (const model::Node& n : m.nodes) {
    if (kept_nodes.contains(n.id)) out.nodes.push_back(n);
  }
  for (const model::Support& s : m.supports) {
    const bool listed =
        active_supports.empty() || std::binary_search(active_supports.begin(), active_supports.end(), s.node);
    if (kept_nodes.contains(s.node) && listed) out.supports.push_back(s);
  }
  for (const model::LoadCase& c : m.load_cases) {
    model::LoadCase kept{.id = c.id, .name = c.name};
    for (const model::Load& load : c.loads) {
      const bool reaches = std::visit(
          Overloaded{
              [&](const model::Nodal& l) { return kept_nodes.contains(l.node); },
              [&](const model::SupportDisp& l) { return kept_nodes.contains(l.node); },
              [](const model::SelfWeight&) { return true; },
              [&](const auto& l) { return bar_active(l.bar); },
          },
          load);
      if (reaches) kept.loads.push_back(load);
    }
    out.load_cases.push_back(std::move(kept));
  }
  return out;
}

std::expected<void, ParseErrorKind> activer_command(BuilderState& state, Toks args, bool activate) {
  state.staging = true;
  if (args.empty() || !args[0].is(TokenKind::Ident)) {
    return std::unexpected(ParseErrorKind::malformed("activer", "expected BARRE or APPUI"));
  }
  if (args.size() == 1 && (args[0].is_word("barre") || args[0].is_word("appui"))) {
    return std::unexpected(missing_activation_ids(args[0].text()));
  }
  auto list = read_resolved_id_list(state, args.from(1));
  if (!list) return std::unexpected(list.error());
  const std::string word = ascii_lower(args[0].text());
  if (word != "barre" && word != "appui") {
    return std::unexpected(
        ParseErrorKind::malformed("activer", text::format("unknown entity {} (expected BARRE/APPUI)", word)));
  }
  const bool bars = word == "barre";
  std::vector<model::Id> all;
  if (list->first.all) {
    if (bars) {
      for (const model::Bar& b : state.deck.model.bars) all.push_back(b.id);
    } else {
      for (const model::Support& s : state.deck.model.supports) all.push_back(s.node);
    }
  }
  auto& set = bars ? state.deck.active_bars : state.deck.active_supports;
  for (const double v : resolve_id_list(list->first, all, state.env)) update(set, round_to_int64(v), activate);
  return {};
}

std::expected<void, ParseErrorKind> cmd_activer(BuilderState& state, Toks args) {
  return activer_command(state, args, true);
}

std::expected<void, ParseErrorKind> cmd_desactiver(BuilderState& state, Toks args) {
  return activer_command(state, args, false);
}

std::expected<void, ParseErrorKind> cmd_phasage(BuilderState& state, Toks) {
  const model::Model& whole = state.deck.model;
  const model::Model solved = state.staging
                                  ? staged_model(whole, state.deck.active_bars, state.deck.active_supports)
                                  : whole;
  auto results = analysis::solve_static(analysis_model(solved));
  if (!results) return std::unexpected(ParseErrorKind::malformed("phasage", results.error().message()));
  // Every phase stays within ETAT's reach, so the states are bounded together rather than
  // dropped.
  const std::size_t bytes = held_bytes(*results);
  const std::size_t limit = state.options.limits.phase_state_bytes;
  if (bytes > limit - std::min(limit, state.phase_state_bytes)) {
    return std::unexpected(
        ParseErrorKind::malformed("phasage", text::format("phase state limit of {} bytes reached", limit)));
  }
  state.phase_state_bytes += bytes;
  state.phase_states.push_back(std::move(*results));
  state.selected_phase = state.phase_states.size() - 1;
  return {};
}

}  // namespace ksn::st1
