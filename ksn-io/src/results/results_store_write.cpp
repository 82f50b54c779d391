// Results store text: the refusal of non-finite values and the member layout.
#include <optional>

#include "ksn/analysis/collection_steps.hpp"
#include "ksn/io/results_store.hpp"
#include "ksn/text/format.hpp"

namespace ksn::io {

namespace {

constexpr std::string_view kDofNames[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};
constexpr std::string_view kForceNames[6] = {"N", "Ty", "Tz", "Mx", "My", "Mz"};

/// The first value that the text could not carry (a non-finite number is written as null,
/// which the reader refuses), named by case, entity and component.
std::optional<std::string> non_finite_message(const StoredResults& store) {
  for (const CaseRecord& c : store.cases) {
    for (const auto& [list, what] :
         {std::pair{&c.displacements, "displacement"}, std::pair{&c.reactions, "reaction"}}) {
      for (const NodeRecord& r : *list) {
        if (const auto bad = analysis::first_non_finite(r.values))
          return text::format("case {} node {} {} {} has a non-finite value", c.case_id, r.node,
                              what, kDofNames[bad->index]);
      }
    }
    for (const BarRecord& b : c.bar_forces) {
      for (const auto& [values, end] :
           {std::pair{&b.origin, "origin"}, std::pair{&b.extremity, "extremity"}}) {
        if (const auto bad = analysis::first_non_finite(*values))
          return text::format("case {} bar {} {} {} has a non-finite value", c.case_id, b.bar, end,
                              kForceNames[bad->index]);
      }
    }
  }
  return std::nullopt;
}

void write_six(JsonWriter& out, std::string_view key, const std::array<double, 6>& values) {
  out.key(key);
  out.begin_array();
  for (const double v : values) out.number(v);
  out.end_array();
}

void write_nodes(JsonWriter& out, std::string_view key, const std::vector<NodeRecord>& records) {
  out.key(key);
  out.begin_array();
  for (const NodeRecord& r : records) {
    out.begin_object();
    out.key("node");
    out.integer(r.node);
    write_six(out, "values", r.values);
    out.end_object();
  }
  out.end_array();
}

void write_bars(JsonWriter& out, const std::vector<BarRecord>& records) {
  out.key("bar_forces");
  out.begin_array();
  for (const BarRecord& r : records) {
    out.begin_object();
    out.key("bar");
    out.integer(r.bar);
    write_six(out, "origin", r.origin);
    write_six(out, "extremity", r.extremity);
    out.end_object();
  }
  out.end_array();
}

}  // namespace

StoredResults StoredResults::create(Provenance provenance) {
  StoredResults store;
  store.provenance = std::move(provenance);
  return store;
}

std::expected<std::string, IoError> StoredResults::to_json() const {
  if (auto message = non_finite_message(*this)) return std::unexpected(IoError::model(*message));
  JsonWriter out;
  out.begin_object();
  write_schema_version_field(out, schema_version);
  write_provenance_field(out, provenance);
  out.key("sign_convention");
  out.string(sign_convention);
  out.key("cases");
  out.begin_array();
  for (const CaseRecord& c : cases) {
    out.begin_object();
    out.key("case_id");
    out.integer(c.case_id);
    write_nodes(out, "displacements", c.displacements);
    write_nodes(out, "reactions", c.reactions);
    write_bars(out, c.bar_forces);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  return out.take();
}

}  // namespace ksn::io
