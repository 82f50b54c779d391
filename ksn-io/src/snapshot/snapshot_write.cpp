// The snapshot writer: refusals first (non-finite numbers, unrepresentable supports), then
// the 24 members in one pass through the shared pretty writer.
#include <algorithm>
#include <cmath>
#include <span>
#include <variant>

#include "ksn/io/snapshot.hpp"
#include "ksn/io/text_file.hpp"
#include "ksn/text/format.hpp"

namespace ksn::io {

namespace {

using analysis::CaseState;
using analysis::PhasingSnapshot;

// True when no value is NaN or infinite; an empty span passes. The overloads below build on this
// one: each gathers its record's numbers into spans or temporary arrays and stops at the first bad
// one, so snapshot_to_json can refuse a snapshot before write_document, which has no way to report
// a failure, starts. A numeric field added to a record has to be added both to its check here and
// to the function that writes it.
bool finite(std::span<const double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Covers the case's vectors, then each bar and each term inside it. Ids and flags are integers or
// booleans and need no check.
bool finite(const CaseState& state) {
  if (!finite(state.u_full) || !finite(state.reactions)) return false;
  for (const auto& b : state.bar_forces) {
    if (!finite(b.f_local) || !finite(b.d_local) || !finite(b.span_load)) return false;
    // The temporary array lives until the end of the full expression, so the span made from it
    // stays valid during the call.
    if (!finite(std::array{b.length, b.eiy, b.eiz, b.ea, b.gasy, b.gasz})) return false;
    // All channels are checked, including the moment channels that write_case_state may leave out.
    for (const analysis::SpanTerm& t : b.span_terms) {
      if (!finite(std::array{t.a, t.b})) return false;
      for (const auto& channel : t.c)
        if (!finite(channel)) return false;
    }
  }
  return true;
}

// The pretension law's lg1 and alpha are checked whatever its shape, although write_losses puts
// 0.0 in their place for laws other than the bilinear one. A NaN left there still refuses the
// snapshot.
bool finite(const analysis::TendonLosses& l) {
  if (!finite(std::array{l.p0, l.mu, l.alpha, l.k, l.s, l.delta, l.ep, l.ap, l.sigma_pi, l.fpk}))
    return false;
  // Without a pretension record there are no further numbers to look at.
  if (!l.pretension) return true;
  const auto& p = *l.pretension;
  return finite(std::array{p.law.lg1, p.law.alpha, p.l_bt, p.origin_offset, p.extremity_offset});
}

/// Every number the document carries; JSON has no text for the others.
bool finite(const PhasingSnapshot& s) {
  if (!finite(std::array{s.t0_start, s.date, s.shr_prev})) return false;
  for (const auto& [bar, t0] : s.bar_t0)
    if (!std::isfinite(t0)) return false;
  for (const auto& t : s.live_tendons) {
    if (!finite(std::array{t.e_start, t.e_mid, t.e_end, t.force, t.t0, t.manual_loss_credit}))
      return false;
    if (!finite(t.losses)) return false;
  }
  // The running state and the three ledgers go through the same check as the labelled states
  // below, since write_case_state writes them all.
  if (!finite(s.acc) || !finite(s.ledger_g) || !finite(s.ledger_po) || !finite(s.ledger_dp))
    return false;
  for (const auto& [label, state] : s.etats)
    if (!finite(state)) return false;
  for (const auto& p : s.placements)
    if (!finite(p.offset)) return false;
  for (const auto& st : s.section_stages)
    if (!std::isfinite(st.date) || !finite(st.locked_f_local) || !finite(st.locked_d_local))
      return false;
  for (const auto& [cable, l0] : s.active_cables)
    if (!std::isfinite(l0)) return false;
  return true;
}

// Writes a key and an array, calling `each` once per item in the range's own order. The callback
// has to write the item's complete value, brackets included. An empty range still writes its key
// with an empty array, so a member is absent only where the caller skips the call.
template <class Range, class Each>
void list(JsonWriter& out, std::string_view name, const Range& items, Each&& each) {
  out.key(name);
  out.begin_array();
  for (const auto& item : items) each(item);
  out.end_array();
}

// The values go out bare, so a reader knows each one only by its position; reordering a source
// array changes the meaning of the text.
void numbers(JsonWriter& out, std::string_view name, std::span<const double> values) {
  out.key(name);
  out.begin_array();
  for (double v : values) out.number(v);
  out.end_array();
}

void number(JsonWriter& out, std::string_view name, double value) {
  out.key(name);
  out.number(value);
}

// The parameter is signed 64-bit, so a narrower id widens without loss, while an unsigned value of
// 2^63 or more would come out negative. The fingerprints therefore call unsigned_integer directly.
void integer(JsonWriter& out, std::string_view name, std::int64_t value) {
  out.key(name);
  out.integer(value);
}

void boolean(JsonWriter& out, std::string_view name, bool value) {
  out.key(name);
  out.boolean(value);
}

void word(JsonWriter& out, std::string_view name, std::string_view value) {
  out.key(name);
  out.string(value);
}

// Writes one case as an object, without a key: the caller writes the key first, or calls this
// where a value is expected. The running state, the labelled states and the ledgers share it, so a
// change here changes all of them in the text.
void write_case_state(JsonWriter& out, const CaseState& state) {
  out.begin_object();
  // The 64 bits are kept: the synthesised all-ones case id is written -1.
  integer(out, "case_id", static_cast<std::int64_t>(state.case_id));
  numbers(out, "u_full", state.u_full);
  numbers(out, "reactions", state.reactions);
  list(out, "bar_forces", state.bar_forces, [&](const analysis::BarState& b) {
    out.begin_object();
    integer(out, "bar", b.bar);
    number(out, "length", b.length);
    numbers(out, "f_local", b.f_local);
    numbers(out, "d_local", b.d_local);
    number(out, "eiy", b.eiy);
    number(out, "eiz", b.eiz);
    number(out, "gasy", b.gasy);
    number(out, "gasz", b.gasz);
    out.key("span_load");
    out.begin_array();
    // The nine values are stored flat, row after row, and written as three arrays of three: row 1,
    // column 2 is element 1 * 3 + 2 = 5.
    for (std::size_t row = 0; row < 3; ++row) {
      out.begin_array();
      for (std::size_t i = 0; i < 3; ++i) out.number(b.span_load[row * 3 + i]);
      out.end_array();
    }
    out.end_array();
    // Left out at their defaults (0 and none), so a state without loads inside its bars
    // writes the text it always did.
    if (b.ea != 0.0) number(out, "ea", b.ea);
    if (!b.span_terms.empty()) {
      list(out, "span_terms", b.span_terms, [&](const analysis::SpanTerm& t) {
        out.begin_object();
        boolean(out, "point", t.point);
        number(out, "a", t.a);
        number(out, "b", t.b);
        // A term without moments writes the channels up to the torque only, as before the
        // moment channels came.
        const bool moments = std::ranges::any_of(
            std::span(t.c).subspan(static_cast<std::size_t>(analysis::SpanChannel::My)),
            [](const auto& channel) { return std::ranges::any_of(channel, [](double v) { return v != 0.0; }); });
        // The choice is made for each term on its own. One nonzero value from My onwards writes
        // all the channels, zeros included; otherwise only those before My go out. Channels are
        // told apart by position, so this relies on the moments standing last in SpanChannel, with
        // My the first of them.
        const std::size_t n = moments ? analysis::kSpanChannels : static_cast<std::size_t>(analysis::SpanChannel::My);
        list(out, "c", std::span(t.c).first(n), [&](const std::array<double, analysis::kSpanPowers>& channel) {
          out.begin_array();
          for (double v : channel) out.number(v);
          out.end_array();
        });
        out.end_object();
      });
    }
    out.end_object();
  });
  boolean(out, "non_superposable", state.non_superposable);
  out.end_object();
}

// These words are part of the document's text, so renaming one changes the format. There is no
// default label, which lets a compiler warn when an enumerator is added; a value outside the cases
// falls through to an empty word.
std::string_view relaxation_word(model::RelaxationClass c) {
  switch (c) {
    case model::RelaxationClass::Class1: return "class1_ordinary";
    case model::RelaxationClass::Class2: return "class2_low_relaxation";
    case model::RelaxationClass::Class3: return "class3_bars";
  }
  return {};
}

// Built like relaxation_word: the words belong to the format, and a shape outside the cases gives
// an empty word.
std::string_view law_word(model::BondShape shape) {
  switch (shape) {
    case model::BondShape::Lineaire: return "lineaire";
    case model::BondShape::Parabol: return "parabol";
    case model::BondShape::Bilineaire: return "bilineaire";
  }
  return {};
}

void write_losses(JsonWriter& out, const analysis::TendonLosses& l) {
  out.begin_object();
  number(out, "p0", l.p0);
  number(out, "mu", l.mu);
  number(out, "alpha", l.alpha);
  number(out, "k", l.k);
  number(out, "s", l.s);
  number(out, "delta", l.delta);
  number(out, "ep", l.ep);
  number(out, "ap", l.ap);
  out.key("relaxation");
  // The key is already written, so an absent class has to give null; skipping the value would
  // leave a key with nothing after it.
  if (l.relaxation) out.string(relaxation_word(*l.relaxation));
  else out.null();
  number(out, "sigma_pi", l.sigma_pi);
  number(out, "fpk", l.fpk);
  boolean(out, "bonded", l.bonded);
  // The one member ever left out: a post-tensioned tendon has no bond.
  if (l.pretension) {
    const auto& p = *l.pretension;
    // Only the bilinear law writes its own lg1 and alpha. The other shapes write 0.0 for both, so
    // values left in those fields do not alter the text.
    const bool bilinear = p.law.shape == model::BondShape::Bilineaire;
    out.key("pretension");
    out.begin_object();
    // Any state other than Transferred is written as on_bench, so a further BenchState would need
    // its own word here.
    word(out, "state", p.state == model::BenchState::Transferred ? "transferred" : "on_bench");
    word(out, "law", law_word(p.law.shape));
    number(out, "lg1", bilinear ? p.law.lg1 : 0.0);
    number(out, "alpha", bilinear ? p.law.alpha : 0.0);
    number(out, "l_bt", p.l_bt);
    boolean(out, "origin_transfer", p.origin_transfer);
    number(out, "origin_offset", p.origin_offset);
    boolean(out, "extremity_transfer", p.extremity_transfer);
    number(out, "extremity_offset", p.extremity_offset);
    out.end_object();
  }
  out.end_object();
}

// The size of the text, estimated from above so that a large document is written into one
// buffer and never copied as it grows: each number on its own line at most eight levels deep
// (16 spaces, separator, the widest number text), each small record at a generous size.
constexpr std::size_t kNumberLine = 16 + 2 + 24;

std::size_t text_size_hint(std::string_view word) { return 64 + 6 * word.size(); }

std::size_t text_size_hint(const CaseState& state) {
  // The length, 12 values for each of the two local vectors, the five stiffnesses (eiy, eiz, gasy,
  // gasz, ea) and the nine of span_load: 39 numbers. At 42 bytes a line that is 1638, and 2038
  // with the record's 400.
  constexpr std::size_t kBarNumbers = 1 + 12 + 12 + 5 + 9;
  // A bar record's keys, its id and its brackets; an in-span term's, and its numbers.
  constexpr std::size_t kBarRecord = 400;
  // The 2 stands for a and b. Every channel is counted, even when the moments will be left out,
  // which keeps the estimate on the high side.
  constexpr std::size_t kTerm = 256 + (2 + analysis::kSpanPowers * analysis::kSpanChannels) * kNumberLine;
  std::size_t terms = 0;
  // Summed over the bars because each may hold a different number of terms, including none.
  for (const auto& b : state.bar_forces) terms += b.span_terms.size();
  return 512 + kNumberLine * (state.u_full.size() + state.reactions.size()) +
         state.bar_forces.size() * (kBarRecord + kBarNumbers * kNumberLine) + terms * kTerm;
}

// The result is only handed to JsonWriter::reserve and sets no limit on the text. A member added
// to write_document should be counted here too, or the estimate may fall below the real size.
std::size_t text_size_hint(const PhasingSnapshot& s) {
  std::size_t bytes = 4096 + text_size_hint(s.label);
  // Pointers are listed because an initializer list of the states themselves would copy all four.
  for (const CaseState* c : {&s.acc, &s.ledger_g, &s.ledger_po, &s.ledger_dp}) bytes += text_size_hint(*c);
  for (const auto& [label, state] : s.etats) bytes += text_size_hint(state) + text_size_hint(label);
  if (s.ledger_invalidated_by) bytes += text_size_hint(*s.ledger_invalidated_by);
  bytes += 32 * (s.active_bars.size() + s.active_supports.size());
  bytes += 128 * (s.bar_t0.size() + s.hinges.size() + s.section_overrides.size() + s.active_cables.size());
  bytes += 512 * (s.support_overrides.size() + s.placements.size());
  // 24 numbers are the two locked vectors at 12 each, so a stage counts 256 + 24 * 42 = 1264
  // bytes.
  bytes += (256 + 24 * kNumberLine) * s.section_stages.size();
  bytes += 2048 * s.live_tendons.size();
  return bytes;
}

// Writes the members in a fixed order, each from one field of the snapshot. It expects the checks
// in snapshot_to_json to have passed: it returns nothing and drops what the schema has no member
// for.
void write_document(JsonWriter& out, const PhasingSnapshot& s, const Provenance& provenance) {
  out.begin_object();
  write_schema_version_field(out, kSnapshotSchemaVersion);
  write_provenance_field(out, provenance);
  word(out, "label", s.label);
  out.key("model_fingerprint");
  // Written as unsigned, so a fingerprint with its top bit set keeps its value instead of turning
  // negative.
  out.unsigned_integer(s.model_fingerprint);
  out.key("concrete_fingerprint");
  out.unsigned_integer(s.concrete_fingerprint);
  number(out, "t0_start", s.t0_start);
  number(out, "date", s.date);
  number(out, "shr_prev", s.shr_prev);
  list(out, "active_bars", s.active_bars, [&](model::Id id) { out.integer(id); });
  list(out, "active_supports", s.active_supports, [&](model::Id id) { out.integer(id); });
  list(out, "bar_t0", s.bar_t0, [&](const std::pair<model::Id, double>& c) {
    out.begin_object();
    integer(out, "bar", c.first);
    number(out, "t0", c.second);
    out.end_object();
  });
  list(out, "live_tendons", s.live_tendons, [&](const analysis::LiveTendon& t) {
    out.begin_object();
    integer(out, "bar", t.bar);
    number(out, "e_start", t.e_start);
    number(out, "e_mid", t.e_mid);
    number(out, "e_end", t.e_end);
    number(out, "force", t.force);
    out.key("losses");
    write_losses(out, t.losses);
    number(out, "t0", t.t0);
    number(out, "manual_loss_credit", t.manual_loss_credit);
    out.end_object();
  });
  list(out, "hinges", s.hinges, [&](const analysis::HingeRecord& h) {
    out.begin_object();
    integer(out, "bar", h.bar);
    // Anything but Origin is written as extremity.
    word(out, "end", h.end == analysis::BarEnd::Origin ? "origin" : "extremity");
    boolean(out, "ry", h.ry);
    boolean(out, "rz", h.rz);
    boolean(out, "closed", h.closed);
    out.end_object();
  });
  out.key("acc");
  write_case_state(out, s.acc);
  // An array of label and state objects, not one object keyed by label, so the order of the states
  // is kept and two equal labels would both be written.
  list(out, "etats", s.etats, [&](const std::pair<std::string, CaseState>& e) {
    out.begin_object();
    word(out, "label", e.first);
    out.key("state");
    write_case_state(out, e.second);
    out.end_object();
  });
  // Only the node and the blocked directions are written. The support's kind and rot_alpha have no
  // member, which is why snapshot_to_json first refuses supports that are not Rigid or that carry
  // a rotation.
  list(out, "support_overrides", s.support_overrides, [&](const model::Support& sup) {
    out.begin_object();
    integer(out, "node", sup.node);
    out.key("blocked");
    out.begin_array();
    for (bool b : sup.blocked) out.boolean(b);
    out.end_array();
    out.end_object();
  });
  // A save point always holds its three ledgers.
  out.key("ledger_g");
  write_case_state(out, s.ledger_g);
  out.key("ledger_po");
  write_case_state(out, s.ledger_po);
  out.key("ledger_dp");
  write_case_state(out, s.ledger_dp);
  out.key("ledger_invalidated_by");
  if (s.ledger_invalidated_by) out.string(*s.ledger_invalidated_by);
  else out.null();
  list(out, "placements", s.placements, [&](const analysis::Placement& p) {
    out.begin_object();
    integer(out, "node", p.node);
    word(out, "mode", p.mode == analysis::PlacementMode::Rel ? "rel" : "abs");
    word(out, "rule",
         p.rule == analysis::RepercussionRule::RigidLever ? "rigid_lever" : "pcp_compat_plain_copy");
    numbers(out, "offset", p.offset);
    out.key("from");
    // Tests whether a value is present, not what it is: an id of 0 is written as 0, and null means
    // there is none.
    if (p.from) out.integer(*p.from);
    else out.null();
    out.end_object();
  });
  list(out, "section_overrides", s.section_overrides, [&](const std::pair<model::Id, model::Id>& o) {
    out.begin_object();
    integer(out, "bar", o.first);
    integer(out, "section", o.second);
    out.end_object();
  });
  list(out, "section_stages", s.section_stages, [&](const analysis::SectionStage& st) {
    out.begin_object();
    integer(out, "bar", st.bar);
    integer(out, "old_section", st.old_section);
    integer(out, "new_section", st.new_section);
    number(out, "date", st.date);
    numbers(out, "locked_f_local", st.locked_f_local);
    numbers(out, "locked_d_local", st.locked_d_local);
    out.end_object();
  });
  list(out, "active_cables", s.active_cables, [&](const std::pair<model::Id, double>& c) {
    out.begin_object();
    integer(out, "cable", c.first);
    number(out, "l0", c.second);
    out.end_object();
  });
  out.end_object();
}

}  // namespace

// Both checks run before the writer exists, so a refused snapshot yields an error and no partial
// text. The non-finite check comes first, and its message is the one returned when both would
// fail.
std::expected<std::string, IoError> snapshot_to_json(const PhasingSnapshot& snapshot,
                                                     const Provenance& provenance) {
  if (!finite(snapshot))
    return std::unexpected(IoError::model(
        "snapshot contains a non-finite value (NaN/Inf) — JSON cannot carry it losslessly, and a "
        "non-finite phasing state is not resumable"));
  // Stops at the first override that cannot be represented, so the message names that node even if
  // others follow.
  for (const model::Support& s : snapshot.support_overrides) {
    if (!std::holds_alternative<model::Rigid>(s.kind) || s.rot_alpha)
      return std::unexpected(IoError::model(
          text::format("snapshot support override on node {} is not an axis-aligned Rigid "
                       "support — the v2 snapshot schema cannot represent it",
                       s.node)));
  }
  JsonWriter out;
  // Has to come before the first write, since its purpose is to spare the buffer from growing
  // while the document is written.
  out.reserve(text_size_hint(snapshot));
  write_document(out, snapshot, provenance);
  return out.take();
}

// The whole text is built in memory before the file system is touched, so a refused snapshot
// leaves a file already at `path` as it was. write_file_atomically then writes a temporary and
// renames it over the target, so a failed write does not leave half a document there either.
std::expected<void, IoError> write_snapshot(const std::string& path,
                                            const PhasingSnapshot& snapshot,
                                            const Provenance& provenance) {
  auto text = snapshot_to_json(snapshot, provenance);
  if (!text) return std::unexpected(text.error());
  return write_file_atomically(path, *text);
}

}  // namespace ksn::io
