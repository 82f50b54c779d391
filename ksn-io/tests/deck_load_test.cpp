// Deck loaders: study sections, the order of refusals, the file-layer error texts and
// whole-file reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ksn/io/deck_load.hpp"
#include "ksn/io/io_error.hpp"
#include "ksn/io/text_file.hpp"

namespace {

using ksn::io::IoError;
namespace m = ksn::model;

const std::string kTwoBars = R"(option: plane
nodes: [{id: 1, x: 0, y: 0, z: 0}, {id: 2, x: 4, y: 0, z: 0}, {id: 3, x: 8, y: 0, z: 0}]
materials: [{id: 1, E: 2.1e11}]
sections: [{id: 1, kind: constant, props: {sx: 0.01, iz: 1.0e-4}}]
bars: [{id: 4, n1: 1, n2: 2, section: 1, material: 1}, {id: 5, n1: 2, n2: 3, section: 1, material: 1}]
)";

// Folds success and failure into one string, so a table of decks can be checked with a plain
// comparison.
std::string study_outcome(const std::string& deck) {
  auto loaded = ksn::io::load_deck_yaml(deck);
  return loaded ? std::string("loaded") : loaded.error().message();
}

TEST(IoErrorText, EachKindHasItsPrefix) {
  EXPECT_EQ(IoError::read("No such file or directory (os error 2)").message(),
            "read error: No such file or directory (os error 2)");
  EXPECT_EQ(IoError::yaml("missing field `option`").message(),
            "YAML parse error: missing field `option`");
  EXPECT_EQ(IoError::json("expected value").message(), "JSON error: expected value");
  // The position is appended only when line and column are passed; the call without them ends at
  // the bare text.
  EXPECT_EQ(IoError::json("expected value", 3, 14).message(),
            "JSON error: expected value at line 3 column 14");
  EXPECT_EQ(IoError::model("unknown option 'planar'").message(),
            "model error: unknown option 'planar'");
}

// The bars run 5, 4, 4, so a loader that sorted or grouped the sections by bar would fail here.
TEST(DeckLoad, StudySectionsInDeckOrder) {
  auto loaded = ksn::io::load_deck_yaml(kTwoBars + R"(study:
  - {bar: 5, divisions: 0}
  - {bar: 4, name: mid, rel: [0.5, 1.5]}
  - {bar: 4, abs: []}
)");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  ASSERT_EQ(loaded->study.size(), 3u);
  EXPECT_EQ(loaded->study[0].bar, 5);
  // Zero divisions is accepted and kept as 0, not refused or raised to 1.
  EXPECT_EQ(std::get<m::SectionAbscissa::divisions>(loaded->study[0].abscissa.value).n, 0u);
  EXPECT_EQ(loaded->study[1].name, "mid");
  // The entry 1.5 comes back as written: relative abscissas above 1 are neither clamped nor
  // refused.
  EXPECT_EQ(std::get<m::SectionAbscissa::rel>(loaded->study[1].abscissa.value).xi,
            (std::vector<double>{0.5, 1.5}));
  // An empty list still counts as setting `abs`, so it selects that alternative instead of leaving
  // the section with none.
  EXPECT_TRUE(std::get<m::SectionAbscissa::abs>(loaded->study[2].abscissa.value).s.empty());
  EXPECT_EQ(loaded->model, *ksn::io::load_yaml(kTwoBars));
}

TEST(DeckLoad, NoStudyGivesAnEmptyList) {
  auto loaded = ksn::io::load_deck_yaml(kTwoBars);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(loaded->study.empty());
}

TEST(DeckLoad, StudyFaults) {
  const std::string exactly_one =
      "model error: study section on bar {} must set exactly one of `divisions`, `rel`, `abs` "
      "(found {})";
  // Each replace takes the first `{}` still left, so the bar must be filled in before the count.
  // For example, fill("4", "2") gives "bar 4 ... (found 2)".
  const auto fill = [&](const char* bar, const char* count) {
    std::string s = exactly_one;
    s.replace(s.find("{}"), 2, bar);
    s.replace(s.find("{}"), 2, count);
    return s;
  };
  // Several rows pin precedence. With two faulty entries, the first is reported: bar 4 with 0
  // found, not bar 5 with 2. Empty lists count as set, so `divisions` with two empty lists gives
  // 3. The infinite `abs` entry sits on bar 2, which does not exist, yet the abscissa is reported,
  // so finiteness is checked before bars are looked up.
  const struct {
    std::string deck;
    std::string message;
  } cases[] = {
      {kTwoBars + "study: [{bar: 4, divisions: 2, rel: [0.5]}]\n", fill("4", "2")},
      {kTwoBars + "study: [{bar: 4}]\n", fill("4", "0")},
      {kTwoBars + "study: [{bar: 4, name: a}, {bar: 5, rel: [], abs: []}]\n", fill("4", "0")},
      // The study entries are checked before the lowering, their bars after it.
      {"option: planar\nstudy: [{bar: -3, divisions: 1, rel: [], abs: []}]\n", fill("-3", "3")},
      {"option: planar\nstudy: [{bar: 99, divisions: 1}]\n", "model error: unknown option 'planar'"},
      {kTwoBars + "study: [{bar: 99, divisions: 1}]\n",
       "model error: study section references unknown bar 99"},
      {"option: plane\nstudy: [{bar: 1, divisions: 1}]\n",
       "model error: study section references unknown bar 1"},
      // A NaN or infinite abscissa would come back as a row at xi = NaN.
      {kTwoBars + "study: [{bar: 4, rel: [0.5, .nan]}]\n",
       "model error: study section on bar 4 has `rel` entry 1 (counted from 0) = NaN: an abscissa "
       "must be a finite number"},
      {kTwoBars + "study: [{bar: 1, divisions: 2}, {bar: 2, abs: [-.inf]}]\n",
       "model error: study section on bar 2 has `abs` entry 0 (counted from 0) = -inf: an abscissa "
       "must be a finite number"},
      {kTwoBars + "study: [{bar: 4, divisions: 1, at: 2}]\n",
       "YAML parse error: study[0]: unknown field `at`, expected one of `bar`, `name`, "
       "`divisions`, `rel`, `abs` at line 6 column 32"},
  };
  for (const auto& c : cases) EXPECT_EQ(study_outcome(c.deck), c.message) << c.deck;
}

// The first deck names an unknown bar and sets two abscissa kinds, yet the model loads. An unknown
// key such as `step` is still refused, because that fault arises in parsing.
TEST(DeckLoad, ModelLoaderDropsTheStudyUnchecked) {
  EXPECT_TRUE(ksn::io::load_yaml(kTwoBars + "study: [{bar: 99, divisions: 1, rel: [0]}]\n"));
  auto refused = ksn::io::load_yaml(kTwoBars + "study: [{bar: 4, step: 1}]\n");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, IoError::Kind::Yaml);
}

class TextFile : public ::testing::Test {
 protected:
  // One directory per test: tests may run in parallel processes.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      (std::string("ksn_io_text_file_") +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  // GoogleTest also runs this after a failed ASSERT has ended the test body, so the directory does
  // not outlive a failing test.
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(TextFile, MissingFileIsAReadError) {
  auto read = ksn::io::read_text_file((dir / "absent.yaml").string());
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, IoError::Kind::Read);
  EXPECT_TRUE(read.error().message().starts_with("read error: No such file or directory"))
      << read.error().message();
}

TEST_F(TextFile, InvalidUtf8IsAReadError) {
  const std::string path = (dir / "latin1.yaml").string();
  // In UTF-8, \xe9 opens a three-byte sequence, but a newline follows it. The write must succeed
  // for the test to reach the reader: encoding is checked on reading, not on writing.
  ASSERT_TRUE(ksn::io::write_file_atomically(path, "option: plane\nunits: caf\xe9\n"));
  auto read = ksn::io::read_text_file(path);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), "read error: stream did not contain valid UTF-8");
}

TEST_F(TextFile, WriteThenReadGivesTheSameText) {
  const std::string path = (dir / "deck.yaml").string();
  // The text mixes one-, two-, three- and four-byte sequences, so the round trip covers every
  // UTF-8 length.
  const std::string text = "option: plane\nunits: {note: \xc3\xa9t\xc3\xa9 \xe2\x87\x92 \xf0\x9f\x8c\x89}\n";
  ASSERT_TRUE(ksn::io::write_file_atomically(path, text));
  EXPECT_EQ(ksn::io::read_text_file(path), text);
  // The parent directory is not created on demand, and a failed write carries the same "read
  // error" prefix as a failed read.
  auto unwritable = ksn::io::write_file_atomically((dir / "no_dir" / "x.json").string(), "{}");
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_TRUE(unwritable.error().message().starts_with("read error: No such file or directory"));
}

// The rows sit on the edges of UTF-8: \xf4\x8f\xbf\xbf is the last code point, U+10FFFF, and
// \xf4\x90\x80\x80 is one past it. The others refused are truncated sequences, an overlong form
// (\xc0\xaf), a surrogate (\xed\xa0\x80) and a lone continuation byte (\x80).
TEST(Utf8, RefusesMalformedSequences) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"plain ascii", true},  {"\xc3\xa9", true},     {"\xf4\x8f\xbf\xbf", true},
      {"\xc3", false},        {"\xc0\xaf", false},    {"\xed\xa0\x80", false},
      {"\xf4\x90\x80\x80", false}, {"\x80", false},   {"\xe2\x87", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ksn::io::is_valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
