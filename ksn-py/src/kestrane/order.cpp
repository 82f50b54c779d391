// The registration order table. Each class and function is referenced weakly: the file
// that defines it (KSN_PY_CLASS / KSN_PY_FUNCTION) provides the symbol, and a name whose
// definition is not part of the build resolves to null and is skipped at registration.
#include "kestrane/order.hpp"

#include <iterator>

#include "kestrane/constants.hpp"

#define KSN_PY_WEAK __attribute__((weak, visibility("hidden")))

namespace ksn::py::reg {
#define KSN_PY_CLASS_NAME(Name) extern const ClassDef class_##Name KSN_PY_WEAK;
#define KSN_PY_FUNCTION_NAME(Name) extern const FunctionDef function_##Name KSN_PY_WEAK;
#define KSN_PY_CONSTANT_NAME(Id, Name)
#include "kestrane/names.def"
#undef KSN_PY_CLASS_NAME
#undef KSN_PY_FUNCTION_NAME
#undef KSN_PY_CONSTANT_NAME
}  // namespace ksn::py::reg

namespace ksn::py {

namespace {

constinit const Entry order[] = {
#define KSN_PY_CLASS_NAME(Name) {EntryKind::Class, #Name, &reg::class_##Name, nullptr, nullptr},
#define KSN_PY_FUNCTION_NAME(Name) {EntryKind::Function, #Name, nullptr, &reg::function_##Name, nullptr},
#define KSN_PY_CONSTANT_NAME(Id, Name) {EntryKind::Constant, Name, nullptr, nullptr, &constants::Id},
#include "kestrane/names.def"
#undef KSN_PY_CLASS_NAME
#undef KSN_PY_FUNCTION_NAME
#undef KSN_PY_CONSTANT_NAME
};

}  // namespace

static_assert(std::size(order) == 284, "107 classes, 167 functions and 10 constants");

std::span<const Entry> registration_order() { return order; }

}  // namespace ksn::py
