// Where the time of the linear static solve goes, phase by phase, beside a bare CHOLMOD call in
// the same run: generated frames of N x N bays and 10 storeys with three load cases (about 1e4,
// 2e4, 1e5 and, on request, 1e6 free DOFs). Every figure comes from a fresh child process, the
// system's and the bare call's children taking turns, so both see the same machine:
//
//   - the whole solve (`solve_static`, the first call of its process, then repeated calls);
//   - the same solve taken apart with the calls it makes: assembly (numbering, elements, the
//     stiffness, its node graph and the load vectors), ordering (AMD on the node graph),
//     symbolic analysis, numeric factorisation (with the pivot checks) and the multi-column
//     solve, first and repeated;
//   - bare CHOLMOD, one thread, on the stiffness with every element's 12 x 12 block in its
//     pattern: assembly (its own triplet-to-sparse), ordering (its AMD, same knobs), symbolic
//     analysis, supernodal numeric factorisation and one solve of the three cases, with
//     CHOLMOD's default allocator, first and repeated. Its ordering + analysis + factorisation +
//     solve is the reference: the time a user pays for the library call on an assembled matrix.
//
// Each phase prints its minimum over the runs, and the page faults taken in it (minor faults
// and the system time, which on this kind of call is almost all fault handling: zeroing pages
// and, with huge-page advice under a synchronous defrag policy, compacting memory). The last
// lines give whole / reference (best and median, first and repeated), the spread (max − min)
// of each, and the peak RSS of both first calls. With `--thp-off` every child disables
// transparent huge pages for itself (prctl), which is how the system behaves under the `never`
// policy. Threads: the children run with one worker (KSN_NUM_THREADS=1) and one BLAS thread.
//
// Usage: ksn_static_phases_bench [--thp-off] [runs [max_dofs [min_dofs]]]   (default 5, 2e5, 0)
#include <cholmod.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_frames.hpp"
#include "cholmod_session.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/node_graph.hpp"
#include "ksn/text/format.hpp"
#include "mechanism_check.hpp"
#include "peak_rss.hpp"

namespace {

using namespace ksn;
using namespace ksn::bench;

constexpr int kStoreys = 10;
constexpr int kCases = 3;
constexpr int kRepeats = 2;

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

/// Wall seconds, system seconds and minor page faults of this process at one instant.
struct Mark {
  Clock::time_point wall;
  double sys;
  long faults;
};

Mark mark() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return {Clock::now(), static_cast<double>(u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_stime.tv_usec),
          u.ru_minflt + u.ru_majflt};
}

/// The phases of one call, in the order printed; each with wall seconds, system seconds and faults.
constexpr std::array<const char*, 5> kPhases{"assembly", "ordering", "symbolic", "numeric", "solve"};

struct Phases {
  std::array<double, 5> wall{}, sys{}, faults{};
  Mark last = mark();
  void end(std::size_t phase) {
    const Mark now = mark();
    wall[phase] += std::chrono::duration<double>(now.wall - last.wall).count();
    sys[phase] += now.sys - last.sys;
    faults[phase] += static_cast<double>(now.faults - last.faults);
    last = now;
  }
  std::string text() const {
    std::string out;
    for (std::size_t p = 0; p < kPhases.size(); ++p) out += text::format(" {} {} {}", wall[p], sys[p], faults[p]);
    return out;
  }
};

/// Wall, system seconds and faults of a whole call.
std::string whole_text(const Mark& from) {
  const Mark now = mark();
  return text::format(" {} {} {}", std::chrono::duration<double>(now.wall - from.wall).count(), now.sys - from.sys,
                      static_cast<double>(now.faults - from.faults));
}

/// The system's solve taken apart: the calls `solve_static` makes up to the solve of the
/// cases, each phase timed on its own. Recovery is left out (the whole call carries it).
Phases system_phases(const model::Model& m) {
  Phases ph;
  const model::ModelIndex index = m.validate().value();
  const auto dofs = assembly::DofMap::build(m, index).value();
  const auto frames = assembly::support_frames(m, index);
  const auto elements = assembly::element_stiffnesses(m, index, frames).value();
  const auto springs = assembly::support_spring_triplets(m, index).value();
  const auto k = assembly::assemble_stiffness(elements, dofs, springs).value();
  const solver::NodeGraph nodes = assembly::stiffness_node_graph(elements, dofs, springs);
  const std::size_t n = dofs.n_free;
  std::vector<double> block(n * kCases, 0.0);
  for (std::size_t c = 0; c < kCases; ++c) {
    const auto loads = assembly::assemble_load_vector(m.load_cases[c].loads, index, elements, dofs, frames).value();
    std::copy(loads.free.begin(), loads.free.end(), block.begin() + static_cast<std::ptrdiff_t>(n * c));
  }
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
  {
    const auto blas = solver::blas_lock_for(*l);
    cholmod_l_factorize(&view, l, c);
  }
  if (c->status != CHOLMOD_OK || solver::detail::rounding_mechanism(*l, k, session)) std::exit(1);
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
  in.rhs.assign(in.n * kCases, 0.0);
  for (std::size_t c = 0; c < kCases; ++c) {
    const auto loads = assembly::assemble_load_vector(m.load_cases[c].loads, f.index, f.elements, f.dofs, f.frames).value();
    std::copy(loads.free.begin(), loads.free.end(), in.rhs.begin() + static_cast<std::ptrdiff_t>(in.n * c));
  }
  return in;
}

/// Bare CHOLMOD on `in`, phase by phase; the triplets are copied into the library's form
/// before the clock starts.
Phases bare_phases(const BareInput& in) {
  solver::CholmodSession session;
  // CHOLMOD's default allocator, as a user calling the library gets it.
  SuiteSparse_config.malloc_func = std::malloc;
  SuiteSparse_config.calloc_func = std::calloc;
  SuiteSparse_config.realloc_func = std::realloc;
  SuiteSparse_config.free_func = std::free;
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

/// One child run of `mode` on `bays`: prints the first call's figures, then the repeated calls'.
int child_main(const std::string& mode, int bays) {
  const model::Model m = building(bays, bays, kStoreys, kCases);
  if (mode == "whole") {
    malloc_trim(0);
    reset_peak_rss();
    std::string line;
    for (int r = 0; r <= kRepeats; ++r) {
      const Mark from = mark();
      if (!analysis::solve_static(m)) return 1;
      line += whole_text(from);
      if (r == 0) line += text::format(" {}", peak_rss_mib());
    }
    say(line + "\n");
    return 0;
  }
  if (mode == "phases") {
    std::string line;
    for (int r = 0; r <= kRepeats; ++r) line += system_phases(m).text();
    say(line + "\n");
    return 0;
  }
  const BareInput in = bare_input(m);
  malloc_trim(0);
  reset_peak_rss();
  std::string line;
  for (int r = 0; r <= kRepeats; ++r) {
    line += bare_phases(in).text();
    if (r == 0) line += text::format(" {} {}", peak_rss_mib(), static_cast<double>(in.n));
  }
  say(line + "\n");
  return 0;
}

std::vector<double> child(const char* self, const char* mode, int bays, bool thp_off) {
  int fd[2];
  if (pipe(fd) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], STDOUT_FILENO);
    close(fd[0]);
    close(fd[1]);
    setenv("KSN_NUM_THREADS", "1", 1);
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    setenv("OMP_NUM_THREADS", "1", 1);
    // Inherited across exec: the child never gets transparent huge pages.
    if (thp_off && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) _exit(126);
    const std::string n = std::to_string(bays);
    execl(self, self, "--child", mode, n.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fd[1]);
  std::string out;
  std::array<char, 4096> buf;
  for (ssize_t got; (got = read(fd[0], buf.data(), buf.size())) > 0;) out.append(buf.data(), static_cast<std::size_t>(got));
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    say(text::format("child {} {} failed\n", mode, bays));
    std::exit(1);
  }
  std::vector<double> values;
  std::istringstream in(out);
  for (std::string word; in >> word;) values.push_back(std::strtod(word.c_str(), nullptr));
  return values;
}

/// `x` with `decimals` decimals, right-aligned in `width` characters.
std::string col(double x, int decimals, std::size_t width) {
  std::string s = decimals == 4 ? text::format("{:.4f}", x) : decimals == 2 ? text::format("{:.2f}", x)
                                                                           : text::format("{:.0f}", x);
  return std::string(s.size() < width ? width - s.size() : 0, ' ') + s;
}

double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 == 1 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

std::string read_line(const char* path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

/// Per phase and per kind (first, repeated): each run's wall, system and fault figures.
struct PhaseRuns {
  std::array<std::array<std::vector<double>, 5>, 2> wall, sys, faults;
  std::array<std::vector<double>, 2> total;

  /// Reads the phase groups of one child's line from `at`: the first call, then the best of
  /// the repeated calls (by their total), `extra` numbers after the first group.
  void add(const std::vector<double>& v, std::size_t extra) {
    const std::size_t group = 3 * kPhases.size();
    double best_total = 1e300;
    std::size_t best_at = 0;
    for (int r = 0; r <= kRepeats; ++r) {
      const std::size_t at = static_cast<std::size_t>(r) * group + (r > 0 ? extra : 0);
      double sum = 0.0;
      for (std::size_t p = 0; p < kPhases.size(); ++p) sum += v.at(at + 3 * p);
      if (r == 0) {
        take(0, v, at);
      } else if (sum < best_total) {
        best_total = sum;
        best_at = at;
      }
    }
    take(1, v, best_at);
  }

  void take(std::size_t kind, const std::vector<double>& v, std::size_t at) {
    double sum = 0.0;
    for (std::size_t p = 0; p < kPhases.size(); ++p) {
      wall[kind][p].push_back(v.at(at + 3 * p));
      sys[kind][p].push_back(v.at(at + 3 * p + 1));
      faults[kind][p].push_back(v.at(at + 3 * p + 2));
      sum += v.at(at + 3 * p);
    }
    total[kind].push_back(sum);
  }
};

/// The reference of a bare run: its library call on the assembled matrix (all but assembly).
std::vector<double> library_call(const PhaseRuns& bare, std::size_t kind) {
  std::vector<double> out(bare.total[kind].size());
  for (std::size_t r = 0; r < out.size(); ++r) out[r] = bare.total[kind][r] - bare.wall[kind][0][r];
  return out;
}

void compare(const char* self, int bays, int runs, bool thp_off) {
  PhaseRuns ours, bare;
  std::array<std::vector<double>, 2> whole, whole_sys, whole_faults;
  std::vector<double> whole_peak, bare_peak;
  double dofs = 0.0;
  for (int r = 0; r < runs; ++r) {
    const std::vector<double> b = child(self, "bare", bays, thp_off);
    bare.add(b, 2);
    bare_peak.push_back(b.at(3 * kPhases.size()));
    dofs = b.at(3 * kPhases.size() + 1);
    const std::vector<double> w = child(self, "whole", bays, thp_off);
    for (int k = 0; k <= kRepeats; ++k) {
      const std::size_t at = static_cast<std::size_t>(k) * 3 + (k > 0 ? 1 : 0);
      const std::size_t kind = k == 0 ? 0 : 1;
      if (kind == 1 && k > 1 && w.at(at) >= whole[1].back()) continue;
      if (kind == 1 && k > 1) {
        whole[1].back() = w.at(at);
        whole_sys[1].back() = w.at(at + 1);
        whole_faults[1].back() = w.at(at + 2);
        continue;
      }
      whole[kind].push_back(w.at(at));
      whole_sys[kind].push_back(w.at(at + 1));
      whole_faults[kind].push_back(w.at(at + 2));
    }
    whole_peak.push_back(w.at(3));
    ours.add(child(self, "phases", bays, thp_off), 0);
  }
  say(text::format("\n{} bays x {} storeys, {} free DOFs, {} runs each; THP enabled={} defrag={}{}; load {}\n", bays,
                   kStoreys, static_cast<std::size_t>(dofs), runs, read_line("/sys/kernel/mm/transparent_hugepage/enabled"),
                   read_line("/sys/kernel/mm/transparent_hugepage/defrag"), thp_off ? " (turned off for the children)" : "",
                   read_line("/proc/loadavg")));
  for (std::size_t kind = 0; kind < 2; ++kind) {
    say(kind == 0 ? "  first call of a fresh process (minimum over the runs: wall s / sys s / faults)\n"
                  : "  repeated call (best of each process's repeats, then minimum over the runs)\n");
    say("    phase       system: wall      sys    faults       bare: wall      sys    faults      ratio\n");
    for (std::size_t p = 0; p < kPhases.size(); ++p) {
      const double o = best(ours.wall[kind][p]), b = best(bare.wall[kind][p]);
      const std::string name = kPhases[p];
      say("    " + name + std::string(10 - name.size(), ' ') + col(o, 4, 10) + col(best(ours.sys[kind][p]), 4, 9) +
          col(best(ours.faults[kind][p]), 0, 10) + "     " + col(b, 4, 10) + col(best(bare.sys[kind][p]), 4, 9) +
          col(best(bare.faults[kind][p]), 0, 10) + "     " + col(o / b, 2, 7) + "\n");
    }
    const std::vector<double> ref = library_call(bare, kind);
    say(text::format("    phases sum {:.4f} s (whole call {:.4f} s, {:.4f} sys, {:.0f} faults), reference {:.4f} s\n",
                     best(ours.total[kind]), best(whole[kind]), best(whole_sys[kind]), best(whole_faults[kind]), best(ref)));
    say(text::format("    whole / reference: best {:.3f}  median {:.3f} | spread (max-min): whole {:.4f} s  reference {:.4f} s"
                     " | whole {:.4f}..{:.4f} s  reference {:.4f}..{:.4f} s\n",
                     best(whole[kind]) / best(ref), median(whole[kind]) / median(ref), worst(whole[kind]) - best(whole[kind]),
                     worst(ref) - best(ref), best(whole[kind]), worst(whole[kind]), best(ref), worst(ref)));
  }
  say(text::format("  peak RSS of the first call: whole {:.1f} MiB  bare (with its input) {:.1f} MiB\n", median(whole_peak),
                   median(bare_peak)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return child_main(argv[2], std::atoi(argv[3]));
  int arg = 1;
  const bool thp_off = argc > 1 && std::strcmp(argv[1], "--thp-off") == 0;
  if (thp_off) ++arg;
  const int runs = argc > arg ? std::max(1, std::atoi(argv[arg])) : 5;
  const double max_dofs = argc > arg + 1 ? std::atof(argv[arg + 1]) : 2e5;
  const double min_dofs = argc > arg + 2 ? std::atof(argv[arg + 2]) : 0.0;
  // 10,140, 21,660, 100,860 and 998,460 free DOFs.
  for (int bays : {12, 18, 40, 128}) {
    const double dofs = 6.0 * (bays + 1) * (bays + 1) * kStoreys;
    if (dofs > max_dofs || dofs < min_dofs) continue;
    compare("/proc/self/exe", bays, runs, thp_off);
  }
  return 0;
}
