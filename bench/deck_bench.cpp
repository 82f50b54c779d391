// Deck reading time per megabyte: decks holding 1e4, 1e5 and 1e6 bytes of nesting far past
// the reading limit (flow sequences on one line, flow mappings in a free value, nesting in
// an array tail that is passed over, flow sequences under an anchor, a scalar between two runs
// of opening brackets, read or passed over; quoted scalars, anchors, tags and aliases at every
// level; text of several bytes and comments; anchors an alias names; faults deep inside that
// libyaml's scanner or parser meets, a bad escape or a control character just past a token
// its parser refuses; many lines each nested 500 deep) beside decks of as many bytes of flat content (a long
// flow sequence of numbers, many nodes). Target: every deep deck within 2x of the flat decks'
// seconds per megabyte at the same size. A fault of libyaml's scanner deep inside leaves it the
// last 1,280 characters before the fault to read at their depth, a fixed few milliseconds that
// shows only at 1e4 bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ksn/io/deck_reader.hpp"

namespace {

std::string repeat(const std::string& s, std::size_t bytes) {
  std::string out;
  while (out.size() + s.size() <= bytes) out += s;
  return out;
}

/// A deck with `bytes` of nesting: `open` repeated, a core, then `close` as often.
std::string nested(const std::string& prefix, const std::string& open, const std::string& core,
                   const std::string& close, const std::string& suffix, std::size_t bytes) {
  const std::size_t n = bytes / (open.size() + close.size());
  std::string out = prefix;
  for (std::size_t k = 0; k < n; ++k) out += open;
  out += core;
  for (std::size_t k = 0; k < n; ++k) out += close;
  return out + suffix;
}

/// Best of three wall-clock seconds of reading `deck`.
double seconds(const std::string& deck) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto read = ksn::io::read_model_dto(deck);
    const auto t1 = std::chrono::steady_clock::now();
    static_cast<void>(read);
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  const std::string head = "option: plane\n";
  const std::string bar = "bars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1, ecc_or: [1, 2, 3, ";
  struct Shape {
    const char* name;
    std::function<std::string(std::size_t)> make;
  };
  const std::vector<Shape> deep = {
      {"deep flow sequences", [&](std::size_t b) { return nested(head + "units: ", "[", "", "]", "\n", b); }},
      {"deep flow mappings", [&](std::size_t b) { return nested(head + "units: ", "{a: ", "x", "}", "\n", b); }},
      {"deep skipped tail", [&](std::size_t b) { return nested(head + bar, "[", "", "]", ", x]}]\n", b); }},
      {"deep under an anchor", [&](std::size_t b) { return nested(head + "units: &a ", "[", "", "]", "\n", b); }},
      {"deep scalar inside", [&](std::size_t b) {
         return head + "units: " + repeat("[", b / 4) + "x" + repeat("[", b / 4) + "1" + repeat("]", b / 2) + "\n";
       }},
      {"deep scalar, tail skipped", [&](std::size_t b) {
         return head + bar + repeat("[", b / 4) + "x" + repeat("[", b / 4) + "1" + repeat("]", b / 2) + ", x]}]\n";
       }},
      {"deep quoted, tags, aliases", [&](std::size_t b) {
         return nested(head + "units: ", "[&a !t 'q', *a, ", "x", "]", "\n", b);
       }},
      {"deep text of several bytes", [&](std::size_t b) {
         return nested(head + "units: ", "{\"\u00e9\": [!!str \u00fc, # \u00df\n", "x", "]}", "\n", b);
       }},
      {"deep anchors aliased after", [&](std::size_t b) {
         return nested(head + "units: ", "[&a ", "x", "]", "\nnodes: *a\n", b);
       }},
      {"deep bad escape, skipped", [&](std::size_t b) {
         return nested(head + bar, "[", "\"\\q\"", "]", ", x]}]\n", b);
       }},
      {"deep misplaced comma", [&](std::size_t b) { return nested(head + "units: ", "[", ",", "]", "\n", b); }},
      {"deep word, bad escape", [&](std::size_t b) { return head + "units: " + repeat("[", b) + "K[\"\\q\"\n"; }},
      {"deep word, control", [&](std::size_t b) { return head + "units: " + repeat("[", b) + "K[\"\x01\"\n"; }},
      {"many 500-deep lines", [&](std::size_t b) {
         return head + "units: [\n" + repeat("  " + std::string(500, '[') + std::string(500, ']') + ",\n", b) + "]\n";
       }},
  };
  const std::vector<Shape> flat = {
      {"flat number sequence", [&](std::size_t b) { return head + "units: [" + repeat("123456.5, ", b) + "0]\n"; }},
      {"flat node list", [&](std::size_t b) {
         return head + "nodes:\n" + repeat("  - {id: 1, x: 1.5, y: 2.5, z: 3.5}\n", b);
       }},
  };
  std::printf("%-24s %10s %12s %10s\n", "deck", "bytes", "s/MB", "vs flat");
  for (std::size_t bytes : {std::size_t{10000}, std::size_t{100000}, std::size_t{1000000}}) {
    double flat_rate = 0.0;
    for (const Shape& s : flat) {
      const std::string deck = s.make(bytes);
      const double rate = seconds(deck) / (static_cast<double>(deck.size()) / 1e6);
      flat_rate = std::max(flat_rate, rate);
      std::printf("%-24s %10zu %12.4f %10s\n", s.name, deck.size(), rate, "");
    }
    for (const Shape& s : deep) {
      const std::string deck = s.make(bytes);
      const double rate = seconds(deck) / (static_cast<double>(deck.size()) / 1e6);
      std::printf("%-24s %10zu %12.4f %10.2f\n", s.name, deck.size(), rate, rate / flat_rate);
    }
  }
  // One line of N opening brackets, a word and a bracket, then a bad escape libyaml's scanner
  // meets before its parser refuses the bracket: N = 12.5k to 200k. Target: linear in N (the
  // ratio to the first line's seconds per bracket within 2), and 200k refused within 1 s.
  std::printf("\n%-24s %10s %12s %10s\n", "word, bracket, escape", "N", "seconds", "s/N vs 1st");
  double first = 0.0;
  for (std::size_t n = 12500; n <= 200000; n *= 2) {
    const double s = seconds(head + "units: " + repeat("[", n) + "K[\"\\q\"\n");
    const double per = s / static_cast<double>(n);
    if (first == 0.0) first = per;
    std::printf("%-24s %10zu %12.4f %10.2f\n", "", n, s, per / first);
  }
  return 0;
}
