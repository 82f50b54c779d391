// The script frame (docstring, import, analysis register, notes, model creation) and the
// static-solve section, written in one pass into one buffer.
#include "ksn/st1/emit.hpp"

#include "ksn/st1/emit_dynamics.hpp"
#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::st1 {
namespace {

void emit_header(std::string& out, const Deck& deck) {
  out += "\"\"\"Auto-generated from a legacy deck by ksn-st1::emit. Title: ";
  out += deck.title ? docstring_text(*deck.title) : std::string("(untitled)");
  out += "\nRun: PYTHONPATH=<dir-with-kestrane.so> python3 model.py\"\"\"\n";
  out += "import kestrane\n\n";
  out += "__ksn_solves__ = []  # (analysis_type, result_object) per analysis run\n\n";
}

void emit_notes(std::string& out, const Deck& deck) {
  if (deck.notes.empty()) return;
  out += "# ===== legacy-deck -> kestrane converter NOTES (deferred / not auto-converted) =====\n";
  for (const std::string& note : deck.notes) out += "# NOTE: " + comment_text(note) + "\n";
  out += "\n";
}

}  // namespace

std::optional<model::Model> single_case_model(const Deck& deck) {
  if (deck.incendie_defs.empty()) return std::nullopt;
  const std::int64_t charg = deck.incendie_defs.back().charg;
  std::vector<model::LoadCase> cases;
  for (const model::LoadCase& c : deck.model.load_cases) {
    if (c.id == charg) cases.push_back(c);
  }
  if (cases.empty()) return std::nullopt;
  model::Model copy = deck.model.without_loads();
  copy.load_cases = std::move(cases);
  return copy;
}

void emit_static_solve(std::string& out, const model::Model& emitted) {
  if (emitted.load_cases.empty()) {
    out += "# No load cases in the deck \u2014 geometry/properties only; nothing to solve.\n";
    return;
  }
  const char* component = emitted.option == model::AnalysisOption::Plane ? "dy" : "dz";
  out += "res = m.solve()\n";
  out += "__ksn_solves__.append((\"static\", res))\n";
  out += text::format("print(\"solved {} load case(s) over {} node(s), {} bar(s)\")\n",
                      emitted.load_cases.size(), emitted.nodes.size(), emitted.bars.size());
  out += "for nid in nodes:\n";
  out += text::format("    print(f\"  node {{nid}} {0}=\"+repr(res.node_disp(nodes[nid], \"{0}\", 0)))\n",
                      component);
}

std::string emit_script(const Deck& deck) {
  const std::optional<model::Model> single = single_case_model(deck);
  const model::Model& emitted = single ? *single : deck.model;
  std::string out;
  emit_header(out, deck);
  emit_notes(out, deck);
  out += text::format("m = kestrane.Model(option=\"{}\")\n\n", model::keyword(emitted.option));
  // Each section polls for an interrupt through its long loops, and between sections.
  emit_model(out, deck, emitted);
  emit_load_cases(out, emitted);
  emit_static_solve(out, emitted);
  poll_interrupt();
  emit_traffic(out, deck);
  emit_env_section(out, deck);
  poll_interrupt();
  emit_phasages(out, deck);
  emit_dynamics(out, deck);
  emit_fire_study(out, deck);
  poll_interrupt();
  emit_output(out, deck, emitted);
  emit_ecrire(out, deck);
  return out;
}

}  // namespace ksn::st1
