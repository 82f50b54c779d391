// Thinning of flow collections nested past the reading limit. libyaml spends time in
// proportion to the open flow depth on every token, so a deck nested thousands deep on a line
// would take time quadratic in its size; the reader refuses (or skips) anything that deep
// anyway. Where the text of such a collection is clean flow content that libyaml reads
// without fault, its not yet parsed remainder is blanked out: the closing brackets stay at
// their places, so every later position, every event outside the collection and every
// outcome of the reading stay what they were.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow_lexer.hpp"

namespace ksn::io::deck {

/// Where libyaml stops, as far as the text before it tells.
enum class StopKind {
  /// It may well read on.
  MayRead,
  /// Its reader or scanner stops (a character the reader refuses; one no token starts with,
  /// a bad escape or the end of the text inside a quoted scalar, where a token starts). Its
  /// scanner runs ahead of the events: those of the tokens before the fault within its
  /// look-ahead are never given.
  Scanner,
  /// Its parser refuses the token there (a key's colon too far from it included), or the
  /// event list an alias of an anchor never written, or the text ends: after every event
  /// before the fault.
  Parser,
};

/// How far a flow collection's text is clean flow content.
struct FlowScan {
  /// True when the collection is clean flow content to its closing bracket.
  bool clean = false;
  /// The index of that closing bracket when clean; else of the first character that is not
  /// clean flow content (the text's size when it ends first).
  std::size_t end = 0;
  /// When not clean: the opening brackets of the collections still open at `end`, in order.
  std::vector<std::size_t> open_at_end{};
  /// When not clean: whether libyaml certainly stops with a fault at `fault_at`, and in
  /// which part of it.
  StopKind stop = StopKind::MayRead;
  std::size_t fault_at = 0;
};

/// @brief Scans the flow collection opening at `open` (a `[` or `{`). Clean flow content is
/// the part of YAML's flow syntax that libyaml reads without fault whatever surrounds it:
/// brackets and braces; items and `key: value` entries separated by commas, with keys that are
/// scalars, aliases or collections (the colon on the key's line, at most 1024 characters from
/// its start) or explicit (`?`); values, keys, anchored or tagged nodes left empty, trailing
/// commas; plain scalars, over blanks and line breaks; single- and double-quoted scalars with
/// libyaml's escapes, over line breaks too; anchors, tags of the `!` and `!!` handles and
/// verbatim ones; aliases of anchors that come before them (`known`, or in the collection);
/// blanks, line breaks (U+0085, U+2028 and U+2029 too), comments, a byte order mark where a
/// line starts. Scalars and comments may hold any character libyaml reads there.
///
/// Anchors and aliases so deep are never followed: the reading walks the document in order
/// and refuses it where it first nests past the reading limit (or passes over that node and
/// refuses the sequence holding it), before any alias written after it.
///
/// `declares_handles`: `declares_tag_handles(text)`, given by a caller that scans many
/// collections of one text, so that the text is searched once; found in the text when absent.
FlowScan scan_clean_flow(std::string_view text, std::size_t open, const KnownAnchor& known,
                         std::optional<bool> declares_handles = std::nullopt);

/// @brief The names of the anchors that stand from `from` to `to` in the clean flow
/// collection opening at `open`.
std::vector<std::string> anchors_within(std::string_view text, std::size_t open, std::size_t from, std::size_t to);

/// @brief Blanks `text` from `from` to `close` (the clean end of `scan_clean_flow` for
/// `open`, with open < from ≤ close) except line breaks and the brackets that close the
/// collections still open at `from`: what remains is an equally long text whose parsed
/// prefix up to `from` continues into valid, shallow flow content once the bytes that
/// continue a character of several bytes are dropped. Each such character leaves its first
/// byte as a blank, so the text keeps every character's place: libyaml counts characters.
void blank_flow_rest(std::string& text, std::size_t open, std::size_t from, std::size_t close);

/// @brief The first place at or after `from` (and before `close`) in the clean flow
/// collection opening at `open` where a node (with its anchor and tag) or a key begins;
/// `close` when there is none. Blanking from there never cuts a scalar in two nor parts a
/// node from its anchor or tag.
std::size_t next_node_start(std::string_view text, std::size_t open, std::size_t from, std::size_t close);

/// A stretch [from, to) of flow content before a fault and the events libyaml yields for it.
struct FarBlank {
  std::size_t from = 0;
  std::size_t to = 0;
  std::size_t events = 0;
  /// Closing brackets past the fault to blank too (the scanner reads them; nothing parses them).
  std::vector<std::size_t> closers{};
};

/// @brief When `scan` stopped where libyaml certainly stops with a fault, the clean content
/// from `from` (a node start of the collection opening at `open`) up to a collection still
/// open at the fault that starts, with its anchor and tag, at or after `from`. With that
/// blanked libyaml meets the fault through few open levels, with the same message and
/// positions, and the events it would have given for the stretch before it are counted:
/// - where its scanner stops, the stretch ends at the deepest collection that starts more
///   than the scanner's look-ahead before the fault, so that it gave every event of the
///   stretch and reads all near the fault as before;
/// - where its parser stops, every event before the fault was given, and the stretch ends at
///   the innermost collection; the scanner's look-ahead past the fault must hold only tokens
///   and characters it reads without fault, and its closing brackets go too, so that it scans
///   there in flow context as before (where a colon there may settle a key, they stay, and the
///   stretch ends one collection further out for each);
/// - where its parser stops but its scanner may meet a fault in that look-ahead (or content
///   not told here), and stop there first, the stretch ends as where the scanner stops, and
///   more collections stay open than closing brackets stand in the look-ahead.
/// An empty stretch when no collection stands so.
FarBlank far_before_fault(std::string_view text, std::size_t open, std::size_t from, const FlowScan& scan);

/// @brief Blanks [from, to) but its line breaks; a character of several bytes leaves its first
/// byte as a blank and the bytes that continue it, which the reading drops.
void blank_stretch(std::string& text, std::size_t from, std::size_t to);

/// @brief How many events libyaml yields for the clean flow content that `blank_flow_rest`
/// takes away from `from` (a `next_node_start`) to `close`, less the empty value a key whose
/// value went keeps in its place.
std::size_t blanked_events(std::string_view text, std::size_t open, std::size_t from, std::size_t close);

}  // namespace ksn::io::deck
