// The state of one builder run that every ST1 handler receives.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ksn/analysis/modal_result.hpp"
#include "ksn/analysis/response_spectrum.hpp"
#include "ksn/analysis/results.hpp"
#include "ksn/output/request.hpp"
#include "ksn/st1/deck.hpp"
#include "ksn/st1/env.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/fire_blocks.hpp"
#include "ksn/st1/spectre.hpp"
#include "ksn/st1/spectre_reponse.hpp"
#include "ksn/st1/tablier.hpp"
#include "ksn/st1/model_records.hpp"

namespace ksn::st1 {

/// What one run may cost. Counted, never timed; tests lower them.
struct RunLimits {
  /// Statements started and loop iterations run, and the values they made: list values read
  /// or resolved from TOUT, DIM array elements created (each as much work as a step, so the
  /// run stops within the budget's time however large its arrays and lists).
  std::uint64_t steps = 100000000;
  /// Iterations of one FAIRE loop.
  std::uint64_t faire_iterations = 10000000;
  /// Nodes, bars, sections, materials, supports, load cases and loads added to the model,
  /// counted as each is made. Each costs about a microsecond to make and writes a script line
  /// of 30 to 90 bytes, so a million of them take a second or two and nearly fill the script.
  std::uint64_t model_records = 1000000;
  /// Bytes those records hold in the model and in the reader's indexes, charged as each is
  /// made, so that large records (a section holds some 800 bytes, a node 90) stop sooner.
  std::size_t model_bytes = std::size_t{128} << 20;
  /// Records kept for the script besides the model: rows taken by open blocks, SORTIE
  /// statements, and references to undefined nodes or bars that the lenient reader leaves
  /// out (each one, whether or not its note repeats an earlier one: composing the note is
  /// the work). The script writes a line of 30 bytes or more for each, so that, as for the
  /// model's records, a million of them nearly fill it.
  std::uint64_t script_records = 1000000;
  /// Bytes of the deck's printed output.
  std::size_t output_bytes = std::size_t{64} << 20;
  /// Bytes of the phase states a strict run holds for ETAT, GET and RESU.
  std::size_t phase_state_bytes = std::size_t{256} << 20;
};

/// How a run is driven by its caller. A run also stops as interrupted when the process-wide
/// interrupt check asks (`ksn/util/interrupt.hpp`), polled before every step.
struct RunOptions {
  RunLimits limits;
  /// Lines the builder text holds before the deck's own (a prepended option line), taken off
  /// the lines that notes name.
  std::size_t lines_before_deck = 0;
};

/// An elastic support stiffness whose terms run over several lines.
struct PendingEl {
  std::optional<double> rot_alpha;
  std::vector<model::Id> nodes;
  std::vector<double> terms;
  /// 6 for EL DI, 21 for EL.
  std::size_t expected = 0;
  std::array<bool, 6> blocked{};
  bool diagonal = false;
};

/// An open constant CARA entity: its bars (list values) and the properties read so far.
struct PendingCara {
  std::vector<double> bars;
  model::Props props;
};

/// An open CARA VAR block: the three stations, the bars, and the axis ('y' or 'z') of a
/// VAR LIN block (none for VAR PARA).
struct PendingCaraVar {
  std::optional<model::Props> or_{};
  std::optional<model::Props> mi{};
  std::optional<model::Props> ex{};
  std::vector<double> bars{};
  std::optional<char32_t> axis{};
};

/// One soil zone of a CARA PSE entity: its moduli and, unless it is the open last one, the
/// abscissa of its far edge.
struct PseZone {
  double kfx = 0.0;
  double kfy = 0.0;
  double kfz = 0.0;
  double kmx = 0.0;
  std::optional<double> xl{};
};

/// An open CARA PSE entity: section properties, bars and soil zones.
struct PendingCaraPse {
  model::Props props{};
  std::vector<double> bars{};
  std::vector<PseZone> zones{};
};

/// An open ENV block: the definition being read and the source of the latest keyword line,
/// which bare term lines inherit.
struct EnvBlock {
  EnvDef def;
  std::optional<EnvSource> inherited{};
};

/// An open ACCELEROGRAMME block: the record and whether sample lines are accepted yet.
struct AccelerogramBlock {
  Accelerogram record;
  bool acceleration = false;
};

/// An open CABLE block: the cable and whether X rows are trace points yet.
struct PendingCable {
  DeckCable cable;
  bool trace_open = false;
};

/// An open PHASAGE block: the block and the load rows of an open inner CHARG.
struct PendingPhasage {
  PhasageBlock block;
  std::optional<std::vector<PhasageLoadRow>> inner_charg{};
};

/// Hash of completed section properties, agreeing with `Props::operator==` (-0.0 hashes as
/// 0.0; properties holding a NaN are never indexed).
struct PropsHash {
  std::size_t operator()(const model::Props& p) const;
};

/// The sub-block of an open load case that takes rows starting with no load word.
enum class ChargSubBlock : std::uint8_t { None, Barre, Defor, Temp };

/// The command that a continuation line continues.
enum class ContinuationContext : std::uint8_t { Noeud, Barre, Appui, Cara, CaraPse, Cons, Exc, None };

struct BuilderState;
class Toks;

/// A command handler: the state and the statement's tokens after the command word (or the
/// whole statement, for a row that continues the command).
using CommandHandler = std::expected<void, ParseErrorKind> (*)(BuilderState&, Toks);

/// One builder run: the deck under construction, the variables, the routing state of the
/// dispatcher and the results that the strict mode's GET and RESU read.
struct BuilderState {
  /// False for the strict in-memory interpreter, true for the lenient file converter.
  bool lenient = false;
  Deck deck;
  Env env;
  /// Line of the statement being executed; tags every error.
  std::optional<std::size_t> line;
  ContinuationContext context = ContinuationContext::None;
  /// The handler that takes the rows continuing `context`.
  CommandHandler context_rows = nullptr;
  /// A deferred block is skipped up to its FIN line.
  bool skip_to_fin = false;
  /// A deferred DESS or ETUDE region is skipped up to the next command word or FIN.
  bool skip_to_command = false;
  /// The deferred block being skipped up to its FIN (its command word), when its rows are known.
  std::string_view skipped_block;
  /// The deck line of the header of the open block (or of the skipped one): a command row the
  /// block cannot take is refused naming it.
  std::size_t block_line = 0;
  /// The results of the last strict EXEC CHARG.
  std::optional<analysis::Results> current_results;
  /// Set by the first strict ACTIVER or DESACTIVER: PHASAGE then solves the staged
  /// substructure (the deck's active bars and supports) instead of the whole model.
  bool staging = false;
  /// The modes of the last EXEC MODE, DYNAM or SPECTRE DIR.
  std::optional<analysis::ModalResult> modal_result;
  /// The response of the last EXEC SPECTRE DIR.
  std::optional<analysis::ResponseSpectrumResult> spectrum_result;
  /// The critical multipliers of the last strict EXEC FLAMBEMENT, ascending.
  std::optional<std::vector<double>> buckling_factors;
  /// The phase states of the last strict PHASAGE, and the one that PHASAGE or ETAT chose.
  std::vector<analysis::Results> phase_states;
  std::optional<std::size_t> selected_phase;
  /// Bytes the phase states hold together, bounded by the run's limit.
  std::size_t phase_state_bytes = 0;

  /// Position in the model's load cases of the open load case (CHARG ... FIN), its open
  /// sub-block, and the position of an open combined case (CHARG n COMB ... FIN).
  std::optional<std::size_t> open_case;
  ChargSubBlock charg_sub_block = ChargSubBlock::None;
  std::optional<std::size_t> comb_case;

  /// The open CARA entities (at most one of each), and the (fire section, armature) pairs
  /// of CARA ... SECTION ... ARMA, applied at the end of the deck.
  std::optional<PendingCara> pending_cara;
  std::optional<PendingCaraVar> pending_cara_var;
  std::optional<PendingCaraPse> pending_cara_pse;
  std::vector<std::pair<model::Id, model::Id>> fire_section_armatures;
  /// The id of the first constant section of each property set, and the largest section id.
  std::unordered_map<model::Props, model::Id, PropsHash> constant_sections;
  std::optional<model::Id> max_section_id;

  /// The open RESU block of the lenient converter.
  std::optional<ResuRequest> pending_resu;
  /// The open strict RESU block, and the axial-force sign of its tables (CONV EFFORT).
  std::optional<output::ResuRequest> pending_resu_eval;
  bool n_compression_positive = false;
  /// The variables whose value comes from a GET the lenient converter could not resolve, each
  /// with that GET ("GET REAC APPUI 1 at line 9"): they read 0 in the deck's statements, ECRIRE
  /// prints them as unresolved, and no condition, loop or model value is decided on that 0.
  std::unordered_map<std::string, std::string> unresolved_values;
  /// The same for DIM arrays, element by element (positions from 0): an element written with a
  /// value of its own, or a DIM that makes the array anew, clears its mark.
  std::unordered_map<std::string, std::map<std::size_t, std::string>> unresolved_elements;

  /// The open ENV block of the lenient converter.
  std::optional<EnvBlock> env_block;
  /// The open FEU, ACIER, PREC and ACCELEROGRAMME blocks of the lenient converter.
  std::optional<FeuBlock> feu_block;
  std::optional<AcierBlock> acier_block;
  std::optional<PrecRecord> prec_block;
  std::optional<AccelerogramBlock> accelerogram_block;
  /// The open MATERIAU, CABLE and PHASAGE blocks of the lenient converter.
  std::optional<ConcreteDef> materiau_block;
  std::optional<PendingCable> cable_block;
  std::optional<PendingPhasage> phasage_block;
  /// The open EXPOSITION, SECTION, ARMATURE and INCENDIE blocks of the lenient converter.
  std::optional<ExpositionBlock> exposition_block;
  std::optional<FireSectionBlock> fire_section_block;
  std::optional<DeckArmature> armature_block;
  std::optional<IncendieOpen> incendie_block;
  /// The open TABLIER block of the lenient converter.
  std::optional<PendingTablier> tablier_block;
  /// The open SPECTRE and AMORTISSEMENT blocks.
  std::optional<PendingSpectre> spectre_block;
  std::optional<PendingDamping> amortissement_block;
  /// The open SPECTRE n REPONSE block.
  std::optional<PendingResponse> response_block;

  /// An APPUI ... EL stiffness still waiting for terms.
  std::optional<PendingEl> appui_el;
  /// Lookups of the model's records by id.
  RecordIndex index;

  RunOptions options;
  std::uint64_t steps = 0;
  std::uint64_t model_records = 0;
  std::uint64_t model_bytes = 0;
  std::uint64_t script_records = 0;
  /// Positions in `deck.notes` by the hash of their text, so that recording a note costs the
  /// same however many there are, without a second copy of each text.
  std::unordered_multimap<std::size_t, std::size_t> note_positions;
  /// Bytes of the texts in `deck.notes`: the script writes each one whole.
  std::uint64_t note_bytes = 0;
};

/// The line of the statement being executed as the deck numbers it (1 before the first).
std::size_t deck_line(const BuilderState& state);

/// The results GET and RESU read: the selected phase state, else the last EXEC CHARG; null
/// when there are none.
const analysis::Results* selected_results(const BuilderState& state);

/// Records `note` in the deck's notes unless an equal text is already there.
void push_note(BuilderState& state, std::string_view note);

/// Refuses once the deck's notes hold more bytes than the script may: the script writes every
/// note, so such a run could only end in a script too large. `subject` names the statement.
std::expected<void, ParseErrorKind> check_note_bytes(const BuilderState& state, std::string_view subject);

/// Appends `text` to the deck's output, refused past the run's output limit; `subject` names
/// the handler in the refusal.
std::expected<void, ParseErrorKind> append_output(BuilderState& state, std::string_view subject,
                                                  std::string_view text);

/// Refuses, as `count_model_records` would, when `count` more records of `record_bytes` each
/// would pass the run's limits; counts nothing. Asked before a statement makes a batch of
/// records, so that the batch is never built past the limits.
std::expected<void, ParseErrorKind> check_model_room(const BuilderState& state, std::string_view subject,
                                                     std::size_t record_bytes, std::uint64_t count);

/// Counts `count` records of `record_bytes` each (`kNodeBytes` and its kin) about to be added
/// to the model, refused past the run's limits.
std::expected<void, ParseErrorKind> count_model_records(BuilderState& state, std::string_view subject,
                                                        std::size_t record_bytes, std::uint64_t count = 1);

/// Counts one record kept for the script, refused past the run's limit; `subject` names the
/// statement in the refusal.
std::expected<void, ParseErrorKind> count_script_record(BuilderState& state, std::string_view subject);

}  // namespace ksn::st1
