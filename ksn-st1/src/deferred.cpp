// Deferred commands, their notes, and the word sets of the dispatcher.
#include "ksn/st1/deferred.hpp"

#include <algorithm>
#include <array>

namespace ksn::st1 {
namespace {

// One row per deferred word. The dispatcher lowers the first word of a statement, looks it up
// here, records `note` and uses `block` to decide how much of the deck to pass over.
struct Deferred {
  std::string_view word;
  // True skips every statement up to the closing FIN. For a false one the dispatcher picks by
  // word: DESS and ETUDE skip up to the next command word or FIN, while LISTER drops only its own
  // statement.
  bool block;
  std::string_view note;
};

// Keep the size equal to the number of rows: with too few rows the rest are value-initialized, and
// their empty `word` would match an empty lookup.
constexpr std::array<Deferred, 8> kDeferred = {{
    {"mat", true,
     "MAT block (time-dependent material RETRAIT/FLUAGE/...) deferred -- set via the kestrane "
     "material API (P4)."},
    {"surch", true,
     "SURCH (live-load / traffic) deferred -- not auto-converted; add the surcharge load(s) via "
     "the kestrane traffic API (P2/P4)."},
    {"masse", true,
     "MASSE PROPRE (modal self-mass) -- kestrane modal_analysis() uses the CONSISTENT mass "
     "matrix from the material density rho (= RO/g_dyn), which is better math than the legacy "
     "solver's lumped translation-only default (feature parity, not implementation parity). "
     "Per-bar mass selection and SUP UNI/LIN/PARABOL added linear mass are not yet mapped (a "
     "later commit)."},
    {"contrg", true,
     "CONTRG (generalized-stress observable) deferred -- it selects result components "
     "(N/MY/...) for a RESU/HISTORIQUE table, not a model object; recover with the kestrane "
     "Results bar-force accessors at the abscissae you need."},
    {"tablier", true, "TABLIER (deck / lane definition) deferred -- used by the traffic layer (P2/P4)."},
    {"dess", false,
     "DESS (post-processing graphics: GEOM/COUL/DEPLA/PRESS drawing directives) deferred -- the "
     "converter produces no drawings; visualize the solved model with the kestrane viewer / "
     "your own plotting from the Results accessors."},
    {"etude", false,
     "ETUDE (study sections) deferred -- recover with Results.bar_force_at(...) at the abscissae "
     "you need."},
    {"lister", false,
     "LISTER (per-mode damping / spectrum listing) deferred -- inspect the kestrane ModalResult "
     "accessors (frequencies/periods/average_modal_damping) instead."},
}};

// The match is exact, so `word` must already be lowered. The pointer refers to the static table
// and stays valid for the whole run.
const Deferred* find_deferred(std::string_view word) {
  const auto it = std::find_if(kDeferred.begin(), kDeferred.end(),
                               [&](const Deferred& d) { return d.word == word; });
  return it == kDeferred.end() ? nullptr : &*it;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view word) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

// These words end NOEUD, BARRE and bare APPUI continuation rows and the skip after DESS or ETUDE.
// A command added to the dispatcher's table but not here would be taken as one more row of those
// contexts, or skipped.
constexpr std::array<std::string_view, 53> kCommandWords = {
    "si",       "ec",        "fin",        "art",          "exc",           "get",
    "dim",      "env",       "mat",        "feu",          "beta",          "cara",
    "cons",     "conv",      "exec",       "resu",         "etat",          "pour",
    "prec",     "dess",      "titre",      "noeud",        "barre",         "appui",
    "gener",    "charg",     "faire",      "sinon",        "etude",         "surch",
    "cable",    "masse",     "acier",      "spectre",      "option",        "ecrire",
    "passer",   "briser",    "sortie",     "lister",       "contrg",        "activer",
    "phasage",  "tablier",   "section",    "materiau",     "armature",      "incendie",
    "desactiver", "exposition", "accelerogram", "accelerogramme", "amortissement",
};

constexpr std::array<std::string_view, 13> kCaraWords = {
    "sx", "sy", "sz", "ix", "iy", "iz", "vy", "wy", "vz", "wz", "ipol", "exty", "extz"};

// Differs from kCaraWords in both directions: it adds XL, the KF and KM words, ZONE and PLASTIQUE,
// but has no EXTY or EXTZ, so those two do not continue a CaraPse context.
constexpr std::array<std::string_view, 18> kCaraPseWords = {
    "sx", "sy", "sz",  "ix",  "iy",  "iz",  "vy",   "wy",   "vz",
    "wz", "xl", "kfx", "kfy", "kfz", "kmx", "ipol", "zone", "plastique"};

}  // namespace

bool is_deferred_command(std::string_view word) { return find_deferred(word) != nullptr; }

bool is_block_deferred(std::string_view word) {
  const Deferred* d = find_deferred(word);
  return d != nullptr && d->block;
}

// Gives an empty view for a word that is not deferred. TABLIER has a note even though the lenient
// dispatcher handles it as a real header, so that exception is made by the caller.
std::string_view deferred_note(std::string_view word) {
  const Deferred* d = find_deferred(word);
  return d == nullptr ? std::string_view() : d->note;
}

bool is_command_word(std::string_view word) { return contains(kCommandWords, word); }
bool is_cara_keyword(std::string_view word) { return contains(kCaraWords, word); }
bool is_cara_pse_keyword(std::string_view word) { return contains(kCaraPseWords, word); }

}  // namespace ksn::st1
