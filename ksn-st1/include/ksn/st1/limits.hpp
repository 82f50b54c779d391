// The fixed bounds of the ST1 reader: what one deck may cost in files, bytes and values.
#pragma once

#include <cstddef>

namespace ksn::st1 {

/// The longest source line the lexer accepts, in characters.
inline constexpr std::size_t kLexerLineLimit = 128;
/// Levels of LIRE inclusion below the top deck.
inline constexpr std::size_t kMaxIncludeDepth = 16;
/// Bytes of one file read as a deck, an include or st1.par.
inline constexpr std::size_t kMaxFileBytes = 16u << 20;
/// Bytes of a deck once its includes are expanded.
inline constexpr std::size_t kMaxExpandedBytes = 64u << 20;
/// Bytes of the Python script written for one deck.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{64} << 20;
/// Files included by one deck, repeats counted.
inline constexpr std::size_t kMaxIncludedFiles = 10000;
/// Values held by the list and array variables of one run together.
inline constexpr std::size_t kMaxStoredValues = 20000000;
/// Values of one list read.
inline constexpr std::size_t kMaxListValues = 10000001;

}  // namespace ksn::st1
