// The statement executor: SI / SINON, POUR, FAIRE, PASSER, BRISER and their `<<` `>>` blocks,
// every other statement handed to the dispatcher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// The run was stopped by the process-wide interrupt check.
struct Interrupted {
  bool operator==(const Interrupted&) const = default;
};

/// Why a run stopped before its end.
using RunStop = std::variant<ParseErrorKind, Interrupted>;

/// The `<<` and `>>` positions of a token view, computed once so that finding a block costs
/// a binary search however deeply blocks nest. It keeps two numbers per block, none per token.
class BlockIndex {
 public:
  explicit BlockIndex(Toks toks);

  /// The first `<<` at or after `start` and before `end`; else "expected a `<<` block".
  std::expected<std::size_t, ParseErrorKind> find_block_open(std::size_t start, std::size_t end) const;
  /// The `>>` that balances the `<<` at `open` (a position `find_block_open` gave), before
  /// `end`; else "unbalanced `<<` / `>>`".
  std::expected<std::size_t, ParseErrorKind> find_block_close(std::size_t open, std::size_t end) const;
  /// The most blocks open at once.
  std::size_t depth() const { return depth_; }

 private:
  /// The positions of the `<<` tokens in order, and of the `>>` balancing each (none: the
  /// largest value).
  std::vector<std::uint32_t> opens_;
  std::vector<std::uint32_t> closes_;
  std::size_t depth_ = 0;
};

/// The error of FAIRE: "malformed faire: {detail}".
ParseErrorKind faire_error(std::string detail);

/// Runs the statements of the whole deck. A PASSER or BRISER outside any loop ends the walk
/// without error. Blocks nest without limit: they are walked with an explicit frame stack.
std::expected<void, RunStop> execute_statements(BuilderState& state, Toks deck);

}  // namespace ksn::st1
