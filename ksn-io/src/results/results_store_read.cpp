// Results store reading: the store, case, node and bar records in their object and array
// forms, then the schema version gate.
#include "ksn/io/results_store.hpp"
#include "ksn/text/format.hpp"

namespace ksn::io {

namespace {

using Status = std::expected<void, JsonError>;

template <class T>
Status assign(std::expected<T, JsonError> value, T& target) {
  if (!value) return std::unexpected(value.error());
  target = std::move(*value);
  return {};
}

std::expected<std::vector<NodeRecord>, JsonError> read_node_records(JsonReader& in) {
  static constexpr JsonField fields[] = {{"node"}, {"values"}};
  static constexpr JsonRecord record{"NodeRecord", fields};
  std::vector<NodeRecord> list;
  const auto done = in.read_list([&](JsonReader& r) -> Status {
    NodeRecord node;
    auto read = r.read_record(record, [&](JsonReader& f, std::size_t i) -> Status {
      return i == 0 ? assign(f.read_i64(), node.node) : assign(read_six_values(f), node.values);
    });
    if (!read) return read;
    list.push_back(node);
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return list;
}

std::expected<std::vector<CaseRecord>, JsonError> read_cases(JsonReader& in) {
  static constexpr JsonField fields[] = {
      {"case_id"}, {"displacements"}, {"reactions"}, {"bar_forces"}};
  static constexpr JsonRecord record{"CaseRecord", fields};
  std::vector<CaseRecord> list;
  const auto done = in.read_list([&](JsonReader& r) -> Status {
    CaseRecord c;
    auto read = r.read_record(record, [&](JsonReader& f, std::size_t i) -> Status {
      switch (i) {
        case 0:
          return assign(f.read_i64(), c.case_id);
        case 1:
          return assign(read_node_records(f), c.displacements);
        case 2:
          return assign(read_node_records(f), c.reactions);
        default:
          return assign(read_bar_record(f), c.bar_forces);
      }
    });
    if (!read) return read;
    list.push_back(std::move(c));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return list;
}

}  // namespace

std::expected<std::vector<BarRecord>, JsonError> read_bar_record(JsonReader& in) {
  static constexpr JsonField fields[] = {{"bar"}, {"origin"}, {"extremity"}};
  static constexpr JsonRecord record{"BarRecord", fields};
  std::vector<BarRecord> list;
  const auto done = in.read_list([&](JsonReader& r) -> Status {
    BarRecord bar;
    auto read = r.read_record(record, [&](JsonReader& f, std::size_t i) -> Status {
      switch (i) {
        case 0:
          return assign(f.read_i64(), bar.bar);
        case 1:
          return assign(read_six_values(f), bar.origin);
        default:
          return assign(read_six_values(f), bar.extremity);
      }
    });
    if (!read) return read;
    list.push_back(bar);
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return list;
}

std::expected<StoredResults, IoError> StoredResults::from_json(std::string_view text) {
  static constexpr JsonField fields[] = {
      {"schema_version"}, {"provenance"}, {"sign_convention", false}, {"cases"}};
  static constexpr JsonRecord record{"StoredResults", fields};
  StoredResults store;
  JsonReader in(text);
  auto read = in.read_record(record, [&](JsonReader& f, std::size_t i) -> Status {
    switch (i) {
      case 0:
        return assign(f.read_u32(), store.schema_version);
      case 1:
        return assign(read_provenance(f), store.provenance);
      case 2:
        return assign(f.read_string(), store.sign_convention);
      default:
        return assign(read_cases(f), store.cases);
    }
  });
  if (read) read = in.finish();
  if (!read) return std::unexpected(to_io_error(read.error()));
  if (store.schema_version > kResultsSchemaVersion)
    return std::unexpected(
        IoError::model(text::format("results schema version {} is newer than supported {}",
                                    store.schema_version, kResultsSchemaVersion)));
  return store;
}

}  // namespace ksn::io
