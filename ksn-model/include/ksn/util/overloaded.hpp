// A visitor built from lambdas, for std::visit over the variants of error and record types.
#pragma once

namespace ksn {

/// Combines several callables into one overload set: `std::visit(Overloaded{f, g}, v)`.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for compilers without aggregate deduction from base classes.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace ksn
