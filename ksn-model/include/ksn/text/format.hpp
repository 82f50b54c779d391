// Message formatter: fills "{}" placeholders of a message template with argument texts,
// printing numbers through the number-text module.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ksn::text {

namespace detail {

/// One argument of `format`, held without copying: texts point at the caller's storage,
/// which outlives the call.
struct FormatArg {
  enum class Kind { Signed, Unsigned, Real, Bool, Char, Text };
  Kind kind;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0.0;
  std::string_view s = {};
};

template <class T>
concept PlainInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

template <std::same_as<bool> T>
FormatArg make_arg(T v) {
  return {.kind = FormatArg::Kind::Bool, .u = v ? 1u : 0u};
}
template <std::same_as<char> T>
FormatArg make_arg(T v) {
  return {.kind = FormatArg::Kind::Char, .u = static_cast<unsigned char>(v)};
}
template <PlainInteger T>
  requires std::signed_integral<T>
FormatArg make_arg(T v) {
  return {.kind = FormatArg::Kind::Signed, .i = v};
}
template <PlainInteger T>
  requires std::unsigned_integral<T>
FormatArg make_arg(T v) {
  return {.kind = FormatArg::Kind::Unsigned, .u = v};
}
template <std::floating_point T>
FormatArg make_arg(T v) {
  return {.kind = FormatArg::Kind::Real, .d = static_cast<double>(v)};
}
inline FormatArg make_arg(const char* v) { return {.kind = FormatArg::Kind::Text, .s = v}; }
inline FormatArg make_arg(std::string_view v) { return {.kind = FormatArg::Kind::Text, .s = v}; }
inline FormatArg make_arg(const std::string& v) { return {.kind = FormatArg::Kind::Text, .s = v}; }

/// Fills `fmt` from `args`; throws std::logic_error on a malformed template or argument mismatch.
std::string format_args(std::string_view fmt, std::span<const FormatArg> args);

}  // namespace detail

/// Builds a message text from a template and its arguments.
///
/// Placeholders: "{}" takes the next argument, "{N}" argument N (counted from 0, may repeat);
/// either may carry a spec after ":": ".Ne" exponent form with N decimals (`exp_form`),
/// ".Nf" or ".N" fixed form with N decimals (`fixed`), "#018x" "0x" and 16 hex digits
/// (`hex64`, integers only). "{{" and "}}" are literal braces. Without a spec, integers print
/// in decimal, bool as "true"/"false", char as itself, reals through `real`, texts unchanged.
/// A malformed template, an unknown spec, a spec that does not fit its argument, a missing
/// argument or an argument that no placeholder uses throws std::logic_error.
template <class... A>
std::string format(std::string_view fmt, const A&... args) {
  const std::array<detail::FormatArg, sizeof...(A)> packed{detail::make_arg(args)...};
  return detail::format_args(fmt, packed);
}

}  // namespace ksn::text
