// The TABLIER block of the lenient converter: the carriageway of a bridge deck (carried bars,
// transverse strips and the bridge and traffic classes).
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

/// An open TABLIER block: the strip widths read so far, the carried bars, the classes given
/// and whether rows starting with a number are strips.
struct PendingTablier {
  std::vector<double> widths;
  std::vector<DeckId> bars;
  std::optional<std::uint32_t> bridge_class;
  std::optional<std::uint32_t> traffic_class;
  bool zone_trans = false;
};

/// TABLIER ...: opens an empty block, dropping an unfinished one; the arguments are ignored.
std::expected<void, ParseErrorKind> tablier_header(BuilderState& state, Toks args);

/// One row of the open TABLIER block; never fails.
std::expected<void, ParseErrorKind> tablier_line(BuilderState& state, Toks statement);

/// Stores the open block as the deck's carriageway, replacing an earlier one.
void close_tablier(BuilderState& state);

}  // namespace ksn::st1
