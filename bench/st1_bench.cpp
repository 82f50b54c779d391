// ST1 deck reader: reading and converting generated decks of N and 4N lines of each shape,
// beside the time to read the same bytes alone. Target: 4N/N conversion time at most 5.
// Also the memory of converting a 14 MiB deck of 1,330,000 nested `SI 1 <<` blocks: the rise
// of the peak resident set over the deck's size. Target: at most 20 bytes per deck byte.
// Also the loops of a few bytes that make model records until the model limits refuse them:
// the time and peak rise to the refusal, beside the same million iterations assigning a
// variable. Target: each refused within 3 s and 400 MiB.
#include <malloc.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clock.hpp"
#include "ksn/st1/builder.hpp"
#include "ksn/st1/driver.hpp"
#include "ksn/st1/emit.hpp"
#include "ksn/text/format.hpp"
#include "peak_rss.hpp"

namespace {

namespace fs = std::filesystem;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

constexpr int kLines = 20000;
constexpr int kGenerLines = 1;
constexpr int kNestingLevels = 105000;
constexpr int kBlocksPerLine = 15;
constexpr int kDeepLevels = 1330000;
constexpr double kDeepBytesPerDeckByte = 20.0;
constexpr double kRefusalSeconds = 3.0;
constexpr double kRefusalMib = 400.0;

std::string nodes(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "NOEUD " + std::to_string(i) + " " + std::to_string(i) + " 0\n";
  return s;
}

std::string bars(int n) {
  std::string s = nodes(n + 1);
  for (int i = 1; i <= n; ++i) s += "BARRE " + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  return s;
}

/// The deck of one shape with `n` lines of that shape (and the records they need).
std::string deck(const std::string& shape, int n) {
  std::string s;
  if (shape == "NOEUD") return nodes(n);
  if (shape == "BARRE") return bars(n);
  if (shape == "APPUI") {
    s = nodes(n);
    for (int i = 1; i <= n; ++i) s += "APPUI " + std::to_string(i) + " DX DY\n";
  } else if (shape == "CONS") {
    s = bars(n);
    for (int i = 1; i <= n; ++i) s += "CONS " + std::to_string(i) + " E " + std::to_string(1000000 + i) + " NU 0.2\n";
  } else if (shape == "CARA") {
    s = bars(n);
    for (int i = 1; i <= n; ++i) s += "CARA " + std::to_string(i) + " SX " + std::to_string(i) + " IZ 1E-4\n";
  } else if (shape == "CHARG NOEUD") {
    s = nodes(n) + "CHARG 1\n";
    for (int i = 1; i <= n; ++i) s += "NOEUD " + std::to_string(i) + " FY -1\n";
    s += "FIN\n";
  } else if (shape == "GENER") {
    for (int i = 0; i < n; ++i) {
      s += "GENER 1000000 NOEUD ID " + std::to_string(1 + i * 1000000) + " 1 X " + std::to_string(i) + " 1E-6\n";
    }
  } else if (shape == "SI <<") {
    std::string open, close;
    for (int k = 0; k < kBlocksPerLine; ++k) {
      open += "SI 1 << ";
      close += ">> ";
    }
    const int lines = n / kBlocksPerLine;
    for (int i = 0; i < lines; ++i) s += open + "\n";
    s += "NOEUD 1 0 0\n";
    for (int i = 0; i < lines; ++i) s += close + "\n";
  }
  return s;
}

struct Timing {
  double read = 0.0;
  double convert = 0.0;
};

/// Best of three: the bytes read alone, then read, converted and written as a script.
Timing time_deck(const fs::path& dir, const std::string& name, const std::string& text) {
  fs::create_directories(dir / name);
  std::ofstream(dir / name / "st1.par") << "option = plane\n";
  const fs::path file = dir / name / "deck.st1";
  std::ofstream(file, std::ios::binary) << text;
  Timing best{1e300, 1e300};
  for (int rep = 0; rep < 3; ++rep) {
    auto t0 = Clock::now();
    auto bytes = ksn::st1::read_deck_text(file);
    const double read = seconds_since(t0);
    if (!bytes) std::printf("  read failed\n");
    t0 = Clock::now();
    auto parsed = ksn::st1::transpile_st1_file(file.string());
    const bool converted = parsed && ksn::st1::emit_script(*parsed).has_value();
    const double convert = seconds_since(t0);
    if (!converted) std::printf("  %s failed to convert\n", name.c_str());
    best.read = std::min(best.read, read);
    best.convert = std::min(best.convert, convert);
  }
  return best;
}

/// Converts the deck of `kDeepLevels` nested `SI 1 <<` blocks from a file and prints the rise of
/// the peak resident set over the resident set before, per deck byte; whether within target.
bool nested_memory(const fs::path& dir) {
  fs::create_directories(dir / "deep");
  std::ofstream(dir / "deep" / "st1.par") << "option = plane\n";
  const fs::path file = dir / "deep" / "deck.st1";
  std::size_t deck_bytes = 0;
  {
    std::string text;
    for (int i = 0; i < kDeepLevels; ++i) text += "SI 1 <<\n";
    for (int i = 0; i < kDeepLevels; ++i) text += ">>\n";
    std::ofstream(file, std::ios::binary) << text;
    deck_bytes = text.size();
  }
  ksn::bench::reset_peak_rss();
  const double before = ksn::bench::rss_mib();
  const auto t0 = Clock::now();
  auto parsed = ksn::st1::transpile_st1_file(file.string());
  const bool converted = parsed && ksn::st1::emit_script(*parsed).has_value();
  const double seconds = seconds_since(t0);
  const double rise = ksn::bench::peak_rss_mib() - before;
  const double per_byte = rise * 1048576.0 / static_cast<double>(deck_bytes);
  const bool within = converted && per_byte <= kDeepBytesPerDeckByte;
  std::fputs(ksn::text::format("nested SI {} levels: deck {:.2f} MiB, {} in {:.2f} s, peak rise {:.1f} MiB, "
                               "{:.1f} bytes per deck byte (target <= {:.2f})\n",
                               kDeepLevels, static_cast<double>(deck_bytes) / 1048576.0,
                               converted ? "converted" : "NOT converted", seconds, rise, per_byte,
                               kDeepBytesPerDeckByte)
                 .c_str(),
             stdout);
  return within;
}

/// Reads each record loop as a strict text deck until the model limits refuse it, and prints the
/// time and the rise of the peak resident set; whether all are within target.
bool record_loops(const fs::path& dir) {
  const std::pair<const char*, const char*> loops[] = {
      {"NOEUD", "POUR I = 1 A 1E7 << NOEUD I 0 0 >>\n"},
      {"BARRE", "NOEUD 1 0 0\nNOEUD 2 3 0\nPOUR I = 1 A 1E7 << BARRE I 1 2 >>\n"},
      {"CHARG NOEUD", "NOEUD 1 0 0\nCHARG 1\nPOUR I = 1 A 1E7 << NOEUD 1 FY 1 >>\nFIN\n"},
      {"CARA", "NOEUD 1 0 0\nNOEUD 2 3 0\nBARRE 1 1 2\nPOUR I = 1 A 1E7 << CARA 1 SX I IZ 1 >>\n"},
      {"CONS", "POUR I = 1 A 1E7 << CONS I E I NU 0.3 >>\n"},
  };
  const ksn::st1::St1Par par{.option = "plane"};
  // The refusal's text, empty when the deck was read; the seconds and the peak rise in MiB.
  const auto run = [&](const char* text, std::string& refusal) {
    ::malloc_trim(0);
    ksn::bench::reset_peak_rss();
    const double before = ksn::bench::rss_mib();
    const auto t0 = Clock::now();
    auto deck = ksn::st1::transpile_st1(text, dir, par, false);
    const double seconds = seconds_since(t0);
    const double rise = ksn::bench::peak_rss_mib() - before;
    refusal.clear();
    if (!deck) {
      const auto* error = std::get_if<ksn::st1::St1Error>(&deck.error());
      refusal = error != nullptr ? error->message() : "interrupted";
    }
    return std::pair{seconds, rise};
  };
  std::string refusal;
  const auto [reference, reference_mib] = run("POUR I = 1 A 1E6 << X = I >>\n", refusal);
  std::printf("record loops: a million iterations assigning a variable take %.3f s, peak rise %.1f MiB\n",
              reference, reference_mib);
  bool within = refusal.empty();
  for (const auto& [name, text] : loops) {
    const auto [seconds, rise] = run(text, refusal);
    const bool limited = refusal.find("model limit of") != std::string::npos;
    within = within && limited && seconds <= kRefusalSeconds && rise <= kRefusalMib;
    std::printf("%-12s %s in %.3f s (%.1f x the assignments), peak rise %.1f MiB (target <= %.0f s, %.0f MiB)\n",
                name, limited ? "refused" : "NOT refused by the model limits", seconds, seconds / reference, rise,
                kRefusalSeconds, kRefusalMib);
    if (!limited) std::printf("  %s\n", refusal.c_str());
  }
  return within;
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "ksn_st1_bench_XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  struct Shape {
    const char* name;
    int n;
  };
  const Shape shapes[] = {{"NOEUD", kLines}, {"BARRE", kLines}, {"APPUI", kLines}, {"CONS", kLines},
                          {"CARA", kLines},  {"CHARG NOEUD", kLines}, {"GENER", kGenerLines},
                          {"SI <<", kNestingLevels}};
  // First, while no conversion has left freed memory for the next one to reuse unseen.
  const bool lean = nested_memory(dir);
  const bool bounded = record_loops(dir);
  std::printf("%-12s %6s %10s %12s %14s %8s\n", "deck", "size", "MiB", "read s", "convert s", "ratio");
  bool linear = true;
  for (const Shape& s : shapes) {
    double convert_n = 0.0;
    for (const int scale : {1, 4}) {
      const std::string text = deck(s.name, s.n * scale);
      const std::string name = std::string(s.name) + "_" + std::to_string(scale);
      const Timing t = time_deck(dir, name, text);
      std::printf("%-12s %5dN %10.2f %12.6f %14.6f %8.1f\n", s.name, scale, text.size() / 1048576.0, t.read,
                  t.convert, t.convert / t.read);
      if (scale == 1) convert_n = t.convert;
      else {
        const double growth = t.convert / convert_n;
        linear = linear && growth <= 5.0;
        std::printf("%-12s 4N/N conversion %.2f (target <= 5)\n", s.name, growth);
      }
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::printf("%s\n", linear ? "every deck within the 4N/N target" : "some deck above the 4N/N target");
  std::printf("%s\n", lean ? "nested deck within its memory target" : "nested deck above its memory target");
  std::printf("%s\n", bounded ? "record loops refused within target" : "some record loop beyond its target");
  return 0;
}
