// Sparse Cholesky benchmark: the stiffness of generated 3-D building frames (six DOFs per
// node, 12 x 12 beam blocks, fixed base) from about 1e4 to 5e5 equations, factored and solved
// for many load cases by the front end and, in the same run, by a direct supernodal CHOLMOD
// call with the same AMD ordering, and by the LDL^T front end (supernodal at these sizes) for
// its cost beside the Cholesky factor. Each measurement runs in a child process so that its
// peak memory is its own. All run on one thread.
//
// Usage: ksn_solver_bench [max_equations] [load_cases] [min_equations]
//        (defaults 510000, 48 and 0)
// Target: the front end within 1.2x of the direct call's time and 1.5x of its memory.
// The LDL^T columns (ldlt_*) are for scale: no target.
#include <cholmod.h>
#include <omp.h>
#include <sys/wait.h>
#include <unistd.h>
#include "clock.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/sparse_ldlt.hpp"
#include "ksn/solver/sparse_llt.hpp"
#include "cholmod_session.hpp"

namespace {

using ksn::CscMatrix;
using ksn::Triplet;
using ksn::bench::Clock;
using ksn::bench::seconds_since;

/// Local stiffness of a 3-D Euler-Bernoulli beam along its x axis.
std::array<std::array<double, 12>, 12> beam_local(double len) {
  const double e = 30e9, g = 12.5e9, a = 0.16, iy = 2.1e-3, iz = 2.1e-3, j = 3.6e-3;
  std::array<std::array<double, 12>, 12> k{};
  auto set = [&](int r, int c, double v) { k[r][c] = v; k[c][r] = v; };
  const double ea = e * a / len, gj = g * j / len;
  set(0, 0, ea), set(6, 6, ea), set(0, 6, -ea);
  set(3, 3, gj), set(9, 9, gj), set(3, 9, -gj);
  for (int plane = 0; plane < 2; ++plane) {
    const double ei = plane == 0 ? e * iz : e * iy;
    const double s = plane == 0 ? 1.0 : -1.0;  // odd rotation terms flip in the x-z plane
    const int u1 = plane == 0 ? 1 : 2, r1 = plane == 0 ? 5 : 4, u2 = u1 + 6, r2 = r1 + 6;
    const double a12 = 12 * ei / (len * len * len), b6 = 6 * ei / (len * len);
    set(u1, u1, a12), set(u2, u2, a12), set(u1, u2, -a12);
    set(u1, r1, s * b6), set(u1, r2, s * b6), set(u2, r1, -s * b6), set(u2, r2, -s * b6);
    set(r1, r1, 4 * ei / len), set(r2, r2, 4 * ei / len), set(r1, r2, 2 * ei / len);
  }
  return k;
}

/// T^T k T with T = blockdiag(R, R, R, R), R's rows the local axes in global coordinates.
std::array<std::array<double, 12>, 12> rotate(const std::array<std::array<double, 12>, 12>& k,
                                              const double (&r)[3][3]) {
  double t[12][12] = {};
  for (int b = 0; b < 4; ++b)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t[3 * b + i][3 * b + j] = r[i][j];
  std::array<std::array<double, 12>, 12> kt{}, out{};
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j)
      for (int m = 0; m < 12; ++m) kt[i][j] += k[i][m] * t[m][j];
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j)
      for (int m = 0; m < 12; ++m) out[i][j] += t[m][i] * kt[m][j];
  return out;
}

/// Stiffness triplets of an nx x ny plan, nz-storey frame; base nodes fixed.
std::vector<Triplet> frame(std::size_t nx, std::size_t ny, std::size_t nz, std::size_t& n) {
  const double bay = 6.0, storey = 3.5;
  const double rx[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const double ry[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const double rz[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  const auto kx = rotate(beam_local(bay), rx), ky = rotate(beam_local(bay), ry),
             kz = rotate(beam_local(storey), rz);
  const std::size_t plan = nx * ny;
  n = 6 * plan * nz;  // levels 1..nz are free; level 0 is the fixed base
  auto node = [&](std::size_t i, std::size_t j, std::size_t k) { return (k * ny + j) * nx + i; };
  std::vector<Triplet> out;
  out.reserve((3 * plan * (nz + 1)) * 144);
  auto add = [&](std::size_t a, std::size_t b, const std::array<std::array<double, 12>, 12>& ke) {
    const std::size_t ends[2] = {a, b};
    for (int i = 0; i < 12; ++i) {
      const std::size_t na = ends[i / 6];
      if (na < plan) continue;
      for (int j = 0; j < 12; ++j) {
        const std::size_t nb = ends[j / 6];
        if (nb < plan || ke[i][j] == 0.0) continue;
        out.push_back({6 * (na - plan) + i % 6, 6 * (nb - plan) + j % 6, ke[i][j]});
      }
    }
  };
  for (std::size_t k = 0; k <= nz; ++k)
    for (std::size_t j = 0; j < ny; ++j)
      for (std::size_t i = 0; i < nx; ++i) {
        if (k > 0 && i + 1 < nx) add(node(i, j, k), node(i + 1, j, k), kx);
        if (k > 0 && j + 1 < ny) add(node(i, j, k), node(i, j + 1, k), ky);
        if (k < nz) add(node(i, j, k), node(i, j, k + 1), kz);
      }
  return out;
}

std::vector<double> loads(std::size_t n, std::size_t cases) {
  std::vector<double> b(n * cases);
  for (std::size_t c = 0; c < cases; ++c)
    for (std::size_t i = 0; i < n; ++i) b[c * n + i] = std::sin(0.001 * static_cast<double>(i * (c + 1))) * 1e4;
  return b;
}

long status_kb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
  }
  return 0;
}

struct Figures {
  double factor_s = 0, solve_s = 0, peak_mb = 0, checksum = 0;
  int status = 0;     // CHOLMOD's status after the factorisation (positive: a warning)
  int killed_by = 0;  // signal that ended the child (9: most likely out of memory)
  bool ok = false;
};

/// Runs `work` in a child process; returns its times, the growth of its peak resident memory
/// over what it started with, and a checksum of its solution.
template <class Work>
Figures in_child(Work work) {
  int fd[2];
  if (pipe(fd) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak at the current size
    const long base = status_kb("VmRSS:");
    Figures f = work();
    f.peak_mb = static_cast<double>(status_kb("VmHWM:") - base) / 1024.0;
    if (write(fd[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) _exit(2);
    _exit(0);
  }
  close(fd[1]);
  Figures f;
  if (read(fd[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f.ok = false;
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) {
    f.ok = false;
    f.killed_by = WTERMSIG(status);
  }
  return f;
}

double checksum(const std::vector<double>& x) {
  double s = 0;
  for (double v : x) s += std::abs(v);
  return s;
}

/// Times `factorize(k)` and one solve of `cases` right-hand sides with the factor it returns.
template <class Factorize>
Figures timed_front_end(const CscMatrix& k, std::size_t cases, Factorize factorize) {
  Figures f;
  std::vector<double> b = loads(k.n(), cases);
  const auto t0 = Clock::now();
  auto factor = factorize(k);
  f.factor_s = seconds_since(t0);
  if (!factor) return f;
  const auto t1 = Clock::now();
  factor->solve(b.data(), k.n(), cases);
  f.solve_s = seconds_since(t1);
  f.checksum = checksum(b);
  f.ok = true;
  return f;
}

Figures front_end(const CscMatrix& k, std::size_t cases) {
  return timed_front_end(k, cases, [](const CscMatrix& m) { return ksn::SparseLlt::factorize(m); });
}

/// The LDL^T front end (analysis and numeric factorisation) on the same matrix.
Figures front_end_ldlt(const CscMatrix& k, std::size_t cases) {
  return timed_front_end(k, cases,
                         [](const CscMatrix& m) { return ksn::LdltFactor::analyze_factorize(m); });
}

Figures direct_cholmod(const CscMatrix& k, std::size_t cases) {
  Figures f;
  std::vector<double> b = loads(k.n(), cases);
  omp_set_max_active_levels(0);  // one thread, like the front end
  cholmod_common c;
  cholmod_l_start(&c);
  c.nmethods = 1;
  c.method[0].ordering = CHOLMOD_AMD;
  c.supernodal = CHOLMOD_SUPERNODAL;
  c.print = 0;
  cholmod_sparse a = ksn::solver::symmetric_view(k);
  const auto t0 = Clock::now();
  cholmod_factor* l = cholmod_l_analyze(&a, &c);
  cholmod_l_factorize(&a, l, &c);
  f.factor_s = seconds_since(t0);
  f.ok = c.status >= CHOLMOD_OK && c.status != CHOLMOD_NOT_POSDEF;
  f.status = c.status;
  cholmod_dense bd = ksn::solver::dense_view(b.data(), k.n(), cases);
  const auto t1 = Clock::now();
  cholmod_dense* x = cholmod_l_solve(CHOLMOD_A, l, &bd, &c);
  f.solve_s = seconds_since(t1);
  f.checksum = checksum(std::vector<double>(static_cast<double*>(x->x), static_cast<double*>(x->x) + k.n() * cases));
  cholmod_l_free_dense(&x, &c);
  cholmod_l_free_factor(&l, &c);
  cholmod_l_finish(&c);
  return f;
}

}  // namespace

/// The LDL^T is timed up to this size (one more factor of the largest frame's size in memory).
constexpr std::size_t kLdltLimit = 160000;

int main(int argc, char** argv) {
  const std::size_t max_eq = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 510000;
  const std::size_t cases = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 48;
  const std::size_t min_eq = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
  struct Shape {
    std::size_t nx, ny, nz;
  };
  // Towers of growing plan and height; the largest stays within a 24 GB machine.
  const Shape shapes[] = {{12, 12, 12}, {16, 16, 33}, {20, 20, 63}, {20, 20, 209}};
  std::printf("%9s %9s %12s | %9s %9s %9s | %9s %9s %9s | %6s %6s | %9s %9s %9s\n", "equations", "build_s",
              "nnz(K)", "ours_fac", "ours_sol", "ours_MB", "chol_fac", "chol_sol", "chol_MB", "time_x", "mem_x",
              "ldlt_fac", "ldlt_sol", "ldlt_MB");
  for (const Shape& s : shapes) {
    std::size_t n = 0;
    const std::vector<Triplet> t = frame(s.nx, s.ny, s.nz, n);
    if (n > max_eq) break;
    if (n < min_eq) continue;
    const auto t0 = Clock::now();
    const CscMatrix k = CscMatrix::from_triplets(n, n, t).value();
    const double build_s = seconds_since(t0);
    const Figures ours = in_child([&] { return front_end(k, cases); });
    const Figures ref = in_child([&] { return direct_cholmod(k, cases); });
    const Figures ldlt = n <= kLdltLimit ? in_child([&] { return front_end_ldlt(k, cases); }) : Figures{};
    if (!ours.ok || !ref.ok) {
      std::printf("%9zu failed: ours ok %d (signal %d), cholmod ok %d (signal %d, status %d)\n", n, ours.ok,
                  ours.killed_by, ref.ok, ref.killed_by, ref.status);
      continue;
    }
    const double rel = std::abs(ours.checksum - ref.checksum) / ref.checksum;
    std::printf("%9zu %9.3f %12zu | %9.3f %9.3f %9.1f | %9.3f %9.3f %9.1f | %6.3f %6.3f | ", n, build_s, k.nnz(),
                ours.factor_s, ours.solve_s, ours.peak_mb, ref.factor_s, ref.solve_s, ref.peak_mb,
                (ours.factor_s + ours.solve_s) / (ref.factor_s + ref.solve_s), ours.peak_mb / ref.peak_mb);
    if (ldlt.ok) {
      std::printf("%9.3f %9.3f %9.1f", ldlt.factor_s, ldlt.solve_s, ldlt.peak_mb);
    } else {
      std::printf("%9s %9s %9s", "-", "-", "-");
    }
    const double rel_ldlt = ldlt.ok ? std::abs(ldlt.checksum - ref.checksum) / ref.checksum : 0.0;
    std::printf("  (solutions agree to %.1e, LDL^T to %.1e; CHOLMOD status %d)\n", rel, rel_ldlt, ref.status);
    std::fflush(stdout);
  }
  std::printf("load cases per solve: %zu; one thread each; peak MB = growth of peak resident memory\n", cases);
  return 0;
}
