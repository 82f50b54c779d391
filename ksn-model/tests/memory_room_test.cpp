// Sizes that saturate instead of wrapping, and the room check that refuses them.
#include "ksn/util/memory_room.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(MemoryRoom, SizesSaturate) {
  EXPECT_EQ(ksn::memory::bytes(3, 8), 24u);
  EXPECT_EQ(ksn::memory::bytes(std::uint64_t{1} << 40, std::uint64_t{1} << 40), kMax);
  EXPECT_EQ(ksn::memory::plus(kMax - 1, 5), kMax);
  EXPECT_EQ(ksn::memory::heap_block(0), 0u);
  EXPECT_EQ(ksn::memory::heap_block(1), 16u);
  EXPECT_EQ(ksn::memory::heap_block(48), 64u);
  EXPECT_EQ(ksn::memory::heap_block(kMax) % 16, 0u);
}

TEST(MemoryRoom, RefusesWhatTheMachineCannotHold) {
  EXPECT_GT(ksn::memory::room(), std::uint64_t{1} << 20);
  EXPECT_NO_THROW(ksn::memory::require_room(1 << 20));
  EXPECT_THROW(ksn::memory::require_room(kMax), std::bad_alloc);
  EXPECT_THROW(ksn::memory::require_room(ksn::memory::bytes(std::uint64_t{1} << 50, 1 << 20)), std::bad_alloc);
}

}  // namespace
