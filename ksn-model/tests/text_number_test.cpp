// Number texts: boundaries between positional and exponent forms, signed zeros, subnormals,
// non-finite values and rounding of the precision forms.
#include "ksn/text/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using namespace ksn::text;

// Checks the number-to-text functions against exact strings. Three of them write the shortest
// digits that read back as the same double and differ in where they switch to exponents and how
// they show whole and non-finite values; the others round to a given or fixed number of decimals,
// or print 64-bit hexadecimal. Each returning function is tested beside its appending twin, which
// must produce the same text after whatever the string already holds.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMinNormal = std::numeric_limits<double>::min();
// The smallest positive double, 2^-1074 or about 4.94e-324; its shortest text has the single digit
// 5.
constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();
// The largest double under 0.0001, just on the exponent side of the canonical form's lower limit.
// It is const, not constexpr, because std::nextafter is usable in constant expressions only from
// C++23.
const double kBelowTenThousandth = std::nextafter(0.0001, 0.0);

struct RealCase {
  double value;
  const char* text;
};

// Runs one table through a returning function and its appending twin. Plain function pointers fix
// the signatures, so both must take just a double, with no precision argument.
void expect_texts(std::string (*f)(double), void (*append)(std::string&, double),
                  std::initializer_list<RealCase> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(f(c.value), c.text) << "value " << c.text;
    // Starts non-empty so that an append which overwrote or cleared the string would be caught.
    std::string sink = "prefix ";
    append(sink, c.value);
    EXPECT_EQ(sink, std::string("prefix ") + c.text);
  }
}

// Positional form covers magnitudes from 0.0001 up to but not including 1e16, and whole numbers
// there keep a `.0`. Outside that range the exponent form has neither a plus sign nor a forced
// fraction. 9999999999999998 is the last double before 1e16, so the pair pins the upper limit
// exactly. Negative zero keeps its sign, while a NaN loses its own.
TEST(TextNumber, CanonicalReal) {
  expect_texts(canonical_real, append_canonical_real,
               {
                   {kNaN, "NaN"},
                   {-kNaN, "NaN"},
                   {kInf, "inf"},
                   {-kInf, "-inf"},
                   {0.0, "0.0"},
                   {-0.0, "-0.0"},
                   {1.0, "1.0"},
                   {-2.5, "-2.5"},
                   {0.3, "0.3"},
                   {9.81, "9.81"},
                   {0.1 + 0.2, "0.30000000000000004"},
                   {210000000000.0, "210000000000.0"},
                   {0.0001, "0.0001"},
                   {kBelowTenThousandth, "9.999999999999999e-5"},
                   {1e15, "1000000000000000.0"},
                   {9999999999999998.0, "9999999999999998.0"},
                   {1e16, "1e16"},
                   {-1e16, "-1e16"},
                   {2.5e20, "2.5e20"},
                   {1e23, "1e23"},
                   {123456789012345678.0, "1.2345678901234568e17"},
                   {1.2e-5, "1.2e-5"},
                   {2.01e-7, "2.01e-7"},
                   {8.333333333333333e-5, "8.333333333333333e-5"},
                   {kMinNormal, "2.2250738585072014e-308"},
                   {kMinSubnormal, "5e-324"},
                   {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
               });
}

// Positional at any magnitude and without `.0` on whole numbers. The shortest digits are padded
// with zeros, not replaced by the exact binary value: 2^70 is 1180591620717411303424 but prints as
// 17 digits followed by five zeros.
TEST(TextNumber, MessageReal) {
  expect_texts(real, append_real,
               {
                   {kNaN, "NaN"},
                   {kInf, "inf"},
                   {-kInf, "-inf"},
                   {0.0, "0"},
                   {-0.0, "-0"},
                   {1.0, "1"},
                   {2.0, "2"},
                   {1.5, "1.5"},
                   {0.4, "0.4"},
                   {-12.25, "-12.25"},
                   {0.1 + 0.2, "0.30000000000000004"},
                   {0.0001, "0.0001"},
                   {kBelowTenThousandth, "0.00009999999999999999"},
                   {1e-7, "0.0000001"},
                   {1e15, "1000000000000000"},
                   {9999999999999998.0, "9999999999999998"},
                   {1e16, "10000000000000000"},
                   {1e20, "100000000000000000000"},
                   {1e23, "100000000000000000000000"},
                   {123456789012345678.0, "123456789012345680"},
                   {std::ldexp(1.0, 70), "1180591620717411300000"},
               });
}

// Both tiny values take 326 characters and -1e308 takes 310, so storage sized for exponent texts
// would be far too short.
TEST(TextNumber, MessageRealPrintsExtremeMagnitudesInFull) {
  const std::string tiny = real(kMinSubnormal);
  EXPECT_EQ(tiny, "0." + std::string(323, '0') + "5");
  const std::string normal = real(kMinNormal);
  EXPECT_EQ(normal, "0." + std::string(307, '0') + "22250738585072014");
  EXPECT_EQ(real(1e308), "1" + std::string(308, '0'));
  EXPECT_EQ(real(-1e308), "-1" + std::string(308, '0'));
}

struct PrecisionCase {
  double value;
  // Digits after the point, in the exponent form as well, where the one digit before the point is
  // not counted.
  int decimals;
  const char* text;
};

// Rounding works on the exact binary value, and true ties go to the even digit: 0.125 is 1.25e-1
// and becomes 1.2, 0.375 is 3.75e-1 and becomes 3.8. The smallest subnormal therefore prints as
// 4.941e-324, not as its shortest digit 5 padded with zeros. With zero decimals the point
// disappears too.
TEST(TextNumber, ExponentForm) {
  const PrecisionCase cases[] = {
      {1.2345e-4, 3, "1.234e-4"},  // the double lies below the decimal tie
      {0.00123, 3, "1.230e-3"},
      {0.0346, 2, "3.46e-2"},
      {12345.0, 2, "1.23e4"},
      {-12345.0, 2, "-1.23e4"},
      {0.0, 2, "0.00e0"},
      {-0.0, 1, "-0.0e0"},
      {1.0, 0, "1e0"},
      {9.9996, 3, "1.000e1"},  // rounding carries into the exponent
      {0.125, 1, "1.2e-1"},    // exact tie rounds to even
      {0.375, 1, "3.8e-1"},
      {kBelowTenThousandth, 3, "1.000e-4"},
      {1e16, 3, "1.000e16"},
      {1e-300, 12, "1.000000000000e-300"},
      {kMinSubnormal, 3, "4.941e-324"},
      {1.0 / 3.0, 12, "3.333333333333e-1"},
      {kNaN, 3, "NaN"},
      {kInf, 3, "inf"},
      {-kInf, 3, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exp_form(c.value, c.decimals), c.text) << c.text;
    std::string sink = "x=";
    append_exp_form(sink, c.value, c.decimals);
    EXPECT_EQ(sink, std::string("x=") + c.text);
  }
}

TEST(TextNumber, FixedForm) {
  const PrecisionCase cases[] = {
      {0.001, 6, "0.001000"},
      {1.5, 0, "2"},
      {2.5, 0, "2"},  // exact tie rounds to even
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {2.675, 2, "2.67"},  // the double lies below 2.675
      {-1.0 / 3.0, 4, "-0.3333"},
      {-0.0, 2, "-0.00"},
      {1e22, 1, "10000000000000000000000.0"},
      {1e23, 0, "99999999999999991611392"},
      {kNaN, 2, "NaN"},
      {kInf, 2, "inf"},
      {-kInf, 2, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixed(c.value, c.decimals), c.text) << c.text;
    std::string sink = "x=";
    append_fixed(sink, c.value, c.decimals);
    EXPECT_EQ(sink, std::string("x=") + c.text);
  }
  // The largest double has 309 digits before the point; the other 3 characters are the point and
  // two decimals.
  EXPECT_EQ(fixed(std::numeric_limits<double>::max(), 2).size(), 309u + 3u);
}

TEST(TextNumber, NegativeDecimalsAreMisuse) {
  EXPECT_THROW(exp_form(1.0, -1), std::logic_error);
  EXPECT_THROW(fixed(1.0, -1), std::logic_error);
}

// Pads to 16 lowercase digits, so each text is 18 characters long whatever the value.
TEST(TextNumber, Hex64) {
  const struct {
    std::uint64_t value;
    const char* text;
  } cases[] = {
      {0, "0x0000000000000000"},
      {255, "0x00000000000000ff"},
      {0xcbf29ce484222325ull, "0xcbf29ce484222325"},
      {~0ull, "0xffffffffffffffff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex64(c.value), c.text);
    std::string sink = "fp ";
    append_hex64(sink, c.value);
    EXPECT_EQ(sink, std::string("fp ") + c.text);
  }
}

// Rounds to six decimals, then strips trailing zeros but keeps one: 0.9999996 becomes 1.000000 and
// then 1.0. Exact ties go to even, so 0.0078125 ends in 2 while 0.0234375 ends in 8. Negative zero
// loses its sign, but -1e-7, which only rounds to zero, still prints as -0.0. Positive infinity
// carries a plus sign, unlike in the other forms.
TEST(TextNumber, ReportNumber) {
  expect_texts(report_number, append_report_number,
               {
                   {1.5, "1.5"},
                   {2.0, "2.0"},
                   {100.0, "100.0"},
                   {-3.0, "-3.0"},
                   {-1.25, "-1.25"},
                   {0.0, "0.0"},
                   {-0.0, "0.0"},
                   {0.1234567, "0.123457"},
                   {1234.5678901, "1234.56789"},
                   {0.9999996, "1.0"},
                   {123456.0000004, "123456.0"},
                   {1e-7, "0.0"},
                   {-1e-7, "-0.0"},
                   {0.0078125, "0.007812"},
                   {0.0234375, "0.023438"},
                   {2.5e-6, "0.000003"},
                   {5e-7, "0.0"},
                   {1.0000005, "1.000001"},
                   {1e20, "100000000000000000000.0"},
                   {1e23, "99999999999999991611392.0"},
                   {kMinSubnormal, "0.0"},
                   {kNaN, "NaN"},
                   {kInf, "+inf"},
                   {-kInf, "-inf"},
               });
}

// JSON has no literal for NaN or infinity, so those become null. Positional form reaches lower
// than in the canonical text: 0.00001 is still written out, while 0.000001 becomes 1e-6. From 1e16
// upward the exponent carries an explicit plus sign.
TEST(TextNumber, JsonNumber) {
  expect_texts(json_number, append_json_number,
               {
                   {0.0, "0.0"},
                   {-0.0, "-0.0"},
                   {1.0, "1.0"},
                   {250.0, "250.0"},
                   {12340000000.0, "12340000000.0"},
                   {12.34, "12.34"},
                   {-0.5, "-0.5"},
                   {0.1, "0.1"},
                   {0.001234, "0.001234"},
                   {0.00001, "0.00001"},
                   {0.000001, "1e-6"},
                   {1.5e-7, "1.5e-7"},
                   {1e15, "1000000000000000.0"},
                   {9999999999999998.0, "9999999999999998.0"},
                   {1e16, "1e+16"},
                   {-2.5e300, "-2.5e+300"},
                   {1e23, "1e+23"},
                   {kMinNormal, "2.2250738585072014e-308"},
                   {kMinSubnormal, "5e-324"},
                   {kNaN, "null"},
                   {kInf, "null"},
                   {-kInf, "null"},
               });
}

}  // namespace
