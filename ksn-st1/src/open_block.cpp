// Which block takes a deck's rows and the command words its rows may start with.
#include "open_block.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ksn/st1/deferred.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/keyword.hpp"

namespace ksn::st1 {
namespace {

/// An open block: its header word as the deck writes it, and the command words that start
/// rows of its own (a source or an entity it names, or a word it reads past).
struct BlockRows {
  std::string_view name;
  std::span<const std::string_view> commands;
};

constexpr std::string_view kEnv[] = {"charg", "env", "surch", "spectre", "etat", "phasage"};
constexpr std::string_view kAccelerogram[] = {"beta", "contrg"};
constexpr std::string_view kSectionRow[] = {"section"};
constexpr std::string_view kResu[] = {"charg", "env", "etat", "phasage", "surch",
                                      "noeud", "appui", "barre", "cable", "spectre"};
constexpr std::string_view kCable[] = {"prec", "barre"};
constexpr std::string_view kPhasage[] = {"activer", "desactiver", "etat", "charg"};
constexpr std::string_view kPhasageLoads[] = {"noeud", "barre", "appui"};
constexpr std::string_view kExposition[] = {"feu"};
constexpr std::string_view kFireSection[] = {"materiau", "exposition"};
constexpr std::string_view kArmature[] = {"acier"};
constexpr std::string_view kIncendie[] = {"feu", "charg"};
constexpr std::string_view kBars[] = {"barre"};
constexpr std::string_view kBeta[] = {"beta"};
constexpr std::string_view kSpectre[] = {"spectre"};

/// The open block, in the order the dispatcher hands it rows.
std::optional<BlockRows> open_block(const BuilderState& s) {
  if (s.skip_to_fin) {
    // Only the carriageway's rows are known among the skipped blocks.
    if (s.skipped_block == "tablier") return BlockRows{"TABLIER", kBars};
    return std::nullopt;
  }
  if (s.env_block) return BlockRows{"ENV", kEnv};
  if (s.accelerogram_block) return BlockRows{"ACCELEROGRAMME", kAccelerogram};
  if (s.feu_block) return BlockRows{"FEU", {}};
  if (s.acier_block) return BlockRows{"ACIER", kSectionRow};
  if (s.prec_block) return BlockRows{"PREC", kSectionRow};
  if (s.pending_resu || s.pending_resu_eval) return BlockRows{"RESU", kResu};
  if (s.materiau_block) return BlockRows{"MATERIAU", {}};
  if (s.cable_block) return BlockRows{"CABLE", kCable};
  if (s.phasage_block) return BlockRows{"PHASAGE", s.phasage_block->inner_charg ? std::span<const std::string_view>(kPhasageLoads) : kPhasage};
  if (s.exposition_block) return BlockRows{"EXPOSITION", kExposition};
  if (s.fire_section_block) return BlockRows{"SECTION", kFireSection};
  if (s.armature_block) return BlockRows{"ARMATURE", kArmature};
  if (s.incendie_block) return BlockRows{"INCENDIE", kIncendie};
  if (s.tablier_block) return BlockRows{"TABLIER", kBars};
  if (s.spectre_block) return BlockRows{"SPECTRE", kBeta};
  if (s.response_block) return BlockRows{"SPECTRE REPONSE", kSpectre};
  if (s.amortissement_block) return BlockRows{"AMORTISSEMENT", {}};
  return std::nullopt;
}

}  // namespace

bool block_open(const BuilderState& state) { return open_block(state).has_value(); }

std::expected<void, ParseErrorKind> refuse_command_in_open_block(const BuilderState& state, Toks statement) {
  const Token& first = statement[0];
  if (!first.is(TokenKind::Ident)) return {};
  const auto block = open_block(state);
  if (!block) return {};
  const std::string word = ascii_lower(first.text());
  if (word == "fin" || !is_command_word(word) || std::ranges::find(block->commands, word) != block->commands.end()) {
    return {};
  }
  return std::unexpected(ParseErrorKind::malformed(
      ascii_lower(block->name),
      text::format("the {} block opened at line {} has no FIN before line {}, whose {} it cannot take; close the "
                   "block with FIN before the command",
                   block->name, state.block_line, deck_line(state), text::ascii_upper(word))));
}

}  // namespace ksn::st1
