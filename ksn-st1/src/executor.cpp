// The statement executor. Bodies of SI, POUR and FAIRE run on an explicit stack of frames, so
// that neither deep nesting nor long decks cost stack or repeated scans.
#include "ksn/st1/executor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ksn/st1/dispatch.hpp"
#include "ksn/st1/expr.hpp"
#include "ksn/st1/limits.hpp"
#include "ksn/st1/list.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/keyword.hpp"
#include "ksn/text/number.hpp"
#include "ksn/util/interrupt.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::uint32_t kNoBlock = std::numeric_limits<std::uint32_t>::max();

ParseErrorKind control_error(const char* detail) { return ParseErrorKind::malformed("control", detail); }

/// One body being walked: the top deck, an SI or SINON branch, or a loop body, by token
/// positions (a deck has fewer than 2^32 tokens). A frame is small, since nested SI blocks
/// take one each.
struct Frame {
  enum class Kind : std::uint8_t { Top, Branch, Pour, Faire };
  Kind kind = Kind::Top;
  std::uint32_t pos = 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

/// The state of a loop being run, kept beside its frame: the variable, the values of POUR or
/// the bounds of FAIRE, and the next iteration.
struct Loop {
  std::string var{};
  std::vector<double> values{};
  double lo = 0.0;
  double step = 0.0;
  std::uint64_t count = 0;
  std::uint64_t next = 0;
};

/// A token position held in a frame.
std::uint32_t position(std::size_t i) { return static_cast<std::uint32_t>(i); }

/// The frame of the body from token `begin` to `end` (exclusive), at its start.
Frame body(Frame::Kind kind, std::size_t begin, std::size_t end) {
  return {.kind = kind, .pos = position(begin), .begin = position(begin), .end = position(end)};
}

bool is_loop(const Frame& f) { return f.kind == Frame::Kind::Pour || f.kind == Frame::Kind::Faire; }

enum class Signal { Normal, Passer, Briser };

/// The deck's text of a statement's tokens, blanks where the deck had them, for a note.
std::string tokens_text(Toks toks) {
  static constexpr std::string_view kSymbols[] = {"", "", "", ";", ",", "(", ")", "<<", ">>", "+",
                                                  "-", "*", "**", "/", "=", "<", ">", "<=", ">=", "<>"};
  std::string out;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    if (i > 0 && toks.space_before(i)) out += ' ';
    if (t.is(TokenKind::Number)) out += text::real(t.value());
    else if (t.is(TokenKind::Ident)) out += t.text();
    else if (t.is(TokenKind::QuotedString)) out += "'" + std::string(t.text()) + "'";
    else out += kSymbols[static_cast<std::size_t>(t.kind())];
  }
  return out;
}

class Executor {
 public:
  Executor(BuilderState& state, Toks toks) : state_(state), toks_(toks), blocks_(toks) {}

  std::expected<void, RunStop> run() {
    // A body is the deck or a block, so the stack holds at most one frame more than the
    // deepest nesting: allocated once, it never holds a second copy of itself while it grows.
    frames_.reserve(blocks_.depth() + 1);
    frames_.push_back(body(Frame::Kind::Top, 0, toks_.size()));
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      if (f.pos >= f.end) {
        if (auto ok = end_of_body(); !ok) return ok;
        continue;
      }
      if (toks_[f.pos].is(TokenKind::Sep)) {
        ++f.pos;
        continue;
      }
      if (auto ok = count_step(); !ok) return ok;
      state_.line = toks_.line(f.pos);
      auto signal = statement(frames_.size() - 1);
      if (!signal) return std::unexpected(signal.error());
      if (*signal != Signal::Normal) unwind(*signal);
    }
    return {};
  }

 private:
  /// Counts the step about to start and the values the steps before it made.
  std::expected<void, RunStop> count_step() {
    state_.steps += 1 + state_.env.take_values_made();
    if (state_.steps > state_.options.limits.steps) {
      return std::unexpected(ParseErrorKind::malformed(
          "control", text::format("run budget of {} steps exhausted", state_.options.limits.steps)));
    }
    // A step may be a whole analysis: the poll is timed, never counted.
    if (interrupt_pending()) return std::unexpected(Interrupted{});
    return {};
  }

  /// The converter does not solve, so a condition or loop bound reading an unresolved GET would
  /// be decided on its placeholder 0: when `read_by_header` (the condition or bounds) reads one,
  /// the statement `word header` is left out instead, with a note naming the GET and saying
  /// what (`what_is`: "the loop is") is left out. True when it is left out.
  std::expected<bool, ParseErrorKind> undecided(std::string_view word, Toks header, Toks read_by_header,
                                                std::string_view what_is) {
    const auto read = unresolved_read(state_, read_by_header);
    if (!read) return false;
    const std::size_t line = deck_line(state_);
    push_note(state_, text::format("line {}: {} {} reads {}, taken from {}, which the converter cannot resolve: {} "
                                   "left out of the script rather than decided on the placeholder 0; decide it on "
                                   "the script's results (res.reaction / node_disp / bar_force_at)",
                                   line, word, tokens_text(header), read->name, read->get, what_is));
    if (auto room = check_note_bytes(state_, text::ascii_lower(word)); !room) return std::unexpected(room.error());
    return true;
  }

  /// A POUR or FAIRE loop (`word` at `i`, its block opening at `open`) whose bounds read an
  /// unresolved GET: left out, with its note, and the frame moved past its block. Nothing when
  /// the loop runs.
  std::expected<std::optional<Signal>, ParseErrorKind> skip_undecided_loop(std::string_view word, std::size_t frame,
                                                                          std::size_t i, std::size_t open,
                                                                          std::size_t end) {
    auto left_out = undecided(word, trimmed(i + 1, open), trimmed(i + 3, open), "the loop is");
    if (!left_out) return std::unexpected(left_out.error());
    if (!*left_out) return std::nullopt;
    auto close = blocks_.find_block_close(open, end);
    if (!close) return std::unexpected(close.error());
    frames_[frame].pos = position(*close + 1);
    return Signal::Normal;
  }

  /// Runs the statement at the top frame's position; the frame's position moves past it.
  std::expected<Signal, ParseErrorKind> statement(std::size_t frame) {
    const std::size_t i = frames_[frame].pos;
    const std::size_t end = frames_[frame].end;
    const Token& first = toks_[i];
    if (first.is_word("passer")) return Signal::Passer;
    if (first.is_word("briser")) return Signal::Briser;
    if (first.is_word("si")) return si(frame, i, end);
    if (first.is_word("pour")) return pour(frame, i, end);
    if (first.is_word("faire")) return faire(frame, i, end);
    std::size_t stop = i;
    while (stop < end && !toks_[stop].is(TokenKind::Sep)) ++stop;
    frames_[frame].pos = position(stop);
    if (auto ok = dispatch_command(state_, toks_.range(i, stop)); !ok) return std::unexpected(ok.error());
    // Tested before naming the statement, so that a run within its notes' room allocates nothing.
    if (state_.note_bytes > kMaxScriptBytes) {
      return std::unexpected(check_note_bytes(state_, text::ascii_lower(first.text())).error());
    }
    return Signal::Normal;
  }

  /// The tokens from `begin` to `end` without the `Sep` tokens at their end.
  Toks trimmed(std::size_t begin, std::size_t end) const {
    while (end > begin && toks_[end - 1].is(TokenKind::Sep)) --end;
    return toks_.range(begin, end);
  }

  std::expected<Signal, ParseErrorKind> si(std::size_t frame, std::size_t i, std::size_t end) {
    auto open = blocks_.find_block_open(i + 1, end);
    if (!open) return std::unexpected(open.error());
    auto close = blocks_.find_block_close(*open, end);
    if (!close) return std::unexpected(close.error());
    std::size_t after = *close + 1;
    std::size_t j = after;
    while (j < end && toks_[j].is(TokenKind::Sep)) ++j;
    std::size_t else_open = kNone, else_close = kNone;
    if (j < end && toks_[j].is_word("sinon")) {
      auto o2 = blocks_.find_block_open(j + 1, end);
      if (!o2) return std::unexpected(o2.error());
      auto c2 = blocks_.find_block_close(*o2, end);
      if (!c2) return std::unexpected(c2.error());
      else_open = *o2;
      else_close = *c2;
      after = *c2 + 1;
    }
    frames_[frame].pos = position(after);
    const Toks condition = trimmed(i + 1, *open);
    auto left_out = undecided("SI", condition, condition, "both branches are");
    if (!left_out) return std::unexpected(left_out.error());
    if (*left_out) return Signal::Normal;
    Cursor cursor{condition, 0, state_.env};
    auto truth = parse_or(cursor, 0);
    if (!truth) return std::unexpected(truth.error());
    if (*truth) frames_.push_back(body(Frame::Kind::Branch, *open + 1, *close));
    else if (else_open != kNone) frames_.push_back(body(Frame::Kind::Branch, else_open + 1, else_close));
    return Signal::Normal;
  }

  std::expected<Signal, ParseErrorKind> pour(std::size_t frame, std::size_t i, std::size_t end) {
    const Token* var = i + 1 < end ? &toks_[i + 1] : nullptr;
    if (var == nullptr || !var->is(TokenKind::Ident)) {
      return std::unexpected(ParseErrorKind::malformed("pour", "expected a loop variable"));
    }
    if (i + 2 >= end || !toks_[i + 2].is(TokenKind::Eq)) {
      return std::unexpected(ParseErrorKind::malformed("pour", "expected '='"));
    }
    auto open = blocks_.find_block_open(i + 3, end);
    if (!open) return std::unexpected(open.error());
    std::vector<double> values;
    auto skipped = skip_undecided_loop("POUR", frame, i, *open, end);
    if (!skipped) return std::unexpected(skipped.error());
    if (*skipped) return **skipped;
    auto list = read_id_list(trimmed(i + 3, *open), state_.env);
    if (list && list->first.all) {
      values.reserve(state_.deck.model.nodes.size());
      for (const auto& node : state_.deck.model.nodes) values.push_back(static_cast<double>(node.id));
    } else if (list) {
      values = std::move(list->first.values);
    } else if (list.error().kind != ListError::Kind::StepAway) {
      // A range whose step points away is an empty loop, not an error.
      return std::unexpected(list.error());
    }
    auto close = blocks_.find_block_close(*open, end);
    if (!close) return std::unexpected(close.error());
    frames_[frame].pos = position(*close + 1);
    // The values held count as work: a loop over a long list spends the run's budget.
    state_.steps += values.size();
    const std::uint64_t count = values.size();
    return start_loop(body(Frame::Kind::Pour, *open + 1, *close),
                      {.var = std::string(var->text()), .values = std::move(values), .count = count});
  }

  std::expected<Signal, ParseErrorKind> faire(std::size_t frame, std::size_t i, std::size_t end) {
    const Token* var = i + 1 < end ? &toks_[i + 1] : nullptr;
    if (var == nullptr || !var->is(TokenKind::Ident)) return std::unexpected(faire_error("expected a loop variable"));
    if (i + 2 >= end || !toks_[i + 2].is(TokenKind::Eq)) {
      return std::unexpected(faire_error("expected '=' after the FAIRE variable"));
    }
    auto open = blocks_.find_block_open(i + 3, end);
    if (!open) return std::unexpected(open.error());
    const Toks bounds = trimmed(i + 3, *open);
    auto skipped = skip_undecided_loop("FAIRE", frame, i, *open, end);
    if (!skipped) return std::unexpected(skipped.error());
    if (*skipped) return **skipped;
    Cursor cursor{bounds, 0, state_.env};
    auto lo = parse_sum(cursor, 0);
    if (!lo) return std::unexpected(lo.error());
    if (!std::isfinite(*lo)) return std::unexpected(ExprError::of(ExprError::Kind::NonFinite));
    if (cursor.pos >= bounds.size() || !bounds[cursor.pos].is(TokenKind::Comma)) {
      return std::unexpected(faire_error("FAIRE needs 'deb , fin' bounds"));
    }
    std::size_t at = cursor.pos + 1;
    auto hi = eval_prefix(bounds.from(at), state_.env);
    if (!hi) return std::unexpected(hi.error());
    at += hi->second;
    double step = 1.0;
    if (at < bounds.size() && bounds[at].is(TokenKind::Comma)) {
      auto s = eval_prefix(bounds.from(at + 1), state_.env);
      if (!s) return std::unexpected(s.error());
      step = s->first;
      at += 1 + s->second;
    }
    if (at < bounds.size()) {
      return std::unexpected(faire_error(text::format(
          "unexpected tokens after the FAIRE bounds: {}", optional_debug_text(&bounds[at]))));
    }
    if (step == 0.0) return std::unexpected(faire_error("FAIRE step must be non-zero"));
    auto close = blocks_.find_block_close(*open, end);
    if (!close) return std::unexpected(close.error());

    const double q = (hi->first - *lo + step) / step;
    double n = std::round(q);
    if (std::fabs(q - n) > std::max(std::fabs(q), 1.0) * 1e-9) n = std::floor(q);
    std::uint64_t count = 0;
    if (std::isfinite(n) && n >= 1.0) count = static_cast<std::uint64_t>(round_to_int64(n));
    if (count > state_.options.limits.faire_iterations) {
      return std::unexpected(faire_error(text::format("FAIRE would run {} iterations (limit {})",
                                                      count, state_.options.limits.faire_iterations)));
    }
    frames_[frame].pos = position(*close + 1);
    return start_loop(body(Frame::Kind::Faire, *open + 1, *close),
                      {.var = std::string(var->text()), .lo = *lo, .step = step, .count = count});
  }

  std::expected<Signal, ParseErrorKind> start_loop(Frame loop_body, Loop loop) {
    if (loop.count == 0) return Signal::Normal;
    frames_.push_back(loop_body);
    loops_.push_back(std::move(loop));
    if (auto ok = begin_iteration(frames_.back()); !ok) return std::unexpected(ok.error());
    return Signal::Normal;
  }

  /// Sets the variable of the innermost loop (whose frame is `body`) for its next iteration
  /// and rewinds its body.
  std::expected<void, ParseErrorKind> begin_iteration(Frame& body) {
    Loop& loop = loops_.back();
    const double value = body.kind == Frame::Kind::Pour
                             ? loop.values[loop.next]
                             : loop.lo + static_cast<double>(loop.next) * loop.step;
    ++loop.next;
    body.pos = body.begin;
    if (auto ok = state_.env.set_scalar(loop.var, value); !ok) return std::unexpected(ok.error());
    mark_unresolved(state_, loop.var, std::nullopt);
    return {};
  }

  /// Leaves the top frame, and its loop when it is a loop body.
  void pop_frame() {
    if (is_loop(frames_.back())) loops_.pop_back();
    frames_.pop_back();
  }

  /// The top frame's body has ended normally: next iteration, or back to the parent.
  std::expected<void, RunStop> end_of_body() {
    Frame& f = frames_.back();
    if (is_loop(f) && loops_.back().next < loops_.back().count) {
      if (auto ok = count_step(); !ok) return ok;
      if (auto ok = begin_iteration(f); !ok) return std::unexpected(ok.error());
      return {};
    }
    pop_frame();
    return {};
  }

  /// PASSER or BRISER: leaves the branches up to the innermost loop, which goes on with its
  /// next iteration (PASSER) or ends (BRISER); with no loop the walk of the deck ends.
  void unwind(Signal signal) {
    while (!frames_.empty() && frames_.back().kind == Frame::Kind::Branch) frames_.pop_back();
    if (frames_.empty()) return;
    Frame& f = frames_.back();
    if (f.kind == Frame::Kind::Top) {
      frames_.clear();
      loops_.clear();
      return;
    }
    if (signal == Signal::Briser) pop_frame();
    else f.pos = f.end;
  }

  BuilderState& state_;
  Toks toks_;
  BlockIndex blocks_;
  std::vector<Frame> frames_;
  std::vector<Loop> loops_;
};

}  // namespace

BlockIndex::BlockIndex(Toks toks) {
  std::size_t blocks = 0;
  for (const Token& t : toks.tokens()) blocks += t.is(TokenKind::BlockOpen) ? 1 : 0;
  opens_.reserve(blocks);
  closes_.assign(blocks, kNoBlock);
  // Indexes into `opens_` of the blocks still open.
  std::vector<std::uint32_t> open;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].is(TokenKind::BlockOpen)) {
      open.push_back(static_cast<std::uint32_t>(opens_.size()));
      opens_.push_back(static_cast<std::uint32_t>(i));
      depth_ = std::max(depth_, open.size());
    } else if (toks[i].is(TokenKind::BlockClose) && !open.empty()) {
      closes_[open.back()] = static_cast<std::uint32_t>(i);
      open.pop_back();
    }
  }
}

std::expected<std::size_t, ParseErrorKind> BlockIndex::find_block_open(std::size_t start,
                                                                       std::size_t end) const {
  const auto o = std::lower_bound(opens_.begin(), opens_.end(), start);
  if (o == opens_.end() || *o >= end) return std::unexpected(control_error("expected a `<<` block"));
  return *o;
}

std::expected<std::size_t, ParseErrorKind> BlockIndex::find_block_close(std::size_t open,
                                                                        std::size_t end) const {
  const auto o = std::lower_bound(opens_.begin(), opens_.end(), open);
  const std::uint32_t c = closes_[static_cast<std::size_t>(o - opens_.begin())];
  if (c == kNoBlock || c >= end) return std::unexpected(control_error("unbalanced `<<` / `>>`"));
  return c;
}

ParseErrorKind faire_error(std::string detail) {
  return ParseErrorKind::malformed("faire", std::move(detail));
}

std::expected<void, RunStop> execute_statements(BuilderState& state, Toks deck) {
  return Executor(state, deck).run();
}

}  // namespace ksn::st1
