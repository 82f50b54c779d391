// The process-wide worker pool and its ordered parallel loops.
//
// One pool serves every parallel loop of the engine. Its thread count is the number of logical
// processors, unless the environment variable KSN_NUM_THREADS holds a positive decimal integer,
// which then gives the count; the variable is read when the pool is built, at the first loop
// (or the first question of the thread count), and again in the child of a fork, which builds a
// pool of its own there. No thread starts before a loop needs it: a loop that can use more
// threads than run starts them from its calling thread, as many as the room affords (each takes
// a 4 MiB stack and, under an address-space limit, a 64 MiB heap arena; their overhead may take
// an eighth of the room). A thread that cannot start is never an error: the loop runs on the
// threads that did, or on its calling thread alone.
//
// Every loop is an ordered map: the index range is cut into pieces fixed by its length and its
// minimum run (never by the number of threads), no piece shorter than the minimum run, which
// the calling thread and the pool's free workers claim one at a time; outputs are collected in
// input order. Items must write only their own outputs, so results never depend on the number
// of threads. A loop may be started from inside an item of another loop; it then runs on the
// same pool. An exception thrown by an item (a broken invariant, an interrupt) reaches the
// caller of the loop: that of the lowest failing piece.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <iterator>
#include <optional>
#include <ranges>
#include <type_traits>
#include <utility>
#include <vector>

#include "ksn/scheduler/function_ref.hpp"

namespace ksn::pool {

namespace detail {

/// Runs `body(begin, end)` over pieces that cover [0, n) once, each piece at least
/// `min_chunk` long unless n itself is shorter; pieces may run on any thread of the pool.
void for_each_piece(std::size_t n, std::size_t min_chunk,
                    FunctionRef<void(std::size_t, std::size_t)> body);

/// Runs `a` and `b`, possibly at the same time, and returns when both are done.
void join(FunctionRef<void()> a, FunctionRef<void()> b);

/// Runs `fn` on the calling thread inside a pool of `threads` threads.
void run_with_threads(std::size_t threads, FunctionRef<void()> fn);

/// Index-wise output storage that parallel pieces may fill: a plain vector where that is safe,
/// one optional per item otherwise (types without a default value, and bool, whose vector
/// packs bits that neighbouring items would share).
template <class R>
inline constexpr bool direct_slots = std::is_default_constructible_v<R> && !std::is_same_v<R, bool>;

template <class R, class Fill>
std::vector<R> collect(std::size_t n, std::size_t min_chunk, Fill fill) {
  if constexpr (direct_slots<R>) {
    std::vector<R> out(n);
    for_each_piece(n, min_chunk, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) out[i] = fill(i);
    });
    return out;
  } else {
    std::vector<std::optional<R>> slots(n);
    for_each_piece(n, min_chunk, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) slots[i].emplace(fill(i));
    });
    std::vector<R> out;
    out.reserve(n);
    for (auto& s : slots) out.push_back(std::move(*s));
    return out;
  }
}

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

}  // namespace detail

/// Number of threads of the pool that a loop started here would run on.
std::size_t thread_count();

/// Runs `f()` on the calling thread with every loop inside it (nested ones included) on a pool
/// of `threads` threads (at least 1), and returns its result. For tests and benchmarks that
/// compare thread counts.
template <class F>
std::invoke_result_t<F&> with_threads(std::size_t threads, F&& f) {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    detail::run_with_threads(threads, [&] { f(); });
  } else {
    std::optional<R> out;
    detail::run_with_threads(threads, [&] { out.emplace(f()); });
    return std::move(*out);
  }
}

/// Runs `f(i)` for each index 0 .. n-1, each item writing only its own outputs (such as
/// element i of a list sized beforehand).
template <class F>
void par_for(std::size_t n, std::size_t min_chunk, F&& f) {
  detail::for_each_piece(n, min_chunk, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) f(i);
  });
}

/// Ordered map over the indices 0 .. n-1: element i of the result is `f(i)`.
template <class F>
auto par_map(std::size_t n, std::size_t min_chunk, F&& f)
    -> std::vector<std::remove_cvref_t<std::invoke_result_t<F&, std::size_t>>> {
  using R = std::remove_cvref_t<std::invoke_result_t<F&, std::size_t>>;
  return detail::collect<R>(n, min_chunk, [&](std::size_t i) { return f(i); });
}

/// Ordered map over a list: element i of the result is `f(items[i])`.
template <std::ranges::random_access_range L, class F>
auto par_map_list(const L& items, std::size_t min_chunk, F&& f)
    -> std::vector<std::remove_cvref_t<std::invoke_result_t<F&, std::ranges::range_reference_t<const L>>>> {
  using R = std::remove_cvref_t<std::invoke_result_t<F&, std::ranges::range_reference_t<const L>>>;
  const auto first = std::ranges::begin(items);
  const auto n = static_cast<std::size_t>(std::ranges::distance(items));
  return detail::collect<R>(n, min_chunk, [&](std::size_t i) {
    return f(first[static_cast<std::ranges::range_difference_t<const L>>(i)]);
  });
}

/// Ordered map over 0 .. n-1 whose items may fail: `f(i)` returns std::expected<T, E>. The
/// result holds every value in index order, or the error of the lowest failing index, whatever
/// the number of threads. Items after a known failure may be skipped.
template <class F>
  requires detail::is_expected<std::remove_cvref_t<std::invoke_result_t<F&, std::size_t>>>::value
auto par_try_map(std::size_t n, std::size_t min_chunk, F&& f)
    -> std::expected<std::vector<typename std::remove_cvref_t<std::invoke_result_t<F&, std::size_t>>::value_type>,
                     typename std::remove_cvref_t<std::invoke_result_t<F&, std::size_t>>::error_type> {
  using X = std::remove_cvref_t<std::invoke_result_t<F&, std::size_t>>;
  using T = typename X::value_type;
  // Lowest failing index seen so far; an item above it cannot change the outcome.
  alignas(std::atomic_ref<std::size_t>::required_alignment) std::size_t first_failure = n;
  std::vector<std::optional<X>> slots(n);
  detail::for_each_piece(n, min_chunk, [&](std::size_t b, std::size_t e) {
    std::atomic_ref<std::size_t> lowest(first_failure);
    for (std::size_t i = b; i < e; ++i) {
      if (i > lowest.load(std::memory_order_relaxed)) return;
      slots[i].emplace(f(i));
      if (!slots[i]->has_value()) {
        std::size_t seen = lowest.load(std::memory_order_relaxed);
        while (i < seen && !lowest.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
        }
        return;
      }
    }
  });
  if (first_failure < n) return std::unexpected(std::move(slots[first_failure]->error()));
  std::vector<T> out;
  out.reserve(n);
  for (auto& s : slots) out.push_back(std::move(**s));
  return out;
}

/// Ordered filtering map over 0 .. n-1: `f(i)` returns std::optional<T>; the result holds the
/// present values in index order. Each piece gathers its own list; the lists are joined in order.
template <class F>
  requires detail::is_optional<std::remove_cvref_t<std::invoke_result_t<F&, std::size_t>>>::value
auto par_filter_map(std::size_t n, std::size_t min_chunk, F&& f)
    -> std::vector<typename std::remove_cvref_t<std::invoke_result_t<F&, std::size_t>>::value_type> {
  using T = typename std::remove_cvref_t<std::invoke_result_t<F&, std::size_t>>::value_type;
  const std::size_t run = min_chunk == 0 ? 1 : min_chunk;
  // Pieces are at least `run` long, so their first indices fall into distinct runs.
  std::vector<std::vector<T>> lists(n / run + 1);
  detail::for_each_piece(n, run, [&](std::size_t b, std::size_t e) {
    std::vector<T>& list = lists[b / run];
    for (std::size_t i = b; i < e; ++i) {
      auto item = f(i);
      if (item) list.push_back(std::move(*item));
    }
  });
  std::size_t total = 0;
  for (const auto& l : lists) total += l.size();
  std::vector<T> out;
  out.reserve(total);
  for (auto& l : lists) std::move(l.begin(), l.end(), std::back_inserter(out));
  return out;
}

/// Runs `f()` and `g()`, possibly at the same time, and returns both results as a pair
/// (nothing when both return nothing).
template <class F, class G>
auto par_join(F&& f, G&& g) {
  using A = std::invoke_result_t<F&>;
  using B = std::invoke_result_t<G&>;
  if constexpr (std::is_void_v<A> && std::is_void_v<B>) {
    detail::join([&] { f(); }, [&] { g(); });
  } else {
    static_assert(!std::is_void_v<A> && !std::is_void_v<B>,
                  "par_join takes two tasks that both return a value or both return nothing");
    std::optional<A> a;
    std::optional<B> b;
    detail::join([&] { a.emplace(f()); }, [&] { b.emplace(g()); });
    return std::pair<A, B>(std::move(*a), std::move(*b));
  }
}

}  // namespace ksn::pool
