// Reading ST1 deck files, expanding LIRE includes, reading st1.par and preparing the text
// that the builder reads.
#include "ksn/st1/driver.hpp"

#include <charconv>

#include "ksn/io/text_file.hpp"
#include "ksn/model/text_escape.hpp"
#include "ksn/st1/lexer.hpp"
#include "ksn/st1/limits.hpp"
#include "ksn/st1/toks.hpp"
#include "ksn/text/format.hpp"
#include "white_space.hpp"

namespace ksn::st1 {
namespace fs = std::filesystem;
namespace {

/// The byte length of the leading white space of `s`.
std::size_t leading_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Decoding advances `next`, while `i` follows only once the character is known to be a space,
    // so the result falls on a character boundary.
    std::size_t next = i;
    if (!is_unicode_space(model::decode_utf8(s, next))) break;
    i = next;
  }
  return i;
}

std::string_view trim(std::string_view s) {
  s.remove_prefix(leading_space(s));
  return trim_end(s);
}

/// The first word of `s` (no leading white space): up to the first white space or the end.
std::string_view first_word(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    if (is_unicode_space(model::decode_utf8(s, next))) break;
    i = next;
  }
  return s.substr(0, i);
}

// Valid UTF-8 is kept without its byte order mark. In other input each byte becomes the character
// with that number, as in Latin-1, so byte E9 turns into the two bytes C3 A9.
std::string decode_deck_bytes(std::string bytes) {
  std::string text;
  if (io::is_valid_utf8(bytes)) {
    text = std::move(bytes);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  } else {
    text.reserve(bytes.size() * 2);
    // The cast matters where char is signed: a byte above 7F would otherwise convert to a negative
    // value.
    for (const char b : bytes) model::append_utf8(text, static_cast<unsigned char>(b));
  }
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a carriage return only in front of a line feed; a lone one is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    folded += text[i];
  }
  return folded;
}

St1Error io_error(const fs::path& path, std::string message) {
  return St1Error::Io{display_path(path), std::move(message)};
}

/// Appends to the expansion, refusing to grow it past its byte limit.
std::expected<void, St1Error> append_bounded(std::string& out, std::string_view piece,
                                             const fs::path& file) {
  // `out` is shared by all nested files, so the limit applies to the whole expansion rather than
  // to each file.
  if (out.size() + piece.size() > kMaxExpandedBytes) {
    return std::unexpected(St1Error::LireTooLarge{display_path(file)});
  }
  out += piece;
  return {};
}

/// Expands `text` into the end of `out`; `begin` is where this file's output starts.
std::expected<void, St1Error> expand_into(std::string& out, std::string_view text,
                                          const fs::path& base_dir, std::size_t depth,
                                          IncludeSet& includes, const fs::path& file) {
  const std::size_t begin = out.size();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    // `with_lf` is copied unchanged, so a last line without a line feed stays without one; `line`
    // is the same text for parsing.
    const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    const std::string_view with_lf = text.substr(pos, next - pos);
    const std::string_view line = lf == std::string_view::npos ? with_lf : with_lf.substr(0, with_lf.size() - 1);
    pos = next;
    std::string_view stripped = line.substr(leading_space(line));
    if (stripped.empty() || !equals_ascii_nocase(first_word(stripped), "LIRE")) {
      if (auto ok = append_bounded(out, with_lf, file); !ok) return ok;
      continue;
    }
    std::string_view rest = stripped.substr(4);
    rest.remove_prefix(leading_space(rest));
    const auto malformed = [&] {
      return St1Error::MalformedLire{text::format("expected a quoted filename: {}", line)};
    };
    if (rest.empty()) return std::unexpected(malformed());
    // LIRE CONSOLE names no file, and its line is left out of the output.
    if (equals_ascii_nocase(first_word(rest), "CONSOLE")) continue;
    if (rest.front() != '\'') return std::unexpected(malformed());
    const std::size_t close = rest.find('\'', 1);
    if (close == std::string_view::npos) return std::unexpected(malformed());
    if (close == 1) return std::unexpected(St1Error::MalformedLire{"empty filename"});

    auto name = native_path(rest.substr(1, close - 1));
    if (!name) return std::unexpected(name.error());
    // A relative name is resolved against the directory of the file that includes it, not the
    // current directory.
    const fs::path joined = name->is_absolute() ? *name : base_dir / *name;
    std::error_code ec;
    // The canonical form gives one key to a file reached by different spellings or symbolic links.
    // When it fails, the joined path serves as the key, and the read below reports a file that
    // cannot be opened.
    fs::path key = fs::canonical(joined, ec);
    if (ec) key = joined;
    // The chain holds just the includes now being expanded, so including one file twice in a row
    // is allowed, while including it from within itself is a cycle.
    for (const fs::path& on_chain : includes.chain) {
      if (on_chain == key) return std::unexpected(St1Error::LireCycle{display_path(joined)});
    }
    if (depth >= kMaxIncludeDepth) {
      return std::unexpected(St1Error::LireTooDeep{display_path(joined)});
    }
    // This total never goes down, so it also bounds wide include trees that stay within the depth
    // limit.
    if (includes.files_included >= kMaxIncludedFiles) {
      return std::unexpected(St1Error::LireTooManyFiles{display_path(joined)});
    }
    ++includes.files_included;
    auto included = read_deck_text(joined);
    if (!included) return std::unexpected(io_error(joined, included.error().message));
    includes.chain.push_back(key);
    const fs::path inner_base = joined.has_parent_path() ? joined.parent_path() : base_dir;
    auto inner = expand_into(out, *included, inner_base, depth + 1, includes, joined);
    // Popped before the result is checked, so that the chain is balanced on failure as well.
    includes.chain.pop_back();
    if (!inner) return inner;
    // Keeps the next line of the including file from joining the last included one: "a" followed
    // by "b" would otherwise read "ab". The size test comes first because back() must not be
    // called on an empty string.
    if (out.size() == begin || out.back() != '\n') {
      if (auto ok = append_bounded(out, "\n", joined); !ok) return ok;
    }
  }
  return {};
}

}  // namespace

// A NUL is refused because system calls would end the file name there; the error shows it as a
// visible \0. Going through u8string makes the bytes count as UTF-8 whatever the platform's own
// encoding is.
std::expected<fs::path, St1Error> native_path(std::string_view utf8) {
  if (io::holds_nul(utf8)) {
    std::string shown;
    for (const char c : utf8) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return std::unexpected(St1Error::Io{shown, std::string(io::kNulInFileName)});
  }
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string display_path(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::expected<std::string, ReadFailure> read_deck_text(const fs::path& path) {
  auto bytes = io::read_regular_file(path, kMaxFileBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return decode_deck_bytes(std::move(*bytes));
}

// Reads "key = value" or "key value" lines, with # starting a comment. Unknown keys and unusable
// values are passed over without an error, and a later valid line replaces an earlier one.
St1Par parse_st1_par(std::string_view text) {
  St1Par par;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t lf = text.find('\n', pos);
    std::string_view line = text.substr(pos, lf == std::string_view::npos ? text.npos : lf - pos);
    // After the last line `pos` goes one past the size, which ends the loop; a last line without a
    // line feed is still read.
    pos = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    line = trim(line);
    if (line.empty()) continue;
    std::string_view key, value;
    if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
      key = trim(line.substr(0, eq));
      value = trim(line.substr(eq + 1));
    } else {
      key = first_word(line);
      value = trim(line.substr(key.size()));
    }
    if (equals_ascii_nocase(key, "lmax")) {
      std::string_view digits = value;
      // from_chars accepts no plus sign, so one is removed first.
      if (digits.starts_with('+')) digits.remove_prefix(1);
      if (digits.empty() || digits.front() < '0' || digits.front() > '9') continue;
      std::uint64_t n = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // Trailing text such as "80x" or a number too large for 64 bits leaves the earlier lmax in
      // place.
      if (ec != std::errc() || end != digits.data() + digits.size()) continue;
      // Clamped to 1 through 128, so 0 gives 1 and 500 gives 128.
      par.lmax = n < 1 ? 1 : n > 128 ? 128 : static_cast<std::size_t>(n);
    } else if (equals_ascii_nocase(key, "option")) {
      const std::string word = ascii_lower(first_word(value));
      if (word == "plane" || word == "grill" || word == "spatiale") par.option = word;
    }
  }
  return par;
}

// Climbs from `start` towards the root, and the nearest st1.par wins. The number of directories
// tried is bounded, and defaults are returned when none has the file.
std::expected<St1Par, St1Error> find_st1_par(const fs::path& start) {
  fs::path dir = start;
  for (std::size_t tried = 0; tried <= kMaxIncludeDepth; ++tried) {
    const fs::path candidate = dir / "st1.par";
    auto text = read_deck_text(candidate);
    if (text) return parse_st1_par(*text);
    // Only a missing file lets the search go on; one that exists but cannot be read is an error,
    // rather than being replaced by a file higher up.
    if (!text.error().not_found) return std::unexpected(io_error(candidate, text.error().message));
    // A relative path's ancestors end at the current directory (the empty path).
    fs::path parent = dir.parent_path();
    if (dir.empty() || parent == dir) break;
    dir = std::move(parent);
  }
  return St1Par{};
}

std::expected<std::string, St1Error> expand_lire(std::string_view text, const fs::path& base_dir,
                                                 std::size_t depth, IncludeSet& includes) {
  std::string out;
  auto done = expand_into(out, text, base_dir, depth, includes, base_dir);
  if (!done) return std::unexpected(done.error());
  return out;
}

std::expected<BuilderText, St1Error> builder_text(std::string_view deck_text,
                                                  const fs::path& base_dir, const St1Par& par) {
  IncludeSet includes;
  auto expanded = expand_lire(deck_text, base_dir, 0, includes);
  if (!expanded) return std::unexpected(expanded.error());
  // Checked before the option line is added, so the reported line number counts lines of the
  // expanded text.
  if (const auto long_line = first_long_line(*expanded, par.lmax)) {
    return std::unexpected(St1Error::LineTooLong{long_line->line, long_line->chars, par.lmax});
  }
  if (!par.option) return BuilderText{std::move(*expanded), false};
  // The flag records the extra first line, which deck_parse_error needs to shift line numbers
  // back.
  return BuilderText{text::format("option {}\n{}", *par.option, *expanded), true};
}

St1Error deck_parse_error(ParseError error, bool option_line) {
  if (option_line && error.line) error.line = *error.line > 1 ? *error.line - 1 : 1;
  return St1Error::Parse{std::move(error)};
}

// Returns the text with its LIRE lines unexpanded, along with the directory that builder_text
// needs to resolve them.
std::expected<DeckFile, St1Error> read_deck_file(std::string_view path) {
  auto native = native_path(path);
  if (!native) return std::unexpected(native.error());
  auto text = read_deck_text(*native);
  if (!text) return std::unexpected(io_error(*native, text.error().message));
  fs::path directory = native->parent_path();
  // A bare file name has no parent path, so the search for st1.par starts in the current
  // directory.
  if (directory.empty()) directory = ".";
  auto par = find_st1_par(directory);
  if (!par) return std::unexpected(par.error());
  // Applies when st1.par is absent or names no known option, so builder_text puts an option line
  // before a deck read this way.
  if (!par->option) par->option = "plane";
  return DeckFile{std::move(directory), std::move(*text), std::move(*par)};
}

}  // namespace ksn::st1
