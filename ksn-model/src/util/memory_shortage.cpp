// The text of a sized block that ran out of memory all the same.
#include "ksn/util/memory_shortage.hpp"

#include "ksn/text/format.hpp"

namespace ksn::memory {

NoRoom ran_short(std::string_view what, std::uint64_t needed) {
  return NoRoom(text::format("{} needs {} bytes; memory ran out while it was built", what, needed));
}

}  // namespace ksn::memory
