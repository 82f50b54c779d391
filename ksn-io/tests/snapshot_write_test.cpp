// The snapshot writer: the canonical text of a save point, its refusals, and the atomic file
// write that leaves an existing target untouched on failure.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "ksn/io/snapshot.hpp"

namespace {

using ksn::analysis::CaseState;
using ksn::analysis::PhasingSnapshot;
using ksn::io::IoError;
using ksn::io::Provenance;
namespace fs = std::filesystem;

// Checks the text and the file that the snapshot writer makes from one hand-built save point. The
// tests start from snapshot(), spoil or extend it where needed, and look at the JSON through
// text_of() or at the bytes on disk through file_bytes(). Refusals of bad values are matched
// against the whole error message, so a rewording in the writer must be repeated here. The file
// tests work in a directory of their own and count its entries to detect leftovers.
const Provenance kProvenance{"ksn-py 1.2.1", "S"};

CaseState state() {
  CaseState s;
  // All 64 bits are set: the layout test looks for this id as -1, the signed reading of the same
  // bits.
  s.case_id = std::numeric_limits<std::uint64_t>::max();
  s.non_superposable = true;
  // The -0.0 shows whether the sign of zero survives, and 1e-6 pins the exponent form of small
  // numbers.
  s.u_full = {0.0, -0.0, 1e-6, 0.0, 0.0, 0.0};
  s.reactions = {0.0, 0.0, 250000.0, 0.0, 0.0, 0.0};
  s.bar_forces.push_back({.bar = 10, .length = 4.0});
  return s;
}

/// A save point touching every record: a bonded tendon with a linear bond law whose
/// breakpoint is set (and must not be written), a placement without carrier.
PhasingSnapshot snapshot() {
  PhasingSnapshot s;
  s.label = "S";
  // 2^63 + 5 is 9223372036854775813, just above the signed 64-bit range, so printing it as a
  // signed number would give a negative value and break the expected prefix.
  s.model_fingerprint = (std::uint64_t{1} << 63) + 5;
  s.concrete_fingerprint = 7;
  s.t0_start = 0.0;
  s.date = 28.0;
  s.active_bars = {10};
  s.active_supports = {1, 2};
  s.bar_t0 = {{10, 0.0}};
  ksn::analysis::LiveTendon t{.bar = 10, .force = 1.5e6};
  t.losses.pretension = ksn::model::PretensionBond{
      .law = {.shape = ksn::model::BondShape::Lineaire, .lg1 = 0.25, .alpha = 0.5}, .l_bt = 0.8};
  s.live_tendons = {t, ksn::analysis::LiveTendon{.bar = 10}};
  // One state fills all four records, so changing state() changes each of them in the text.
  s.acc = s.ledger_g = s.ledger_po = s.ledger_dp = state();
  s.support_overrides = {{.node = 2, .blocked = {true, true, true, false, false, false}}};
  s.placements = {{.node = 3, .offset = {0.001234, 0, 0, 0, 0, 0}}};
  s.active_cables = {{4, 12.5}};
  return s;
}

// A refusal is recorded as a non-fatal failure and yields an empty string, because the fatal gtest
// checks cannot be used in a function that returns a value.
std::string text_of(const PhasingSnapshot& s) {
  auto text = ksn::io::snapshot_to_json(s, kProvenance);
  EXPECT_TRUE(text) << text.error().message();
  return text ? *text : std::string{};
}

// Binary mode keeps line ends untranslated, so the result can be compared with the serialised text
// byte for byte. A file that cannot be opened reads as an empty string.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SnapshotWriter, WritesTheCanonicalLayout) {
  const std::string text = text_of(snapshot());
  // Matching one long prefix fixes the member order, the two-space indent and the decimal point on
  // whole numbers, not just the presence of the members.
  EXPECT_TRUE(text.starts_with(
      "{\n  \"schema_version\": 2,\n  \"provenance\": {\n    \"generator\": \"ksn-py 1.2.1\",\n"
      "    \"note\": \"S\"\n  },\n  \"label\": \"S\",\n"
      "  \"model_fingerprint\": 9223372036854775813,\n  \"concrete_fingerprint\": 7,\n"
      "  \"t0_start\": 0.0,\n  \"date\": 28.0,\n"))
      << text;
  // The text stops at the closing brace, with no newline after it.
  EXPECT_TRUE(text.ends_with("\n}"));
  for (const char* piece : {
           "\"case_id\": -1,",
           "\"u_full\": [\n      0.0,\n      -0.0,\n      1e-6,",
           "\"hinges\": [],",
           "\"section_overrides\": [],",
           "\"ledger_invalidated_by\": null,",
           "\"law\": \"lineaire\",\n          \"lg1\": 0.0,\n          \"alpha\": 0.0,",
           "\"relaxation\": null,",
           "\"from\": null",
           "\"blocked\": [\n        true,",
           "\"span_load\": [\n          [\n            0.0,",
           "\"manual_loss_credit\": 0.0",
           "\"rule\": \"rigid_lever\"",
       })
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  // The tendon without bond has no pretension member: one per tendon with a bond.
  EXPECT_EQ(text.find("\"pretension\""), text.rfind("\"pretension\""));
  // A second snapshot built from scratch must give identical text, so nothing that varies between
  // calls may enter it.
  EXPECT_EQ(text_of(snapshot()), text);
}

TEST(SnapshotWriter, EscapesLabelsAndKeepsNonAsciiBytes) {
  PhasingSnapshot s = snapshot();
  // The quote, backslash and tab must come out as two-character escapes, while the two bytes of
  // the UTF-8 letter pass through unchanged.
  s.label = "a\"b\\c\td\xc3\xa9";
  EXPECT_NE(text_of(s).find("\"label\": \"a\\\"b\\\\c\\td\xc3\xa9\","), std::string::npos);
}

TEST(SnapshotWriter, RefusesNonFiniteNumbersWhereverTheyStand) {
  const double nan = std::nan("");
  // Each entry spoils one number at a different depth: a reaction, a cable pair, a placement
  // offset, a nested bar force and an optional loss record. NaN and both infinities occur among
  // them.
  const std::function<void(PhasingSnapshot&)> spoilers[] = {
      [&](PhasingSnapshot& s) { s.acc.reactions[2] = nan; },
      [&](PhasingSnapshot& s) { s.active_cables[0].second = INFINITY; },
      [&](PhasingSnapshot& s) { s.placements[0].offset[4] = nan; },
      [&](PhasingSnapshot& s) { s.ledger_dp.bar_forces[0].span_load[8] = -INFINITY; },
      [&](PhasingSnapshot& s) { s.live_tendons[0].losses.pretension->l_bt = nan; },
  };
  for (const auto& spoil : spoilers) {
    // A fresh snapshot per round keeps one bad value at a time, so an earlier one cannot cause the
    // refusal.
    PhasingSnapshot s = snapshot();
    spoil(s);
    auto text = ksn::io::snapshot_to_json(s, kProvenance);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(),
              "model error: snapshot contains a non-finite value (NaN/Inf) — JSON cannot carry it "
              "losslessly, and a non-finite phasing state is not resumable");
  }
}

TEST(SnapshotWriter, RefusesSupportOverridesTheSchemaCannotHold) {
  // One round changes only the rotation and the other only the kind, so each condition must be
  // refused by itself.
  for (const bool rotated : {false, true}) {
    PhasingSnapshot s = snapshot();
    ksn::model::Support odd{.node = 9};
    if (rotated) odd.rot_alpha = 0.5;
    else odd.kind = ksn::model::ElasticDiag{};
    // The override on node 2 stays in front of this one, so the message must name the offending
    // node, 9, and not simply the first.
    s.support_overrides.push_back(odd);
    auto text = ksn::io::snapshot_to_json(s, kProvenance);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(),
              "model error: snapshot support override on node 9 is not an axis-aligned Rigid "
              "support — the v2 snapshot schema cannot represent it");
  }
}

// Gives each test an empty directory named after it, so tests of different names do not disturb
// each other. SetUp removes what an interrupted run may have left before creating it, and TearDown
// runs even after a fatal check. The entry count covers the top level only, with a subdirectory
// counting as one.
class SnapshotFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ksn_snapshot_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  fs::path dir_;
};

TEST_F(SnapshotFile, WritesTheSerialisedBytes) {
  const fs::path target = dir_ / "s.json";
  ASSERT_TRUE(ksn::io::write_snapshot(target.string(), snapshot(), kProvenance));
  EXPECT_EQ(file_bytes(target), text_of(snapshot()));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(SnapshotFile, FailedWritesLeaveTheTargetAndNoTemporary) {
  // The parent "no" does not exist and must not be created either, or the final count of two
  // entries would be exceeded.
  const fs::path missing = dir_ / "no" / "s.json";
  auto r = ksn::io::write_snapshot(missing.string(), snapshot(), kProvenance);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, IoError::Kind::Read);

  // A directory standing at the target path must make the write fail and still be there
  // afterwards.
  const fs::path as_dir = dir_ / "d";
  fs::create_directory(as_dir);
  r = ksn::io::write_snapshot(as_dir.string(), snapshot(), kProvenance);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, IoError::Kind::Read);
  EXPECT_TRUE(fs::is_directory(as_dir));

  const fs::path kept = dir_ / "kept.json";
  // The unnamed stream closes at the end of this statement, so "old" is on disk before the writer
  // runs.
  std::ofstream(kept) << "old";
  PhasingSnapshot bad = snapshot();
  // The bad number makes serialisation itself fail, which is reported as kind Model instead of the
  // Read kind expected for the path failures above.
  bad.acc.reactions[0] = std::nan("");
  r = ksn::io::write_snapshot(kept.string(), bad, kProvenance);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, IoError::Kind::Model);
  EXPECT_EQ(file_bytes(kept), "old");

  // The same refusal with no earlier file at the target must not create one.
  const fs::path refused = dir_ / "refused.json";
  EXPECT_FALSE(ksn::io::write_snapshot(refused.string(), bad, kProvenance));
  EXPECT_FALSE(fs::exists(refused));
  EXPECT_EQ(entries(), 2u);  // "d" and "kept.json": no temporary beside them
}

}  // namespace
