// libFuzzer entry point: any byte string given to the deck loader must end in a model or a
// message, never in a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ksn/io/deck_load.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto loaded = ksn::io::load_deck_yaml(text); !loaded) {
    static_cast<void>(loaded.error().message());
  }
  return 0;
}
