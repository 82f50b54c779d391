// The front door of the ST1 reader: reading deck files, LIRE include expansion, the st1.par
// settings, the line-length check and the option line given to the builder.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ksn/io/text_file.hpp"
#include "ksn/st1/error.hpp"

namespace ksn::st1 {

/// The settings of one deck, from its st1.par file.
struct St1Par {
  /// "plane", "grill" or "spatiale": stated as the deck's first line when present.
  std::optional<std::string> option;
  /// Greatest number of characters on one line of the expanded deck, 1 to 128.
  std::size_t lmax = 128;

  bool operator==(const St1Par&) const = default;
};

/// Why a file could not be read as a deck: the platform's text, and whether it did not exist.
using ReadFailure = io::ReadFailure;

/// The native form of a UTF-8 path; a path holding a NUL is refused as `Io` on that path.
std::expected<std::filesystem::path, St1Error> native_path(std::string_view utf8);

/// The display form of a path, in UTF-8.
std::string display_path(const std::filesystem::path& p);

/// The whole text of a regular file of at most 16 MiB: UTF-8 kept, anything else read as
/// ISO 8859-1; a UTF-8 byte-order mark dropped and CRLF folded to LF.
std::expected<std::string, ReadFailure> read_deck_text(const std::filesystem::path& path);

/// The settings of an st1.par text; lines it cannot use are ignored.
St1Par parse_st1_par(std::string_view text);

/// The settings of the first st1.par found in `start` or one of its 16 ancestors (taken from
/// the path as written); the defaults when there is none.
std::expected<St1Par, St1Error> find_st1_par(const std::filesystem::path& start);

/// The paths of the included files on the current include chain, and the counts that bound
/// one expansion.
struct IncludeSet {
  std::vector<std::filesystem::path> chain;
  std::size_t files_included = 0;
};

/// `text` with every LIRE line replaced by the expanded text of the file it names, relative
/// to `base_dir`. `depth` is 0 for the top deck.
std::expected<std::string, St1Error> expand_lire(std::string_view text,
                                                 const std::filesystem::path& base_dir,
                                                 std::size_t depth, IncludeSet& includes);

/// The text the builder reads, and whether an option line was put before the deck.
struct BuilderText {
  std::string text;
  bool option_line = false;
};

/// Steps before the builder: includes expanded from `base_dir`, lines checked against
/// `par.lmax`, and "option {}" put first when the settings carry an option.
std::expected<BuilderText, St1Error> builder_text(std::string_view deck_text,
                                                  const std::filesystem::path& base_dir,
                                                  const St1Par& par);

/// A builder failure as the deck's error: with an option line put first, a line n is
/// reported as max(n - 1, 1), so that it counts lines of the expanded deck.
St1Error deck_parse_error(ParseError error, bool option_line);

/// A deck file as read: its directory as written ("." for a bare name), its text and its
/// settings.
struct DeckFile {
  std::filesystem::path directory;
  std::string text;
  St1Par par;
};

/// Reads a deck file, its directory and its settings (option "plane" when st1.par gives none).
std::expected<DeckFile, St1Error> read_deck_file(std::string_view path);

}  // namespace ksn::st1
