// The builder run: one expanded deck text interpreted into a `Deck`, and the transpilers
// that read a deck (text or file) through the driver and run the builder on it.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <variant>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/deck.hpp"
#include "ksn/st1/driver.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/executor.hpp"

namespace ksn::st1 {

/// Interprets `text` (includes expanded, option line first; released once lexed) in the strict
/// (`lenient` false) or lenient mode. Fails with the first error, tagged with its statement's
/// line, or stops when the process-wide interrupt check asks (`ksn/util/interrupt.hpp`).
std::expected<Deck, std::variant<ParseError, Interrupted>> build_deck(std::string text,
                                                                      bool lenient,
                                                                      const RunOptions& options = {});

/// Why a transpilation gave no deck.
using TranspileStop = std::variant<St1Error, Interrupted>;

/// Reads a deck given as text, with includes from `base_dir` and the settings `par`.
std::expected<Deck, TranspileStop> transpile_st1(std::string_view deck_text,
                                                 const std::filesystem::path& base_dir,
                                                 const St1Par& par, bool lenient,
                                                 const RunOptions& options = {});

/// Reads a deck file with its st1.par (option "plane" when none gives one), leniently.
std::expected<Deck, TranspileStop> transpile_st1_file(std::string_view path,
                                                      const RunOptions& options = {});

}  // namespace ksn::st1
