// `Model.results_to_json`: solved results as the text of a JSON results store, listing the
// receiving model's nodes and bars.
#include <string>
#include <utility>

#include "api/file_args.hpp"
#include "api/model_methods.hpp"
#include "ksn/io/results_store.hpp"

namespace ksn::py::model_api {

std::string results_to_json(const PyModel& self, const PyResults& results, Omittable<std::string> generator,
                            Omittable<std::string> note) {
  const auto store = io::store_results(results.record, self.record.nodes, self.record.bars,
                                       io::Provenance{generator.value_or("kestrane"), note.value_or("")});
  if (!store) raise_io_error(store.error());
  auto text = store->to_json();
  if (!text) raise_io_error(text.error());
  return std::move(*text);
}

}  // namespace ksn::py::model_api
