// The Python `Phasage` class: read-only queries on a finished staged-construction run —
// its Etat states, origin ledgers and weighted state, placements, section stages and
// regime stamps. Every query copies; nothing changes the record.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/file_args.hpp"
#include "api/model_methods.hpp"
#include "api/phasage.hpp"
#include "api/results.hpp"
#include "core/declare.hpp"
#include "ksn/analysis/envelope.hpp"
#include "ksn/io/snapshot.hpp"

namespace ksn::py {

PyPhasage phasage_from_run(analysis::Phasage run, const model::Model& model) {
  // Serialised before anything else is built, so a run with a save point the document
  // cannot carry ends the solve instead of surfacing only when the text is asked for.
  std::vector<std::pair<std::string, std::string>> snapshots;
  snapshots.reserve(run.save_points.size());
  for (const auto& [label, point] : run.save_points) {
    snapshots.emplace_back(label, model_api::take_or_raise(io::snapshot_to_json(point, {"ksn-py 1.2.1", label}),
                                                           "snapshot serialization failed: "));
  }
  std::vector<analysis::CaseResults> cases;
  cases.reserve(run.etats.size() + 1);
  for (const auto& [label, state] : run.etats) cases.push_back(state);
  cases.push_back(run.final_state);
  analysis::Results results(std::move(cases), model.nodes, model.bars);
  return PyPhasage{std::move(results), std::move(run), std::move(snapshots)};
}

namespace {

using PlacementRow = std::tuple<std::int64_t, std::string, std::string, std::vector<double>, std::optional<std::int64_t>>;
using SectionStageRow =
    std::tuple<std::int64_t, std::int64_t, std::int64_t, double, std::vector<double>, std::vector<double>>;

template <std::size_t N>
std::vector<double> to_list(const std::array<double, N>& values) {
  return std::vector<double>(values.begin(), values.end());
}

PyResults results(const PyPhasage& self) { return PyResults{self.results}; }

std::vector<std::string> etat_labels(const PyPhasage& self) {
  std::vector<std::string> out;
  out.reserve(self.run.etats.size());
  for (const auto& [label, state] : self.run.etats) out.push_back(label);
  return out;
}

// Labels pick the first Etat of that label; none picks every Etat. Unknown labels and the
// combination refusal read as the engine words them; only the envelope gets a prefix.
PyResults envelope(const PyPhasage& self, Omittable<std::vector<std::string>> labels, Omittable<bool> comb) {
  using analysis::PhasageEnvelopeError;
  std::vector<analysis::CaseResults> selection;
  if (!labels || labels->empty()) {
    for (const auto& [label, state] : self.run.etats) selection.push_back(state);
  }
  for (const std::string& wanted : labels.value_or(std::vector<std::string>{})) {
    auto it = std::ranges::find_if(self.run.etats, [&](const auto& e) { return e.first == wanted; });
    if (it == self.run.etats.end()) {
      raise_value_error(PhasageEnvelopeError{PhasageEnvelopeError::UnknownEtat{wanted}}.message());
    }
    selection.push_back(it->second);
  }
  if (comb.value_or(false) && std::ranges::any_of(selection, [](const auto& s) { return s.non_superposable; })) {
    raise_value_error(PhasageEnvelopeError{PhasageEnvelopeError::CombOverPhasing{}}.message());
  }
  return PyResults{model_api::take_or_raise(analysis::etat_envelope_record(self.results, std::move(selection)),
                                            "phasage envelope failed: ")};
}

std::optional<std::tuple<std::string, double>> resumed_from(const PyPhasage& self) {
  if (!self.run.resumed_from) return std::nullopt;
  return std::tuple<std::string, double>{self.run.resumed_from->label, self.run.resumed_from->date};
}

std::vector<std::tuple<std::string, std::string>> regime_stamps(const PyPhasage& self) {
  std::vector<std::tuple<std::string, std::string>> out;
  out.reserve(self.run.regime_stamps.size());
  for (const auto& [event, regime] : self.run.regime_stamps) out.emplace_back(event, std::string(analysis::word(regime)));
  return out;
}

std::vector<PlacementRow> placements(const PyPhasage& self) {
  std::vector<PlacementRow> out;
  out.reserve(self.run.placements.size());
  for (const analysis::Placement& p : self.run.placements) {
    out.emplace_back(p.node, std::string(analysis::word(p.mode)), std::string(analysis::word(p.rule)),
                     to_list(p.offset), p.from);
  }
  return out;
}

PyResults ledgers(const PyPhasage& self) {
  return PyResults{analysis::results_like(self.results, {self.run.ledger_g, self.run.ledger_po, self.run.ledger_dp})};
}

std::vector<std::string> ledger_labels(const PyPhasage&) { return {"S(G)", "S(Po)", "S(DeltaP)"}; }

std::optional<std::string> ledger_note(const PyPhasage& self) { return self.run.ledger_invalidated_by; }

PyResults weighted(const PyPhasage& self, Unchecked w_g, Unchecked w_po, Unchecked w_dp) {
  const analysis::Phasage& r = self.run;
  auto state = model_api::take_or_raise(
      analysis::weighted_state(r.ledger_g, r.ledger_po, r.ledger_dp, r.ledger_invalidated_by, r.final_state, w_g,
                               w_po, w_dp),
      "weighted state failed: ");
  std::vector<analysis::CaseResults> states;
  states.push_back(std::move(state));
  return PyResults{analysis::results_like(self.results, std::move(states))};
}

std::vector<SectionStageRow> section_stages(const PyPhasage& self) {
  std::vector<SectionStageRow> out;
  out.reserve(self.run.section_stages.size());
  for (const analysis::SectionStage& s : self.run.section_stages) {
    out.emplace_back(s.bar, s.old_section, s.new_section, s.date, to_list(s.locked_f_local), to_list(s.locked_d_local));
  }
  return out;
}

// The texts were written when the result was built; a query only looks them up.
std::string snapshot_json(const PyPhasage& self, std::string label) {
  auto it = std::ranges::find_if(self.snapshots, [&](const auto& p) { return p.first == label; });
  if (it == self.snapshots.end()) raise_value_error("no SAUVER snapshot labelled '" + label + "'");
  return it->second;
}

void write_snapshot(const PyPhasage& self, std::string label, std::string path) {
  check_path(path);
  auto read = model_api::take_or_raise(io::snapshot_from_json(snapshot_json(self, std::move(label))),
                                       "snapshot deserialization failed: ");
  auto written = io::write_snapshot(path, read.snapshot, read.provenance);
  if (!written) raise_value_error("write_snapshot failed for " + path + ": " + written.error().message());
}

constexpr Member phasage_members[] = {
    method<"Phasage.results()", results>(
        "The accumulated states: case i is the i-th `etat`, the last case the final state. In-span\n"
        "forces and displacements hold the loads inside the bars and their creep; a bar's span loads bend\n"
        "with the section of the last increment that loaded its span (after `modify_section`, the\n"
        "earlier loads with the new section too)."),
    method<"Phasage.etat_labels()", etat_labels>("The Etat labels in timeline order."),
    method<"Phasage.envelope(labels=..., comb=False)", envelope>(
        "Per-component minimum (case 0) and maximum (case 1) over the Etat states named by `labels`\n"
        "(every Etat when omitted); `comb=True` is refused, staged states being non-superposable. Bar forces\n"
        "take their extremes as `bar_force_at` reports them at both ends, and reads between the bar ends the\n"
        "extreme over the Etat states, each read on its own."),
    method<"Phasage.resumed_from()", resumed_from>(
        "(label, date) of the snapshot a resumed run started from; None for a fresh run."),
    method<"Phasage.regime_stamps()", regime_stamps>(
        "One (increment, regime) pair per increment accumulated into the state, in timeline order."),
    method<"Phasage.placements()", placements>(
        "The placement ledger, ascending by node: (node, mode, rule, offset[6], carrier or None)."),
    method<"Phasage.ledgers()", ledgers>("The origin ledgers S(G), S(Po), S(ΔP) as a three-case `Results`."),
    method<"Phasage.ledger_labels()", ledger_labels>("[\"S(G)\", \"S(Po)\", \"S(DeltaP)\"]."),
    method<"Phasage.ledger_note()", ledger_note>(
        "None while the origin split is valid, else the event that invalidated it."),
    method<"Phasage.weighted(w_g, w_po, w_dp)", weighted>(
        "The weighted final state final + (w_g − 1)·S(G) + (w_po − 1)·S(Po) + (w_dp − 1)·S(ΔP) as a\n"
        "one-case `Results`; (1.0, 1.02, 0.8) gives a BPEL P1-class state. Refused, naming the event, once\n"
        "the split by origin is un-decomposable: a support released or jacked from the state, or a cable\n"
        "tensioned to a target, where the prestress ledgers hold more than the rounding (1.5e-8) of their\n"
        "own forces of that kind; a force-carrying bar removed; a date or load solved under a nonlinear\n"
        "regime."),
    method<"Phasage.section_stages()", section_stages>(
        "One (bar, old_section, new_section, date, locked_f_local[12], locked_d_local[12]) per swap."),
    method<"Phasage.snapshot_json(label)", snapshot_json>(
        "The JSON text of the first SAUVER save point taken under `label`, the input of\n"
        "`Model.resume_phasage`."),
    method<"Phasage.write_snapshot(label, path)", write_snapshot>(
        "Writes exactly the bytes of `snapshot_json(label)` to the file at `path`, replacing it\n"
        "atomically."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(Phasage) = ksn::py::class_def<ksn::py::PyPhasage>({
    .name = "Phasage",
    .doc = "The **result of a `Timeline` run** (`kestrane.Phasage`): the accumulated states (one case per\n"
           "`etat`, the final state last), the run's origin and the S(G)/S(Po)/S(ΔP) origin ledgers.",
    .members = ksn::py::phasage_members,
});
