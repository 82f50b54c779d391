// What the BLAS under the factorisations says of its kernel, beside the CPU's vector units:
// OpenBLAS picks its kernel from the CPU when it loads, and on a CPU newer than it knows it
// falls back to its generic kernel, several times slower on a large factorisation. The binding
// reads this once, after the first factorisation, and warns the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ksn::solver {

/// @brief How many sparse factorisations and dense symmetric eigen decompositions this process
/// has run (each counts itself with one relaxed increment, so reading it costs nothing).
std::uint64_t factorisation_count() noexcept;

/// @brief The facts the advice about the BLAS kernel is drawn from.
struct BlasKernelReport {
  /// OpenBLAS's own name of the kernel it runs ("Prescott", "Haswell", ...); empty when the
  /// BLAS is not OpenBLAS.
  std::string core;
  /// Whether OPENBLAS_CORETYPE names the kernel: the user has chosen it.
  bool chosen = false;
  /// Whether the CPU (and the operating system) runs AVX2 and FMA instructions.
  bool avx2_fma = false;
  /// Whether the CPU (and the operating system) runs AVX-512 (Foundation) instructions.
  bool avx512 = false;
};

/// @brief This process's report: the kernel's name as OpenBLAS reports it
/// (`openblas_get_corename`, looked up at run time, so nothing changes at link time), whether
/// OPENBLAS_CORETYPE is set, and the CPU's features.
BlasKernelReport blas_kernel_report();

/// @brief The warning for OpenBLAS's generic kernel (Prescott) on a CPU whose AVX2 and FMA, or
/// AVX-512, a faster kernel would use, naming that kernel and the remedy.
/// @return none for any other kernel, a CPU without those units, a kernel the user has chosen
/// through OPENBLAS_CORETYPE, or a BLAS that is not OpenBLAS
std::optional<std::string> generic_kernel_warning(const BlasKernelReport& report);

namespace detail {
/// Counts one factorisation (see `factorisation_count`).
void count_factorisation() noexcept;
}  // namespace detail

}  // namespace ksn::solver
