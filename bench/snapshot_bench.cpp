// Snapshot document time: writing and reading the save point of a run of N bars (1e5 by
// default, first argument) with 10 Etat states, beside formatting and parsing the same
// doubles alone (shortest text into a buffer sized once, then std::from_chars into a vector
// sized once, as the reader keeps every value), each the fastest of three runs. The parse
// that only sums its values is printed too: it leaves out the memory the values fill.
// Target: the document within 2x of the bare numbers each way.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clock.hpp"
#include "ksn/io/snapshot.hpp"
#include "ksn/text/number.hpp"

namespace {

using ksn::analysis::CaseState;

CaseState state(std::size_t bars, double seed) {
  CaseState s;
  s.case_id = ~std::uint64_t{0};
  s.u_full.assign(6 * (bars + 1), seed / 3.0);
  s.reactions.assign(6 * (bars + 1), 0.0);
  s.bar_forces.resize(bars);
  for (std::size_t i = 0; i < bars; ++i) {
    auto& b = s.bar_forces[i];
    b.bar = static_cast<std::int64_t>(i + 1);
    b.length = 1.0 + i * 1e-3;
    for (std::size_t k = 0; k < 12; ++k) {
      b.f_local[k] = seed * 1e4 / (k + i + 1.0);
      b.d_local[k] = seed * 1e-4 / (k + i + 3.0);
    }
  }
  return s;
}

/// Every double the document carries, in document order.
std::vector<double> numbers_of(const ksn::analysis::PhasingSnapshot& s) {
  std::vector<double> out;
  auto add = [&](const CaseState& c) {
    out.insert(out.end(), c.u_full.begin(), c.u_full.end());
    out.insert(out.end(), c.reactions.begin(), c.reactions.end());
    for (const auto& b : c.bar_forces) {
      out.push_back(b.length);
      out.insert(out.end(), b.f_local.begin(), b.f_local.end());
      out.insert(out.end(), b.d_local.begin(), b.d_local.end());
      out.insert(out.end(), {b.eiy, b.eiz, b.gasy, b.gasz});
      out.insert(out.end(), b.span_load.begin(), b.span_load.end());
    }
  };
  add(s.acc);
  for (const auto& [label, c] : s.etats) add(c);
  add(s.ledger_g);
  add(s.ledger_po);
  add(s.ledger_dp);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using ksn::bench::Clock;
  using ksn::bench::seconds_since;
  const std::size_t bars = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  ksn::analysis::PhasingSnapshot s;
  s.label = "S";
  for (std::size_t i = 1; i <= bars; ++i) s.active_bars.push_back(static_cast<std::int64_t>(i));
  s.acc = s.ledger_g = s.ledger_po = s.ledger_dp = state(bars, 1.0);
  for (int e = 0; e < 10; ++e) s.etats.emplace_back("E" + std::to_string(e), state(bars, 2.0 + e));

  // Each side runs three times and keeps its fastest run: on a shared machine, the one
  // least disturbed.
  constexpr int kRuns = 3;
  std::string text;
  double write_s = 1e30;
  double read_s = 1e30;
  // Every run writes the same text; the previous one is freed first, so that only one of
  // these large texts exists at a time.
  for (int run = 0; run < kRuns; ++run) {
    text = std::string();
    const auto t0 = Clock::now();
    text = ksn::io::snapshot_to_json(s, {"bench", ""}).value();
    write_s = std::min(write_s, seconds_since(t0));
  }
  for (int run = 0; run < kRuns; ++run) {
    const auto t0 = Clock::now();
    const auto read = ksn::io::snapshot_from_json(text);
    read_s = std::min(read_s, seconds_since(t0));
    if (!read) return 1;
  }

  const std::vector<double> values = numbers_of(s);
  std::string bare;
  double format_s = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    bare = std::string();
    const auto t0 = Clock::now();
    bare.reserve(25 * values.size());
    for (double v : values) {
      ksn::text::append_json_number(bare, v);
      bare += '\n';
    }
    format_s = std::min(format_s, seconds_since(t0));
  }
  // The parse that keeps its values, and the one that only sums them.
  double parse_s = 1e30;
  double sum_s = 1e30;
  std::vector<double> parsed;
  double sum = 0.0;
  for (int run = 0; run < kRuns; ++run) {
    parsed = std::vector<double>();
    auto t0 = Clock::now();
    parsed.reserve(values.size());
    for (const char *p = bare.data(), *end = p + bare.size(); p < end;) {
      double v = 0.0;
      p = std::from_chars(p, end, v).ptr + 1;
      parsed.push_back(v);
    }
    parse_s = std::min(parse_s, seconds_since(t0));
    t0 = Clock::now();
    sum = 0.0;
    for (const char *p = bare.data(), *end = p + bare.size(); p < end;) {
      double v = 0.0;
      p = std::from_chars(p, end, v).ptr + 1;
      sum += v;
    }
    sum_s = std::min(sum_s, seconds_since(t0));
  }
  if (parsed != values) return 1;

  std::printf("snapshot of %zu bars, 10 Etats: %zu bytes, %zu numbers (checksum %g)\n", bars,
              text.size(), values.size(), sum);
  std::printf("write %.3f s vs format %.3f s: %.2fx\n", write_s, format_s, write_s / format_s);
  std::printf("read  %.3f s vs parse  %.3f s: %.2fx (vs the summing parse %.3f s: %.2fx)\n", read_s,
              parse_s, read_s / parse_s, sum_s, read_s / sum_s);
  return 0;
}
