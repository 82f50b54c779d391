// The result of interpreting an ST1 deck: the model built and everything the deck asked for.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ksn/model/model.hpp"
#include "ksn/st1/deck_records.hpp"

namespace ksn::st1 {

/// An interpreted deck: the only input of the script emitter. Every list keeps the order in
/// which its items were produced.
struct Deck {
  /// The structural model built by the deck, its option included.
  model::Model model;
  std::optional<std::string> title;
  /// What ECRIRE printed (and RESU in the strict mode), each line ending in a line feed.
  std::string output;
  /// One note per construct not lowered, each text once, in first-seen order.
  std::vector<std::string> notes;
  /// Bars and supports (by node) activated for construction phasing, ascending.
  std::vector<DeckId> active_bars;
  std::vector<DeckId> active_supports;

  // Analysis requests recorded by the lenient converter.
  std::optional<BucklingRequest> buckling_request;
  std::optional<ModalRequest> modal_request;
  /// Accelerogram ids of the last EXEC HISTORIQUE.
  std::optional<std::vector<DeckId>> history_request;
  /// Response ids named by EXEC SPECTRE REPONSE, repeats included.
  std::vector<DeckId> spectrum_requests;
  /// Each EXEC SPECTRE DIR, in deck order.
  std::vector<DesignSpectrumRequest> design_spectrum_requests;

  // Blocks of the lenient converter, in the order they closed.
  std::vector<SpectreDef> spectrum_defs;
  std::vector<SpectrumResponse> spectrum_response_defs;
  std::vector<DampingSet> damping_defs;
  std::vector<Accelerogram> accelerogram_defs;
  std::vector<ResuRequest> resu_requests;
  /// The file name of each SORTIE, empty when none was quoted.
  std::vector<std::string> sortie_files;
  std::vector<EnvDef> env_defs;
  std::vector<ConcreteDef> materiau_defs;
  std::vector<PrecRecord> prec_defs;
  std::vector<DeckCable> cable_defs;
  std::vector<PhasageBlock> phasage_defs;
  std::vector<FireSection> fire_section_defs;
  /// The lowered EXPOSITION blocks.
  std::vector<FireDef> fire_defs;
  std::vector<AcierBlock> acier_defs;
  std::vector<DeckArmature> armature_defs;
  std::vector<FeuBlock> feu_defs;
  std::vector<IncendieBlock> incendie_defs;
  /// (bar id, fire-section id) of the bars whose CARA section is a SECTION block.
  std::vector<std::pair<DeckId, DeckId>> fire_section_links;
  /// The last TABLIER block.
  std::optional<TablierRecord> carriageway;
};

}  // namespace ksn::st1
