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
#include <unordered_set>
#include <vector>

namespace ksn::io::deck {

/// The anchor or alias name written from `at` (libyaml's name characters: letters, digits,
/// `_` and `-`); empty when none is.
std::string_view anchor_name_at(std::string_view text, std::size_t at);

/// The anchor names that some alias of a text may name: every name written after a `*`
/// anywhere in it (in quotes and comments too, which only makes the set larger).
using AliasNames = std::unordered_set<std::string_view>;
AliasNames alias_names(std::string_view text);

/// How far a flow collection's text is clean flow content.
struct FlowScan {
  /// True when the collection is clean flow content to its closing bracket.
  bool clean = false;
  /// The index of that closing bracket when clean; else of the first character that is not
  /// clean flow content (the text's size when it ends first).
  std::size_t end = 0;
  /// When not clean: the opening brackets of the collections still open at `end`, in order.
  std::vector<std::size_t> open_at_end{};
  /// When not clean: where libyaml certainly stops with a fault (a character its reader
  /// refuses; one no token starts with, or a bad escape, where it starts a token), if it does.
  std::optional<std::size_t> certain_fault{};
};

/// @brief Scans the flow collection opening at `open` (a `[` or `{`). Clean flow content is
/// the part of YAML's flow syntax that libyaml reads without fault whatever surrounds it:
/// brackets and braces, items and `key: value` entries separated by commas; plain scalars
/// (a letter or digit first, or a sign or point before one; then letters, digits and
/// `-+._/`), single-quoted scalars and double-quoted ones with libyaml's escapes, on one line
/// and of at most 1000 characters; anchors not in `aliased` and tags of the `!` and `!!`
/// handles before a node; blanks, line breaks and comments. Scalars and comments may hold any
/// character libyaml reads there (well-formed UTF-8, printable, no line break of several
/// bytes); no alias.
FlowScan scan_clean_flow(std::string_view text, std::size_t open, const AliasNames& aliased);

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

/// @brief Blanks the run of opening brackets from `from` up to the innermost collection still
/// open where `scan` (not clean) stopped, when libyaml refuses the text right there whatever
/// stands before that collection: the scan stopped at an opening bracket after an item of a
/// flow sequence (`[x[`, `[[a] [`), and the next characters, as far as libyaml's scanner looks
/// ahead past it, hold nothing its reader refuses. The last brackets of the run stay, one for
/// each closing bracket in that look-ahead, so that the scanner stays in flow context. The
/// refusal (message and both positions) is then the same, reached through far fewer open
/// levels; the sequences taken away would each have given one start event before it. Returns
/// how many were blanked (0 when the text does not have this form, or `from` is not before
/// that collection).
std::size_t blank_run_before_fault(std::string& text, std::size_t from, const FlowScan& scan);

/// What `blank_far_before_fault` took away: the stretch [from, to) and its events.
struct FarBlank {
  std::size_t from = 0;
  std::size_t to = 0;
  std::size_t events = 0;
};

/// @brief When `scan` stopped where libyaml certainly reports a fault, blanks the clean
/// content from `from` (a node start of the collection opening at `open`) up to the deepest
/// collection still open at the fault that starts, with its anchor and tag, more than
/// libyaml's look-behind before it. libyaml then meets the fault through few open levels with
/// the same message and positions: all it reads near the fault is unchanged, and it would
/// have yielded everything that went before it scans the fault. Returns the stretch and those
/// events (an empty stretch when no collection starts that far back).
FarBlank blank_far_before_fault(std::string& text, std::size_t open, std::size_t from, const FlowScan& scan);

/// @brief How many events libyaml yields for the clean flow content that `blank_flow_rest`
/// takes away from `from` (a `next_node_start`) to `close`, less the empty value a key whose
/// value went keeps in its place.
std::size_t blanked_events(std::string_view text, std::size_t open, std::size_t from, std::size_t close);

}  // namespace ksn::io::deck
