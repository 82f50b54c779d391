// libFuzzer entry point: any byte string given to the snapshot reader must end in a save
// point or a message, never in a crash, a hang or unbounded memory; what it accepts must
// write back to a canonical text that reads again and writes back to the same bytes. The
// same bytes read as a list of numbers must give what reading element by element gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ksn/io/json_reader.hpp"
#include "ksn/io/snapshot.hpp"

namespace {

using ksn::io::JsonError;
using ksn::io::JsonReader;

/// The values read and the refusal's text (empty when the list was read).
std::pair<std::vector<double>, std::string> outcome(std::string_view text, bool one_loop) {
  JsonReader in(text);
  std::vector<double> values;
  auto r = one_loop ? in.read_f64_list(values)
                    : in.read_list([&](JsonReader& e) -> std::expected<void, JsonError> {
                        const auto x = e.read_f64();
                        if (!x) return std::unexpected(x.error());
                        values.push_back(*x);
                        return {};
                      });
  return {values, r ? std::string() : r.error().message()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (outcome(text, true) != outcome(text, false)) std::abort();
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
