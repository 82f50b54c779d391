// The static solve's factorisation alone beside bare CHOLMOD in the same run, on the generated
// frames of N x N bays and 10 storeys (about 1e4, 2e4 and, on request, 1e5 free DOFs):
//
//   - the system: `SparseLlt::factorize` on the assembled stiffness and its node graph (node
//     ordering, symbolic analysis, numeric factorisation, pivot and mechanism checks);
//   - bare CHOLMOD, one thread, on the stiffness with every element's 12 x 12 block in its
//     pattern: its AMD, symbolic analysis and supernodal numeric factorisation, with the
//     library's default allocator.
//
// Each figure comes from a fresh child process, the two kinds taking turns: the first call of
// the process, then the best of its repeated calls (the factor is freed outside the clock, and
// nothing else runs between the calls, so a repeated call finds its memory already mapped).
// The frame is assembled before the clock starts. Printed per size: processor seconds (user
// and system), system seconds and page faults, minimum and median over the runs, and the
// system / bare ratio of the minima and of the medians.
//
// With --numeric, the numeric factorisation alone on one analysis (the node ordering's, as the
// static solve uses it), in one process, best processor seconds of `reps` calls each, the
// analysis made outside the clock before every call: the library's supernodal numeric (the
// reference), the system's supernodal LL^T that `SparseLlt` runs, and the system's LDL^T kernel
// on the same supernodes; with their ratios to the reference.
//
// Usage: ksn_static_factor_bench [runs [max_dofs]]   (default 5, 3e4)
//        ksn_static_factor_bench --numeric [reps [max_dofs]]   (default 20, 3e4)
#include <cholmod.h>
#include <sys/resource.h>
#include <time.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bare_cholmod.hpp"
#include "bench_frames.hpp"
#include "child_runs.hpp"
#include "cholmod_session.hpp"
#include "llt_numeric.hpp"
#include "ksn/assembly/node_graph.hpp"
#include "ksn/text/format.hpp"
#include "supernodal.hpp"

namespace {

using namespace ksn;
using namespace ksn::bench;

constexpr int kStoreys = 10;
constexpr int kRepeats = 3;

/// Processor seconds (user and system), system seconds and page faults of this process.
struct Usage {
  double cpu = 0.0;
  double sys = 0.0;
  double faults = 0.0;
};

Usage usage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return {s(u.ru_utime) + s(u.ru_stime), s(u.ru_stime), static_cast<double>(u.ru_minflt + u.ru_majflt)};
}

Usage since(const Usage& from) {
  const Usage now = usage();
  return {now.cpu - from.cpu, now.sys - from.sys, now.faults - from.faults};
}

/// The system's factorisation of the frame, the factor released after the clock stops.
Usage system_factor(const AssembledFrame& f, const solver::NodeGraph& nodes) {
  const Usage from = usage();
  auto factor = solver::SparseLlt::factorize(f.k, nodes);
  const Usage used = since(from);
  if (!factor) std::exit(1);
  return used;
}

/// The stiffness with every element block in its pattern (upper triangle), in CHOLMOD's form.
cholmod_sparse* full_pattern(const AssembledFrame& f, cholmod_common* c) {
  std::vector<std::array<std::size_t, 2>> at;
  std::vector<double> value;
  for (const assembly::BarElement& el : f.elements) {
    const auto eq = f.dofs.element_equations(el.node_or, el.node_ex);
    for (std::size_t i = 0; i < 12; ++i) {
      for (std::size_t j = 0; j < 12; ++j) {
        if (!eq[i] || !eq[j] || *eq[i] > *eq[j]) continue;
        at.push_back({*eq[i], *eq[j]});
        value.push_back(el.k_global(i, j));
      }
    }
  }
  const std::size_t n = f.k.n();
  cholmod_triplet* t = cholmod_l_allocate_triplet(n, n, at.size(), 1, CHOLMOD_REAL, c);
  auto* ti = static_cast<SuiteSparse_long*>(t->i);
  auto* tj = static_cast<SuiteSparse_long*>(t->j);
  auto* tx = static_cast<double*>(t->x);
  for (std::size_t p = 0; p < at.size(); ++p) {
    ti[p] = static_cast<SuiteSparse_long>(at[p][0]);
    tj[p] = static_cast<SuiteSparse_long>(at[p][1]);
    tx[p] = value[p];
  }
  t->nnz = at.size();
  cholmod_sparse* a = cholmod_l_triplet_to_sparse(t, at.size(), c);
  cholmod_l_free_triplet(&t, c);
  return a;
}

/// Bare CHOLMOD's ordering, analysis and supernodal factorisation of `a`.
Usage bare_factor(cholmod_sparse* a, cholmod_common* c) {
  const Usage from = usage();
  std::vector<SuiteSparse_long> perm(a->ncol);
  c->method[0].ordering = CHOLMOD_AMD;
  if (!cholmod_l_amd(a, nullptr, 0, perm.data(), c)) std::exit(1);
  c->method[0].ordering = CHOLMOD_GIVEN;
  cholmod_factor* l = cholmod_l_analyze_p(a, perm.data(), nullptr, 0, c);
  cholmod_l_factorize(a, l, c);
  const Usage used = since(from);
  if (c->status != CHOLMOD_OK) std::exit(1);
  cholmod_l_free_factor(&l, c);
  return used;
}

/// One child: the first call, then the best repeated one; prints processor, system seconds and
/// faults of each.
int child_main(const std::string& mode, int bays) {
  const model::Model m = building(bays, bays, kStoreys, 1);
  const AssembledFrame f = assemble_frame(m);
  std::vector<Usage> calls;
  if (mode == "system") {
    const solver::NodeGraph nodes = assembly::stiffness_node_graph(f.elements, f.dofs, f.springs);
    for (int r = 0; r <= kRepeats; ++r) calls.push_back(system_factor(f, nodes));
  } else {
    solver::CholmodSession session;
    use_default_cholmod_allocator();
    cholmod_common* c = session.get();
    c->supernodal = CHOLMOD_SUPERNODAL;
    cholmod_sparse* a = full_pattern(f, c);
    for (int r = 0; r <= kRepeats; ++r) calls.push_back(bare_factor(a, c));
    cholmod_l_free_sparse(&a, c);
  }
  Usage repeated = calls[1];
  for (std::size_t r = 2; r < calls.size(); ++r) {
    if (calls[r].cpu < repeated.cpu) repeated = calls[r];
  }
  std::fputs(text::format("{} {} {} {} {} {} {}\n", calls[0].cpu, calls[0].sys, calls[0].faults, repeated.cpu,
                          repeated.sys, repeated.faults, static_cast<double>(f.dofs.n_free))
                 .c_str(),
             stdout);
  return 0;
}

std::vector<double> child(const char* self, const char* mode, int bays) {
  return child_numbers(self, {"--child", mode, std::to_string(bays)}, [] {
    setenv("KSN_NUM_THREADS", "1", 1);
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    setenv("OMP_NUM_THREADS", "1", 1);
  });
}

/// Each run's processor seconds, system seconds and faults of the first and of the repeated call.
using Runs = std::array<std::vector<double>, 6>;

std::string row(const char* call, const Runs& ours, const Runs& bare, std::size_t at) {
  return text::format(
      "    {} cpu {:.4f} / {:.4f} s (median {:.4f} / {:.4f})  sys {:.4f} / {:.4f}  faults {:.0f} / {:.0f}"
      "   ratio {:.3f} (median {:.3f})\n",
      std::string(call) + std::string(9 - std::string(call).size(), ' '), best(ours[at]), best(bare[at]), median(ours[at]), median(bare[at]), best(ours[at + 1]),
      best(bare[at + 1]), best(ours[at + 2]), best(bare[at + 2]), best(ours[at]) / best(bare[at]),
      median(ours[at]) / median(bare[at]));
}

void compare(const char* self, int bays, int runs) {
  Runs ours, bare;
  double n = 0.0;
  for (int r = 0; r < runs; ++r) {
    const std::vector<double> b = child(self, "bare", bays);
    const std::vector<double> s = child(self, "system", bays);
    for (std::size_t i = 0; i < 6; ++i) {
      bare[i].push_back(b.at(i));
      ours[i].push_back(s.at(i));
    }
    n = s.at(6);
  }
  std::string out = text::format("{} bays x {} storeys, {:.0f} free DOFs, {} runs; system / bare CHOLMOD\n", bays,
                                 kStoreys, n, runs);
  out += row("first", ours, bare, 0);
  out += row("repeated", ours, bare, 3);
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

/// Processor seconds of the calling thread.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <class T>
std::vector<std::size_t> indices(const void* from, std::size_t count) {
  const auto* p = static_cast<const T*>(from);
  return std::vector<std::size_t>(p, p + count);
}

/// The best processor seconds over `reps` numeric factorisations of one frame by the library,
/// the system's LL^T and its LDL^T, each on a fresh analysis made outside the clock.
void compare_numeric(int bays, int reps) {
  const model::Model m = building(bays, bays, kStoreys, 1);
  const AssembledFrame f = assemble_frame(m);
  const solver::NodeGraph nodes = assembly::stiffness_node_graph(f.elements, f.dofs, f.springs);
  solver::CholmodSession session;
  cholmod_common* c = session.get();
  cholmod_sparse view = solver::symmetric_view(f.k);
  const auto analysed = [&] {
    cholmod_factor* l = solver::analyze(view, &nodes, session);
    if (l == nullptr || !l->is_super) std::exit(1);
    return l;
  };
  double library = 1e300, llt = 1e300, ldlt = 1e300;
  for (int r = 0; r < reps; ++r) {
    cholmod_factor* l = analysed();
    double t0 = thread_seconds();
    {
      const auto lock = solver::blas_lock();
      cholmod_l_factorize(&view, l, c);
    }
    library = std::min(library, thread_seconds() - t0);
    if (c->status != CHOLMOD_OK) std::exit(1);
    cholmod_l_free_factor(&l, c);

    l = analysed();
    t0 = thread_seconds();
    const auto failed = solver::detail::numeric_factor(view, *l, f.k, session);
    llt = std::min(llt, thread_seconds() - t0);
    if (!failed || *failed) std::exit(1);

    const solver::supernodal::Layout layout = solver::supernodal::make_layout(
        indices<SuiteSparse_long>(l->Perm, l->n), indices<SuiteSparse_long>(l->super, l->nsuper + 1),
        indices<SuiteSparse_long>(l->pi, l->nsuper + 1),
        indices<SuiteSparse_long>(l->s, static_cast<const SuiteSparse_long*>(l->pi)[l->nsuper]));
    cholmod_l_free_factor(&l, c);
    t0 = thread_seconds();
    std::vector<double> values(layout.stored_entries());
    if (solver::supernodal::factor(layout, f.k, values)) std::exit(1);
    ldlt = std::min(ldlt, thread_seconds() - t0);
  }
  std::fputs(text::format("{} bays x {} storeys, {} free DOFs, numeric factorisation, best of {} (processor s):"
                          " library {:.4f}, system LL^T {:.4f} (ratio {:.3f}), system LDL^T {:.4f} (ratio {:.3f})\n",
                          bays, kStoreys, f.dofs.n_free, reps, library, llt, llt / library, ldlt, ldlt / library)
                 .c_str(),
             stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return child_main(argv[2], std::atoi(argv[3]));
  const bool numeric = argc > 1 && std::string(argv[1]) == "--numeric";
  const int first = numeric ? 2 : 1;
  const int runs = argc > first ? std::atoi(argv[first]) : numeric ? 20 : 5;
  const double max_dofs = argc > first + 1 ? std::atof(argv[first + 1]) : 3e4;
  // 10,140, 21,660 and 100,860 free DOFs.
  for (const int bays : {12, 18, 40}) {
    if (6.0 * (bays + 1) * (bays + 1) * kStoreys > max_dofs) break;
    if (numeric) {
      compare_numeric(bays, runs);
    } else {
      compare(argv[0], bays, runs);
    }
  }
  return 0;
}
