// The module function `read_snapshot`: a snapshot file read, validated and handed back as
// its canonical text, the input of the resuming solves.
#include <string>

#include "api/file_args.hpp"
#include "api/model_methods.hpp"
#include "core/declare.hpp"
#include "ksn/io/snapshot.hpp"

namespace ksn::py {

namespace {

std::string read_snapshot_body(std::string path) {
  check_path(path);
  auto read = io::read_snapshot(path);
  if (!read) raise_value_error("read_snapshot failed for " + path + ": " + read.error().message());
  return model_api::take_or_raise(io::snapshot_to_json(read->snapshot, read->provenance),
                                  "snapshot serialization failed: ");
}

}  // namespace

}  // namespace ksn::py

KSN_PY_FUNCTION(read_snapshot) = ksn::py::function<"read_snapshot(path)", ksn::py::read_snapshot_body>(
    "Read a SAUVER snapshot file written by `Phasage.write_snapshot` and return its JSON text\n"
    "(written anew, canonical), the input of `Model.resume_phasage`.");
