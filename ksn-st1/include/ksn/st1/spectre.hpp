// SPECTRE and AMORTISSEMENT blocks: response spectra by direction (EN 1998-1 rows or tables
// of accelerations per period) and damping sets.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "ksn/st1/deck_records.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

struct BuilderState;

/// An open SPECTRE block.
struct PendingSpectre {
  enum class Form : std::uint8_t { None, Eurocode, EurocodeReduit, Acceleration };
  /// (period, ax, ay, az) of an ACCELERATION table.
  struct PeriodRow {
    double period = 0.0;
    double ax = 0.0;
    double ay = 0.0;
    double az = 0.0;
  };
  std::vector<SubSpectrum> subspectra;
  std::vector<PeriodRow> period_rows;
  DeckId id = 0;
  double pond = 1.0;
  Form form = Form::None;
};

/// An open AMORTISSEMENT block; no law until a row gives one.
struct PendingDamping {
  std::optional<DampingSet::Kind> law;
  double first = 0.0;
  double second = 0.0;
  DeckId id = 0;
  double scale = 1.0;
};

/// Headers: the tokens after the block word.
std::expected<void, ParseErrorKind> spectre_header(BuilderState& state, Toks args);
std::expected<void, ParseErrorKind> amortissement_header(BuilderState& state, Toks args);

/// One row of the open SPECTRE or AMORTISSEMENT block, when one is open.
std::optional<std::expected<void, ParseErrorKind>> process_dynamics_line(BuilderState& state, Toks statement);

/// At the end of the deck: the open blocks are recorded as by FIN.
void close_dynamics_at_end(BuilderState& state);

}  // namespace ksn::st1
