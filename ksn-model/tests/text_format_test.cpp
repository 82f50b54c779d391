// Message formatter: argument kinds, placeholder specs, explicit indices, literal braces and
// the refusal of malformed templates.
#include "ksn/text/format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using ksn::text::format;

// Checks the brace-style message formatter by comparing finished strings: default text for each
// kind of argument, then precision and hexadecimal specs, then explicit indices and doubled
// braces. The last test requires a logic_error whenever template and arguments do not fit, so a
// bad message template fails loudly instead of printing something partial.
TEST(TextFormat, ArgumentKinds) {
  const std::string name = "beam";
  const std::string_view view = "view";
  const char* pointer = "ptr";
  const std::int64_t id = -42;
  const std::size_t count = 7;
  // Larger than any signed 64-bit value, so unsigned arguments must not pass through a signed
  // conversion, which would print -1.
  const std::uint64_t big = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(format("{} {} {} {}", name, view, pointer, "literal"), "beam view ptr literal");
  EXPECT_EQ(format("bar {} has {} ends", id, count), "bar -42 has 7 ends");
  EXPECT_EQ(format("{} {}", big, std::numeric_limits<std::int64_t>::min()),
            "18446744073709551615 -9223372036854775808");
  // Flags print as words and a char as the character itself, not as integers.
  EXPECT_EQ(format("{} {} {}", true, false, 'y'), "true false y");
  // Reals without a spec never switch to exponent form, drop a zero fraction and keep the sign of
  // negative zero.
  EXPECT_EQ(format("{} {} {} {} {}", 2.0, 0.4, -0.0, 1e20, 1e-7),
            "2 0.4 -0 100000000000000000000 0.0000001");
  EXPECT_EQ(format("{}", 1.5f), "1.5");
  EXPECT_EQ(format("no placeholders"), "no placeholders");
}

// An `e` spec gives exponent form with no padding of the exponent, and also accepts an integer, as
// 5 shows. A bare precision such as `.6` means fixed decimals, not significant digits. The 18 in
// the hexadecimal spec counts the 0x prefix, leaving 16 digits, and a negative integer shows its
// two's complement bits. Non-finite values ignore the precision.
TEST(TextFormat, PlaceholderSpecs) {
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {format("{:.3e}", 0.00123), "1.230e-3"},
      {format("{:.12e}", 2.0), "2.000000000000e0"},
      {format("{:.1e}", 1e-10), "1.0e-10"},
      {format("{:.3e}", -12345.0), "-1.234e4"},  // exact tie rounds to even
      {format("{:.3e}", -12346.0), "-1.235e4"},
      {format("{:.3e}", 5), "5.000e0"},
      {format("{:.6}", 0.001), "0.001000"},
      {format("{:.2f}", 2.675), "2.67"},
      {format("{:.0f}", 1234.5), "1234"},
      {format("{:#018x}", std::uint64_t{0xcbf29ce484222325ull}), "0xcbf29ce484222325"},
      {format("{:#018x}", std::uint64_t{1}), "0x0000000000000001"},
      {format("{:#018x}", std::int64_t{-1}), "0xffffffffffffffff"},
      {format("{:.3e} {:.6} {}", std::numeric_limits<double>::quiet_NaN(),
              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()),
       "NaN inf -inf"},
      {format("{:}", 3.25), "3.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// An explicit index may repeat an argument or reverse the order.
TEST(TextFormat, ExplicitIndicesAndBraces) {
  EXPECT_EQ(format("{0} and {0} then {1}", "a", 2), "a and a then 2");
  EXPECT_EQ(format("{1:.2e} {0}", "x", 0.0346), "3.46e-2 x");
  EXPECT_EQ(format("{{}} {} {{x}}", 1), "{} 1 {x}");
  EXPECT_EQ(format("dict({{\"k\": {}}})", 3.5), "dict({\"k\": 3.5})");
  // Read from the left: the first two braces give a literal one, the next pair is the placeholder,
  // and the last two give the closing brace.
  EXPECT_EQ(format("{{{}}}", 4), "{4}");
  EXPECT_EQ(format("model error: {}", format("duplicate {} id {}", "node", 3)),
            "model error: duplicate node id 3");
}

// Count, index, spec and argument type are all enforced. A surplus argument is refused as well, so
// a value cannot silently vanish from a message.
TEST(TextFormat, MalformedTemplatesAreMisuse) {
  EXPECT_THROW(format("{} {}", 1), std::logic_error);          // too few arguments
  EXPECT_THROW(format("{}", 1, 2), std::logic_error);          // argument left unused
  EXPECT_THROW(format("{1}", 1), std::logic_error);            // index out of range
  EXPECT_THROW(format("{name}", 1), std::logic_error);         // named placeholder
  EXPECT_THROW(format("{:?}", 1), std::logic_error);           // unknown spec
  EXPECT_THROW(format("{:>8}", 1), std::logic_error);          // unknown spec
  EXPECT_THROW(format("{:.e}", 1.0), std::logic_error);        // precision without digits
  EXPECT_THROW(format("{:.3g}", 1.0), std::logic_error);       // unknown form
  EXPECT_THROW(format("{:.3e}", "text"), std::logic_error);    // precision on a text
  // A flag does not count as an integer here, although an int is accepted with the same spec.
  EXPECT_THROW(format("{:.3e}", true), std::logic_error);      // precision on a flag
  EXPECT_THROW(format("{:#018x}", 1.0), std::logic_error);     // hexadecimal of a real
  EXPECT_THROW(format("{", 1), std::logic_error);              // unclosed brace
  EXPECT_THROW(format("a } b"), std::logic_error);             // lone closing brace
}

}  // namespace
