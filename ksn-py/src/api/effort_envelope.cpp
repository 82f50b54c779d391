// The Python `EffortEnvelope` class: per bar and per end, the internal-force vectors
// concomitant with the minimum and the maximum of the privileged force component.
#include "api/effort_envelope.hpp"

#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

#include "core/declare.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

PyEffortEnvelope eval_effort_envelope(const PyResults& results, const PyEnvelope& env) {
  const analysis::EnvelopeSources sources(results.record);
  auto out = analysis::evaluate_effort_envelope(results.record, env.def, sources, {}, {}, 0);
  if (!out) raise_engine_error(out.error());
  return PyEffortEnvelope{std::move(*out)};
}

namespace {

using Vec6 = std::array<double, 6>;
using Ends = std::tuple<Vec6, Vec6>;

std::tuple<Ends, Ends> bar_at(const PyEffortEnvelope& self, std::int64_t bar_id) {
  for (const analysis::EffortEnvelopeEntry& e : self.record.entries) {
    if (e.bar == bar_id) return {Ends{e.min[0], e.min[1]}, Ends{e.max[0], e.max[1]}};
  }
  raise_value_error(text::format("bar {} not in envelope", bar_id));
}

std::vector<std::int64_t> bar_ids(const PyEffortEnvelope& self) {
  std::vector<std::int64_t> ids;
  ids.reserve(self.record.entries.size());
  for (const analysis::EffortEnvelopeEntry& e : self.record.entries) ids.push_back(e.bar);
  return ids;
}

constexpr Member effort_envelope_members[] = {
    method<"EffortEnvelope.at(bar_id)", bar_at>(
        "Concomitant `(min, max)` end forces at a bar, each as `[origin[6], extremity[6]]`."),
    method<"EffortEnvelope.bar_ids()", bar_ids>("The bar ids covered."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(EffortEnvelope) = ksn::py::class_def<ksn::py::PyEffortEnvelope>({
    .name = "EffortEnvelope",
    .doc = "A bar-effort envelope result (`kestrane.EffortEnvelope`) with concomitant end forces.",
    .members = ksn::py::effort_envelope_members,
});
