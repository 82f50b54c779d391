// The RESU evaluator: source resolution, NOEUD, APPUI (global or support frame), BARRE
// (EFFORT, ENV EFFORT and the keyword tables) and CABLE answers.
#include "ksn/output/evaluator.hpp"

#include <optional>
#include <unordered_map>

#include "columns.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/validate.hpp"
#include "ksn/output/resu_tables.hpp"
#include "ksn/text/format.hpp"

namespace ksn::output {
namespace {

using analysis::CaseResults;
using detail::value_at;

constexpr const char* kSourceNotAvailable =
    "source not available (unsupported result type or not yet computed); nothing to display";
constexpr const char* kNodeEnvNote =
    "node envelopes are not produced for an ENV source here; use the per-bar EFFORT envelope or the "
    "programmatic node-envelope API";
constexpr const char* kSupportEnvNote =
    "support reaction envelopes are not produced for an ENV source here; use the per-bar EFFORT envelope or "
    "the programmatic API";
constexpr const char* kCableNote = "CABLE output not yet implemented in RESU";

analysis::SourceKind resolver_kind(ResuSourceKind kind) {
  switch (kind) {
    case ResuSourceKind::Charg:
      return analysis::SourceKind::Case;
    case ResuSourceKind::Comb:
      return analysis::SourceKind::Comb;
    case ResuSourceKind::Etat:
      return analysis::SourceKind::Etat;
    case ResuSourceKind::Phasage:
      return analysis::SourceKind::Phasage;
    case ResuSourceKind::Env:
    case ResuSourceKind::Surch:
      break;
  }
  return analysis::SourceKind::Env;
}

/// Everything one call derives once.
struct Evaluation {
  const ResuRequest& request;
  const model::Model& model;
  const analysis::Results& results;
  const analysis::EnvelopeSources& sources;
  std::span<const analysis::Combination> combinations;
  std::span<const analysis::Envelope> envelopes;
  const TableContext& ctx;
  std::span<const std::int64_t> node_ids;
  const CaseResults* state;
  std::string label;
  std::vector<OutputTable> out;

  void node_item(const ResuItem& item) {
    if (state == nullptr) {
      out.push_back(note_record(text::format("NOEUD {}", label), kNodeEnvNote));
      return;
    }
    OutputTable t{text::format("NOEUD {}", label), detail::node_columns("NOEUD", ctx.components), {}};
    for (const std::int64_t id : build_selection_set(item.selection, node_ids)) {
      const auto pos = ctx.node_positions.find(id);
      if (pos == ctx.node_positions.end()) continue;
      OutputRow row{OutputCell::of(static_cast<double>(id))};
      for (const std::size_t k : ctx.components) row.push_back(OutputCell::of(value_at(state->u_full, 6 * pos->second + k)));
      t.rows.push_back(std::move(row));
    }
    out.push_back(std::move(t));
  }

  void support_item(const ResuItem& item) {
    if (state == nullptr) {
      out.push_back(note_record(text::format("APPUI {}", label), kSupportEnvNote));
      return;
    }
    assembly::SupportFrames frames;
    if (item.loc) {
      auto index = model::ModelIndex::build(model);
      if (!index) {
        out.push_back(note_record_formatted(
            text::format("APPUI {}", label),
            text::format("cannot build the support-frame (LOC) table: {}", index.error().message())));
        return;
      }
      frames = assembly::support_frames(model, *index);
    }
    OutputTable t{text::format("APPUI {} ({})", label, item.loc ? "support frame" : "global"),
                  detail::node_columns("APPUI", ctx.components), {}};
    for (const std::int64_t id : build_selection_set(item.selection, node_ids)) {
      const auto pos = ctx.node_positions.find(id);
      if (pos == ctx.node_positions.end()) continue;
      const std::size_t p = pos->second;
      std::array<double, 6> r{};
      for (std::size_t i = 0; i < 6; ++i) r[i] = value_at(state->reactions, 6 * p + i);
      if (p < frames.size() && frames[p]) {
        // Into the support frame: F_frame = S^T F_global.
        const auto& s = *frames[p];
        std::array<double, 6> local{};
        for (std::size_t i = 0; i < 6; ++i) {
          for (std::size_t j = 0; j < 6; ++j) local[i] += s(j, i) * r[j];
        }
        r = local;
      }
      OutputRow row{OutputCell::of(static_cast<double>(id))};
      for (const std::size_t k : ctx.components) row.push_back(OutputCell::of(r[k]));
      t.rows.push_back(std::move(row));
    }
    out.push_back(std::move(t));
  }

  void env_effort(const ResuItem& item) {
    const analysis::Envelope* def = nullptr;
    for (const analysis::Envelope& e : envelopes) {
      if (e.id == request.id) {
        def = &e;
        break;
      }
    }
    std::optional<analysis::EffortEnvelope> env;
    if (def != nullptr) {
      if (auto done = analysis::evaluate_effort_envelope(results, *def, sources, combinations, envelopes, 0)) {
        env = std::move(*done);
      }
    }
    if (!env) {
      out.push_back(note_record_formatted(
          text::format("EFFORT ENV {}", request.id),
          text::format("ENV {} produced no EFFORT table (dangling/unknown envelope id, or no matching bars)",
                       request.id)));
      return;
    }
    std::unordered_map<std::int64_t, const analysis::EffortEnvelopeEntry*> by_bar;
    for (const auto& e : env->entries) by_bar[e.bar] = &e;
    // Compression-positive printing turns the least N into the greatest: the states trade places.
    const bool swap = ctx.n_compression_positive && env->comp == analysis::ForceComponent::N;
    OutputTable t{text::format("ENV {} EFFORT {}", request.id, detail::sign_note(ctx.n_compression_positive)),
                  detail::bar_columns("WHICH", detail::kIdWidth, ctx.components),
                  {}};
    for (const std::int64_t id : build_selection_set(item.selection, ctx.bar_ids)) {
      const auto entry = by_bar.find(id);
      if (!ctx.bar_positions.contains(id) || entry == by_bar.end()) continue;
      for (std::size_t which = 0; which < 2; ++which) {
        const auto& state_values = (which == 0) != swap ? entry->second->min : entry->second->max;
        OutputRow row{OutputCell::of(static_cast<double>(id)), OutputCell::of(static_cast<double>(which))};
        for (const std::size_t k : ctx.components) {
          const double v = state_values[0][k];
          row.push_back(OutputCell::of(k == 0 ? detail::signed_axial(v, ctx.n_compression_positive) : v));
        }
        t.rows.push_back(std::move(row));
      }
    }
    out.push_back(std::move(t));
  }

  void bar_item(const ResuItem& item) {
    if (item.effort) {
      if (state == nullptr) {
        env_effort(item);
      } else {
        const auto selected = build_selection_set(item.selection, ctx.bar_ids);
        out.push_back({text::format("EFFORT {} {}", label, detail::sign_note(ctx.n_compression_positive)),
                       detail::bar_columns("END", detail::kEndWidth, ctx.components),
                       detail::end_force_rows(selected, *state, ctx)});
      }
    }
    for (OutputTable& t : build_resu_table(item, state, ctx)) out.push_back(std::move(t));
  }
};

}  // namespace

std::vector<OutputTable> evaluate_resu(const ResuRequest& request, const model::Model& model,
                                       const analysis::Results& results, const analysis::EnvelopeSources& sources,
                                       std::span<const analysis::Combination> combinations,
                                       std::span<const analysis::Envelope> envelopes, bool n_compression_positive) {
  std::vector<std::int64_t> node_ids, bar_ids;
  PositionMap node_positions, bar_positions;
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    node_ids.push_back(model.nodes[i].id);
    node_positions[model.nodes[i].id] = i;
  }
  for (std::size_t i = 0; i < model.bars.size(); ++i) {
    bar_ids.push_back(model.bars[i].id);
    bar_positions[model.bars[i].id] = i;
  }
  const std::vector<std::size_t> components = option_components(model.option);
  const std::string label = resu_source_label(request.kind, request.id);
  const bool is_env = request.kind == ResuSourceKind::Env;

  std::optional<analysis::SourceState> resolved;
  if (!is_env) resolved = analysis::resolve_source(sources, resolver_kind(request.kind), request.id, combinations, 0);
  if (!is_env && !resolved) return {note_record(text::format("RESU {}", label), kSourceNotAvailable)};

  const TableContext ctx{model,       bar_ids,    node_positions, bar_positions,
                         components,  n_compression_positive, request.kind, request.id};
  Evaluation ev{request,     model, results, sources, combinations, envelopes, ctx, node_ids,
                resolved ? &resolved->state() : nullptr, label, {}};
  for (const ResuItem& item : request.items) {
    switch (item.kind) {
      case ResuItem::Kind::Noeud:
        ev.node_item(item);
        break;
      case ResuItem::Kind::Appui:
        ev.support_item(item);
        break;
      case ResuItem::Kind::Barre:
        ev.bar_item(item);
        break;
      case ResuItem::Kind::Cable:
        ev.out.push_back(note_record(text::format("CABLE {}", label), kCableNote));
        break;
      default:
        break;
    }
  }
  return std::move(ev.out);
}

}  // namespace ksn::output
