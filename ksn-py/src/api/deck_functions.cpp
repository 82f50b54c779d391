// Module functions over the YAML model deck: solving a deck file in one call, with or
// without its study sections, and the deck's JSON Schema.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/results.hpp"
#include "api/study_section.hpp"
#include "core/declare.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/analysis/study_sections.hpp"
#include "ksn/io/deck_load.hpp"
#include "ksn/io/deck_schema.hpp"
#include "ksn/io/text_file.hpp"
#include "ksn/model/study.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

using StudyRows = std::vector<std::vector<PyStudySection>>;
using StudyPair = std::tuple<PyResults, StudyRows>;

[[noreturn]] void raise_load_failed(const io::IoError& error) {
  raise_value_error("load failed: " + error.message());
}

template <class T>
T loaded_or_raise(std::expected<T, io::IoError> outcome) {
  if (!outcome) raise_load_failed(outcome.error());
  return std::move(*outcome);
}

std::string deck_text(const std::string& path) { return loaded_or_raise(io::read_text_file(path)); }

analysis::Results solved_or_raise(const model::Model& m) {
  auto outcome = analysis::solve_static(m);
  if (!outcome) raise_value_error("analysis failed: " + outcome.error().message());
  return std::move(*outcome);
}

PyResults solve_yaml_body(std::string path) {
  const std::string text = deck_text(path);
  const model::Model m = loaded_or_raise(io::load_yaml(text));
  return PyResults{solved_or_raise(m)};
}

StudyPair solve_yaml_study_body(std::string path) {
  const std::string text = deck_text(path);
  io::DeckLoad deck = loaded_or_raise(io::load_deck_yaml(text));
  analysis::Results solved = solved_or_raise(deck.model);
  std::vector<std::vector<analysis::StudySection>> rows =
      analysis::evaluate_study_sections(solved.cases, deck.study);
  StudyRows per_case;
  per_case.reserve(rows.size());
  for (std::vector<analysis::StudySection>& case_rows : rows) {
    std::vector<PyStudySection> wrapped;
    wrapped.reserve(case_rows.size());
    for (analysis::StudySection& row : case_rows) wrapped.push_back(PyStudySection{std::move(row)});
    per_case.push_back(std::move(wrapped));
  }
  return StudyPair{PyResults{std::move(solved)}, std::move(per_case)};
}

std::string model_schema_json_body() { return io::deck_schema_json(); }

}  // namespace

}  // namespace ksn::py

KSN_PY_FUNCTION(solve_yaml) = ksn::py::function<"solve_yaml(path)", ksn::py::solve_yaml_body>(
    "Load a YAML model deck and return a solved `Results` (convenience for scripting). Uses\n"
    "`load_yaml`, so any `study:` block in the deck is parsed-and-discarded — use [`solve_yaml_study`]\n"
    "to recover the declared study sections.\n\n"
    "The deck's `units:` block is documentation only: nothing is converted, so every number must be in\n"
    "one consistent set of units (SI: m, N, Pa, kg). A load reads only the fields of its `type`; a value\n"
    "written in another field (`fz` on a `bar_linear`, `w1` on a `bar_uniform`) is refused, naming the\n"
    "field and the type. `self_weight` without `gz` takes gz = -9.81 (gx, gy default to 0), as\n"
    "`LoadCase.self_weight`: down in a spatial deck, normal to a grill's plane, and refused in a plane\n"
    "deck, which gives its gravity as `gy` with `gz: 0`.\n\n"
    "A deck holds the model of one linear-static solve: materials, sections, nodes, bars, supports\n"
    "(blocked DOFs, springs, or both in one entry), load cases (each id once) and study sections.\n"
    "It does not hold combinations, envelopes or compression-only bearings: a filled `combinations:`\n"
    "or `envelopes:` block and any unknown key (a unilateral support among them) are refused. Give\n"
    "them through the Python API on the solved `Results` (`Results.combine`, `Results.envelope`)\n"
    "or the built `Model` (`Model.unilateral_support`, `Model.solve_uplift`).");

KSN_PY_FUNCTION(solve_yaml_study) = ksn::py::function<"solve_yaml_study(path)", ksn::py::solve_yaml_study_body>(
    "Load a YAML model **deck** (model + `study:` block) and return the solved `Results` together\n"
    "with the recovered study sections. Unlike [`solve_yaml`] (which uses `load_yaml` and silently\n"
    "drops the `study:` block), this routes the full deck through `load_deck_yaml`, so declared\n"
    "ETUDE/SUP/SEUL sections are reachable from Python. The study result is `list[list[StudySection]]`:\n"
    "the outer list is per load case (same order as the cases), the inner list the EFFORT + DEPLA rows\n"
    "at every resolved abscissa of every declared section (spec then abscissa order). Units, load fields,\n"
    "the self-weight default and what a deck holds and refuses (combinations, envelopes and\n"
    "compression-only bearings go through the Python API) are as for [`solve_yaml`].");

KSN_PY_FUNCTION(model_schema_json) = ksn::py::function<"model_schema_json()", ksn::py::model_schema_json_body>(
    "The JSON Schema (draft 2020-12) of the YAML model deck consumed by `solve_yaml` — the same schema\n"
    "the CLI emits. Useful for editor validation / tooling.");
