// MATERIAU blocks of the lenient converter: the rows of a time-dependent concrete and the
// model material the closed block writes.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "ksn/model/concrete.hpp"
#include "ksn/st1/blocks.hpp"
#include "ksn/st1/staging_blocks.hpp"
#include "ksn/text/format.hpp"
#include "staging_common.hpp"

namespace ksn::st1 {
namespace {

constexpr std::string_view kTThermNote =
    "MATERIAU T_THERM (heat-of-hydration treatment: FCMP/LAMBDA/DTP/THETA early-age maturity) not lowered -- the "
    "emitted kestrane.Concrete uses the standard code aging; for the measured cure profile set the Concrete "
    "maturity (tpa/theta_max) explicitly.";

/// The code family an E word names: the known families' keywords, "mpa" and "fck" change
/// nothing, any other word stands for itself.
std::optional<std::string> code_of(const std::string& word) {
  if (word == "mpa" || word == "fck") return std::nullopt;
  static constexpr std::array<std::string_view, 8> kKnown = {"ec2",  "ceb",    "ceb90", "fib",
                                                             "fib2010", "bpel", "bpel91", "bpel_bl"};
  if (std::find(kKnown.begin(), kKnown.end(), word) != kKnown.end()) {
    return std::string(model::keyword(*model::concrete_code_from_keyword(word)));
  }
  return word;
}

model::CementClass cement_of(const std::string& word) {
  if (word == "r") return model::CementClass::Rapid;
  if (word == "l") return model::CementClass::Slow;
  return model::CementClass::Normal;
}

/// The field of a value keyword, or null.
std::optional<double>* value_field(ConcreteDef& c, const std::string& word) {
  if (word == "h") return &c.h0;
  if (word == "rh") return &c.rh;
  if (word == "ro") return &c.rho;
  if (word == "uu") return &c.moisture;
  if (word == "temp") return &c.alpha_temp;
  if (word == "emissivite") return &c.emissivity;
  if (word == "rho_feu") return &c.rho_feu;
  return nullptr;
}

}  // namespace

std::expected<void, ParseErrorKind> materiau_row(BuilderState& state, Toks s) {
  if (s[0].is_word("fin")) return close_materiau(state);
  // The record changes only when the whole row reads.
  ConcreteDef c = *state.materiau_block;
  for (std::size_t i = 0; i < s.size();) {
    const auto word = word_of(&s[i]);
    if (!word) {
      ++i;
      continue;
    }
    std::optional<double>* field = value_field(c, *word);
    if (field != nullptr || *word == "fck") {
      auto v = read_value(state, s, i + 1);
      if (!v) return std::unexpected(v.error());
      if (field != nullptr) *field = v->first;
      else c.fck = v->first;
      i = v->second;
      continue;
    }
    if (*word == "t_therm") {
      push_note(state, kTThermNote);
      break;
    }
    if (*word == "e") {
      std::size_t j = i + 1;
      if (const Token* t = s.get(j); t != nullptr && t->is_word("feu")) ++j;
      if (auto code_word = word_of(s.get(j))) {
        if (auto code = code_of(*code_word)) c.code = std::move(*code);
      }
    } else if (*word == "ciment") {
      if (auto w = word_of(s.get(i + 1))) c.cement = std::string(model::keyword(cement_of(*w)));
    } else if (*word == "granulat") {
      if (auto w = word_of(s.get(i + 1))) {
        const bool calcareous = *w == "cal" || *w == "calcaire" || *w == "calcareous";
        c.aggregate = calcareous ? "calcareous" : "siliceous";
      }
    } else if (*word == "retrait") {
      c.shrinkage = true;
    } else if (*word == "fluage") {
      c.creep = true;
    }
    ++i;
  }
  *state.materiau_block = std::move(c);
  return {};
}

namespace {

/// Removes every model material of `id` and keeps the index of identical materials and the
/// largest id in step; the last of them the deck gave, if any.
std::optional<model::Material> remove_materials(BuilderState& state, model::Id id) {
  auto& materials = state.deck.model.materials;
  std::optional<model::Material> replaced;
  for (const model::Material& m : materials) {
    if (m.id == id) replaced = m;
  }
  std::erase_if(materials, [&](const model::Material& m) { return m.id == id; });
  std::erase_if(state.index.materials, [&](const auto& entry) { return entry.second == id; });
  return replaced;
}

/// The block's value of a property where it gives one, else the deck's; a note when the block
/// changes a value the deck gave, since the reader of the script sees only the new one.
std::optional<double> take_over(BuilderState& state, const ConcreteDef& c, std::string_view word,
                                std::optional<double> block, std::optional<double> deck) {
  if (!block) return deck;
  if (deck && *deck != *block) {
    push_note(state, text::format("MATERIAU {0} replaces the {1} {2} that the deck gave material {0} by {3}.",
                                  c.material, word, *deck, *block));
  }
  return block;
}

}  // namespace

std::expected<void, ParseErrorKind> materiau_header(BuilderState& state, Toks args) {
  auto h = read_block_header(state, args);
  if (!h) return std::unexpected(h.error());
  ConcreteDef c;
  c.material = h->id;
  c.name = std::move(h->title);
  state.materiau_block = std::move(c);
  return {};
}

std::expected<void, ParseErrorKind> close_materiau(BuilderState& state) {
  if (!state.materiau_block) return {};
  ConcreteDef c = std::move(*state.materiau_block);
  state.materiau_block.reset();
  // The material, the concrete definition kept beside it, and the name each holds.
  const std::size_t bytes = sizeof(model::Material) + sizeof(ConcreteDef) + 2 * c.name.value_or("").size();
  if (auto ok = count_model_records(state, "materiau", bytes); !ok) return ok;
  model::Material m;
  m.id = c.material;
  m.name = c.name;
  // EN 1992-1-1 Table 3.1: Ecm = 22000 (fcm / 10)^0.3 with fcm = fck + 8 MPa.
  m.e = c.fck > 0.0 ? 22000.0 * std::pow((c.fck + 8.0) / 10.0, 0.3) : 35000.0;
  m.nu = 0.2;
  m.g_dyn = 9.81;
  // The block replaces the modulus; what it does not give, the deck's material keeps (its
  // density above all, which a staged deck's self weight needs).
  const std::optional<model::Material> deck_material = remove_materials(state, m.id);
  if (deck_material) {
    m.nu = deck_material->nu;
    m.g_dyn = deck_material->g_dyn;
    c.deck_modulus = deck_material->e;
  }
  m.rho = take_over(state, c, "RO", c.rho, deck_material ? deck_material->rho : std::nullopt);
  m.alpha_temp = take_over(state, c, "TEMP", c.alpha_temp, deck_material ? deck_material->alpha_temp : std::nullopt);
  state.deck.model.materials.push_back(std::move(m));
  state.index.max_material_id = std::max(state.index.max_material_id.value_or(c.material), c.material);
  state.deck.materiau_defs.push_back(std::move(c));
  return {};
}

}  // namespace ksn::st1
