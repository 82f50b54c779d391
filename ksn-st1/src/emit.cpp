// The script frame (docstring, import, analysis register, notes, model creation) and the
// static-solve section, written in one pass into one buffer.
#include "ksn/st1/emit.hpp"

#include <functional>

#include "ksn/st1/emit_dynamics.hpp"
#include "ksn/st1/limits.hpp"
#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::st1 {
namespace {

// Builds the whole Python script as one string. emit_script chooses the model to emit, either the
// deck's own or a copy reduced to the load cases of a fire study, then runs a fixed list of
// section writers that append to one shared buffer. Their order is the order of the script, so
// later sections can use names set earlier, such as __ksn_solves__, m and res. The size limit is
// checked after each section, and an overfull buffer is dropped for an error.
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
  for (const std::string& note : deck.notes) {
    // Leaving early cuts the section short, but emit_script makes the same test right afterwards
    // and returns ScriptTooLarge instead of the text.
    if (script_full(out)) return;
    out += "# NOTE: " + comment_text(note) + "\n";
  }
  out += "\n";
}

}  // namespace

// The last INCENDIE definition decides. Every load case with its id is kept, duplicates included,
// in model order. No study, or an id that matches no case, gives nullopt, and emit_script then
// falls back on the full model.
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

std::optional<std::size_t> emitted_case_position(const Deck& deck, const model::Model& emitted,
                                                 std::size_t deck_position) {
  const std::vector<model::LoadCase>& cases = deck.model.load_cases;
  // Compared by address, not content, so callers must pass the reference chosen in emit_script and
  // not a copy of the deck's model.
  if (&emitted == &deck.model) return deck_position;
  if (deck_position >= cases.size()) return std::nullopt;
  // The copy keeps, in model order, every case of one id.
  const std::int64_t id = cases[deck_position].id;
  // Counts the earlier cases with the same id. With ids 5, 7, 5 and a study on 5, deck position 2
  // becomes 1, while position 1 gives 0, where the id differs, hence nullopt.
  std::size_t position = 0;
  for (std::size_t k = 0; k < deck_position; ++k) position += cases[k].id == id ? 1 : 0;
  if (position >= emitted.load_cases.size() || emitted.load_cases[position].id != id) return std::nullopt;
  return position;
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
  // Doubled braces come out single, for the script's own f-string to fill; {0} is filled here.
  out += text::format("    print(f\"  node {{nid}} {0}=\"+repr(res.node_disp(nodes[nid], \"{0}\", 0)))\n",
                      component);
}

bool script_full(const std::string& out) { return out.size() > kMaxScriptBytes; }

std::expected<std::string, St1Error> emit_script(const Deck& deck) {
  const std::optional<model::Model> single = single_case_model(deck);
  // Refers into `single` when that is set, so `single` must live until the sections have run.
  const model::Model& emitted = single ? *single : deck.model;
  std::string out;
  const std::function<void()> sections[] = {
      [&] { emit_header(out, deck); },
      [&] { emit_notes(out, deck); },
      [&] { out += text::format("m = kestrane.Model(option=\"{}\")\n\n", model::keyword(emitted.option)); },
      [&] { emit_model(out, deck, emitted); },
      [&] { emit_load_cases(out, emitted); },
      [&] { emit_static_solve(out, emitted); },
      [&] { emit_traffic(out, deck); },
      [&] { emit_env_section(out, deck, emitted); },
      [&] { emit_phasages(out, deck); },
      [&] { emit_dynamics(out, deck, emitted); },
      [&] { emit_fire_study(out, deck); },
      [&] { emit_output(out, deck, emitted); },
      [&] { emit_ecrire(out, deck); },
  };
  // Each section polls for an interrupt through its long loops, and between sections.
  for (const auto& section : sections) {
    section();
    if (script_full(out)) return std::unexpected(St1Error::ScriptTooLarge{});
    poll_interrupt();
  }
  return out;
}

}  // namespace ksn::st1
