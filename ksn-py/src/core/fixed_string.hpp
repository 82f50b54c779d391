// A string literal usable as a template argument (signature texts, field names).
#pragma once

#include <cstddef>
#include <string_view>

namespace ksn::py {

/// A string literal usable as a template argument.
template <std::size_t N>
struct FixedString {
  char data[N]{};
  consteval FixedString(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) data[i] = s[i];
  }
  constexpr std::string_view view() const { return {data, N - 1}; }
};

}  // namespace ksn::py
