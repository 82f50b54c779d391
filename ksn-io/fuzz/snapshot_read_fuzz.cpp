// libFuzzer entry point: any byte string given to the snapshot reader must end in a save
// point or a message, never in a crash, a hang or unbounded memory; what it accepts must
// write back to a canonical text that reads again and writes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ksn/io/snapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = ksn::io::snapshot_from_json(text);
  if (!read) {
    static_cast<void>(read.error().message());
    return 0;
  }
  // A 1e999 never gets this far, so the writer may refuse nothing it was given here.
  auto written = ksn::io::snapshot_to_json(read->snapshot, read->provenance);
  if (!written) std::abort();
  auto again = ksn::io::snapshot_from_json(*written);
  if (!again) std::abort();
  auto rewritten = ksn::io::snapshot_to_json(again->snapshot, again->provenance);
  if (!rewritten || *rewritten != *written) std::abort();
  return 0;
}
