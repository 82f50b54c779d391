// Decks run through the whole reader, for the tests of the command handlers.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ksn/st1/builder.hpp"

namespace ksn::st1::testing {

/// The deck of `text` read with the option line `option` ("plane", ... or none), or its
/// error text ("interrupted" for a stopped run).
struct Outcome {
  std::optional<Deck> deck;
  std::string error;
};

inline Outcome read_deck(std::string_view text, std::optional<std::string> option = "plane",
                         bool lenient = false, const RunOptions& options = {}) {
  auto r = transpile_st1(text, ".", St1Par{std::move(option), 128}, lenient, options);
  if (r) return {std::move(*r), {}};
  if (auto* e = std::get_if<St1Error>(&r.error())) return {std::nullopt, e->message()};
  return {std::nullopt, "interrupted"};
}

/// The model of a deck that must read.
inline model::Model model_of(std::string_view text, std::string option = "plane", bool lenient = false) {
  Outcome o = read_deck(text, std::move(option), lenient);
  EXPECT_TRUE(o.deck.has_value()) << text << ": " << o.error;
  return o.deck ? o.deck->model : model::Model{};
}

/// The deck of `text` read by the lenient converter, which must read it.
inline Deck lenient_deck(std::string_view text, std::string option = "plane") {
  Outcome o = read_deck(text, std::move(option), /*lenient=*/true);
  EXPECT_TRUE(o.deck.has_value()) << text << ": " << o.error;
  return o.deck ? std::move(*o.deck) : Deck{};
}

/// The error text of a deck that must fail.
inline std::string error_of(std::string_view text, std::string option = "plane", bool lenient = false) {
  Outcome o = read_deck(text, std::move(option), lenient);
  EXPECT_FALSE(o.deck.has_value()) << text;
  return o.error;
}

}  // namespace ksn::st1::testing
