// The Python `SupportYieldCap` class: the (node, dof, f_y) triple a script hands to the
// plastic-uplift solves. Only the DOF word is checked here; the driver checks the rest.
#include "api/support_yield_cap.hpp"

#include <string>

#include "api/keywords.hpp"
#include "core/declare.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

// `parse_dof` turns the word into the stored index, "dx" into 0 and "rz" into 5, and refuses an
// unknown word at construction. `node` and `f_y` are stored as given, so a cap with f_y = -1 can
// be built and is a matter for the solve.
PySupportYieldCap new_cap(std::int64_t node, std::string dof, double f_y) {
  return PySupportYieldCap{analysis::SupportYieldCap{node, parse_dof(dof), f_y}};
}

std::int64_t cap_node(const PySupportYieldCap& self) { return self.record.node; }
// Returns the index, not the word given to the constructor: a cap built with "rz" reads back as 5.
std::uint64_t cap_dof(const PySupportYieldCap& self) { return self.record.dof; }
double cap_f_y(const PySupportYieldCap& self) { return self.record.f_y; }

// Prints the DOF as its index too, so the text shows `dof=5` where the constructor was given "rz".
std::string cap_repr(const PySupportYieldCap& self) {
  return text::format("SupportYieldCap(node={}, dof={}, f_y={})", self.record.node, self.record.dof,
                      self.record.f_y);
}

constexpr Member cap_members[] = {
    property<"SupportYieldCap.node", cap_node>(),
    property<"SupportYieldCap.dof", cap_dof>("The capped SPATIALE DOF index (0..5)."),
    property<"SupportYieldCap.f_y", cap_f_y>("Yield force `F_y > 0` (the reaction is confined to `[−F_y, +F_y]`)."),
};

}  // namespace

}  // namespace ksn::py

// The caps have getters but no setters, so another DOF or yield force means building a new cap.
KSN_PY_CLASS(SupportYieldCap) = ksn::py::class_def<ksn::py::PySupportYieldCap>({
    .name = "SupportYieldCap",
    .doc = "One elastoplastic support yield cap: the support DOF (`node`, `dof`) delivers a reaction of at\n"
           "most ±`f_y`; beyond it the support yields, the reaction is held at the cap while the node\n"
           "flows, and a plastic offset survives unloading. `dof` is a SPATIALE name (\"dx\"..\"rz\") that\n"
           "must be blocked on a Rigid or Unilateral support; `f_y` > 0.",
    .members = ksn::py::cap_members,
    .constructor = ksn::py::constructor<"SupportYieldCap(node, dof, f_y)", ksn::py::new_cap>(),
    .repr = ksn::py::text_slot<ksn::py::cap_repr>(),
    .module = "kestrane",
});
