// The JSON results store: filling from solved results, the exact text, the byte-stable
// round trip, the reading forms and refusals, the version gate and the file writes.
#include "ksn/io/results_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using ksn::analysis::BarForces;
using ksn::analysis::CaseResults;
using ksn::analysis::Results;
using ksn::io::StoredResults;
namespace fs = std::filesystem;

std::vector<ksn::model::Node> nodes() {
  return {{.id = 1, .pos = {0, 0, 0}}, {.id = 2, .pos = {4, 0, 0}}, {.id = 7, .pos = {4, 0, 3}}};
}

std::vector<ksn::model::Bar> bars() {
  return {{.id = 10, .n1 = 1, .n2 = 2}, {.id = 11, .n1 = 2, .n2 = 7}};
}

BarForces forces(std::int64_t bar, double base) {
  BarForces f;
  f.bar = bar;
  f.length = 4.0;
  for (std::size_t k = 0; k < 12; ++k) f.f_local[k] = base + static_cast<double>(k);
  return f;
}

/// Two states over nodes 1 and 2 only (node 7 unknown to the results): a load case with
/// forces for both bars, and a combination (all-ones id) with forces for bar 11 only.
Results solved() {
  CaseResults a;
  a.case_id = 1;
  a.u_full = {0.1, -2e-7, 1e16, 0.0, -0.0, 3.5, 1, 2, 3, 4, 5, 6};
  a.reactions = {10, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0};
  a.bar_forces = {forces(10, 100.0), forces(11, 200.0)};
  CaseResults b;
  b.case_id = ksn::analysis::kSynthesizedCaseId;
  b.u_full.assign(12, 0.25);
  b.reactions.assign(12, -1.0);
  b.bar_forces = {forces(11, 300.0)};
  const auto n = nodes();
  return Results({a, b}, std::span(n).first(2));
}

StoredResults filled() {
  const auto n = nodes();
  const auto b = bars();
  return ksn::io::store_results(solved(), n, b, {"kestrane", "test"}).value();
}

/// A fresh folder for one test run: tests may run in parallel processes.
fs::path scratch_dir(const char* name) {
  const fs::path dir = fs::temp_directory_path() /
                       (std::string(name) + "_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  return dir;
}

std::string error_of(std::string_view text) {
  const auto r = StoredResults::from_json(text);
  return r ? "" : r.error().message();
}

TEST(ResultsStore, FillsEveryModelNodeAndTheBarsEachCaseHolds) {
  const StoredResults s = filled();
  EXPECT_EQ(s.schema_version, 1u);
  EXPECT_EQ(s.sign_convention.size(), 91u);
  ASSERT_EQ(s.cases.size(), 2u);

  const auto& a = s.cases[0];
  EXPECT_EQ(a.case_id, 1);
  ASSERT_EQ(a.displacements.size(), 3u);
  EXPECT_EQ(a.displacements[1].node, 2);
  EXPECT_EQ(a.displacements[1].values, (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(a.displacements[2].node, 7);  // not in the results: zeros
  EXPECT_EQ(a.displacements[2].values, (std::array<double, 6>{}));
  EXPECT_EQ(a.reactions[0].values, (std::array<double, 6>{10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(a.reactions[2].values, (std::array<double, 6>{}));
  ASSERT_EQ(a.bar_forces.size(), 2u);
  // Origin: the negated origin end forces; extremity: the extremity end forces, with the
  // negated origin torque as Mx.
  EXPECT_EQ(a.bar_forces[0].bar, 10);
  EXPECT_EQ(a.bar_forces[0].origin, (std::array<double, 6>{-100, -101, -102, -103, -104, -105}));
  EXPECT_EQ(a.bar_forces[0].extremity, (std::array<double, 6>{106, 107, 108, -103, 110, 111}));

  const auto& b = s.cases[1];
  EXPECT_EQ(b.case_id, -1);
  ASSERT_EQ(b.bar_forces.size(), 1u);  // bar 10 has no record in this state
  EXPECT_EQ(b.bar_forces[0].bar, 11);
}

TEST(ResultsStore, WritesTheDocumentedLayout) {
  StoredResults s = StoredResults::create({"kestrane", ""});
  s.cases.push_back(
      {.case_id = -1,
       .displacements = {{.node = 3, .values = {0.0, -0.0, 1e16, 1e-6, 0.5, 42}}},
       .reactions = {},
       .bar_forces = {
           {.bar = 9, .origin = {1, 2, 3, 4, 5, 6}, .extremity = {0.1, 0, 0, 0, 0, -7}}}});
  EXPECT_EQ(s.to_json().value(),
            R"({
  "schema_version": 1,
  "provenance": {
    "generator": "kestrane",
    "note": ""
  },
  "sign_convention": "N tension-positive (internal FE); legacy RESU/LISTER output flips N to compression-positive",
  "cases": [
    {
      "case_id": -1,
      "displacements": [
        {
          "node": 3,
          "values": [
            0.0,
            -0.0,
            1e+16,
            1e-6,
            0.5,
            42.0
          ]
        }
      ],
      "reactions": [],
      "bar_forces": [
        {
          "bar": 9,
          "origin": [
            1.0,
            2.0,
            3.0,
            4.0,
            5.0,
            6.0
          ],
          "extremity": [
            0.1,
            0.0,
            0.0,
            0.0,
            0.0,
            -7.0
          ]
        }
      ]
    }
  ]
})");
}

TEST(ResultsStore, EmptyResultsGiveAnEmptyCaseList) {
  const auto n = nodes();
  const Results none({}, n);
  const auto text = ksn::io::store_results(none, n, {}, {"kestrane", ""}).value().to_json().value();
  EXPECT_TRUE(text.ends_with("\"cases\": []\n}")) << text;
}

TEST(ResultsStore, RoundTripGivesTheSameBytes) {
  const StoredResults s = filled();
  const std::string first = s.to_json().value();
  const auto back = StoredResults::from_json(first);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(*back, s);
  EXPECT_EQ(back->to_json().value(), first);
}

TEST(ResultsStore, ReadsEveryRecordFormAndKeepsWhatWasRead) {
  // Array forms at every level, unknown members skipped, version 0 and a custom convention
  // kept, the convention defaulted when absent.
  const struct {
    const char* text;
    std::uint32_t version;
    const char* convention;
    std::size_t cases;
  } cases[] = {
      {R"([0, ["g", "n"], "custom", [[5, [[1, [1,2,3,4,5,6]]], [], [[9, [0,0,0,0,0,0], [1,1,1,1,1,1]]]]]])",
       0, "custom", 1},
      {R"({"cases": [], "x": {"y": [1, {"z": null}]}, "provenance": {"note": "", "generator": "g",)"
       R"( "host": "h"}, "schema_version": 1})",
       1,
       "N tension-positive (internal FE); legacy RESU/LISTER output flips N to "
       "compression-positive",
       0},
      {R"({"schema_version": 1, "provenance": ["g", ""], "cases": [{"extra": 1, "case_id": 2,)"
       R"( "displacements": [{"node": 1, "values": [0,0,0,0,0,0], "unit": "m"}], "reactions": [],)"
       R"( "bar_forces": [{"bar": 3, "origin": [0,0,0,0,0,0], "extremity": [0,0,0,0,0,0], "y": []}]}]})",
       1,
       "N tension-positive (internal FE); legacy RESU/LISTER output flips N to "
       "compression-positive",
       1},
  };
  for (const auto& c : cases) {
    const auto s = StoredResults::from_json(c.text);
    ASSERT_TRUE(s.has_value()) << c.text << "\n" << s.error().message();
    EXPECT_EQ(s->schema_version, c.version);
    EXPECT_EQ(s->sign_convention, c.convention);
    EXPECT_EQ(s->cases.size(), c.cases);
    // Written again: the version as read, the convention member always present.
    const std::string again = s->to_json().value();
    EXPECT_NE(again.find(std::string("\"schema_version\": ") + std::to_string(c.version)),
              std::string::npos);
    EXPECT_NE(again.find(std::string("\"sign_convention\": \"") + c.convention + "\""),
              std::string::npos);
  }
}

TEST(ResultsStore, RefusesMalformedAndTooNewStores) {
  const std::string head = R"("provenance": {"generator": "g", "note": ""})";
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {R"({"schema_version": 2, )" + head + R"(, "cases": []})",
       "model error: results schema version 2 is newer than supported 1"},
      {R"({"schema_version": -1, )" + head + R"(, "cases": []})",
       "JSON error: invalid value: integer `-1`, expected u32 at line 1 column 21"},
      {R"({"schema_version": 1.0, )" + head + R"(, "cases": []})",
       "JSON error: invalid type: floating point `1.0`, expected u32 at line 1 column 22"},
      {R"({"schema_version": 1, )" + head + "}",
       "JSON error: missing field `cases` at line 1 column 67"},
      {"{" + head + "}", "JSON error: missing field `schema_version` at line 1 column 46"},
      // A fault of form is reported before the version is looked at.
      {R"({"schema_version": 7, )" + head + R"(, "cases": {}})",
       "JSON error: invalid type: map, expected a sequence at line 1 column 77"},
      {R"({"schema_version": 1, )" + head + R"(, "cases": [], "cases": []})",
       "JSON error: duplicate field `cases` at line 1 column 88"},
      {"[]",
       "JSON error: invalid length 0, expected struct StoredResults with 4 elements at line 1 "
       "column 2"},
      {"[1]",
       "JSON error: invalid length 1, expected struct StoredResults with 4 elements at line 1 "
       "column 3"},
      {R"([1, ["g", ""], "c"])",
       "JSON error: invalid length 3, expected struct StoredResults with 4 elements at line 1 "
       "column 19"},
      {R"([1, ["g", ""], "c", [], 5])", "JSON error: trailing characters at line 1 column 25"},
      {R"([1, ["g", ""], "c", [[1, [], []]]])",
       "JSON error: invalid length 3, expected struct CaseRecord with 4 elements at line 1 column "
       "32"},
      {R"([1, ["g", ""], "c", [[1, [[1]], [], []]]])",
       "JSON error: invalid length 1, expected struct NodeRecord with 2 elements at line 1 column "
       "29"},
      {R"([1, ["g", ""], "c", [[1, [], [], [[2, [0,0,0,0,0,0]]]]]])",
       "JSON error: invalid length 2, expected struct BarRecord with 3 elements at line 1 column "
       "52"},
      {R"([1, ["g", ""], "c", [[1, [[1, [0,0,0,0,0]]], [], []]]])",
       "JSON error: invalid length 5, expected an array of length 6 at line 1 column 41"},
      {R"([1, ["g", ""], "c", [[1, [[1, [0,0,null,0,0,0]]], [], []]]])",
       "JSON error: invalid type: null, expected f64 at line 1 column 39"},
      {R"([1, ["g", ""], "c", [[1, [5], [], []]]])",
       "JSON error: invalid type: integer `5`, expected struct NodeRecord at line 1 column 27"},
      {R"({"schema_version": 1, )" + head + R"(, "cases": []}  x)",
       "JSON error: trailing characters at line 1 column 83"},
      {"", "JSON error: EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

TEST(ResultsStore, RefusesNonFiniteValuesInsteadOfWritingNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    void (*spoil)(StoredResults&, double);
    double value;
    const char* message;
  } cases[] = {
      {[](StoredResults& s, double v) { s.cases[0].displacements[1].values[1] = v; }, nan,
       "model error: case 1 node 2 displacement dy has a non-finite value"},
      {[](StoredResults& s, double v) { s.cases[1].reactions[0].values[5] = v; }, -inf,
       "model error: case -1 node 1 reaction rz has a non-finite value"},
      {[](StoredResults& s, double v) { s.cases[0].bar_forces[1].extremity[3] = v; }, inf,
       "model error: case 1 bar 11 extremity Mx has a non-finite value"},
  };
  const fs::path dir = scratch_dir("ksn_store_nonfinite");
  const fs::path path = dir / "store.json";
  for (const auto& c : cases) {
    StoredResults s = filled();
    c.spoil(s, c.value);
    const auto text = s.to_json();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message(), c.message);

    fs::remove(path);
    EXPECT_EQ(ksn::io::write_results_file(s, path.string()).error().message(), c.message);
    EXPECT_FALSE(fs::exists(path)) << "a refused store must leave no file";
  }
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ResultsStore, FileWriteReplacesWholeAndFailsWithoutDebris) {
  const fs::path dir = scratch_dir("ksn_store_files");
  const fs::path path = dir / "store.json";
  const StoredResults s = filled();

  ASSERT_TRUE(ksn::io::write_results_file(s, path.string()).has_value());
  ASSERT_TRUE(ksn::io::write_results_file(StoredResults::create({"g", ""}), path.string()));
  EXPECT_EQ(slurp(path), StoredResults::create({"g", ""}).to_json().value());
  ASSERT_TRUE(ksn::io::write_results_file(s, path.string()).has_value());
  const auto back = ksn::io::read_results_file(path.string());
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(*back, s);

  // A refused non-finite store leaves the earlier file as it was.
  StoredResults bad = s;
  bad.cases[0].reactions[0].values[0] = std::numeric_limits<double>::quiet_NaN();
  const std::string before = slurp(path);
  EXPECT_FALSE(ksn::io::write_results_file(bad, path.string()).has_value());
  EXPECT_EQ(slurp(path), before);

  // A target that cannot be written: a read-kind error, and nothing left in the folder.
  const auto failed = ksn::io::write_results_file(s, (dir / "missing" / "x.json").string());
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message().starts_with("read error: ")) << failed.error().message();
  // A directory in the way: the temporary beside it is written, the replacement fails,
  // and the temporary is removed again.
  fs::create_directory(dir / "taken");
  const auto onto_dir = ksn::io::write_results_file(s, (dir / "taken").string());
  ASSERT_FALSE(onto_dir.has_value());
  EXPECT_TRUE(onto_dir.error().message().starts_with("read error: "));
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{"store.json", "taken"}));

  const auto missing = ksn::io::read_results_file((dir / "none.json").string());
  EXPECT_TRUE(missing.error().message().starts_with("read error: "));
  {
    std::ofstream out(dir / "latin1.json", std::ios::binary);
    out << "{\"x\": \"\xe9\"}";
  }
  EXPECT_EQ(ksn::io::read_results_file((dir / "latin1.json").string()).error().message(),
            "read error: stream did not contain valid UTF-8");
  fs::remove_all(dir);
}

}  // namespace
