// Converter blocks of the fire study: exposures (EXPOSITION), fire cross-sections (SECTION),
// rebar layouts (ARMATURE) and fire studies (INCENDIE).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ksn/st1/deck_records.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

struct BuilderState;

/// An open EXPOSITION block: what its rows gave so far.
struct ExpositionBlock {
  enum class Kind : std::uint8_t { Cn, Hc, Hcm, Temp, Table, Unset };
  std::optional<double> temp;
  std::optional<double> protection;
  std::vector<std::pair<double, double>> table;
  DeckId number = 0;
  bool adiabatic = false;
  Kind kind = Kind::Unset;
};

/// An open SECTION block: a slab or a polygon of points, each with its edge's exposure.
struct FireSectionBlock {
  std::optional<double> epaisseur;
  std::optional<DeckId> sup;
  std::optional<DeckId> inf;
  std::vector<std::pair<double, double>> points;
  std::vector<DeckId> exposures;
  std::optional<std::string> name;
  DeckId number = 0;
  double largeur = 1.0;
  double maille = 0.01;
  DeckId materiau = 0;
  bool perimetre = false;
};

/// An open INCENDIE block.
struct IncendieOpen {
  DeckId number = 0;
  std::optional<DeckId> feu;
  std::optional<DeckId> charg;
};

/// Headers: the tokens after the block word.
std::expected<void, ParseErrorKind> exposition_header(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> section_header(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> armature_header(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> incendie_header(BuilderState& state, Toks args);

/// One row of the open EXPOSITION, SECTION, ARMATURE or INCENDIE block, when one is open.
std::optional<std::expected<void, ParseErrorKind>> process_fire_line(BuilderState& state, Toks statement);

/// At the end of the deck: an open EXPOSITION block is lowered, open SECTION, ARMATURE and
/// INCENDIE blocks are dropped.
void close_fire_at_end(BuilderState& state);

}  // namespace ksn::st1
