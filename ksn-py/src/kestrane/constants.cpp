// Values of the module constants.
#include "kestrane/constants.hpp"


#include "core/convert.hpp"
#include "ksn/analysis/rail_loads.hpp"
#include "ksn/io/snapshot.hpp"

namespace ksn::py::constants {

namespace {

Ref real(double v) { return Ref::steal(new_float(v)); }
Ref integer(long long v) { return Ref::steal(new_int(v)); }
Ref text(std::string_view v) { return Ref::steal(new_str(v)); }

}  // namespace

Ref LM71_ALPHA_CLASSES() {
  // The values come from the engine's table, and each call builds a new list, so changing one
  // module object's list leaves the others alone.
  const auto& alphas = analysis::kLm71AlphaClasses;
  Ref list = Ref::steal(new_list(alphas.size()));
  for (std::size_t i = 0; i < alphas.size(); ++i) list_set(list.get(), i, new_float(alphas[i]));
  return list;
}
Ref EXCEPTIONAL_CONVOY_FACTOR() { return real(1.1); }
Ref DELTA_CAP_THIRD_CLASS_DECK() { return real(1.4); }
Ref version() { return text("1.2.1"); }
// A literal to edit here, whereas the snapshot version below follows the engine's constant.
Ref RESULTS_SCHEMA_VERSION() { return integer(1); }
Ref SNAPSHOT_SCHEMA_VERSION() { return integer(io::kSnapshotSchemaVersion); }
Ref BAR_FORCE_SIGN_CONVENTION() {
  return text("N tension-positive (internal FE); legacy RESU/LISTER output flips N to compression-positive");
}
// A double, like the other `real` constants, so Python sees the float 20.0 and not an int.
Ref THETA_REF() { return real(20.0); }
Ref MATURITY_BASE_CREEP() { return real(1.08); }
Ref MATURITY_BASE_RELAXATION() { return real(1.14); }

}  // namespace ksn::py::constants
