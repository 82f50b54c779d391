// Reading deck files, LIRE expansion, st1.par settings, the line-length check and the
// option line, each in a temporary directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "ksn/st1/driver.hpp"
#include "temp_dir.hpp"

namespace {

using namespace ksn::st1;
using ksn::st1::testing::TempDir;
namespace fs = std::filesystem;

// Expands at depth 0 with a new IncludeSet, so the file count and byte total of one call do not
// carry over to the next. A failure is recorded and gives an empty string.
std::string expanded(std::string_view text, const fs::path& base) {
  IncludeSet includes;
  auto r = expand_lire(text, base, 0, includes);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? *r : std::string();
}

// The counterpart for decks that must be refused: an expansion that succeeds is the failure here,
// and the message comes back without a position.
std::string expand_error(std::string_view text, const fs::path& base) {
  IncludeSet includes;
  auto r = expand_lire(text, base, 0, includes);
  EXPECT_FALSE(r.has_value()) << text;
  return r ? std::string() : r.error().message();
}

TEST(DeckText, DecodingOfFiles) {
  TempDir dir;
  struct Case {
    std::string bytes, text;
  };
  // The encoding is chosen for the file as a whole. Valid UTF-8 loses a leading byte order mark; a
  // single invalid byte turns everything into Latin-1, where the three mark bytes become three
  // ordinary characters. Folding takes just the CR directly before LF, so CR CR LF keeps its first
  // CR.
  const std::vector<Case> cases = {
      {"caf\xE9\n", "caf\xC3\xA9\n"},                      // E9 read as Latin-1
      {"\x80", "\xC2\x80"},                                // U+0080
      {"\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9"},      // one bad byte: all Latin-1
      {"\xEF\xBB\xBFNOEUD\r\n", "NOEUD\n"},                // BOM dropped, CRLF folded
      {"A\rB\r\r\n", "A\rB\r\n"},                          // a lone CR stays
      {"\xEF\xBB\xBF\xE9", "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA9"},  // Latin-1 keeps its first bytes
  };
  for (const auto& c : cases) {
    const fs::path p = dir.write("d.st1", c.bytes);
    auto text = read_deck_text(p);
    ASSERT_TRUE(text.has_value()) << c.bytes;
    EXPECT_EQ(*text, c.text) << c.bytes;
  }
}

TEST(DeckText, OnlyRegularFilesOfBoundedSize) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe.st1";
  // Nothing writes to this pipe, so a reader that opened it in the ordinary blocking way would
  // hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /dev/zero has no end, so it must be refused by its kind and not by reading up to the size
  // limit.
  const std::vector<fs::path> refused = {fifo, "/dev/zero", dir.path()};
  for (const fs::path& p : refused) {
    auto r = read_deck_text(p);
    ASSERT_FALSE(r.has_value()) << p;
    EXPECT_EQ(r.error().message, "not a regular file") << p;
  }
  auto missing = read_deck_text(dir.path() / "none.st1");
  ASSERT_FALSE(missing.has_value());
  // A missing file is marked by a flag as well as by its message, so it can be told apart from a
  // file that exists but is refused.
  EXPECT_TRUE(missing.error().not_found);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");

  // The limit is 16 * 1048576 = 16777216 bytes and is itself allowed: one byte more is refused
  // here, while the file of exactly that size below is read.
  const fs::path big = dir.write("big.st1", std::string((16u << 20) + 1, '#'));
  auto r = read_deck_text(big);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "file larger than 16777216 bytes");
  EXPECT_TRUE(read_deck_text(dir.write("max.st1", std::string(16u << 20, '#'))).has_value());

  // An included file passes the same checks as a deck, and the error then names the resolved path.
  const std::string text = "LIRE 'pipe.st1'\n";
  EXPECT_EQ(expand_error(text, dir.path()),
            "i/o error on " + (dir.path() / "pipe.st1").string() + ": not a regular file");
}

TEST(Lire, IncludesAndVanishingLines) {
  TempDir dir;
  dir.write("a.st1", "NOEUD 1 0 0");
  dir.write("empty.st1", "");
  const std::string base = dir.path().string();
  struct Case {
    std::string deck, text;
  };
  // The keyword ignores case and leading blanks, needs a blank after it, and lets words follow the
  // name. The same file may be included twice in a row, as that is no cycle. a.st1 has no final
  // line break, so one is added to keep the next line apart. An empty include leaves a blank line
  // at the very start of the deck but none after a line that has already ended. LIRE CONSOLE
  // disappears with its line.
  const std::vector<Case> cases = {
      {"lire 'a.st1'\nFIN\n", "NOEUD 1 0 0\nFIN\n"},
      {"  LiRe   'a.st1' trailing words\n", "NOEUD 1 0 0\n"},
      {"LIRE 'a.st1'\nLIRE 'a.st1'\n", "NOEUD 1 0 0\nNOEUD 1 0 0\n"},
      {"A\nLIRE CONSOLE more\nB", "A\nB"},
      {"lire console\n", ""},
      {"LIREX 'a'\n", "LIREX 'a'\n"},
      {"LIRE'a.st1'\n", "LIRE'a.st1'\n"},
      {"LIRE 'empty.st1'\nA\n", "\nA\n"},
      {"A\nLIRE 'empty.st1'\nB\n", "A\nB\n"},
      {"LIRE '" + base + "/a.st1'\n", "NOEUD 1 0 0\n"},
      {"LIRE '../" + dir.path().filename().string() + "/a.st1'\n", "NOEUD 1 0 0\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(expanded(c.deck, dir.path()), c.text) << c.deck;
}

TEST(Lire, MalformedLines) {
  TempDir dir;
  // The directory is empty, and each of these is refused on the text of the line before a file
  // could matter. A quote that is never closed is treated like a missing one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"LIRE\n", "malformed LIRE: expected a quoted filename: LIRE"},
      {"LIRE a.st1\n", "malformed LIRE: expected a quoted filename: LIRE a.st1"},
      {"LIRE 'a.st1", "malformed LIRE: expected a quoted filename: LIRE 'a.st1"},
      {"LIRE ''\n", "malformed LIRE: empty filename"},
  };
  for (const auto& [deck, message] : cases) EXPECT_EQ(expand_error(deck, dir.path()), message);
}

TEST(Lire, CycleAndDepth) {
  TempDir dir;
  // The deck passed in is plain text without a path, so the cycle shows up one level down, when
  // self.st1 asks for itself.
  dir.write("self.st1", "A\nLIRE 'self.st1'\n");
  EXPECT_EQ(expand_error("LIRE 'self.st1'\n", dir.path()),
            "LIRE cycle through " + (dir.path() / "self.st1").string());

  // Builds a chain in which f1 includes f2 and so on up to f16, which includes nothing: exactly
  // sixteen levels, the deepest that is accepted.
  for (int i = 1; i <= 16; ++i) {
    dir.write("f" + std::to_string(i) + ".st1",
              "L" + std::to_string(i) + "\n" + (i < 16 ? "LIRE 'f" + std::to_string(i + 1) + ".st1'\n" : ""));
  }
  std::string all;
  for (int i = 1; i <= 16; ++i) all += "L" + std::to_string(i) + "\n";
  EXPECT_EQ(expanded("LIRE 'f1.st1'\n", dir.path()), all);
  // Adds a seventeenth level. f17 is written as well, so that the refusal comes from the depth and
  // not from a missing file.
  dir.write("f16.st1", "LIRE 'f17.st1'\n");
  dir.write("f17.st1", "X\n");
  EXPECT_EQ(expand_error("LIRE 'f1.st1'\n", dir.path()),
            "LIRE nested deeper than 16: " + (dir.path() / "f17.st1").string());
}

TEST(Lire, NulInANameIsRefusedBeforeAnyRead) {
  TempDir dir;
  // This is the name that would remain if the string were cut at the NUL byte, so a wrong read
  // would succeed and be noticed.
  dir.write("a.st1", "A\n");
  const std::string deck = std::string("LIRE 'a.st1") + '\0' + "x'\n";
  EXPECT_EQ(expand_error(deck, dir.path()),
            "i/o error on a.st1\\0x: file name contained an unexpected NUL byte");
  auto r = native_path(std::string("d") + '\0');
  ASSERT_FALSE(r.has_value());
}

TEST(Lire, IncludeBombIsRefusedByBytesAndByFiles) {
  TempDir dir;
  // Each file includes the next one ten times, so full expansion would reach the last file 10^16
  // times; the limits have to stop it on the way.
  for (int i = 0; i < 16; ++i) {
    std::string body;
    for (int k = 0; k < 10; ++k) body += "LIRE 'f" + std::to_string(i + 1) + ".st1'\n";
    dir.write("f" + std::to_string(i) + ".st1", body);
  }
  std::string comments;
  while (comments.size() < 100000) comments += "# a comment line to make the file large\n";
  // The file comes to 100000 bytes, 2500 lines of 40. The limit of 67108864 is passed by its 672nd
  // copy, after fewer than 800 files, so the byte limit is met well before the file limit.
  dir.write("f16.st1", comments);
  // f0 is the deck itself, so f16 is the sixteenth level below it.
  std::string top;
  for (int k = 0; k < 10; ++k) top += "LIRE 'f1.st1'\n";
  std::string bytes_error = expand_error(top, dir.path());
  EXPECT_EQ(bytes_error,
            "LIRE expansion exceeds 67108864 bytes: " + (dir.path() / "f16.st1").string());

  // With the last file empty the text hardly grows, which leaves the number of files as the limit
  // that applies.
  dir.write("f16.st1", "");
  // The set is kept in the test, not hidden in expand_error(), because its count is checked after
  // the failure.
  IncludeSet includes;
  auto r = expand_lire(top, dir.path(), 0, includes);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message().starts_with("LIRE includes more than 10000 files: "))
      << r.error().message();
  // The include that would exceed the limit is not counted, so the total stops at exactly 10000.
  EXPECT_EQ(includes.files_included, 10000u);
}

TEST(St1Par, Settings) {
  struct Case {
    std::string text;
    St1Par par;
  };
  // lmax ends up between 1 and 128: 200 gives 128 and 0 gives 1. Values that are not plain
  // integers in range, such as -3, 1e3 or the 20-digit number, leave the default 128. A later
  // valid lmax replaces an earlier one, but the unknown option 3d does not displace grill. Keys
  // ignore case, and the equals sign may be left out.
  const std::vector<Case> cases = {
      {"LMAX = 200\n", {std::nullopt, 128}},
      {"lmax 0\n", {std::nullopt, 1}},
      {"lmax = -3\n", {std::nullopt, 128}},
      {"lmax = 1e3\n", {std::nullopt, 128}},
      {"lmax = +72\r\n", {std::nullopt, 72}},
      {"lmax = 99999999999999999999\n", {std::nullopt, 128}},
      {"Option = Spatiale  # comment\n", {"spatiale", 128}},
      {"option grill\noption = 3d\n", {"grill", 128}},
      {"# only = comments\n\nother = 5\nlmax=60\nlmax 70", {std::nullopt, 70}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_st1_par(c.text), c.par) << c.text;
}

TEST(St1Par, SearchedUpToSixteenAncestors) {
  TempDir dir;
  fs::path deep = dir.path();
  // The start directory lies seventeen levels below the temporary one, deep enough to go past the
  // reach of the search.
  for (int i = 0; i < 17; ++i) deep /= "d";
  fs::create_directories(deep);
  dir.write("d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/st1.par", "lmax = 40\n");
  auto two_up = find_st1_par(deep);
  ASSERT_TRUE(two_up.has_value());
  EXPECT_EQ(two_up->lmax, 40u);

  // The nearer file has to go first, as the search would stop there and not show its upper limit.
  fs::remove(dir.path() / "d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/st1.par");
  dir.write("st1.par", "lmax = 40\n");  // eighteen directories above `deep`
  auto too_far = find_st1_par(deep);
  ASSERT_TRUE(too_far.has_value());
  // Finding no settings file is not an error; the defaults apply, here 128 instead of the 40
  // written too far up.
  EXPECT_EQ(too_far->lmax, 128u);

  // A directory with the settings name is reported instead of being passed over, although the
  // st1.par one level up, still in place, could be read.
  fs::create_directory(dir.path() / "d/st1.par");
  auto unreadable = find_st1_par(dir.path() / "d");
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().message(),
            "i/o error on " + (dir.path() / "d/st1.par").string() + ": not a regular file");
}

TEST(BuilderText, LineLengthsAndOptionLine) {
  St1Par par{std::nullopt, 72};
  // A line of exactly lmax characters is accepted, and the line break is not counted. The settings
  // name no option, so no option line is added.
  auto ok = builder_text(std::string(72, 'A') + "\n", ".", par);
  ASSERT_TRUE(ok.has_value());
  EXPECT_FALSE(ok->option_line);
  auto r = builder_text(std::string(73, 'A'), ".", par);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "line 1 is 73 chars (st1.par lmax = 72)");
  // In-memory carriage returns are kept but not counted.
  EXPECT_TRUE(builder_text(std::string(72, 'A') + "\r\r\nB", ".", par).has_value());

  TempDir dir;
  // Lengths are checked after expansion, so the position counts expanded lines: X, A, B and then
  // the long line make 4, although it is the third line of inc.st1.
  dir.write("inc.st1", "A\nB\n" + std::string(73, 'C') + "\n");
  r = builder_text("X\nLIRE 'inc.st1'\n", dir.path(), par);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "line 4 is 73 chars (st1.par lmax = 72)");

  // The option from the settings is put in front as a line of its own, which moves the deck's
  // lines down by one. The flag records that shift for error positions.
  auto with_option = builder_text("NOEUD 1\n", ".", St1Par{"spatiale", 128});
  ASSERT_TRUE(with_option.has_value());
  EXPECT_EQ(with_option->text, "option spatiale\nNOEUD 1\n");
  EXPECT_TRUE(with_option->option_line);
}

TEST(BuilderText, ParseErrorLinesCountTheDeck) {
  const auto at = [](std::size_t line, bool option_line) {
    ParseError e{line, UnknownCommand{"foo"}};
    return deck_parse_error(e, option_line).message();
  };
  EXPECT_EQ(at(4, true), "parse error: line 3: unknown command `foo`");
  EXPECT_EQ(at(1, true), "parse error: line 1: unknown command `foo`");
  EXPECT_EQ(at(4, false), "parse error: line 4: unknown command `foo`");
  EXPECT_EQ(deck_parse_error(ParseError{std::nullopt, UnknownCommand{"x"}}, true).message(),
            "parse error: unknown command `x`");
}

TEST(DeckFile, DirectorySettingsAndErrors) {
  TempDir dir;
  dir.write("deck/st1.par", "option grill\n");
  // The byte order mark and the CRLF show that the deck goes through the same decoding as
  // read_deck_text(): both are gone from the text below.
  const fs::path deck = dir.write("deck/a.st1", "\xEF\xBB\xBFNOEUD 1\r\n");
  auto r = read_deck_file(deck.string());
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->directory, dir.path() / "deck");
  EXPECT_EQ(r->text, "NOEUD 1\n");
  // The settings come from the directory of the deck, not from the one the test runs in.
  EXPECT_EQ(r->par.option, "grill");

  // A missing deck is an error that names the path as it was passed in, unlike missing settings,
  // which fall back to the defaults.
  const std::string missing = (dir.path() / "none.st1").string();
  auto err = read_deck_file(missing);
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().message(),
            "i/o error on " + missing + ": No such file or directory (os error 2)");
}

}  // namespace
