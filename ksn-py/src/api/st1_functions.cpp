// Module functions over legacy ST1 decks: a deck (text or file) read by the ST1 reader and
// returned as the text of the equivalent Python script.
#include <optional>
#include <string>
#include <variant>

#include "core/declare.hpp"
#include "core/error.hpp"
#include "core/python.hpp"
#include "ksn/st1/builder.hpp"
#include "ksn/st1/emit.hpp"

namespace ksn::py {

namespace {

/// The script of a transpiled deck, or the raised failure; `prefix` starts the error text.
std::string script_or_raise(std::expected<st1::Deck, st1::TranspileStop> deck,
                            const std::string& prefix) {
  if (!deck) {
    if (const auto* error = std::get_if<st1::St1Error>(&deck.error())) {
      raise_value_error(prefix + error->message());
    }
    // Interrupted: the signal handler that stopped the run has set its exception.
    throw_current();
  }
  auto script = st1::emit_script(*deck);
  if (!script) raise_value_error(prefix + script.error().message());
  return std::move(*script);
}

std::string import_st1_body(std::string src, std::optional<std::string> base_dir) {
  const std::string dir = base_dir.value_or(".");
  auto native = st1::native_path(dir);
  if (!native) raise_value_error("ST1 parse failed: " + native.error().message());
  const st1::St1Par par{.option = "plane", .lmax = 128};
  return script_or_raise(st1::transpile_st1(src, *native, par, /*lenient=*/false),
                         "ST1 parse failed: ");
}

std::string import_st1_file_body(std::string path) {
  // Refused before the name is echoed: a raw NUL would cut the error text short where shown.
  if (auto native = st1::native_path(path); !native) raise_value_error("ST1 parse failed: " + native.error().message());
  return script_or_raise(st1::transpile_st1_file(path),
                         "ST1 parse failed for " + path + ": ");
}

}  // namespace

}  // namespace ksn::py

KSN_PY_FUNCTION(import_st1) = ksn::py::function<"import_st1(src, base_dir=None)", ksn::py::import_st1_body>(
    "Transpile an in-memory legacy ST1 deck `src` into an equivalent `kestrane` Python script.\n"
    "\n"
    "`LIRE` includes resolve relative to `base_dir` (default `\".\"`). Returns the Python source as a string;\n"
    "raises `ValueError` if the deck fails to parse. A bar, support or load that names a node or bar not\n"
    "defined at its line is refused with that line (`import_st1_file` leaves it out with a NOTE), and so is a\n"
    "CHARG case number that an earlier CHARG header took, naming both lines. The engine\n"
    "is complete, so this converts \u2014 it does not re-solve; run the returned script to solve the model.\n"
    "\n"
    "The strict reader takes TITRE, OPTION, NOEUD, GENER, BARRE, BETA, ART, EXC, APPUI, CONS, CARA, CHARG\n"
    "(with COMB), EXEC (CHARG, MODE, DYNAM/MASSE, FLAMBEMENT, SPECTRE DIR), RESU, ETAT, CONV EFFORT, GET,\n"
    "DIM, ECRIRE/EC, ACTIVER, DESACTIVER, PHASAGE, variables, SI/SINON, POUR, FAIRE, PASSER, BRISER and LIRE;\n"
    "MAT, SURCH, MASSE, CONTRG, TABLIER, DESS, ETUDE and LISTER are noted in the script and skipped. ENV,\n"
    "FEU, ACIER, PREC, ACCELEROGRAMME, MATERIAU, CABLE, EXPOSITION, SECTION, ARMATURE, INCENDIE, SPECTRE,\n"
    "AMORTISSEMENT and SORTIE are converted by `import_st1_file` alone: this function refuses them, naming it.");

KSN_PY_FUNCTION(import_st1_file) = ksn::py::function<"import_st1_file(path)", ksn::py::import_st1_file_body>(
    "Transpile a legacy ST1 deck file at `path` into an equivalent `kestrane` Python script.\n"
    "\n"
    "Uses the lenient file driver (tolerates Windows-1252/CRLF, resolves a sibling converter config and\n"
    "`LIRE` includes from the file's directory). Returns the Python source; raises `ValueError` on a parse\n"
    "failure. A bar, support or load that names a node or bar not defined at its line is left out of the\n"
    "script, with a NOTE naming that line; a CHARG case number that an earlier CHARG header took is refused,\n"
    "naming both lines. The converter does not solve, so a GET reads nothing: a SI condition or a POUR or\n"
    "FAIRE bound that reads a value from it is left out with a NOTE naming the GET, and a command value\n"
    "that reads one is refused.");
