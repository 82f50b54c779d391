// The whole linear static solve of generated frames (N x N bays, 10 storeys, three load cases;
// about 1e4, 2e4, 4e4 and 1e5 free DOFs), timed as the first solve of a fresh process and as
// a repeated solve of the same model, beside a bare CHOLMOD call in its own fresh process:
// the library's default control values with AMD as the ordering, on the entries of the
// element-block pattern, supernodal analyse + factor and one 4-column solve, with the library's
// default allocator, on one thread. Each run is a child process of this program; the best and
// the median of several runs are printed with the peak RSS of each call, the factor operations
// of both analyses, and the ratios against the targets: whole / bare <= 1.00 at every size,
// first solve and repeated solve alike; peak RSS of the first solve <= 1.3 x the bare call's at
// 1e5 DOFs. Then, in one process, the repeated solve on the default pool beside the repeated
// bare call (one thread), taking turns for eight rounds: per round the fastest of five of each,
// their ratio at most 1.00 in the median. The CPU's model and OpenBLAS's kernel head the output,
// since both decide the figures. The processor time of each call (all threads) is printed
// beside its wall time, since other work on the machine stretches the wall times. The same
// bare call with the system's huge-page advice is printed beside it for reference.
//
// Usage: ksn_static_first_solve_bench [runs [max_dofs [min_dofs [rounds]]]]   (default 5, 2e5, 0, 8)
//        ksn_static_first_solve_bench --whole N [repeats] | --bare N | --bare-huge N   (one child
//        run on N x N bays; a profile of the first solve alone takes repeats 0)
//        ksn_static_first_solve_bench --rounds N R   (R rounds of the repeated calls, one process)
#include <cholmod.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bare_cholmod.hpp"
#include "bench_frames.hpp"
#include "child_runs.hpp"
#include "cholmod_session.hpp"
#include "machine_line.hpp"
#include "peak_rss.hpp"
#include "ksn/assembly/node_graph.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/text/format.hpp"

namespace {

using namespace ksn;
using namespace ksn::bench;

constexpr int kStoreys = 10;
constexpr int kCases = 3;
constexpr std::size_t kBareColumns = 4;
constexpr int kRepeats = 5;
constexpr int kRounds = 8;

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

/// Processor seconds of this process so far, all threads, user and system.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return s(u.ru_utime) + s(u.ru_stime);
}

/// One child run: the first solve of the fresh process, then `kRepeats` solves of the same
/// model. Prints "first peak first_cpu repeated..." in seconds and MiB.
int whole_child(int bays, int repeats) {
  const model::Model m = building(bays, bays, kStoreys, kCases);
  malloc_trim(0);
  reset_peak_rss();
  const double cpu0 = cpu_seconds();
  auto t0 = Clock::now();
  if (!analysis::solve_static(m)) return 1;
  const double first = seconds_since(t0);
  const double cpu = cpu_seconds() - cpu0;
  const double peak = peak_rss_mib();
  std::string line = text::format("{} {} {}", first, peak, cpu);
  for (int r = 0; r < repeats; ++r) {
    t0 = Clock::now();
    if (!analysis::solve_static(m)) return 1;
    line += text::format(" {}", seconds_since(t0));
  }
  say(line + "\n");
  return 0;
}

/// The stiffness with every element's 12 x 12 block in its pattern and four right-hand sides
/// (the three cases and their sum): what the bare call is handed.
struct BareSystem {
  solver::CscMatrix k;
  std::vector<double> rhs;
};

BareSystem bare_system(const model::Model& m) {
  BareSystem s;
  const AssembledFrame f = assemble_frame(m);
  std::vector<solver::Triplet> blocks;
  for (const assembly::BarElement& el : f.elements) {
    const auto eq = f.dofs.element_equations(el.node_or, el.node_ex);
    for (std::size_t i = 0; i < 12; ++i) {
      for (std::size_t j = 0; j < 12; ++j) {
        if (eq[i] && eq[j]) blocks.push_back({*eq[i], *eq[j], el.k_global(i, j)});
      }
    }
  }
  const std::size_t n = f.k.n();
  s.k = solver::CscMatrix::from_triplets(n, n, blocks).value();
  s.rhs.assign(n * kBareColumns, 0.0);
  for (std::size_t c = 0; c < static_cast<std::size_t>(kCases); ++c) {
    const auto loads =
        assembly::assemble_load_vector(m.load_cases[c].loads, f.index, f.elements, f.dofs, f.frames).value();
    for (std::size_t i = 0; i < n; ++i) {
      s.rhs[n * c + i] = loads.free[i];
      s.rhs[n * kCases + i] += loads.free[i];
    }
  }
  return s;
}

/// The bare call: AMD, supernodal analyse + factor and one 4-column solve, in a session of its
/// own. False when CHOLMOD fails.
bool bare_solve(const BareSystem& s, DefaultCholmodSession& session) {
  cholmod_common* c = session.get();
  cholmod_sparse view = solver::symmetric_view(s.k);
  cholmod_factor* l = cholmod_l_analyze(&view, c);
  cholmod_l_factorize(&view, l, c);
  // The solve reads its right-hand sides only.
  cholmod_dense b = solver::dense_view(const_cast<double*>(s.rhs.data()), s.k.n(), kBareColumns);
  cholmod_dense* x = cholmod_l_solve(CHOLMOD_A, l, &b, c);
  const bool ok = x != nullptr && c->status == CHOLMOD_OK;
  cholmod_l_free_dense(&x, c);
  cholmod_l_free_factor(&l, c);
  return ok;
}

/// Factor operations of the system's analysis of the frame and of the bare call's.
std::pair<double, double> factor_flops(const model::Model& m, const BareSystem& s) {
  const AssembledFrame f = assemble_frame(m);
  const solver::NodeGraph nodes = assembly::stiffness_node_graph(f.elements, f.dofs, f.springs);
  const auto counted = [](cholmod_factor* l, cholmod_common* c) {
    const double fl = c->fl;
    cholmod_l_free_factor(&l, c);
    return fl;
  };
  solver::CholmodSession ours;
  DefaultCholmodSession bare;
  cholmod_sparse ours_view = solver::symmetric_view(f.k), bare_view = solver::symmetric_view(s.k);
  const double ours_flops = counted(solver::analyze(ours_view, &nodes, ours), ours.get());
  const double bare_flops = counted(cholmod_l_analyze(&bare_view, bare.get()), bare.get());
  return {ours_flops, bare_flops};
}

/// One child run: the bare system is built first and everything else released; then one bare
/// call. Prints "seconds peak free_dofs cpu".
int bare_child(int bays, bool huge_pages) {
  BareSystem s;
  {
    const model::Model m = building(bays, bays, kStoreys, kCases);
    s = bare_system(m);
  }
  malloc_trim(0);
  reset_peak_rss();
  // The reference with the system's huge-page advice takes the allocation the system's first
  // call context installs.
  if (huge_pages) const solver::CholmodSession installs_the_advice;
  const double cpu0 = cpu_seconds();
  const auto t0 = Clock::now();
  DefaultCholmodSession session;
  const bool ok = bare_solve(s, session);
  const double seconds = seconds_since(t0);
  const double cpu = cpu_seconds() - cpu0;
  const double peak = peak_rss_mib();
  if (!ok) return 1;
  say(text::format("{} {} {} {}\n", seconds, peak, s.k.n(), cpu));
  return 0;
}

/// One child run of the repeated solve beside the repeated bare call in the same process, the
/// three taking turns: per round the fastest of `kRepeats` whole solves (on the default pool),
/// of `kRepeats` bare calls (one thread, CHOLMOD's default allocator) and of `kRepeats` bare calls
/// with the system's huge-page advice. Prints the factor operations of the system's analysis and
/// of the bare call's, then each round's three times.
int rounds_child(int bays, int rounds) {
  const model::Model m = building(bays, bays, kStoreys, kCases);
  const BareSystem s = bare_system(m);
  // The system's first call installs its allocation; the plain bare calls take CHOLMOD's
  // default allocator for their turn only.
  bool ok = analysis::solve_static(m).has_value();
  const auto [ours_flops, bare_flops] = factor_flops(m, s);
  DefaultCholmodSession session;
  const auto bare_call = [&] {
    const DefaultCholmodAllocator plain;
    ok = ok && bare_solve(s, session);
  };
  const auto advised_call = [&] { ok = ok && bare_solve(s, session); };
  bare_call();
  advised_call();
  std::string line = text::format("{} {}", ours_flops, bare_flops);
  for (int r = 0; r < rounds && ok; ++r) {
    const double whole = best_seconds(kRepeats, [&] { ok = ok && analysis::solve_static(m).has_value(); });
    const double bare = best_seconds(kRepeats, bare_call);
    const double advised = best_seconds(kRepeats, advised_call);
    line += text::format(" {} {} {}", whole, bare, advised);
  }
  if (!ok) return 1;
  say(line + "\n");
  return 0;
}

/// Runs this program as a child with `mode` and `bays`; returns the numbers it printed.
std::vector<double> child(const char* self, const char* mode, int bays) {
  return child_numbers(self, {mode, std::to_string(bays)}, [] {});
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

std::string verdict(double ratio, double target) { return ratio <= target ? "met" : "MISSED"; }

void compare(const char* self, int bays, int runs, int n_rounds) {
  std::vector<double> first, repeated, whole_peak, bare, bare_peak, first_cpu, bare_cpu, bare_huge;
  double dofs = 0.0;
  for (int r = 0; r < runs; ++r) {
    const std::vector<double> b = child(self, "--bare", bays);
    bare.push_back(b.at(0));
    bare_peak.push_back(b.at(1));
    dofs = b.at(2);
    bare_cpu.push_back(b.at(3));
    const std::vector<double> w = child(self, "--whole", bays);
    first.push_back(w.at(0));
    whole_peak.push_back(w.at(1));
    first_cpu.push_back(w.at(2));
    repeated.push_back(best(std::vector<double>(w.begin() + 3, w.end())));
    bare_huge.push_back(child(self, "--bare-huge", bays).at(0));
  }
  const double first_best = best(first) / best(bare);
  const double first_median = median(first) / median(bare);
  const double repeated_best = best(repeated) / best(bare);
  const double repeated_median = median(repeated) / median(bare);
  const double rss = median(whole_peak) / median(bare_peak);
  // The repeated solve beside the repeated bare call, the two taking turns in one process; the
  // child also gives the factor operations of both analyses.
  const std::vector<double> rounds =
      child_numbers(self, {"--rounds", std::to_string(bays), std::to_string(n_rounds)}, [] {});
  say(text::format("{} bays, {} free DOFs, {} runs (load {})\n", bays, static_cast<std::size_t>(dofs), runs,
                   load_average()));
  say(text::format("  factor operations: system {:.3e}, bare CHOLMOD (AMD) {:.3e} (ratio {:.2f})\n", rounds.at(0),
                   rounds.at(1), rounds.at(0) / rounds.at(1)));
  say(text::format("  bare CHOLMOD     best {:.4f} s  median {:.4f} s  peak RSS {:.1f} MiB  cpu {:.4f} s\n",
                   best(bare), median(bare), median(bare_peak), median(bare_cpu)));
  say(text::format("  bare, huge pages best {:.4f} s  median {:.4f} s  (reference only: CHOLMOD with the system's advice)\n",
                   best(bare_huge), median(bare_huge)));
  say(text::format("  first solve      best {:.4f} s  median {:.4f} s  peak RSS {:.1f} MiB  cpu {:.4f} s\n",
                   best(first), median(first), median(whole_peak), median(first_cpu)));
  say(text::format("  repeated solve   best {:.4f} s  median {:.4f} s\n", best(repeated), median(repeated)));
  say(text::format("  first / bare     best {:.2f}  median {:.2f}  (target <= 1.00: {})\n", first_best,
                   first_median, verdict(first_median, 1.0)));
  say(text::format("  repeated / bare  best {:.2f}  median {:.2f}  (target <= 1.00: {})\n", repeated_best,
                   repeated_median, verdict(repeated_median, 1.0)));
  std::vector<double> ratios, advised_ratios, whole_round, bare_round, advised_round;
  for (std::size_t i = 2; i + 2 < rounds.size(); i += 3) {
    whole_round.push_back(rounds[i]);
    bare_round.push_back(rounds[i + 1]);
    advised_round.push_back(rounds[i + 2]);
    ratios.push_back(rounds[i] / rounds[i + 1]);
    advised_ratios.push_back(rounds[i] / rounds[i + 2]);
  }
  say(text::format("  repeated / repeated bare, {} rounds in one process: median {:.2f} ({:.2f} to {:.2f})  "
                   "whole {:.4f} s  bare {:.4f} s  (target <= 1.00: {})\n",
                   ratios.size(), median(ratios), best(ratios), worst(ratios), median(whole_round),
                   median(bare_round), verdict(median(ratios), 1.0)));
  say(text::format("  repeated / repeated bare with huge-page advice: median {:.2f} ({:.2f} to {:.2f})  bare {:.4f} s"
                   "  (reference only)\n",
                   median(advised_ratios), best(advised_ratios), worst(advised_ratios), median(advised_round)));
  say(text::format("  cpu / bare       median {:.2f}  (processor time of all threads)\n",
                   median(first_cpu) / median(bare_cpu)));
  say(text::format("  peak RSS / bare  {:.2f}{}\n", rss,
                   dofs > 5e4 ? text::format("  (target <= 1.30: {})", verdict(rss, 1.3)) : std::string()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--whole") == 0) {
    return whole_child(std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : kRepeats);
  }
  if (argc == 4 && std::strcmp(argv[1], "--rounds") == 0) return rounds_child(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "--bare") == 0) return bare_child(std::atoi(argv[2]), false);
  if (argc == 3 && std::strcmp(argv[1], "--bare-huge") == 0) return bare_child(std::atoi(argv[2]), true);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const double max_dofs = argc > 2 ? std::atof(argv[2]) : 2e5;
  const double min_dofs = argc > 3 ? std::atof(argv[3]) : 0.0;
  const int n_rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : kRounds;
  say(machine_line() + "\n");
  for (int bays : {12, 18, 26, 40}) {
    const double dofs = 6.0 * (bays + 1) * (bays + 1) * kStoreys;
    if (dofs > max_dofs || dofs < min_dofs) continue;
    compare("/proc/self/exe", bays, runs, n_rounds);
  }
  return 0;
}
