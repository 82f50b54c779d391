// Sizes that saturate instead of wrapping, and the room check that refuses them.
#include "ksn/util/memory_room.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace {

// Checks 64-bit size arithmetic that stops at the maximum, and the check that turns a size too
// large for the process into an exception. The two belong together: an overflowed size stays at
// the maximum and is refused.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(MemoryRoom, SizesSaturate) {
  EXPECT_EQ(ksn::memory::bytes(3, 8), 24u);
  // The true product is 2^80, which would wrap to 0.
  EXPECT_EQ(ksn::memory::bytes(std::uint64_t{1} << 40, std::uint64_t{1} << 40), kMax);
  EXPECT_EQ(ksn::memory::plus(kMax - 1, 5), kMax);
  EXPECT_EQ(ksn::memory::heap_block(0), 0u);
  EXPECT_EQ(ksn::memory::heap_block(1), 16u);
  EXPECT_EQ(ksn::memory::heap_block(48), 64u);
  // The maximum leaves 15 modulo 16, so handing it back unchanged would fail here.
  EXPECT_EQ(ksn::memory::heap_block(kMax) % 16, 0u);
}

TEST(MemoryRoom, RefusesWhatTheMachineCannotHold) {
  EXPECT_GT(ksn::memory::room(), std::uint64_t{1} << 20);
  EXPECT_NO_THROW(ksn::memory::require_room(1 << 20, "a small block"));
  EXPECT_THROW(ksn::memory::require_room(kMax, "a block"), std::bad_alloc);
  // 2^70 would wrap to 0 and pass as an empty request.
  EXPECT_THROW(ksn::memory::require_room(ksn::memory::bytes(std::uint64_t{1} << 50, 1 << 20), "a block"),
               std::bad_alloc);
}

TEST(MemoryRoom, TheRefusalNamesWhatItSizedAndTheBytes) {
  const std::uint64_t needed = std::uint64_t{1} << 62;
  try {
    ksn::memory::require_room(needed, "a history of 2^59 samples");
    FAIL() << "not refused";
  } catch (const ksn::memory::NoRoom& e) {
    const std::string text = e.what();
    // Searching backwards from position 0 makes this a prefix test; the room figure that follows
    // varies by machine.
    EXPECT_EQ(text.rfind("a history of 2^59 samples needs 4611686018427387904 bytes, more than the ", 0), 0u) << text;
    EXPECT_NE(text.find(" bytes this process may still take"), std::string::npos) << text;
  }
  try {
    ksn::memory::require_room(kMax, "a product past 64 bits");
    FAIL() << "not refused";
  } catch (const ksn::memory::NoRoom& e) {
    EXPECT_STREQ(e.what(), "a product past 64 bits needs more bytes than a 64-bit size can count");
  }
}

}  // namespace
