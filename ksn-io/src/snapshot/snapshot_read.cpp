// The snapshot reader: one pass from the text into the document record, its sub-records in
// object or array form, then the validation into a save point.
#include <algorithm>

#include "ksn/io/json.hpp"
#include "ksn/io/snapshot.hpp"
#include "ksn/io/snapshot_dto.hpp"
#include "ksn/io/text_file.hpp"
#include "ksn/text/format.hpp"

namespace ksn::io {

namespace {

using Status = std::expected<void, JsonError>;
using analysis::CaseState;

// The record readers, declared first so the list, optional and record templates find them.
Status take(JsonReader& in, analysis::SpanTerm& t);
Status take(JsonReader& in, analysis::BarState& b);
Status take(JsonReader& in, CaseState& s);
Status take(JsonReader& in, PretensionBondDto& b);
Status take(JsonReader& in, TendonLossesDto& l);
Status take(JsonReader& in, LiveTendonDto& t);
Status take(JsonReader& in, PhaseHingeDto& h);
Status take(JsonReader& in, SupportOverrideDto& o);
Status take(JsonReader& in, PlacementDto& p);
Status take(JsonReader& in, analysis::SectionStage& s);

// Value readers storing into a target; each returns the reader's refusal unchanged.
Status take(JsonReader& in, double& x) {
  auto v = in.read_f64();
  if (!v) return std::unexpected(v.error());
  x = *v;
  return {};
}
Status take(JsonReader& in, std::int64_t& x) {
  auto v = in.read_i64();
  if (!v) return std::unexpected(v.error());
  x = *v;
  return {};
}
Status take(JsonReader& in, bool& x) {
  auto v = in.read_bool();
  if (!v) return std::unexpected(v.error());
  x = *v;
  return {};
}
Status take(JsonReader& in, std::string& x) {
  auto v = in.read_string();
  if (!v) return std::unexpected(v.error());
  x = std::move(*v);
  return {};
}
/// "an array of length {N}", spelled at compile time: the arrays are read once per bar.
template <std::size_t N>
struct ArrayOfLength {
  static constexpr std::string_view prefix = "an array of length ";
  static constexpr std::size_t digits = N < 10 ? 1 : N < 100 ? 2 : N < 1000 ? 3 : 4;
  static constexpr auto chars = [] {
    std::array<char, prefix.size() + digits> t{};
    std::size_t i = 0;
    for (const char c : prefix) t[i++] = c;
    for (std::size_t k = 0, n = N; k < digits; ++k, n /= 10) t[t.size() - 1 - k] = static_cast<char>('0' + n % 10);
    return t;
  }();
  static constexpr std::string_view text{chars.data(), chars.size()};
};

template <std::size_t N>
Status take(JsonReader& in, std::array<double, N>& x) {
  static_assert(N < 10000);
  return in.read_f64_array(x, ArrayOfLength<N>::text);
}
Status take(JsonReader& in, std::vector<double>& list) { return in.read_f64_list(list); }
/// Each element is read in place: a refused one ends the whole read anyway.
template <class T>
Status take(JsonReader& in, std::vector<T>& list) {
  return in.read_list([&](JsonReader& r) -> Status { return take(r, list.emplace_back()); });
}
/// Null, or a value read by `take`.
template <class T>
Status take(JsonReader& in, std::optional<T>& x) {
  auto null = in.read_null();
  if (!null) return std::unexpected(null.error());
  if (*null) {
    x.reset();
    return {};
  }
  T value{};
  if (auto s = take(in, value); !s) return s;
  x = std::move(value);
  return {};
}

/// Reads a record whose fields are the given targets, in record order.
template <class... T>
Status record(JsonReader& in, const JsonRecord& shape, T&... targets) {
  return in.read_record(shape, [&](JsonReader& r, std::size_t i) -> Status {
    Status result;
    std::size_t k = 0;
    ((k++ == i ? (void)(result = take(r, targets)) : (void)0), ...);
    return result;
  });
}

/// The span-term channels of a state written before the moment channels: up to `Tx`.
constexpr std::size_t kChannelsBeforeMoments = static_cast<std::size_t>(analysis::SpanChannel::Tx) + 1;

Status take(JsonReader& in, analysis::SpanTerm& t) {
  static constexpr JsonField fields[] = {{"point"}, {"a"}, {"b"}, {"c"}};
  static constexpr JsonRecord shape{"SpanTermDto", fields};
  return in.read_record(shape, [&](JsonReader& r, std::size_t i) -> Status {
    switch (i) {
      case 0: return take(r, t.point);
      case 1: return take(r, t.a);
      case 2: return take(r, t.b);
      default: {
        // Terms written before the moment channels hold the channels up to the torque.
        std::size_t n = 0;
        auto read = r.read_list([&](JsonReader& q) -> Status {
          if (n++ < analysis::kSpanChannels) return take(q, t.c[n - 1]);
          return q.skip_value();
        });
        if (!read) return read;
        if (n != kChannelsBeforeMoments && n != analysis::kSpanChannels) {
          return std::unexpected(r.error(text::format("invalid length {}, expected an array of length {} or {}", n,
                                                      kChannelsBeforeMoments, analysis::kSpanChannels)));
        }
        return {};
      }
    }
  });
}

// The members after `span_load` came later: a document without them reads with no axial
// rigidity and no in-span terms, as its states held.
Status take(JsonReader& in, analysis::BarState& b) {
  static constexpr JsonField fields[] = {{"bar"},  {"length"}, {"f_local"},   {"d_local"},
                                         {"eiy"},  {"eiz"},    {"gasy"},      {"gasz"},
                                         {"span_load"}, {"ea", false}, {"span_terms", false}};
  static constexpr JsonRecord shape{"BarStateDto", fields};
  std::array<double, 3> rows[3];
  auto span_rows = [&](JsonReader& r) {
    return r.read_fixed_array(3, "an array of length 3",
                              [&](JsonReader& q, std::size_t i) { return take(q, rows[i]); });
  };
  return in.read_record(shape, [&](JsonReader& r, std::size_t i) -> Status {
    switch (i) {
      case 0: return take(r, b.bar);
      case 1: return take(r, b.length);
      case 2: return take(r, b.f_local);
      case 3: return take(r, b.d_local);
      case 4: return take(r, b.eiy);
      case 5: return take(r, b.eiz);
      case 6: return take(r, b.gasy);
      case 7: return take(r, b.gasz);
      case 8:
        if (auto s = span_rows(r); !s) return s;
        for (std::size_t row = 0; row < 3; ++row)
          for (std::size_t c = 0; c < 3; ++c) b.span_load[row * 3 + c] = rows[row][c];
        return {};
      case 9: return take(r, b.ea);
      default: return take(r, b.span_terms);
    }
  });
}

// The shortest texts of a list element: a digit and its comma; a bar state in array form,
// `[0,0,[0,...],[0,...],0,0,0,0,[[0,0,0],[0,0,0],[0,0,0]]],`.
constexpr std::size_t kMinNumberBytes = 2;
constexpr std::size_t kMinBarStateBytes = 92;

Status take(JsonReader& in, CaseState& s) {
  static constexpr JsonField fields[] = {
      {"case_id"}, {"u_full"}, {"reactions"}, {"bar_forces"}, {"non_superposable"}};
  static constexpr JsonRecord shape{"CaseStateDto", fields};
  std::int64_t id = 0;
  auto read = in.read_record(shape, [&](JsonReader& r, std::size_t i) -> Status {
    switch (i) {
      case 0: return take(r, id);
      case 1: return take(r, s.u_full);
      // Read after the displacements, the lists sized by them get their room at once: one
      // reaction per displacement, about one bar per node. The room never exceeds what the
      // displacements hold, nor what the text left can fill.
      case 2:
        s.reactions.reserve(std::min(s.u_full.size(), r.remaining() / kMinNumberBytes));
        return take(r, s.reactions);
      case 3:
        s.bar_forces.reserve(std::min(s.u_full.size() / 6, r.remaining() / kMinBarStateBytes));
        return take(r, s.bar_forces);
      default: return take(r, s.non_superposable);
    }
  });
  // The 64 bits are kept: -1 is the synthesised all-ones case id.
  s.case_id = static_cast<std::uint64_t>(id);
  return read;
}

Status take(JsonReader& in, PretensionBondDto& b) {
  static constexpr JsonField fields[] = {
      {"state"}, {"law"}, {"lg1", false}, {"alpha", false}, {"l_bt"}, {"origin_transfer"},
      {"origin_offset", false}, {"extremity_transfer"}, {"extremity_offset", false}};
  static constexpr JsonRecord shape{"PretensionBondDto", fields};
  return record(in, shape, b.state, b.law, b.lg1, b.alpha, b.l_bt, b.origin_transfer,
                b.origin_offset, b.extremity_transfer, b.extremity_offset);
}

Status take(JsonReader& in, TendonLossesDto& l) {
  static constexpr JsonField fields[] = {
      {"p0"}, {"mu"},         {"alpha"},           {"k"},   {"s"},
      {"delta"}, {"ep"},      {"ap"},              {"relaxation", false, true},
      {"sigma_pi"}, {"fpk"},  {"bonded", false},   {"pretension", false}};
  static constexpr JsonRecord shape{"TendonLossesDto", fields};
  return record(in, shape, l.p0, l.mu, l.alpha, l.k, l.s, l.delta, l.ep, l.ap, l.relaxation,
                l.sigma_pi, l.fpk, l.bonded, l.pretension);
}

Status take(JsonReader& in, LiveTendonDto& t) {
  static constexpr JsonField fields[] = {{"bar"},    {"e_start"}, {"e_mid"}, {"e_end"},
                                         {"force"},  {"losses"},  {"t0"},
                                         {"manual_loss_credit", false}};
  static constexpr JsonRecord shape{"LiveTendonDto", fields};
  return record(in, shape, t.bar, t.e_start, t.e_mid, t.e_end, t.force, t.losses, t.t0,
                t.manual_loss_credit);
}

Status take(JsonReader& in, PhaseHingeDto& h) {
  static constexpr JsonField fields[] = {{"bar"}, {"end"}, {"ry"}, {"rz"}, {"closed"}};
  static constexpr JsonRecord shape{"PhaseHingeDto", fields};
  return record(in, shape, h.bar, h.end, h.ry, h.rz, h.closed);
}

Status take(JsonReader& in, SupportOverrideDto& o) {
  static constexpr JsonField fields[] = {{"node"}, {"blocked"}};
  static constexpr JsonRecord shape{"SupportOverrideDto", fields};
  return in.read_record(shape, [&](JsonReader& r, std::size_t i) -> Status {
    if (i == 0) return take(r, o.node);
    auto flags = read_six_flags(r);
    if (!flags) return std::unexpected(flags.error());
    o.blocked = *flags;
    return {};
  });
}

Status take(JsonReader& in, PlacementDto& p) {
  static constexpr JsonField fields[] = {{"node"}, {"mode"}, {"rule"}, {"offset"}, {"from", false, true}};
  static constexpr JsonRecord shape{"PlacementDto", fields};
  return in.read_record(shape, [&](JsonReader& r, std::size_t i) -> Status {
    switch (i) {
      case 0: return take(r, p.node);
      case 1: return take(r, p.mode);
      case 2: return take(r, p.rule);
      case 3: {
        auto v = read_six_values(r);
        if (!v) return std::unexpected(v.error());
        p.offset = *v;
        return {};
      }
      default: return take(r, p.from);
    }
  });
}

Status take(JsonReader& in, std::pair<std::int64_t, double>& p, std::string_view name,
            std::string_view second) {
  const JsonField fields[] = {{name == "BarClockDto" ? "bar" : "cable"}, {second}};
  const JsonRecord shape{name, fields};
  return record(in, shape, p.first, p.second);
}

Status take(JsonReader& in, analysis::SectionStage& s) {
  static constexpr JsonField fields[] = {{"bar"},  {"old_section"},    {"new_section"},
                                         {"date"}, {"locked_f_local"}, {"locked_d_local"}};
  static constexpr JsonRecord shape{"SectionStageDto", fields};
  return record(in, shape, s.bar, s.old_section, s.new_section, s.date, s.locked_f_local,
                s.locked_d_local);
}

Status take_pairs(JsonReader& in, std::vector<std::pair<std::int64_t, double>>& list,
                  std::string_view name, std::string_view second) {
  return in.read_list([&](JsonReader& r) -> Status {
    std::pair<std::int64_t, double> item{};
    if (auto s = take(r, item, name, second); !s) return s;
    list.push_back(item);
    return {};
  });
}

Status take_section_overrides(JsonReader& in, std::vector<std::pair<std::int64_t, std::int64_t>>& list) {
  static constexpr JsonField fields[] = {{"bar"}, {"section"}};
  static constexpr JsonRecord shape{"SectionOverrideDto", fields};
  return in.read_list([&](JsonReader& r) -> Status {
    std::pair<std::int64_t, std::int64_t> item{};
    if (auto s = record(r, shape, item.first, item.second); !s) return s;
    list.push_back(item);
    return {};
  });
}

}  // namespace

std::expected<PhasingSnapshotDto, JsonError> read_snapshot_dto(JsonReader& in) {
  static constexpr JsonField fields[] = {
      {"schema_version"},     {"provenance"},        {"label"},
      {"model_fingerprint"},  {"concrete_fingerprint"}, {"t0_start"},
      {"date"},               {"shr_prev"},          {"active_bars"},
      {"active_supports"},    {"bar_t0"},            {"live_tendons"},
      {"hinges", false},      {"acc"},               {"etats"},
      {"support_overrides", false}, {"ledger_g", false}, {"ledger_po", false},
      {"ledger_dp", false},   {"ledger_invalidated_by", false}, {"placements", false},
      {"section_overrides", false}, {"section_stages", false}, {"active_cables", false}};
  static constexpr JsonRecord shape{"PhasingSnapshotDto", fields};
  in.count_skipped_depth();
  PhasingSnapshotDto d;
  auto read = in.read_record(shape, [&](JsonReader& r, std::size_t i) -> Status {
    switch (i) {
      case 0: {
        auto v = r.read_u32();
        if (!v) return std::unexpected(v.error());
        d.schema_version = *v;
        return {};
      }
      case 1: {
        auto p = read_provenance(r);
        if (!p) return std::unexpected(p.error());
        d.provenance = std::move(*p);
        return {};
      }
      case 2: return take(r, d.label);
      case 3:
      case 4: {
        auto v = r.read_u64();
        if (!v) return std::unexpected(v.error());
        (i == 3 ? d.model_fingerprint : d.concrete_fingerprint) = *v;
        return {};
      }
      case 5: return take(r, d.t0_start);
      case 6: return take(r, d.date);
      case 7: return take(r, d.shr_prev);
      case 8: return take(r, d.active_bars);
      case 9: return take(r, d.active_supports);
      case 10: return take_pairs(r, d.bar_t0, "BarClockDto", "t0");
      case 11: return take(r, d.live_tendons);
      case 12: return take(r, d.hinges);
      case 13: return take(r, d.acc);
      case 14: {
        auto etats = read_etat_dto<CaseState>(r, [](JsonReader& q) -> std::expected<CaseState, JsonError> {
          CaseState s;
          if (auto st = take(q, s); !st) return std::unexpected(st.error());
          return s;
        });
        if (!etats) return std::unexpected(etats.error());
        d.etats = std::move(*etats);
        return {};
      }
      case 15: return take(r, d.support_overrides);
      case 16: return take(r, d.ledger_g);
      case 17: return take(r, d.ledger_po);
      case 18: return take(r, d.ledger_dp);
      case 19: return take(r, d.ledger_invalidated_by);
      case 20: return take(r, d.placements);
      case 21: return take_section_overrides(r, d.section_overrides);
      case 22: return take(r, d.section_stages);
      default: return take_pairs(r, d.active_cables, "CableStateDto", "l0");
    }
  });
  if (!read) return std::unexpected(read.error());
  if (auto end = in.finish(); !end) return std::unexpected(end.error());
  return d;
}

std::expected<ReadSnapshot, IoError> snapshot_from_json(std::string_view text) {
  JsonReader in(text);
  auto dto = read_snapshot_dto(in);
  if (!dto) return std::unexpected(to_io_error(dto.error()));
  auto snapshot = std::move(*dto).into_snapshot();
  if (!snapshot) return std::unexpected(IoError::model(snapshot.error()));
  return ReadSnapshot{std::move(*snapshot), std::move(dto->provenance)};
}

std::expected<ReadSnapshot, IoError> read_snapshot(const std::string& path) {
  auto text = read_text_file(path);
  if (!text) return std::unexpected(text.error());
  return snapshot_from_json(*text);
}

}  // namespace ksn::io
