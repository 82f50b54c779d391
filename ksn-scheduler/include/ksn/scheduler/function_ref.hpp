// A non-owning reference to a callable, so that the pool's entry points can take any lambda
// without templates and without allocating.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ksn::pool {

template <class Signature>
class FunctionRef;

/// Refers to a callable owned by the caller; valid only while that callable lives.
template <class R, class... A>
class FunctionRef<R(A...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F&, A...>)
  FunctionRef(F&& f) noexcept  // NOLINT: implicit by design, like std::function
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, A... a) -> R {
          return std::invoke(*static_cast<std::remove_reference_t<F>*>(o), std::forward<A>(a)...);
        }) {}

  R operator()(A... a) const { return call_(object_, std::forward<A>(a)...); }

 private:
  void* object_;
  R (*call_)(void*, A...);
};

}  // namespace ksn::pool
