// The SORTIE / RESU section of the script: a banner per SORTIE and, per RESU request, prints
// of the solved CHARG case or of the dynamic results the script computes; a NOTE for a
// source the script does not build.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ksn/output/request.hpp"
#include "ksn/st1/emit.hpp"
#include "ksn/st1/emit_dynamics.hpp"
#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::st1 {
namespace {

// These names serve twice in the script: as the label printed before a value and as the component
// argument of the `res` call, so each must be a name that call accepts.
constexpr const char* kPlaneDofs[] = {"dx", "dy", "rz"};
constexpr const char* kSpaceDofs[] = {"dx", "dy", "dz", "rx", "ry", "rz"};
constexpr const char* kPlaneForces[] = {"n", "ty", "mz"};
constexpr const char* kSpaceForces[] = {"n", "ty", "tz", "mx", "my", "mz"};

// Dynamic has no counterpart in the output kinds, so it leaves the switch, yields no kind and gets
// the fixed label, without an id.
std::string source_label(const ResuRequest& request) {
  const auto kind = [&]() -> std::optional<output::ResuSourceKind> {
    switch (request.source) {
      case ResuSource::Charg: return output::ResuSourceKind::Charg;
      case ResuSource::Comb: return output::ResuSourceKind::Comb;
      case ResuSource::Env: return output::ResuSourceKind::Env;
      case ResuSource::Surch: return output::ResuSourceKind::Surch;
      case ResuSource::Etat: return output::ResuSourceKind::Etat;
      case ResuSource::Phasage: return output::ResuSourceKind::Phasage;
      case ResuSource::Dynamic: break;
    }
    return std::nullopt;
  }();
  return kind ? output::resu_source_label(*kind, request.id) : std::string("(dynamics)");
}

// Translates the deck's selection into the output module's form; nodes, bars and responses all go
// through here, each with its own list of known ids.
std::vector<std::int64_t> selected(const EntitySelection& selection, const std::vector<std::int64_t>& known) {
  const output::ResuSelection s = selection.all ? output::ResuSelection::all() : output::ResuSelection::of_ids(selection.ids);
  return output::build_selection_set(s, known);
}

/// What one RESU request prints, with the deck's entities and the requests of the dynamic
/// sections at hand.
class ResuWriter {
 public:
  // The writer keeps references to all three arguments, so they must outlive it. Case ids come
  // from `emitted` rather than the deck's model, because the script's results are indexed by the
  // cases of the emitted model.
  ResuWriter(std::string& out, const Deck& deck, const model::Model& emitted)
      : out_(out), deck_(deck), emitted_(emitted) {
    for (const model::Node& n : deck.model.nodes) node_ids_.push_back(n.id);
    for (const model::Bar& b : deck.model.bars) bar_ids_.push_back(b.id);
    for (const SpectrumResponse& r : deck.spectrum_response_defs) response_ids_.push_back(r.id);
    for (const model::LoadCase& c : emitted.load_cases) case_ids_.push_back(c.id);
    const bool plane = deck.model.option == model::AnalysisOption::Plane;
    dofs_ = plane ? std::span<const char* const>(kPlaneDofs) : std::span<const char* const>(kSpaceDofs);
    forces_ = plane ? std::span<const char* const>(kPlaneForces) : std::span<const char* const>(kSpaceForces);
  }

  // Sets the label, the N sign convention and the case index that the item writers below read, so
  // these must be in place before the first item. Each request overwrites what the previous one
  // left.
  void write(const ResuRequest& request) {
    label_ = source_label(request);
    n_compression_positive_ = request.n_compression_positive;
    out_ += text::format("# RESU {}\n", label_);
    case_ = resolved_case(request);
    for (const ResuItem& item : request.items) {
      if (script_full(out_)) return;
      write_item(item);
    }
  }

 private:
  /// The position in `res` of a CHARG source's case; nothing for any other source.
  std::optional<std::size_t> resolved_case(const ResuRequest& request) const {
    if (request.source != ResuSource::Charg) return std::nullopt;
    // The `res` calls take a position, not a deck id: with cases 10, 20 and 30, a request for 20
    // gives 1. The first match wins, and an unknown id ends like a source that is not CHARG, with
    // no case and a NOTE per result item.
    for (std::size_t k = 0; k < case_ids_.size(); ++k) {
      if (case_ids_[k] == request.id) return k;
    }
    return std::nullopt;
  }

  void write_item(const ResuItem& item) {
    using Kind = ResuItem::Kind;
    switch (item.kind) {
      case Kind::Noeud: return node_lines(item, "NOEUD", "disp", "node_disp", "NOEUD displacements");
      case Kind::Appui: return node_lines(item, "APPUI", "reaction", "reaction", "APPUI reactions");
      case Kind::Barre: return bar_lines(item);
      case Kind::Cable:
        out_ += "# NOTE: RESU CABLE (tendon tension/stress/loss) -- the converted model has no prestress; build the "
                "cable result surface to extract it.\n";
        return;
      case Kind::Mode:
        // Any of these three requests makes the script define `modal`: the two spectrum sections
        // create it themselves when no modal request did. Without one the print would name an
        // undefined variable, so nothing is written.
        if (deck_.modal_request || !deck_.spectrum_requests.empty() || !deck_.design_spectrum_requests.empty()) {
          out_ += "print(\"RESU MODE frequencies (Hz):\", modal.frequencies())\n";
        }
        return;
      case Kind::Spectre: return spectrum_lines(item);
      case Kind::Historique:
        // `th_results` is printed only when the deck asks for a history run, otherwise the item is
        // dropped without a NOTE.
        if (deck_.history_request) {
          out_ += "print(\"RESU HISTORIQUE peak |displacement| per accelerogram:\", th_results)\n";
        }
        return;
      case Kind::Flambement:
        // The test also needs the emitted model, since the deck alone does not settle whether the
        // script assigns `lam`.
        if (buckling_defines_lam(deck_, emitted_)) {
          out_ += "print(\"RESU FLAMBEMENT lambda:\", lam)\n";
        }
        return;
    }
  }

  // Writes a script comment instead of a call, so the script still runs when the source has no
  // solved case.
  void unresolved_note(const char* what) {
    out_ += text::format(
        "# NOTE: RESU {} for {} needs a result the converter does not build (only a CHARG solve is emitted); "
        "reproduce it from `res` once you build that source.\n",
        label_, what);
  }

  // Shared by NOEUD and APPUI: `word` and `title` go into the printed label, `method` is the `res`
  // method called, and `what` appears only in the NOTE. For node 5 in a plane model with case
  // index 0, the displacement line starts its values with "dx", res.node_disp(nodes[5], "dx", 0)
  // and goes on with dy and rz.
  void node_lines(const ResuItem& item, const char* word, const char* title, const char* method, const char* what) {
    if (!case_) return unresolved_note(what);
    for (const std::int64_t n : selected(item.selection, node_ids_)) {
      if (script_full(out_)) return;
      // Polled once per node, as a selection over a large model can make this loop long.
      poll_interrupt();
      std::string parts;
      for (const char* d : dofs_) {
        if (!parts.empty()) parts += ", ";
        parts += text::format("\"{0}\", res.{1}(nodes[{2}], \"{0}\", {3})", d, method, n, *case_);
      }
      out_ += text::format("print(\"RESU {} {} {} {}:\", {})\n", label_, word, n, title, parts);
    }
  }

  void bar_lines(const ResuItem& item) {
    if (!case_) return unresolved_note("BARRE forces");
    // The positions are kept as text because they are pasted into the script as they stand, one
    // printed line for each bar end.
    static constexpr std::pair<const char*, const char*> kEnds[] = {{"origin", "0.0"}, {"end", "1.0"}};
    for (const std::int64_t b : selected(item.selection, bar_ids_)) {
      if (script_full(out_)) return;
      poll_interrupt();
      for (const auto& [end, xi] : kEnds) {
        std::string parts;
        for (const char* f : forces_) {
          if (!parts.empty()) parts += ", ";
          // The engine's N is positive in tension; "0.0 -" flips it without printing a -0.0.
          const bool flip = n_compression_positive_ && std::string_view(f) == "n";
          // Argument 4 is the sign prefix, empty unless N is flipped. With compression positive,
          // an engine N of -120 prints as 120, while the other components keep the engine's sign.
          parts += text::format("\"{0}\", {4}res.bar_force_at(bars[{1}], \"{0}\", {2}, {3})", f, b, xi, *case_,
                                flip ? "0.0 - " : "");
        }
        // The suffix tells the reader of the printed line which convention N follows; it appears
        // exactly when the flip is applied.
        const char* sign = n_compression_positive_ ? " (N+ = compression)" : "";
        out_ += text::format("print(\"RESU {} BARRE {} effort @{}{}:\", {})\n", label_, b, end, sign, parts);
      }
    }
  }

  void spectrum_lines(const ResuItem& item) {
    // The design-spectrum shears are printed whole, whatever the item selects, because the
    // selection is only matched against response ids.
    if (!deck_.design_spectrum_requests.empty()) out_ += "print(\"RESU SPECTRE DIR base shears:\", spectre_dir)\n";
    // `resp_base` is created only when the deck has spectrum requests, so the script must not name
    // it otherwise.
    if (deck_.spectrum_requests.empty()) return;
    const std::vector<std::int64_t> ids = selected(item.selection, response_ids_);
    // A selection that resolves to nothing prints the whole dictionary rather than no line.
    if (ids.empty()) {
      out_ += "print(\"RESU SPECTRE base shears:\", resp_base)\n";
      return;
    }
    for (const std::int64_t id : ids) {
      if (script_full(out_)) return;
      // Uses `.get` because a response that was skipped with a NOTE has no key in `resp_base`; the
      // script then prints None instead of stopping on a KeyError.
      out_ += text::format("print(\"RESU SPECTRE {0} base shear:\", resp_base.get({0}))\n", id);
    }
  }

  std::string& out_;
  const Deck& deck_;
  const model::Model& emitted_;
  std::vector<std::int64_t> node_ids_;
  std::vector<std::int64_t> bar_ids_;
  std::vector<std::int64_t> response_ids_;
  // Order matters here: the position of an id is the case index passed to `res`.
  std::vector<std::int64_t> case_ids_;
  std::span<const char* const> dofs_;
  std::span<const char* const> forces_;
  std::string label_;
  // Empty when the current request has no solved case; the node and bar writers test it before
  // they dereference it.
  std::optional<std::size_t> case_;
  bool n_compression_positive_ = false;
};

}  // namespace

void emit_output(std::string& out, const Deck& deck, const model::Model& emitted) {
  if (deck.sortie_files.empty() && deck.resu_requests.empty()) return;
  out += "\n# ===== SORTIE / RESU output (manual s.13) =====\n";
  // All banners come before the first RESU result; requests are not grouped under a particular
  // SORTIE.
  for (const std::string& name : deck.sortie_files) {
    if (script_full(out)) return;
    const std::string banner = name.empty() ? std::string("=== SORTIE ===") : "=== SORTIE: " + name + " ===";
    out += "print(" + string_literal(banner) + ")\n";
  }
  // One writer serves every request, so the id lists are gathered once.
  ResuWriter writer(out, deck, emitted);
  for (const ResuRequest& request : deck.resu_requests) {
    if (script_full(out)) return;
    writer.write(request);
  }
}

}  // namespace ksn::st1
