// The walk over a document's event list: event access, aliases with their repetition
// count, the nesting budget, the path of the place being read, and message composition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "yaml_events.hpp"

namespace ksn::io::deck {

/// A reading fault, as the final message text.
using Fault = std::string;
template <class T>
using Result = std::expected<T, Fault>;

/// The place of a value in the document: "nodes[2].x"; the root is ".".
struct Path {
  enum class Kind { Root, Key, Index, Unwritten };
  const Path* parent = nullptr;
  Kind kind = Kind::Root;
  std::string_view key{};
  std::size_t index = 0;

  static Path root() { return {}; }
  Path child(std::string_view k) const { return {this, Kind::Key, k, 0}; }
  Path item(std::size_t i) const { return {this, Kind::Index, {}, i}; }
  /// The value of a key not written as a plain scalar (an alias or a collection).
  Path unwritten() const { return {this, Kind::Unwritten, {}, 0}; }
  bool is_root() const { return kind == Kind::Root; }
  std::string text() const;
};

/// A content fault: path prefix (none at the root), the text, the position suffix.
Fault content_fault(const Path& path, std::string_view text, const Mark& mark);
/// The content fault of a node refused where `expected` was wanted.
Fault type_fault(const Path& path, const Event& node, std::string_view expected);

/// An empty plain scalar (whatever its tag), or the no-content root of an empty text.
bool is_empty_value(const Event& e);

/// Cursor state of one reading of an event list.
class Reader {
 public:
  explicit Reader(const EventList& list);

  /// The event at `i`, or the stored document error when the list ends before it.
  Result<const Event*> event(std::size_t i) const;

  /// Calls `f(node_index, node_event)` on the node at `i`, following an alias to its
  /// anchored node; returns the index after the node at `i`.
  ///
  /// Every alias read is charged the number of events of the node it repeats (at least
  /// one), before that node is read: the charges, nested aliases included, bound the
  /// events read through aliases to 100 times the document's events (those that thinning
  /// took away included), so that no deck can make the reading build more than a bounded
  /// multiple of its own size.
  template <class F>
  Result<std::size_t> at_node(std::size_t i, F&& f) {
    auto e = event(i);
    if (!e) return std::unexpected(e.error());
    if ((*e)->kind != EventKind::Alias) return f(i, **e);
    const std::size_t target = (*e)->target;
    repeated_ += list_.events[target].end - target + list_.events[target].blanked;
    if (repeated_ > repeat_limit_) return std::unexpected(Fault("repetition limit exceeded"));
    auto done = f(target, list_.events[target]);
    if (!done) return done;
    return i + 1;
  }

  /// Refuses, before anything is read, a document whose aliases would replay more events
  /// than the repetition limit allows: the count a whole reading would charge, nested
  /// aliases included, taken from the event list alone. A deck that would pass the limit is
  /// so refused at once, in memory proportional to its text, instead of being built up to
  /// the limit first. An alias inside the node it names counts that node once; the
  /// nesting budget stops its reading.
  Result<void> check_repetition() const;

  /// Enters a collection that is read; refused when the nesting budget is spent.
  Result<void> enter(const Event& collection);
  void leave() { ++budget_; }

  /// Index after the node at `i`, passed over without reading (aliases not followed).
  Result<std::size_t> skip(std::size_t i) const;

  /// Whether an optional field's node holds no value (empty, null spelling, or `!!null`
  /// with a null spelling); a `!!null` scalar with another text is a fault.
  Result<bool> absent(const Event& e, const Path& path) const;

 private:
  const EventList& list_;
  std::uint64_t repeated_ = 0;
  std::uint64_t repeat_limit_;
  int budget_ = 128;
};

}  // namespace ksn::io::deck
