// The BLAS kernel report and the advice drawn from it.
#include "ksn/solver/blas_kernel.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

#include "ksn/text/keyword.hpp"

namespace ksn::solver {

namespace {

std::atomic<std::uint64_t> factorisations{0};

}  // namespace

std::uint64_t factorisation_count() noexcept { return factorisations.load(std::memory_order_relaxed); }

void detail::count_factorisation() noexcept { factorisations.fetch_add(1, std::memory_order_relaxed); }

BlasKernelReport blas_kernel_report() {
  BlasKernelReport r;
  // Looked up in this library's own scope, which holds the BLAS it was linked with; another
  // BLAS has no such function.
  using CoreName = const char* (*)();
  if (const auto corename = reinterpret_cast<CoreName>(dlsym(RTLD_DEFAULT, "openblas_get_corename"))) {
    if (const char* name = corename()) r.core = name;
  }
  const char* chosen = std::getenv("OPENBLAS_CORETYPE");
  r.chosen = chosen != nullptr && *chosen != '\0';
  __builtin_cpu_init();
  r.avx2_fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  r.avx512 = __builtin_cpu_supports("avx512f");
  return r;
}

std::optional<std::string> generic_kernel_warning(const BlasKernelReport& report) {
  if (report.chosen || text::ascii_lower(report.core) != "prescott") return std::nullopt;
  if (!report.avx512 && !report.avx2_fma) return std::nullopt;
  const std::string units = report.avx512 ? "AVX-512" : "AVX2 and FMA";
  const std::string kernel = report.avx512 ? "SkylakeX" : "Haswell";
  return "OpenBLAS does not know this CPU and runs its generic kernel (" + report.core + ") on a CPU with " + units +
         ", so large factorisations run several times slower (3.2 times on a 100,000-DOF frame against the SkylakeX "
         "kernel); set OPENBLAS_CORETYPE=" + kernel + " before Python starts";
}

}  // namespace ksn::solver
