// Token streams of short deck texts, for the tests of the readers.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "ksn/st1/lexer.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1::testing {

/// The token stream of `text`, which must lex.
inline TokenStream stream_of(std::string_view text) {
  auto lexed = lex_stream(text);
  EXPECT_TRUE(lexed.has_value()) << text;
  return lexed ? std::move(*lexed) : TokenStream{};
}

}  // namespace ksn::st1::testing
