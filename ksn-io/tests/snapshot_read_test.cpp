// The snapshot reader and validation: byte-identical rewrite, the accepted other forms, the
// reader's positioned refusals and the validation's refusals in their order.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "ksn/io/snapshot.hpp"
#include "ksn/io/snapshot_dto.hpp"

namespace {

using ksn::analysis::CaseState;
using ksn::analysis::PhasingSnapshot;
using ksn::io::Provenance;

CaseState state() {
  CaseState s;
  s.case_id = std::numeric_limits<std::uint64_t>::max();
  s.non_superposable = true;
  s.u_full = {0.1, -0.0, 1e-6, 0.0, 0.0, 0.0};
  s.reactions = {0.0, 0.0, 250000.0, 0.0, 0.0, 0.0};
  s.bar_forces.push_back({.bar = 10, .length = 4.0});
  s.bar_forces[0].span_load[5] = 1.5e16;
  return s;
}

PhasingSnapshot snapshot() {
  PhasingSnapshot s;
  s.label = "S";
  s.model_fingerprint = std::numeric_limits<std::uint64_t>::max();
  s.concrete_fingerprint = 7;
  s.date = 28.0;
  s.active_bars = {10, 11};
  s.active_supports = {1};
  s.bar_t0 = {{10, 0.0}};
  ksn::analysis::LiveTendon t{.bar = 10, .force = 1.5e6};
  t.losses.relaxation = ksn::model::RelaxationClass::Class2;
  t.losses.pretension = ksn::model::PretensionBond{
      .law = {.shape = ksn::model::BondShape::Bilineaire, .lg1 = 0.25, .alpha = 0.5}, .l_bt = 0.8};
  s.live_tendons = {t};
  s.hinges = {{.bar = 5, .ry = true, .end = ksn::analysis::BarEnd::Origin},
              {.bar = 5, .end = ksn::analysis::BarEnd::Extremity}};
  s.acc = s.ledger_g = s.ledger_po = s.ledger_dp = state();
  s.etats = {{"E1", state()}};
  s.support_overrides = {{.node = 2, .blocked = {true, true, true, false, false, false}}};
  s.placements = {{.node = 3, .rule = ksn::analysis::RepercussionRule::PcpCompat,
                   .offset = {0.001234, 0, 0, 0, 0, 0}, .from = 1}};
  s.section_overrides = {{10, 2}};
  s.section_stages = {{.bar = 10, .old_section = 1, .new_section = 2, .date = 3.0}};
  s.active_cables = {{4, 12.5}};
  s.ledger_invalidated_by = "Retirer";
  return s;
}

std::string canonical() { return *ksn::io::snapshot_to_json(snapshot(), {"ksn-py 1.2.1", "S"}); }

std::string rewrite(const std::string& text) {
  auto read = ksn::io::snapshot_from_json(text);
  EXPECT_TRUE(read) << read.error().message();
  if (!read) return {};
  return *ksn::io::snapshot_to_json(read->snapshot, read->provenance);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string error_of(const std::string& text) {
  auto read = ksn::io::snapshot_from_json(text);
  return read ? std::string("accepted") : read.error().message();
}

TEST(SnapshotReader, RewritesItsOwnTextByteForByte) {
  const std::string text = canonical();
  EXPECT_EQ(rewrite(text), text);
}

TEST(SnapshotReader, OtherAcceptedFormsRewriteToTheCanonicalText) {
  const std::string text = canonical();
  const std::string other_forms[] = {
      // reordered members, an unknown member holding containers, "1" for "1.0"
      "{\"extra\": {\"a\": [1, {\"b\": null}]}," +
          replaced(text.substr(1), "\"date\": 28.0,", "") .insert(0, "\"date\": 28,"),
      // other whitespace
      replaced(text, "\n  \"label\": \"S\",", "\"label\"  :\t\"S\"  ,\r\n"),
  };
  for (const auto& form : other_forms) EXPECT_EQ(rewrite(form), text);
}

TEST(SnapshotReader, OmittedOptionalMembersReadAsTheirDefaults) {
  PhasingSnapshot bare = snapshot();
  bare.hinges.clear();
  bare.support_overrides.clear();
  bare.placements.clear();
  bare.section_overrides.clear();
  bare.section_stages.clear();
  bare.active_cables.clear();
  bare.ledger_invalidated_by.reset();
  bare.live_tendons[0].losses.relaxation.reset();
  bare.live_tendons[0].losses.pretension->law.shape = ksn::model::BondShape::Lineaire;
  bare.live_tendons[0].manual_loss_credit = 0.0;
  const std::string text = *ksn::io::snapshot_to_json(bare, {"g", "n"});
  std::string omitted = text;
  for (const char* member :
       {"  \"hinges\": [],\n", "  \"support_overrides\": [],\n", "  \"ledger_invalidated_by\": null,\n",
        "  \"placements\": [],\n", "  \"section_overrides\": [],\n", "  \"section_stages\": [],\n",
        "          \"lg1\": 0.0,\n", "          \"alpha\": 0.0,\n", "        \"relaxation\": null,\n",
        "        \"bonded\": true,\n", ",\n      \"manual_loss_credit\": 0.0"})
    omitted = replaced(omitted, member, "");
  omitted = replaced(omitted, ",\n  \"active_cables\": []", "");
  EXPECT_EQ(rewrite(omitted), text);
}

TEST(SnapshotReader, KeepsInSpanTermsAndAxialRigidity) {
  using ksn::analysis::SpanChannel;
  const auto ch = [](SpanChannel c) { return static_cast<std::size_t>(c); };
  PhasingSnapshot s = snapshot();
  ksn::analysis::BarState& bar = s.etats[0].second.bar_forces[0];
  bar.ea = 3.5e9;
  bar.span_terms.push_back({true, 0.25, 0.25, {}});
  bar.span_terms[0].c[ch(SpanChannel::Fz)][0] = -4e5;
  bar.span_terms[0].c[ch(SpanChannel::KyInt)][0] = 1.25e-9;
  bar.span_terms.push_back({false, 0.0, 1.0, {}});
  bar.span_terms[1].c[ch(SpanChannel::Ky)] = {1e-5, -2e-5, 3.0000000000000004e-6};
  const std::string text = *ksn::io::snapshot_to_json(s, {"g", ""});
  EXPECT_NE(text.find("\"ea\": 3500000000.0"), std::string::npos);
  auto read = ksn::io::snapshot_from_json(text);
  ASSERT_TRUE(read) << read.error().message();
  const ksn::analysis::BarState& back = read->snapshot.etats[0].second.bar_forces[0];
  EXPECT_EQ(back.ea, bar.ea);
  ASSERT_EQ(back.span_terms.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.span_terms[i].point, bar.span_terms[i].point);
    EXPECT_EQ(back.span_terms[i].a, bar.span_terms[i].a);
    EXPECT_EQ(back.span_terms[i].b, bar.span_terms[i].b);
    EXPECT_EQ(back.span_terms[i].c, bar.span_terms[i].c);
  }
  EXPECT_EQ(rewrite(text), text);
  // The states without them write neither member, as earlier builds did.
  EXPECT_EQ(canonical().find("\"span_terms\""), std::string::npos);
  EXPECT_EQ(canonical().find("\"ea\""), std::string::npos);
  // A non-finite term cannot be written.
  bar.span_terms[1].c[ch(SpanChannel::Kz)][2] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(ksn::io::snapshot_to_json(s, {"g", ""}).has_value());
}

TEST(SnapshotReader, KeepsEveryDoubleBitForBit) {
  std::mt19937_64 rng(46);
  PhasingSnapshot s = snapshot();
  s.acc.u_full.clear();
  while (s.acc.u_full.size() < 1000000) {
    const double x = std::bit_cast<double>(rng());
    if (std::isfinite(x)) s.acc.u_full.push_back(x);
  }
  auto text = ksn::io::snapshot_to_json(s, {"g", ""});
  auto read = ksn::io::snapshot_from_json(*text);
  ASSERT_TRUE(read) << read.error().message();
  for (std::size_t i = 0; i < s.acc.u_full.size(); ++i)
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read->snapshot.acc.u_full[i]),
              std::bit_cast<std::uint64_t>(s.acc.u_full[i]));
}

TEST(SnapshotReader, RefusesWithPositionedJsonErrors) {
  const std::string text = canonical();
  std::string deep = "{\"x\": ";
  for (int i = 0; i < 128; ++i) deep += "[";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"{}", "JSON error: missing field `schema_version` at line 1 column 2"},
      {"[]", "JSON error: invalid length 0, expected struct PhasingSnapshotDto with 24 elements at line 1 column 2"},
      {replaced(text, "\"label\": \"S\",", "\"label\": \"S\", \"label\": ]"),
       "JSON error: duplicate field `label` at line 7 column 23"},
      {replaced(text, "\"concrete_fingerprint\": 7", "\"concrete_fingerprint\": -1"),
       "JSON error: invalid value: integer `-1`, expected u64 at line 9 column 28"},
      {replaced(text, "\"schema_version\": 2", "\"schema_version\": 4294967296"),
       "JSON error: invalid value: integer `4294967296`, expected u32 at line 2 column 30"},
      {replaced(text, "\"hinges\": [", "\"hinges\": null, \"x\": ["),
       "JSON error: invalid type: null, expected a sequence at line 62 column 16"},
      {replaced(text, "\"reactions\": [\n      0.0", "\"reactions\": [\n      1e999"),
       "JSON error: number out of range at line 89 column 11"},
      {deep, "JSON error: recursion limit exceeded at line 1 column 133"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text.substr(0, 80);
}

/// The array form of a document with its first `n` members; a 25th is one too many.
std::string array_form(std::size_t n, const std::string& tendon = "", const std::string& placement = "",
                       const std::string& bar = "") {
  const std::string acc = "[-1, [], [], [" + bar + "], true]";
  const std::string members[] = {"2", "[\"g\", \"\"]", "\"L\"", "1", "2", "0", "0", "0", "[]", "[]",
                                 "[]", "[" + tendon + "]", "[]", acc, "[]", "[]", acc, acc, acc,
                                 "null", "[" + placement + "]", "[]", "[]", "[]", "1"};
  std::string text = "[";
  for (std::size_t i = 0; i < n; ++i) text += (i ? ", " : "") + members[i];
  return text + "]";
}

/// The message without its position.
std::string message_of(const std::string& text) {
  const std::string e = error_of(text);
  return e.substr(0, e.find(" at line "));
}

TEST(SnapshotReader, ArrayFormsReportTheFirstMissingRequiredPosition) {
  const std::string losses = "[0, 0, 0, 0, 0, 0, 0, 0, null, 0, 0";
  const std::string zeros12 = "[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]";
  const std::string rows = "[[0, 0, 0], [0, 0, 0], [0, 0, 0]]";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {array_form(12), "JSON error: invalid length 13, expected struct PhasingSnapshotDto with 24 elements"},
      {array_form(14), "JSON error: invalid length 14, expected struct PhasingSnapshotDto with 24 elements"},
      {array_form(15),
       "model error: snapshot declares schema version 2 but carries no ledger_g ledger — the "
       "file is corrupted or hand-mangled"},
      {array_form(24), "accepted"},
      {array_form(25), "JSON error: trailing characters"},
      {array_form(24, "", "[1, \"rel\", \"rigid_lever\", [0, 0, 0, 0, 0, 0]]"),
       "JSON error: invalid length 4, expected struct PlacementDto with 5 elements"},
      {array_form(24, "", "[1, \"rel\", \"rigid_lever\", [0, 0, 0, 0, 0, 0], null]"), "accepted"},
      {array_form(24, "[1, 0, 0, 0, 0, " + losses + ", true, [\"on_bench\", \"lineaire\"]], 0]"),
       "JSON error: invalid length 4, expected struct PretensionBondDto with 9 elements"},
      {array_form(24, "[1, 0, 0, 0, 0, " + losses + "]]"),
       "JSON error: invalid length 6, expected struct LiveTendonDto with 8 elements"},
      {array_form(24, "[1, 0, 0, 0, 0, " + losses + "], 0]"), "accepted"},
      {array_form(24, "[1, 0, 0, 0, 0, [0, 0, 0, 0, 0, 0, 0, 0]]"),
       "JSON error: invalid length 8, expected struct TendonLossesDto with 13 elements"},
      // A bar state as earlier documents wrote it, nine members, reads; the axial rigidity and
      // the in-span terms came later and may be left out.
      {array_form(24, "", "", "[1, 2.0, " + zeros12 + ", " + zeros12 + ", 0, 0, 0, 0, " + rows + "]"), "accepted"},
      {array_form(24, "", "", "[1, 2.0, " + zeros12 + ", " + zeros12 + ", 0, 0, 0, 0]"),
       "JSON error: invalid length 8, expected struct BarStateDto with 11 elements"},
      {array_form(24, "", "", "[1, 2.0, " + zeros12 + ", " + zeros12 + ", 0, 0, 0, 0, " + rows + ", 0, [[true, 0.5]]]"),
       "JSON error: invalid length 2, expected struct SpanTermDto with 4 elements"},
      {array_form(24, "", "", "[1, 2.0, " + zeros12 + ", " + zeros12 + ", 0, 0, 0, 0, " + rows +
                                  ", 0, [[true, 0.5, 0.5, [[0, 0, 0, 0]]]]]"),
       "JSON error: invalid length 1, expected an array of length 13 or 15"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(c.text), c.error) << c.text;
}

TEST(SnapshotValidation, RefusesInStepOrder) {
  const std::string text = canonical();
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {replaced(text, "\"schema_version\": 2", "\"schema_version\": 1"),
       "model error: snapshot schema version 1 predates the origin ledgers (schema 2): the "
       "S(G)/S(Po)/S(DeltaP) state cannot be reconstructed from the master accumulator — re-run "
       "the SAUVER under the current build"},
      {replaced(text, "\"schema_version\": 2", "\"schema_version\": 3"),
       "model error: snapshot schema version 3 is newer than supported 2"},
      {replaced(replaced(text, "\"active_bars\": [\n    10,\n    11", "\"active_bars\": [4, 4"),
                "\"end\": \"origin\"", "\"end\": \"Origin\""),
       "model error: snapshot active_bars is not strictly ascending (canonical form violated)"},
      {replaced(text, "\"end\": \"origin\"", "\"end\": \"Origin\""),
       "model error: snapshot: unknown bar end 'Origin' (expected origin / extremity)"},
      {replaced(text, "\"rule\": \"pcp_compat_plain_copy\"", "\"rule\": \"pcp_compat\""),
       "model error: snapshot: unknown repercussion rule 'pcp_compat' (expected rigid_lever / "
       "pcp_compat_plain_copy)"},
      {replaced(replaced(text, "\"state\": \"transferred\"", "\"state\": \"x\""), "\"law\": \"bilineaire\"",
                "\"law\": \"y\""),
       "model error: snapshot: unknown pretension bench state 'x' (expected on_bench / "
       "transferred)"},
      {replaced(text, "\"ledger_po\": {", "\"ledger_po\": null, \"x\": {"),
       "model error: snapshot declares schema version 2 but carries no ledger_po ledger — the "
       "file is corrupted or hand-mangled"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error);
}

}  // namespace
