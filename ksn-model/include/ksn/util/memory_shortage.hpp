// Naming a block that passed its sizing but whose allocations ran out all the same.
#pragma once

#include <cstdint>
#include <string_view>

#include "ksn/util/memory_room.hpp"

namespace ksn::memory {

/// The failure of a block sized at `needed` bytes whose allocations ran out although
/// `require_room` let it start (the room was shared with other blocks, or its estimate ran
/// short): "{what} needs {needed} bytes; memory ran out while it was built".
NoRoom ran_short(std::string_view what, std::uint64_t needed);

}  // namespace ksn::memory
