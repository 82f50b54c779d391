// Commands the builder does not lower: their notes, the regions they skip, and the statement
// words that end a skipped region or a continuation context.
#pragma once

#include <string_view>

namespace ksn::st1 {

/// Whether the lower-cased word is one of the eight deferred commands.
bool is_deferred_command(std::string_view word);

/// Whether the deferred word skips every line up to its FIN.
bool is_block_deferred(std::string_view word);

/// The note recorded for a deferred word.
std::string_view deferred_note(std::string_view word);

/// Whether the lower-cased word is one of the 53 statement words of the deck language.
bool is_command_word(std::string_view word);

/// Property words that continue a CARA command, and those that continue CARA PSE.
bool is_cara_keyword(std::string_view word);
bool is_cara_pse_keyword(std::string_view word);

}  // namespace ksn::st1
