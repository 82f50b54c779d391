// Where the time of the linear static solve goes, phase by phase, beside a bare CHOLMOD call in
// the same run: generated frames of N x N bays and 10 storeys with three load cases (about 1e4,
// 2e4 and 1e5 free DOFs; larger frames one run at a time, or sized by symbolic analysis alone).
// Every figure comes from a fresh child process, the system's and the bare call's children
// taking turns, so both see the same machine:
//
//   - the whole solve (`solve_static`, the first call of its process, then repeated calls);
//   - the same solve taken apart with the calls it makes: assembly (numbering, elements, the
//     stiffness, its node graph and the load vectors), ordering (AMD on the node graph),
//     symbolic analysis, numeric factorisation (with the pivot checks) and the multi-column
//     solve, first and repeated;
//   - the whole solve step by step, so that the table accounts for all of it: preparation (the
//     phases above up to the factor), load vectors, solve, residual test, recovery of the
//     displacements, reactions and bar forces, the results, and the release of it all;
//   - bare CHOLMOD, one thread, on the stiffness with every element's 12 x 12 block in its
//     pattern: assembly (its own triplet-to-sparse), ordering (its AMD, same knobs), symbolic
//     analysis, supernodal numeric factorisation and one solve of the three cases, with
//     CHOLMOD's default allocator, first and repeated. Its ordering + analysis + factorisation +
//     solve is the reference: the time a user pays for the library call on an assembled matrix.
//
// Each phase prints its minimum over the runs of wall time, processor time (user and system:
// on a loaded machine the wall time also holds the waits for a processor) and the page faults
// taken in it (their count and the system time, which on this kind of call is almost all fault
// handling: zeroing pages and, with huge-page advice under a synchronous defrag policy,
// compacting memory). The last lines give whole / reference (best and median, first and
// repeated; the repeated whole also against the first-call reference, the cost of a user's
// single library call), the spread (max − min) of each, and the peak RSS of both first calls.
// With `--thp-off` every child disables transparent huge pages for itself (prctl), which is how
// the system behaves under the `never` policy. Threads: the children run with one worker
// (KSN_NUM_THREADS=1) and one BLAS thread.
//
// Usage: ksn_static_phases_bench [--thp-off] [runs [max_dofs [min_dofs]]]   (default 5, 2e5, 0)
//        ksn_static_phases_bench --once BAYS STOREYS [--thp-off]   one run of the whole call
//            (first and one repeated) and of bare CHOLMOD, with peak memory: for 1e6 DOFs
//        ksn_static_phases_bench --size BAYS STOREYS [BAYS STOREYS ...]   nnz(L), flops and
//            factor storage of both orderings by symbolic analysis, without factorising
#include <cholmod.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bare_cholmod.hpp"
#include "bench_frames.hpp"
#include "child_runs.hpp"
#include "frame_factor_size.hpp"
#include "cholmod_session.hpp"
#include "llt_numeric.hpp"
#include "ksn/analysis/multi_case_solve.hpp"
#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/node_graph.hpp"
#include "ksn/text/format.hpp"
#include "mechanism_check.hpp"
#include "peak_rss.hpp"

namespace {

using namespace ksn;
using namespace ksn::bench;

constexpr int kCases = 3;

/// A generated frame: bays x bays on `storeys` floors.
struct Frame {
  int bays;
  int storeys;
};

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

/// Wall seconds, processor seconds (user and system), system seconds and page faults of this
/// process at one instant.
struct Mark {
  Clock::time_point wall;
  double cpu;
  double sys;
  long faults;
};

Mark mark() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return {Clock::now(), s(u.ru_utime) + s(u.ru_stime), s(u.ru_stime), u.ru_minflt + u.ru_majflt};
}

/// The phases of one call, in the order printed; each with wall, processor and system seconds
/// and faults.
constexpr std::array<const char*, 5> kPhases{"assembly", "ordering", "symbolic", "numeric", "solve"};

/// Wall, processor and system seconds and faults from `from` to `now`.
std::string interval_text(const Mark& from, const Mark& now) {
  return text::format(" {} {} {} {}", std::chrono::duration<double>(now.wall - from.wall).count(), now.cpu - from.cpu,
                      now.sys - from.sys, static_cast<double>(now.faults - from.faults));
}

struct Phases {
  std::string figures;
  Mark last = mark();
  void end(std::size_t) {
    const Mark now = mark();
    figures += interval_text(last, now);
    last = now;
  }
  std::string text() const { return figures; }
};

/// Wall, processor and system seconds and faults of a whole call.
std::string whole_text(const Mark& from) { return interval_text(from, mark()); }

/// The system's solve taken apart: the calls `solve_static` makes up to the solve of the
/// cases, each phase timed on its own. Recovery is left out (the whole call carries it).
Phases system_phases(const model::Model& m) {
  Phases ph;
  const AssembledFrame f = assemble_frame(m);
  const solver::CscMatrix& k = f.k;
  const solver::NodeGraph nodes = assembly::stiffness_node_graph(f.elements, f.dofs, f.springs);
  const std::size_t n = f.dofs.n_free;
  std::vector<double> block = case_loads(m, f.index, f.elements, f.dofs, f.frames);
  ph.end(0);
  const auto perm = solver::node_ordering(nodes, n).value();
  std::vector<SuiteSparse_long> given(perm.begin(), perm.end());
  ph.end(1);
  solver::CholmodSession session;
  cholmod_common* c = session.get();
  cholmod_sparse view = solver::symmetric_view(k);
  c->method[0].ordering = CHOLMOD_GIVEN;
  cholmod_factor* l = cholmod_l_analyze_p(&view, given.data(), nullptr, 0, c);
  ph.end(2);
  const auto failed = solver::detail::numeric_factor(view, *l, k, session);
  if (!failed || *failed || solver::detail::rounding_mechanism(*l, k, session)) std::exit(1);
  ph.end(3);
  cholmod_dense b = solver::dense_view(block.data(), n, kCases);
  cholmod_dense* x = nullptr;
  {
    const auto blas = solver::blas_lock_for(*l);
    x = cholmod_l_solve(CHOLMOD_A, l, &b, c);
  }
  ph.end(4);
  cholmod_l_free_dense(&x, c);
  cholmod_l_free_factor(&l, c);
  return ph;
}

/// The steps of the whole call, each timed: `solve_static` written out with the calls it makes,
/// so that the time outside the solver's own phases shows where it goes.
constexpr std::array<const char*, 7> kSteps{"prepare", "loads", "solve", "residual", "recovery", "results", "release"};

Phases whole_steps(const model::Model& m) {
  Phases ph;
  std::optional<analysis::PreparedSystem> sys = analysis::prepare_linear_system(m, m.validate().value()).value();
  ph.end(0);
  const auto cases = std::span<const model::LoadCase>(m.load_cases);
  auto loads = analysis::par_case_load_vectors(*sys, cases);
  std::vector<std::vector<double>> full, free;
  std::vector<std::vector<elements::Vec12>> bar_loads;
  std::vector<analysis::ImposedList> imposed;
  for (auto& l : loads) {
    full.push_back(std::move(l.value().full));
    free.push_back(std::move(l->free));
    bar_loads.push_back(std::move(l->bar_loads));
    imposed.push_back(std::move(l->imposed));
  }
  ph.end(1);
  const std::size_t n = sys->dof_map.n_free;
  analysis::SolutionBlock block(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(cases.size()));
  for (std::size_t j = 0; j < cases.size(); ++j) {
    std::copy(free[j].begin(), free[j].end(), block.col(static_cast<Eigen::Index>(j)).data());
  }
  sys->factor.solve(block.data(), n, cases.size());
  ph.end(2);
  if (!analysis::check_case_residuals(*sys, cases, free, block)) std::exit(1);
  ph.end(3);
  // As `solve_static`, the factor is given back before recovery.
  { const solver::SparseLlt released = std::move(sys->factor); }
  auto recovered = analysis::recover_cases(*sys, m, cases, block, full, bar_loads, imposed).value();
  ph.end(4);
  std::optional<analysis::Results> results(std::in_place, std::move(recovered), m.nodes, m.bars);
  ph.end(5);
  sys.reset();
  results.reset();
  ph.end(6);
  return ph;
}

/// The element-block triplets (upper triangle) and the three right-hand sides of a frame.
struct BareInput {
  std::size_t n = 0;
  std::vector<solver::Triplet> upper;
  std::vector<double> rhs;
};

BareInput bare_input(const model::Model& m) {
  const AssembledFrame f = assemble_frame(m);
  BareInput in;
  in.n = f.k.n();
  for (const assembly::BarElement& el : f.elements) {
    const auto eq = f.dofs.element_equations(el.node_or, el.node_ex);
    for (std::size_t i = 0; i < 12; ++i) {
      for (std::size_t j = 0; j < 12; ++j) {
        if (eq[i] && eq[j] && *eq[i] <= *eq[j]) in.upper.push_back({*eq[i], *eq[j], el.k_global(i, j)});
      }
    }
  }
  in.rhs = case_loads(m, f.index, f.elements, f.dofs, f.frames);
  return in;
}

/// Bare CHOLMOD on `in`, phase by phase; the triplets are copied into the library's form
/// before the clock starts.
Phases bare_phases(const BareInput& in) {
  solver::CholmodSession session;
  use_default_cholmod_allocator();
  cholmod_common* c = session.get();
  c->supernodal = CHOLMOD_SUPERNODAL;
  cholmod_triplet* t = cholmod_l_allocate_triplet(in.n, in.n, in.upper.size(), 1, CHOLMOD_REAL, c);
  auto* ti = static_cast<SuiteSparse_long*>(t->i);
  auto* tj = static_cast<SuiteSparse_long*>(t->j);
  auto* tx = static_cast<double*>(t->x);
  for (std::size_t p = 0; p < in.upper.size(); ++p) {
    ti[p] = static_cast<SuiteSparse_long>(in.upper[p].row);
    tj[p] = static_cast<SuiteSparse_long>(in.upper[p].col);
    tx[p] = in.upper[p].value;
  }
  t->nnz = in.upper.size();
  std::vector<double> rhs = in.rhs;
  Phases ph;
  cholmod_sparse* a = cholmod_l_triplet_to_sparse(t, in.upper.size(), c);
  ph.end(0);
  std::vector<SuiteSparse_long> perm(in.n);
  c->current = 0;
  if (!cholmod_l_amd(a, nullptr, 0, perm.data(), c)) std::exit(1);
  ph.end(1);
  c->method[0].ordering = CHOLMOD_GIVEN;
  cholmod_factor* l = cholmod_l_analyze_p(a, perm.data(), nullptr, 0, c);
  ph.end(2);
  cholmod_l_factorize(a, l, c);
  if (c->status != CHOLMOD_OK) std::exit(1);
  ph.end(3);
  cholmod_dense b = solver::dense_view(rhs.data(), in.n, kCases);
  cholmod_dense* x = cholmod_l_solve(CHOLMOD_A, l, &b, c);
  ph.end(4);
  cholmod_l_free_dense(&x, c);
  cholmod_l_free_factor(&l, c);
  cholmod_l_free_sparse(&a, c);
  cholmod_l_free_triplet(&t, c);
  return ph;
}

/// One child run of `mode` on `frame`: prints the first call's figures, then the `repeats`
/// repeated calls'.
int child_main(const std::string& mode, Frame frame, int repeats) {
  const model::Model m = building(frame.bays, frame.bays, frame.storeys, kCases);
  if (mode == "whole") {
    malloc_trim(0);
    reset_peak_rss();
    std::string line;
    for (int r = 0; r <= repeats; ++r) {
      const Mark from = mark();
      if (!analysis::solve_static(m)) return 1;
      line += whole_text(from);
      if (r == 0) line += text::format(" {}", peak_rss_mib());
    }
    say(line + "\n");
    return 0;
  }
  if (mode == "steps") {
    std::string line;
    for (int r = 0; r <= repeats; ++r) line += whole_steps(m).text();
    say(line + "\n");
    return 0;
  }
  if (mode == "phases") {
    std::string line;
    for (int r = 0; r <= repeats; ++r) line += system_phases(m).text();
    say(line + "\n");
    return 0;
  }
  const BareInput in = bare_input(m);
  malloc_trim(0);
  reset_peak_rss();
  std::string line;
  for (int r = 0; r <= repeats; ++r) {
    line += bare_phases(in).text();
    if (r == 0) line += text::format(" {} {}", peak_rss_mib(), static_cast<double>(in.n));
  }
  say(line + "\n");
  return 0;
}

/// How the children run: on which frame, with how many repeated calls, with or without huge pages.
struct Setup {
  Frame frame;
  int repeats;
  bool thp_off;
};

std::vector<double> child(const char* self, const char* mode, const Setup& setup) {
  const std::vector<std::string> args{"--child", mode, std::to_string(setup.frame.bays),
                                      std::to_string(setup.frame.storeys), std::to_string(setup.repeats)};
  return child_numbers(self, args, [thp_off = setup.thp_off] {
    setenv("KSN_NUM_THREADS", "1", 1);
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    setenv("OMP_NUM_THREADS", "1", 1);
    // Inherited across exec: the child never gets transparent huge pages.
    if (thp_off && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) _exit(126);
  });
}

/// `x` with `decimals` decimals, right-aligned in `width` characters.
std::string col(double x, int decimals, std::size_t width) {
  std::string s = decimals == 4 ? text::format("{:.4f}", x) : decimals == 2 ? text::format("{:.2f}", x)
                                                                           : text::format("{:.0f}", x);
  return std::string(s.size() < width ? width - s.size() : 0, ' ') + s;
}

std::string read_line(const char* path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

/// Figures of one timed interval: wall, processor and system seconds, page faults.
constexpr std::size_t kFigures = 4;
enum Figure : std::size_t { kWall, kCpu, kSys, kFaults };

/// Each run's figures of one interval.
using Runs = std::array<std::vector<double>, kFigures>;

/// The figures of the interval at `at` in a child's numbers.
void take(Runs& runs, const std::vector<double>& v, std::size_t at) {
  for (std::size_t f = 0; f < kFigures; ++f) runs[f].push_back(v.at(at + f));
}

/// Per kind (first, repeated), each phase's runs and the runs of the phases' sum.
struct PhaseRuns {
  explicit PhaseRuns(std::size_t count) : phases(count), phase{std::vector<Runs>(count), std::vector<Runs>(count)} {}
  std::size_t phases;
  std::array<std::vector<Runs>, 2> phase;
  std::array<Runs, 2> total;

  /// Reads one child's line: the first call's phases, `extra` numbers, then the repeated
  /// calls', of which the one with the least wall time is kept.
  void add(const std::vector<double>& v, std::size_t extra, int repeats) {
    const std::size_t group = kFigures * phases;
    const auto wall = [&](std::size_t at) {
      double sum = 0.0;
      for (std::size_t p = 0; p < phases; ++p) sum += v.at(at + kFigures * p);
      return sum;
    };
    std::size_t best_at = group + extra;
    for (int r = 2; r <= repeats; ++r) {
      const std::size_t at = static_cast<std::size_t>(r) * group + extra;
      if (wall(at) < wall(best_at)) best_at = at;
    }
    read(0, v, 0);
    read(1, v, best_at);
  }

  void read(std::size_t kind, const std::vector<double>& v, std::size_t at) {
    std::array<double, kFigures> sum{};
    for (std::size_t p = 0; p < phases; ++p) {
      take(phase[kind][p], v, at + kFigures * p);
      for (std::size_t f = 0; f < kFigures; ++f) sum[f] += v.at(at + kFigures * p + f);
    }
    for (std::size_t f = 0; f < kFigures; ++f) total[kind][f].push_back(sum[f]);
  }
};

/// The reference of each bare run (one figure): its library call on the assembled matrix, all
/// phases but assembly.
std::vector<double> library_call(const PhaseRuns& bare, std::size_t kind, Figure f) {
  std::vector<double> out(bare.total[kind][f].size());
  for (std::size_t r = 0; r < out.size(); ++r) out[r] = bare.total[kind][f][r] - bare.phase[kind][0][f][r];
  return out;
}

void ratio_line(const char* what, const std::vector<double>& ours, const std::vector<double>& ref) {
  say(text::format("    {}: best {:.3f}  median {:.3f} | whole {:.4f}..{:.4f} s (spread {:.4f})  reference "
                   "{:.4f}..{:.4f} s (spread {:.4f})\n",
                   what, best(ours) / best(ref), median(ours) / median(ref), best(ours), worst(ours),
                   worst(ours) - best(ours), best(ref), worst(ref), worst(ref) - best(ref)));
}

/// One table: per phase (or step) of each kind of call, the system's figures, then bare CHOLMOD's
/// beside them when given.
void phase_table(const std::vector<const char*>& names, const PhaseRuns& ours, const PhaseRuns* bare, std::size_t kind) {
  say(bare != nullptr
          ? "    phase       system: wall      cpu      sys    faults       bare: wall      cpu      sys    faults   wall ratio\n"
          : "    step        system: wall      cpu      sys    faults\n");
  for (std::size_t p = 0; p < names.size(); ++p) {
    const Runs& o = ours.phase[kind][p];
    const std::string name = names[p];
    std::string line = "    " + name + std::string(10 - name.size(), ' ') + col(best(o[kWall]), 4, 10) +
                       col(best(o[kCpu]), 4, 9) + col(best(o[kSys]), 4, 9) + col(best(o[kFaults]), 0, 10);
    if (bare != nullptr) {
      const Runs& b = bare->phase[kind][p];
      line += "     " + col(best(b[kWall]), 4, 10) + col(best(b[kCpu]), 4, 9) + col(best(b[kSys]), 4, 9) +
              col(best(b[kFaults]), 0, 10) + "     " + col(best(o[kWall]) / best(b[kWall]), 2, 7);
    }
    say(line + "\n");
  }
}

/// Compares the system with bare CHOLMOD on one frame over `runs` runs. With `phases` false only
/// the whole calls and bare CHOLMOD run (for frames too large to run more than once).
void compare(const char* self, const Setup& setup, int runs, bool phases) {
  PhaseRuns ours(kPhases.size()), bare(kPhases.size()), steps(kSteps.size());
  std::array<Runs, 2> whole;
  std::vector<double> whole_peak, bare_peak;
  double dofs = 0.0;
  const int repeats = setup.repeats;
  const auto run_bare = [&] {
    const std::vector<double> b = child(self, "bare", setup);
    bare.add(b, 2, repeats);
    bare_peak.push_back(b.at(kFigures * kPhases.size()));
    dofs = b.at(kFigures * kPhases.size() + 1);
  };
  // The whole child: the first call, its peak RSS, then the repeated calls.
  const auto run_whole = [&] {
    const std::vector<double> w = child(self, "whole", setup);
    take(whole[0], w, 0);
    whole_peak.push_back(w.at(kFigures));
    std::size_t best_at = kFigures + 1;
    for (int k = 2; k <= repeats; ++k) {
      const std::size_t at = static_cast<std::size_t>(k) * kFigures + 1;
      if (w.at(at) < w.at(best_at)) best_at = at;
    }
    take(whole[1], w, best_at);
  };
  // The bare and the whole children each follow one of the system's children, never the whole
  // one the bare one, so both start on memory left in the same state: on a virtual machine, the
  // huge-page faults of a process that follows one which freed a gigabyte of 4 KiB pages take
  // up to a second longer at 1e5 DOFs.
  for (int r = 0; r < runs; ++r) {
    if (!phases) {
      run_whole();
      run_bare();
      continue;
    }
    ours.add(child(self, "phases", setup), 0, repeats);
    run_bare();
    steps.add(child(self, "steps", setup), 0, repeats);
    run_whole();
  }
  say(text::format("\n{} bays x {} storeys, {} free DOFs, {} runs each; THP enabled={} defrag={}{}; load {}\n",
                   setup.frame.bays, setup.frame.storeys, static_cast<std::size_t>(dofs), runs,
                   read_line("/sys/kernel/mm/transparent_hugepage/enabled"),
                   read_line("/sys/kernel/mm/transparent_hugepage/defrag"),
                   setup.thp_off ? " (turned off for the children)" : "", read_line("/proc/loadavg")));
  for (std::size_t kind = 0; kind < 2; ++kind) {
    say(kind == 0 ? "  first call of a fresh process (minimum over the runs)\n"
                  : "  repeated call (best of each process's repeats, then minimum over the runs)\n");
    if (phases) {
      phase_table({kPhases.begin(), kPhases.end()}, ours, &bare, kind);
      say("  the whole call step by step (its assembly, ordering, symbolic and numeric phases are in prepare)\n");
      phase_table({kSteps.begin(), kSteps.end()}, steps, nullptr, kind);
      say(text::format("    phases sum {:.4f} s; steps sum {:.4f} s, cpu {:.4f} s, sys {:.4f} s, {:.0f} faults\n",
                       best(ours.total[kind][kWall]), best(steps.total[kind][kWall]), best(steps.total[kind][kCpu]),
                       best(steps.total[kind][kSys]), best(steps.total[kind][kFaults])));
    }
    const std::vector<double> ref = library_call(bare, kind, kWall);
    const std::vector<double> ref_cpu = library_call(bare, kind, kCpu);
    say(text::format("    whole call {:.4f} s, cpu {:.4f} s, sys {:.4f} s, {:.0f} faults; reference {:.4f} s, cpu {:.4f} s\n",
                     best(whole[kind][kWall]), best(whole[kind][kCpu]), best(whole[kind][kSys]),
                     best(whole[kind][kFaults]), best(ref), best(ref_cpu)));
    ratio_line("whole / reference, wall", whole[kind][kWall], ref);
    ratio_line("whole / reference, cpu ", whole[kind][kCpu], ref_cpu);
    if (kind == 1) {
      ratio_line("repeated whole / first-call reference, wall", whole[1][kWall], library_call(bare, 0, kWall));
    }
  }
  say(text::format("  peak RSS of the first call: whole {:.1f} MiB  bare (with its input) {:.1f} MiB\n", median(whole_peak),
                   median(bare_peak)));
}

/// The factor of `frame` by symbolic analysis alone, the system's and bare CHOLMOD's.
void size_frame(Frame frame) {
  FramePattern f = frame_pattern(building(frame.bays, frame.bays, frame.storeys, 1));
  const FactorSize ours = system_factor_size(f);
  const FactorSize bare = bare_factor_size(f);
  say(text::format("\n{} bays x {} storeys, {} free DOFs, {} stored entries of the upper triangle; symbolic analysis only\n",
                   frame.bays, frame.storeys, f.n, f.rows.size()));
  for (const auto& [name, s] : {std::pair{"system", ours}, std::pair{"bare  ", bare}}) {
    say(text::format("  {}: nnz(L) {:.4e}, flops {:.4e}, {} supernodes, factor storage {:.2f} GiB (values {:.4e}, "
                     "indices {:.4e})\n",
                     name, s.lnz, s.flops, static_cast<std::size_t>(s.supernodes),
                     8.0 * (s.stored_values + s.stored_indices) / 1073741824.0, s.stored_values, s.stored_indices));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--child") == 0) {
    return child_main(argv[2], {std::atoi(argv[3]), std::atoi(argv[4])}, std::atoi(argv[5]));
  }
  if (argc >= 4 && std::strcmp(argv[1], "--size") == 0) {
    for (int a = 2; a + 1 < argc; a += 2) size_frame({std::atoi(argv[a]), std::atoi(argv[a + 1])});
    return 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "--once") == 0) {
    // One frame, one run of each child, the whole calls and bare CHOLMOD only: first and one
    // repeated call, and the peak memory of each.
    const Setup setup{{std::atoi(argv[2]), std::atoi(argv[3])}, 1, argc > 4 && std::strcmp(argv[4], "--thp-off") == 0};
    compare("/proc/self/exe", setup, 1, false);
    return 0;
  }
  int arg = 1;
  const bool thp_off = argc > 1 && std::strcmp(argv[1], "--thp-off") == 0;
  if (thp_off) ++arg;
  const int runs = argc > arg ? std::max(1, std::atoi(argv[arg])) : 5;
  const double max_dofs = argc > arg + 1 ? std::atof(argv[arg + 1]) : 2e5;
  const double min_dofs = argc > arg + 2 ? std::atof(argv[arg + 2]) : 0.0;
  // 10,140, 21,660 and 100,860 free DOFs.
  for (int bays : {12, 18, 40}) {
    const Frame frame{bays, 10};
    const double dofs = 6.0 * (bays + 1) * (bays + 1) * frame.storeys;
    if (dofs > max_dofs || dofs < min_dofs) continue;
    compare("/proc/self/exe", {frame, 2, thp_off}, runs, true);
  }
  return 0;
}
