// The Python `NodeEnvelope` class: per node, the displacement or reaction vectors
// concomitant with the minimum and the maximum of the privileged component.
#include "api/node_envelope.hpp"

#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

#include "core/declare.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

PyNodeEnvelope eval_node_envelope(const PyResults& results, const PyEnvelope& env) {
  // Only the load cases of this record are sources: no combination or nested envelope
  // definitions are supplied.
  const analysis::EnvelopeSources sources(results.record);
  auto out = analysis::evaluate_node_envelope(results.record, env.def, sources, {}, {}, 0);
  if (!out) raise_engine_error(out.error());
  return PyNodeEnvelope{std::move(*out)};
}

namespace {

using Vec6 = std::array<double, 6>;

std::tuple<Vec6, Vec6> node_at(const PyNodeEnvelope& self, std::int64_t node_id) {
  for (const analysis::NodeEnvelopeEntry& e : self.record.entries) {
    if (e.node == node_id) return {e.min, e.max};
  }
  raise_value_error(text::format("node {} not in envelope", node_id));
}

std::vector<std::int64_t> node_ids(const PyNodeEnvelope& self) {
  std::vector<std::int64_t> ids;
  ids.reserve(self.record.entries.size());
  for (const analysis::NodeEnvelopeEntry& e : self.record.entries) ids.push_back(e.node);
  return ids;
}

constexpr Member node_envelope_members[] = {
    method<"NodeEnvelope.at(node_id)", node_at>(
        "`(min[6], max[6])` at a node, in global axes as `Results.node_disp` and `Results.reaction` read them\n"
        "(a turned support frame too)."),
    method<"NodeEnvelope.node_ids()", node_ids>("The node ids covered."),
};

}  // namespace

}  // namespace ksn::py

KSN_PY_CLASS(NodeEnvelope) = ksn::py::class_def<ksn::py::PyNodeEnvelope>({
    .name = "NodeEnvelope",
    .doc = "A node-displacement / reaction envelope result (`kestrane.NodeEnvelope`).",
    .members = ksn::py::node_envelope_members,
});
