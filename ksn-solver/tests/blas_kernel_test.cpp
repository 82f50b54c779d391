// The advice about OpenBLAS's kernel: a warning for the generic kernel on a CPU a faster one
// would use, naming that kernel, and nothing anywhere else; this process's own report.
#include "ksn/solver/blas_kernel.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ksn/solver/sparse_ldlt.hpp"
#include "ksn/solver/sparse_llt.hpp"

namespace ksn::solver {
namespace {

struct Case {
  BlasKernelReport report;
  std::optional<std::string> kernel;  // the kernel the warning advises, none for no warning
};

class GenericKernelWarning : public ::testing::TestWithParam<Case> {};

TEST_P(GenericKernelWarning, NamesTheFasterKernelOnlyForTheGenericOneOnACapableCpu) {
  const Case& c = GetParam();
  const std::optional<std::string> text = generic_kernel_warning(c.report);
  ASSERT_EQ(text.has_value(), c.kernel.has_value());
  if (!text) return;
  EXPECT_NE(text->find("generic kernel (" + c.report.core + ")"), std::string::npos) << *text;
  EXPECT_TRUE(text->ends_with("set OPENBLAS_CORETYPE=" + *c.kernel + " before Python starts")) << *text;
}

INSTANTIATE_TEST_SUITE_P(
    Reports, GenericKernelWarning,
    ::testing::Values(Case{{"Prescott", false, true, true}, "SkylakeX"}, Case{{"Prescott", false, true, false}, "Haswell"},
                      Case{{"Prescott", false, false, true}, "SkylakeX"}, Case{{"PRESCOTT", false, true, false}, "Haswell"},
                      // A CPU without the units, a kernel the user chose, any other kernel, another BLAS.
                      Case{{"Prescott", false, false, false}, std::nullopt},
                      Case{{"Prescott", true, true, true}, std::nullopt},
                      Case{{"Sandybridge", false, true, true}, std::nullopt},
                      Case{{"Haswell", false, true, true}, std::nullopt},
                      Case{{"SkylakeX", false, true, true}, std::nullopt}, Case{{"", false, true, true}, std::nullopt}));

TEST(BlasKernelReport, NamesTheKernelOfTheLinkedOpenBlas) {
  // The build links the serial OpenBLAS, which always reports a kernel.
  EXPECT_FALSE(blas_kernel_report().core.empty());
}

TEST(FactorisationCount, EveryFactorisationCountsItself) {
  const Triplet entry{0, 0, 4.0};
  const auto k = CscMatrix::from_triplets(1, 1, {&entry, 1});
  ASSERT_TRUE(k.has_value());
  const std::uint64_t before = factorisation_count();
  ASSERT_TRUE(SparseLlt::factorize(*k).has_value());
  EXPECT_EQ(factorisation_count(), before + 1);
  ASSERT_TRUE(LdltFactor::analyze_factorize(*k).has_value());
  EXPECT_EQ(factorisation_count(), before + 2);
}

}  // namespace
}  // namespace ksn::solver
